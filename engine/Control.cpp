#include "engine/Control.h"

#include "engine/Stream.h"

namespace zo {

ZO_DEFINE_CLASS(CControl, CObject)
ZO_DEFINE_CLASS(CModifier, CControl)

// A copy is not attached to anything yet, and its chain is copied by Clone.
CControl::CControl(const CControl& other)
    : CObject(other),
      m_iRepeatType(other.m_iRepeatType),
      m_fFrequency(other.m_fFrequency),
      m_fMinTime(other.m_fMinTime),
      m_fMaxTime(other.m_fMaxTime),
      m_fPhase(other.m_fPhase),
      m_bActive(other.m_bActive) {}

CControl::~CControl() = default;

CObject* CControl::Clone(CopyMap& copyMap) const {
    CObject* copy = CObject::Clone(copyMap);
    if (copy == nullptr || !m_next) {
        return copy;
    }
    CObject* next = m_next->Clone(copyMap);
    if (next != nullptr) {
        static_cast<CControl*>(copy)->m_next = static_cast<CControl*>(next);
    }
    return copy;
}

bool CControl::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CObject::ReadRecord(stream, record)) {
        return false;
    }
    stream.ReadI32(m_iRepeatType);
    stream.ReadFloat(m_fMinTime);
    stream.ReadFloat(m_fMaxTime);
    stream.ReadFloat(m_fPhase);
    stream.ReadFloat(m_fFrequency);
    stream.ReadBool(m_bActive);
    stream.ReadLink(record);
    return stream.ReadLink(record);
}

bool CControl::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CObject::ResolveLinks(stream, record)) {
        return false;
    }
    // No reference on the target: it owns this controller.
    m_target = stream.ResolveLink(record.NextLinkId());
    m_next = stream.ResolveLinkAs<CControl>(record);
    return true;
}

bool CControl::RegisterForSave(CStream& stream) {
    if (!CObject::RegisterForSave(stream)) {
        return false;
    }
    if (m_target != nullptr) {
        m_target->RegisterForSave(stream);
    }
    if (m_next) {
        m_next->RegisterForSave(stream);
    }
    return true;
}

void CControl::WriteRecord(CStream& stream) const {
    CObject::WriteRecord(stream);
    stream.WriteI32(m_iRepeatType);
    stream.WriteFloat(m_fMinTime);
    stream.WriteFloat(m_fMaxTime);
    stream.WriteFloat(m_fPhase);
    stream.WriteFloat(m_fFrequency);
    stream.WriteBool(m_bActive);
    stream.WriteLink(m_target);
    stream.WriteLink(m_next);
}

uint32_t CControl::RecordSize() const {
    return CObject::RecordSize() + 29;
}

CObject* CControl::FindObject(const char* name, const RuntimeClass* classRecord,
                              bool derived) const {
    if (CObject* found = CObject::FindObject(name, classRecord, derived)) {
        return found;
    }
    return m_next ? m_next->FindObject(name, classRecord, derived) : nullptr;
}

void CControl::FindAllObjects(const char* name, const RuntimeClass* classRecord, bool derived,
                              std::vector<CObject*>& result) const {
    CObject::FindAllObjects(name, classRecord, derived, result);
    if (m_next) {
        m_next->FindAllObjects(name, classRecord, derived, result);
    }
}

void CControl::BroadcastFirst(uint32_t value) {
    CObject::BroadcastFirst(value);
    if (m_next) {
        m_next->BroadcastFirst(value);
    }
}

void CControl::BroadcastSecond(uint32_t value) {
    CObject::BroadcastSecond(value);
    if (m_next) {
        m_next->BroadcastSecond(value);
    }
}

void CControl::ForEachReference(const std::function<void(CountedRefBase&)>& visit) {
    CObject::ForEachReference(visit);
    visit(m_next);
}

}  // namespace zo
