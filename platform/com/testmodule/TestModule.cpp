// A minimal in-process server: one class, the four entry points, and a count of
// registration calls so that tests can see which entry point was reached.
#include "platform/com/testmodule/TestModule.h"

#include "platform/com/ClassFactory.h"

namespace {

class TestCounter final : public zo::ComObject<zo::ITestCounter> {
public:
    // Each object counts on its own without a lock; its first call returns 1.
    int Next() override { return ++value_; }

private:
    int value_ = 0;
};

// Handed to the ClassFactory as its creation function. It reports through *result and returns the
// object as its ITestCounter base, so null comes back together with E_OUTOFMEMORY.
zo::IUnknown* CreateTestCounter(zo::HRESULT* result) {
    auto* object = zo::NewComObject<TestCounter>();
    *result = object != nullptr ? zo::S_OK : zo::E_OUTOFMEMORY;
    return static_cast<zo::ITestCounter*>(object);
}

int g_registerCalls = 0;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) zo::HRESULT DllGetClassObject(const zo::CLSID* clsid,
                                                                     const zo::IID* iid,
                                                                     void** out) {
    if (out == nullptr)
        return zo::E_POINTER;
    *out = nullptr;
    if (*clsid != zo::CLSID_TestCounter)
        return zo::CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = zo::NewComObject<zo::ClassFactory>(&CreateTestCounter);
    if (factory == nullptr)
        return zo::E_OUTOFMEMORY;
    zo::HRESULT result = factory->QueryInterface(*iid, out);
    // QueryInterface gave the caller a reference of its own, so this drops the one this function
    // holds; when QueryInterface failed, that was the last reference.
    factory->Release();
    return result;
}

__attribute__((visibility("default"))) zo::HRESULT DllCanUnloadNow() {
    return zo::ModuleLifetime::InUse() ? zo::S_FALSE : zo::S_OK;
}

// No DllUnregisterServer is exported, so InprocModule::UnregisterServer returns E_NOTIMPL for this
// module.
__attribute__((visibility("default"))) zo::HRESULT DllRegisterServer() {
    ++g_registerCalls;
    return zo::S_OK;
}

// Exported with C linkage so a test can look it up with dlsym and read the count.
__attribute__((visibility("default"))) int TestModule_RegisterCalls() {
    return g_registerCalls;
}

}  // extern "C"
