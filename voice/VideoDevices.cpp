/*
 * Enumerates video input devices by their friendly names and answers three lookups through one
 * visitor: a case-insensitive presence test, the first device not named as the virtual camera, and
 * opening the filter of an exactly named device. Each lookup stops the enumeration as soon as its
 * visitor returns true.
 */
#include "voice/VideoDevices.h"

#include <strings.h>

#include <functional>

#include "platform/com/Runtime.h"
#include "platform/dshow/DeviceInterfaces.h"
#include "platform/dshow/Devices.h"

namespace zo {

namespace {

constexpr std::size_t kNameBytes = 1024;

// Calls `visit` with each device and its name until it answers true.
void ForEachDevice(const std::function<bool(IMoniker*, const std::string&)>& visit) {
    RegisterMediaClasses();
    ComPtr<ICreateDevEnum> enumerator;
    if (Failed(CoCreateInstance(CLSID_SystemDeviceEnum, enumerator)))
        return;
    ComPtr<IEnumMoniker> devices;
    if (enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, devices.Put(), 0) !=
        S_OK) {
        return;
    }
    IMoniker* moniker = nullptr;
    while (devices->Next(1, &moniker, nullptr) == S_OK) {
        // Adopt takes ownership of the reference Next handed out.
        auto device = ComPtr<IMoniker>::Adopt(moniker);
        ComPtr<IPropertyBag> bag;
        std::string name;
        if (Failed(device->BindToStorage(IPropertyBag::kIid, bag.PutVoid())) ||
            Failed(bag->Read("FriendlyName", &name))) {
            // Devices without a readable name are skipped, not reported.
            continue;
        }
        // Longer names are cut to 1023 bytes before any comparison, so they match only by that
        // prefix.
        if (name.size() >= kNameBytes)
            name.resize(kNameBytes - 1);
        if (visit(device.Get(), name))
            return;
    }
}

}  // namespace

bool IsVideoDevicePresent(const std::string& name) {
    bool found = false;
    ForEachDevice([&](IMoniker*, const std::string& device) {
        // found is overwritten per device, but the enumeration stops at the first match, so it
        // stays true only then.
        found = strcasecmp(device.c_str(), name.c_str()) == 0;
        return found;
    });
    return found;
}

bool FirstRealCamera(std::string* name) {
    bool found = false;
    ForEachDevice([&](IMoniker*, const std::string& device) {
        if (device == kVirtualCameraName)
            return false;
        if (name != nullptr)
            *name = device;
        found = true;
        return true;
    });
    return found;
}

ComPtr<IBaseFilter> OpenCamera(const std::string& name) {
    ComPtr<IBaseFilter> filter;
    ForEachDevice([&](IMoniker* device, const std::string& deviceName) {
        if (deviceName != name)
            return false;
        // A matching name ends the search even if binding fails, so a later device of the same
        // name is never tried.
        if (Failed(device->BindToObject(IBaseFilter::kIid, filter.PutVoid())))
            filter.Reset();
        return true;
    });
    return filter;
}

}  // namespace zo
