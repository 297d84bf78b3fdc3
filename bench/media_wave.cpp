// Reading a 100 MB WAVE file in 4096-frame pieces through RIFF::WaveFileReader
// beside plain fread of the same bytes. The file is made once in a temporary
// folder and read from the page cache by both.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/TextConv.h"
#include "media/riff/WaveFileReader.h"
#include "media/riff/WaveFileWriter.h"

namespace {

// Measures sequential reading of one large file, shared by both benchmarks through File(). The
// WaveFile object writes it on first use and removes its folder when the program ends. Both loops
// read pieces of the same size until nothing is left and report the same byte count.
constexpr uint32_t kChannels = 2;
constexpr uint32_t kFrameBytes = kChannels * 2;
// 100,000,000 bytes at 4 bytes per frame make 25,000,000 frames.
constexpr uint64_t kFrames = 100ull * 1000 * 1000 / kFrameBytes;
constexpr uint64_t kPiece = 4096;

class WaveFile {
 public:
  WaveFile() {
    char pattern[] = "/tmp/bench_wave_XXXXXX";
    // If a step fails the constructor just returns, leaving no file behind path(); the benchmarks
    // then report "no file" and skip.
    if (::mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    path_ = folder_ + "/big.wav";
    RIFF::WaveFileWriterPcm writer;
    if (!writer.Open(path_, 48000, kChannels, 16, false, 0)) return;
    std::vector<uint8_t> block(kPiece * kFrameBytes * 64);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 31);
    // Writes 262144 frames at a time; the min cuts the 96th and last write to the remaining 96320.
    for (uint64_t done = 0; done < kFrames; done += kPiece * 64) writer.WriteFrames(block.data(), std::min<uint64_t>(kPiece * 64, kFrames - done));
  }
  ~WaveFile() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

WaveFile& File() {
  static WaveFile file;
  return file;
}

void BM_WaveReaderReadFrames(benchmark::State& state) {
  std::unique_ptr<RIFF::IWaveFileReader> reader = RIFF::CreateWaveFileReader(cmn::Utf8ToWide(File().path()));
  if (!reader) {
    state.SkipWithError("no file");
    return;
  }
  std::vector<uint8_t> buffer(kPiece * kFrameBytes);
  for (auto _ : state) {
    uint64_t total = 0;
    // Positions are absolute, so the last short piece of 2112 frames needs no special care: the
    // next position lies past the end and yields 0, which ends the pass.
    for (uint64_t frame = 0;; frame += kPiece) {
      const uint64_t got = reader->ReadFrames(frame, buffer.data(), kPiece);
      if (got == 0) break;
      total += got;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrames * kFrameBytes));
}
BENCHMARK(BM_WaveReaderReadFrames)->Unit(benchmark::kMillisecond);

void BM_PlainFread(benchmark::State& state) {
  std::vector<uint8_t> buffer(kPiece * kFrameBytes);
  for (auto _ : state) {
    FILE* file = std::fopen(File().path().c_str(), "rb");
    if (file == nullptr) {
      state.SkipWithError("no file");
      return;
    }
    // Skips the 44 bytes of a plain PCM WAVE header, so that only sample data is read.
    std::fseek(file, 44, SEEK_SET);
    uint64_t total = 0;
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) total += got;
    std::fclose(file);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrames * kFrameBytes));
}
BENCHMARK(BM_PlainFread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
