#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/GrabberInterfaces.h"
#include "voice/CameraFrameSink.h"

namespace zo {

// The window a camera graph shows its video in, with the size of its client
// area (windows here have no size of their own; the view that draws them
// knows it).
struct CameraWindow {
    std::intptr_t handle = 0;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
};

// The application's camera graph: a source, a sample grabber taking 24-bit RGB
// video and the default video renderer, built with the capture graph builder.
// With a sink, every frame goes to the sink (live-camera mode); with a visible
// window, the renderer's video is shown there (the preview pane).
//
// Empty -> Build -> built -> Connect -> connected -> Run -> running; Stop,
// TearDown and ReleaseAll bring it back to empty, which is also how to switch
// devices. Every call runs on the main thread; the sink is called on the
// graph's streaming thread. The sink must outlive the graph's use of it:
// ReleaseAll (and destruction) take it away from the grabber.
class CameraGraph {
public:
    // The system metric for the height of a vertical window border.
    static constexpr std::int32_t kVerticalBorder = 1;
    // Child and clip-siblings.
    static constexpr std::int32_t kVideoWindowStyle = 0x44000000;
    // 100-ns units: 15 pictures a second.
    static constexpr REFERENCE_TIME kFrameTime = 666666;

    CameraGraph() = default;
    // Stop, TearDown and ReleaseAll.
    ~CameraGraph();
    CameraGraph(const CameraGraph&) = delete;
    CameraGraph& operator=(const CameraGraph&) = delete;

    // Adds the source (as "Cap") and a grabber for 24-bit RGB video without
    // sample buffering (as "Grabber") to a graph, making the builder, graph
    // and grabber where there are none. False at once for no source, or when
    // any step fails (what was done stays, for TearDown).
    bool Build(IBaseFilter* source);
    // Renders the source's preview stream through the grabber (a source
    // without a preview pin uses its capture pin); places the video window in
    // `window` when one is given, shown when `visible`; with a sink, sends it
    // every frame, asks the camera for 15 pictures a second and tells the
    // sink the connected format. False when there is no builder, rendering
    // fails or a grabber call fails.
    bool Connect(const CameraWindow* window, CameraFrameSink* sink, bool visible);
    // Runs the graph; a run that fails stops it again. True whenever the graph
    // exists, even after a failed run.
    bool Run();
    void Stop();
    // Hides and lets go of the video window, removes every filter downstream
    // of the source and releases what the builder found.
    void TearDown();
    void ReleaseAll();

    // The graph's state; State_Stopped when there is no graph.
    FILTER_STATE State() const;
    // The latest frame the renderer received (rows of width * 3 bytes, top
    // row first), for drawing the preview; false when there is none yet.
    bool LatestFrame(std::vector<std::uint8_t>* pixels, std::int32_t* width, std::int32_t* height,
                     std::uint64_t* sequence) const;
    IGraphBuilder* Graph() const { return graph_.Get(); }
    IBaseFilter* Source() const { return source_.Get(); }

private:
    // The builder and the interfaces found through it, released together.
    struct BuilderHolder {
        ComPtr<ICaptureGraphBuilder2> builder;
        ComPtr<IAMStreamConfig> streamConfig;
        void ReleaseFound() { streamConfig.Reset(); }
        void ReleaseAll() {
            ReleaseFound();
            builder.Reset();
        }
    };

    bool ConnectSink(CameraFrameSink* sink);
    void RemoveDownstream(IBaseFilter* filter);

    CameraFrameSink* sink_ = nullptr;
    ComPtr<IBaseFilter> grabberFilter_;
    ComPtr<ISampleGrabber> grabber_;
    ComPtr<IVideoWindow> videoWindow_;
    ComPtr<IBaseFilter> source_;
    ComPtr<IGraphBuilder> graph_;
    BuilderHolder holder_;
};

}  // namespace zo
