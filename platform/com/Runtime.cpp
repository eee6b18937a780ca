#include "platform/com/Runtime.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/com/ClassStore.h"
#include "platform/com/InprocModule.h"
#include "platform/com/RegistryClassStore.h"
#include "platform/registry/Registry.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

// The process-wide tables of COM: classes of the program itself and the
// servers loaded so far. They live as long as the file that holds this code:
// the program, or a server that carries a copy of its own and is unloaded
// (the tables must go with it, as nothing could reach them afterwards). At
// that end the servers it loaded stay loaded: other static objects may still
// release objects those servers made as they are destroyed.
struct RuntimeState {
    std::mutex mutex;
    std::map<CLSID, CreateFunction> processClasses;
    std::map<std::string, std::unique_ptr<InprocModule>> modules;

    RuntimeState() = default;
    RuntimeState(const RuntimeState&) = delete;
    RuntimeState& operator=(const RuntimeState&) = delete;
    ~RuntimeState() {
        for (auto& entry : modules) {
            entry.second->KeepLoaded();
        }
    }
};

RuntimeState& State() {
    static RuntimeState state;
    return state;
}

std::mutex g_storeMutex;
std::shared_ptr<ClassStore> g_store;

}  // namespace

std::shared_ptr<ClassStore> ClassesRoot() {
    std::lock_guard lock(g_storeMutex);
    if (!g_store)
        g_store = std::make_shared<RegistryClassStore>(Registry::Default());
    return g_store;
}

void SetClassesRoot(std::shared_ptr<ClassStore> store) {
    std::lock_guard lock(g_storeMutex);
    g_store = std::move(store);
}

std::string ClassKey(const CLSID& clsid) {
    return "CLSID\\" + FormatGuid(clsid);
}

void RegisterProcessClass(const CLSID& clsid, CreateFunction create) {
    RuntimeState& state = State();
    std::lock_guard lock(state.mutex);
    state.processClasses[clsid] = create;
}

HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    RuntimeState& state = State();
    {
        std::lock_guard lock(state.mutex);
        auto own = state.processClasses.find(clsid);
        if (own != state.processClasses.end()) {
            ComPtr<IClassFactory> factory =
                ComPtr<IClassFactory>::Adopt(NewComObject<ClassFactory>(own->second));
            if (!factory)
                return E_OUTOFMEMORY;
            return factory->QueryInterface(iid, out);
        }
    }
    std::optional<std::string> path =
        ClassesRoot()->GetString(ClassKey(clsid) + "\\InprocServer32", "");
    if (!path || path->empty())
        return REGDB_E_CLASSNOTREG;

    std::lock_guard lock(state.mutex);
    auto& module = state.modules[*path];
    if (!module) {
        HRESULT result = S_OK;
        module = InprocModule::Load(*path, &result);
        if (!module) {
            state.modules.erase(*path);
            return result;
        }
    }
    return module->GetClassObject(clsid, iid, out);
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IClassFactory> factory;
    HRESULT result = CoGetClassObject(clsid, IClassFactory::kIid, factory.PutVoid());
    if (Failed(result)) {
        Trace("CoCreateInstance: no class object for " + FormatGuid(clsid) + ": " +
              FormatResult(result));
        return result;
    }
    return factory->CreateInstance(outer, iid, out);
}

void CoFreeUnusedLibraries() {
    RuntimeState& state = State();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.modules,
                  [](const auto& entry) { return entry.second->CanUnloadNow() == S_OK; });
}

}  // namespace zo
