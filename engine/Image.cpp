/*
 * Implements images, animated images and sprites as stream objects. A CImage holds one picture,
 * either embedded in the stream as raw rows or JPEG bytes, or loaded from a linked file. Linked
 * CImage and CAnmImage objects sit in process-wide caches keyed by resolved path, so a stream that
 * links a file already loaded swaps in the cached object. A CAnmImage holds frames that each
 * reference a CImage, taken from a GIF, a single picture file or links in the stream; a CSprite
 * references one image and keeps a few stored values. When saving, CImage::RecordSize must run
 * before WriteRecord, since it prepares the JPEG bytes and picks raw or compressed for that write.
 */
#include "engine/Image.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>

#include "engine/EngineEnd.h"
#include "engine/PictureFile.h"
#include "engine/Stream.h"
#include "picture/PictureRoutines.h"
#include "picture/codec/ByteSource.h"
#include "picture/codec/GifReader.h"
#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

namespace zo {

ZO_DEFINE_CLASS(CImage, CObject)
ZO_DEFINE_COPY(CImage)
ZO_DEFINE_SHARED_CLONE(CImage, CObject)
ZO_DEFINE_PAGE(CImage, CObject)
ZO_DEFINE_CLASS(CAnmImage, CObject)
ZO_DEFINE_COPY(CAnmImage)
ZO_DEFINE_REFERENCES(CAnmImage, CObject)
ZO_DEFINE_PAGE(CAnmImage, CObject)
ZO_DEFINE_CLASS(CSprite, CObject)
ZO_DEFINE_COPY(CSprite)
ZO_DEFINE_REFERENCES(CSprite, CObject)
ZO_DEFINE_PAGE(CSprite, CObject)

namespace {

// The process-wide caches of images loaded from linked files, by path. They
// hold no references: an image leaves its cache when it is destroyed. Locked,
// since scenes on different threads read streams that link the same files.
// Not static objects themselves, since images held by static objects may die
// late: the engine's end frees them (EngineEnd.h).
template <class T>
struct ImageCache {
    // Guards the map; every lookup, insertion and removal holds it.
    std::mutex lock;
    // Raw pointers with no owner here; each image erases its own entry through
    // SetLinkFileName(nullopt) in its destructor.
    std::map<std::string, T*> images;
};

template <class T>
ImageCache<T>& CacheOf() {
    // Created on first use and deleted by the engine's end hook rather than at static destruction;
    // initialising a local static also makes the first creation thread-safe.
    static ImageCache<T>* const cache = [] {
        FreeAtEngineEnd([] { delete cache; });
        return new ImageCache<T>;
    }();
    return *cache;
}

template <class T>
void MoveInCache(T* image, std::optional<std::string>& current, std::optional<std::string> next) {
    ImageCache<T>& cache = CacheOf<T>();
    std::lock_guard<std::mutex> hold(cache.lock);
    // The old entry is erased only while it still points at this image, so an image that lost the
    // path to an earlier one leaves that image cached.
    if (current) {
        auto found = cache.images.find(*current);
        if (found != cache.images.end() && found->second == image) {
            cache.images.erase(found);
        }
    }
    current = std::move(next);
    if (current) {
        cache.images.emplace(*current, image);  // an image already cached there keeps the place
    }
}

// The cached image for a path, with a reference taken while the cache is
// locked, so that it cannot be destroyed in between. An image whose last
// reference is being dropped (on another thread) is not handed out.
template <class T>
CountedRef<T> TakeFromCache(const std::string& path) {
    ImageCache<T>& cache = CacheOf<T>();
    std::lock_guard<std::mutex> hold(cache.lock);
    auto found = cache.images.find(path);
    // AddObjectReferenceIfHeld fails for an image whose count already reached zero, and the empty
    // result makes the caller load its own copy.
    if (found == cache.images.end() || !AddObjectReferenceIfHeld(found->second)) {
        return {};
    }
    // Constructing the counted reference adds a second reference, so the one taken under the lock
    // is released, leaving exactly one, held by `taken`.
    CountedRef<T> taken = found->second;
    ReleaseObjectReference(found->second);  // the counted reference holds it now
    return taken;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Whether a relative name has a ".." part, which could lead out of its folder.
bool ClimbsOut(std::string_view name) {
    // Tests each part between separators of either kind. For example, a/../b matches at its second
    // part, while a/..b has no part equal to "..".
    while (!name.empty()) {
        const auto end = std::find_if(name.begin(), name.end(), IsSeparator);
        if (std::string_view(name.begin(), end) == "..") {
            return true;
        }
        name.remove_prefix(static_cast<size_t>(end - name.begin()));
        if (!name.empty()) {
            name.remove_prefix(1);
        }
    }
    return false;
}

std::string InFolder(const std::string& folder, std::string name) {
    // Backslashes become slashes. With an empty folder the name is relative to the current
    // directory: folder "" and name pic\a.png give ./pic/a.png.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (folder.empty()) {
        return "./" + name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder of the temporary JPEG files: one of this process's own inside
// the system's temporary folder, so that two processes whose images have the
// same object IDs never share a file. Removed at exit.
class JpegFolder {
public:
    JpegFolder() {
        std::string pattern = SystemTempFolder() + "pellux-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkdtemp fills in the XXXXXX of the writable copy. On failure the path stays empty, and
        // every temporary JPEG step then gives up.
        if (mkdtemp(name.data()) != nullptr) {
            m_path = std::string(name.data()) + "/";
        } else {
            Trace("engine: cannot make a folder for temporary JPEG files in " + SystemTempFolder());
        }
    }
    ~JpegFolder() {
        if (!m_path.empty()) {
            // rmdir removes only an empty folder, which it is once every temporary JPEG has been
            // deleted.
            rmdir(m_path.c_str());
        }
    }
    JpegFolder(const JpegFolder&) = delete;
    JpegFolder& operator=(const JpegFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// "%sImg%u.jpg": the temporary folder, then the object ID. The folder is made
// once, by the first thread that asks; the names differ between threads,
// since no two live objects share an ID.
std::string JpegTempName(uint32_t objectId) {
    static JpegFolder folder;
    // Without a folder, callers receive an empty name and skip JPEG work.
    if (folder.Path().empty()) {
        return {};
    }
    char name[32];
    // For example, ID 42 gives Img42.jpg in the process's folder.
    std::snprintf(name, sizeof name, "Img%u.jpg", objectId);
    return folder.Path() + name;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return false;
    }
    std::streamoff size = file.tellg();
    // Refuses a file whose size is unknown or larger than INT32_MAX bytes, so its size fits the
    // 32-bit counts of a record.
    if (size < 0 || size > INT32_MAX) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    file.seekg(0);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(bytes.data()), size));
}

bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    file.close();
    // Checked after close, so a failed flush also gives false.
    return static_cast<bool>(file);
}

int64_t PackedStride(int32_t width, int32_t format, bool alignRows) {
    int64_t bytes = int64_t{width} * PictureBytesPerPixel(format);
    // Computed in 64 bits so a large width cannot overflow. With alignRows, each row rounds up to
    // a multiple of 4: width 3 at 3 bytes per pixel gives 9 bytes, rounded to 12.
    return alignRows ? (bytes + 3) & ~int64_t{3} : bytes;
}

// Text from a stream, made safe for a one-line report: every control byte
// becomes "?", so no name can add lines of its own.
std::string OneLine(std::string text) {
    // Control bytes, including CR and LF, become ?.
    std::replace_if(
        text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
    return text;
}

// Tells the user's folder which linked picture could not be loaded. The
// report has a fixed name in a folder others may write to, so it is never
// opened through a link, never written into a file of another user's or one
// others may write to; otherwise it is made readable by the user only and
// replaced whole.
void ReportLoadFailure(const std::string& folder, const CObject& object, const std::string& path) {
    Trace("engine: linked picture \"" + path + "\" could not be loaded");
    const std::string report = InFolder(folder, "ImageLoadFailed.txt");
    // O_NOFOLLOW refuses a symbolic link at the report's path, and O_NONBLOCK keeps a FIFO there
    // from blocking the open; mode 0600 applies only when the file is created.
    const int fd =
        open(report.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        Trace("engine: cannot write " + report + ": " + std::strerror(errno));
        return;
    }
    struct stat info {};
    // The opened file must be regular, owned by the effective user, not writable by group or
    // others, and have a single link, so it is no hard link to another file. fchmod then narrows
    // it to 0600.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 022) != 0 || info.st_nlink != 1 || fchmod(fd, 0600) != 0) {
        Trace("engine: " + report + " is not a private file of this user; left alone");
        close(fd);
        return;
    }
    const std::string text = "LinkFileName = " + OneLine(object.GetName() ? object.GetName() : "") +
                             "\nLocalLinkFileName = " + OneLine(path) + "\n";
    // Truncated only after the checks, so a file that fails them keeps its contents; a short write
    // is reported like a failed one.
    if (ftruncate(fd, 0) != 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        Trace("engine: cannot write " + report + ": " + std::strerror(errno));
    }
    close(fd);
}

}  // namespace

std::string ResolveLinkedPath(const std::string& stored, const std::string& folder,
                              LinkedFiles linked) {
    // bareName is the text after the last separator of either kind, or the whole string when there
    // is none.
    const auto last = std::find_if(stored.rbegin(), stored.rend(), IsSeparator);
    const std::string bareName(last.base(), stored.end());
    // A path counts as absolute when it has a colon anywhere, starts with two separators, or
    // starts with a slash. For example, C:\tex\a.png is absolute, with bare name a.png.
    bool absolute = stored.find(':') != std::string::npos ||
                    (stored.size() >= 2 && IsSeparator(stored[0]) && IsSeparator(stored[1])) ||
                    (!stored.empty() && stored[0] == '/');
    if (!absolute) {
        auto first = std::find_if(stored.begin(), stored.end(), IsSeparator);
        if (first == stored.end()) {
            // A name without a separator goes straight into the stream's folder.
            return InFolder(folder, stored);
        }
        // A relative path drops its first part: textures/wood.png in folder /scene gives
        // /scene/wood.png.
        std::string rest(first + 1, stored.end());
        // With LinkedFiles::InFolder, a rest that climbs out falls back to the bare name:
        // x/../../etc/p becomes p in the folder.
        if (linked == LinkedFiles::InFolder && ClimbsOut(rest)) {
            return InFolder(folder, bareName);
        }
        return InFolder(folder, rest);
    }
    // An absolute path is used as stored only with LinkedFiles::Anywhere and only when the file
    // exists; otherwise its bare name is looked up in the folder.
    if (linked == LinkedFiles::Anywhere && FileExists(stored)) {
        return stored;
    }
    return InFolder(folder, bareName);
}

// --- CImage ---

CImage::CImage(uint16_t storage) {
    m_kPicture.storage = storage;
    // New pictures start at the engine's default resolution on both axes.
    m_kPicture.dpiX = kPictureDpi;
    m_kPicture.dpiY = kPictureDpi;
}

CImage::CImage(const CImage& other, uint16_t storage) : CObject(other) {
    // Storage comes from the argument and row alignment from the other image; both are set before
    // CopyFrom makes the pixels.
    m_kPicture.storage = storage;
    m_kPicture.alignRows = other.m_kPicture.alignRows;
    m_kPicture.dpiX = kPictureDpi;
    m_kPicture.dpiY = kPictureDpi;
    CopyFrom(other);
}

CImage::~CImage() {
    // Removes the cache entry before the pixels are freed.
    SetLinkFileName(std::nullopt);
    pictureFree(&m_kPicture);
}

CountedRef<CImage> CImage::FindCached(const std::string& path) {
    return TakeFromCache<CImage>(path);
}

void CImage::SetLinkFileName(std::optional<std::string> path) {
    MoveInCache(this, m_linkFileName, std::move(path));
}

bool CImage::HasPixels() const {
    return pictureHasPixels(&m_kPicture);
}

bool CImage::Create(int32_t width, int32_t height, int32_t format) {
    return pictureCreate(&m_kPicture, width, height, format);
}

void CImage::FreePicture() {
    pictureFree(&m_kPicture);
}

bool CImage::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb) {
    // Formats above kFormatRgb565 are refused, as are images with no pixels.
    if (!HasPixels() || m_kPicture.format > kFormatRgb565) {
        return false;
    }
    // Clipped to the picture in 64-bit arithmetic, so x + width cannot overflow. For example, x -5
    // and width 10 on a picture 4 wide fills columns 0 to 3. A rectangle wholly outside fills
    // nothing and still returns true.
    int32_t x0 = std::max(x, 0);
    int32_t y0 = std::max(y, 0);
    int32_t x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + width, m_kPicture.width));
    int32_t y1 = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + height, m_kPicture.height));
    uint8_t a = static_cast<uint8_t>(argb >> 24), r = static_cast<uint8_t>(argb >> 16);
    uint8_t g = static_cast<uint8_t>(argb >> 8), b = static_cast<uint8_t>(argb);
    // Keeps the top 5, 6 and 5 bits: opaque red 0xFFFF0000 packs to 0xF800, stored low byte first
    // as 00 F8.
    uint16_t packed = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    for (int32_t row = y0; row < y1; ++row) {
        uint8_t* p = m_kPicture.pixels + static_cast<size_t>(row) * m_kPicture.stride +
                     static_cast<size_t>(x0) * m_kPicture.bytesPerPixel;
        for (int32_t col = x0; col < x1; ++col, p += m_kPicture.bytesPerPixel) {
            if (m_kPicture.format == kFormatRgb565) {
                p[0] = static_cast<uint8_t>(packed);
                p[1] = static_cast<uint8_t>(packed >> 8);
                continue;
            }
            // Other formats are written blue, green, red, with alpha only for kFormatBgra32.
            p[0] = b;
            p[1] = g;
            p[2] = r;
            if (m_kPicture.format == kFormatBgra32) {
                p[3] = a;
            }
        }
    }
    return true;
}

