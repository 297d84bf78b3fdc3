// Opening media files through the media-file factory and reading them
// through to the end, beside plain fread of the same files:
// - a 60-minute 128 kbit/s MP3 (44.1 kHz, frames of 417 and 418 bytes), its
//   compressed frames read one by one as the file kind hands them out;
// - a 100 MB 16-bit stereo WAVE file read in 4096-frame buffers.
// Each open also reports the bytes it read (the counter "open_bytes") beside
// the file's size ("file_bytes"). The files are made once in a temporary
// folder (the MP3 by repeating ten seconds that lame encodes; lame must be
// installed) and read from the page cache by every benchmark.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/SharedInstance.h"
#include "core/TextConv.h"
#include "fs/implFS.h"
#include "media/files/MediaFileFactory.h"
#include "media/files/MediaFile.h"
#include "media/riff/WaveFileWriter.h"

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint64_t kWaveFrames = 100ull * 1000 * 1000 / (kChannels * 2);
constexpr uint64_t kPiece = 4096;
constexpr int kMp3Seconds = 3600;

void WriteWave(const std::string& path, uint64_t frames) {
  RIFF::WaveFileWriterPcm writer;
  if (!writer.Open(path, 44100, kChannels, 16, false, 0)) return;
  std::vector<int16_t> block(kPiece * 64 * kChannels);
  for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t((i * 7919) % 20000 - 10000);
  for (uint64_t done = 0; done < frames; done += kPiece * 64)
    writer.WriteFrames(block.data(), std::min<uint64_t>(kPiece * 64, frames - done));
}

class Files {
 public:
  Files() {
    char pattern[] = "/tmp/bench_media_files_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    wave_ = folder_ + "/big.wav";
    WriteWave(wave_, kWaveFrames);
    // Ten seconds encoded by lame, repeated to an hour: whole frames, no
    // information frame.
    const std::string piece = folder_ + "/piece.wav", pieceMp3 = folder_ + "/piece.mp3";
    WriteWave(piece, 441000);
    const std::string command = "lame --quiet -b 128 -t '" + piece + "' '" + pieceMp3 + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    std::ifstream in(pieceMp3, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(folder_ + "/hour.mp3", std::ios::binary);
    for (int i = 0; i < kMp3Seconds / 10; ++i) out << bytes;
    if (out) mp3_ = folder_ + "/hour.mp3";
  }
  ~Files() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  const std::string& wave() const { return wave_; }
  const std::string& mp3() const { return mp3_; }

 private:
  std::string folder_;
  std::string wave_;
  std::string mp3_;
};

Files& TheFiles() {
  static Files files;
  return files;
}

// Bytes this process has read through read(2) so far.
uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

uint64_t FileSize(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : uint64_t(size);
}

std::shared_ptr<media::IMediaFile> OpenThroughFactory(const std::string& path) {
  cmn::SharedInstance<fs::implFS> fsys;
  std::unique_ptr<fs::IFile> file(fsys.Get()->Open(cmn::Utf8ToWide(path), fs::kOpenRead, 0));
  if (!file) return nullptr;
  return media::GetMediaFileFactory()->OpenMediaFile(file, cmn::Utf8ToWide(path), 0);
}

void Open(benchmark::State& state, const std::string& path) {
  if (path.empty()) {
    state.SkipWithError("no file (is lame installed?)");
    return;
  }
  uint64_t openBytes = 0;
  for (auto _ : state) {
    const uint64_t before = BytesReadSoFar();
    std::shared_ptr<media::IMediaFile> file = OpenThroughFactory(path);
    openBytes = BytesReadSoFar() - before;
    if (!file) {
      state.SkipWithError("did not open");
      return;
    }
    benchmark::DoNotOptimize(file.get());
  }
  state.counters["open_bytes"] = double(openBytes);
  state.counters["file_bytes"] = double(FileSize(path));
}

// Open, then every raw buffer of the stream to the end.
void OpenAndRead(benchmark::State& state, const std::string& path) {
  if (path.empty()) {
    state.SkipWithError("no file (is lame installed?)");
    return;
  }
  for (auto _ : state) {
    std::shared_ptr<media::IMediaFile> file = OpenThroughFactory(path);
    auto* reader = dynamic_cast<media::IMediaFileStreamReader*>(file.get());
    if (reader == nullptr) {
      state.SkipWithError("did not open");
      return;
    }
    uint64_t bytes = 0;
    while (media::AudioBufferPtr buffer = reader->ReadAudio(0)) bytes += buffer->GetDataSize();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(path)));
}

// The whole file in `piece`-byte reads.
void PlainFread(benchmark::State& state, const std::string& path, size_t piece) {
  std::vector<uint8_t> buffer(piece);
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      state.SkipWithError("no file");
      return;
    }
    uint64_t total = 0;
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) total += got;
    std::fclose(file);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(path)));
}

void BM_Mp3Open(benchmark::State& state) { Open(state, TheFiles().mp3()); }
void BM_Mp3OpenAndReadFrames(benchmark::State& state) { OpenAndRead(state, TheFiles().mp3()); }
void BM_Mp3PlainFread(benchmark::State& state) { PlainFread(state, TheFiles().mp3(), 16384); }
void BM_WaveOpen(benchmark::State& state) { Open(state, TheFiles().wave()); }
void BM_WaveOpenAndRead(benchmark::State& state) { OpenAndRead(state, TheFiles().wave()); }
void BM_WavePlainFread(benchmark::State& state) { PlainFread(state, TheFiles().wave(), kPiece * kChannels * 2); }

BENCHMARK(BM_Mp3Open)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mp3OpenAndReadFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3PlainFread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveOpenAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavePlainFread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
