#pragma once
// Hand-made WAVE files for the edge cases sox does not write: a header with
// chosen fmt fields, chunks in a chosen order, and room for broken sizes.

#include <cstdint>
#include <string>

namespace media_test {

inline void PutLe(std::string& bytes, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(char(uint8_t(value >> (8 * i))));
}

struct WaveImage {
  uint16_t tag = 1;
  uint16_t channels = 2;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  uint32_t fmtSize = 16;     // 18 and 40 add the extension fields
  uint16_t extension = 0;    // extension size field (fmt size 18 or 40)
  uint16_t headLayer = 0;    // MPEG head layer or valid bits (fmt size 40)
  uint32_t subFormat = 1;    // extensible sub-format Data1
  std::string between;       // chunks between "fmt " and "data"
  std::string data;          // the data chunk's body
  std::string after;         // chunks after "data" inside the RIFF chunk
  int64_t riffSizeDelta = 0; // added to the correct RIFF size
  int64_t riffSizeField = -1;  // the RIFF size field; -1: correct plus the delta
  std::string trailer;       // bytes after the RIFF chunk
  bool padData = true;       // pad an odd data chunk
  std::string dataId = "data";
  int64_t dataSizeField = -1;  // the data chunk's size field; -1: its body's size

  std::string Build() const {
    std::string fmt;
    PutLe(fmt, tag, 2);
    PutLe(fmt, channels, 2);
    PutLe(fmt, rate, 4);
    PutLe(fmt, uint64_t(rate) * channels * ((bits + 7) / 8), 4);
    PutLe(fmt, channels * ((bits + 7) / 8), 2);
    PutLe(fmt, bits, 2);
    if (fmtSize >= 18) PutLe(fmt, extension, 2);
    if (fmtSize >= 40) {
      PutLe(fmt, headLayer, 2);
      PutLe(fmt, 3, 4);  // channel mask
      PutLe(fmt, subFormat, 4);
      fmt += std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
    }
    fmt.resize(fmtSize, '\0');
    std::string body = "WAVEfmt ";
    PutLe(body, fmtSize, 4);
    body += fmt;
    body += between;
    body += dataId;
    PutLe(body, dataSizeField < 0 ? data.size() : uint64_t(dataSizeField), 4);
    body += data;
    if (padData && data.size() % 2 == 1) body.push_back('\0');
    body += after;
    std::string file = "RIFF";
    PutLe(file, riffSizeField < 0 ? uint64_t(int64_t(body.size()) + riffSizeDelta) : uint64_t(riffSizeField), 4);
    return file + body + trailer;
  }

  static std::string Chunk(const std::string& id, const std::string& body, bool pad = true) {
    std::string chunk = id;
    PutLe(chunk, body.size(), 4);
    chunk += body;
    if (pad && body.size() % 2 == 1) chunk.push_back('\0');
    return chunk;
  }
};

}  // namespace media_test
