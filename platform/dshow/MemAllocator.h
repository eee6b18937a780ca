#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/dshow/SampleInterfaces.h"

namespace zo {

class CMemAllocator;

// A sample of a CMemAllocator. Its count of references is its own; when it
// falls to zero the sample goes back to the allocator's free list.
class CMediaSample final : public IMediaSample {
public:
    CMediaSample(CMemAllocator* allocator, std::int32_t size, std::int32_t align,
                 std::int32_t prefix);
    ~CMediaSample() override = default;

    HRESULT QueryInterface(const IID& iid, void** out) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT GetPointer(std::uint8_t** buffer) override;
    std::int32_t GetSize() override { return size_; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* end) override;
    HRESULT IsSyncPoint() override { return syncPoint_ ? S_OK : S_FALSE; }
    HRESULT SetSyncPoint(bool sync) override;
    HRESULT IsPreroll() override { return preroll_ ? S_OK : S_FALSE; }
    HRESULT SetPreroll(bool preroll) override;
    std::int32_t GetActualDataLength() override { return actualLength_; }
    HRESULT SetActualDataLength(std::int32_t length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
    HRESULT SetDiscontinuity(bool discontinuity) override;

    // Clears times, flags and type before the sample is handed out again.
    void Recycle();
    bool HasBuffer() const { return data_ != nullptr; }

private:
    CMemAllocator* allocator_;
    std::unique_ptr<std::uint8_t[]> block_;
    std::uint8_t* data_ = nullptr;
    std::int32_t size_;
    std::int32_t actualLength_;
    std::atomic<std::uint32_t> references_{0};
    bool timeValid_ = false;
    bool stopValid_ = false;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME end_ = 0;
    bool syncPoint_ = false;
    bool preroll_ = false;
    bool discontinuity_ = false;
    std::unique_ptr<CMediaType> mediaType_;
};

// An allocator of samples in plain memory.
class CMemAllocator final : public ComObject<IMemAllocator> {
public:
    HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request,
                          ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    // Blocks until a sample is free or the allocator is decommitted.
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                      std::uint32_t flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

private:
    ~CMemAllocator() override = default;

    std::mutex mutex_;
    std::condition_variable freed_;
    ALLOCATOR_PROPERTIES properties_{};
    bool committed_ = false;
    int outstanding_ = 0;
    std::vector<std::unique_ptr<CMediaSample>> samples_;
    std::vector<CMediaSample*> free_;
};

}  // namespace zo
