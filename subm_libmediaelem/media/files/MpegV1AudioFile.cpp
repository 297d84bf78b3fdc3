/*
 * Opens bare MP2 and MP3 files by measuring the tags at both ends and giving the parser just the
 * bytes between them. ParseFile drives this: FindAudioData fills region_, the parser opens on that
 * range, and the audio stream is added only once layer, rate and channel count prove usable. Reads
 * and seeks then go through parser_, with the stream's read position updated after it. A null
 * parser_ makes Rate() return 0, which is how the seek and preroll methods notice that nothing is
 * open.
 */
#include "media/files/MpegV1AudioFile.h"

#include <cstring>

#include "media/files/MediaFileFactory.h"
#include "media/files/StreamAlignment.h"

namespace media {

namespace {

constexpr uint64_t kId3v1Bytes = 128;
constexpr uint64_t kId3v2HeaderBytes = 10;
constexpr uint64_t kLyrics3FooterBytes = 15;  // six digits and "LYRICS200"
constexpr uint64_t kApeFooterBytes = 32;
// In the APE footer's flags: the tag also has a 32-byte header in front.
constexpr uint32_t kApeHasHeader = 0x80000000u;

uint32_t LittleU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Exactly `size` bytes at `position`, under the reader's lock.
bool ReadExactly(IAbstractFileReader& reader, uint64_t position, void* area, uint32_t size) {
  // The lock spans both the seek and the read, so another holder of it cannot move the file
  // position between them.
  FileReaderLock lock(reader);
  uint32_t got = 0;
  return reader.Seek(int64_t(position), 0, nullptr) && reader.Read(area, size, &got) && got == size;
}

// The size of the ID3v2 tag whose header is `h`, header included; 0 when
// `h` is no tag header.
uint64_t Id3v2TagBytes(const uint8_t* h) {
  if (h[0] != 0x49 || h[1] != 0x44 || h[2] != 0x33 || h[3] == 0xFF || h[4] == 0xFF) return 0;
  uint64_t size = 0;
  for (int i = 6; i < 10; ++i) {
    // Size bytes carry seven bits each, so a set top bit rules the header out. Bytes 00 00 02 01
    // give 2 * 128 + 1 = 257, and with the 10 header bytes the tag takes 267.
    if (h[i] >= 0x80) return 0;
    size = size << 7 | h[i];
  }
  return kId3v2HeaderBytes + size;
}

}  // namespace

MpegV1AudioFile::MpegV1AudioFile(std::unique_ptr<fs::IFile> file, std::wstring path, uint64_t size)
    : MediaFile(std::move(file), std::move(path), size) {
  // Opening waits for this body because virtual calls from the base's constructor would not reach
  // the overrides here.
  Open();
}

void MpegV1AudioFile::Probe(std::shared_ptr<IMediaFile>& result, std::unique_ptr<fs::IFile>& file,
                            const std::wstring& path, uint64_t size, MediaFileProbeCallback) {
  result.reset();
  if (!file || !(HasFileExtension(L"MP3", path) || HasFileExtension(L"MP2", path))) return;
  KeepIfOpened(std::make_shared<MpegV1AudioFile>(std::move(file), path, size), result, file);
}

// The parser reads through this file: it goes first.
MpegV1AudioFile::~MpegV1AudioFile() { parser_.reset(); }

bool MpegV1AudioFile::FindAudioData(IAbstractFileReader& reader, uint64_t fileSize, MpegAudioRegion& region) {
  region = MpegAudioRegion();
  const uint64_t s = fileSize;
  region.audioLength = s;

  uint8_t id[3];
  // The length test comes first, since the unsigned subtraction would wrap on a file shorter than
  // 128 bytes.
  if (s > kId3v1Bytes && ReadExactly(reader, s - kId3v1Bytes, id, 3) && std::memcmp(id, "TAG", 3) == 0)
    region.id3v1Size = kId3v1Bytes;

  // One ID3v2 tag may follow another; a tag that would reach the end of the
  // file is no tag.
  uint64_t p = 0;
  for (;;) {
    uint8_t header[kId3v2HeaderBytes];
    if (!ReadExactly(reader, p, header, sizeof(header))) break;
    const uint64_t bytes = Id3v2TagBytes(header);
    // An accepted tag leaves at least one byte after it and moves `p` by 10 or more, so the loop
    // must end.
    if (bytes == 0 || p + bytes >= s) break;
    p += bytes;
  }
  region.id3v2Size = p;

  // At least one byte must remain, which also keeps the subtraction below from wrapping. A
  // 1000-byte file with 200 bytes of ID3v2 and 128 of ID3v1 gets offset 200 and length 672.
  if (region.id3v1Size >= s || region.id3v2Size >= s || region.id3v1Size + region.id3v2Size >= s) return false;
  region.audioOffset = region.id3v2Size;
  region.audioLength = s - region.id3v2Size - region.id3v1Size;

  // Lyrics3 version 2 stands right before an ID3v1 tag; its size is six
  // decimal digits.
  if (region.id3v1Size != 0 && region.audioOffset + region.audioLength >= kLyrics3FooterBytes + 1) {
    uint8_t footer[kLyrics3FooterBytes];
    if (ReadExactly(reader, region.audioOffset + region.audioLength - kLyrics3FooterBytes, footer, sizeof(footer)) &&
        std::memcmp(footer + 6, "LYRICS20", 8) == 0 && footer[14] == '0') {
      uint64_t size = 0;
      bool digits = true;
      for (int i = 0; i < 6; ++i) {
        digits = digits && footer[i] >= '0' && footer[i] <= '9';
        // A non-digit may wrap this unsigned sum, but `digits` is then false and the value is
        // dropped. "000200" gives 200, and the 15 footer bytes, which the number leaves out, bring
        // the block to 215.
        size = size * 10 + uint64_t(footer[i] - '0');
      }
      if (digits) region.lyrics3Size = size + kLyrics3FooterBytes;
    }
    // With no block found the size is 0 and this passes; a size that would swallow the whole
    // region fails the file.
    if (region.lyrics3Size >= region.audioLength) return false;
    region.audioLength -= region.lyrics3Size;
  }

  // The APE footer's size counts the items and the footer; a header, when
  // the flags announce one, lies in front of them.
  if (region.audioOffset + region.audioLength >= kApeFooterBytes + 1) {
    uint8_t footer[kApeFooterBytes];
    if (ReadExactly(reader, region.audioOffset + region.audioLength - kApeFooterBytes, footer, sizeof(footer)) &&
        std::memcmp(footer, "APETAGEX", 8) == 0) {
      const bool hasHeader = (LittleU32(footer + 20) & kApeHasHeader) != 0;
      // Widening before the addition keeps a size near the 32-bit limit from wrapping. A size of
      // 300 with the header flag set cuts 332 bytes.
      region.apeSize = uint64_t(LittleU32(footer + 12)) + (hasHeader ? kApeFooterBytes : 0);
    }
    if (region.apeSize >= region.audioLength) return false;
    region.audioLength -= region.apeSize;
  }
  return true;
}

bool MpegV1AudioFile::ParseFile() {
  parser_.reset();
  audioStream_ = -1;
  if (!FindAudioData(*this, GetFileSize(), region_)) return false;
  parser_ = Mpeg1AudioStreamParser::Create(this, region_.audioOffset, region_.audioLength);
  // A failed Open becomes Undefined, so the test below rejects it together with other layers.
  const AudioCodecType type = parser_->Open(1) ? parser_->GetCodecType() : AudioCodecType::Undefined;
  if ((type != AudioCodecType::MP2 && type != AudioCodecType::MP3) || parser_->GetSampleRate() == 0 ||
      parser_->GetChannels() == 0) {
    parser_.reset();
    return false;
  }
  const uint32_t rate = parser_->GetSampleRate();
  audioStream_ =
      AddAudioStream(std::make_shared<AudioFormat>(type, rate, parser_->GetChannels(), parser_->GetCodecParameters()));
  if (audioStream_ < 0) {
    parser_.reset();
    return false;
  }
  AudioChannel(uint64_t(audioStream_))->OriginLength() = SampleCounter(int64_t(parser_->GetTotalSamples()), rate);
  return true;
}

void MpegV1AudioFile::RewindToData() {
  audioAtEnd_ = false;
  if (parser_) parser_->Seek(0);
}

bool MpegV1AudioFile::PrepareAudioStream(uint64_t index, uint32_t) {
  audioAtEnd_ = false;
  return IsOurStream(index) && parser_ && parser_->Seek(0);
}

AudioBufferPtr MpegV1AudioFile::ReadAudio(uint64_t index) {
  // A read refused here leaves audioAtEnd_ as it was, so a wrong index or a filled queue is not
  // taken for the end.
  if (!IsOurStream(index) || !parser_ || !IsReadQueueEmpty()) return AudioBufferPtr();
  AudioBufferPtr frame = parser_->ReadFrame();
  // A file runs dry only at its end (or where a damaged stream ends it).
  audioAtEnd_ = !frame;
  AudioChannel(index)->OriginReadPosition().SetCount(int64_t(parser_->GetPosition()));
  return frame;
}

bool MpegV1AudioFile::SeekStreamTo(uint64_t sample) {
  // Nothing else changes unless the parser moves. parser_ is not checked here: callers must first
  // have seen a non-zero Rate().
  if (!parser_->Seek(sample)) return false;
  audioAtEnd_ = false;
  AudioChannel(uint64_t(audioStream_))->OriginReadPosition().SetCount(int64_t(sample));
  return true;
}

bool MpegV1AudioFile::SeekAudio(const SampleCounter& position) {
  uint64_t sample = 0;
  // The target is converted to the stream's rate and clamped to its length before the parser
  // seeks; 48000 samples at 48000 Hz become 44100 at 44100 Hz.
  return audioStream_ >= 0 && Rate() != 0 &&
         impl::SeekTargetOf(position, Rate(), AudioChannel(uint64_t(audioStream_))->OriginLength(), sample) &&
         SeekStreamTo(sample);
}

bool MpegV1AudioFile::SeekSeconds(double seconds) {
  uint64_t sample = 0;
  return audioStream_ >= 0 && Rate() != 0 &&
         impl::SeekTargetOf(seconds, Rate(), AudioChannel(uint64_t(audioStream_))->OriginLength(), sample) &&
         SeekStreamTo(sample);
}

double MpegV1AudioFile::GetPrerollSeconds(double) {
  return Rate() != 0 ? double(parser_->GetPrerollSamples()) / double(Rate()) : 0.0;
}

MediaTime MpegV1AudioFile::AlignVideoPosition(const MediaTime& position) {
  return impl::AlignToSamples(position, Rate());
}

SampleCounter MpegV1AudioFile::AlignAudioPosition(const SampleCounter& position) {
  return impl::AlignToSamples(position, Rate());
}

double MpegV1AudioFile::AlignTime(double seconds) { return impl::AlignToSamples(seconds, Rate()); }

}  // namespace media
