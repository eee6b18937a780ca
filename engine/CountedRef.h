#pragma once

#include <utility>

namespace zo {

class CObject;

// Adds and drops one reference on an engine object; the object is destroyed
// through its virtual destructor when its count falls to zero. Defined in
// Object.cpp so that a reference to an incomplete class can be declared.
void AddObjectReference(CObject* object);
void ReleaseObjectReference(CObject* object);
// Adds a reference only while the object still holds one, and says whether it
// did. For tables that list objects without owning them (the image caches):
// an object whose last reference another thread is dropping is on its way to
// its destructor and must not be handed out again.
bool AddObjectReferenceIfHeld(CObject* object);

// The part of a counted reference that does not depend on the target's type,
// so that code walking an object's references (cycle checks, tree walks) can
// treat them alike.
class CountedRefBase {
public:
    CObject* Object() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void Reset() { Assign(nullptr); }

protected:
    CountedRefBase() = default;
    ~CountedRefBase() { ReleaseObjectReference(m_object); }

    // The new target gains its reference before the old one loses its own,
    // so assigning an object that only the old target keeps alive is safe.
    // Assigning the object already held changes nothing.
    void Assign(CObject* object) {
        if (object == m_object) {
            return;
        }
        AddObjectReference(object);
        CObject* old = m_object;
        m_object = object;
        ReleaseObjectReference(old);
    }

    CObject* m_object = nullptr;
};

// A counted reference: a pointer that holds one reference on its target. A new
// object starts with a count of zero, so the first counted reference that takes
// it owns it.
template <class T>
class CountedRef : public CountedRefBase {
public:
    CountedRef() = default;
    CountedRef(T* object) { Assign(Up(object)); }  // NOLINT: implicit by design
    CountedRef(const CountedRef& other) : CountedRefBase() { Assign(other.m_object); }
    CountedRef(CountedRef&& other) noexcept {
        m_object = other.m_object;
        other.m_object = nullptr;
    }
    template <class U>
    CountedRef(const CountedRef<U>& other) {  // NOLINT: converts like a pointer
        Assign(Up(other.Get()));
    }
    ~CountedRef() = default;

    CountedRef& operator=(T* object) {
        Assign(Up(object));
        return *this;
    }
    CountedRef& operator=(const CountedRef& other) {
        Assign(other.m_object);
        return *this;
    }
    CountedRef& operator=(CountedRef&& other) noexcept {
        if (this != &other) {
            Assign(other.m_object);
            other.Reset();
        }
        return *this;
    }

    T* Get() const { return static_cast<T*>(m_object); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    operator T*() const { return Get(); }  // NOLINT: reads like the pointer it is

private:
    static CObject* Up(T* object) { return object; }
};

}  // namespace zo
