/*
 * Copies, serialises and searches chains of custom data objects linked through m_next, and adds
 * two kinds of data: a set of author texts and a block of raw bytes. Every walk along the chain is
 * a loop that calls the CObject base version on each link, so a link's own chain-walking override
 * is never re-entered. A record holds the base object record, the name, two 32-bit values and a
 * link to the next item, and the derived kinds append their fields after it. ReadRecord only
 * stores the link; ResolveLinks later turns it into m_next.
 */
#include "engine/CustomData.h"

#include "engine/Stream.h"

namespace zo {

ZO_DEFINE_CLASS(CCustomData, CObject)
ZO_DEFINE_CLASS(CAuthorInfo, CCustomData)
ZO_DEFINE_CLASS(CRawData, CCustomData)
ZO_DEFINE_COPY(CAuthorInfo)
ZO_DEFINE_COPY(CRawData)
ZO_DEFINE_PAGE(CAuthorInfo, CCustomData)
ZO_DEFINE_PAGE(CRawData, CCustomData)

// The copy starts a chain of its own; Clone copies the rest of the chain.
CCustomData::CCustomData(const CCustomData& other)
    : CObject(other),
      m_dataName(other.m_dataName),
      m_uiValue1(other.m_uiValue1),
      m_uiValue2(other.m_uiValue2) {}

// The chain is walked in a loop rather than through each link's own call, so
// a chain of any length needs no deeper stack than one link; the same holds
// for the other walks along it below.
CObject* CCustomData::Clone(CopyMap& copyMap) const {
    // The base clone copies this link alone. Each later link is cloned the same way and hung after
    // the previous copy.
    CObject* first = CObject::Clone(copyMap);
    auto* copy = static_cast<CCustomData*>(first);
    for (const CCustomData* link = m_next; copy != nullptr && link != nullptr;
         link = link->m_next) {
        auto* next = static_cast<CCustomData*>(link->CObject::Clone(copyMap));
        // A link that fails to clone ends the copied chain there, and the copies already made stay
        // linked. If the first clone fails, the loop never runs.
        if (next == nullptr) {
            break;
        }
        copy->m_next = next;
        copy = next;
    }
    return first;
}

bool CCustomData::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CObject::ReadRecord(stream, record)) {
        return false;
    }
    stream.ReadString(m_dataName);
    stream.ReadU32(m_uiValue1);
    stream.ReadU32(m_uiValue2);
    // The next link is only recorded here. m_next is set in ResolveLinks, once the stream can map
    // the record to an object.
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
    // Registration moves along the chain until a link's base registration returns false. This
    // object's result does not depend on how far the loop got.
    for (CCustomData* link = m_next; link != nullptr && link->CObject::RegisterForSave(stream);
         link = link->m_next) {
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
    // The 16 covers the two values, the link and the name's length word, and the name's characters
    // come on top. For example, a 5-character name gives the base size + 21.
    return CObject::RecordSize() + 16 + static_cast<uint32_t>(m_dataName ? m_dataName->size() : 0);
}

CObject* CCustomData::FindObject(const char* name, const RuntimeClass* classRecord,
                                 bool derived) const {
    // The search starts at this link, so it returns the first match in chain order from here
    // onwards.
    for (const CCustomData* link = this; link != nullptr; link = link->m_next) {
        if (CObject* found = link->CObject::FindObject(name, classRecord, derived)) {
            return found;
        }
    }
    return nullptr;
}

void CCustomData::FindAllObjects(const char* name, const RuntimeClass* classRecord, bool derived,
                                 std::vector<CObject*>& result) const {
    for (const CCustomData* link = this; link != nullptr; link = link->m_next) {
        link->CObject::FindAllObjects(name, classRecord, derived, result);
    }
}

void CCustomData::BroadcastFirst(uint32_t value) {
    for (CCustomData* link = this; link != nullptr; link = link->m_next) {
        link->CObject::BroadcastFirst(value);
    }
}

void CCustomData::BroadcastSecond(uint32_t value) {
    for (CCustomData* link = this; link != nullptr; link = link->m_next) {
        link->CObject::BroadcastSecond(value);
    }
}

void CCustomData::ForEachReference(const std::function<void(CountedRefBase&)>& visit) {
    CObject::ForEachReference(visit);
    // Only the next link is visited here. The links after it are reached through that link's own
    // references.
    visit(m_next);
}

void CCustomData::DescribeFields(FieldList& fields) const {
    CObject::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("data name", m_dataName ? *m_dataName : "none");
    fields.Add("values", std::to_string(m_uiValue1) + " " + std::to_string(m_uiValue2));
    fields.Add("next", LinkName(m_next));
}

// --- CAuthorInfo ---

bool CAuthorInfo::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CCustomData::ReadRecord(stream, record)) {
        return false;
    }
    // A failed read in any text is caught by the single stream check after the loop.
    for (auto& text : m_akText) {
        stream.ReadString(text);
    }
    return !stream.Failed();
}

void CAuthorInfo::WriteRecord(CStream& stream) const {
    CCustomData::WriteRecord(stream);
    for (const auto& text : m_akText) {
        stream.WriteString(text);
    }
}

uint32_t CAuthorInfo::RecordSize() const {
    uint32_t size = CCustomData::RecordSize();
    for (const auto& text : m_akText) {
        // Each text costs a 4-byte length plus its characters, the same rule as the name in
        // CCustomData::RecordSize.
        size += 4 + static_cast<uint32_t>(text ? text->size() : 0);
    }
    return size;
}

void CAuthorInfo::DescribeFields(FieldList& fields) const {
    CCustomData::DescribeFields(fields);
    fields.Begin(kClass.name);
    for (size_t i = 0; i < 5; ++i) {
        fields.Add("text " + std::to_string(i + 1), m_akText[i] ? *m_akText[i] : "none");
    }
}

// --- CRawData ---

bool CRawData::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CCustomData::ReadRecord(stream, record)) {
        return false;
    }
    uint32_t count = 0;
    bool present = false;
    stream.ReadU32(count);
    stream.ReadPresence(present);
    // Clearing first means that a record with no data, or with a count of 0, leaves the block
    // empty rather than stale.
    m_aucData.clear();
    if (present && count > 0) {
        // The count is checked before resizing, so it can never allocate more than the stream
        // still holds. For example, a count of 1000 with 200 bytes left fails.
        if (count > stream.Remaining()) {
            return stream.Fail("raw data of " + std::to_string(count) +
                               " bytes runs past the end of the stream");
        }
        m_aucData.resize(count);
        stream.ReadBytes(m_aucData.data(), count);
    }
    return !stream.Failed();
}

void CRawData::WriteRecord(CStream& stream) const {
    CCustomData::WriteRecord(stream);
    stream.WriteU32(static_cast<uint32_t>(m_aucData.size()));
    // An empty block is marked absent, and the reader then skips the byte read.
    stream.WritePresence(!m_aucData.empty());
    stream.WriteBytes(m_aucData.data(), m_aucData.size());
}

uint32_t CRawData::RecordSize() const {
    // The 8 covers the count word and the presence flag.
    return CCustomData::RecordSize() + 8 + static_cast<uint32_t>(m_aucData.size());
}

void CRawData::DescribeFields(FieldList& fields) const {
    CCustomData::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("bytes", std::to_string(m_aucData.size()));
}

}  // namespace zo
