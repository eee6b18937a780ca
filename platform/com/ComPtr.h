#pragma once

#include <utility>

#include "platform/com/Unknown.h"

namespace zo {

// Holds one reference to an interface and releases it on destruction.
// Attach/Detach move an existing reference in or out without counting;
// the constructor from a raw pointer adds a reference of its own.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    explicit ComPtr(T* pointer) : pointer_(pointer) {
        if (pointer_ != nullptr)
            pointer_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }

    static ComPtr Adopt(T* pointer) {
        ComPtr result;
        result.pointer_ = pointer;
        return result;
    }

    void Reset() {
        if (T* old = std::exchange(pointer_, nullptr))
            old->Release();
    }
    T* Detach() { return std::exchange(pointer_, nullptr); }
    void Swap(ComPtr& other) noexcept { std::swap(pointer_, other.pointer_); }

    T* Get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    T& operator*() const { return *pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // For out-parameters: releases what is held and gives the slot to fill.
    T** Put() {
        Reset();
        return &pointer_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    // Another interface of the same object, or an empty pointer.
    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> result;
        if (pointer_ != nullptr)
            pointer_->QueryInterface(U::kIid, result.PutVoid());
        return result;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.pointer_ == b.pointer_; }

private:
    T* pointer_ = nullptr;
};

// Writes an interface with one added reference to an out-parameter.
template <class T>
HRESULT CopyOut(T* pointer, T** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = pointer;
    if (pointer != nullptr)
        pointer->AddRef();
    return S_OK;
}

}  // namespace zo
