/*
 * Implements the media type enumerator and PinsOf. Next hands out new copies made by
 * CreateMediaType, which the caller then owns; Next, Skip and Reset share one cursor, next_, over
 * the snapshot taken at construction.
 */
#include "platform/dshow/Enumerators.h"

namespace zo {

HRESULT MediaTypeEnumerator::Next(std::uint32_t count, AM_MEDIA_TYPE** out,
                                  std::uint32_t* fetched) {
    if (out == nullptr)
        return E_POINTER;
    std::uint32_t given = 0;
    while (given < count && next_ < types_.size()) {
        // A failed copy ends the call early: the cursor stays on that type, fetched counts only
        // the copies made, and the answer is S_FALSE.
        out[given] = CreateMediaType(&types_[next_]);
        if (out[given] == nullptr)
            break;
        ++given;
        ++next_;
    }
    if (fetched != nullptr)
        *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnumerator::Skip(std::uint32_t count) {
    // Skipping past the end clamps the cursor: with 3 types and the cursor at 2, Skip(5) makes 7,
    // which is above 3, so the cursor becomes 3 and S_FALSE is returned.
    next_ += count;
    if (next_ <= types_.size())
        return S_OK;
    next_ = types_.size();
    return S_FALSE;
}

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> enumerator;
    if (filter == nullptr || Failed(filter->EnumPins(enumerator.Put())))
        return pins;
    IPin* pin = nullptr;
    // Adopt takes over the reference Next added to each pin.
    while (enumerator->Next(1, &pin, nullptr) == S_OK)
        pins.push_back(ComPtr<IPin>::Adopt(pin));
    return pins;
}

HRESULT MediaTypeEnumerator::Reset() {
    next_ = 0;
    return S_OK;
}

}  // namespace zo
