#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/CountedRef.h"
#include "engine/RuntimeClass.h"

namespace zo {

class CStream;
struct LinkRecord;
class CControl;
class CModifier;
class CCustomData;

// Maps the ID of each object reached during one deep copy to its copy.
using CopyMap = std::map<uint32_t, CObject*>;

class CopyLinks;

// The fields of an object in readable form, for inspection (pellux-tool dump,
// the HTML pages): one group per class, base class first.
struct FieldList {
    struct Group {
        const char* className;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    void Begin(const char* className) {
        // Room for the few fields most classes have, in one allocation.
        groups.push_back(Group{className, {}});
        groups.back().fields.reserve(4);
    }
    void Add(std::string name, std::string value) {
        groups.back().fields.emplace_back(std::move(name), std::move(value));
    }
    std::vector<Group> groups;
};

// Thrown by the CObject constructors when all object IDs are in use, so that
// `new` fails and gives the memory back. It never leaves the engine: the
// factories, CreateCopy, Clone and NewObject turn it into a null result.
struct ObjectIdsExhausted : std::bad_alloc {
    const char* what() const noexcept override { return "all engine object IDs are in use"; }
};

// The root of every engine object: a run-time class record, a process-unique
// object ID, an optional name, the heads of three chains (controllers,
// modifiers, custom data) and an intrusive reference count.
//
// Ownership: a new object has a count of zero; the first CountedRef that takes
// it owns it. An object that is never referenced must be deleted by its creator.
//
// Threads: an object, and everything linked to it, is used by one thread at a
// time; different scenes may live on different threads, and a scene may move
// from one thread to another when its user hands it over. The process-wide
// tables (object IDs, class registry, image caches) are locked. The one thing
// scenes share behind their users' backs is a cached image (see CImage), so
// the reference count is atomic: two scenes on two threads may take and drop
// references to one such image at the same time.
class CObject {
public:
    static const RuntimeClass kClass;

    CObject();
    // Copies the name and takes a new ID; the chains stay empty and the
    // reference count is zero.
    CObject(const CObject& other);
    CObject& operator=(const CObject&) = delete;

    // The virtual operations, in the engine's slot order; derived classes
    // add theirs after these.

    virtual const RuntimeClass& ClassRecord() const;
    // A new object of the same class made by the copy constructor; null for
    // classes that the registry cannot create, and when no ID is free.
    virtual CObject* CreateCopy() const;
    // Deep copy through the copy map. The copy has a count of zero. Plain
    // links are carried over as they are and re-pointed by RelinkCopy once
    // the whole copy is made; DeepCopy does both, so start deep copies there.
    virtual CObject* Clone(CopyMap& copyMap) const;
    // Reads the record from its own link ID on; appends each link ID it reads
    // to the link record. Returns false when the stream is truncated or corrupt.
    virtual bool ReadRecord(CStream& stream, LinkRecord& record);
    // Takes the link IDs back in the order ReadRecord appended them.
    virtual bool ResolveLinks(CStream& stream, LinkRecord& record);
    // Registers this object and, depth first, everything its record links to;
    // false when it was already registered.
    virtual bool RegisterForSave(CStream& stream);
    virtual void WriteRecord(CStream& stream) const;
    // Writes the HTML tree export into a folder; only nodes export anything.
    virtual bool ExportTree(const std::string& folder) const;
    // Appends this object's tables, base class first, to an HTML page.
    virtual void WritePage(std::string& page, int border) const;
    virtual uint32_t MemorySize() const;
    // Bytes WriteRecord writes for this object alone; never fewer.
    virtual uint32_t RecordSize() const;
    // Frees the name and the ID, then releases custom data, modifier and
    // controller, in that order.
    virtual ~CObject();
    // The first object in search order that matches: this object, then its
    // controller, modifier and custom data, then the class's own references.
    // A null name or class matches any; `derived` admits derived classes.
    virtual CObject* FindObject(const char* name, const RuntimeClass* classRecord,
                                bool derived) const;
    virtual void FindAllObjects(const char* name, const RuntimeClass* classRecord, bool derived,
                                std::vector<CObject*>& result) const;
    // Two broadcasts that every object forwards to all it references.
    virtual void BroadcastFirst(uint32_t value);
    virtual void BroadcastSecond(uint32_t value);

    // Calls `visit` for every counted reference this object holds (the chains
    // and each class's own references). Every class that holds counted
    // references overrides it and calls the base first; the stream reader uses
    // it to refuse cyclic graphs, which could never be freed.
    virtual void ForEachReference(const std::function<void(CountedRefBase&)>& visit);

