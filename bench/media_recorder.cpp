// The caller's cost of the recorder's Log for one 10 ms buffer (48 kHz
// stereo 16-bit, recorded as WAVE) beside a memcpy of the same bytes; the
// worker writes the files in a temporary folder meanwhile.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "brain/BackgroundWorker.h"
#include "core/MyThread.h"
#include "core/TextConv.h"
#include "media/AudioBuffer.h"
#include "media/loggers/AudioLogger.h"

namespace {

// Times only the hand-over of a buffer to the recorder. A private folder and a started worker come
// first, then the recorder built on that worker, and the same buffer is logged in every iteration.
// The reference copies an equal number of bytes into a small rotating block.
const media::AudioFormat kFormat(media::AudioCodecType::PCM16Fixed, 48000, 2);
constexpr uint64_t kFrames = 480;

void BM_RecorderLog10ms(benchmark::State& state) {
  char pattern[] = "/tmp/bench_recorder_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no folder");
    return;
  }
  const std::string folder = pattern;
  auto worker = std::make_shared<os::BackgroundWorker>(L"BenchRecorder");
  worker->Start(1, os::kThreadPriorityNormal, 0);
  std::unique_ptr<media::IAudioLogger> recorder = media::AudioLogger::Create(worker);
  media::AudioLoggerSettings settings;
  settings.format = kFormat;
  settings.folder = cmn::Utf8ToWide(folder + "/rec");
  settings.fileMinutes = 1;
  recorder->Init(settings);
  recorder->Start();
  media::AudioBufferPtr buffer = media::AudioBuffer::CreateForFormatSized(kFormat, kFrames);
  std::memset(buffer->GetData(), 0x21, buffer->GetDataSize());
  for (auto _ : state) {
    ErrInfo ei = recorder->Log(buffer);
    benchmark::DoNotOptimize(ei.IsOk());
  }
  // Tear-down order matters: the recorder is stopped and released while its worker still exists,
  // and the folder is deleted only after the worker has stopped.
  recorder->Stop(true);
  recorder.reset();
  worker->Stop();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrames * 4));
}
BENCHMARK(BM_RecorderLog10ms);

void BM_Memcpy10ms(benchmark::State& state) {
  // The block holds ten buffers of 1920 bytes. As 19200 is an exact multiple, the offset goes 0,
  // 1920, up to 17280 and back to 0, and no copy runs past the end.
  std::vector<uint8_t> source(kFrames * 4, 0x21), block(19200);
  size_t at = 0;
  for (auto _ : state) {
    std::memcpy(block.data() + at, source.data(), source.size());
    at = (at + source.size()) % block.size();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrames * 4));
}
BENCHMARK(BM_Memcpy10ms);

}  // namespace

BENCHMARK_MAIN();
