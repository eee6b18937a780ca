#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Stream.h"
#include "picture/ImageContext.h"

namespace zo {

// A picture object: an ImageContext with a name. It is stored in a stream
// either as a link to a picture file (when it has a link file name) or
// embedded, as JPEG data (store compressed, the default) or raw pixels.
//
// Images loaded from linked files are kept in a process-wide cache under
// their path, so each picture file is loaded once: a second stream that links
// the same file gets the same CImage. An image leaves the cache when it is
// destroyed or its link file name changes.
//
// The cache is locked and an image is loaded before it enters it, so streams
// read on different threads may share one; the shared image is then used by
// several threads at once and must only be read. Whoever changes a linked
// image's pixels (FillRect, an animation controller on it) makes that change
// for every scene that links the file, and must keep those scenes on one
// thread or give the image a link file name of its own first.
//
// Picture files are read and written with ImageMagick. A file read gives a
// picture of format 0 (blue, green, red, alpha; alpha 255 where the file has
// none). Only pictures of formats 0 and 1 can be written to files.
class CImage : public CObject {
    ZO_DECLARE_CLASS()

public:
    // `storage` is the ImageContext storage kind of the pixels (0 heap,
    // 1 picture pool); the registry's factory gives 0.
    explicit CImage(uint16_t storage = kStorageOwned);
    // Copies the name and the picture into pixels of its own, in the storage
    // kind given; no link file name, store compressed, no JPEG data.
    CImage(const CImage& other, uint16_t storage);
    CImage(const CImage& other) : CImage(other, kStorageOwned) {}
    ~CImage() override;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t MemorySize() const override;
    // Prepares the JPEG data of an embedded compressed image (the writer asks
    // for the size before it writes), so it is counted exactly.
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    // A zero-filled picture of that size and format (see pictureCreate).
    bool Create(int32_t width, int32_t height, int32_t format);
    void FreePicture();
    // Fills a rectangle (clipped to the picture) with a colour given as
    // 0xAARRGGBB; formats 0, 1 and 2.
    bool FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb);
    // Makes this picture a copy of another's (size, format, pixels).
    bool CopyFrom(const CImage& other);
    // Reads a picture file into this image; false leaves it unchanged.
    bool ReadPictureFile(const std::string& path);
    // Writes the picture to a file whose type follows its extension;
    // `quality` 1 to 100 for lossy types. GIF files get a 256-colour palette.
    bool WritePictureFile(const std::string& path, int quality) const;

    // The picture file this image came from; null for an embedded image.
    // Setting it moves the image in the cache; null takes it out.
    const std::optional<std::string>& LinkFileName() const { return m_linkFileName; }
    void SetLinkFileName(std::optional<std::string> path);

    // The picture. Use Create/FreePicture or the picture routines on it.
    ImageContext& Picture() { return m_kPicture; }
    const ImageContext& Picture() const { return m_kPicture; }
    bool HasPixels() const;

    // Whether an embedded image is stored as JPEG data (or as raw pixels).
    bool StoreCompressed() const { return m_bStoreCompressed; }
    void SetStoreCompressed(bool compressed) { m_bStoreCompressed = compressed; }

    // The cached image for a path, or null. The reference is taken under the
    // cache's lock, so the image cannot be destroyed before the caller has it.
    static CountedRef<CImage> FindCached(const std::string& path);

private:
    // Makes the JPEG data for a save; false when it cannot.
    bool PrepareJpeg() const;

    bool m_bStoreCompressed = true;
    std::optional<std::string> m_linkFileName;
    ImageContext m_kPicture{};
    // Between RecordSize and WriteRecord of one save only.
    mutable uint32_t m_uiJpegBytes = 0;
    mutable std::vector<uint8_t> m_jpegData;
    // Set by RecordSize when a compressed image cannot be made into JPEG
    // data: the pixels are written raw rather than lost.
    mutable bool m_bWriteRaw = false;
};

