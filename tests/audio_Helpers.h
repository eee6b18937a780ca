#pragma once

// For the audio tests: finding a reference sound in a recording, and a plain
// capture of an input device.

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/thread/CurrentThread.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/wave/Wave.h"

namespace zo::testing {

struct Match {
    std::size_t lag = 0;
    double correlation = 0;
};

// The normalised cross-correlation of the reference against the signal at one
// lag.
inline double Correlation(const std::vector<double>& reference, const std::vector<double>& signal,
                          std::size_t lag) {
    double product = 0, energyRef = 0, energySig = 0;
    for (std::size_t i = 0; i < reference.size() && lag + i < signal.size(); ++i) {
        product += reference[i] * signal[lag + i];
        energyRef += reference[i] * reference[i];
        energySig += signal[lag + i] * signal[lag + i];
    }
    return energyRef > 0 && energySig > 0 ? product / std::sqrt(energyRef * energySig) : 0;
}

inline std::vector<double> Decimate(const std::vector<double>& in, std::size_t factor) {
    std::vector<double> out(in.size() / factor);
    for (std::size_t i = 0; i < out.size(); ++i) {
        for (std::size_t k = 0; k < factor; ++k) {
            out[i] += in[i * factor + k];
        }
    }
    return out;
}

// Where the reference lies in the signal: a coarse search on decimated sound,
// then a sample-exact one around the best coarse lag. Only lags where the whole
// reference lies inside the signal count: a short overlap correlates well by
// chance.
// `kFactor` is the decimation of the coarse search: 8 suits 22050 Hz; higher
// rates can take more.
inline Match FindReference(const std::vector<std::int16_t>& reference16,
                           const std::vector<std::int16_t>& signal16, std::size_t kFactor = 8) {
    const std::vector<double> reference(reference16.begin(), reference16.end());
    const std::vector<double> signal(signal16.begin(), signal16.end());
    const auto coarseRef = Decimate(reference, kFactor);
    const auto coarseSig = Decimate(signal, kFactor);
    Match coarse;
    for (std::size_t lag = 0; lag + coarseRef.size() <= coarseSig.size(); ++lag) {
        const double c = Correlation(coarseRef, coarseSig, lag);
        if (c > coarse.correlation) {
            coarse = {lag, c};
        }
    }
    Match best;
    const std::size_t from =
        coarse.lag * kFactor > 2 * kFactor ? coarse.lag * kFactor - 2 * kFactor : 0;
    for (std::size_t lag = from; lag <= coarse.lag * kFactor + 2 * kFactor; ++lag) {
        const double c = Correlation(reference, signal, lag);
        if (c > best.correlation) {
            best = {lag, c};
        }
    }
    return best;
}

// Records one input device (by default at 22050 Hz) into a row of headers of
// half a second each (20 unless told). The test reads them all once the device
// is reset; opened with `watch`, it may also look at the ones already filled
// while the recording goes on (Heard), from the thread that opened it.
class Capture {
public:
    explicit Capture(std::uint32_t rate = 22050, std::size_t headers = 20)
        : rate_(rate), headerBytes_(rate), headers_(headers) {}  // half a second of 16-bit sound

    bool Open(int deviceId, bool watch = false) {
        ThreadId notify = 0;
        if (watch) {
            Message ignored;
            PeekMessage(ignored, {}, WM_NULL, WM_NULL, 0);  // the thread's queue, made now
            notify = GetCurrentThreadId();
        }
        if (WaveIn::Open(in_, deviceId, MakePcmFormat(rate_, 16, 1), notify) != MMSYSERR_NOERROR) {
            return false;
        }
        data_.assign(std::size_t{headerBytes_} * headers_.size(), 0);
        for (std::size_t i = 0; i < headers_.size(); ++i) {
            headers_[i].data = data_.data() + i * headerBytes_;
            headers_[i].bufferLength = headerBytes_;
            if (in_->Prepare(headers_[i]) != MMSYSERR_NOERROR ||
                in_->AddBuffer(headers_[i]) != MMSYSERR_NOERROR) {
                return false;
            }
        }
        return true;
    }
    void Start() { in_->Start(); }

    // What the headers handed back so far hold (opened with `watch`): they
    // come back in order, each once it is full.
    std::vector<std::int16_t> Heard() {
        // The thread's done messages of every capture it watches, counted
        // by device, whichever capture takes them off the queue.
        thread_local std::map<WParam, std::size_t> filled;
        Message done;
        while (PeekMessage(done, {}, MM_WIM_DATA, MM_WIM_DATA, PM_REMOVE)) {
            ++filled[done.wParam];
        }
        return Samples(filled[in_->handle()]);
    }

    std::vector<std::int16_t> Finish() {
        in_->Reset();
        return Samples(headers_.size());
    }

private:
    std::vector<std::int16_t> Samples(std::size_t headers) const {
        std::vector<std::int16_t> samples;
        for (std::size_t h = 0; h < headers && h < headers_.size(); ++h) {
            const WaveHeader& header = headers_[h];
            for (std::uint32_t i = 0; i + 1 < header.bytesRecorded; i += 2) {
                samples.push_back(
                    static_cast<std::int16_t>((header.data[i] & 0xFF) | (header.data[i + 1] << 8)));
            }
        }
        return samples;
    }

    std::uint32_t rate_;
    std::uint32_t headerBytes_;
    std::unique_ptr<WaveIn> in_;
    std::vector<char> data_;
    std::vector<WaveHeader> headers_;
};

}  // namespace zo::testing