bool CImage::CopyFrom(const CImage& other) {
    // Copying onto itself does nothing, which keeps the picture from being freed before it is
    // read.
    if (&other == this) {
        return true;
    }
    // A source without pixels frees this image's pixels, so the copy is empty too.
    if (!other.HasPixels()) {
        pictureFree(&m_kPicture);
        return true;
    }
    const ImageContext& src = other.m_kPicture;
    return pictureCreate(&m_kPicture, src.width, src.height, src.format) &&
           pictureCopyRect(&m_kPicture, 0, 0, &src, 0, 0, src.width, src.height);
}

bool CImage::ReadPictureFile(const std::string& path) {
    return ReadPictureFileInto(path, &m_kPicture);
}

bool CImage::WritePictureFile(const std::string& path, int quality) const {
    return WritePictureFileFrom(path, m_kPicture, quality);
}

bool CImage::PrepareJpeg() const {
    // Results go into fields that a const method may change. They are cleared first, so a failure
    // leaves no stale JPEG bytes.
    m_uiJpegBytes = 0;
    m_jpegData.clear();
    if (!HasPixels()) {
        return false;
    }
    std::string path = JpegTempName(ObjectId());
    // Encodes by writing a quality-100 file to the temporary path and reading its bytes back; the
    // file is removed whether or not the read succeeds.
    if (path.empty() || !WritePictureFile(path, 100)) {
        return false;
    }
    bool read = ReadWholeFile(path, m_jpegData);
    std::remove(path.c_str());
    if (!read) {
        m_jpegData.clear();
        return false;
    }
    m_uiJpegBytes = static_cast<uint32_t>(m_jpegData.size());
    return m_uiJpegBytes != 0;
}

