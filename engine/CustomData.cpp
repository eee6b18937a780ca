#include "engine/CustomData.h"

#include "engine/Stream.h"

namespace zo {

ZO_DEFINE_CLASS(CCustomData, CObject)
ZO_DEFINE_CLASS(CAuthorInfo, CCustomData)
ZO_DEFINE_CLASS(CRawData, CCustomData)
ZO_DEFINE_COPY(CAuthorInfo)
ZO_DEFINE_COPY(CRawData)

// The copy starts a chain of its own; Clone copies the rest of the chain.
CCustomData::CCustomData(const CCustomData& other)
    : CObject(other),
      m_dataName(other.m_dataName),
      m_uiValue1(other.m_uiValue1),
      m_uiValue2(other.m_uiValue2) {}

CObject* CCustomData::Clone(CopyMap& copyMap) const {
    CObject* copy = CObject::Clone(copyMap);
    if (copy == nullptr || !m_next) {
        return copy;
    }
    CObject* next = m_next->Clone(copyMap);
    if (next != nullptr) {
        static_cast<CCustomData*>(copy)->m_next = static_cast<CCustomData*>(next);
    }
    return copy;
}

bool CCustomData::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CObject::ReadRecord(stream, record)) {
        return false;
    }
    stream.ReadString(m_dataName);
    stream.ReadU32(m_uiValue1);
    stream.ReadU32(m_uiValue2);
    return stream.ReadLink(record);
}

bool CCustomData::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CObject::ResolveLinks(stream, record)) {
        return false;
    }
    m_next = stream.ResolveLinkAs<CCustomData>(record);
    return true;
}

bool CCustomData::RegisterForSave(CStream& stream) {
    if (!CObject::RegisterForSave(stream)) {
        return false;
    }
    if (m_next) {
        m_next->RegisterForSave(stream);
    }
    return true;
}

void CCustomData::WriteRecord(CStream& stream) const {
    CObject::WriteRecord(stream);
    stream.WriteString(m_dataName);
    stream.WriteU32(m_uiValue1);
    stream.WriteU32(m_uiValue2);
    stream.WriteLink(m_next);
}

uint32_t CCustomData::RecordSize() const {
    return CObject::RecordSize() + 16 + static_cast<uint32_t>(m_dataName ? m_dataName->size() : 0);
}

CObject* CCustomData::FindObject(const char* name, const RuntimeClass* classRecord,
                                 bool derived) const {
    if (CObject* found = CObject::FindObject(name, classRecord, derived)) {
        return found;
    }
    return m_next ? m_next->FindObject(name, classRecord, derived) : nullptr;
}

void CCustomData::FindAllObjects(const char* name, const RuntimeClass* classRecord, bool derived,
                                 std::vector<CObject*>& result) const {
    CObject::FindAllObjects(name, classRecord, derived, result);
    if (m_next) {
        m_next->FindAllObjects(name, classRecord, derived, result);
    }
}

void CCustomData::BroadcastFirst(uint32_t value) {
    CObject::BroadcastFirst(value);
    if (m_next) {
        m_next->BroadcastFirst(value);
    }
}

void CCustomData::BroadcastSecond(uint32_t value) {
    CObject::BroadcastSecond(value);
    if (m_next) {
        m_next->BroadcastSecond(value);
    }
}

void CCustomData::ForEachReference(const std::function<void(CountedRefBase&)>& visit) {
    CObject::ForEachReference(visit);
    visit(m_next);
}

}  // namespace zo