// An animated image: a link to an animated picture file (GIF), with a cache
// of its own, or a list of frames laid one after another.
class CAnmImage : public CObject {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

public:
    struct Frame {
        uint32_t m_uiValue1 = 0;  // stored and copied; not interpreted
        int32_t m_iDelay = 0;     // hundredths of a second
        int32_t m_iLeft = 0;
        int32_t m_iTop = 0;
        uint32_t m_uiValue5 = 0;  // stored and copied; not interpreted
        CountedRef<CImage> m_spkImage;
    };

    CAnmImage() = default;
    // Shares the frame images; Clone copies them through the copy map.
    CAnmImage(const CAnmImage& other);
    ~CAnmImage() override;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    // Reads the frames of an animated GIF (any other picture file gives one
    // frame); false leaves the frames unchanged.
    bool LoadFrames(const std::string& path);

    const std::optional<std::string>& LinkFileName() const { return m_linkFileName; }
    void SetLinkFileName(std::optional<std::string> path);
    // As CImage::FindCached, from the cache of animated images.
    static CountedRef<CAnmImage> FindCached(const std::string& path);

    const std::vector<Frame>& Frames() const { return m_kFrames; }
    void SetFrames(std::vector<Frame> frames) { m_kFrames = std::move(frames); }
    void AddFrame(Frame frame) { m_kFrames.push_back(std::move(frame)); }

private:
    std::vector<Frame> m_kFrames;
    std::optional<std::string> m_linkFileName;
};

// An image with placement values that this engine stores and copies.
class CSprite : public CObject {
    ZO_DECLARE_CLASS()
    ZO_DECLARE_REFERENCES()

public:
    CSprite() = default;
    CSprite(const CSprite&) = default;

    CObject* CreateCopy() const override;
    CObject* Clone(CopyMap& copyMap) const override;
    bool ReadRecord(CStream& stream, LinkRecord& record) override;
    bool ResolveLinks(CStream& stream, LinkRecord& record) override;
    bool RegisterForSave(CStream& stream) override;
    void WriteRecord(CStream& stream) const override;
    void WritePage(std::string& page, int border) const override;
    uint32_t RecordSize() const override;
    void DescribeFields(FieldList& fields) const override;

    const CountedRef<CImage>& Image() const { return m_spkImage; }
    void SetImage(CountedRef<CImage> image) { m_spkImage = std::move(image); }
    // Placement values, stored and copied; not interpreted.
    uint32_t Value1() const { return m_uiValue1; }
    void SetValue1(uint32_t value) { m_uiValue1 = value; }
    uint32_t Value2() const { return m_uiValue2; }
    void SetValue2(uint32_t value) { m_uiValue2 = value; }
    bool Flag() const { return m_bFlag; }
    void SetFlag(bool flag) { m_bFlag = flag; }
    uint32_t Value3() const { return m_uiValue3; }
    void SetValue3(uint32_t value) { m_uiValue3 = value; }

private:
    CountedRef<CImage> m_spkImage;
    uint32_t m_uiValue1 = 0;
    uint32_t m_uiValue2 = 0;
    bool m_bFlag = false;
    uint32_t m_uiValue3 = 0;
};

// Where a stored link file name is found, for a stream read from `folder`.
// The name may come from Windows: "\" and "/" both separate its parts.
//  - A relative name ("skin.bmp", ".\skin.bmp", "maps\skin.bmp"): a bare
//    name is looked for in the folder; otherwise the part after its first
//    separator is.
//  - An absolute name (a drive "C:...", a network "\\host\...", or a path
//    from "/"): with LinkedFiles::Anywhere the file itself when it exists;
//    otherwise the file of the same name (the part after its last separator)
//    in the folder.
// With LinkedFiles::InFolder a relative name that climbs out with ".." is
// also reduced to its last part, so the path always lies in the folder.
std::string ResolveLinkedPath(const std::string& stored, const std::string& folder,
                              LinkedFiles linked = LinkedFiles::InFolder);

}  // namespace zo
