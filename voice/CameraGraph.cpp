/*
 * Builds, wires and takes apart a capture graph for one camera. Build adds the source and a sample
 * grabber limited to 24-bit RGB. Connect has the capture graph builder render the source's stream
 * through the grabber, then may place the video window and hook the frame sink. Run and Stop drive
 * the graph's media control. TearDown removes the filters downstream of the source and leaves the
 * source in the graph. ReleaseAll lets go of every interface, detaching the sink from the grabber
 * first; the destructor runs these three in the same order callers use to switch devices.
 */
#include "voice/CameraGraph.h"

#include "platform/com/Runtime.h"
#include "platform/dshow/Devices.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/VideoRenderer.h"
#include "platform/trace/Trace.h"

namespace zo {

// Stopping first means no frame is streaming while filters are disconnected; ReleaseAll comes last
// so the grabber's callback is cleared before anything is released.
CameraGraph::~CameraGraph() {
    Stop();
    TearDown();
    ReleaseAll();
}

bool CameraGraph::Build(IBaseFilter* source) {
    if (source == nullptr)
        return false;
    RegisterMediaClasses();
    source_ = ComPtr<IBaseFilter>(source);
    // The builder, graph and grabber are made only when absent, so a Build after TearDown reuses
    // the ones a previous Build made.
    if (!holder_.builder && Failed(CoCreateInstance(CLSID_CaptureGraphBuilder2, holder_.builder))) {
        return false;
    }
    if (!graph_ && Failed(CoCreateInstance(CLSID_FilterGraph, graph_)))
        return false;
    // A builder that already has this graph keeps it.
    ComPtr<IGraphBuilder> current;
    // The result is not checked: if the query fails, `current` stays null, differs from the
    // non-null graph, and SetFiltergraph is tried.
    holder_.builder->GetFiltergraph(current.Put());
    if (current != graph_ && Failed(holder_.builder->SetFiltergraph(graph_.Get())))
        return false;
    if (Failed(graph_->AddFilter(source, "Cap")))
        return false;
    if (!grabberFilter_) {
        if (Failed(CoCreateInstance(CLSID_SampleGrabber, grabberFilter_)))
            return false;
        // The grabber interface is taken only together with a newly made filter; ReleaseAll resets
        // both, so they stay paired.
        grabber_ = grabberFilter_.As<ISampleGrabber>();
        if (!grabber_)
            return false;
    }
    // The media type is set on every Build, so the grabber only accepts RGB24 video, which matches
    // the sink's three-bytes-per-pixel format. Turning off sample buffering means frames reach the
    // sink only through the callback.
    CMediaType video;
    video.majortype = MEDIATYPE_Video;
    video.subtype = MEDIASUBTYPE_RGB24;
    if (Failed(grabber_->SetMediaType(&video)) || Failed(grabber_->SetBufferSamples(false)))
        return false;
    return Succeeded(graph_->AddFilter(grabberFilter_.Get(), "Grabber"));
}

bool CameraGraph::Connect(const CameraWindow* window, CameraFrameSink* sink, bool visible) {
    if (!holder_.builder)
        return false;
    sink_ = sink;
    // A null sink filter leaves the choice of renderer to the builder. Any success code other than
    // S_OK and VFW_S_NOPREVIEWPIN counts as a failure here.
    HRESULT result = holder_.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                                   source_.Get(), grabberFilter_.Get(), nullptr);
    if (result != S_OK && result != VFW_S_NOPREVIEWPIN) {
        Trace("CameraGraph: the camera's stream cannot be rendered: " + FormatResult(result));
        return false;
    }
    if (window != nullptr) {
        videoWindow_ = graph_.As<IVideoWindow>();
        if (videoWindow_) {
            // -1 and 0 are the COM automation true and false values that the video window's
            // setters take.
            const std::int32_t shown = visible ? -1 : 0;
            videoWindow_->put_Owner(window->handle);
            // The border is subtracted from the height: a 320×240 client area gives a 320×239
            // video window.
            videoWindow_->SetWindowPosition(0, 0, window->clientWidth,
                                            window->clientHeight - kVerticalBorder);
            videoWindow_->put_WindowStyle(kVideoWindowStyle);
            videoWindow_->put_AutoShow(shown);
            videoWindow_->put_Visible(shown);
        }
    }
    return sink == nullptr || ConnectSink(sink);
}

