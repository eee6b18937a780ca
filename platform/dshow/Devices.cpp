/*
 * Registers filters and lists devices from a ClassStore. FilterMapper writes each registration
 * under a category's Instance key. SystemDeviceEnum reads those keys back as DeviceMoniker
 * objects, listing the machine's V4L2 cameras first for the video input category when no store was
 * given. A moniker binds either by opening a camera's device path or by creating the registered
 * CLSID. RegisterVideoInputFilter and UnregisterVideoInputFilter pair the class entry with the
 * mapper entry, and RegisterMediaClasses makes every class here creatable in-process.
 */
#include "platform/dshow/Devices.h"

#include <cstdio>
#include <map>
#include <vector>

#include "platform/com/Runtime.h"
#include "platform/dshow/CaptureGraphBuilder.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/SampleGrabber.h"
#include "platform/dshow/VideoRenderer.h"
#include "platform/dshow/v4l2/V4L2Camera.h"
#include "platform/dshow/v4l2/V4L2Source.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

// A null category means CLSID_LegacyAmFilterCategory, and a null or empty instance means the
// filter's formatted GUID. So the same filter registered twice without an instance maps to one
// key.
std::string InstanceKey(const CLSID* category, const char* instance, const CLSID& filter) {
    const CLSID& chosen = category != nullptr ? *category : CLSID_LegacyAmFilterCategory;
    std::string name = instance != nullptr && instance[0] != '\0' ? instance : FormatGuid(filter);
    return CategoryInstancesKey(chosen) + "\\" + name;
}

// Gives 0x plus eight upper-case hex digits, for example 0x00200000 for MERIT_DO_NOT_USE. The 11
// bytes hold those 10 characters and the terminator.
std::string Hex32(std::uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// One device with the properties read at enumeration. A registered filter is
// bound by creating its class; a camera of the machine by opening its node.
class DeviceMoniker final : public ComObject<IMoniker, IPropertyBag> {
public:
    explicit DeviceMoniker(std::map<std::string, std::string> properties)
        : properties_(std::move(properties)) {}

    HRESULT BindToObject(const IID& iid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        // DevicePath marks a machine camera and takes precedence over CLSID. Store-listed devices
        // never have it, because enumeration copies only FriendlyName, CLSID and Merit.
        std::string text;
        if (Succeeded(Read("DevicePath", &text))) {
            ComPtr<IBaseFilter> camera = V4L2Source::Open(text, properties_["FriendlyName"]);
            return camera ? camera->QueryInterface(iid, out) : E_FAIL;
        }
        if (Failed(Read("CLSID", &text)))
            return E_FAIL;
        std::optional<Guid> clsid = ParseGuid(text);
        if (!clsid)
            return E_FAIL;
        return CoCreateInstance(*clsid, nullptr, iid, out);
    }
    // The property bag is this same object, so binding to storage is a QueryInterface.
    HRESULT BindToStorage(const IID& iid, void** out) override { return QueryInterface(iid, out); }

    HRESULT Read(const std::string& name, std::string* value) override {
        if (value == nullptr)
            return E_POINTER;
        auto found = properties_.find(name);
        if (found == properties_.end())
            return E_INVALIDARG;
        *value = found->second;
        return S_OK;
    }

private:
    std::map<std::string, std::string> properties_;
};

// Factory for RegisterProcessClass: the status goes out through result and the object through the
// requested interface, and a null object stays null through the cast.
template <class Object, class Interface>
IUnknown* Create(HRESULT* result) {
    auto* object = NewComObject<Object>();
    *result = object != nullptr ? S_OK : E_OUTOFMEMORY;
    return static_cast<Interface*>(object);
}

}  // namespace

std::string CategoryInstancesKey(const CLSID& category) {
    return ClassKey(category) + "\\Instance";
}

// A null store means the shared ClassesRoot.
FilterMapper::FilterMapper(std::shared_ptr<ClassStore> store)
    : store_(store ? std::move(store) : ClassesRoot()) {}

