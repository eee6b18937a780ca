#pragma once

#include <functional>

#include "platform/dshow/BasePin.h"

namespace zo {

// A rendering filter with one input pin "In" that hands every sample it
// receives to a callback, on the upstream filter's streaming thread. It
// accepts the types the acceptor says yes to; it proposes none, so the
// upstream pin's types decide. The end of a capture client's graph.
class SampleSink final : public CBaseFilter {
public:
    using Acceptor = std::function<bool(const CMediaType&)>;
    using Callback = std::function<void(IMediaSample*, const CMediaType&)>;

    static inline constexpr CLSID kClsid =
        Guid::FromLiteral("3F0E9C24-5A41-4D2B-8C8E-51B7D4A20C11");

    SampleSink(Acceptor accept, Callback callback);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    // The input pin, for connecting.
    IPin* InputPin() { return &pin_; }

private:
    class InputPinImpl final : public CBaseInputPin {
    public:
        explicit InputPinImpl(SampleSink* sink);
        HRESULT CheckMediaType(const CMediaType* type) override;
        HRESULT Receive(IMediaSample* sample) override;

    private:
        SampleSink* sink_;
    };

    ~SampleSink() override = default;

    Acceptor accept_;
    Callback callback_;
    InputPinImpl pin_;
};

}  // namespace zo