bool CameraGraph::ConnectSink(CameraFrameSink* sink) {
    // Mode 1 makes the grabber call BufferCB with the raw buffer. One-shot off keeps frames
    // flowing after the first.
    if (Failed(grabber_->SetOneShot(false)) || Failed(grabber_->SetCallback(sink, 1)))
        return false;
    // This is read after RenderStream, because only then is the grabber's input connected and its
    // format known.
    CMediaType connected;
    if (Failed(grabber_->GetConnectedMediaType(&connected)))
        return false;
    // Resetting before FindInterface keeps a previous connection's interface from being
    // overwritten. If FindInterface finds nothing, the pointer stays null and the rate request is
    // skipped.
    holder_.streamConfig.Reset();
    holder_.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source_.Get(),
                                   IAMStreamConfig::kIid, holder_.streamConfig.PutVoid());
    if (VIDEOINFOHEADER* info = connected.VideoInfo()) {
        info->AvgTimePerFrame = kFrameTime;
        // The sink learns the size before the camera is asked for the rate, so frames are
        // described correctly even when SetFormat fails; that failure is only traced and Connect
        // still succeeds.
        sink->SetVideoFormat(*info);
        if (holder_.streamConfig) {
            HRESULT result = holder_.streamConfig->SetFormat(&connected);
            if (Failed(result))
                Trace("CameraGraph: the camera keeps its rate: " + FormatResult(result));
        }
    }
    return true;
}

bool CameraGraph::Run() {
    auto control = graph_.As<IMediaControl>();
    if (!control)
        return false;
    // A failed run is traced and stopped, but the caller gets true regardless; only State() tells
    // the two outcomes apart.
    HRESULT result = control->Run();
    if (Failed(result)) {
        Trace("CameraGraph: the graph does not run: " + FormatResult(result));
        control->Stop();
    }
    return true;
}

void CameraGraph::Stop() {
    if (auto control = graph_.As<IMediaControl>())
        control->Stop();
}

void CameraGraph::RemoveDownstream(IBaseFilter* filter) {
    // Recurses before disconnecting, so the farthest filters go first. Pins whose peer is not an
    // input are skipped, so the walk only goes downstream and never removes `filter` itself.
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        ComPtr<IPin> peer;
        if (pin->ConnectedTo(peer.Put()) != S_OK)
            continue;
        PIN_INFO info{};
        if (Failed(peer->QueryPinInfo(&info)))
            continue;
        // QueryPinInfo hands back a counted reference to the peer's filter; adopting it releases
        // that reference when `downstream` goes away.
        auto downstream = ComPtr<IBaseFilter>::Adopt(info.pFilter);
        if (info.dir != PINDIR_INPUT || !downstream)
            continue;
        RemoveDownstream(downstream.Get());
        graph_->Disconnect(peer.Get());
        graph_->Disconnect(pin.Get());
        graph_->RemoveFilter(downstream.Get());
    }
}

void CameraGraph::TearDown() {
    if (videoWindow_) {
        // The window is detached and hidden before the renderer is removed, so the renderer no
        // longer owns or shows anything in the host window.
        videoWindow_->put_Owner(0);
        videoWindow_->put_Visible(0);
        videoWindow_.Reset();
    }
    if (source_ && graph_)
        RemoveDownstream(source_.Get());
    // Only what FindInterface returned is released; the builder stays for the next Build.
    holder_.ReleaseFound();
}

void CameraGraph::ReleaseAll() {
    // The sink is not counted; the grabber must not call it once it is let go.
    if (grabber_)
        grabber_->SetCallback(nullptr, 1);
    sink_ = nullptr;
    videoWindow_.Reset();
    grabber_.Reset();
    grabberFilter_.Reset();
    graph_.Reset();
    holder_.ReleaseAll();
    source_.Reset();
}

FILTER_STATE CameraGraph::State() const {
    // The timeout of 0 does not wait for a transition; a failed GetState leaves State_Stopped.
    FILTER_STATE state = State_Stopped;
    if (auto control = graph_.As<IMediaControl>())
        control->GetState(0, &state);
    return state;
}

bool CameraGraph::LatestFrame(std::vector<std::uint8_t>* pixels, std::int32_t* width,
                              std::int32_t* height, std::uint64_t* sequence) const {
    if (!graph_)
        return false;
    ComPtr<IBaseFilter> renderer;
    // After TearDown the renderer is no longer in the graph, so this returns false.
    if (Failed(graph_->FindFilterByName(kDefaultRendererName, renderer.Put())))
        return false;
    auto frames = renderer.As<IVideoFrameSource>();
    return frames && frames->GetLatestFrame(pixels, width, height, sequence) == S_OK;
}

}  // namespace zo
