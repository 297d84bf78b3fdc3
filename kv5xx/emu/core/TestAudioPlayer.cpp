#include "kv5xx/emu/core/TestAudioPlayer.h"

#include <cstring>

#include "media/riff/WaveFileReader.h"

namespace Kv5xx {

TestAudioPlayer::TestAudioPlayer(const std::vector<std::wstring>& files, uint32_t samplesPerBlock) {
  tracks_.reserve(files.size());
  for (const std::wstring& path : files) {
    auto track = std::make_unique<Track>();
    track->reader = RIFF::CreateWaveFileReader(path);
    track->blockBytes = samplesPerBlock * static_cast<uint32_t>(sizeof(float));
    track->path = path;
    tracks_.push_back(std::move(track));
  }
}

TestAudioPlayer::~TestAudioPlayer() = default;

bool TestAudioPlayer::FillBlock(float* block) {
  if (tracks_.empty()) return false;
  Track& track = *tracks_[current_];
  auto* bytes = reinterpret_cast<uint8_t*>(block);
  if (track.reader) {
    const uint64_t got = track.reader->ReadData(track.position, bytes, track.blockBytes);
    if (got > 0) {
      track.position += got;
      if (got < track.blockBytes) std::memset(bytes + got, 0, track.blockBytes - got);
      return false;
    }
  }
  std::memset(bytes, 0, track.blockBytes);
  track.position = 0;
  current_ = (current_ + 1) % tracks_.size();
  return true;
}

}  // namespace Kv5xx
