#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/CaptureInterfaces.h"

namespace zo {

// The capture graph builder over one filter graph. Pins are told apart by the
// category their IKsPropertySet reports (a pin without one has no category)
// and by the major type of the types they propose (a pin proposing none
// matches any type). One thread at a time.
class CaptureGraphBuilder final : public ComObject<ICaptureGraphBuilder2> {
public:
    HRESULT SetFiltergraph(IGraphBuilder* graph) override;
    HRESULT GetFiltergraph(IGraphBuilder** graph) override;
    HRESULT RenderStream(const Guid* category, const Guid* type, IUnknown* source,
                         IBaseFilter* intermediate, IBaseFilter* renderer) override;
    HRESULT FindInterface(const Guid* category, const Guid* type, IBaseFilter* filter,
                          const IID& iid, void** out) override;

private:
    ~CaptureGraphBuilder() override = default;

    ComPtr<IGraphBuilder> graph_;
};

// The category a pin reports through IKsPropertySet, or GUID_NULL.
Guid PinCategory(IPin* pin);

// The first output pin of `filter` of that category and major type (null:
// any); with `unconnected` only a pin that is not connected.
ComPtr<IPin> FindOutputPin(IBaseFilter* filter, const Guid* category, const Guid* type,
                           bool unconnected);

// Answers the pin-category property of a capture pin for IKsPropertySet::Get
// and QuerySupported (both with a null `data` ask only about support).
HRESULT GetPinCategoryProperty(const Guid& set, std::uint32_t id, void* data,
                               std::uint32_t dataSize, std::uint32_t* returned,
                               const Guid& category);
HRESULT QueryPinCategorySupport(const Guid& set, std::uint32_t id, std::uint32_t* support);

}  // namespace zo
