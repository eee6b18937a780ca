/*
 * Runs a fixed pool of samples in plain memory. SetProperties records the counts and sizes, Commit
 * builds the pool, and GetBuffer hands out free samples. A sample whose reference count falls to
 * zero comes back through ReleaseBuffer. mutex_ guards the pool state, and freed_ wakes waiters
 * when a sample returns or on Decommit. Decommit frees nothing; it only makes waiting and later
 * GetBuffer calls fail. SetProperties must come before Commit, and Commit before GetBuffer.
 */
#include "platform/dshow/MemAllocator.h"

#include <new>

#include "platform/dshow/MediaType.h"

namespace zo {

CMediaSample::CMediaSample(CMemAllocator* allocator, std::int32_t size, std::int32_t align,
                           std::int32_t prefix)
    : allocator_(allocator), size_(size), actualLength_(size) {
    // Extra prefix + align bytes leave room to skip the prefix and round up. With align 16 and the
    // block at an address ending in 8, data_ moves 8 bytes forward. If the allocation fails, data_
    // stays null and HasBuffer reports it.
    std::size_t total = static_cast<std::size_t>(size) + prefix + align;
    block_.reset(new (std::nothrow) std::uint8_t[total]);
    if (block_) {
        auto address = reinterpret_cast<std::uintptr_t>(block_.get()) + prefix;
        address = (address + align - 1) / align * align;
        data_ = reinterpret_cast<std::uint8_t*>(address);
    }
}

HRESULT CMediaSample::QueryInterface(const IID& iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    if (iid == IUnknown::kIid || iid == IMediaSample::kIid) {
        *out = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t CMediaSample::AddRef() {
    return ++references_;
}

// At zero the sample is not deleted; it goes back to the allocator, whose samples_ owns it.
std::uint32_t CMediaSample::Release() {
    std::uint32_t left = --references_;
    if (left == 0)
        allocator_->ReleaseBuffer(this);
    return left;
}

HRESULT CMediaSample::GetPointer(std::uint8_t** buffer) {
    if (buffer == nullptr)
        return E_POINTER;
    *buffer = data_;
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (start == nullptr || end == nullptr)
        return E_POINTER;
    if (!timeValid_)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    *end = stopValid_ ? end_ : start_ + 1;
    return stopValid_ ? S_OK : VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* end) {
    // A null start marks both times unset, even when end is given; end is still stored.
    timeValid_ = start != nullptr;
    stopValid_ = start != nullptr && end != nullptr;
    if (start != nullptr)
        start_ = *start;
    if (end != nullptr)
        end_ = *end;
    return S_OK;
}

HRESULT CMediaSample::SetSyncPoint(bool sync) {
    syncPoint_ = sync;
    return S_OK;
}

HRESULT CMediaSample::SetPreroll(bool preroll) {
    preroll_ = preroll;
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(std::int32_t length) {
    // The length must lie in 0..size_.
    if (length < 0 || length > size_)
        return VFW_E_BUFFER_OVERFLOW;
    actualLength_ = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (type == nullptr)
        return E_POINTER;
    *type = nullptr;
    if (!mediaType_)
        return S_FALSE;
    *type = CreateMediaType(mediaType_.get());
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        mediaType_.reset();
        return S_OK;
    }
    mediaType_.reset(new (std::nothrow) CMediaType(*type));
    return mediaType_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetDiscontinuity(bool discontinuity) {
    discontinuity_ = discontinuity;
    return S_OK;
}

void CMediaSample::Recycle() {
    // Called by GetBuffer so that each hand-out starts with no times, flags or type and a full
    // data length.
    timeValid_ = stopValid_ = false;
    syncPoint_ = preroll_ = discontinuity_ = false;
    actualLength_ = size_;
    mediaType_.reset();
}

HRESULT CMemAllocator::SetProperties(const ALLOCATOR_PROPERTIES* request,
                                     ALLOCATOR_PROPERTIES* actual) {
    if (request == nullptr || actual == nullptr)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    // Changes are refused while committed or while samples are out, since clearing samples_ would
    // leave those samples dangling.
    if (committed_)
        return VFW_E_ALREADY_COMMITTED;
    if (outstanding_ > 0)
        return VFW_E_BUFFERS_OUTSTANDING;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbAlign < 0 ||
        request->cbPrefix < 0) {
        return E_INVALIDARG;
    }
    properties_ = *request;
    // Alignment 0 means none and becomes 1; any other value must be a power of two.
    if (properties_.cbAlign == 0)
        properties_.cbAlign = 1;
    if ((properties_.cbAlign & (properties_.cbAlign - 1)) != 0)
        return E_INVALIDARG;
    // Dropping the old pool makes the next Commit build samples of the new size.
    samples_.clear();
    free_.clear();
    *actual = properties_;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    if (properties == nullptr)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    *properties = properties_;
    return S_OK;
}

HRESULT CMemAllocator::Commit() {
    std::lock_guard lock(mutex_);
    // A second Commit is a no-op.
    if (committed_)
        return S_OK;
    if (properties_.cBuffers == 0)
        return VFW_E_SIZENOTSET;
    // Samples are built only when the pool is empty, so Commit after Decommit reuses them. If any
    // buffer fails to allocate, the whole pool is dropped.
    if (samples_.empty()) {
        for (int i = 0; i < properties_.cBuffers; ++i) {
            auto sample = std::make_unique<CMediaSample>(this, properties_.cbBuffer,
                                                         properties_.cbAlign, properties_.cbPrefix);
            if (!sample->HasBuffer()) {
                samples_.clear();
                free_.clear();
                return E_OUTOFMEMORY;
            }
            free_.push_back(sample.get());
            samples_.push_back(std::move(sample));
        }
    }
    committed_ = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit() {
    std::lock_guard lock(mutex_);
    // Outstanding samples are neither waited for nor freed; they can still come back through
    // ReleaseBuffer.
    committed_ = false;
    freed_.notify_all();
    return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* /*start*/,
                                 REFERENCE_TIME* /*end*/, std::uint32_t /*flags*/) {
    if (sample == nullptr)
        return E_POINTER;
    *sample = nullptr;
    std::unique_lock lock(mutex_);
    // Wakes when a sample is free or when the allocator is decommitted; decommitting wins even if
    // free samples remain.
    freed_.wait(lock, [this] { return !committed_ || !free_.empty(); });
    if (!committed_)
        return VFW_E_NOT_COMMITTED;
    // Takes the most recently returned sample.
    CMediaSample* taken = free_.back();
    free_.pop_back();
    ++outstanding_;
    taken->Recycle();
    // Takes the sample's count from 0 to 1, so the caller's final Release returns it.
    taken->AddRef();
    // Each sample out keeps its allocator alive until it comes back.
    AddRef();
    *sample = taken;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (sample == nullptr)
        return E_POINTER;
    {
        std::lock_guard lock(mutex_);
        // notify_one wakes a single waiter, since only one sample came back.
        free_.push_back(static_cast<CMediaSample*>(sample));
        --outstanding_;
        freed_.notify_one();
    }
    // Releasing after the lock is dropped keeps the mutex alive if this was the allocator's last
    // reference.
    Release();
    return S_OK;
}

}  // namespace zo
