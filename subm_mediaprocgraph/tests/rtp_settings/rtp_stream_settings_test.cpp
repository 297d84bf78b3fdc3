/*
 * Checks the rules that describe an RTP stream: payload types to and from formats, packet and
 * payload sizes, descriptive text, equality and default values. Most tests are tables in which a
 * row holds the input and its expected result, and a loop runs the rows with EXPECT, so one wrong
 * row doesn't hide the others. Nothing is sent; pipe managers appear only because a context
 * decides by them whether it uses a pipe. A new rule usually needs a new row, not new code.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/AudioCodecParameters.h"
#include "media/AudioFormat.h"
#include "rtp/RtpStreamSettings.h"
#include "sockets/PacketPipe.h"
#include "sockets/RtpSyncNames.h"

namespace {

using media::AudioCodecType;
using media::AudioFormat;

// Leaves the codec parameters null, as plain PCM is described by type, rate and channels alone.
AudioFormat Pcm(AudioCodecType type, uint32_t rate, uint32_t channels) { return AudioFormat(type, rate, channels); }

// Sets only the frame duration and the size limit, the two parameters the size rules below draw
// on; the others keep their defaults.
AudioFormat Opus(uint32_t rate, media::OpusFrameSize frameSize, uint32_t maxEncoded = 1472) {
  auto params = std::make_shared<media::OpusAudioCodecParameters>();
  params->frameSize = frameSize;
  params->maxEncodedLength = maxEncoded;
  return AudioFormat(AudioCodecType::OPUS, rate, 2, params);
}

// The frame duration sits in the codec parameters, so sizes come from there and not from the
// context's AudioDataLength.
AudioFormat CompressedPcm(uint32_t rate, uint32_t channels, uint32_t frameMs, uint32_t maxEncoded) {
  auto params = std::make_shared<media::CompressedPcmAudioCodecParameters>();
  params->pcmCodecType = AudioCodecType::PCM16Fixed;
  params->frameLengthMs = frameMs;
  params->maxEncodedLength = maxEncoded;
  return AudioFormat(AudioCodecType::CompressedPCM, rate, channels, params);
}

// Versions 0 and 1 give each PCM layout its own number, from version 2 on PCM shares 80, and
// compressed codecs get their own later: Opus becomes 81 from version 3, CompressedPCM 82 from
// version 4. Zero means the pair has no payload type, as with version 6 or an invalid format. Opus
// under version 2 still yields 80, and CompressedPCM falls to 0 in version 3 between its two
// values.
TEST(RtpStreamSettings, PayloadTypeOfFormatAndVersion) {
  const struct {
    const char* name;
    AudioFormat format;
    uint32_t version;
    // As int, so that both sides have one type and a failure prints a number.
    int expected;
  } rows[] = {
      {"24-bit stereo 48k v0", Pcm(AudioCodecType::PCM24Fixed, 48000, 2), 0, 72},
      {"24-bit stereo 48k v1", Pcm(AudioCodecType::PCM24Fixed, 48000, 2), 1, 100},
      {"24-bit stereo 44.1k v0", Pcm(AudioCodecType::PCM24Fixed, 44100, 2), 0, 74},
      {"24-bit stereo 44.1k v1", Pcm(AudioCodecType::PCM24Fixed, 44100, 2), 1, 101},
      {"24-bit stereo 32k v1", Pcm(AudioCodecType::PCM24Fixed, 32000, 2), 1, 0},
      {"24-bit mono 48k v1", Pcm(AudioCodecType::PCM24Fixed, 48000, 1), 1, 0},
      {"16-bit mono 16k v1", Pcm(AudioCodecType::PCM16Fixed, 16000, 1), 1, 107},
      {"16-bit mono 16k v0 (code V)", Pcm(AudioCodecType::PCM16Fixed, 16000, 1), 0, 86},
      {"16-bit stereo 48k v0", Pcm(AudioCodecType::PCM16Fixed, 48000, 2), 0, 95},
      {"16-bit 5 channels v1", Pcm(AudioCodecType::PCM16Fixed, 16000, 5), 1, 0},
      {"16-bit planar v1", Pcm(AudioCodecType::PCM16FixedP, 48000, 2), 1, 0},
      {"float v1", Pcm(AudioCodecType::PCM32Float, 48000, 2), 1, 0},
      {"PCM v2", Pcm(AudioCodecType::PCM16Fixed, 48000, 2), 2, 80},
      {"PCM v5", Pcm(AudioCodecType::PCM32Float, 44100, 7), 5, 80},
      {"Opus v2", Opus(48000, media::OpusFrameSize::Ms20), 2, 80},
      {"Opus v3", Opus(48000, media::OpusFrameSize::Ms20), 3, 81},
      {"CompressedPCM v2", CompressedPcm(48000, 2, 1, 1432), 2, 80},
      {"CompressedPCM v3", CompressedPcm(48000, 2, 1, 1432), 3, 0},
      {"CompressedPCM v4", CompressedPcm(48000, 2, 1, 1432), 4, 82},
      {"G726 v5", AudioFormat(AudioCodecType::G726, 16000, 1), 5, 0},
      {"PCM v6", Pcm(AudioCodecType::PCM16Fixed, 48000, 2), 6, 0},
      {"Opus v6", Opus(48000, media::OpusFrameSize::Ms20), 6, 0},
      {"invalid format", AudioFormat(), 2, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(int(Network::Rtp::PayloadTypeForFormat(row.format, row.version)), row.expected) << row.name;
    // The overload for shared pointers must agree with the one for plain formats on every row.
    EXPECT_EQ(int(Network::Rtp::PayloadTypeForFormat(AudioFormat::MakeShared(row.format), row.version)),
              row.expected)
        << row.name;
  }
  // A null pointer is a permitted input and gives the same zero as an unknown format.
  EXPECT_EQ(Network::Rtp::PayloadTypeForFormat(std::shared_ptr<AudioFormat>(), 2), 0);
}

// The way back isn't a full inverse. Both 72 and 100 lead to the same 24-bit format, while 80 to
// 82 name at most the codec, so rate and channels stay zero and must come from elsewhere.
TEST(RtpStreamSettings, FormatOfPayloadType) {
  const struct {
    int pt;
    // AudioCodecType(0) marks the rows whose payload type doesn't tell the codec: 80, which many
    // PCM layouts share, and the unknown numbers.
    AudioCodecType codec;
    uint32_t rate;
    uint32_t channels;
  } rows[] = {
      {80, AudioCodecType(0), 0, 0},
      {81, AudioCodecType::OPUS, 0, 0},
      {82, AudioCodecType::CompressedPCM, 0, 0},
      {100, AudioCodecType::PCM24Fixed, 48000, 2},
      {72, AudioCodecType::PCM24Fixed, 48000, 2},  // the code "H" stands for 100
      {101, AudioCodecType::PCM24Fixed, 44100, 2},
      {95, AudioCodecType::PCM16Fixed, 48000, 2},
      {86, AudioCodecType::PCM16Fixed, 16000, 1},  // "V" = 107
      {125, AudioCodecType::PCM16Fixed, 48000, 32},
      {83, AudioCodecType(0), 0, 0},
      {0, AudioCodecType(0), 0, 0},
      {127, AudioCodecType(0), 0, 0},
  };
  for (const auto& row : rows) {
    const auto format = Network::Rtp::FormatForPayloadType(uint8_t(row.pt));
    // The pointer is set even for unknown payload types, so callers have to test the format and
    // not the pointer.
    ASSERT_TRUE(format) << row.pt;
    EXPECT_EQ(format->GetCodecType(), row.codec) << row.pt;
    EXPECT_EQ(format->GetSampleFreq(), row.rate) << row.pt;
    EXPECT_EQ(format->GetNumChans(), row.channels) << row.pt;
  }
  // Unknown shows up as a format object that isn't valid.
  EXPECT_FALSE(Network::Rtp::FormatForPayloadType(83)->IsValid());
}

// The codec's own frame duration wins over AudioDataLength: Opus at 2.5 ms gives 48 * 2.5 = 120
// samples although the context says 40 ms. Without a usable duration in the parameters, the
// context's length is used, and without that the result is empty.
TEST(RtpStreamSettings, PacketSizeSamples) {
  const struct {
    const char* name;
    AudioFormat format;
    // The order of the arithmetic shows at 44.1 kHz: PCM multiplies first, 44100 * 20 / 1000 =
    // 882, while Opus cuts the rate to 44 samples a millisecond first, 44 * 20 = 880.
    std::optional<uint32_t> lengthMs;
    std::optional<uint64_t> expected;
  } rows[] = {
      {"Opus 48k 20 ms", Opus(48000, media::OpusFrameSize::Ms20), std::nullopt, 960},
      {"Opus 44.1k 20 ms (rate cut to 44)", Opus(44100, media::OpusFrameSize::Ms20), std::nullopt, 880},
      {"Opus 48k 2.5 ms", Opus(48000, media::OpusFrameSize::Ms2_5), 40, 120},
      {"Opus without a duration code falls back", Opus(48000, media::OpusFrameSize::Default), 10, 480},
      {"Opus without parameters falls back", AudioFormat(AudioCodecType::OPUS, 48000, 2), 20, 960},
      {"Opus with other parameters falls back",
       AudioFormat(AudioCodecType::OPUS, 48000, 2, std::make_shared<media::CompressedPcmAudioCodecParameters>()), 5,
       240},
      {"CompressedPCM 16k 4 ms", CompressedPcm(16000, 1, 4, 1432), 20, 64},
      {"PCM 44.1k 20 ms", Pcm(AudioCodecType::PCM16Fixed, 44100, 2), 20, 882},
      {"PCM without a length", Pcm(AudioCodecType::PCM16Fixed, 48000, 2), std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    // A new context for each row, so no field carries over from the last one.
    Network::RtpTransportContext context;
    context.Format = row.format;
    context.AudioDataLength = row.lengthMs;
    // Compares optionals, so an empty expected value matches only an empty result, not a zero.
    EXPECT_EQ(context.GetPacketSizeSamples(), row.expected) << row.name;
  }
}

// A pipe may carry a whole PCM packet, whereas PCM over UDP is held to 1420 bytes. Opus keeps its
// own limit of 4000 even over UDP, and version 2 stays at 1420 in each of its rows.
TEST(RtpStreamSettings, LargestPayload) {
  // Declared before the contexts so that it outlives them; they are given its address.
  Network::PacketPipeManager pipes;
  const struct {
    const char* name;
    AudioFormat format;
    uint32_t version;
    bool pipe;
    // PCM over a pipe needs a length to work out its size: 48 * 20 = 960 frames of 4 bytes are
    // 3840. Without one the result falls back to 1420.
    std::optional<uint32_t> lengthMs;
    // CompressedPCM counts one uncompressed frame plus 2 bytes: 480 frames * 8 channels * 2 + 2 =
    // 7682, and 16 * 1 * 2 + 2 = 34 for the small one. The codec's limit then caps it, 5000 in one
    // row, and over UDP 1420 does.
    uint32_t expected;
  } rows[] = {
      {"16-bit stereo 48k 20 ms over a pipe", Pcm(AudioCodecType::PCM16Fixed, 48000, 2), 5, true, 20, 3840},
      {"16-bit stereo 48k 20 ms over UDP", Pcm(AudioCodecType::PCM16Fixed, 48000, 2), 5, false, 20, 1420},
      {"pipe without a length", Pcm(AudioCodecType::PCM16Fixed, 48000, 2), 5, true, std::nullopt, 1420},
      {"version 2, pipe", Pcm(AudioCodecType::PCM16Fixed, 48000, 2), 2, true, 20, 1420},
      {"version 2, Opus", Opus(48000, media::OpusFrameSize::Ms20, 4000), 2, false, std::nullopt, 1420},
      {"Opus", Opus(48000, media::OpusFrameSize::Ms20, 4000), 3, false, std::nullopt, 4000},
      {"CompressedPCM over UDP", CompressedPcm(48000, 8, 10, 9000), 4, false, std::nullopt, 1420},
      {"CompressedPCM over a pipe", CompressedPcm(48000, 8, 10, 9000), 4, true, std::nullopt, 7682},
      {"CompressedPCM capped by its largest frame", CompressedPcm(48000, 8, 10, 5000), 4, true, std::nullopt, 5000},
      {"small CompressedPCM", CompressedPcm(16000, 1, 1, 1432), 4, false, std::nullopt, 34},
      {"G726", AudioFormat(AudioCodecType::G726, 16000, 1), 5, true, std::nullopt, 1420},
      {"MP3", AudioFormat(AudioCodecType::MP3, 48000, 2), 5, false, std::nullopt, 1460},
      {"no codec", AudioFormat(), 5, false, std::nullopt, 1460},
  };
  for (const auto& row : rows) {
    Network::RtpTransportContext context;
    context.Format = row.format;
    context.ProtocolVersion = row.version;
    context.AudioDataLength = row.lengthMs;
    // Set only for pipe rows; the others keep the default context, which means UDP.
    if (row.pipe) context.SetPipe(&pipes, L"p");
    EXPECT_EQ(context.GetMaxPayloadSize(), row.expected) << row.name;
  }
}

TEST(RtpStreamSettings, DescriptionText) {
  Network::RtpTransportContext udp;
  udp.Format = Pcm(AudioCodecType::PCM16Fixed, 48000, 2);
  udp.SyncScheme = 6;
  udp.ResamplerType = 5;
  // The format's text is taken from the format itself, so this test fixes only the words around
  // it.
  const std::wstring format = udp.Format.ToString();
  EXPECT_EQ(udp.ToString(), L"[" + format + L"], transport=UDP, protocol=5, sync=[PtpOn:Bez6]");

  Network::PacketPipeManager pipes;
  // Starts as a copy, so the second text differs only through the fields changed below.
  Network::RtpTransportContext pipe = udp;
  pipe.SetPipe(&pipes, L"rx");
  pipe.ProtocolVersion = 2;
  pipe.SyncScheme = 3;
  // Wraps to 0xFFFFFFFF, which is printed as None; scheme 3 has no name and leaves the part before
  // the colon empty.
  pipe.ResamplerType = uint32_t(-1);
  // The rtp_frame part appears only when a length is set, which is why the first text ends without
  // it.
  pipe.AudioDataLength = 20;
  EXPECT_EQ(pipe.ToString(), L"[" + format + L"], transport=TCP, protocol=2, sync=[:None], rtp_frame=[20ms]");

  // The text names the pipe by its manager, not by the flag.
  Network::RtpTransportContext flagOnly = udp;
  flagOnly.UseTcp = true;
  EXPECT_NE(flagOnly.ToString().find(L"transport=UDP"), std::wstring::npos);
}

// The two mappings differ for schemes 1 and 10 only, among those listed. Unlisted meanings such as
// 3 or 0xFFFFFFFF fall back to kind 2 in both, so a value outside the known set is harmless.
TEST(RtpStreamSettings, StretchKindOfSyncScheme) {
  const struct {
    uint32_t scheme;
    uint32_t kind;
    uint32_t alt;
  } rows[] = {{0, 2, 2}, {1, 3, 2}, {2, 1, 1}, {6, 1, 1}, {10, 2, 1}, {3, 2, 2}, {0xFFFFFFFF, 2, 2}};
  for (const auto& row : rows) {
    EXPECT_EQ(Network::StretchKindFromSyncScheme(row.scheme), row.kind) << row.scheme;
    EXPECT_EQ(Network::StretchKindFromSyncSchemeAlt(row.scheme), row.alt) << row.scheme;
  }
}

TEST(RtpStreamSettings, LsbFirstPcmTypes) {
  // Runs past both ends of the multi-byte range, so a bound that is off by one shows up.
  for (int t = 0; t <= 31; ++t) {
    const auto type = AudioCodecType(t);
    // Within 3 to 21 the odd values are the LSB-first types; each has its counterpart directly
    // above it.
    const bool lsb = t >= 3 && t <= 21 && t % 2 == 1;
    EXPECT_EQ(media::IsLsbFirstMultiBytePcm(type), lsb) << t;
    // The even values from 4 to 22 move down by one, so 4 becomes 3 and 22 becomes 21. Others,
    // such as 2, 3 or 23, come back unchanged, which makes it possible to apply the conversion
    // twice.
    const int expected = t >= 4 && t <= 22 && t % 2 == 0 ? t - 1 : t;
    EXPECT_EQ(int(media::ToLsbFirstPcmType(type)), expected) << t;
  }
}

// Each row changes one field of one record, so a field left out of the comparison fails its own
// row by name. A new field in the record needs a row here that states whether it counts.
TEST(RtpStreamSettings, IoInfoEqualityPerField) {
  using Change = std::function<void(Network::RtpIoInfo&)>;
  const struct {
    const char* field;
    // Must set a value other than the default, or the records stay equal. The distortion row puts
    // a heap int behind the interface pointer just to make it non-null; nothing may call through
    // it, and its deleter turns it back into an int before freeing it.
    Change change;
    // True marks the fields that equality leaves out on purpose, so two records that differ only
    // there count as the same.
    bool equal;
  } rows[] = {
      {"first address", [](auto& i) { i.Addr1.SetHost(L"127.0.0.1", 5004); }, false},
      {"receive delay", [](auto& i) { i.RecvDelay = 6; }, false},
      {"pipe id", [](auto& i) { i.PipeId = L"x"; }, false},
      {"protocol version", [](auto& i) { i.ProtocolVersion = 4; }, false},
      {"sync protocol version", [](auto& i) { i.SyncProtocolVersion = 2; }, false},
      {"format", [](auto& i) { i.Format = Pcm(AudioCodecType::PCM16Fixed, 16000, 1); }, false},
      {"packet length", [](auto& i) { i.AudioDataLength = 20; }, false},
      {"payload-type override", [](auto& i) { i.PayloadTypeOverride = 80; }, false},
      {"sync scheme", [](auto& i) { i.SyncScheme = 2; }, false},
      {"resampler type", [](auto& i) { i.ResamplerType = 7; }, false},
      {"name", [](auto& i) { i.Name = L"n"; }, false},
      {"client transport", [](auto& i) { i.ClientTransport.RecvDelayMax = 10; }, false},
      {"server transport", [](auto& i) { i.ServerTransport.PipeId = L"s"; }, false},
      {"value list", [](auto& i) { i.ReservedValues.push_back(1); }, false},
      {"send synchronous", [](auto& i) { i.SendSynchronous = 0; }, false},
      {"send queue", [](auto& i) { i.SendAsyncQueueSize = 5; }, false},
      {"auto reopen", [](auto& i) { i.AutoReopen = 1; }, false},
      {"receive pull", [](auto& i) { i.ReceivePull = 1; }, false},
      {"sender option", [](auto& i) { i.SenderOption = 1; }, false},
      {"alternative mapping", [](auto& i) { i.AltStretchMapping = 1; }, false},
      {"receive enabled", [](auto& i) { i.ReceiveEnabled = 0; }, false},
      {"send enabled", [](auto& i) { i.SendEnabled = 0; }, false},
      {"the value after the send transport", [](auto& i) { i.Reserved = 3; }, true},
      {"distortion", [](auto& i) { i.Distortion = std::shared_ptr<Network::IRtpDistort>(
                                       reinterpret_cast<Network::IRtpDistort*>(new int(1)),
                                       [](Network::IRtpDistort* p) { delete reinterpret_cast<int*>(p); }); },
       true},
      {"send mode of the transport part (not compared there)", [](auto& i) { i.Synchronous = 0; }, true},
  };
  for (const auto& row : rows) {
    Network::RtpIoInfo a;
    Network::RtpIoInfo b;
    // Without this starting point, a row that expects a difference could pass because of some
    // other field.
    ASSERT_TRUE(a == b);
    row.change(b);
    EXPECT_EQ(a == b, row.equal) << row.field;
    // Checked on its own, so the two operators can't drift apart.
    EXPECT_EQ(a != b, !row.equal) << row.field;
  }
}

// Fixes the defaults of the receiver, sender and stretch records, then checks which values pass
// from a receiver record into the stretch parameters.
TEST(RtpStreamSettings, RecordDefaultsAndSoxrParameters) {
  const Network::RtpReceiverInfo rx;
  EXPECT_EQ(rx.ProtocolVersion, 5u);
  EXPECT_EQ(rx.SyncProtocolVersion, 1u);
  EXPECT_EQ(rx.ResamplerType, 5u);
  EXPECT_EQ(rx.StretchKind, 1u);
  EXPECT_TRUE(rx.SoxrOnPull);
  EXPECT_EQ(rx.InitialRatio, 1.0);
  EXPECT_EQ(rx.ReorderWindow, 4u);
  EXPECT_EQ(rx.ResyncThreshold, 200u);
  EXPECT_EQ(rx.RecvDelay, 5u);
  EXPECT_EQ(rx.RecvDelayMax, 9u);

  // The sender has its own defaults; its delays of 5 and 9 sit in FurtherDelay and
  // FurtherDelayMax, where the receiver uses RecvDelay and RecvDelayMax.
  const Network::RtpSenderInfo tx;
  EXPECT_EQ(tx.SyncMode, 1);
  EXPECT_EQ(tx.SenderOption, 1);
  EXPECT_EQ(tx.ResamplerType, 5u);
  EXPECT_EQ(tx.Synchronous, 1);
  EXPECT_EQ(tx.AsyncQueueSize, 100u);
  EXPECT_FALSE(tx.LocalAddr1.IsValid());
  EXPECT_EQ(tx.FurtherDelay, 5u);
  EXPECT_EQ(tx.FurtherDelayMax, 9u);

  const Media::SoxrStretchBufferParams fresh;
  EXPECT_EQ(fresh.Format.GetCodecType(), AudioCodecType::PCM32Float);
  EXPECT_EQ(fresh.RatioSlewMs, 32u);
  EXPECT_EQ(fresh.RealIoRatioUpdatePeriodMs, 500u);
  EXPECT_EQ(fresh.MaxIoRatioChangePercent, 5.0);
  EXPECT_EQ(fresh.StretchKind, 1u);

  Network::RtpReceiverInfo info;
  info.Format = Opus(48000, media::OpusFrameSize::Ms20);
  // The values set here differ from the defaults checked above, 30 against 5 for instance, so a
  // field that wasn't copied would be noticed.
  info.RecvDelay = 30;
  info.Name = L"stream";
  info.TraceSwitch = true;
  info.InitialRatio = 1.001;
  info.RealRatioEstimation = true;
  info.ReorderWindow = 2;
  const Media::SoxrStretchBufferParams params(info);
  // The stretch buffer works on decoded audio: rate and channels come from the stream's format,
  // but the codec becomes 32-bit float and the Opus parameters are dropped.
  EXPECT_EQ(params.Format.GetCodecType(), AudioCodecType::PCM32Float);
  EXPECT_EQ(params.Format.GetSampleFreq(), 48000u);
  EXPECT_EQ(params.Format.GetNumChans(), 2u);
  EXPECT_FALSE(params.Format.GetCodecParameters());
  EXPECT_EQ(params.RecvDelay, 30u);
  EXPECT_EQ(params.Name, L"stream");
  EXPECT_TRUE(params.TraceSwitch);
  // An exact comparison is right here, because the ratio is copied and not computed.
  EXPECT_EQ(params.InitialRatio, 1.001);
  EXPECT_TRUE(params.RealRatioEstimation);
  // Nothing in the receiver record was set for this, so the default of 32 remains.
  EXPECT_EQ(params.RatioSlewMs, 32u);

  Network::RtpStretchBufferSettings copy;
  Media::CopyStretchBufferSettings(info, copy);
  EXPECT_EQ(copy.Name, L"stream");
  // Unlike the constructor above, this copy keeps the stream's own format, so Opus stays Opus.
  EXPECT_EQ(copy.Format.GetCodecType(), AudioCodecType::OPUS);
}

}  // namespace
