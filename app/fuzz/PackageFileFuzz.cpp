// Fuzz target for the application's package reader: any file must read
// entry by entry (headers, data, prefixes, pictures) or fail cleanly, and the
// package jobs that read packages must do the same, without reading past the
// file, allocating for sizes the file cannot hold, or leaking.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/PackageFile.h"
#include "app/PackageJobs.h"
#include "picture/Picture.h"
#include "testsupport/TempFolder.h"

namespace {

// Entries beyond these are not visited: the reader is linear in them.
constexpr uint32_t kMaxEntries = 64;
constexpr uint32_t kMaxPictureEntries = 8;

// The private folder of the run, removed with what the jobs wrote when the
// fuzzer ends.
struct Folder {
    zo::testing::TempFolder temp{"ZoPackageFuzz"};
    std::string path = temp.Path().string();
    Folder() {
        // One file under every name the jobs tell apart by extension.
        for (const char* alias : {"/in.vxs", "/in.pak"}) {
            if (symlink((path + "/in.vxm").c_str(), (path + alias).c_str()) != 0) {
                std::abort();
            }
        }
    }
};

// Every entry's data, read whole or as a prefix, then the alpha after it.
void ReadAllData(const std::string& path) {
    zo::PackageFile package;
    if (!package.OpenRead(path)) {
        return;
    }
    for (uint32_t i = 0; i < package.count() && i < kMaxEntries; ++i) {
        zo::PackageEntryHeader header;
        std::vector<uint8_t> data;
        if (!package.ReadEntryHeader(&header)) {
            return;
        }
        const bool read = i % 2 == 0 ? package.ReadEntryData(header, &data)
                                     : package.ReadEntryPrefix(header, 5, &data);
        if (!read) {
            return;
        }
        if (data.size() > header.size) {
            std::abort();
        }
        if (!package.SkipAlphaCompanion(header)) {
            return;
        }
    }
}

// The picture in counted entry `index`, reached by skipping the ones before.
void ReadPictureAt(const std::string& path, uint32_t index) {
    zo::PackageFile package;
    if (!package.OpenRead(path)) {
        return;
    }
    zo::PackageEntryHeader header;
    for (uint32_t i = 0; i < index; ++i) {
        if (!package.ReadEntryHeader(&header) || !package.SkipCountedEntry(header)) {
            return;
        }
    }
    zo::Picture picture;
    int quality = 0;
    if (!package.ReadEntryHeader(&header) ||
        !package.ReadPicture(&header, picture.get(), &quality)) {
        return;
    }
    const zo::ImageContext& ctx = *picture.get();
    if (ctx.width <= 0 || ctx.height <= 0 || ctx.pixels == nullptr) {
        std::abort();
    }
    // Touch every pixel, so that a picture smaller than it claims shows.
    unsigned sum = 0;
    for (int32_t y = 0; y < ctx.height; ++y) {
        const uint8_t* row = picture.Row(y);
        for (int32_t x = 0; x < ctx.width * ctx.bytesPerPixel; ++x) {
            sum += row[x];
        }
    }
    static volatile unsigned sink;
    sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const Folder folder;
    const std::string path = folder.path + "/in.vxm";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            std::abort();
        }
    }
    ReadAllData(path);
    {
        zo::PackageFile package;
        const uint32_t count = package.OpenRead(path) ? package.count() : 0;
        for (uint32_t i = 0; i < count && i < kMaxPictureEntries; ++i) {
            ReadPictureAt(path, i);
        }
    }
    for (const char* name : {"/in.vxm", "/in.vxs", "/in.pak"}) {
        zo::Picture thumbnail;
        (void)zo::LoadThumbnail(folder.path + name, &thumbnail, 24);
    }
    zo::PackageInfo info;
    (void)zo::ReadPackageInfo(path, &info);
    (void)zo::PackageHasText(path, "fuzz");
    (void)zo::StampEntry(path, "usr", "fuzz", folder.path + "/out.vxm");
    (void)zo::ConvertExportedFace(path, folder.path + "/out.xm0", 50, 64, 64);
    return 0;
}