uint32_t CImage::RecordSize() const {
    // The 6 bytes cover the link string's fixed part and the 16-bit storage word; a linked image
    // stores nothing more.
    uint32_t size = CObject::RecordSize() + 6 +
                    static_cast<uint32_t>(m_linkFileName ? m_linkFileName->size() : 0);
    if (m_linkFileName) {
        return size;
    }
    m_bWriteRaw = false;
    if (m_bStoreCompressed) {
        // JPEG bytes prepared earlier are reused. If preparing fails while pixels exist,
        // m_bWriteRaw switches this save to raw rows. An image without pixels stays compressed
        // with 0 bytes.
        if (m_uiJpegBytes == 0 && !PrepareJpeg() && HasPixels()) {
            // Pixels that cannot become JPEG data are written raw, not lost.
            Trace("engine: an image could not be compressed; its pixels are stored raw");
            m_bWriteRaw = true;
        }
        if (!m_bWriteRaw) {
            // Compressed form: a flag byte, a 4-byte count and the JPEG bytes.
            return size + 1 + 4 + m_uiJpegBytes;
        }
    }
    int64_t pixels =
        HasPixels() ? PackedStride(m_kPicture.width, m_kPicture.format, m_kPicture.alignRows != 0) *
                          m_kPicture.height
                    : 0;
    // The 27 bytes cover the flag, width, height, format, alignment, two dpi values and the
    // presence word; the pixels are counted in packed rows, not in the picture's own stride.
    return size + 27 + static_cast<uint32_t>(pixels);
}

