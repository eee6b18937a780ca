// Fuzz target for the voice path's text files: the same bytes are read as
// "Viseme.txt" and as an emotion INI file, with and without hot-key numbers.
// Any bytes must read without a read past a buffer, a list past its room or a
// leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/TempFolder.h"
#include "voice/EmotionList.h"
#include "voice/VisemeMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One file in a private folder, rewritten for each input; the folder
    // goes when the fuzzer ends.
    static const zo::testing::TempFolder folder("zo-voice-fuzz");
    static const std::string path = folder.File("input");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    zo::VisemeMap map;
    map.Load(path);
    if (map.Find("aa") != 0 && map.size() == 0) {
        std::abort();
    }
    for (const bool withKeys : {false, true}) {
        zo::EmotionList list;
        zo::ReadEmotionIni(path, withKeys, list);
        if (list.size() > zo::EmotionList::kCapacity) {
            std::abort();
        }
    }
    return 0;
}
