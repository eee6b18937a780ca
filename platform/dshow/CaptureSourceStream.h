#pragma once

#include <string>

#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/Source.h"

namespace zo {

// The output pin of a camera: a source stream that clients find as a capture
// pin. It answers IKsPropertySet with the capture pin category (and takes no
// property settings) and IAMStreamConfig, whose format calls each camera
// defines. Its samples follow one another without gaps: each starts where the
// one before it ended, counted from the start of the stream.
class CaptureSourceStream : public CSourceStream, public IAMStreamConfig, public IKsPropertySet {
public:
    CaptureSourceStream(CSource* filter, std::string name);

    HRESULT QueryInterface(const IID& iid, void** out) override {
        return CSourceStream::QueryInterface(iid, out);
    }
    std::uint32_t AddRef() override { return CSourceStream::AddRef(); }
    std::uint32_t Release() override { return CSourceStream::Release(); }

    // IKsPropertySet
    HRESULT Set(const Guid& set, std::uint32_t id, void* instance, std::uint32_t instanceSize,
                void* data, std::uint32_t dataSize) final;
    HRESULT Get(const Guid& set, std::uint32_t id, void* instance, std::uint32_t instanceSize,
                void* data, std::uint32_t dataSize, std::uint32_t* returned) final;
    HRESULT QuerySupported(const Guid& set, std::uint32_t id, std::uint32_t* support) final;

protected:
    void* FindInterface(const IID& iid) override;

    // For the streaming thread: the next sample's times start again at 0 (as
    // streaming starts), and a sample is given the `frameTime` (100-ns units)
    // that follows the one before.
    void RestartSampleTimes() { nextSampleTime_ = 0; }
    void StampSample(IMediaSample* sample, REFERENCE_TIME frameTime);

private:
    REFERENCE_TIME nextSampleTime_ = 0;
};

}  // namespace zo