void CImage::WriteRecord(CStream& stream) const {
    CObject::WriteRecord(stream);
    stream.WriteString(m_linkFileName);
    stream.WriteU16(m_kPicture.storage);
    if (m_linkFileName) {
        return;
    }
    // The raw fallback chosen by RecordSize is used and reset here, so each save decides again.
    bool compressed = m_bStoreCompressed && !m_bWriteRaw;
    m_bWriteRaw = false;
    stream.WriteBool(compressed);
    if (compressed) {
        stream.WriteU32(m_uiJpegBytes);
        stream.WriteBytes(m_jpegData.data(), m_jpegData.size());
        // Each save prepares the data anew.
        m_jpegData.clear();
        m_jpegData.shrink_to_fit();
        m_uiJpegBytes = 0;
        return;
    }
    bool present = HasPixels();
    // Without pixels, the size and format are written as zero, and the presence word tells a
    // reader that no rows follow.
    stream.WriteU32(present ? static_cast<uint32_t>(m_kPicture.width) : 0);
    stream.WriteU32(present ? static_cast<uint32_t>(m_kPicture.height) : 0);
    stream.WriteU32(present ? static_cast<uint32_t>(m_kPicture.format) : 0);
    stream.WriteU16(m_kPicture.alignRows);
    stream.WriteU32(static_cast<uint32_t>(m_kPicture.dpiX));
    stream.WriteU32(static_cast<uint32_t>(m_kPicture.dpiY));
    stream.WritePresence(present);
    if (!present) {
        return;
    }
    // Rows as a reader rebuilds them: the stride that the width, format and
    // row alignment give.
    const auto stride = static_cast<size_t>(
        PackedStride(m_kPicture.width, m_kPicture.format, m_kPicture.alignRows != 0));
    // Copies at most the in-memory stride of each row and zero-fills the rest, so every written
    // row has exactly the packed length that ReadRecord expects.
    const size_t used = std::min(stride, static_cast<size_t>(m_kPicture.stride));
    std::vector<uint8_t> row(stride, 0);
    for (int32_t y = 0; y < m_kPicture.height; ++y) {
        std::memcpy(row.data(), m_kPicture.pixels + static_cast<size_t>(y) * m_kPicture.stride,
                    used);
        stream.WriteBytes(row.data(), stride);
    }
}

