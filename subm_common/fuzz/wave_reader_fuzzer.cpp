// Feeds arbitrary files to the WAVE header check and the WAVE reader: the
// header is parsed, then frames and bytes are read at positions taken from
// the file's own last bytes (so that reads near the declared ends happen).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "MemoryFile.h"
#include "media/riff/WaveFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RIFF::WaveFileReader reader(std::make_unique<fuzz::MemoryFile>(data, size));
  const RIFF::WaveFileHeader& header = reader.GetHeader();
  (void)header.GetCodecKind();
  (void)reader.IsFloat();
  const uint64_t frames = reader.GetFrameCount();
  const uint64_t dataSize = reader.GetDataSize();
  std::vector<uint8_t> buffer(4096);
  const uint32_t frameBytes = header.GetBytesPerFrame();
  const uint64_t room = frameBytes == 0 ? 0 : buffer.size() / frameBytes;
  const uint8_t pick = size > 0 ? data[size - 1] : 0;
  const uint64_t positions[] = {0, frames / 2, frames > 0 ? frames - 1 : 0, frames, frames + pick};
  for (uint64_t frame : positions) reader.ReadFrames(frame, buffer.data(), room);
  const uint64_t bytePositions[] = {0, dataSize > 10 ? dataSize - 10 : 0, dataSize, uint64_t(pick) * 97};
  for (uint64_t at : bytePositions) reader.ReadData(at, buffer.data(), buffer.size());
  return 0;
}
