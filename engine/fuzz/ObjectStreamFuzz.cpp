// Fuzz target for the object stream reader: any bytes must either read into
// objects or fail cleanly, without reading past the buffer or leaking. What
// reads must also write again, and the written stream must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/ObjectStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zo::ObjectStreamContents contents;
    if (!zo::ReadObjectStream(data, size, ".", contents)) {
        return 0;
    }
    std::vector<zo::CObject*> all;
    contents.root->FindAllObjects(nullptr, nullptr, false, all);
    zo::CountedRef<zo::CObject> copy = zo::DeepCopy(*contents.root);

    std::vector<uint8_t> written;
    if (!zo::WriteObjectStream(*contents.root, contents.thumbnail, written)) {
        std::abort();
    }
    zo::ObjectStreamContents again;
    if (!zo::ReadObjectStream(written.data(), written.size(), ".", again)) {
        std::abort();
    }
    return 0;
}
