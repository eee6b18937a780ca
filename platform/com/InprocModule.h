#pragma once

#include <memory>
#include <string>

#include "platform/com/ClassFactory.h"

namespace zo {

// The four entry points every in-process server exports with C linkage.
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(const CLSID* clsid, const IID* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
}

// The full path of the loaded file (program or library) whose code or data
// holds `address`; empty when none does. A module passes one of its own
// functions to learn where it was loaded from.
std::string ModuleFileContaining(const void* address);

// An in-process server loaded from a shared library. The library stays loaded
// as long as this object lives; destroy it only when no object made by the
// module is alive any more (CanUnloadNow says S_OK).
class InprocModule {
public:
    // Loads the library and resolves its entry points. On failure returns null
    // and puts the reason in *result: CO_E_DLLNOTFOUND when the library cannot be
    // loaded, CO_E_ERRORINDLL when it lacks DllGetClassObject.
    static std::unique_ptr<InprocModule> Load(const std::string& path, HRESULT* result);
    ~InprocModule();
    InprocModule(const InprocModule&) = delete;
    InprocModule& operator=(const InprocModule&) = delete;

    const std::string& Path() const { return path_; }

    HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** out) const;
    // S_FALSE when the module does not export the entry point, so that it is never unloaded.
    HRESULT CanUnloadNow() const;
    // E_NOTIMPL when the module does not export these entry points.
    HRESULT RegisterServer() const;
    HRESULT UnregisterServer() const;

    // Leaves the library loaded when this object is destroyed, for the rest of
    // the process: for the end of the process, when objects the module made
    // may still be released after this object is gone.
    void KeepLoaded() { keepLoaded_ = true; }

private:
    InprocModule(std::string path, void* handle);

    std::string path_;
    void* handle_;
    DllGetClassObjectFn getClassObject_ = nullptr;
    DllCanUnloadNowFn canUnloadNow_ = nullptr;
    DllRegisterServerFn registerServer_ = nullptr;
    DllUnregisterServerFn unregisterServer_ = nullptr;
    bool keepLoaded_ = false;
};

}  // namespace zo
