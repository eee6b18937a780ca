#pragma once

#include <cstdint>

#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/MediaType.h"

namespace zo {

inline constexpr Guid AMPROPSETID_Pin = Guid::FromLiteral("9B00F101-1567-11D1-B3F1-00AA003761C5");
inline constexpr Guid PIN_CATEGORY_CAPTURE =
    Guid::FromLiteral("FB6C4281-0353-11D1-905F-0000C0CC16BA");
inline constexpr Guid PIN_CATEGORY_PREVIEW =
    Guid::FromLiteral("FB6C4282-0353-11D1-905F-0000C0CC16BA");
inline constexpr std::uint32_t AMPROPERTY_PIN_CATEGORY = 0;
inline constexpr std::uint32_t KSPROPERTY_SUPPORT_GET = 1;
inline constexpr std::uint32_t KSPROPERTY_SUPPORT_SET = 2;

struct SIZE {
    std::int32_t cx, cy;
};

// One capability of a video capture pin, 128 bytes as its users expect.
struct VIDEO_STREAM_CONFIG_CAPS {
    Guid guid;
    std::uint32_t VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    std::int32_t CropGranularityX;
    std::int32_t CropGranularityY;
    std::int32_t CropAlignX;
    std::int32_t CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    std::int32_t OutputGranularityX;
    std::int32_t OutputGranularityY;
    std::int32_t StretchTapsX;
    std::int32_t StretchTapsY;
    std::int32_t ShrinkTapsX;
    std::int32_t ShrinkTapsY;
    std::int64_t MinFrameInterval;
    std::int64_t MaxFrameInterval;
    std::int32_t MinBitsPerSecond;
    std::int32_t MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

// Stream formats of a capture pin. Media types handed out are new copies the
// caller frees with DeleteMediaType.
class IAMStreamConfig : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("C6E13340-30AC-11D0-A18C-00A0C9118956");
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT GetNumberOfCapabilities(std::int32_t* count, std::int32_t* size) = 0;
    virtual HRESULT GetStreamCaps(std::int32_t index, AM_MEDIA_TYPE** type, std::uint8_t* caps) = 0;
};

// Properties of a pin addressed by set and id; capture pins answer the pin
// category so that clients can tell capture from preview pins.
class IKsPropertySet : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("31EFAC30-515C-11D0-A9AA-00AA0061BE93");
    virtual HRESULT Set(const Guid& set, std::uint32_t id, void* instance,
                        std::uint32_t instanceSize, void* data, std::uint32_t dataSize) = 0;
    virtual HRESULT Get(const Guid& set, std::uint32_t id, void* instance,
                        std::uint32_t instanceSize, void* data, std::uint32_t dataSize,
                        std::uint32_t* returned) = 0;
    virtual HRESULT QuerySupported(const Guid& set, std::uint32_t id, std::uint32_t* support) = 0;
};

inline constexpr CLSID CLSID_CaptureGraphBuilder2 =
    Guid::FromLiteral("BF87B6E1-8C27-11D0-B3F0-00AA003761C5");

// Builds capture graphs: finds a source's pins by category and media type,
// connects them through an intermediate filter to a renderer, and finds
// interfaces on a filter or its pins.
class ICaptureGraphBuilder2 : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("93E5A4E0-2D50-11D2-ABFA-00A0C9C6E38D");
    // The graph that later calls work in; the builder holds a reference.
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    // Connects an unconnected output pin of `source` (a filter or an output
    // pin) of that category and major type (either may be null: any) through
    // `intermediate` (may be null) to `renderer`; a null renderer means a new
    // default video renderer, added to the graph. A preview request on a
    // source without a preview pin uses its capture pin and gives
    // VFW_S_NOPREVIEWPIN.
    virtual HRESULT RenderStream(const Guid* category, const Guid* type, IUnknown* source,
                                 IBaseFilter* intermediate, IBaseFilter* renderer) = 0;
    // With a category: the interface on that output pin of `filter`; without:
    // on the filter itself, else on any of its pins. E_NOINTERFACE when none
    // answers.
    virtual HRESULT FindInterface(const Guid* category, const Guid* type, IBaseFilter* filter,
                                  const IID& iid, void** out) = 0;
};

}  // namespace zo
