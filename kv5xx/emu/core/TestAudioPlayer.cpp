/*
 * Opens the tracks once and then serves them through a single cursor: current_ picks the track and
 * that track's position picks the bytes. A read that yields no bytes is what marks the end of a
 * file, so the silent block, the rewind and the step to the next track happen together in that
 * call.
 */
#include "kv5xx/emu/core/TestAudioPlayer.h"

#include <cstring>

#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "media/riff/WaveFileReader.h"

namespace Kv5xx {

namespace {

// What is wrong with a file the player cannot play; empty when it can.
std::wstring Refusal(const RIFF::IWaveFileReader* reader) {
  if (!reader) return L"cannot be opened";
  // A refused header leaves the reader without channels.
  if (reader->GetChannels() == 0) return L"is not a WAVE file that can be played";
  return std::wstring();
}

}  // namespace

TestAudioPlayer::TestAudioPlayer(const std::vector<std::wstring>& files, uint32_t samplesPerBlock) {
  tracks_.reserve(files.size());
  std::shared_ptr<IDebugLog> log;
  for (const std::wstring& path : files) {
    auto track = std::make_unique<Track>();
    track->reader = RIFF::CreateWaveFileReader(path);
    const std::wstring refusal = Refusal(track->reader.get());
    if (!refusal.empty()) {
      if (!log) log = cmn::SharedInstance<EnvironmentCommon>().Get()->GetDebugLog();
      WriteLog(log, 0, L"TestAudioPlayer: \"" + path + L"\" " + refusal + L": silence in its turn");
    }
    // Set for refused files too, since FillBlock clears this many bytes in their turn: 160 samples
    // make 640 bytes.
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
      // A 100-sample file fills 400 of 640 bytes and the other 240 are zeroed; the end is reported
      // by the next call.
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
