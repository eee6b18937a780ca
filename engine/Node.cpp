/*
 * Implements the scene-tree group node: a vector of counted child slots, where a child in a slot
 * has its parent pointer set to this node, and that pointer is cleared once the child leaves every
 * slot. SetChild is where children enter slots and get their parent pointer; AttachChild, Clone
 * and ResolveLinks all go through it. The traversal overrides call the CSpatial version first and
 * then walk the slots in index order, so updates, searches, broadcasts, saving and HTML pages
 * cover the whole subtree. Loading is two-phase: ReadRecord sizes the slots and reads one link per
 * slot, and ResolveLinks later fills the slots in that same order.
 */
#include "engine/Node.h"

#include <algorithm>

#include "engine/HtmlExport.h"
#include "engine/Stream.h"

namespace zo {

ZO_DEFINE_CLASS(CNode, CSpatial)
ZO_DEFINE_COPY(CNode)

namespace {

// A node of many children visits each of them in turn; the ones a few slots
// ahead are loaded meanwhile.
void PrefetchChildAhead(const std::vector<CountedRef<CSpatial>>& children, size_t index) {
    // With 10 children, index 0 prefetches child 8 and index 1 prefetches child 9; from index 2
    // on, nothing is ahead. Empty slots are skipped.
    constexpr size_t kAhead = 8;
    if (index + kAhead < children.size() && children[index + kAhead]) {
        children[index + kAhead]->Prefetch();
    }
}

}  // namespace

CNode::CNode(const CNode& other)
    : CSpatial(other),
      m_uiParameter(other.m_uiParameter),
      m_bFirstFlag(other.m_bFirstFlag),
      m_bSecondNodeFlag(other.m_bSecondNodeFlag) {}

// A child that outlives its parent (another owner holds it) must not keep a
// pointer to it.
CNode::~CNode() {
    // The parent pointer is cleared only where it still names this node, since a child may have
    // been moved under another node.
    for (size_t i = 0; i < m_kChild.size(); ++i) {
        PrefetchChildAhead(m_kChild, i);
        CountedRef<CSpatial>& child = m_kChild[i];
        if (child && child->m_parent == this) {
            child->m_parent = nullptr;
        }
        // Released here, while it is at hand, rather than in a second walk.
        child.Reset();
    }
}

void CNode::UpdateWorld(float time) {
    CSpatial::UpdateWorld(time);
    for (size_t i = 0; i < m_kChild.size(); ++i) {
        // Held while it updates, in case a controller takes it out of its slot.
        if (CountedRef<CSpatial> child = m_kChild[i]) {
            child->UpdateWorld(time);
        }
    }
}

void CNode::UpdateVertices(float time) {
    CSpatial::UpdateVertices(time);
    for (size_t i = 0; i < m_kChild.size(); ++i) {
        if (CountedRef<CSpatial> child = m_kChild[i]) {
            child->UpdateVertices(time);
        }
    }
}

void CNode::DescribeFields(FieldList& fields) const {
    CSpatial::DescribeFields(fields);
    // Opens this class's own group after the base class groups, so WriteFieldTable can pick it out
    // by class name.
    fields.Begin(kClass.name);
    fields.Add("parameter", std::to_string(m_uiParameter));
    fields.Add("flags", FormatFlags(m_bFirstFlag, m_bSecondNodeFlag));
    fields.Add("m_kChild", std::to_string(m_kChild.size()) + " slots");
}

CSpatial* CNode::GetChild(size_t index) const {
    return index < m_kChild.size() ? m_kChild[index].Get() : nullptr;
}

void CNode::Orphan(CSpatial* child) {
    if (child == nullptr || child->m_parent != this) {
        return;
    }
    // The same child may sit in several slots; it keeps its parent while any slot still holds it.
    bool stillHere = std::any_of(m_kChild.begin(), m_kChild.end(),
                                 [child](const CountedRef<CSpatial>& c) { return c == child; });
    if (!stillHere) {
        child->m_parent = nullptr;
    }
}

CountedRef<CSpatial> CNode::SetChild(size_t index, CSpatial* child) {
    if (index >= m_kChild.size()) {
        m_kChild.resize(index + 1);
    }
    // The previous occupant is held by a counted reference, so overwriting the slot cannot free it
    // before Orphan looks at it and the caller receives it. Orphan runs after the store, so it
    // sees the new contents: if child A fills slots 0 and 2, SetChild(0, B) leaves A's parent set,
    // because slot 2 still holds A.
    CountedRef<CSpatial> previous = m_kChild[index];
    if (child != nullptr) {
        child->m_parent = this;
    }
    m_kChild[index] = child;
    Orphan(previous);
    return previous;
}

bool CNode::AttachChild(CSpatial* child) {
    if (child == nullptr) {
        return false;
    }
    auto empty = std::find_if(m_kChild.begin(), m_kChild.end(),
                              [](const CountedRef<CSpatial>& c) { return !c; });
    // The index is taken before the resize, which invalidates the iterator. With three full slots
    // the index is 3; the array grows to 5, the child goes into slot 3, and slot 4 stays empty.
    size_t index = static_cast<size_t>(empty - m_kChild.begin());
    if (empty == m_kChild.end()) {
        m_kChild.resize(m_kChild.size() + 2);
    }
    SetChild(index, child);
    return true;
}

bool CNode::DetachChild(CSpatial* child) {
    if (child == nullptr) {
        return false;
    }
    CountedRef<CSpatial> keep = child;  // alive until its parent pointer is cleared
    bool found = false;
    // Every slot holding the child is emptied, not only the first.
    for (CountedRef<CSpatial>& slot : m_kChild) {
        if (slot == child) {
            slot.Reset();
            found = true;
        }
    }
    if (found && child->m_parent == this) {
        child->m_parent = nullptr;
    }
    return found;
}

CObject* CNode::Clone(CopyMap& copyMap) const {
    // A node reached twice in one deep copy yields the single copy made the first time.
    if (CObject* earlier = EarlierCopy(copyMap)) {
        return earlier;
    }
    auto* copy = static_cast<CNode*>(CSpatial::Clone(copyMap));
    if (copy == nullptr) {
        return nullptr;
    }
    // Each child copy keeps its slot, so slot indices survive the copy.
    for (size_t i = 0; i < m_kChild.size(); ++i) {
        if (m_kChild[i]) {
            CObject* child = m_kChild[i]->Clone(copyMap);
            copy->SetChild(i, static_cast<CSpatial*>(child));
        } else if (i >= copy->m_kChild.size()) {
            copy->m_kChild.resize(i + 1);
        }
    }
    return copy;
}

bool CNode::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CSpatial::ReadRecord(stream, record)) {
        return false;
    }
    stream.ReadU32(m_uiParameter);
    stream.ReadBool(m_bFirstFlag);
    stream.ReadBool(m_bSecondNodeFlag);
    int32_t count = 0;
    // Slots are created empty here and one link is read for each; ResolveLinks fills them later,
    // which also sets the parent pointers.
    stream.ReadCount(count, 4);
    m_kChild.clear();
    m_kChild.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        stream.ReadLink(record);
    }
    // Reads of the fields are not checked one by one; a single check of the stream's failure state
    // covers all of them.
    return !stream.Failed();
}

