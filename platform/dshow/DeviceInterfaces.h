#pragma once

#include <cstdint>
#include <string>

#include "platform/dshow/MediaType.h"

namespace zo {

inline constexpr CLSID CLSID_SystemDeviceEnum =
    Guid::FromLiteral("62BE5D10-60EB-11D0-BD3B-00A0C911CE86");
inline constexpr CLSID CLSID_FilterMapper2 =
    Guid::FromLiteral("CDA42200-BD88-11D0-BD4E-00A0C911CE86");
inline constexpr CLSID CLSID_VideoInputDeviceCategory =
    Guid::FromLiteral("860BB310-5D01-11D0-BD3B-00A0C911CE86");

inline constexpr std::uint32_t MERIT_PREFERRED = 0x800000;
inline constexpr std::uint32_t MERIT_NORMAL = 0x600000;
inline constexpr std::uint32_t MERIT_UNLIKELY = 0x400000;
inline constexpr std::uint32_t MERIT_DO_NOT_USE = 0x200000;

struct REGPINTYPES {
    const Guid* clsMajorType;
    const Guid* clsMinorType;
};

struct REGFILTERPINS {
    const char* strName;
    bool bRendered;
    bool bOutput;
    bool bZero;
    bool bMany;
    const CLSID* clsConnectsToFilter;
    const char* strConnectsToPin;
    std::uint32_t nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

// What a filter tells the mapper about itself. Version 1 pin data only.
struct REGFILTER2 {
    std::uint32_t dwVersion;
    std::uint32_t dwMerit;
    std::uint32_t cPins;
    const REGFILTERPINS* rgPins;
};

// Registers filters under a device category, where the system device
// enumerator finds them. Unregistering what is not registered gives
// HResultFromWin32(ERROR_FILE_NOT_FOUND).
class IFilterMapper2 : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("B79BB0B0-33C1-11D1-ABE1-00A0C905F375");
    // instance may be null: the filter's class id names the entry then.
    virtual HRESULT RegisterFilter(const CLSID& filter, const std::string& name,
                                   const CLSID* category, const char* instance,
                                   const REGFILTER2* data) = 0;
    virtual HRESULT UnregisterFilter(const CLSID* category, const char* instance,
                                     const CLSID& filter) = 0;
};

// Named properties of a device: "FriendlyName", "CLSID".
class IPropertyBag : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("55272A00-42CB-11CE-8135-00AA004BB851");
    // E_INVALIDARG when the device has no such property.
    virtual HRESULT Read(const std::string& name, std::string* value) = 0;
};

// Names one device; binding makes the filter that drives it.
class IMoniker : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("0000000F-0000-0000-C000-000000000046");
    virtual HRESULT BindToObject(const IID& iid, void** out) = 0;
    // The device's properties (IPropertyBag).
    virtual HRESULT BindToStorage(const IID& iid, void** out) = 0;
};

class IEnumMoniker : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("00000102-0000-0000-C000-000000000046");
    virtual HRESULT Next(std::uint32_t count, IMoniker** monikers, std::uint32_t* fetched) = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
};

// Lists the devices of a category. An empty category gives S_FALSE and no
// enumerator.
class ICreateDevEnum : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("29840822-5B84-11D0-BD3B-00A0C911CE86");
    virtual HRESULT CreateClassEnumerator(const CLSID& category, IEnumMoniker** devices,
                                          std::uint32_t flags) = 0;
};

}  // namespace zo