bool CImage::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CObject::ReadRecord(stream, record)) {
        return false;
    }
    std::optional<std::string> link;
    uint16_t storage = 0;
    stream.ReadString(link);
    stream.ReadU16(storage);
    if (stream.Failed()) {
        return false;
    }
    // Only heap and pool pixels can be made; another kind would leave every
    // picture of the record unmade.
    m_kPicture.storage = storage == kStoragePool ? kStoragePool : kStorageOwned;
    if (link) {
        std::string path = ResolveLinkedPath(*link, stream.Folder(), stream.Linked());
        // A path already loaded swaps this new object for the cached one in the link record, and
        // this object is left unfilled.
        if (CountedRef<CImage> cached = FindCached(path)) {
            record.ReplaceObject(cached);
            return true;
        }
        // Loaded before it enters the cache: from then on a stream read on
        // another thread may share it.
        if (!ReadPictureFile(path)) {
            // A failed load still caches this object under the path, so the record keeps its link
            // and is written back as a link; the image just has no pixels.
            ReportLoadFailure(stream.Folder(), *this, path);
        }
        SetLinkFileName(path);
        return true;
    }
    stream.ReadBool(m_bStoreCompressed);
    if (m_bStoreCompressed) {
        uint32_t count = 0;
        stream.ReadU32(count);
        // The count is checked against the remaining bytes before allocating, so a damaged count
        // cannot demand a huge buffer.
        if (count > stream.Remaining()) {
            return stream.Fail("JPEG data of " + std::to_string(count) +
                               " bytes runs past the end of the stream");
        }
        std::vector<uint8_t> jpeg(count);
        if (!stream.ReadBytes(jpeg.data(), jpeg.size())) {
            return false;
        }
        if (count != 0) {
            // Decoded as JPEG whatever the bytes look like: a stream reaches
            // no other decoder through its embedded pictures.
            std::string path = JpegTempName(ObjectId());
            // Decoded through a temporary file that is removed afterwards. A decode failure is
            // only traced, and the record still reads successfully with an empty image.
            if (path.empty() || !WriteWholeFile(path, jpeg.data(), jpeg.size()) ||
                !ReadPictureFileAs("jpeg", path, &m_kPicture)) {
                Trace("engine: an embedded JPEG picture could not be read; the image stays empty");
            }
            if (!path.empty()) {
                std::remove(path.c_str());
            }
        }
        return true;
    }
    uint32_t width = 0, height = 0, format = 0, dpiX = 0, dpiY = 0;
    uint16_t alignRows = 0;
    bool present = false;
    stream.ReadU32(width);
    stream.ReadU32(height);
    stream.ReadU32(format);
    stream.ReadU16(alignRows);
    stream.ReadU32(dpiX);
    stream.ReadU32(dpiY);
    stream.ReadPresence(present);
    if (stream.Failed()) {
        return false;
    }
    m_kPicture.alignRows = alignRows != 0 ? 1 : 0;
    if (present) {
        // Width is capped at INT32_MAX / 4, so width times four bytes per pixel fits in 32 bits.
        if (!IsPictureFormat(static_cast<int32_t>(format)) || width < 1 || height < 1 ||
            width > INT32_MAX / 4 || height > INT32_MAX) {
            return stream.Fail("an embedded picture of impossible size or format");
        }
        int64_t stride =
            PackedStride(static_cast<int32_t>(width), static_cast<int32_t>(format), alignRows != 0);
        // Checked before Create, so the stream's length bounds the allocation; the product is
        // taken in 64 bits.
        if (static_cast<uint64_t>(stride) * height > stream.Remaining()) {
            return stream.Fail("embedded pixels run past the end of the stream");
        }
        if (!Create(static_cast<int32_t>(width), static_cast<int32_t>(height),
                    static_cast<int32_t>(format))) {
            return stream.Fail("no room for an embedded picture");
        }
        // Each row is read at the packed stride into the picture's own row spacing; a short read
        // shows in the Failed check at the end.
        for (uint32_t y = 0; y < height; ++y) {
            stream.ReadBytes(m_kPicture.pixels + static_cast<size_t>(y) * m_kPicture.stride,
                             static_cast<size_t>(stride));
        }
    }
    // The dpi values are kept as read, with no range check.
    m_kPicture.dpiX = static_cast<int32_t>(dpiX);
    m_kPicture.dpiY = static_cast<int32_t>(dpiY);
    return !stream.Failed();
}

