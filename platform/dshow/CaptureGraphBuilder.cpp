/*
 * Picks and connects pins of capture filters for a capture graph builder. Pins are chosen by
 * direction, connection state, pin category read through IKsPropertySet, and proposed major type.
 * RenderStream connects a source pin, optionally through an intermediate filter, to a given
 * renderer or to a video renderer it creates and adds to the graph; FindInterface looks for an
 * interface on a filter or its pins. GetPinCategoryProperty and QueryPinCategorySupport answer the
 * pin-category property for pins that report a fixed category, and SetFiltergraph must have been
 * called before RenderStream.
 */
#include "platform/dshow/CaptureGraphBuilder.h"

#include <cstring>

#include "platform/com/Runtime.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/VideoRenderer.h"

namespace zo {

namespace {

bool ProposesMajorType(IPin* pin, const Guid& major) {
    ComPtr<IEnumMediaTypes> types;
    if (Failed(pin->EnumMediaTypes(types.Put())))
        return true;
    AM_MEDIA_TYPE* type = nullptr;
    bool any = false;
    bool found = false;
    while (!found && types->Next(1, &type, nullptr) == S_OK) {
        any = true;
        found = type->majortype == major;
        DeleteMediaType(type);
    }
    return found || !any;
}

// The first pin of that direction (and, if asked, not connected) that `fits`.
template <class Fits>
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted, bool unconnected, Fits fits) {
    for (ComPtr<IPin>& pin : PinsOf(filter)) {
        PIN_DIRECTION direction;
        ComPtr<IPin> peer;
        // ConnectedTo returning S_OK means the pin is connected, so it is skipped when an
        // unconnected pin is wanted.
        if (Failed(pin->QueryDirection(&direction)) || direction != wanted ||
            (unconnected && pin->ConnectedTo(peer.Put()) == S_OK) || !fits(pin.Get())) {
            continue;
        }
        return pin;
    }
    return {};
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted, bool unconnected) {
    // Every pin of the direction fits.
    return FirstPin(filter, wanted, unconnected, [](IPin*) { return true; });
}

}  // namespace

Guid PinCategory(IPin* pin) {
    auto properties = ComPtr<IPin>(pin).As<IKsPropertySet>();
    Guid category = GUID_NULL;
    std::uint32_t returned = 0;
    // No IKsPropertySet, a failing Get or a reply of the wrong size all yield GUID_NULL.
    if (!properties ||
        Failed(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                               sizeof category, &returned)) ||
        returned != sizeof category) {
        return GUID_NULL;
    }
    return category;
}

ComPtr<IPin> FindOutputPin(IBaseFilter* filter, const Guid* category, const Guid* type,
                           bool unconnected) {
    return FirstPin(filter, PINDIR_OUTPUT, unconnected, [&](IPin* pin) {
        return (category == nullptr || PinCategory(pin) == *category) &&
               (type == nullptr || ProposesMajorType(pin, *type));
    });
}

HRESULT GetPinCategoryProperty(const Guid& set, std::uint32_t id, void* data,
                               std::uint32_t dataSize, std::uint32_t* returned,
                               const Guid& category) {
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    // Data may be null to ask only for the size, which then succeeds after filling returned; both
    // null is refused.
    if (data == nullptr && returned == nullptr)
        return E_POINTER;
    if (returned != nullptr)
        *returned = sizeof(Guid);
    if (data == nullptr)
        return S_OK;
    // returned is already set when a too-small buffer is refused, so the caller still learns the
    // size needed.
    if (dataSize < sizeof(Guid))
        return E_UNEXPECTED;
    std::memcpy(data, &category, sizeof(Guid));
    return S_OK;
}

HRESULT QueryPinCategorySupport(const Guid& set, std::uint32_t id, std::uint32_t* support) {
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    // The category can only be read, not set.
    if (support != nullptr)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

HRESULT CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph) {
    if (graph == nullptr)
        return E_POINTER;
    // The graph can be set only once; a second call fails with E_UNEXPECTED.
    if (graph_)
        return E_UNEXPECTED;
    graph_ = ComPtr<IGraphBuilder>(graph);
    return S_OK;
}

