/*
 * Gives a scene object a local matrix, a world matrix, a cull flag and a list of attachment
 * objects, and carries them through update, copy, load, save and lookup. Each frame UpdateWorld
 * runs the controller chain, composes the world matrix from the parent's, then runs the modifier
 * chain and each attachment's controllers; RunDeformers walks the same three sources. Loading is
 * two steps: ReadRecord reserves one empty slot per stored link, and ResolveLinks later swaps the
 * slots for the resolved objects. Saving, searches and broadcasts all go through the base class
 * first and then through each attachment in list order. The formatting helpers at the end produce
 * the text used by field dumps and HTML pages.
 */
#include "engine/Spatial.h"

#include <cstdio>

#include "engine/FixedText.h"
#include "engine/Node.h"
#include "engine/Stream.h"

namespace zo {

// The record is named "CSpatial" and points at CObject's record, so IsDerivedFrom(CObject::kClass)
// holds for it.
ZO_DEFINE_CLASS(CSpatial, CObject)

CSpatial::CSpatial(const CSpatial& other)
    : CObject(other),
      m_kMatrix(other.m_kMatrix),
      m_kWorldMatrix(other.m_kWorldMatrix),
      m_kBoundCenter(other.m_kBoundCenter),
      m_fBoundRadius(other.m_fBoundRadius),
      m_bForceCull(other.m_bForceCull),
      m_bSecondFlag(other.m_bSecondFlag) {}

// The base Clone makes the copy itself; when it gives null, no attachment is copied at all.
CObject* CSpatial::Clone(CopyMap& copyMap) const {
    auto* copy = static_cast<CSpatial*>(CObject::Clone(copyMap));
    if (copy == nullptr) {
        return nullptr;
    }
    // Copied from the back, each copy going in front of those made before it.
    std::vector<CountedRef<CObject>> copies;
    // Each attachment goes through the same copyMap, so one reached twice can come back as a
    // single shared copy. Empty slots and failed clones are dropped, so the copy's list can be
    // shorter than the original's.
    for (auto it = m_attachments.rbegin(); it != m_attachments.rend(); ++it) {
        if (*it) {
            if (CObject* attachment = (*it)->Clone(copyMap)) {
                copies.emplace_back(attachment);
            }
        }
    }
    // Inserting the back-to-front copies reversed puts them back in source order: attachments [A,
    // B] are cloned as B' then A', and the copy's list starts [A', B'].
    copy->m_attachments.insert(copy->m_attachments.begin(), copies.rbegin(), copies.rend());
    return copy;
}

namespace {

// The modifier chain: the head and the CModifier objects that follow it.
template <class Visit>
void ForEachModifier(CControl* head, Visit visit) {
    // The head is always visited, even when it is not a modifier. After it the walk stops at the
    // first item that is not: for head X, modifier M1, control C, modifier M2, only X and M1 are
    // visited.
    for (CControl* item = head; item != nullptr; item = item->GetNext()) {
        if (item != head && !item->IsDerivedFrom(CModifier::kClass)) {
            break;
        }
        visit(item);
    }
}

}  // namespace

void CSpatial::UpdateWorld(float time) {
    int reported = 0;
    // Every controller in the chain runs; only those whose Update returns true are counted.
    for (CControl* item = GetController(); item != nullptr; item = item->GetNext()) {
        if (item->Update(time)) {
            ++reported;
        }
    }
    // Two reporting controllers have set the world transform themselves.
    if (reported < 2) {
        // The parent's world matrix is read as it stands, so the parent must be updated before
        // this object in the same frame, or the result is built on last frame's value.
        m_kWorldMatrix = m_parent != nullptr ? m_kMatrix * m_parent->m_kWorldMatrix : m_kMatrix;
    }
    ForEachModifier(GetModifier(), [time](CControl* item) { item->Update(time); });
    // Attachments get only their controller chain run, not a modifier chain.
    for (const CountedRef<CObject>& attachment : m_attachments) {
        if (attachment) {
            for (CControl* item = attachment->GetController(); item != nullptr;
                 item = item->GetNext()) {
                item->Update(time);
            }
        }
    }
}

void CSpatial::RunDeformers(float time) {
    for (CControl* item = GetController(); item != nullptr; item = item->GetNext()) {
        item->Deform(time);
    }
    ForEachModifier(GetModifier(), [time](CControl* item) { item->Deform(time); });
    for (const CountedRef<CObject>& attachment : m_attachments) {
        if (attachment) {
            for (CControl* item = attachment->GetController(); item != nullptr;
                 item = item->GetNext()) {
                item->Deform(time);
            }
        }
    }
}

void CSpatial::UpdateVertices(float time) {
    RunDeformers(time);
}

// Base fields come first, then a "CSpatial" section. The world matrix is left out and attachments
// appear only as a count, which is what gives dump lines such as "CSpatial.attachments = 0".
void CSpatial::DescribeFields(FieldList& fields) const {
    CObject::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("m_kMatrix", FormatMatrix(m_kMatrix));
    fields.Add("m_bForceCull", m_bForceCull ? "true" : "false");
    fields.Add("attachments", std::to_string(m_attachments.size()));
}

void CSpatial::AddAttachment(CObject* object) {
    if (object != nullptr) {
        // New attachments go to the front, so the most recently added one comes first; null is
        // ignored.
        m_attachments.emplace(m_attachments.begin(), object);
    }
}

bool CSpatial::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CObject::ReadRecord(stream, record)) {
        return false;
    }
    stream.ReadMatrix(m_kMatrix);
    stream.ReadBool(m_bForceCull);
    int32_t count = 0;
    stream.ReadCount(count, 4);
    // Empty slots stand for the links until ResolveLinks fills them in.
    m_attachments.assign(static_cast<size_t>(count), CountedRef<CObject>());
    for (int32_t i = 0; i < count; ++i) {
        // The link ids are only queued in the record here, in stored order.
        stream.ReadLink(record);
    }
    return !stream.Failed();
}