uint32_t CImage::MemorySize() const {
    // Counts the in-memory stride, which may differ from the packed stride of the record, plus the
    // link name with one byte for its terminator.
    int64_t pixels = HasPixels() ? int64_t{m_kPicture.stride} * m_kPicture.height : 0;
    return CObject::MemorySize() + static_cast<uint32_t>(sizeof(ImageContext) + pixels) +
           static_cast<uint32_t>(m_linkFileName ? m_linkFileName->size() + 1 : 0);
}

void CImage::DescribeFields(FieldList& fields) const {
    CObject::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("link file name", m_linkFileName ? *m_linkFileName : "none (embedded)");
    fields.Add("picture", std::to_string(m_kPicture.width) + " x " +
                              std::to_string(m_kPicture.height) + " format " +
                              std::to_string(m_kPicture.format) +
                              (HasPixels() ? "" : " (no pixels)"));
    fields.Add("storage", std::to_string(m_kPicture.storage));
    fields.Add("store compressed", m_bStoreCompressed ? "true" : "false");
}

// --- CAnmImage ---

CAnmImage::CAnmImage(const CAnmImage& other) : CObject(other), m_kFrames(other.m_kFrames) {}

CAnmImage::~CAnmImage() {
    // Removes this animation's cache entry, as CImage's destructor does.
    SetLinkFileName(std::nullopt);
}

void CAnmImage::ForEachOwnReference(const std::function<void(CountedRefBase&)>& visit) {
    for (Frame& frame : m_kFrames) {
        visit(frame.m_spkImage);
    }
}

CountedRef<CAnmImage> CAnmImage::FindCached(const std::string& path) {
    return TakeFromCache<CAnmImage>(path);
}

void CAnmImage::SetLinkFileName(std::optional<std::string> path) {
    MoveInCache(this, m_linkFileName, std::move(path));
}

