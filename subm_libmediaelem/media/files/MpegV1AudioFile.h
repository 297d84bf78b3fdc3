#pragma once
// A bare MPEG audio file (Layer II or III: "MP2", "MP3") as a media file with
// one audio stream. Tags around the frames are measured first
// (FindAudioData): ID3v2 tags at the start (one after another), and at the
// end an ID3v1 tag, a Lyrics3 version 2 block in front of it and an APE tag
// in front of those. The frames between them are read by an MPEG stream
// parser opened in its quick-scan-then-full-scan mode.
//
//   auto mp3 = std::make_shared<media::MpegV1AudioFile>(std::move(fileObject), path, 0);
//   if (mp3->IsOpened()) ...   // one audio stream, read through the base
//
// Every size a tag declares is checked against the file before it moves the
// audio region; a Lyrics3 size that is not six decimal digits means there is
// no Lyrics3 block. A file whose tags leave no audio, or whose frames are not
// Layer II or III, does not open. Reads that fail give empty buffers; seeks
// that fail leave the position alone.
//
// Life cycle: opened by its constructor (see MediaFile); the parser lives as
// long as the file.
//
// Thread affinity: none; one thread uses a file at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "media/files/MediaFile.h"
#include "media/files/MediaFileProbe.h"
#include "media/files/Mpeg1AudioStreamParser.h"

namespace media {

// Where the audio frames of an MPEG audio file lie, and the tags around them.
struct MpegAudioRegion {
  uint64_t audioOffset = 0;
  uint64_t audioLength = 0;
  uint64_t id3v1Size = 0;
  uint64_t id3v2Size = 0;
  uint64_t lyrics3Size = 0;
  uint64_t apeSize = 0;
};

class MpegV1AudioFile : public MediaFile {
 public:
  MpegV1AudioFile(std::unique_ptr<fs::IFile> file, std::wstring path, uint64_t size);
  ~MpegV1AudioFile() override;

  // The MPEG audio probe of the media-file factory: paths ending in ".mp3"
  // or ".mp2" that open (see MediaFileProbe.h).
  static void Probe(std::shared_ptr<IMediaFile>& result, std::unique_ptr<fs::IFile>& file, const std::wstring& path,
                    uint64_t size, MediaFileProbeCallback callback);

  // Measures the tags of a file of `fileSize` bytes read through `reader`
  // (each seek-and-read under its lock). False when the tags leave no audio
  // or a tag's size does not fit the file.
  static bool FindAudioData(IAbstractFileReader& reader, uint64_t fileSize, MpegAudioRegion& region);

  const MpegAudioRegion& GetAudioRegion() const { return region_; }
  // Null until the file is parsed.
  const std::shared_ptr<Mpeg1AudioStreamParser>& GetParser() const { return parser_; }

  AudioBufferPtr ReadAudio(uint64_t index) override;
  bool IsAudioAtEnd(uint64_t index) override { return IsOurStream(index) && audioAtEnd_; }

 protected:
  bool ParseFile() override;
  void RewindToData() override;
  bool PrepareAudioStream(uint64_t index, uint32_t originRate) override;
  bool SeekAudio(const SampleCounter& position) override;
  bool SeekSeconds(double seconds) override;
  double GetPrerollSeconds(double seconds) override;
  MediaTime AlignVideoPosition(const MediaTime& position) override;
  SampleCounter AlignAudioPosition(const SampleCounter& position) override;
  double AlignTime(double seconds) override;

 private:
  bool IsOurStream(uint64_t index) const { return audioStream_ >= 0 && int64_t(index) == audioStream_; }
  uint32_t Rate() const { return parser_ ? parser_->GetSampleRate() : 0; }
  // The parser's seek to `sample`; on success the stream's position follows.
  bool SeekStreamTo(uint64_t sample);

  std::shared_ptr<Mpeg1AudioStreamParser> parser_;
  int64_t audioStream_ = -1;
  // The last read found no more frames; a seek clears it.
  bool audioAtEnd_ = false;
  MpegAudioRegion region_;
};

}  // namespace media
