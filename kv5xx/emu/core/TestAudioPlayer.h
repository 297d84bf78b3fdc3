#pragma once
// Kv5xx::TestAudioPlayer: the test audio of the console panel. It plays a
// list of WAVE files one after the other, one block of samples per call,
// and starts again with the first after the last. The bytes of each file's
// data chunk are copied as they are, so the files must hold 32-bit float
// mono samples at the stream's rate; the header's rate and channel count
// are not looked at (beyond its check, which refuses 0 channels or 0 Hz).
// A block of silence separates the end of one file from the start of the
// next; a file that cannot be opened or whose header is refused gives one
// silent block in its turn, and one line of the debug log (level 0) when
// the player is made.
//
// Life cycle: the files are opened by the constructor and stay open until
// the player is destroyed. Nothing fails: missing or unreadable files give
// silence.
//
// Thread affinity: one thread at a time (the audio manager's clock).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RIFF {
class IWaveFileReader;
}

namespace Kv5xx {

class ITestAudioPlayer {
 public:
  virtual ~ITestAudioPlayer() = default;
  // Fills one block (samples per block floats). True when the block is the
  // silence that ends a file (or stands for one that cannot be read).
  virtual bool FillBlock(float* block) = 0;
};

class TestAudioPlayer : public ITestAudioPlayer {
 public:
  struct Track {
    uint64_t position = 0;  // byte offset into the data chunk
    std::shared_ptr<RIFF::IWaveFileReader> reader;  // empty: cannot be opened
    uint32_t blockBytes = 0;
    std::wstring path;
  };

  TestAudioPlayer(const std::vector<std::wstring>& files, uint32_t samplesPerBlock);
  ~TestAudioPlayer() override;

  // No files: false, and the block is left as it is.
  bool FillBlock(float* block) override;

  const std::vector<std::unique_ptr<Track>>& GetTracks() const { return tracks_; }
  size_t GetCurrentIndex() const { return current_; }

 private:
  std::vector<std::unique_ptr<Track>> tracks_;
  size_t current_ = 0;
};

}  // namespace Kv5xx