HRESULT CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** graph) {
    if (graph == nullptr)
        return E_POINTER;
    return CopyOut(graph_.Get(), graph);
}

HRESULT CaptureGraphBuilder::RenderStream(const Guid* category, const Guid* type, IUnknown* source,
                                          IBaseFilter* intermediate, IBaseFilter* renderer) {
    if (source == nullptr)
        return E_POINTER;
    if (!graph_)
        return E_UNEXPECTED;

    HRESULT found = S_OK;
    // A source that is itself a pin is used as it is, without checking category or type.
    ComPtr<IPin> output = ComPtr<IUnknown>(source).As<IPin>();
    if (!output) {
        auto filter = ComPtr<IUnknown>(source).As<IBaseFilter>();
        if (!filter)
            return E_NOINTERFACE;
        output = FindOutputPin(filter.Get(), category, type, true);
        // Without a preview pin the capture pin shows the picture.
        if (!output && category != nullptr && *category == PIN_CATEGORY_PREVIEW) {
            output = FindOutputPin(filter.Get(), &PIN_CATEGORY_CAPTURE, type, true);
            // Remembered as a success code and returned only if the connection below succeeds.
            found = VFW_S_NOPREVIEWPIN;
        }
        if (!output)
            return E_FAIL;
    }

    ComPtr<IBaseFilter> target(renderer);
    // made records that the renderer was created here, so a failed connection can remove it.
    const bool made = !target;
    if (made) {
        // The created renderer is a video renderer, so another requested type is refused.
        if (type != nullptr && *type != MEDIATYPE_Video)
            return E_INVALIDARG;
        HRESULT result = CoCreateInstance(CLSID_VideoRenderer, target);
        if (Failed(result))
            return result;
        result = graph_->AddFilter(target.Get(), kDefaultRendererName);
        if (Failed(result))
            return result;
    }
    auto connect = [&]() -> HRESULT {
        if (intermediate != nullptr) {
            ComPtr<IPin> in = FirstPin(intermediate, PINDIR_INPUT, true);
            if (!in)
                return E_FAIL;
            HRESULT result = graph_->Connect(output.Get(), in.Get());
            if (Failed(result))
                return result;
            // After the intermediate's first unconnected input is connected, its first unconnected
            // output becomes the pin connected to the target.
            output = FirstPin(intermediate, PINDIR_OUTPUT, true);
            if (!output)
                return E_FAIL;
        }
        ComPtr<IPin> in = FirstPin(target.Get(), PINDIR_INPUT, true);
        return in ? graph_->Connect(output.Get(), in.Get()) : E_FAIL;
    };
    HRESULT result = connect();
    if (Failed(result)) {
        // A renderer made for this stream does not stay behind without it.
        if (made)
            graph_->RemoveFilter(target.Get());
        return result;
    }
    return found;
}

HRESULT CaptureGraphBuilder::FindInterface(const Guid* category, const Guid* type,
                                           IBaseFilter* filter, const IID& iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (filter == nullptr)
        return E_POINTER;
    if (category == nullptr) {
        // Without a category the filter itself is asked first, then each of its pins in order, of
        // either direction.
        if (Succeeded(filter->QueryInterface(iid, out)))
            return S_OK;
        for (const ComPtr<IPin>& pin : PinsOf(filter)) {
            if (Succeeded(pin->QueryInterface(iid, out)))
                return S_OK;
        }
        return E_NOINTERFACE;
    }
    // With a category only the first matching output pin is asked, connected or not.
    ComPtr<IPin> pin = FindOutputPin(filter, category, type, false);
    if (!pin)
        return E_NOINTERFACE;
    return Succeeded(pin->QueryInterface(iid, out)) ? S_OK : E_NOINTERFACE;
}

}  // namespace zo
