// The entry points of the test camera's module: class objects for the
// camera's class id, and its registration as a video input device.
#include "components/testcamera/TestCameraFilter.h"
#include "platform/com/InprocModule.h"
#include "platform/dshow/Devices.h"

// Exports the entry points with C names, visible outside the shared module.
#define ZO_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace zo;

ZO_MODULE_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out) {
    if (out == nullptr || clsid == nullptr || iid == nullptr)
        return E_POINTER;
    *out = nullptr;
    // Only the test camera's class id is served.
    if (*clsid != TestCameraFilter::kClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = NewComObject<ClassFactory>(&TestCameraFilter::CreateInstance);
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    // QueryInterface gives the caller its own reference, if any. Release then drops the reference
    // this function held, so the factory lives only as long as the caller keeps it.
    HRESULT result = factory->QueryInterface(*iid, out);
    factory->Release();
    return result;
}

ZO_MODULE_EXPORT HRESULT DllCanUnloadNow() {
    // S_FALSE tells the caller not to unload while ModuleLifetime reports objects in use.
    return ModuleLifetime::InUse() ? S_FALSE : S_OK;
}

ZO_MODULE_EXPORT HRESULT DllRegisterServer() {
    return RegisterVideoInputFilter(
        TestCameraFilter::kClsid, TestCameraFilter::kName,
        ModuleFileContaining(reinterpret_cast<const void*>(&DllRegisterServer)));
}

ZO_MODULE_EXPORT HRESULT DllUnregisterServer() {
    return UnregisterVideoInputFilter(TestCameraFilter::kClsid);
}
