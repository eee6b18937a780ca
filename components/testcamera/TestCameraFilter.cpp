/*
 * A DirectShow source filter with one output pin that paints a test pattern at a client-chosen
 * frame time. It offers four sizes at 1 to 60 frames a second. StartCapture sets the frame period
 * and resets the schedule and frame counter. Each CaptureFrame waits for its slot, then draws the
 * pattern with the next count.
 */
#include "components/testcamera/TestCameraFilter.h"

#include <chrono>
#include <thread>

#include "components/testcamera/TestPattern.h"

namespace zo {

namespace {

using Clock = std::chrono::steady_clock;

// REFERENCE_TIME counts in 100 ns units, so 166,666 is about 16.7 ms.
constexpr REFERENCE_TIME kFastest = 166'666;     // 60 a second
constexpr REFERENCE_TIME kSlowest = 10'000'000;  // 1 a second
constexpr REFERENCE_TIME kDefault = 333'333;     // 30 a second
// How long a wait for the next frame sleeps before it looks for a stop again.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);

class PatternStream final : public CameraStream {
public:
    explicit PatternStream(CSource* filter)
        : CameraStream(filter,
                       {{640, 480, kFastest, kSlowest},
                        {320, 240, kFastest, kSlowest},
                        {160, 120, kFastest, kSlowest},
                        {1280, 720, kFastest, kSlowest}},
                       kDefault) {}

protected:
    HRESULT StartCapture(std::int32_t /*width*/, std::int32_t /*height*/,
                         REFERENCE_TIME frameTime) override {
        // Multiplying by 100 turns the 100 ns units into nanoseconds. For example, 333,333 gives a
        // period of 33.3 ms.
        period_ =
            std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(frameTime * 100));
        next_ = Clock::now();
        counter_ = 0;
        return S_OK;
    }

    HRESULT CaptureFrame(const CameraPicture& picture) override {
        // Sleeping at most 10 ms at a time means a stop request is noticed within a slice. When it
        // comes, the frame is dropped with S_FALSE.
        while (Clock::now() < next_) {
            if (StopRequested())
                return S_FALSE;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(next_ - Clock::now(), kWaitSlice));
        }
        // A late frame does not make the next ones hurry to catch up.
        next_ = std::max(next_ + period_, Clock::now());
        DrawTestPattern(picture, counter_++);
        return S_OK;
    }

    void StopCapture() override {}

private:
    Clock::duration period_{};
    Clock::time_point next_{};
    std::uint32_t counter_ = 0;
};

}  // namespace

TestCameraFilter::TestCameraFilter() : CSource(kName, kClsid) {
    AddPin(std::make_unique<PatternStream>(this));
}

IUnknown* TestCameraFilter::CreateInstance(HRESULT* result) {
    // A null object becomes E_OUTOFMEMORY. The cast goes through IBaseFilter so that IUnknown is
    // reached by one path.
    auto* filter = NewComObject<TestCameraFilter>();
    *result = filter != nullptr ? S_OK : E_OUTOFMEMORY;
    return static_cast<IBaseFilter*>(filter);
}

}  // namespace zo
