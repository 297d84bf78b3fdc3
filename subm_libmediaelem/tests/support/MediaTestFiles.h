#pragma once
// Fixture files for the media tests: a temporary folder, the command-line
// tools that make real WAVE and MPEG files (sox, lame, twolame; installed by
// scripts/install-deps.sh), whole-file reads and writes, and WAVE samples as
// floats through our own reader. Header-only; included by path.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../../subm_common/tests/fs/TempFolder.h"
#include "core/TextConv.h"
#include "media/riff/WaveFileReader.h"

namespace media_test {

using fs_test::TempFolder;

// Runs a shell command with its output silenced; true on exit status 0.
inline bool Run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The standard output of a shell command (stderr silenced), or "" on failure.
inline std::string RunOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string();
  return out;
}

inline bool HaveTool(const std::string& tool) { return Run("command -v " + tool); }

// Fails the calling test when a tool is missing.
#define MEDIA_TEST_REQUIRE_TOOL(tool) \
  ASSERT_TRUE(media_test::HaveTool(tool)) << tool << " is not installed (scripts/install-deps.sh installs it)"

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// 0 when the bytes end before.
inline uint32_t LittleU32(const std::string& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
         uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// A sine of `hz` at half scale made by sox: rate, channels, seconds and the
// sox output options (for example "-b 16" or "-e floating-point -b 32").
inline bool MakeSine(const std::string& path, uint32_t rate, uint32_t channels, double seconds,
                     const std::string& options = "-b 16", double hz = 1000) {
  return Run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + options + " " +
             Quote(path) + " synth " + std::to_string(seconds) + " sine " + std::to_string(hz) + " vol 0.5");
}

// The samples of a PCM WAVE file as interleaved floats (16-bit or 32-bit
// float files), read through RIFF::WaveFileReader.
inline std::vector<float> ReadWaveFloats(const std::string& path, uint32_t* channels = nullptr,
                                         uint32_t* rate = nullptr) {
  std::vector<float> out;
  std::unique_ptr<RIFF::IWaveFileReader> reader = RIFF::CreateWaveFileReader(cmn::Utf8ToWide(path));
  if (!reader) return out;
  if (channels) *channels = reader->GetChannels();
  if (rate) *rate = reader->GetSampleRate();
  std::vector<uint8_t> data(reader->GetDataSize());
  data.resize(reader->ReadData(0, data.data(), data.size()));
  if (reader->IsFloat() && reader->GetBitsPerSample() == 32) {
    out.resize(data.size() / 4);
    std::memcpy(out.data(), data.data(), out.size() * 4);
  } else if (reader->GetBitsPerSample() == 16) {
    out.resize(data.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = float(int16_t(data[2 * i] | data[2 * i + 1] << 8)) / 32768.0f;
  }
  return out;
}

}  // namespace media_test