bool CSpatial::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CObject::ResolveLinks(stream, record)) {
        return false;
    }
    // The attachment links follow the CObject links; each resolved one goes
    // in front, so the list ends up in the reverse of the stored order.
    std::vector<CountedRef<CObject>> stored;
    stored.reserve(m_attachments.size());
    for (size_t i = 0; i < m_attachments.size(); ++i) {
        // A link id is consumed for every slot even when it does not resolve, which keeps later
        // ids aligned; unresolved slots are dropped. Stored [A, B] ends up as the list [B, A].
        if (CObject* object = stream.ResolveLink(record.NextLinkId())) {
            stored.emplace_back(object);
        }
    }
    m_attachments.assign(stored.rbegin(), stored.rend());
    // Returns true even when some links failed to resolve.
    return true;
}

bool CSpatial::RegisterForSave(CStream& stream) {
    if (!CObject::RegisterForSave(stream)) {
        return false;
    }
    for (const CountedRef<CObject>& attachment : m_attachments) {
        if (attachment) {
            // An attachment's own result is ignored; this returns false only when the base class
            // does.
            attachment->RegisterForSave(stream);
        }
    }
    return true;
}

void CSpatial::WriteRecord(CStream& stream) const {
    CObject::WriteRecord(stream);
    stream.WriteMatrix(m_kMatrix);
    stream.WriteBool(m_bForceCull);
    // The count covers every slot, empty ones included, and one link is written per slot.
    stream.WriteI32(static_cast<int32_t>(m_attachments.size()));
    for (const CountedRef<CObject>& attachment : m_attachments) {
        stream.WriteLink(attachment);
    }
}

uint32_t CSpatial::RecordSize() const {
    // The size grows by 4 per attachment: two attachments report 8 more than none.
    return CObject::RecordSize() + 69 + 4 * static_cast<uint32_t>(m_attachments.size());
}

CObject* CSpatial::FindObject(const char* name, const RuntimeClass* classRecord,
                              bool derived) const {
    // A depth-first search where the first match wins, this object's own base-level search ahead
    // of the attachments.
    if (CObject* found = CObject::FindObject(name, classRecord, derived)) {
        return found;
    }
    for (const CountedRef<CObject>& attachment : m_attachments) {
        if (attachment) {
            if (CObject* found = attachment->FindObject(name, classRecord, derived)) {
                return found;
            }
        }
    }
    return nullptr;
}

void CSpatial::FindAllObjects(const char* name, const RuntimeClass* classRecord, bool derived,
                              std::vector<CObject*>& result) const {
    // Matches are appended to result; earlier entries are kept, never cleared.
    CObject::FindAllObjects(name, classRecord, derived, result);
    for (const CountedRef<CObject>& attachment : m_attachments) {
        if (attachment) {
            attachment->FindAllObjects(name, classRecord, derived, result);
        }
    }
}

void CSpatial::BroadcastFirst(uint32_t value) {
    CObject::BroadcastFirst(value);
    for (const CountedRef<CObject>& attachment : m_attachments) {
        if (attachment) {
            attachment->BroadcastFirst(value);
        }
    }
}

void CSpatial::BroadcastSecond(uint32_t value) {
    CObject::BroadcastSecond(value);
    for (const CountedRef<CObject>& attachment : m_attachments) {
        if (attachment) {
            attachment->BroadcastSecond(value);
        }
    }
}

// Unlike the loops above, this passes every slot, empty ones included, to visit.
void CSpatial::ForEachReference(const std::function<void(CountedRefBase&)>& visit) {
    CObject::ForEachReference(visit);
    for (CountedRef<CObject>& attachment : m_attachments) {
        visit(attachment);
    }
}

std::string FormatVector(const Vector3& value) {
    std::string text = "(";
    AppendFixed3(text, value.x);
    text += ", ";
    AppendFixed3(text, value.y);
    text += ", ";
    AppendFixed3(text, value.z);
    text += ")";
    return text;
}

std::string FormatFlags(bool first, bool second) {
    // The longest text, "false false", is 11 characters plus the terminator, which fits in 16.
    char text[16];
    std::snprintf(text, sizeof text, "%s %s", first ? "true" : "false", second ? "true" : "false");
    return text;
}

std::string FormatMatrix(const Matrix4& value) {
    std::string text;
    // The reserve is only a capacity hint: the identity matrix formats to 117 characters,
    // "[(1.000, 0.000, 0.000, 0.000),...]", and larger values make the text longer.
    text.reserve(160);
    text += "[";
    for (int row = 0; row < 4; ++row) {
        text += row == 0 ? "(" : ",(";
        for (int column = 0; column < 4; ++column) {
            if (column != 0) {
                text += ", ";
            }
            AppendFixed3(text, value.m[row][column]);
        }
        text += ")";
    }
    text += "]";
    return text;
}

// The HTML page shows more than DescribeFields does: it adds the world matrix and the parent link.
void CSpatial::WritePage(std::string& page, int border) const {
    CObject::WritePage(page, border);
    OpenTable(page, border, "CSpatial");
    AddRow(page, "m_kMatrix", FormatMatrix(m_kMatrix));
    AddRow(page, "m_kWorldMatrix", FormatMatrix(m_kWorldMatrix));
    AddRow(page, "m_bForceCull", m_bForceCull ? "true" : "false");
    AddRow(page, "Parent", LinkText(m_parent));
    CloseTable(page);
}

}  // namespace zo
