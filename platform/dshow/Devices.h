#pragma once

#include <memory>
#include <string>

#include "platform/com/ClassStore.h"
#include "platform/com/ComObject.h"
#include "platform/dshow/DeviceInterfaces.h"

namespace zo {

inline constexpr CLSID CLSID_LegacyAmFilterCategory =
    Guid::FromLiteral("083863F1-70DE-11D0-BD40-00A0C911CE86");

// Where the mapper keeps a category's filters in the class store:
// "CLSID\\{category}\\Instance\\{instance}" with the values "FriendlyName",
// "CLSID" and "Merit" ("0x" and eight hex digits), and one subkey per pin under
// "Pins" ("Output" "0"/"1", "MajorType", "SubType" of its first type).
std::string CategoryInstancesKey(const CLSID& category);

// The filter mapper over a class store (the process's classes root unless
// another is given).
class FilterMapper final : public ComObject<IFilterMapper2> {
public:
    explicit FilterMapper(std::shared_ptr<ClassStore> store = nullptr);

    // A null category means the category of ordinary filters. Only version 1
    // filter data is understood; other versions give E_INVALIDARG.
    HRESULT RegisterFilter(const CLSID& filter, const std::string& name, const CLSID* category,
                           const char* instance, const REGFILTER2* data) override;
    HRESULT UnregisterFilter(const CLSID* category, const char* instance,
                             const CLSID& filter) override;

private:
    std::shared_ptr<ClassStore> store_;
};

// The system device enumerator: lists the filters registered under a
// category as monikers whose property bag gives "FriendlyName" and "CLSID" and
// which bind to the filter by creating its class. Over the process's class
// store, the video input category starts with the machine's cameras (see
// ListV4L2Cameras), whose bags give "FriendlyName" and "DevicePath" and which
// bind to a V4L2Source; an enumerator over another store lists that store only.
class SystemDeviceEnum final : public ComObject<ICreateDevEnum> {
public:
    explicit SystemDeviceEnum(std::shared_ptr<ClassStore> store = nullptr);

    HRESULT CreateClassEnumerator(const CLSID& category, IEnumMoniker** devices,
                                  std::uint32_t flags) override;

private:
    bool machineCameras_;
    std::shared_ptr<ClassStore> store_;
};

// Registers a capture filter class served by the module at `modulePath` as a
// device of the video input category: its class key (InprocServer32 with the
// "Both" threading model) and the mapper's entry with one video output pin.
// The unregistering twin removes both; what is not there is no failure.
HRESULT RegisterVideoInputFilter(const CLSID& clsid, const std::string& name,
                                 const std::string& modulePath);
HRESULT UnregisterVideoInputFilter(const CLSID& clsid);

// Makes the graph, the mapper and the device enumerator creatable by class id
// in this process (and in each module that calls it, for its own copy).
// Calling it again does no harm.
void RegisterMediaClasses();

}  // namespace zo
