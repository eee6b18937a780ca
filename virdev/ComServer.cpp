// The module's COM surface: registration of the type library, the control
// classes and the camera filter, and the class objects of the filter table.
#include "virdev/ComServer.h"

#include "platform/com/ClassStore.h"
#include "platform/com/ComPtr.h"
#include "platform/com/InprocModule.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Devices.h"
#include "platform/trace/Trace.h"
#include "virdev/VirDevModule.h"
#include "virdev/VirtualCameraFilter.h"
#include "virdev/ZoVirDev.h"

namespace zo {

namespace {

// Major type video with GUID_NULL as subtype, so the registered pin names no particular video
// subtype.
const REGPINTYPES kCapturePinTypes = {&MEDIATYPE_Video, &GUID_NULL};
// One output pin that is not rendered and is neither optional nor many, connects to no particular
// filter or pin, and has the single media type above.
const REGFILTERPINS kCapturePins[] = {{VirtualCameraFilter::kPinName, false, true, false, false,
                                       &GUID_NULL, nullptr, 1, &kCapturePinTypes}};
// Version 1 registration data with the one pin; MERIT_DO_NOT_USE keeps the mapper from choosing
// the filter by itself during automatic graph building.
const REGFILTER2 kCameraSetup = {1, MERIT_DO_NOT_USE, 1, kCapturePins};

// One entry: the camera filter with its factory and pin data, whose own category is the video
// input category.
const FilterTemplate kTemplates[] = {
    {VirtualCameraFilter::kName, &VirtualCameraFilter::kClsid, &VirtualCameraFilter::CreateInstance,
     &kCameraSetup, &CLSID_VideoInputDeviceCategory},
};

// The control's status bits: activate-when-visible, set-client-site-first,
// inside-out, can't-link-inside, recompose-on-resize.
constexpr unsigned kControlMiscStatus = 0x100 | 0x20000 | 0x80 | 0x10 | 0x1;

// Keeps everything up to and including the last '/', e.g. "/a/b/m.so" gives "/a/b/"; with no '/',
// rfind gives npos, npos + 1 wraps to 0, and the result is "".
std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

// The writes stop at the first failure through the && chain, and keys already written are left in
// place.
bool RegisterTypeLibrary(ClassStore& store, const std::string& module) {
    std::string key = "TypeLib\\" + FormatGuid(kTypeLibId) + "\\1.0";
    return store.SetString(key, "", "ZoVirDev ActiveX Control module") &&
           store.SetString(key + "\\0\\linux", "", module) &&
           store.SetString(key + "\\FLAGS", "", "0") &&
           store.SetString(key + "\\HELPDIR", "", FolderOf(module));
}

// Writes the class key with Apartment threading and links the ProgID both ways; the control alone
// also gets the Control, MiscStatus, TypeLib and Version keys.
bool RegisterControlClass(ClassStore& store, const CLSID& clsid, const char* progId,
                          const char* typeName, const std::string& module, bool isControl) {
    std::string key = ClassKey(clsid);
    bool ok = store.SetString(key, "", typeName) &&
              store.SetString(key + "\\InprocServer32", "", module) &&
              store.SetString(key + "\\InprocServer32", "ThreadingModel", "Apartment") &&
              store.SetString(key + "\\ProgID", "", progId) &&
              store.SetString(progId, "", typeName) &&
              store.SetString(std::string(progId) + "\\CLSID", "", FormatGuid(clsid));
    if (ok && isControl) {
        ok = store.SetString(key + "\\Control", "", "") &&
             store.SetString(key + "\\MiscStatus", "", "0") &&
             store.SetString(key + "\\MiscStatus\\1", "", std::to_string(kControlMiscStatus)) &&
             store.SetString(key + "\\TypeLib", "", FormatGuid(kTypeLibId)) &&
             store.SetString(key + "\\Version", "", "1.0");
    }
    return ok;
}

// Removing what is not there is no failure; only a key that stays is.
bool RemoveTree(ClassStore& store, const std::string& key) {
    // The result of DeleteTree is not used; success is judged only by whether the key is still
    // there afterwards.
    store.DeleteTree(key);
    return !store.KeyExists(key);
}

// A not-found result counts as success, so unregistering a filter that was never registered does
// not stop registration or unregistration.
bool Accepted(HRESULT result) {
    return Succeeded(result) || result == HResultFromWin32(ERROR_FILE_NOT_FOUND);
}

}  // namespace

// The count is the size of the table, one entry here.
const FilterTemplate* FilterTemplates(int* count) {
    *count = static_cast<int>(std::size(kTemplates));
    return kTemplates;
}

std::string ModulePath() {
    // This function's own address lies inside the module, so the file found is the module's, not
    // the host program's.
    return ModuleFileContaining(reinterpret_cast<const void*>(&ModulePath));
}

}  // namespace zo

using namespace zo;

