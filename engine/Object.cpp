/*
 * Implements the engine's root object: reference counting with deferred deletion, object IDs taken
 * at construction and released at destruction, and three owned chains per object, for controllers,
 * modifiers and custom data, linked through GetNext. A deep copy goes through Clone, which records
 * each copy in a CopyMap under the original's ID, then through DeepCopy, which keeps only the
 * copies reachable from the new root and calls RelinkCopy on each. Saving runs RegisterForSave
 * over the graph before WriteRecord. Loading runs ReadRecord, which reads links into the record,
 * and then ResolveLinks, which consumes them in the same order. The rest searches objects by name
 * and class and writes the HTML tables of the tree export.
 */
#include "engine/Object.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/Control.h"
#include "engine/CustomData.h"
#include "engine/ObjectIdTable.h"
#include "engine/Stream.h"
#include "platform/trace/Trace.h"

namespace zo {

const RuntimeClass CObject::kClass{"CObject", nullptr};

namespace {

uint32_t TakeObjectId() {
    // An ID from an open batch is preferred; the global table is asked only when there is none.
    // Running out of both throws, so no object exists without an ID.
    std::optional<uint32_t> id = ObjectIdBatch::TakeFromOpenBatch();
    if (!id) {
        id = ObjectIds().Acquire();
    }
    if (!id) {
        Trace("engine: cannot construct an object, all object IDs are in use");
        throw ObjectIdsExhausted();
    }
    return *id;
}

// Releases a copy that nothing took over, so a refused attach leaks nothing.
void DropIfUnowned(CObject* object) {
    // A copy with no references was not taken by anyone; one with references, such as an earlier
    // copy from the map, is left alone.
    if (object != nullptr && object->ReferenceCount() == 0) {
        delete object;
    }
}

}  // namespace

// A new reference is taken from one the caller already holds (or from
// nothing, for a new object), so it needs no ordering. The drop that reaches
// zero must see every write made through the other references before it
// deletes, hence acquire-release there.
void AddObjectReference(CObject* object) {
    if (object != nullptr) {
        object->m_referenceCount.fetch_add(1, std::memory_order_relaxed);
    }
}

void ReleaseObjectReference(CObject* object) {
    if (object == nullptr ||
        object->m_referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    // Deleting an object releases what it holds, which may delete that in
    // turn: a chain of a million records would nest a million calls. Objects
    // that fall due while this thread is deleting one wait in a list instead,
    // which the outermost call empties, so the depth stays one.
    thread_local std::vector<CObject*>* dueForDeletion = nullptr;
    // A non-null list means an outer call on this thread is already deleting, so the object is
    // queued for that call rather than deleted here.
    if (dueForDeletion != nullptr) {
        dueForDeletion->push_back(object);
        return;
    }
    std::vector<CObject*> due{object};
    dueForDeletion = &due;
    // A graph that falls with its last reference frees its objects' IDs in
    // groups, not with one lock each.
    ObjectIdReleaseScope releaseIds;
    // Each delete may queue further objects onto due, and the loop runs until nothing is left.
    // Deletion order is last queued, first deleted.
    while (!due.empty()) {
        CObject* next = due.back();
        due.pop_back();
        delete next;
    }
    dueForDeletion = nullptr;
}

bool AddObjectReferenceIfHeld(CObject* object) {
    if (object == nullptr) {
        return false;
    }
    uint32_t count = object->m_referenceCount.load(std::memory_order_relaxed);
    // A count of 0 means the last reference is gone and deletion has begun, so no reference may be
    // added. On failure, including a spurious one, compare_exchange_weak reloads count, and the
    // loop retries against the fresh value.
    while (count != 0) {
        if (object->m_referenceCount.compare_exchange_weak(
                count, count + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

CObject::CObject() : m_objectId(TakeObjectId()) {}

// A copy shares the name but gets a new ID, and it starts with no controller, modifier or custom
// data; Clone copies those.
CObject::CObject(const CObject& other) : m_name(other.m_name), m_objectId(TakeObjectId()) {}

CObject::~CObject() {
    // A controller that someone else still holds must not keep pointing here.
    for (CControl* head : {GetController(), static_cast<CControl*>(GetModifier())}) {
        for (CControl* item = head; item != nullptr; item = item->GetNext()) {
            if (item->GetTarget() == this) {
                item->SetTarget(nullptr);
            }
        }
    }
    m_name.reset();
    ReleaseObjectId(m_objectId);
    m_customData.Reset();
    m_modifier.Reset();
    m_controller.Reset();
}

const RuntimeClass& CObject::ClassRecord() const {
    return kClass;
}

CObject* CObject::CreateCopy() const {
    return nullptr;
}

CObject* CObject::Clone(CopyMap& copyMap) const {
    CObject* copy = CreateCopy();
    if (copy == nullptr) {
        return nullptr;
    }
    // Recorded before the chains are cloned, so a Clone that checks EarlierCopy and leads back
    // here receives this copy instead of making a second one.
    copyMap[m_objectId] = copy;
    if (m_controller) {
        CObject* controller = m_controller->Clone(copyMap);
        if (controller != nullptr && !copy->AttachController(static_cast<CControl*>(controller))) {
            // An attach is refused, for instance, when the cloned controller already has a target.
            DropIfUnowned(controller);
        }
    }
    if (m_modifier) {
        CObject* modifier = m_modifier->Clone(copyMap);
        if (modifier != nullptr && !copy->AttachModifier(static_cast<CModifier*>(modifier))) {
            DropIfUnowned(modifier);
        }
    }
    if (m_customData) {
        CObject* data = m_customData->Clone(copyMap);
        if (data != nullptr && !copy->AttachCustomData(static_cast<CCustomData*>(data))) {
            DropIfUnowned(data);
        }
    }
    return copy;
}

CObject* CObject::EarlierCopy(const CopyMap& copyMap) const {
    auto found = copyMap.find(m_objectId);
    return found == copyMap.end() ? nullptr : found->second;
}

bool CObject::ReadRecord(CStream& stream, LinkRecord& record) {
    uint32_t ownId = 0;
    if (!stream.ReadU32(ownId)) {
        return false;
    }
    record.ownId = ownId;
    // The class name that WriteRecord puts first is not read here; from the ID on, the order
    // matches WriteRecord.
    stream.InsertLink(ownId, record);
    if (!stream.ReadString(m_name) || !stream.ReadLink(record)) {
        return false;
    }
    // Streams without chain links carry only the controller link; with them, the modifier and
    // custom data links follow in that order.
    if (stream.HasChainLinks()) {
        return stream.ReadLink(record) && stream.ReadLink(record);
    }
    return true;
}

bool CObject::ResolveLinks(CStream& stream, LinkRecord& record) {
    // Setting the controller this way does not attach it again: its target
    // comes from its own record.
    m_controller = stream.ResolveLinkAs<CControl>(record);
    // Resolves links in the order ReadRecord read them: controller, then the two chain links when
    // present.
    if (stream.HasChainLinks()) {
        m_modifier = stream.ResolveLinkAs<CModifier>(record);
        m_customData = stream.ResolveLinkAs<CCustomData>(record);
    }
    return true;
}

bool CObject::RegisterForSave(CStream& stream) {
    // A refused registration stops the walk, so the chains are not registered a second time
    // through this object.
    if (!stream.Register(this)) {
        return false;
    }
    if (m_controller) {
        m_controller->RegisterForSave(stream);
    }
    if (m_modifier) {
        m_modifier->RegisterForSave(stream);
    }
    if (m_customData) {
        m_customData->RegisterForSave(stream);
    }
    return true;
}

void CObject::WriteRecord(CStream& stream) const {
    // Order: class name, link ID, name, then the controller, modifier and custom data links, each
    // possibly null. ReadRecord reads the last two only when the stream has chain links.
    stream.WriteString(ClassRecord().name);
    stream.WriteU32(stream.LinkIdOf(this));
    stream.WriteString(m_name);
    stream.WriteLink(m_controller);
    stream.WriteLink(m_modifier);
    stream.WriteLink(m_customData);
}

uint32_t CObject::RecordSize() const {
    // The fixed 24 plus the lengths of the class name and the object name; an unnamed object adds
    // 0.
    return static_cast<uint32_t>(24 + std::strlen(ClassRecord().name) +
                                 (m_name ? m_name->size() : 0));
}

uint32_t CObject::MemorySize() const {
    // A name "box" gives 32 + 3 + 1 = 36; no name gives 32.
    return m_name ? static_cast<uint32_t>(32 + m_name->size() + 1) : 32;
}

bool CObject::ExportTree(const std::string& /*folder*/) const {
    return false;
}

bool CObject::Matches(const char* name, const RuntimeClass* classRecord, bool derived) const {
    // A null classRecord accepts any class and a null name accepts any name; a given name never
    // matches an unnamed object. With derived false, only the exact class passes.
    if (classRecord != nullptr &&
        !(derived ? IsDerivedFrom(*classRecord) : IsExactly(*classRecord))) {
        return false;
    }
    return name == nullptr || (m_name && *m_name == name);
}

CObject* CObject::FindObject(const char* name, const RuntimeClass* classRecord,
                             bool derived) const {
    if (Matches(name, classRecord, derived)) {
        return const_cast<CObject*>(this);
    }
    // This object is checked before its chains; the chains are searched controller, modifier,
    // custom data, and the first hit is returned.
    const CObject* chains[] = {m_controller, m_modifier, m_customData};
    for (const CObject* head : chains) {
        if (head != nullptr) {
            if (CObject* found = head->FindObject(name, classRecord, derived)) {
                return found;
            }
        }
    }
    return nullptr;
}

void CObject::FindAllObjects(const char* name, const RuntimeClass* classRecord, bool derived,
                             std::vector<CObject*>& result) const {
    // Unlike FindObject, collects every match, this object first, then each chain in turn.
    if (Matches(name, classRecord, derived)) {
        result.push_back(const_cast<CObject*>(this));
    }
    const CObject* chains[] = {m_controller, m_modifier, m_customData};
    for (const CObject* head : chains) {
        if (head != nullptr) {
            head->FindAllObjects(name, classRecord, derived, result);
        }
    }
}

void CObject::BroadcastFirst(uint32_t value) {
    CObject* chains[] = {m_controller, m_modifier, m_customData};
    for (CObject* head : chains) {
        if (head != nullptr) {
            head->BroadcastFirst(value);
        }
    }
}

void CObject::BroadcastSecond(uint32_t value) {
    CObject* chains[] = {m_controller, m_modifier, m_customData};
    for (CObject* head : chains) {
        if (head != nullptr) {
            head->BroadcastSecond(value);
        }
    }
}

void CObject::ForEachReference(const std::function<void(CountedRefBase&)>& visit) {
    // Visits the three chain heads even when they are null; callers check for null.
    visit(m_controller);
    visit(m_modifier);
    visit(m_customData);
}

void CObject::DescribeFields(FieldList& /*fields*/) const {}

void CObject::RelinkCopy(const CopyLinks& /*links*/) {}

CObject* CopyLinks::CopyOf(const CObject& original) const {
    auto found = m_copyMap.find(original.ObjectId());
    // A copy that was made but then dropped (a refused attach) is not in
    // the finished copy, and may be gone.
    return found != m_copyMap.end() && m_copies.count(found->second) != 0 ? found->second : nullptr;
}

void CObject::WriteFieldTable(std::string& page, int border,
                              const RuntimeClass& classRecord) const {
    FieldList fields;
    DescribeFields(fields);
    for (const FieldList::Group& group : fields.groups) {
        // DescribeFields fills groups for the whole class hierarchy; only the group named by
        // classRecord is written, so each class's page writes its own table.
        if (std::strcmp(group.className, classRecord.name) == 0) {
            OpenTable(page, border, group.className);
            for (const auto& [name, value] : group.fields) {
                AddRow(page, name.c_str(), HtmlText(value));
            }
            CloseTable(page);
        }
    }
}

void CObject::SetName(const char* name) {
    // Null removes the name, which makes GetName return null, unlike an empty name.
    if (name == nullptr) {
        m_name.reset();
    } else {
        m_name = std::string(name);
    }
}

CControl* CObject::GetController() const {
    return m_controller;
}
CModifier* CObject::GetModifier() const {
    return m_modifier;
}
CCustomData* CObject::GetCustomData() const {
    return m_customData;
}

namespace {

// Whether `element` already hangs in the chain that starts at `head`.
template <class T>
bool InChain(T* head, const CObject* element) {
    for (T* item = head; item != nullptr; item = item->GetNext()) {
        if (item == element) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool CObject::AttachController(CControl* controller) {
    // Refused for null, for a controller that already has a target, and for one already in this
    // chain.
    if (controller == nullptr || controller->GetTarget() != nullptr ||
        InChain<CControl>(m_controller, controller)) {
        return false;
    }
    // Every item of the incoming chain is aimed at this object, not only its head.
    for (CControl* item = controller; item != nullptr; item = item->GetNext()) {
        item->SetTarget(this);
    }
    if (!m_controller) {
        m_controller = controller;
        return true;
    }
    CControl* last = m_controller;
    while (last->GetNext() != nullptr) {
        last = last->GetNext();
    }
    last->SetNext(controller);
    return true;
}

bool CObject::AttachModifier(CModifier* modifier) {
    if (modifier == nullptr || modifier->GetTarget() != nullptr ||
        InChain<CControl>(m_modifier, modifier)) {
        return false;
    }
    for (CControl* item = modifier; item != nullptr; item = item->GetNext()) {
        item->SetTarget(this);
    }
    if (!m_modifier) {
        m_modifier = modifier;
        return true;
    }
    CControl* last = m_modifier;
    // Modifiers come first in the chain, and controllers after them. Walking stops at the last
    // modifier, so M1 M2 C1 plus M3 becomes M1 M2 M3 C1.
    while (last->GetNext() != nullptr && last->GetNext()->IsDerivedFrom(CModifier::kClass)) {
        last = last->GetNext();
    }
    // A controller that followed the last modifier goes on behind the new
    // modifier's own chain rather than being dropped.
    CountedRef<CControl> follower = last->GetNext();
    // The follower reference taken above keeps C1 alive while this link, which may be its only
    // holder, is overwritten.
    last->SetNext(modifier);
    if (follower) {
        CControl* tail = modifier;
        while (tail->GetNext() != nullptr) {
            tail = tail->GetNext();
        }
        tail->SetNext(follower);
    }
    return true;
}

bool CObject::AttachCustomData(CCustomData* data) {
    // Custom data has no target, so only null and duplicates are refused.
    if (data == nullptr || InChain<CCustomData>(m_customData, data)) {
        return false;
    }
    if (!m_customData) {
        m_customData = data;
        return true;
    }
    CCustomData* last = m_customData;
    while (last->GetNext() != nullptr) {
        last = last->GetNext();
    }
    last->SetNext(data);
    return true;
}

std::string CObject::PageName(bool relative) const {
    char text[32];
    // ID 42 gives "PlxHTML42.htm", or "./PlxHTML42.htm" when relative; 32 bytes hold the prefix
    // and any 32-bit ID.
    std::snprintf(text, sizeof text, "PlxHTML%" PRIu32 ".htm", m_objectId);
    return relative ? "./" + std::string(text) : std::string(text);
}

std::string LinkName(const CObject* object) {
    if (object == nullptr) {
        return "none";
    }
    // A node named root gives CNode "root"; an unnamed one gives CNode (no name).
    return std::string(object->ClassRecord().name) +
           (object->GetName() ? " \"" + std::string(object->GetName()) + "\"" : " (no name)");
}

std::string HtmlText(std::string_view text) {
    std::string out;
    // Only &, <, > and the double quote are replaced; for example, a<b becomes a&lt;b.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void CObject::OpenTable(std::string& page, int border, const char* caption) {
    // The caption is left open here; CloseTable closes the caption and then the table, so the two
    // must be called in pairs.
    page += "<TABLE BORDER=\"" + std::to_string(border) + "\"><CAPTION>" + caption + "\n";
}

void CObject::CloseTable(std::string& page) {
    page += "</CAPTION></TABLE>\n<BR>\n";
}

void CObject::AddRow(std::string& page, const char* header, const std::string& value) {
    page += "<TR><TH>";
    page += header;
    page += "</TH><TD>" + value + "</TD></TR>\n";
}

std::string CObject::LinkText(const CObject* object) {
    if (object == nullptr) {
        return "NULL";
    }
    // The anchor is left open, as the export has always written it.
    return "<A HREF=\"" + object->PageName(true) + "\">" +
           HtmlText(object->GetName() ? object->GetName() : "NoName");
}

void CObject::WritePage(std::string& page, int border) const {
    OpenTable(page, border, "CObject");
    page += "<TR><TH>成員資料</TH></TR>\n";
    AddRow(page, "物件名稱", m_name ? HtmlText(*m_name) : "NoName");
    AddRow(page, "控制物件", LinkText(m_controller));
    AddRow(page, "物件ID", std::to_string(m_objectId));
    CloseTable(page);
}

namespace {

// Every copy that the finished copy holds: the objects its root reaches
// through counted references that are copies made by this deep copy.
std::vector<CObject*> LiveCopies(CObject& root, const CopyMap& copyMap) {
    // Every copy this deep copy made, including ones later dropped by a refused attach; the
    // reachability pass below filters those out.
    std::unordered_set<const CObject*> made;
    for (const auto& [id, copy] : copyMap) {
        made.insert(copy);
    }
    std::vector<CObject*> live;
    for (CObject* object : ReachableObjects(root)) {
        if (made.count(object) != 0) {
            live.push_back(object);
        }
    }
    return live;
}

}  // namespace

std::vector<CObject*> ReachableObjects(CObject& root) {
    std::vector<CObject*> reached;
    std::unordered_set<CObject*> seen;
    // Iterative depth-first walk, so deep graphs do not nest calls. The seen set makes each object
    // appear once, even in cycles.
    std::vector<CObject*> pending{&root};
    while (!pending.empty()) {
        CObject* next = pending.back();
        pending.pop_back();
        if (!seen.insert(next).second) {
            continue;
        }
        reached.push_back(next);
        next->ForEachReference([&pending](CountedRefBase& ref) {
            if (ref) {
                pending.push_back(ref.Object());
            }
        });
    }
    return reached;
}

CountedRef<CObject> DeepCopy(const CObject& object) {
    CopyMap copyMap;
    // The counted reference takes ownership of the new root; copies that nothing reachable holds
    // are not relinked.
    CountedRef<CObject> copy(object.Clone(copyMap));
    if (copy) {
        std::vector<CObject*> copies = LiveCopies(*copy, copyMap);
        CopyLinks links(copyMap, {copies.begin(), copies.end()});
        for (CObject* each : copies) {
            // Each live copy redirects its links to the matching copies through links, which
            // answers null for copies outside the finished copy.
            each->RelinkCopy(links);
        }
    }
    return copy;
}

}  // namespace zo
