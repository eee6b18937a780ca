#pragma once

#include <vector>

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/DeviceInterfaces.h"
#include "platform/dshow/PinInterfaces.h"

namespace zo {

// An enumerator over a snapshot of interface pointers (pins, devices): Next
// hands each out with a reference added.
template <class Interface, class Item>
class SnapshotEnumerator final : public ComObject<Interface> {
public:
    explicit SnapshotEnumerator(std::vector<ComPtr<Item>> items) : items_(std::move(items)) {}

    HRESULT Next(std::uint32_t count, Item** out, std::uint32_t* fetched) override {
        if (out == nullptr)
            return E_POINTER;
        std::uint32_t given = 0;
        while (given < count && next_ < items_.size()) {
            out[given] = items_[next_++].Get();
            out[given++]->AddRef();
        }
        if (fetched != nullptr)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(std::uint32_t count) override {
        next_ += count;
        if (next_ <= items_.size())
            return S_OK;
        next_ = items_.size();
        return S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }

private:
    std::vector<ComPtr<Item>> items_;
    std::size_t next_ = 0;
};

using PinEnumerator = SnapshotEnumerator<IEnumPins, IPin>;
using MonikerEnumerator = SnapshotEnumerator<IEnumMoniker, IMoniker>;

// Hands out copies of a snapshot of media types.
class MediaTypeEnumerator final : public ComObject<IEnumMediaTypes> {
public:
    explicit MediaTypeEnumerator(std::vector<CMediaType> types) : types_(std::move(types)) {}

    HRESULT Next(std::uint32_t count, AM_MEDIA_TYPE** out, std::uint32_t* fetched) override;
    HRESULT Skip(std::uint32_t count) override;
    HRESULT Reset() override;

private:
    std::vector<CMediaType> types_;
    std::size_t next_ = 0;
};

// The pins of a filter, each with a reference; empty when it lists none.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter);

}  // namespace zo
