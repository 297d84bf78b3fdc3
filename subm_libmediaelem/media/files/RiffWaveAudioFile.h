#pragma once
// A RIFF WAVE file as a media file: one audio stream of PCM (integer or
// float, plain or extensible) or of MPEG audio (Layer II or III in a WAVE
// wrapper). The header is checked by RIFF::ParseWaveHeader before the file
// is made (the WAVE probe does it) and copied here; the codec work goes to a
// codec part made by codec kind (RiffWaveCodecParts.h).
//
//   RIFF::WaveFileHeader header;
//   if (RIFF::ParseWaveHeader(header, *fileObject)) {
//     auto wave = std::make_shared<media::RiffWaveAudioFile>(std::move(fileObject), path, 0, header);
//     if (wave->IsOpened()) ...   // one audio stream, read through the base
//   }
//
// The data chunk's declared size comes from the file: the data read is cut
// to what the file holds after the chunk's start. A data chunk whose size is
// 0 or runs past the end of the file (a recording whose writer never
// corrected its sizes) is read to the file's last whole frame, and opening
// it writes one line to the debug log. A 12- or 20-bit file, or
// one of another codec, does not open. Reads that fail give empty buffers;
// seeks that fail leave the position alone; a seek must land on a frame
// inside the data.
//
// Life cycle: opened by its constructor (see MediaFile); the codec part
// lives as long as the file.
//
// Thread affinity: none; one thread uses a file at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "media/files/MediaFile.h"
#include "media/files/MediaFileProbe.h"
#include "media/files/RiffWaveCodecParts.h"
#include "media/riff/WaveFileHeader.h"

namespace media {

class RiffWaveAudioFile : public MediaFile {
 public:
  RiffWaveAudioFile(std::unique_ptr<fs::IFile> file, std::wstring path, uint64_t size,
                    const RIFF::WaveFileHeader& header);
  ~RiffWaveAudioFile() override;

  // The WAVE probe of the media-file factory: paths ending in ".wav" whose
  // header checks out and that open (see MediaFileProbe.h).
  static void Probe(std::shared_ptr<IMediaFile>& result, std::unique_ptr<fs::IFile>& file, const std::wstring& path,
                    uint64_t size, MediaFileProbeCallback callback);

  const RIFF::WaveFileHeader& GetHeader() const { return header_; }
  uint64_t GetDataOffset() const { return header_.dataOffset; }
  // The data chunk's size, cut to the bytes the file holds from its start.
  uint64_t GetDataSize() const { return dataSize_; }

  AudioBufferPtr ReadAudio(uint64_t index) override;
  bool IsAudioAtEnd(uint64_t index) override {
    return part_ && int64_t(index) == part_->GetStreamIndex() && audioAtEnd_;
  }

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
  friend class RiffWaveCodecSpecificPart;

  // The rate of the audio stream, 0 before it is made.
  uint32_t StreamRate();
  // The part's seek to `sample`; on success the stream's position follows.
  bool SeekStreamTo(uint64_t sample);

  RIFF::WaveFileHeader header_;
  uint64_t dataSize_ = 0;
  std::shared_ptr<RiffWaveCodecSpecificPart> part_;
  // The last read found no more data; a seek clears it.
  bool audioAtEnd_ = false;
};

}  // namespace media