    // Appends this object's fields, one group per class, base class first.
    // CObject adds nothing: its part is the record header.
    virtual void DescribeFields(FieldList& fields) const;

    // Called on every copy of a finished deep copy: re-points the plain links
    // this copy carried over from its original (see CopyLinks). Links may
    // name objects that were copied after this one, which is why it waits
    // for the whole copy. CObject has no plain links.
    virtual void RelinkCopy(const CopyLinks& links);

    // Name: null when the object has none. Setting copies the text.
    const char* GetName() const { return m_name ? m_name->c_str() : nullptr; }
    const std::optional<std::string>& Name() const { return m_name; }
    void SetName(const char* name);
    void SetName(std::optional<std::string> name) { m_name = std::move(name); }

    uint32_t ObjectId() const { return m_objectId; }
    // Asks the processor to start loading the object's first bytes (class,
    // name, chains, ID, count and the fields that follow them), for loops
    // over many objects, which otherwise wait for memory at every object.
    void Prefetch() const {
        const char* bytes = reinterpret_cast<const char*>(this);
        for (int line = 0; line < 4; ++line) {
            __builtin_prefetch(bytes + 64 * line);
        }
    }
    uint32_t ReferenceCount() const { return m_referenceCount.load(std::memory_order_relaxed); }
    uint32_t ChangeCounter() const { return m_changeCounter; }
    void AddChange() { ++m_changeCounter; }

    bool IsExactly(const RuntimeClass& classRecord) const { return &ClassRecord() == &classRecord; }
    bool IsDerivedFrom(const RuntimeClass& classRecord) const {
        return ClassRecord().IsDerivedFrom(classRecord);
    }

    CControl* GetController() const;
    CModifier* GetModifier() const;
    CCustomData* GetCustomData() const;

    // Refused (false) for null and for a controller that already has a target.
    // Sets the target of the controller and of every controller chained after
    // it to this object, then makes it the chain's head or appends it behind
    // the chain's last controller.
    bool AttachController(CControl* controller);
    // As AttachController, for the modifier chain (the head and the CModifier
    // objects that follow it).
    bool AttachModifier(CModifier* modifier);
    // Refused for null; becomes the head of the custom-data chain or is
    // appended behind its last element.
    bool AttachCustomData(CCustomData* data);

    // Page file name "PlxHTML<id>.htm"; `relative` puts "./" in front.
    std::string PageName(bool relative) const;

protected:
    // Whether a match for FindObject.
    bool Matches(const char* name, const RuntimeClass* classRecord, bool derived) const;
    // Looks this object up in the copy map; used by the classes whose objects
    // may be shared by several owners, so each is copied once per deep copy.
    CObject* EarlierCopy(const CopyMap& copyMap) const;

    // HTML helpers for WritePage.
    static void OpenTable(std::string& page, int border, const char* caption);
    static void CloseTable(std::string& page);
    static void AddRow(std::string& page, const char* header, const std::string& value);
    static std::string LinkText(const CObject* object);
    // Writes the table of one class of this object from DescribeFields.
    void WriteFieldTable(std::string& page, int border, const RuntimeClass& classRecord) const;

private:
    friend void AddObjectReference(CObject* object);
    friend void ReleaseObjectReference(CObject* object);
    friend bool AddObjectReferenceIfHeld(CObject* object);

    std::optional<std::string> m_name;
    CountedRef<CControl> m_controller;
    CountedRef<CModifier> m_modifier;
    CountedRef<CCustomData> m_customData;
    uint32_t m_objectId;
    uint32_t m_changeCounter = 0;
    std::atomic<uint32_t> m_referenceCount = 0;
};

// Where the plain (uncounted) links of a deep copy point once the whole copy
// is made. A link to an object that was copied in the same deep copy, and
// whose copy lives on in it, goes to that copy; a link to anything outside
// what was copied keeps naming the original, so a mesh copied on its own
// still follows the skeleton it was skinned to.
class CopyLinks {
public:
    // `copies` are the copies that the finished copy holds.
    CopyLinks(const CopyMap& copyMap, std::unordered_set<const CObject*> copies)
        : m_copyMap(copyMap), m_copies(std::move(copies)) {}

    template <class T>
    T* Resolve(T* linked) const {
        CObject* copy = linked != nullptr ? CopyOf(*linked) : nullptr;
        return copy != nullptr && copy->IsDerivedFrom(T::kClass) ? static_cast<T*>(copy) : linked;
    }

private:
    // The live copy of `original` in this deep copy, or null.
    CObject* CopyOf(const CObject& original) const;

