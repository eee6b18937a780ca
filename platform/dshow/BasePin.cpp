/*
 * Implements the pin base classes: connection negotiation, interface lookup and, for output and
 * input pins, allocator agreement and sample delivery. An outgoing connection runs Connect,
 * CheckConnect, AgreeMediaType, TryTypes and then AttemptConnection, which sets the type and peer,
 * calls the peer's ReceiveConnection and then CompleteConnect; ReceiveConnection runs the same
 * checks on the other end. A failure at any step is undone through BreakConnect and by clearing
 * connected_ and mediaType_. An output pin keeps the peer's IMemInputPin from CheckConnect and
 * agrees an allocator in CompleteConnect; Active and Inactive commit and decommit it. Connect,
 * ReceiveConnection and Disconnect require the filter to be stopped and hold the filter's object
 * lock.
 */
#include "platform/dshow/BasePin.h"

#include <vector>

#include "platform/dshow/Enumerators.h"
#include "platform/dshow/MemAllocator.h"
#include "platform/trace/Trace.h"

namespace zo {

// lock_ is a reference to the filter's recursive object lock, so all pins of one filter share one
// lock and the filter must outlive the pin.
CBasePin::CBasePin(CBaseFilter* filter, std::string name, PIN_DIRECTION direction)
    : filter_(filter), lock_(filter->ObjectLock()), name_(std::move(name)), direction_(direction) {}

HRESULT CBasePin::QueryInterface(const IID& iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = FindInterface(iid);
    if (*out == nullptr)
        return E_NOINTERFACE;
    // The count raised is the filter's, through AddRef below.
    AddRef();
    return S_OK;
}

void* CBasePin::FindInterface(const IID& iid) {
    if (iid == IUnknown::kIid || iid == IPin::kIid)
        return static_cast<IPin*>(this);
    return nullptr;
}

// Counting is delegated to the owning filter, so a pin has no count of its own and lives exactly
// as long as its filter.
std::uint32_t CBasePin::AddRef() {
    return filter_->AddRef();
}
std::uint32_t CBasePin::Release() {
    return filter_->Release();
}

// The base proposes nothing: position 0 already ends the list, so EnumMediaTypes yields an empty
// enumerator unless a derived pin overrides this.
HRESULT CBasePin::GetMediaType(int /*position*/, CMediaType* /*type*/) {
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
    mediaType_ = *type;
    return S_OK;
}

// Refuses a peer of the same direction (output to output, input to input); a failing
// QueryDirection is passed through unchanged.
HRESULT CBasePin::CheckConnect(IPin* peer) {
    PIN_DIRECTION peerDirection;
    HRESULT result = peer->QueryDirection(&peerDirection);
    if (Failed(result))
        return result;
    return peerDirection == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (receivePin == nullptr)
        return E_POINTER;
    // The lock is recursive, so overrides called below, such as DecideBufferSize, may take it
    // again on this thread.
    std::lock_guard lock(lock_);
    if (connected_)
        return VFW_E_ALREADY_CONNECTED;
    if (!filter_->IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT result = CheckConnect(receivePin);
    if (Failed(result)) {
        // CheckConnect may already have set up state (the output pin's input_), so BreakConnect
        // runs even when it fails.
        BreakConnect();
        return result;
    }
    CMediaType wanted;
    // With no type given, wanted stays default-constructed and AgreeMediaType negotiates over the
    // proposals.
    if (type != nullptr)
        wanted = *type;
    result = AgreeMediaType(receivePin, &wanted);
    if (Failed(result))
        BreakConnect();
    return result;
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* wanted) {
    // A fully specified type is tried on its own, with no enumeration.
    if (wanted->IsFullySpecified())
        return AttemptConnection(receivePin, wanted);
    // Our own proposals first, then the peer's.
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    // This pin's proposals come first, then the peer's; a proposer whose enumeration fails is
    // skipped.
    for (IPin* proposer : {static_cast<IPin*>(this), receivePin}) {
        ComPtr<IEnumMediaTypes> types;
        if (Failed(proposer->EnumMediaTypes(types.Put())))
            continue;
        HRESULT result = TryTypes(receivePin, types.Get(), wanted);
        if (Succeeded(result))
            return result;
        // A specific error outranks the generic one: if our types all fail with
        // VFW_E_TYPE_NOT_ACCEPTED and none of the peer's match, that error is what Connect
        // returns.
        if (result != VFW_E_NO_ACCEPTABLE_TYPES)
            last = result;
    }
    return last;
}

HRESULT CBasePin::TryTypes(IPin* receivePin, IEnumMediaTypes* types, const CMediaType* wanted) {
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    AM_MEDIA_TYPE* type = nullptr;
    // Next returns S_FALSE at the end; each enumerated type is copied and freed at once, so
    // nothing leaks on the continue or return paths.
    while (types->Next(1, &type, nullptr) == S_OK) {
        CMediaType candidate(*type);
        DeleteMediaType(type);
        if (!wanted->MatchesPartial(candidate))
            continue;
        HRESULT result = AttemptConnection(receivePin, &candidate);
        if (Succeeded(result))
            return result;
        last = result;
    }
    return last;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    HRESULT result = CheckMediaType(type);
    // A success code other than S_OK, such as S_FALSE, counts as refusal.
    if (result != S_OK)
        return Failed(result) ? result : VFW_E_TYPE_NOT_ACCEPTED;
    result = SetMediaType(type);
    if (Failed(result))
        return result;
    // The peer is recorded before ReceiveConnection so the pin reads as connected during the
    // handshake; every failure path below clears it again.
    connected_ = ComPtr<IPin>(receivePin);
    result = receivePin->ReceiveConnection(this, type);
    if (Succeeded(result)) {
        result = CompleteConnect(receivePin);
        if (Succeeded(result))
            return S_OK;
        // The peer already accepted, so it is disconnected when our CompleteConnect fails, leaving
        // neither end half-connected.
        receivePin->Disconnect();
    }
    // BreakConnect is left to Connect, which calls it after any failure from AgreeMediaType.
    connected_.Reset();
    mediaType_.Reset();
    return result;
}

HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (connector == nullptr || type == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (connected_)
        return VFW_E_ALREADY_CONNECTED;
    if (!filter_->IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT result = CheckConnect(connector);
    if (Failed(result)) {
        BreakConnect();
        return result;
    }
    CMediaType offered(*type);
    result = CheckMediaType(&offered);
    // Any result other than S_OK from CheckMediaType becomes VFW_E_TYPE_NOT_ACCEPTED for the
    // connecting pin.
    if (result != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    result = SetMediaType(&offered);
    if (Succeeded(result)) {
        connected_ = ComPtr<IPin>(connector);
        result = CompleteConnect(connector);
        if (Succeeded(result))
            return S_OK;
        connected_.Reset();
    }
    mediaType_.Reset();
    BreakConnect();
    return result;
}

HRESULT CBasePin::Disconnect() {
    std::lock_guard lock(lock_);
    if (!filter_->IsStopped())
        return VFW_E_NOT_STOPPED;
    // Disconnecting an unconnected pin succeeds with S_FALSE and does not call BreakConnect.
    if (!connected_)
        return S_FALSE;
    BreakConnect();
    connected_.Reset();
    mediaType_.Reset();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
    if (pin == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *pin = nullptr;
    if (!connected_)
        return VFW_E_NOT_CONNECTED;
    return CopyOut(connected_.Get(), pin);
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *type = AM_MEDIA_TYPE{};
    if (!connected_)
        return VFW_E_NOT_CONNECTED;
    return CopyMediaType(type, &mediaType_);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (info == nullptr)
        return E_POINTER;
    info->pFilter = filter_;
    // The caller receives a reference to the filter in pFilter and must release it.
    filter_->AddRef();
    info->dir = direction_;
    info->achName = name_;
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (direction == nullptr)
        return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (type == nullptr)
        return E_POINTER;
    CMediaType offered(*type);
    // Any result other than S_OK maps to S_FALSE, so QueryAccept never reports a failure code for
    // a given type.
    return CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (types == nullptr)
        return E_POINTER;
    std::vector<CMediaType> snapshot;
    // The proposals are copied into a snapshot; the loop stops at the first result other than
    // S_OK, including errors.
    for (int position = 0;; ++position) {
        CMediaType type;
        if (GetMediaType(position, &type) != S_OK)
            break;
        snapshot.push_back(type);
    }
    *types = NewComObject<MediaTypeEnumerator>(std::move(snapshot));
    return *types != nullptr ? S_OK : E_OUTOFMEMORY;
}

CBaseOutputPin::CBaseOutputPin(CBaseFilter* filter, std::string name)
    : CBasePin(filter, std::move(name), PINDIR_OUTPUT) {}

HRESULT CBaseOutputPin::CheckConnect(IPin* peer) {
    HRESULT result = CBasePin::CheckConnect(peer);
    if (Failed(result))
        return result;
    // The previous attempt's interface is dropped first; a peer without IMemInputPin makes the
    // connection fail here.
    input_.Reset();
    return peer->QueryInterface(IMemInputPin::kIid, input_.PutVoid());
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* /*peer*/) {
    // allocator_ is filled only when DecideAllocator succeeds, since it detaches the candidate
    // just before returning S_OK.
    return DecideAllocator(input_.Get(), allocator_.Put());
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* input, IMemAllocator** allocator) {
    ALLOCATOR_PROPERTIES wishes{};
    // The result is ignored: a peer answering E_NOTIMPL, as the base input pin does, leaves the
    // zeroed wishes, and an alignment of 0 is raised to 1.
    input->GetAllocatorRequirements(&wishes);
    if (wishes.cbAlign == 0)
        wishes.cbAlign = 1;

    ComPtr<IMemAllocator> candidate;
    HRESULT result = input->GetAllocator(candidate.Put());
    // The peer's allocator is preferred; only if it cannot supply one is a new CMemAllocator made
    // here.
    if (Failed(result)) {
        candidate = ComPtr<IMemAllocator>::Adopt(NewComObject<CMemAllocator>());
        if (!candidate)
            return E_OUTOFMEMORY;
    }
    result = DecideBufferSize(candidate.Get(), &wishes);
    if (Failed(result))
        return result;
    // The peer is told which allocator was chosen before it is kept, with readOnly false.
    result = input->NotifyAllocator(candidate.Get(), false);
    if (Failed(result))
        return result;
    *allocator = candidate.Detach();
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (allocator_)
        allocator_->Decommit();
    allocator_.Reset();
    input_.Reset();
    return S_OK;
}

HRESULT CBaseOutputPin::Active() {
    // Committing on activation is what lets GetDeliveryBuffer hand out samples; with no allocator,
    // as when unconnected, both report VFW_E_NO_ALLOCATOR.
    return allocator_ ? allocator_->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Inactive() {
    return allocator_ ? allocator_->Decommit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample) {
    if (!allocator_)
        return VFW_E_NO_ALLOCATOR;
    // No time stamps and no flags are passed.
    return allocator_->GetBuffer(sample, nullptr, nullptr, 0);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    if (!input_)
        return VFW_E_NOT_CONNECTED;
    return input_->Receive(sample);
}

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, std::string name)
    : CBasePin(filter, std::move(name), PINDIR_INPUT) {}

void* CBaseInputPin::FindInterface(const IID& iid) {
    if (iid == IMemInputPin::kIid)
        return static_cast<IMemInputPin*>(this);
    return CBasePin::FindInterface(iid);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (allocator == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    // The pin's own allocator is made on first request and is what the output pin may choose in
    // DecideAllocator.
    if (!allocator_) {
        allocator_ = ComPtr<IMemAllocator>::Adopt(NewComObject<CMemAllocator>());
        if (!allocator_)
            return E_OUTOFMEMORY;
    }
    return CopyOut(allocator_.Get(), allocator);
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, bool /*readOnly*/) {
    if (allocator == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    // Replaces any allocator GetAllocator made with the one the output pin settled on.
    allocator_ = ComPtr<IMemAllocator>(allocator);
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* /*properties*/) {
    return E_NOTIMPL;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
    if (sample == nullptr)
        return E_POINTER;
    // The base only checks state: samples are taken while paused or running and refused while
    // stopped.
    return filter_->IsStopped() ? VFW_E_WRONG_STATE : S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    // Only this pin's reference goes; decommitting is done by the output pin's BreakConnect and
    // Inactive.
    allocator_.Reset();
    return S_OK;
}

}  // namespace zo
