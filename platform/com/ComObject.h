#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <tuple>
#include <utility>

#include "platform/com/Unknown.h"

namespace zo {

// Counts the objects and server locks of one module (an in-process server, or
// the program itself), which is what decides whether the module may unload.
// Each module that links this library has its own count.
class ModuleLifetime {
public:
    static void AddObject();
    static void RemoveObject();
    static void Lock();
    static void Unlock();
    // True while any object of the module is alive or a lock is held.
    static bool InUse();
};

// Reference counting and interface lookup for an object implementing the
// interfaces Is...: QueryInterface answers IUnknown and each listed interface
// (and whatever FindInterface of the derived class adds); the object deletes
// itself when its count falls to zero. It counts as a live object of the module.
template <class... Is>
class ComObject : public Is... {
public:
    ComObject() { ModuleLifetime::AddObject(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = FindInterface(iid);
        if (*out == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++references_; }
    std::uint32_t Release() override {
        std::uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ~ComObject() override { ModuleLifetime::RemoveObject(); }

    // Extended by objects that also answer for interfaces of their parts.
    virtual void* FindInterface(const IID& iid) {
        void* found = nullptr;
        if (iid == IUnknown::kIid) {
            found = static_cast<IUnknown*>(
                static_cast<std::tuple_element_t<0, std::tuple<Is...>>*>(this));
        }
        ((found == nullptr&& iid == Is::kIid ? found = static_cast<Is*>(this) : found), ...);
        return found;
    }

private:
    std::atomic<std::uint32_t> references_{1};
};

// Creates an object with its single initial reference, or null when memory is out.
template <class T, class... Args>
T* NewComObject(Args&&... args) {
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

}  // namespace zo
