/*
 * Serves a WAVE file's single audio stream by delegating the codec work to a part chosen from the
 * header. ParseFile first limits the data size to what the file holds, then creates the part,
 * whose Init reads these values back and adds the stream. Later reads and seeks go to part_, while
 * the end flag is kept here. After a successful parse a non-null part_ has a valid stream index,
 * and StreamRate() returning 0 stops the seek methods before they use either.
 */
#include "media/files/RiffWaveAudioFile.h"

#include "media/MediaEnvironment.h"
#include "media/files/MediaFileFactory.h"
#include "media/files/StreamAlignment.h"

namespace media {

RiffWaveAudioFile::RiffWaveAudioFile(std::unique_ptr<fs::IFile> file, std::wstring path, uint64_t size,
                                     const RIFF::WaveFileHeader& header)
    : MediaFile(std::move(file), std::move(path), size), header_(header) {
  // header_ must be set before this call, because ParseFile takes the data range and codec kind
  // from it.
  Open();
}

void RiffWaveAudioFile::Probe(std::shared_ptr<IMediaFile>& result, std::unique_ptr<fs::IFile>& file,
                              const std::wstring& path, uint64_t size, MediaFileProbeCallback) {
  result.reset();
  if (!file || !HasFileExtension(L"WAV", path)) return;
  RIFF::WaveFileHeader header;
  // The header is read through `file` while it is still held here; the next step moves it into the
  // new object.
  if (!RIFF::ParseWaveHeader(header, *file)) return;
  KeepIfOpened(std::make_shared<RiffWaveAudioFile>(std::move(file), path, size, header), result, file);
}

// The part reads through this file: it goes first.
RiffWaveAudioFile::~RiffWaveAudioFile() { part_.reset(); }

bool RiffWaveAudioFile::ParseFile() {
  part_.reset();
  const uint64_t fileSize = GetFileSize();
  // Testing the offset first keeps the subtraction from wrapping. With data at 44 in a 1044-byte
  // file, a declared 4000 bytes is cut to 1000; an offset at or past the end gives 0.
  dataSize_ = header_.dataOffset < fileSize ? std::min(header_.dataSize, fileSize - header_.dataOffset) : 0;
  if (header_.dataSizeFromFile)
    impl::WriteToDebugLog(L"MediaFile: WAVE " + RIFF::DataSizeFromFileText(header_) + L" : \"" + GetFilePath() + L"\"");
  switch (header_.GetCodecKind()) {
    case RIFF::kWaveCodecPcm:
      part_ = std::make_shared<RiffWavePcmSpecificPart>(this);
      break;
    // Both MPEG kinds share one part, which checks in its Init that the frames match the declared
    // layer.
    case RIFF::kWaveCodecMpeg:
    case RIFF::kWaveCodecMpegLayer3:
      part_ = std::make_shared<RiffWaveMpeg1SpecificPart>(this);
      break;
    default:
      return false;
  }
  if (!part_->Init()) {
    // Dropping the part makes later reads and seeks fail their null checks instead of reaching one
    // that was only half set up.
    part_.reset();
    return false;
  }
  return true;
}

void RiffWaveAudioFile::RewindToData() {
  audioAtEnd_ = false;
  FileReaderLock lock(*this);
  Seek(int64_t(header_.dataOffset), 0, nullptr);
}

bool RiffWaveAudioFile::PrepareAudioStream(uint64_t index, uint32_t) {
  audioAtEnd_ = false;
  return part_ && int64_t(index) == part_->GetStreamIndex() && part_->Prepare();
}

AudioBufferPtr RiffWaveAudioFile::ReadAudio(uint64_t index) {
  // These refusals return before the end flag is touched, so only an empty answer from the part
  // counts as the end.
  if (!part_ || int64_t(index) != part_->GetStreamIndex() || !IsReadQueueEmpty()) return AudioBufferPtr();
  AudioBufferPtr data = part_->ReadNext();
  // A file runs dry only at the end of its data.
  audioAtEnd_ = !data;
  return data;
}

uint32_t RiffWaveAudioFile::StreamRate() {
  _MediaFile_AudioChannel_Impl* stream = part_ ? AudioChannel(uint64_t(part_->GetStreamIndex())) : nullptr;
  return stream != nullptr && stream->GetOriginFormat() ? stream->GetOriginFormat()->GetSampleFreq() : 0;
}

bool RiffWaveAudioFile::SeekStreamTo(uint64_t sample) {
  // The part moves first, so a refused seek leaves both the end flag and the stream's position
  // unchanged.
  if (!part_->Seek(sample)) return false;
  audioAtEnd_ = false;
  _MediaFile_AudioChannel_Impl* stream = AudioChannel(uint64_t(part_->GetStreamIndex()));
  stream->OriginReadPosition().SetCount(int64_t(sample));
  return true;
}

bool RiffWaveAudioFile::SeekAudio(const SampleCounter& position) {
  const uint32_t rate = StreamRate();
  uint64_t sample = 0;
  // A non-zero rate proves that part_ and its channel exist, so this test must stay ahead of the
  // calls that use them.
  return rate != 0 &&
         impl::SeekTargetOf(position, rate, AudioChannel(uint64_t(part_->GetStreamIndex()))->OriginLength(), sample) &&
         SeekStreamTo(sample);
}

bool RiffWaveAudioFile::SeekSeconds(double seconds) {
  const uint32_t rate = StreamRate();
  uint64_t sample = 0;
  return rate != 0 &&
         impl::SeekTargetOf(seconds, rate, AudioChannel(uint64_t(part_->GetStreamIndex()))->OriginLength(), sample) &&
         SeekStreamTo(sample);
}

double RiffWaveAudioFile::GetPrerollSeconds(double) { return part_ ? part_->GetPrerollSeconds() : 0.0; }

MediaTime RiffWaveAudioFile::AlignVideoPosition(const MediaTime& position) {
  return impl::AlignToSamples(position, StreamRate());
}

SampleCounter RiffWaveAudioFile::AlignAudioPosition(const SampleCounter& position) {
  return impl::AlignToSamples(position, StreamRate());
}

double RiffWaveAudioFile::AlignTime(double seconds) { return impl::AlignToSamples(seconds, StreamRate()); }

}  // namespace media
