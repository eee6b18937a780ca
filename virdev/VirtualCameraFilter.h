#pragma once

#include "platform/dshow/Source.h"

namespace zo {

class CaptureStream;

// The virtual camera "ZoRazAro": a source filter with the one pin "Capture".
// A query for IAMStreamConfig on the filter is answered by the pin.
class VirtualCameraFilter final : public CSource {
public:
    static constexpr CLSID kClsid = Guid::FromLiteral("0D04D564-08A6-4763-992F-F61D7A324ADF");
    static constexpr const char* kName = "ZoRazAro";
    static constexpr const char* kPinName = "Capture";

    // The class factory's creation function: the filter with one reference, or
    // null with E_OUTOFMEMORY.
    static IUnknown* CreateInstance(HRESULT* result);

    VirtualCameraFilter();

    CaptureStream* Stream();

protected:
    void* FindInterface(const IID& iid) override;

private:
    ~VirtualCameraFilter() override = default;
};

}  // namespace zo