CObject* CAnmImage::Clone(CopyMap& copyMap) const {
    // After CObject::Clone, each frame that has an image gets the clone that copyMap yields in
    // place of the shared reference.
    auto* copy = static_cast<CAnmImage*>(CObject::Clone(copyMap));
    if (copy == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < m_kFrames.size(); ++i) {
        if (m_kFrames[i].m_spkImage) {
            copy->m_kFrames[i].m_spkImage =
                static_cast<CImage*>(m_kFrames[i].m_spkImage->Clone(copyMap));
        }
    }
    return copy;
}

bool CAnmImage::LoadFrames(const std::string& path) {
    std::vector<Frame> frames;
    // GIF is tried first. A source that does not open as GIF is read as a single picture with zero
    // delay.
    std::unique_ptr<codec::GifPic> gif;
    if (auto source = codec::OpenByteSource(path)) {
        gif = codec::GifPic::Open(std::move(source), path);
    }
    if (gif != nullptr) {
        do {
            CountedRef<CImage> image = NewObject<CImage>();
            if (!image || !image->Create(gif->width(), gif->height(), kFormatBgra32)) {
                return false;
            }
            ImageContext& picture = image->Picture();
            const std::vector<uint8_t>& rgba = gif->rgba();
            for (int y = 0; y < gif->height(); ++y) {
                const uint8_t* s = rgba.data() + static_cast<size_t>(y) * gif->width() * 4;
                uint8_t* d = picture.pixels + static_cast<size_t>(y) * picture.stride;
                for (int x = 0; x < gif->width(); ++x, s += 4, d += 4) {
                    // Reorders each pixel from R, G, B, A to the B, G, R, A of kFormatBgra32.
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                    d[3] = s[3];
                }
            }
            // Each frame is the whole screen as it stands, so it sits at 0, 0.
            frames.push_back(Frame{0, gif->frame().delay, 0, 0, 0, image});
        } while (gif->NextFrame());
    } else {
        // Not a GIF: the picture is a single frame.
        CountedRef<CImage> image = NewObject<CImage>();
        if (!image || !image->ReadPictureFile(path)) {
            return false;
        }
        frames.push_back(Frame{0, 0, 0, 0, 0, image});
    }
    // Frames are gathered in a local vector and replace m_kFrames only on success, so any failure
    // keeps the old frames.
    m_kFrames = std::move(frames);
    return true;
}

bool CAnmImage::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CObject::ReadRecord(stream, record)) {
        return false;
    }
    std::optional<std::string> link;
    if (!stream.ReadString(link)) {
        return false;
    }
    if (link) {
        std::string path = ResolveLinkedPath(*link, stream.Folder(), stream.Linked());
        if (CountedRef<CAnmImage> cached = FindCached(path)) {
            record.ReplaceObject(cached);
            return true;
        }
        // Loaded before it enters the cache, as a linked CImage is.
        if (!LoadFrames(path)) {
            ReportLoadFailure(stream.Folder(), *this, path);
        }
        SetLinkFileName(path);
        return true;
    }
    int32_t count = 0;
    // 24 is the size of one frame record, matching the per-frame size that RecordSize uses.
    stream.ReadCount(count, 24);
    m_kFrames.assign(static_cast<size_t>(count), Frame{});
    for (Frame& frame : m_kFrames) {
        stream.ReadU32(frame.m_uiValue1);
        stream.ReadI32(frame.m_iDelay);
        stream.ReadI32(frame.m_iLeft);
        stream.ReadI32(frame.m_iTop);
        stream.ReadU32(frame.m_uiValue5);
        // Links are queued in frame order; ResolveLinks takes them back in that same order, one
        // per frame.
        stream.ReadLink(record);
    }
    return !stream.Failed();
}

bool CAnmImage::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CObject::ResolveLinks(stream, record)) {
        return false;
    }
    // A linked animation's frames come from its file, not from links.
    if (!m_linkFileName) {
        for (Frame& frame : m_kFrames) {
            frame.m_spkImage = stream.ResolveLinkAs<CImage>(record);
        }
    }
    return true;
}

bool CAnmImage::RegisterForSave(CStream& stream) {
    if (!CObject::RegisterForSave(stream)) {
        return false;
    }
    // Only embedded frames are registered, matching WriteRecord, which writes frame links only
    // when there is no link file.
    if (!m_linkFileName) {
        for (const Frame& frame : m_kFrames) {
            if (frame.m_spkImage) {
                frame.m_spkImage->RegisterForSave(stream);
            }
        }
    }
    return true;
}

