// Registry reads (every read checks the hive file for changes by other processes)
// and writes (locked, re-read, replaced atomically and flushed to the disk).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/registry/Registry.h"
#include "testsupport/TempFolder.h"

namespace {

// Fills ClassesRoot\CLSID with the given number of {i}\InprocServer32 subkeys, each holding a
// default string and a ThreadingModel value.
class TemporaryRegistry {
public:
    explicit TemporaryRegistry(int values) {
        // The folder path is passed with a trailing "/".
        registry_ = std::make_unique<zo::Registry>(folder_.Path().string() + "/");
        zo::RegistryKey key;
        (void)registry_->CreateKey(zo::RegistryHive::ClassesRoot, "CLSID", key);
        for (int i = 0; i < values; ++i) {
            zo::RegistryKey sub;
            std::string number = std::to_string(i);
            (void)key.CreateSubKey(std::string("{").append(number).append("}\\InprocServer32"),
                                   sub);
            (void)sub.SetString("", std::string("/usr/lib/module").append(number).append(".so"));
            (void)sub.SetString("ThreadingModel", "Both");
        }
    }
    // Releases the registry inside the destructor body, while folder_ is certainly still alive.
    ~TemporaryRegistry() { registry_.reset(); }
    zo::Registry& registry() { return *registry_; }

private:
    zo::testing::TempFolder folder_{"zo-registry-bench"};
    std::unique_ptr<zo::Registry> registry_;
};

void BM_RegistryReadString(benchmark::State& state) {
    TemporaryRegistry fixture(static_cast<int>(state.range(0)));
    std::string value;
    for (auto _ : state) {
        // Key {7} exists for both arguments, 10 and 200, so every read finds its value.
        benchmark::DoNotOptimize(fixture.registry().ReadString(
            zo::RegistryHive::ClassesRoot, "CLSID\\{7}\\InprocServer32", "ThreadingModel", value));
    }
}
BENCHMARK(BM_RegistryReadString)->Arg(10)->Arg(200);

void BM_RegistryWriteString(benchmark::State& state) {
    TemporaryRegistry fixture(static_cast<int>(state.range(0)));
    int counter = 0;
    for (auto _ : state) {
        // The counter makes each write store a different string.
        benchmark::DoNotOptimize(fixture.registry().WriteString(
            zo::RegistryHive::ClassesRoot, "CLSID\\{7}\\InprocServer32", "ThreadingModel",
            std::to_string(counter++)));
    }
}
BENCHMARK(BM_RegistryWriteString)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
