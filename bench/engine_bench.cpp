// Writing and reading an object stream of 100,000 small objects, beside a
// plain copy of as many bytes, to see what the records cost over the bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "SideBySide.h"
#include "engine/Light.h"
#include "engine/Node.h"
#include "engine/ObjectStream.h"

namespace {

constexpr int kObjects = 100000;

zo::CountedRef<zo::CNode> ManySmallObjects() {
    zo::CountedRef<zo::CNode> root = new zo::CNode;
    for (int i = 0; i < kObjects - 1; ++i) {
        root->SetChild(static_cast<size_t>(i), new zo::CCameraTarget);
    }
    return root;
}

void BM_EngineStreamWrite(benchmark::State& state) {
    zo::CountedRef<zo::CNode> root = ManySmallObjects();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        if (!zo::WriteObjectStream(*root, nullptr, bytes)) {
            state.SkipWithError("write failed");
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["objects"] = kObjects;
}
BENCHMARK(BM_EngineStreamWrite)->Unit(benchmark::kMillisecond);

void BM_EngineStreamRead(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    {
        zo::CountedRef<zo::CNode> root = ManySmallObjects();
        if (!zo::WriteObjectStream(*root, nullptr, bytes)) {
            state.SkipWithError("write failed");
            return;
        }
    }
    for (auto _ : state) {
        zo::ObjectStreamContents contents;
        if (!zo::ReadObjectStream(bytes.data(), bytes.size(), ".", contents)) {
            state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(contents.root.Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_EngineStreamRead)->Unit(benchmark::kMillisecond);

// The same number of bytes as the stream above, copied plainly.
void BM_EngineStreamPlainCopy(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    {
        zo::CountedRef<zo::CNode> root = ManySmallObjects();
        if (!zo::WriteObjectStream(*root, nullptr, bytes)) {
            state.SkipWithError("write failed");
            return;
        }
    }
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_EngineStreamPlainCopy)->Unit(benchmark::kMillisecond);

// Writing, then reading, the stream of 100,000 small objects against a plain
// copy of its bytes, timed alternately.
//
// Argument: whether each write goes into the vector the last one filled, as
// the copy goes into a buffer that is already there (1), or into a new vector
// whose memory the system must first hand over page by page (0).
void Compare_StreamWrite(benchmark::State& state) {
    zo::CountedRef<zo::CNode> root = ManySmallObjects();
    std::vector<uint8_t> bytes;
    if (!zo::WriteObjectStream(*root, nullptr, bytes)) {
        state.SkipWithError("write failed");
        return;
    }
    const bool reuse = state.range(0) != 0;
    std::vector<uint8_t> copy(bytes.size());
    std::vector<uint8_t> reused;
    zo::bench::CompareSideBySide(
        state,
        [&] {
            std::vector<uint8_t> fresh;
            std::vector<uint8_t>& written = reuse ? reused : fresh;
            if (!zo::WriteObjectStream(*root, nullptr, written)) {
                state.SkipWithError("write failed");
            }
            benchmark::DoNotOptimize(written.data());
        },
        [&] { std::memcpy(copy.data(), bytes.data(), bytes.size()); }, "x_copy");
    if (reuse && reused != bytes) {
        state.SkipWithError("a write into the reused vector wrote other bytes");
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(Compare_StreamWrite)
    ->ArgNames({"reused_buffer"})
    ->Arg(1)
    ->Arg(0)
    ->MinTime(2.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Argument: whether the records are described (RecordInfo::kDescribed, what
// an inspecting reader asks for) or only the objects made (RecordInfo::kNone).
void Compare_StreamRead(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    {
        zo::CountedRef<zo::CNode> root = ManySmallObjects();
        if (!zo::WriteObjectStream(*root, nullptr, bytes)) {
            state.SkipWithError("write failed");
            return;
        }
    }
    zo::RecordInfo info = state.range(0) != 0 ? zo::RecordInfo::kDescribed : zo::RecordInfo::kNone;
    std::vector<uint8_t> copy(bytes.size());
    zo::bench::CompareSideBySide(
        state,
        [&] {
            zo::ObjectStreamContents contents;
            if (!zo::ReadObjectStream(bytes.data(), bytes.size(), ".", contents,
                                      zo::LinkedFiles::InFolder, info)) {
                state.SkipWithError("read failed");
            }
            benchmark::DoNotOptimize(contents.root.Get());
        },
        [&] { std::memcpy(copy.data(), bytes.data(), bytes.size()); }, "x_copy");
}
BENCHMARK(Compare_StreamRead)
    ->ArgNames({"described"})
    ->Arg(1)
    ->Arg(0)
    ->MinTime(2.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What making and destroying one object costs: an ID taken from and given
// back to the locked process-wide table, and the counted reference that owns
// it. Threads > 1 make the threads contend for the table's lock.
void BM_EngineNewObjectDelete(benchmark::State& state) {
    for (auto _ : state) {
        zo::CountedRef<zo::CCameraTarget> object = zo::NewObject<zo::CCameraTarget>();
        benchmark::DoNotOptimize(object.Get());
    }
}
BENCHMARK(BM_EngineNewObjectDelete)->Threads(1)->Threads(2);

// Taking and dropping a reference on an object that is already owned: the
// atomic count's cost on every counted-reference copy.
void BM_EngineReferenceCopy(benchmark::State& state) {
    zo::CountedRef<zo::CNode> owner = new zo::CNode;
    for (auto _ : state) {
        zo::CountedRef<zo::CNode> copy = owner;
        benchmark::DoNotOptimize(copy.Get());
    }
}
BENCHMARK(BM_EngineReferenceCopy);

}  // namespace