    const CopyMap& m_copyMap;
    std::unordered_set<const CObject*> m_copies;
};

// Declares, inside a class body, the operations that walk a class's own
// counted references after its base's: search, the broadcasts and the
// reference walk. The class defines ForEachOwnReference and uses
// ZO_DEFINE_REFERENCES in its source file. Like ZO_DECLARE_CLASS it leaves
// the body private.
#define ZO_DECLARE_REFERENCES()                                                                \
public:                                                                                        \
    ::zo::CObject* FindObject(const char* name, const ::zo::RuntimeClass* classRecord,         \
                              bool derived) const override;                                    \
    void FindAllObjects(const char* name, const ::zo::RuntimeClass* classRecord, bool derived, \
                        std::vector<::zo::CObject*>& result) const override;                   \
    void BroadcastFirst(uint32_t value) override;                                              \
    void BroadcastSecond(uint32_t value) override;                                             \
    void ForEachReference(const std::function<void(::zo::CountedRefBase&)>& visit) override;   \
                                                                                               \
private:                                                                                       \
    void ForEachOwnReference(const std::function<void(::zo::CountedRefBase&)>& visit);

#define ZO_DEFINE_REFERENCES(Class, Base)                                                     \
    ::zo::CObject* Class::FindObject(const char* name, const ::zo::RuntimeClass* classRecord, \
                                     bool derived) const {                                    \
        if (::zo::CObject* found = Base::FindObject(name, classRecord, derived)) {            \
            return found;                                                                     \
        }                                                                                     \
        ::zo::CObject* result = nullptr;                                                      \
        const_cast<Class*>(this)->ForEachOwnReference([&](::zo::CountedRefBase& ref) {        \
            if (result == nullptr && ref) {                                                   \
                result = ref.Object()->FindObject(name, classRecord, derived);                \
            }                                                                                 \
        });                                                                                   \
        return result;                                                                        \
    }                                                                                         \
    void Class::FindAllObjects(const char* name, const ::zo::RuntimeClass* classRecord,       \
                               bool derived, std::vector<::zo::CObject*>& result) const {     \
        Base::FindAllObjects(name, classRecord, derived, result);                             \
        const_cast<Class*>(this)->ForEachOwnReference([&](::zo::CountedRefBase& ref) {        \
            if (ref) {                                                                        \
                ref.Object()->FindAllObjects(name, classRecord, derived, result);             \
            }                                                                                 \
        });                                                                                   \
    }                                                                                         \
    void Class::BroadcastFirst(uint32_t value) {                                              \
        Base::BroadcastFirst(value);                                                          \
        ForEachOwnReference([&](::zo::CountedRefBase& ref) {                                  \
            if (ref) {                                                                        \
                ref.Object()->BroadcastFirst(value);                                          \
            }                                                                                 \
        });                                                                                   \
    }                                                                                         \
    void Class::BroadcastSecond(uint32_t value) {                                             \
        Base::BroadcastSecond(value);                                                         \
        ForEachOwnReference([&](::zo::CountedRefBase& ref) {                                  \
            if (ref) {                                                                        \
                ref.Object()->BroadcastSecond(value);                                         \
            }                                                                                 \
        });                                                                                   \
    }                                                                                         \
    void Class::ForEachReference(const std::function<void(::zo::CountedRefBase&)>& visit) {   \
        Base::ForEachReference(visit);                                                        \
        ForEachOwnReference(visit);                                                           \
    }

// Defines WritePage of a class as its base's tables and then its own table,
// made from DescribeFields.
#define ZO_DEFINE_PAGE(Class, Base)                              \
    void Class::WritePage(std::string& page, int border) const { \
        Base::WritePage(page, border);                           \
        WriteFieldTable(page, border, kClass);                   \
    }

// How inspection output names a referenced object: its class and name, or
// "none".
std::string LinkName(const CObject* object);

// Escapes text for an HTML page.
std::string HtmlText(std::string_view text);

// Constructs an engine object; null when every object ID is in use.
template <class T, class... Args>
T* NewObject(Args&&... args) {
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const ObjectIdsExhausted&) {
        return nullptr;
    }
}

// Copies an object deeply with a fresh copy map, then re-points the copies'
// plain links (RelinkCopy). Null when the object cannot be copied.
CountedRef<CObject> DeepCopy(const CObject& object);

// Every object `root` reaches through counted references, `root` first, each
// once. The walk only reads the references (ForEachReference is not const
// because other walkers may clear them).
std::vector<CObject*> ReachableObjects(CObject& root);

}  // namespace zo