void CAnmImage::WriteRecord(CStream& stream) const {
    CObject::WriteRecord(stream);
    stream.WriteString(m_linkFileName);
    if (m_linkFileName) {
        return;
    }
    stream.WriteI32(static_cast<int32_t>(m_kFrames.size()));
    for (const Frame& frame : m_kFrames) {
        stream.WriteU32(frame.m_uiValue1);
        stream.WriteI32(frame.m_iDelay);
        stream.WriteI32(frame.m_iLeft);
        stream.WriteI32(frame.m_iTop);
        stream.WriteU32(frame.m_uiValue5);
        stream.WriteLink(frame.m_spkImage);
    }
}

uint32_t CAnmImage::RecordSize() const {
    if (m_linkFileName) {
        return CObject::RecordSize() + 4 + static_cast<uint32_t>(m_linkFileName->size());
    }
    // 8 covers an absent link string and the frame count; each frame adds 24 bytes.
    return CObject::RecordSize() + 8 + 24 * static_cast<uint32_t>(m_kFrames.size());
}

void CAnmImage::DescribeFields(FieldList& fields) const {
    CObject::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("link file name", m_linkFileName ? *m_linkFileName : "none");
    fields.Add("frames", std::to_string(m_kFrames.size()));
    for (size_t i = 0; i < m_kFrames.size(); ++i) {
        const Frame& f = m_kFrames[i];
        fields.Add("frame " + std::to_string(i),
                   "delay " + std::to_string(f.m_iDelay) + " at (" + std::to_string(f.m_iLeft) +
                       ", " + std::to_string(f.m_iTop) + ") " + LinkName(f.m_spkImage));
    }
}

// --- CSprite ---

void CSprite::ForEachOwnReference(const std::function<void(CountedRefBase&)>& visit) {
    visit(m_spkImage);
}

CObject* CSprite::Clone(CopyMap& copyMap) const {
    auto* copy = static_cast<CSprite*>(CObject::Clone(copyMap));
    if (copy != nullptr && m_spkImage) {
        copy->m_spkImage = static_cast<CImage*>(m_spkImage->Clone(copyMap));
    }
    return copy;
}

bool CSprite::ReadRecord(CStream& stream, LinkRecord& record) {
    if (!CObject::ReadRecord(stream, record)) {
        return false;
    }
    // The field order matches WriteRecord: link, two values, the flag, then the third value.
    stream.ReadLink(record);
    stream.ReadU32(m_uiValue1);
    stream.ReadU32(m_uiValue2);
    stream.ReadBool(m_bFlag);
    stream.ReadU32(m_uiValue3);
    return !stream.Failed();
}

bool CSprite::ResolveLinks(CStream& stream, LinkRecord& record) {
    if (!CObject::ResolveLinks(stream, record)) {
        return false;
    }
    // Takes the link queued by ReadRecord; the result may be empty.
    m_spkImage = stream.ResolveLinkAs<CImage>(record);
    return true;
}

bool CSprite::RegisterForSave(CStream& stream) {
    if (!CObject::RegisterForSave(stream)) {
        return false;
    }
    if (m_spkImage) {
        m_spkImage->RegisterForSave(stream);
    }
    return true;
}

void CSprite::WriteRecord(CStream& stream) const {
    CObject::WriteRecord(stream);
    stream.WriteLink(m_spkImage);
    stream.WriteU32(m_uiValue1);
    stream.WriteU32(m_uiValue2);
    stream.WriteBool(m_bFlag);
    stream.WriteU32(m_uiValue3);
}

uint32_t CSprite::RecordSize() const {
    // 17 covers the link, three 32-bit values and the one-byte flag.
    return CObject::RecordSize() + 17;
}

void CSprite::DescribeFields(FieldList& fields) const {
    CObject::DescribeFields(fields);
    fields.Begin(kClass.name);
    fields.Add("m_spkImage", LinkName(m_spkImage));
    char values[64];
    // 64 bytes hold three 10-digit values, "false" and the spaces with room to spare.
    std::snprintf(values, sizeof values, "%u %u %s %u", m_uiValue1, m_uiValue2,
                  m_bFlag ? "true" : "false", m_uiValue3);
    fields.Add("values", values);
}

}  // namespace zo
