/*
 * Tests the filter mapper and the system device enumerator over an in-memory class store: what the
 * mapper registers is what the enumerator lists, unregistering removes it, and a listed moniker
 * binds by creating the registered class. The second test makes its store the process's classes
 * root, so the mapper and enumerator it creates by class id go through the same store; it clears
 * the root at its end so that later tests do not see this store.
 */
#include "platform/dshow/Devices.h"

#include <gtest/gtest.h>

#include "platform/com/ComPtr.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/PinInterfaces.h"

namespace zo {
namespace {

// Used both as the registered filter's class id and, in the second test, as a process class whose
// factory makes a FilterGraph.
constexpr CLSID kFilter = Guid::FromLiteral("11111111-2222-3333-4444-555555555555");

// Gives each listed moniker's "FriendlyName" in enumeration order, or an empty list when
// CreateClassEnumerator does not give S_OK, which includes S_FALSE for an empty category. Each
// moniker from Next comes with a reference, dropped after its name is read.
std::vector<std::string> FriendlyNames(ICreateDevEnum* devices, const CLSID& category) {
    std::vector<std::string> names;
    ComPtr<IEnumMoniker> list;
    if (devices->CreateClassEnumerator(category, list.Put(), 0) != S_OK)
        return names;
    IMoniker* moniker = nullptr;
    while (list->Next(1, &moniker, nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        moniker->BindToStorage(IPropertyBag::kIid, bag.PutVoid());
        std::string name;
        bag->Read("FriendlyName", &name);
        names.push_back(name);
        moniker->Release();
    }
    return names;
}

TEST(FilterMapper, RegistersUnderACategoryWhereTheEnumeratorFindsIt) {
    auto store = std::make_shared<MemoryClassStore>();
    auto mapper = ComPtr<IFilterMapper2>::Adopt(new FilterMapper(store));
    auto devices = ComPtr<ICreateDevEnum>::Adopt(new SystemDeviceEnum(store));

    // An empty category gives S_FALSE and leaves the enumerator null rather than handing out an
    // empty one.
    ComPtr<IEnumMoniker> none;
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, none.Put(), 0),
              S_FALSE);
    EXPECT_FALSE(none);
    EXPECT_EQ(mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, kFilter),
              HResultFromWin32(ERROR_FILE_NOT_FOUND));

    // One pin named "Capture" with a single media type: video major type and a null subtype.
    REGPINTYPES types{&MEDIATYPE_Video, &GUID_NULL};
    REGFILTERPINS pin{"Capture", false, true, false, false, &GUID_NULL, nullptr, 1, &types};
    REGFILTER2 data{1, MERIT_DO_NOT_USE, 1, &pin};
    ASSERT_EQ(mapper->RegisterFilter(kFilter, "Camera One", &CLSID_VideoInputDeviceCategory,
                                     nullptr, &data),
              S_OK);
    ASSERT_EQ(mapper->RegisterFilter(kFilter, "Camera One", &CLSID_VideoInputDeviceCategory,
                                     nullptr, &data),
              S_OK)
        << "registering again replaces";
    REGFILTER2 version2{2, 0, 0, nullptr};
    EXPECT_EQ(mapper->RegisterFilter(kFilter, "x", &CLSID_VideoInputDeviceCategory, "y", &version2),
              E_INVALIDARG);

    // With a null instance the entry's key is named after the filter's class id.
    std::string key =
        CategoryInstancesKey(CLSID_VideoInputDeviceCategory) + "\\" + FormatGuid(kFilter);
    // The merit is stored as "0x" and eight hex digits, so MERIT_DO_NOT_USE reads back as
    // "0x00200000".
    EXPECT_EQ(store->GetString(key, "Merit"), "0x00200000");
    EXPECT_EQ(store->GetString(key + "\\Pins\\Capture", "MajorType"), FormatGuid(MEDIATYPE_Video));
    EXPECT_EQ(FriendlyNames(devices.Get(), CLSID_VideoInputDeviceCategory),
              std::vector<std::string>{"Camera One"});
    // Categories are kept apart: the same filter does not appear among the ordinary filters.
    EXPECT_TRUE(FriendlyNames(devices.Get(), CLSID_LegacyAmFilterCategory).empty());

    EXPECT_EQ(mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, kFilter), S_OK);
    EXPECT_TRUE(FriendlyNames(devices.Get(), CLSID_VideoInputDeviceCategory).empty());
}

// A factory for kFilter that makes a FilterGraph, so binding the moniker yields a real object that
// answers IMediaControl.
IUnknown* CreateGraphAsFilter(HRESULT* result) {
    *result = S_OK;
    return static_cast<IGraphBuilder*>(new FilterGraph);
}

TEST(SystemDeviceEnum, BindsADeviceByCreatingItsClass) {
    auto store = std::make_shared<MemoryClassStore>();
    // The root must be set before RegisterMediaClasses and the CoCreateInstance calls so that the
    // created mapper and enumerator use this store.
    SetClassesRoot(store);
    RegisterMediaClasses();
    RegisterProcessClass(kFilter, &CreateGraphAsFilter);
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, mapper), S_OK);
    REGFILTER2 data{1, MERIT_NORMAL, 0, nullptr};
    mapper->RegisterFilter(kFilter, "Bound", &CLSID_VideoInputDeviceCategory, nullptr, &data);
    // An instance with a name but no "CLSID" value: it is still listed, but binding it fails.
    store->SetString(CategoryInstancesKey(CLSID_VideoInputDeviceCategory) + "\\~unnamed",
                     "FriendlyName", "Broken");

    ComPtr<ICreateDevEnum> devices;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, devices), S_OK);
    ComPtr<IEnumMoniker> list;
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, list.Put(), 0), S_OK);
    IMoniker* monikers[3] = {};
    std::uint32_t fetched = 0;
    // Asking for three monikers when two exist gives S_FALSE with fetched set to 2; the registered
    // filter is expected first.
    EXPECT_EQ(list->Next(3, monikers, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    // Adopt takes over the references Next added, so the monikers are released with these
    // pointers.
    ComPtr<IMoniker> bound = ComPtr<IMoniker>::Adopt(monikers[0]);
    ComPtr<IMoniker> broken = ComPtr<IMoniker>::Adopt(monikers[1]);

    ComPtr<IMediaControl> object;
    EXPECT_EQ(bound->BindToObject(IMediaControl::kIid, object.PutVoid()), S_OK);
    EXPECT_TRUE(object);
    EXPECT_EQ(broken->BindToObject(IMediaControl::kIid, object.PutVoid()), E_FAIL)
        << "an entry without a class id binds to nothing";
    SetClassesRoot(nullptr);
}

}  // namespace
}  // namespace zo