bool CNode::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CSpatial::ResolveLinks(stream, record)) {
        return false;
    }
    for (size_t i = 0; i < m_kChild.size(); ++i) {
        // Resolves in slot order, matching the order of the links ReadRecord read.
        SetChild(i, stream.ResolveLinkAs<CSpatial>(record));
    }
    return true;
}

bool CNode::RegisterForSave(CStream& stream) {
    // When the base refuses to register this node, its children are not walked either.
    if (!CSpatial::RegisterForSave(stream)) {
        return false;
    }
    for (size_t i = 0; i < m_kChild.size(); ++i) {
        PrefetchChildAhead(m_kChild, i);
        if (m_kChild[i]) {
            m_kChild[i]->RegisterForSave(stream);
        }
    }
    return true;
}

void CNode::WriteRecord(CStream& stream) const {
    CSpatial::WriteRecord(stream);
    stream.WriteU32(m_uiParameter);
    stream.WriteBool(m_bFirstFlag);
    stream.WriteBool(m_bSecondNodeFlag);
    // Empty slots are written as links too, so the slot count and the slot indices survive a save
    // and load.
    stream.WriteI32(static_cast<int32_t>(m_kChild.size()));
    for (size_t i = 0; i < m_kChild.size(); ++i) {
        PrefetchChildAhead(m_kChild, i);
        stream.WriteLink(m_kChild[i]);
    }
}

uint32_t CNode::RecordSize() const {
    // The 10 covers the fields written after the base record, and each slot adds 4 for its link;
    // for example, 3 slots give the base size plus 22.
    return CSpatial::RecordSize() + 10 + 4 * static_cast<uint32_t>(m_kChild.size());
}

bool CNode::ExportTree(const std::string& folder) const {
    return WriteHtmlTree(*this, folder);
}

void CNode::WritePage(std::string& page, int border) const {
    CSpatial::WritePage(page, border);
    OpenTable(page, border, "CNode");
    std::string children;
    for (const CountedRef<CSpatial>& child : m_kChild) {
        // Joins the links with <BR>; an empty slot shows as NULL from LinkText, and the cell is
        // NULL only when there are no slots.
        children += (children.empty() ? "" : "<BR>") + LinkText(child);
    }
    AddRow(page, "m_kChild", children.empty() ? "NULL" : children);
    CloseTable(page);
}

CObject* CNode::FindObject(const char* name, const RuntimeClass* classRecord, bool derived) const {
    if (CObject* found = CSpatial::FindObject(name, classRecord, derived)) {
        return found;
    }
    // Depth first: the node and its chains are searched before any child, and the first match in
    // slot order wins.
    for (const CountedRef<CSpatial>& child : m_kChild) {
        if (child) {
            if (CObject* found = child->FindObject(name, classRecord, derived)) {
                return found;
            }
        }
    }
    return nullptr;
}

void CNode::FindAllObjects(const char* name, const RuntimeClass* classRecord, bool derived,
                           std::vector<CObject*>& result) const {
    CSpatial::FindAllObjects(name, classRecord, derived, result);
    for (const CountedRef<CSpatial>& child : m_kChild) {
        if (child) {
            child->FindAllObjects(name, classRecord, derived, result);
        }
    }
}

void CNode::BroadcastFirst(uint32_t value) {
    CSpatial::BroadcastFirst(value);
    for (const CountedRef<CSpatial>& child : m_kChild) {
        if (child) {
            child->BroadcastFirst(value);
        }
    }
}

void CNode::BroadcastSecond(uint32_t value) {
    CSpatial::BroadcastSecond(value);
    for (const CountedRef<CSpatial>& child : m_kChild) {
        if (child) {
            child->BroadcastSecond(value);
        }
    }
}

void CNode::ForEachReference(const std::function<void(CountedRefBase&)>& visit) {
    CSpatial::ForEachReference(visit);
    for (CountedRef<CSpatial>& child : m_kChild) {
        // Empty slots are visited as well; ReachableObjects skips the null references.
        visit(child);
    }
}

}  // namespace zo
