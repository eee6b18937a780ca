/*
 * CreateInstance builds an object through the stored creation function and hands out the requested
 * interface. LockServer moves the module's lock count.
 */
#include "platform/com/ClassFactory.h"

#include "platform/com/ComPtr.h"

namespace zo {

HRESULT ClassFactory::CreateInstance(IUnknown* outer, const IID& iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    HRESULT result = S_OK;
    // Adopt takes the creation's single reference without adding one; it is released on return, so
    // the caller keeps only the reference QueryInterface adds.
    ComPtr<IUnknown> object = ComPtr<IUnknown>::Adopt(create_(&result));
    if (!object)
        return Failed(result) ? result : E_OUTOFMEMORY;
    if (Failed(result))
        return result;
    return object->QueryInterface(iid, out);
}

HRESULT ClassFactory::LockServer(bool lock) {
    if (lock) {
        ModuleLifetime::Lock();
    } else {
        ModuleLifetime::Unlock();
    }
    return S_OK;
}

}  // namespace zo
