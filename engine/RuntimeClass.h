#pragma once

namespace zo {

// The run-time class record: one constant record per engine class, naming the
// class and pointing at its base class's record (null for CObject). Records
// are constant-initialised, so they are usable during static initialisation.
struct RuntimeClass {
    const char* name;
    const RuntimeClass* base;

    // A class counts as derived from itself.
    bool IsDerivedFrom(const RuntimeClass& other) const {
        for (const RuntimeClass* c = this; c != nullptr; c = c->base) {
            if (c == &other) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace zo

// Declares a class's record and its slot-0 operation inside the class body.
// It leaves the body private, as a class body starts: the class says after it
// what it makes public.
#define ZO_DECLARE_CLASS()                                   \
public:                                                      \
    static const ::zo::RuntimeClass kClass;                  \
    const ::zo::RuntimeClass& ClassRecord() const override { \
        return kClass;                                       \
    }                                                        \
                                                             \
private:

// Defines a class's record in its source file.
#define ZO_DEFINE_CLASS(Class, Base) const ::zo::RuntimeClass Class::kClass{#Class, &Base::kClass};

// Defines CreateCopy of a class that the registry can create.
#define ZO_DEFINE_COPY(Class)                  \
    ::zo::CObject* Class::CreateCopy() const { \
        return ::zo::NewObject<Class>(*this);  \
    }

// Defines Clone of a class whose objects may be shared by several owners and
// that has no references of its own to copy: one copy per deep copy.
#define ZO_DEFINE_SHARED_CLONE(Class, Base)                     \
    ::zo::CObject* Class::Clone(::zo::CopyMap& copyMap) const { \
        if (::zo::CObject* earlier = EarlierCopy(copyMap)) {    \
            return earlier;                                     \
        }                                                       \
        return Base::Clone(copyMap);                            \
    }