HRESULT FilterMapper::RegisterFilter(const CLSID& filter, const std::string& name,
                                     const CLSID* category, const char* instance,
                                     const REGFILTER2* data) {
    if (data == nullptr)
        return E_POINTER;
    // Only version 1 data is read, and a pin array is required whenever cPins is non-zero.
    if (data->dwVersion != 1 || (data->cPins > 0 && data->rgPins == nullptr))
        return E_INVALIDARG;
    std::string key = InstanceKey(category, instance, filter);
    // A new registration replaces the old one with all its pins.
    store_->DeleteTree(key);
    bool written = store_->SetString(key, "FriendlyName", name) &&
                   store_->SetString(key, "CLSID", FormatGuid(filter)) &&
                   store_->SetString(key, "Merit", Hex32(data->dwMerit));
    // Each pin goes under Pins\<name>, or under its index when unnamed. Only a pin's first media
    // type is stored, with null type pointers written as GUID_NULL, and the loop stops at the
    // first failed write.
    for (std::uint32_t i = 0; written && i < data->cPins; ++i) {
        const REGFILTERPINS& pin = data->rgPins[i];
        std::string pinKey = key + "\\Pins\\" + (pin.strName ? pin.strName : std::to_string(i));
        written = store_->SetString(pinKey, "Output", pin.bOutput ? "1" : "0");
        if (written && pin.nMediaTypes > 0 && pin.lpMediaType != nullptr) {
            const REGPINTYPES& type = pin.lpMediaType[0];
            written =
                store_->SetString(pinKey, "MajorType",
                                  FormatGuid(type.clsMajorType ? *type.clsMajorType : GUID_NULL)) &&
                store_->SetString(pinKey, "SubType",
                                  FormatGuid(type.clsMinorType ? *type.clsMinorType : GUID_NULL));
        }
    }
    // The partial entry is deleted, so a failed registration leaves nothing behind.
    if (!written) {
        Trace("FilterMapper: cannot write " + key);
        store_->DeleteTree(key);
        return HResultFromWin32(ERROR_ACCESS_DENIED);
    }
    return S_OK;
}

HRESULT FilterMapper::UnregisterFilter(const CLSID* category, const char* instance,
                                       const CLSID& filter) {
    // A false result from DeleteTree is taken to mean the entry was not registered.
    return store_->DeleteTree(InstanceKey(category, instance, filter))
               ? S_OK
               : HResultFromWin32(ERROR_FILE_NOT_FOUND);
}

// Machine cameras are listed only when no store is given, so enumerators over a given store see
// just its entries.
SystemDeviceEnum::SystemDeviceEnum(std::shared_ptr<ClassStore> store)
    : machineCameras_(store == nullptr), store_(store ? std::move(store) : ClassesRoot()) {}

