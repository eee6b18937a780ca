// INI profile reads and writes: loading the hot-key list reads the section names and
// three keys of each section, every call reading the file anew.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/profile/IniDocument.h"
#include "platform/profile/Profile.h"
#include "testsupport/TempFolder.h"

namespace {

// Writes a profile of the given number of sections, each holding the same three keys; section 27,
// for example, becomes "[_skype_27.vxs]" with emoticon=:27, modi=2 and vkey=66, since 65 + 27 % 26
// = 66.
class TemporaryIni {
public:
    explicit TemporaryIni(int sections) {
        path_ = folder_.File("hotkey.ini");
        // The stream is closed when the constructor returns, so the file is complete on disk
        // before any benchmark reads it.
        std::ofstream out(path_);
        for (int i = 0; i < sections; ++i) {
            out << "[_skype_" << i << ".vxs]\nemoticon=:" << i << "\nmodi=2\nvkey=" << 65 + i % 26
                << "\n\n";
        }
    }
    const std::string& path() const { return path_; }

private:
    // Declared before path_, so the folder exists before the constructor body names a file inside
    // it.
    zo::testing::TempFolder folder_{"zo-profile-bench"};
    std::string path_;
};

void BM_ProfileReadValue(benchmark::State& state) {
    TemporaryIni ini(static_cast<int>(state.range(0)));
    char buffer[260];
    for (auto _ : state) {
        // Section 10 exists for both arguments, 25 and 1000, so the "-1" default should never be
        // what is timed.
        benchmark::DoNotOptimize(zo::GetPrivateProfileString("_skype_10.vxs", "vkey", "-1", buffer,
                                                             sizeof buffer, ini.path()));
    }
}
BENCHMARK(BM_ProfileReadValue)->Arg(25)->Arg(1000);

void BM_ProfileLoadHotKeyList(benchmark::State& state) {
    TemporaryIni ini(static_cast<int>(state.range(0)));
    // Big enough for the 25-section run: ten names of 13 bytes and fifteen of 14, NULs included,
    // come to 340 bytes.
    std::vector<char> names(4096);
    char value[260];
    for (auto _ : state) {
        unsigned length = zo::GetPrivateProfileSectionNames(names.data(), 4096, ini.path());
        // The names come back one after another, each ending in NUL; the walk stops at the
        // returned length or at an empty name, whichever comes first.
        for (const char* name = names.data(); name < names.data() + length && *name != '\0';
             name += std::strlen(name) + 1) {
            for (const char* key : {"emoticon", "modi", "vkey"}) {
                zo::GetPrivateProfileString(name, key, "", value, sizeof value, ini.path());
            }
        }
    }
}
BENCHMARK(BM_ProfileLoadHotKeyList)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_ProfileWriteValue(benchmark::State& state) {
    TemporaryIni ini(25);
    int counter = 0;
    for (auto _ : state) {
        // A new number each pass, so every write stores a value that differs from the one already
        // in the file.
        std::string value = std::to_string(counter++);
        benchmark::DoNotOptimize(
            zo::WritePrivateProfileString("Preference", "PreviewWndX", value.c_str(), ini.path()));
    }
}
BENCHMARK(BM_ProfileWriteValue)->Unit(benchmark::kMillisecond);

// A file of about 1 MB with a distinct section per few lines: listing its sections
// and the keys of one must stay linear in the file's size.
std::string LargeIni() {
    std::string text;
    // Sections are added until the text reaches 1u << 20 = 1,048,576 bytes; the first entry,
    // "[section0]\nkey0=value\n", alone is 22 bytes.
    for (int i = 0; text.size() < (1u << 20); ++i) {
        text += "[section" + std::to_string(i) + "]\nkey" + std::to_string(i) + "=value\n";
    }
    text += "[wide]\n";
    for (int i = 0; i < 20000; ++i) {
        text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    }
    return text;
}

void BM_IniSectionNamesOfALargeFile(benchmark::State& state) {
    // Parsing happens once, before the loop, so only SectionNames is timed.
    const zo::IniDocument document = zo::IniDocument::Parse(LargeIni());
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.SectionNames());
    }
}
BENCHMARK(BM_IniSectionNamesOfALargeFile)->Unit(benchmark::kMillisecond);

void BM_IniKeyNamesOfALargeSection(benchmark::State& state) {
    // As above, only KeyNames on the 20,000-key "wide" section is timed.
    const zo::IniDocument document = zo::IniDocument::Parse(LargeIni());
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.KeyNames("wide"));
    }
}
BENCHMARK(BM_IniKeyNamesOfALargeSection)->Unit(benchmark::kMillisecond);

}  // namespace