// Type library, then classes, then filters; each stage has its own failure code, and nothing
// written by an earlier stage is rolled back.
ZOVIRDEV_EXPORT HRESULT DllRegisterServer() {
    std::shared_ptr<ClassStore> store = ClassesRoot();
    std::string module = ModulePath();
    if (!RegisterTypeLibrary(*store, module))
        return SELFREG_E_TYPELIB;
    if (!RegisterControlClass(*store, kControlClsid, "ZOVIRDEV.ZoVirDevCtrl.1", "ZoVirDev Control",
                              module, true) ||
        !RegisterControlClass(*store, kPropertyPageClsid, "ZOVIRDEV.ZoVirDevPropPage.1",
                              "ZoVirDev Property Page", module, false)) {
        return SELFREG_E_CLASS;
    }

    RegisterMediaClasses();
    int count = 0;
    const FilterTemplate* templates = FilterTemplates(&count);
    {
        // The braces release this mapper before the second one is created.
        ComPtr<IFilterMapper2> mapper;
        HRESULT result = CoCreateInstance(CLSID_FilterMapper2, mapper);
        if (Failed(result))
            return result;
        for (int i = 0; i < count; ++i) {
            const FilterTemplate& filter = templates[i];
            // Filter class keys use the Both threading model, unlike the control classes'
            // Apartment.
            std::string key = ClassKey(*filter.clsid);
            if (!store->SetString(key, "", filter.name) ||
                !store->SetString(key + "\\InprocServer32", "", module) ||
                !store->SetString(key + "\\InprocServer32", "ThreadingModel", "Both")) {
                return HResultFromWin32(ERROR_ACCESS_DENIED);
            }
            // Unregistering first replaces any stale entry; a missing entry is accepted.
            result =
                mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, *filter.clsid);
            if (!Accepted(result))
                return result;
            result = mapper->RegisterFilter(*filter.clsid, filter.name,
                                            &CLSID_VideoInputDeviceCategory, nullptr, filter.setup);
            if (Failed(result))
                return result;
        }
    }
    // Each filter once more under its own category; this pass never fails the call.
    ComPtr<IFilterMapper2> second;
    // Results here are ignored, and a failed CoCreateInstance skips the pass without failing the
    // call.
    if (Succeeded(CoCreateInstance(CLSID_FilterMapper2, second))) {
        for (int i = 0; i < count; ++i) {
            const FilterTemplate& filter = templates[i];
            second->UnregisterFilter(filter.category, nullptr, *filter.clsid);
            second->RegisterFilter(*filter.clsid, filter.name, filter.category, nullptr,
                                   filter.setup);
        }
    }
    return S_OK;
}

// Because RemoveTree accepts keys that are already gone, running this twice succeeds both times.
ZOVIRDEV_EXPORT HRESULT DllUnregisterServer() {
    std::shared_ptr<ClassStore> store = ClassesRoot();
    if (!RemoveTree(*store, "TypeLib\\" + FormatGuid(kTypeLibId)))
        return SELFREG_E_TYPELIB;
    if (!RemoveTree(*store, ClassKey(kControlClsid)) ||
        !RemoveTree(*store, "ZOVIRDEV.ZoVirDevCtrl.1") ||
        !RemoveTree(*store, ClassKey(kPropertyPageClsid)) ||
        !RemoveTree(*store, "ZOVIRDEV.ZoVirDevPropPage.1")) {
        return SELFREG_E_CLASS;
    }
    RegisterMediaClasses();
    int count = 0;
    const FilterTemplate* templates = FilterTemplates(&count);
    ComPtr<IFilterMapper2> mapper;
    HRESULT result = CoCreateInstance(CLSID_FilterMapper2, mapper);
    if (Failed(result))
        return result;
    // Each filter is removed from the mapper before its class key; a class key that cannot be
    // removed gives access denied.
    for (int i = 0; i < count; ++i) {
        const FilterTemplate& filter = templates[i];
        result = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, *filter.clsid);
        if (!Accepted(result))
            return result;
        if (!RemoveTree(*store, ClassKey(*filter.clsid)))
            return HResultFromWin32(ERROR_ACCESS_DENIED);
    }
    // Best effort under each filter's own category; results are ignored.
    for (int i = 0; i < count; ++i) {
        const FilterTemplate& filter = templates[i];
        mapper->UnregisterFilter(filter.category, nullptr, *filter.clsid);
    }
    return S_OK;
}

ZOVIRDEV_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out) {
    if (out == nullptr || clsid == nullptr || iid == nullptr)
        return E_POINTER;
    *out = nullptr;
    // Only a class factory can be handed out, asked for as IClassFactory or IUnknown.
    if (*iid != IClassFactory::kIid && *iid != IUnknown::kIid)
        return E_NOINTERFACE;
    // Without the shared frame there is no picture to deliver: no camera.
    if (zo::VirDevModule::Process().Frame() == nullptr) {
        zo::Trace("ZoVirDev: the shared frame is not available; no camera is offered");
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    int count = 0;
    const FilterTemplate* templates = FilterTemplates(&count);
    // Linear search of the table by class id; an id not in the table falls through to
    // CLASS_E_CLASSNOTAVAILABLE.
    for (int i = 0; i < count; ++i) {
        if (*templates[i].clsid != *clsid)
            continue;
        auto* factory = NewComObject<ClassFactory>(templates[i].create);
        if (factory == nullptr)
            return E_OUTOFMEMORY;
        *out = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

ZOVIRDEV_EXPORT HRESULT DllCanUnloadNow() {
    // S_FALSE keeps the module loaded while ModuleLifetime reports it in use.
    return ModuleLifetime::InUse() ? S_FALSE : S_OK;
}
