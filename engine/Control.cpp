/*
 * Implements the controller base: the time mapping, the key search shared by controllers, and the
 * controller's part in the object graph. Cloning, stream reading and writing, link resolution,
 * save registration, search and broadcast each run CObject's part and then pass along m_next, so a
 * chain's head carries the whole chain. The target is a plain pointer and m_next a counted
 * reference, so only m_next is visited as a reference. The stream record follows CObject's fields
 * with repeat type, minimum, maximum, phase, frequency, active flag and two links, target then
 * next. ReadRecord, WriteRecord and RecordSize must stay in step.
 */
#include "engine/Control.h"

#include <cmath>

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

// Wrap example: frequency 1, phase 0, range 0 to 2, time 5 gives x = 2.5, round 2 and f = 0.5, so
// the result is 1.0. As a cycle, time 3 gives round 1 (odd), so the result is 2 - 0.5 x 2 = 1.0,
// running backwards.
float CControl::ControlTime(float time) const {
    const float u = time * m_fFrequency + m_fPhase;
    const float range = m_fMaxTime - m_fMinTime;
    switch (m_iRepeatType) {
        case 1:
        case 2: {
            // Written as a negated comparison so that a NaN range also takes this branch.
            if (!(range > 0.0f)) {
                return m_fMinTime;
            }
            // Computed in double so that floor stays exact for large times.
            const double x = (static_cast<double>(u) - m_fMinTime) / range;
            const double round = std::floor(x);
            const auto f = static_cast<float>(x - round);
            // Odd rounds of a cycle run backwards.
            if (m_iRepeatType == 2 && std::fmod(std::abs(round), 2.0) == 1.0) {
                return m_fMaxTime - f * range;
            }
            return m_fMinTime + f * range;
        }
        // Clamp serves type 0 and any unknown repeat type.
        default:
            return u < m_fMinTime ? m_fMinTime : u > m_fMaxTime ? m_fMaxTime : u;
    }
}

KeyPosition SearchKeys(const std::vector<float>& times, int32_t& cache, float u) {
    const size_t last = times.size() - 1;
    if (u <= times[0]) {
        cache = 0;
        return {0, 0, 0.0f};
    }
    if (u >= times[last]) {
        cache = static_cast<int32_t>(last);
        return {last, last, 0.0f};
    }
    // A cache that is negative, or at or past the last index, starts the walk from 0.
    size_t c = cache >= 0 && static_cast<size_t>(cache) < last ? static_cast<size_t>(cache) : 0;
    // Example: times {0, 1, 2, 3}, cache 0 and u = 2.5 walk c up to 2, giving keys 2 and 3 with
    // fraction 0.5.
    while (c + 1 < last && u >= times[c + 1]) {
        ++c;
    }
    while (c > 0 && u < times[c]) {
        --c;
    }
    cache = static_cast<int32_t>(c);
    const float span = times[c + 1] - times[c];
    // A zero span gives fraction 0 rather than a division by zero.
    return {c, c + 1, span > 0.0f ? (u - times[c]) / span : 0.0f};
}

CObject* CControl::Clone(CopyMap& copyMap) const {
    CObject* copy = CObject::Clone(copyMap);
    // The copy constructor copies neither target nor chain, so the chain is cloned here, and the
    // copy's target stays null.
    if (copy == nullptr || !m_next) {
        return copy;
    }
    CObject* next = m_next->Clone(copyMap);
    // If the next controller cannot be cloned, the copy ends its chain there.
    if (next != nullptr) {
        static_cast<CControl*>(copy)->m_next = static_cast<CControl*>(next);
    }
    return copy;
}

bool CControl::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CObject::ReadRecord(stream, record)) {
        return false;
    }
    // The read order (minimum, maximum, phase, frequency) differs from the order the fields are
    // declared in; WriteRecord must use the same order.
    stream.ReadI32(m_iRepeatType);
    stream.ReadFloat(m_fMinTime);
    stream.ReadFloat(m_fMaxTime);
    stream.ReadFloat(m_fPhase);
    stream.ReadFloat(m_fFrequency);
    stream.ReadBool(m_bActive);
    // The two link ids go into the record, target then next, and ResolveLinks takes them back in
    // that order.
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
    // The target and the rest of the chain are registered too, so that a saved controller's links
    // have records to point to.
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
    // 29 bytes for the fields and two links that WriteRecord adds after CObject's.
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
    // Only m_next is visited, because the target is not a counted reference.
    visit(m_next);
}

}  // namespace zo

namespace zo {

void CControl::DescribeFields(FieldList& fields) const {
    CObject::DescribeFields(fields);
    fields.Begin(kClass.name);
    static const char* const kRepeat[] = {"clamp", "wrap", "cycle"};
    // Repeat types outside 0 to 2 are shown as their number.
    fields.Add("repeat", m_iRepeatType >= 0 && m_iRepeatType <= 2 ? kRepeat[m_iRepeatType]
                                                                  : std::to_string(m_iRepeatType));
    fields.Add("time", "frequency " + std::to_string(m_fFrequency) + ", phase " +
                           std::to_string(m_fPhase) + ", range " + std::to_string(m_fMinTime) +
                           " to " + std::to_string(m_fMaxTime));
    fields.Add("active", m_bActive ? "true" : "false");
    fields.Add("target", LinkName(m_target));
    fields.Add("next", LinkName(m_next));
}

}  // namespace zo
