/*
 * Loads an in-process server with dlopen and keeps its handle and its four entry points, which are
 * looked up by name once at construction. Load refuses a library that lacks DllGetClassObject. The
 * other three entry points may be absent, and their wrappers then return fixed results. The
 * destructor closes the library unless KeepLoaded was called first.
 */
#include "platform/com/InprocModule.h"

#include <dlfcn.h>
#include <climits>
#include <cstdlib>

#include "platform/trace/Trace.h"

namespace zo {

// dladdr names the loaded file that holds the address. realpath turns that name into an absolute
// path, and when realpath fails, the name dladdr reported is returned as it is.
std::string ModuleFileContaining(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
}

namespace {

template <class F>
F Resolve(void* handle, const char* name) {
    // dlsym gives null for a missing symbol, so an absent entry point stays a null pointer.
    return reinterpret_cast<F>(dlsym(handle, name));
}

}  // namespace

std::unique_ptr<InprocModule> InprocModule::Load(const std::string& path, HRESULT* result) {
    HRESULT ignored = S_OK;
    if (result == nullptr)
        result = &ignored;
    // RTLD_LOCAL keeps each module's own copies of the libraries it carries apart
    // from the program's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        Trace("InprocModule: cannot load " + path + ": " + (reason ? reason : "unknown"));
        *result = CO_E_DLLNOTFOUND;
        return nullptr;
    }
    // Returning null below destroys this new object, and its destructor closes the library again.
    std::unique_ptr<InprocModule> module(new InprocModule(path, handle));
    if (module->getClassObject_ == nullptr) {
        Trace("InprocModule: " + path + " exports no DllGetClassObject");
        *result = CO_E_ERRORINDLL;
        return nullptr;
    }
    *result = S_OK;
    return module;
}

InprocModule::InprocModule(std::string path, void* handle)
    : path_(std::move(path)),
      handle_(handle),
      getClassObject_(Resolve<DllGetClassObjectFn>(handle, "DllGetClassObject")),
      canUnloadNow_(Resolve<DllCanUnloadNowFn>(handle, "DllCanUnloadNow")),
      registerServer_(Resolve<DllRegisterServerFn>(handle, "DllRegisterServer")),
      unregisterServer_(Resolve<DllUnregisterServerFn>(handle, "DllUnregisterServer")) {}

InprocModule::~InprocModule() {
    if (!keepLoaded_) {
        dlclose(handle_);
    }
}

HRESULT InprocModule::GetClassObject(const CLSID& clsid, const IID& iid, void** out) const {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    return getClassObject_(&clsid, &iid, out);
}

HRESULT InprocModule::CanUnloadNow() const {
    return canUnloadNow_ != nullptr ? canUnloadNow_() : S_FALSE;
}

HRESULT InprocModule::RegisterServer() const {
    return registerServer_ != nullptr ? registerServer_() : E_NOTIMPL;
}

HRESULT InprocModule::UnregisterServer() const {
    return unregisterServer_ != nullptr ? unregisterServer_() : E_NOTIMPL;
}

}  // namespace zo
