// Media files streamed at another rate than their own: every frame of the
// file comes out, at the new rate, however its length falls on the
// resampler's 1024-frame buffers, and the shorter last buffer holds the
// samples the file resampled in one piece ends with. The files are made with
// our own MPEG encoder and WAVE writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../codecs/CodecTestSignals.h"
#include "../support/MediaTestFiles.h"
#include "KindTestFiles.h"
#include "core/TextConv.h"
#include "dsp/AudioResamplerSoX.h"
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

// Every frame `file` gives for a stream set up as `format`, interleaved
// floats; the length of its last buffer in `last`.
std::vector<float> StreamAll(media::MediaFile& file, AudioCodecType type, uint32_t rate, uint32_t channels,
                             uint64_t* last = nullptr) {
  std::vector<float> all;
  if (!file.SetupAudioStream(0, std::make_shared<media::AudioFormat>(type, rate, channels), L"m")) return all;
  for (;;) {
    media::MediaBuffer b = file.GetMediaData();
    if (b.IsEmpty()) break;
    std::vector<float> samples(b.audio->GetSampleCount() * channels);
    b.audio->ReadFloat(samples.data(), channels, false);
    all.insert(all.end(), samples.begin(), samples.end());
    if (last) *last = b.audio->GetSampleCount();
  }
  return all;
}

// `in` (interleaved floats) resampled by soxr in one piece, as the
// resampler node opens it.
std::vector<float> ResampleInOnePiece(const std::vector<float>& in, uint32_t channels, uint32_t inRate,
                                      uint32_t outRate) {
  dsp::AudioResamplerSoX soxr;
  std::vector<float> out;
  if (!soxr.SetInputFormat(inRate, channels, 32, true, false) ||
      !soxr.SetOutputFormat(outRate, channels, 32, true, false) || !soxr.Open(0, false, 1.0) ||
      !soxr.Process(in.data(), in.size() / channels) || !soxr.Flush())
    return out;
  out.resize(soxr.AvailableFrames() * channels);
  if (!soxr.Read(out.data(), soxr.AvailableFrames())) out.clear();
  return out;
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

    // The last buffer's samples: the file at its own rate (in the output's
    // channels), resampled in one piece, ends with them.
    std::shared_ptr<media::MediaFile> again = Open(path);
    ASSERT_TRUE(again && again->IsOpened());
    uint64_t tailFrames = 0;
    const std::vector<float> streamed = StreamAll(*again, AudioCodecType::PCM32Float, r.outRate, r.outChannels,
                                                  &tailFrames);
    std::shared_ptr<media::MediaFile> own = Open(path);
    ASSERT_TRUE(own && own->IsOpened());
    const std::vector<float> reference = ResampleInOnePiece(
        StreamAll(*own, AudioCodecType::PCM32Float, r.rate, r.outChannels), r.outChannels, r.rate, r.outRate);
    ASSERT_EQ(tailFrames, last);
    ASSERT_GE(streamed.size(), tailFrames * r.outChannels);
    ASSERT_NEAR(double(reference.size()), double(streamed.size()), 2.0 * r.outChannels);
    const size_t samples = std::min(reference.size(), streamed.size());
    float tailPeak = 0.0f, difference = 0.0f;
    for (size_t i = streamed.size() - tailFrames * r.outChannels; i < samples; ++i) {
      tailPeak = std::max(tailPeak, std::fabs(streamed[i]));
      difference = std::max(difference, std::fabs(streamed[i] - reference[i]));
    }
    // A WAVE's tone runs to its last frame; an MPEG file ends in the
    // encoder's padding, silence resampled like the rest.
    if (r.layer == 0) {
      EXPECT_GT(tailPeak, 0.1f) << "the tail holds the tone";
    }
    EXPECT_LT(difference, 3.0f / 32768) << "the tail against the file resampled in one piece";
  }
}

}  // namespace