HRESULT SystemDeviceEnum::CreateClassEnumerator(const CLSID& category, IEnumMoniker** devices,
                                                std::uint32_t /*flags*/) {
    if (devices == nullptr)
        return E_POINTER;
    *devices = nullptr;
    std::string base = CategoryInstancesKey(category);
    std::vector<ComPtr<IMoniker>> monikers;
    // Cameras come before registered filters in the enumeration order.
    if (machineCameras_ && category == CLSID_VideoInputDeviceCategory) {
        for (const V4L2DeviceInfo& camera : ListV4L2Cameras()) {
            auto* moniker = NewComObject<DeviceMoniker>(std::map<std::string, std::string>{
                {"FriendlyName", camera.card}, {"DevicePath", camera.path}});
            if (moniker == nullptr)
                return E_OUTOFMEMORY;
            monikers.push_back(ComPtr<IMoniker>::Adopt(moniker));
        }
    }
    for (const std::string& instance : store_->SubKeys(base)) {
        std::map<std::string, std::string> properties;
        // Absent properties stay absent, so a later Read of them gives E_INVALIDARG.
        for (const char* name : {"FriendlyName", "CLSID", "Merit"}) {
            if (auto value = store_->GetString(base + "\\" + instance, name)) {
                properties[name] = *value;
            }
        }
        auto* moniker = NewComObject<DeviceMoniker>(std::move(properties));
        if (moniker == nullptr)
            return E_OUTOFMEMORY;
        monikers.push_back(ComPtr<IMoniker>::Adopt(moniker));
    }
    // No devices gives S_FALSE with *devices left null.
    if (monikers.empty())
        return S_FALSE;
    *devices = NewComObject<MonikerEnumerator>(std::move(monikers));
    return *devices != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT RegisterVideoInputFilter(const CLSID& clsid, const std::string& name,
                                 const std::string& modulePath) {
    // Describes one output pin named Capture offering video of any subtype, at merit
    // MERIT_DO_NOT_USE. The data is static so the pointers inside the REGFILTER2 stay valid.
    static const REGPINTYPES kTypes = {&MEDIATYPE_Video, &GUID_NULL};
    static const REGFILTERPINS kPins[] = {
        {"Capture", false, true, false, false, &GUID_NULL, nullptr, 1, &kTypes}};
    static const REGFILTER2 kSetup = {1, MERIT_DO_NOT_USE, 1, kPins};
    std::shared_ptr<ClassStore> store = ClassesRoot();
    std::string key = ClassKey(clsid);
    // The class entry with its in-process server path is written first. An empty modulePath or any
    // failed write gives SELFREG_E_CLASS, and the mapper is never reached.
    if (modulePath.empty() || !store->SetString(key, "", name) ||
        !store->SetString(key + "\\InprocServer32", "", modulePath) ||
        !store->SetString(key + "\\InprocServer32", "ThreadingModel", "Both")) {
        return SELFREG_E_CLASS;
    }
    // The mapper shares this store, so its instance entry lands in the same root as the class key.
    auto mapper = ComPtr<IFilterMapper2>::Adopt(new FilterMapper(store));
    return mapper->RegisterFilter(clsid, name, &CLSID_VideoInputDeviceCategory, nullptr, &kSetup);
}

HRESULT UnregisterVideoInputFilter(const CLSID& clsid) {
    std::shared_ptr<ClassStore> store = ClassesRoot();
    auto mapper = ComPtr<IFilterMapper2>::Adopt(new FilterMapper(store));
    // The mapper's result is ignored, so unregistering a filter that was never registered still
    // succeeds. Success depends only on whether either key remains afterwards.
    mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, clsid);
    store->DeleteTree(ClassKey(clsid));
    bool left = store->KeyExists(ClassKey(clsid)) ||
                store->KeyExists(CategoryInstancesKey(CLSID_VideoInputDeviceCategory) + "\\" +
                                 FormatGuid(clsid));
    return left ? SELFREG_E_CLASS : S_OK;
}

// Must run before CoCreateInstance of any of these classes; each factory hands out the interface
// named in its Create call.
void RegisterMediaClasses() {
    RegisterProcessClass(CLSID_FilterGraph, &Create<FilterGraph, IGraphBuilder>);
    RegisterProcessClass(CLSID_FilterMapper2, &Create<FilterMapper, IFilterMapper2>);
    RegisterProcessClass(CLSID_SystemDeviceEnum, &Create<SystemDeviceEnum, ICreateDevEnum>);
    RegisterProcessClass(CLSID_CaptureGraphBuilder2,
                         &Create<CaptureGraphBuilder, ICaptureGraphBuilder2>);
    RegisterProcessClass(CLSID_SampleGrabber, &Create<SampleGrabber, IBaseFilter>);
    RegisterProcessClass(CLSID_VideoRenderer, &Create<VideoRenderer, IBaseFilter>);
}

}  // namespace zo
