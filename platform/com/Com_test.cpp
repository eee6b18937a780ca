/*
 * Tests the COM layer. It covers ComObject counting and lookup, ClassFactory creation, refusal and
 * locks, and loading a test server library. It also checks creation through InprocServer32 paths
 * and process classes, and both class stores. The tests share process-wide module counts and the
 * installed classes root. Each test therefore drops its references and puts the default root back.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/com/ClassStore.h"
#include "platform/com/InprocModule.h"
#include "platform/com/RegistryClassStore.h"
#include "platform/com/Runtime.h"
#include "platform/com/testmodule/TestModule.h"
#include "platform/registry/Registry.h"

namespace zo {
namespace {

// The test server built into the build directory's lib folder.
const std::string kTestModule = std::string(ZO_BUILD_DIR) + "/lib/com_test_module.so";

// An interface nothing here implements, used to provoke E_NOINTERFACE and
// CLASS_E_CLASSNOTAVAILABLE.
class IOther : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("6A0C1F52-93E4-4B1D-9D3A-2C5E7F10B8FF");
};

// Next always gives 7, and the destructor sets the caller's flag so a test can see when the last
// reference goes.
class LocalCounter final : public ComObject<ITestCounter> {
public:
    explicit LocalCounter(bool* destroyed) : destroyed_(destroyed) {}
    ~LocalCounter() override { *destroyed_ = true; }
    int Next() override { return 7; }

private:
    bool* destroyed_;
};

TEST(ComObject, AnswersItsInterfacesAndDiesWithTheLastReference) {
    bool destroyed = false;
    // Adopt takes the object's single initial reference without adding another.
    ComPtr<ITestCounter> counter = ComPtr<ITestCounter>::Adopt(new LocalCounter(&destroyed));
    EXPECT_TRUE(ModuleLifetime::InUse());

    ComPtr<IUnknown> unknown = counter.As<IUnknown>();
    ASSERT_TRUE(unknown);
    // Equality compares raw pointers, so both lookups must return the same ITestCounter base.
    EXPECT_EQ(unknown.As<ITestCounter>(), counter);

    // Preset to non-null to show that a failed lookup writes null.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(counter->QueryInterface(IOther::kIid, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(counter->QueryInterface(IOther::kIid, nullptr), E_POINTER);

    counter.Reset();
    EXPECT_FALSE(destroyed) << "the IUnknown reference still holds it";
    unknown.Reset();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(ModuleLifetime::InUse());
}

IUnknown* CreateLocal(HRESULT* result) {
    // Static, because each created object keeps a pointer to the flag after this call returns.
    static bool destroyed;
    *result = S_OK;
    return static_cast<ITestCounter*>(new LocalCounter(&destroyed));
}

// Fails with a code, to show that CreateInstance passes the code through.
IUnknown* CreateNothing(HRESULT* result) {
    *result = E_OUTOFMEMORY;
    return nullptr;
}

TEST(ClassFactory, CreatesRefusesAggregationAndLocksTheModule) {
    ComPtr<IClassFactory> factory = ComPtr<IClassFactory>::Adopt(new ClassFactory(&CreateLocal));
    ComPtr<ITestCounter> counter;
    ASSERT_EQ(factory->CreateInstance(nullptr, ITestCounter::kIid, counter.PutVoid()), S_OK);
    EXPECT_EQ(counter->Next(), 7);

    void* out = reinterpret_cast<void*>(1);
    // A live object passed as outer is refused before anything is created, and the out slot is
    // still cleared.
    EXPECT_EQ(factory->CreateInstance(counter.Get(), ITestCounter::kIid, &out),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    // Creation succeeds but the lookup fails; the factory's holder releases the new object.
    EXPECT_EQ(factory->CreateInstance(nullptr, IOther::kIid, &out), E_NOINTERFACE);

    ComPtr<IClassFactory> failing = ComPtr<IClassFactory>::Adopt(new ClassFactory(&CreateNothing));
    EXPECT_EQ(failing->CreateInstance(nullptr, ITestCounter::kIid, &out), E_OUTOFMEMORY);

    counter.Reset();
    factory.Reset();
    failing.Reset();
    // Reaches zero only if the object made for the refused interface was freed too.
    EXPECT_FALSE(ModuleLifetime::InUse());
    ComPtr<IClassFactory> locker = ComPtr<IClassFactory>::Adopt(new ClassFactory(&CreateLocal));
    locker->LockServer(true);
    locker.Reset();
    EXPECT_TRUE(ModuleLifetime::InUse()) << "a server lock outlives the factory";
    // Unlocked directly, since the factory that took the lock is gone.
    ModuleLifetime::Unlock();
    EXPECT_FALSE(ModuleLifetime::InUse());
}

TEST(InprocModule, ReachesTheEntryPointsOfALoadedServer) {
    HRESULT result = E_FAIL;
    // Returns the module, or null with the reason in result.
    auto module = InprocModule::Load(kTestModule, &result);
    ASSERT_TRUE(module) << FormatResult(result);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(module->GetClassObject(CLSID_TestCounter, IClassFactory::kIid, factory.PutVoid()),
              S_OK);
    void* out = nullptr;
    EXPECT_EQ(module->GetClassObject(IOther::kIid, IClassFactory::kIid, &out),
              CLASS_E_CLASSNOTAVAILABLE);

    ComPtr<ITestCounter> counter;
    ASSERT_EQ(factory->CreateInstance(nullptr, ITestCounter::kIid, counter.PutVoid()), S_OK);
    // The test server's counter starts at 1, unlike LocalCounter's fixed 7.
    EXPECT_EQ(counter->Next(), 1);
    EXPECT_EQ(counter->Next(), 2);
    factory.Reset();
    // The server's object counts in the server's own module, which the test expects to report
    // S_FALSE while that object lives.
    EXPECT_EQ(module->CanUnloadNow(), S_FALSE) << "an object of the module is alive";
    counter.Reset();
    EXPECT_EQ(module->CanUnloadNow(), S_OK);

    EXPECT_EQ(module->RegisterServer(), S_OK);
    EXPECT_EQ(module->UnregisterServer(), E_NOTIMPL) << "the test module exports no such entry";
}

TEST(InprocModule, ReportsWhyALibraryCannotServe) {
    HRESULT result = S_OK;
    // A missing file and a loadable library without the entry points fail with different codes.
    EXPECT_FALSE(InprocModule::Load(std::string(ZO_BUILD_DIR) + "/lib/no-such-module.so", &result));
    EXPECT_EQ(result, CO_E_DLLNOTFOUND);
    EXPECT_FALSE(InprocModule::Load("libm.so.6", &result));
    EXPECT_EQ(result, CO_E_ERRORINDLL);
}

bool TestModuleLoaded() {
    // RTLD_NOLOAD only finds a library already loaded; finding it adds a reference, which dlclose
    // gives back.
    void* handle = dlopen(kTestModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

TEST(Runtime, CreatesRegisteredClassesThroughTheirServerPath) {
    auto store = std::make_shared<MemoryClassStore>();
    SetClassesRoot(store);

    ComPtr<ITestCounter> counter;
    // An empty store has no registration for the class.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, counter), REGDB_E_CLASSNOTREG);

    store->SetString(ClassKey(CLSID_TestCounter) + "\\InprocServer32", "", "/nowhere/x.so");
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, counter), CO_E_DLLNOTFOUND);

    // Lower-case key names land on the same key and replace the bad path, because names ignore
    // case.
    store->SetString("clsid\\" + FormatGuid(CLSID_TestCounter) + "\\inprocserver32", "",
                     kTestModule);
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, counter), S_OK);
    EXPECT_EQ(counter->Next(), 1);

    // The module must stay loaded while its object lives, and unload once it is gone.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(TestModuleLoaded()) << "unloaded under a live object";
    counter.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(TestModuleLoaded());
    SetClassesRoot(nullptr);
}

// Its object answers 7, telling it apart from the test server's counter.
IUnknown* CreateProcessCounter(HRESULT* result) {
    return CreateLocal(result);
}

TEST(Runtime, ProcessClassesComeBeforeTheStore) {
    auto store = std::make_shared<MemoryClassStore>();
    store->SetString(ClassKey(CLSID_TestCounter) + "\\InprocServer32", "", kTestModule);
    SetClassesRoot(store);
    const CLSID own = Guid::FromLiteral("6A0C1F52-93E4-4B1D-9D3A-2C5E7F10B803");
    RegisterProcessClass(own, &CreateProcessCounter);
    ComPtr<ITestCounter> counter;
    ASSERT_EQ(CoCreateInstance(own, counter), S_OK);
    EXPECT_EQ(counter->Next(), 7);
    SetClassesRoot(nullptr);
}

TEST(MemoryClassStore, KeysIgnoreCaseAndDeleteWithTheirSubtree) {
    MemoryClassStore store;
    store.SetString("CLSID\\{A}\\InprocServer32", "ThreadingModel", "Both");
    store.SetString("CLSID\\{B}", "", "second");
    EXPECT_EQ(store.GetString("clsid\\{a}\\inprocserver32", "threadingmodel"), "Both");
    // Subkeys come back in the map's case-blind sorted order.
    EXPECT_EQ(store.SubKeys("CLSID"), (std::vector<std::string>{"{A}", "{B}"}));
    EXPECT_FALSE(store.GetString("CLSID\\{B}", "missing"));

    EXPECT_TRUE(store.DeleteTree("CLSID\\{A}"));
    EXPECT_FALSE(store.KeyExists("CLSID\\{A}\\InprocServer32"));
    // The key is already gone, so a second delete reports false.
    EXPECT_FALSE(store.DeleteTree("CLSID\\{A}"));
    EXPECT_EQ(store.GetString("CLSID\\{B}", ""), "second");
}

}  // namespace
}  // namespace zo

namespace zo {
namespace {

TEST(RegistryClassStore, SharesRegistrationsThroughTheRegistryFiles) {
    // A per-process folder keeps concurrent runs from sharing registry files.
    std::string folder = ::testing::TempDir() + "com-registry-" + std::to_string(getpid()) + "/";
    Registry writer(folder), reader(folder);
    RegistryClassStore written(writer), read(reader);

    ASSERT_TRUE(
        written.SetString(ClassKey(CLSID_TestCounter) + "\\InprocServer32", "", kTestModule));
    written.SetString("CLSID\\{C}\\Instance\\{B}", "FriendlyName", "second");
    written.SetString("CLSID\\{C}\\Instance\\{A}", "FriendlyName", "first");
    // B was written before A, yet the reader lists them sorted.
    EXPECT_EQ(read.SubKeys("CLSID\\{C}\\Instance"), (std::vector<std::string>{"{A}", "{B}"}));

    SetClassesRoot(std::make_shared<RegistryClassStore>(reader));
    ComPtr<ITestCounter> counter;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, counter), S_OK);
    SetClassesRoot(nullptr);

    EXPECT_TRUE(written.DeleteTree("CLSID\\{C}"));
    EXPECT_FALSE(read.KeyExists("CLSID\\{C}\\Instance\\{A}"));
    EXPECT_FALSE(written.DeleteTree("CLSID\\{C}"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zo
