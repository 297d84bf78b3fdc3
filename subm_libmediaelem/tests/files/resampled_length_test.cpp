// Media files streamed at another rate than their own: every frame of the
// file comes out, at the new rate, however its length falls on the
// resampler's 1024-frame buffers. The files are made with our own MPEG
// encoder and WAVE writer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../codecs/CodecTestSignals.h"
#include "../support/MediaTestFiles.h"
#include "KindTestFiles.h"
#include "core/TextConv.h"
#include "media/files/MpegV1AudioFile.h"
#include "media/files/RiffWaveAudioFile.h"
#include "media/mpeg/MpegEncoder.h"
#include "media/riff/WaveFileWriter.h"

namespace {

using media::AudioCodecType;

// `frames` of a 440 Hz sine as MPEG audio of `layer` (2 or 3).
std::string EncodeMpeg(uint16_t layer, uint32_t rate, uint32_t channels, uint32_t bitrate, uint32_t frames) {
  MPEG::EncoderParams params;
  params.Init(layer);
  params.sampleRate = int32_t(rate);
  params.mode = channels == 1 ? MPEG::kModeMono : MPEG::kModeJointStereo;
  params.bitrate = bitrate;
  EXPECT_TRUE(params.Validate());
  std::unique_ptr<MPEG::Encoder> encoder = MPEG::Encoder::Create(params);
  if (!encoder) {
    ADD_FAILURE() << "no encoder";
    return std::string();
  }
  const std::vector<float> sine = codec_test::Sine(440, 0.5, rate, channels, frames);
  std::vector<uint8_t> out(encoder->GetMaxEncodedBytes(frames) + 7200);
  uint32_t written = 0, tail = 0;
  EXPECT_EQ(encoder->EncodeInterleavedF32(sine.data(), frames, out.data(), uint32_t(out.size()), &written),
            MPEG::Status::Ok);
  EXPECT_EQ(encoder->Flush(out.data() + written, uint32_t(out.size() - written), &tail), MPEG::Status::Ok);
  return std::string(reinterpret_cast<const char*>(out.data()), written + tail);
}

// `frames` of a 440 Hz sine as a 16-bit PCM WAVE file.
void WriteWave(const std::string& path, uint32_t rate, uint32_t channels, uint32_t frames) {
  const std::vector<float> sine = codec_test::Sine(440, 0.5, rate, channels, frames);
  std::vector<int16_t> pcm(sine.size());
  for (size_t i = 0; i < sine.size(); ++i) pcm[i] = int16_t(sine[i] * 32767.0f);
  RIFF::WaveFileWriterPcm writer;
  ASSERT_TRUE(writer.Open(path, rate, channels, 16, false, 0));
  ASSERT_TRUE(writer.WriteFrames(pcm.data(), frames));
}

std::shared_ptr<media::MediaFile> Open(const std::string& path) {
  std::unique_ptr<fs::IFile> file = kind_test::OpenFile(path);
  if (!file) return nullptr;
  if (path.size() > 4 && path.substr(path.size() - 4) == ".wav") {
    RIFF::WaveFileHeader header;
    if (!RIFF::ParseWaveHeader(header, *file)) return nullptr;
    return std::make_shared<media::RiffWaveAudioFile>(std::move(file), cmn::Utf8ToWide(path), 0, header);
  }
  return std::make_shared<media::MpegV1AudioFile>(std::move(file), cmn::Utf8ToWide(path), 0);
}

TEST(ResampledLength, EveryFrameOfTheFileComesOutAtTheNewRate) {
  const struct Row {
    const char* name;
    uint16_t layer;  // 0: PCM WAVE
    uint32_t rate, channels, bitrate, frames;
    uint32_t outRate, outChannels;
  } rows[] = {
      {"t1.mp3", 3, 44100, 2, 128, 60000, 16000, 1},
      {"t2.mp2", 2, 48000, 2, 192, 50000, 44100, 2},
      {"t3.mp3", 3, 16000, 1, 32, 20000, 48000, 2},
      {"t4.wav", 0, 44100, 2, 0, 50000, 16000, 1},
  };
  media_test::TempFolder folder;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = folder.Path(r.name);
    if (r.layer == 0)
      WriteWave(path, r.rate, r.channels, r.frames);
    else
      media_test::WriteBytes(path, EncodeMpeg(r.layer, r.rate, r.channels, r.bitrate, r.frames));
    std::shared_ptr<media::MediaFile> file = Open(path);
    ASSERT_TRUE(file && file->IsOpened());
    ASSERT_TRUE(file->SetupAudioStream(
        0, std::make_shared<media::AudioFormat>(AudioCodecType::PCM16Fixed, r.outRate, r.outChannels), L"m"));
    const int64_t length = file->GetAudioStreamingLength(0).GetCount();
    ASSERT_EQ(file->GetAudioStreamingLength(0).GetRate(), r.outRate);
    ASSERT_NE(length % 1024, 0) << "the file ends within a buffer";

    int64_t next = 0;
    uint64_t last = 0;
    for (;;) {
      media::MediaBuffer b = file->GetMediaData();
      if (b.IsEmpty()) break;
      ASSERT_EQ(b.audio->GetSampleRate(), r.outRate);
      EXPECT_EQ(b.audio->GetTimestamp().GetCount(), next);
      next += int64_t(b.audio->GetSampleCount());
      last = b.audio->GetSampleCount();
    }
    EXPECT_NEAR(double(next), double(length), 1.0) << "frames out against the file's length at the new rate";
    EXPECT_LT(last, 1024u) << "the end comes as a shorter buffer";
    EXPECT_TRUE(file->GetMediaData().IsEmpty());
  }
}

}  // namespace
