// The setup message: JSON in, fields, JSON out; the presence rules of its
// optional values and the per-channel keys that "max-chans" governs.

#include <gtest/gtest.h>

#include <functional>

#include "JsonTestUtil.h"
#include "media/AudioCodecParameters.h"
#include "vastrel_core/json/JsonMsgBasicSetup.h"

namespace {

using msg_test::Canonical;
using msg_test::Json;
using msg_test::Utf8;
using Network::Vastrel::Core::JsonMsgBasicSetup;

// The keys a setup always writes, with the row's own put over them.
std::wstring SetupOut(const std::wstring& own) {
  // The message id 5 here must agree with the one in SetupIn and with the msgId that FieldsOut
  // sets, or each comparison fails.
  return msg_test::Merge(
      L"\"msg\":\"setup\",\"msg_id\":5,\"sampling-rate\":0,\"errors\":\"\",\"build-ver\":\"\",\"build-date\":\"\","
      L"\"hw-firmware\":\"\",\"fp-firmware\":\"\"",
      own);
}
// Puts a row's keys into a setup envelope. The comma is added only when there are keys, so an
// empty row still gives valid JSON.
std::wstring SetupIn(const std::wstring& own) {
  return L"{\"msg\":\"setup\",\"msg_id\":5" + (own.empty() ? std::wstring() : L"," + own) + L"}";
}

// One setup as text, the fields it must give and the keys it must write back. All rows of this
// type are accepted readings; refusals have their own test below.
struct Row {
  const char* name;
  std::wstring in;
  // Called without a null test, so each row has to supply one.
  std::function<void(const JsonMsgBasicSetup&)> check;
  std::wstring out;  // the row's own keys of the written message
};

// Shows how forgiving the reading is: apart from the envelope and the channel bound, a value of
// the wrong type does not fail the message but reads as absent or as the default.
TEST(SetupMessage, JsonInFieldsJsonOut) {
  // Unknown names are not treated alike. A streaming protocol outside the table is left absent and
  // not written, whereas an unknown codec name such as "opus" becomes a present Undefined and is
  // written as such. A codec type given as the number 27 is absent.
  const Row rows[] = {
      {"nothing set", L"", [](const JsonMsgBasicSetup& m) {
         // The sampling rate has no absent state: it is 0 when missing and is written even then.
         EXPECT_EQ(m.samplingRate, 0u);
         // These are optionals, so the expression tests presence and not value. A present false or
         // 0 would also make it fail.
         EXPECT_FALSE(m.enabled || m.streamingProtocol || m.disablePacketPipe || m.chanMask || m.rtpAudioCodecType ||
                      m.rtpIoSyncProfile || m.rtpAudioDataLength || m.nominalLevel || m.levelOverflow ||
                      m.silenceAudioThr || m.silenceCountThr || m.rtpDelayMax || m.rtpDelay ||
                      m.stretchBufferType || m.useOwnRtpQueueParams);
         // The channel lists are sized by "max-chans", which is missing here.
         EXPECT_TRUE(m.gainIn.empty() && m.muteIn.empty() && m.chanEnabled.empty());
       },
       L""},
      {"scalars", L"\"sampling-rate\":48000,\"enabled\":true,\"disable-packet-pipe\":0,\"chan-mask\":3,"
                  L"\"device-name\":\"panel\",\"nominal-level\":-18.5,\"level-overflow\":-1,\"silence-audio-thr\":-60,"
                  L"\"silence-count-thr\":100,\"rtp-delay\":20,\"rtp-delay-max\":60,\"errors\":\"e\","
                  L"\"stretch-buffer-type\":2,\"use-own-rtp-queue-params\":false,\"rtp-audio-data-length\":10,"
                  L"\"build-ver\":\"1.2\",\"build-date\":\"d\",\"hw-firmware\":\"h\",\"fp-firmware\":\"f\"",
       [](const JsonMsgBasicSetup& m) {
         EXPECT_EQ(m.samplingRate, 48000u);
         EXPECT_EQ(m.enabled, true);
         // The number 0 is accepted as false and written back as the boolean. Comparing with false
         // also proves that the value is present, since an empty optional equals no value.
         EXPECT_EQ(m.disablePacketPipe, false);
         EXPECT_EQ(m.chanMask, 3u);
         EXPECT_EQ(Utf8(m.deviceName), "panel");
         EXPECT_EQ(m.nominalLevel, -18.5f);
         // A whole number is accepted for a float and written back with a fraction, as -1.0.
         EXPECT_EQ(m.levelOverflow, -1.0f);
         EXPECT_EQ(m.silenceCountThr, 100u);
         EXPECT_EQ(m.rtpDelay, 20u);
         EXPECT_EQ(m.rtpDelayMax, 60u);
         EXPECT_EQ(m.stretchBufferType, 2u);
         EXPECT_EQ(m.useOwnRtpQueueParams, false);
         EXPECT_EQ(m.rtpAudioDataLength, 10u);
         EXPECT_EQ(Utf8(m.buildVer), "1.2");
       },
       L"\"sampling-rate\":48000,\"enabled\":true,\"disable-packet-pipe\":false,\"chan-mask\":3,"
       L"\"device-name\":\"panel\",\"nominal-level\":-18.5,\"level-overflow\":-1.0,\"silence-audio-thr\":-60.0,"
       L"\"silence-count-thr\":100,\"rtp-delay\":20,\"rtp-delay-max\":60,\"errors\":\"e\",\"stretch-buffer-type\":2,"
       L"\"use-own-rtp-queue-params\":false,\"rtp-audio-data-length\":10,\"build-ver\":\"1.2\",\"build-date\":\"d\","
       L"\"hw-firmware\":\"h\",\"fp-firmware\":\"f\""},
      {"wrong types read as absent or default", L"\"sampling-rate\":-1,\"enabled\":\"yes\",\"chan-mask\":-3,"
                                                L"\"rtp-delay\":\"20\",\"device-name\":5,\"errors\":[]",
       [](const JsonMsgBasicSetup& m) {
         // A negative rate falls back to 0, because this field cannot be absent.
         EXPECT_EQ(m.samplingRate, 0u);
         // Text for a boolean, a negative mask and text for a number all leave their fields unset,
         // so none of these keys is written.
         EXPECT_FALSE(m.enabled || m.chanMask || m.rtpDelay);
         // Both texts end up empty but are written differently: "errors" appears as an empty text,
         // while an empty device name writes no key.
         EXPECT_TRUE(m.deviceName.empty() && m.errors.empty());
       },
       L""},
      {"streaming protocol by name", L"\"streaming-protocol\":\"RtpOverTcp\"",
       [](const JsonMsgBasicSetup& m) { EXPECT_EQ(m.streamingProtocol, Vastrel::Core::StreamingProtocol::RtpOverTcp); },
       L"\"streaming-protocol\":\"RtpOverTcp\""},
      {"streaming protocol in lower case is absent", L"\"streaming-protocol\":\"rtpovertcp\"",
       [](const JsonMsgBasicSetup& m) { EXPECT_FALSE(m.streamingProtocol); }, L""},
      {"per-channel keys up to max-chans", L"\"max-chans\":2,\"gain-in-0\":0.5,\"gain-out-1\":2,\"mute-in-1\":true,"
                                           L"\"chan-id-0\":\"a\",\"chan-name-1\":\"b\",\"test-mode-0\":7,"
                                           L"\"gain-in-5\":9.0,\"chan-name-2\":\"c\"",
       [](const JsonMsgBasicSetup& m) {
         // The size is asserted first because the lines below index the lists. With "max-chans" 2
         // the valid indexes are 0 and 1, so "gain-in-5" and "chan-name-2" are ignored.
         ASSERT_EQ(m.gainIn.size(), 2u);
         EXPECT_EQ(m.gainIn[0], 0.5f);
         // A channel without its key keeps an empty place in the list, so the indexes stay equal
         // to the channel numbers and "gain-in-1" is not written.
         EXPECT_FALSE(m.gainIn[1]);
         EXPECT_EQ(m.gainOut[1], 2.0f);
         // Mute lists hold plain booleans with no absent state. A missing key reads as false, and
         // once there are channels each of them writes both mute keys.
         EXPECT_EQ(m.muteIn, (std::vector<bool>{false, true}));
         EXPECT_EQ(m.muteOut, (std::vector<bool>{false, false}));
         EXPECT_EQ(m.chanId[0], L"a");
         EXPECT_EQ(m.chanName[1], L"b");
         EXPECT_EQ(m.testMode[0], 7u);
         // The list has a place for each channel although no "chan-enabled" key came in; the
         // places are empty and nothing is written for them.
         EXPECT_EQ(m.chanEnabled.size(), 2u);
       },
       L"\"max-chans\":2,\"gain-in-0\":0.5,\"gain-out-1\":2.0,\"mute-in-0\":false,\"mute-in-1\":true,"
       L"\"mute-out-0\":false,\"mute-out-1\":false,\"chan-id-0\":\"a\",\"chan-name-1\":\"b\",\"test-mode-0\":7"},
      {"no max-chans empties every list", L"\"gain-in-0\":0.5,\"mute-in-0\":true",
       [](const JsonMsgBasicSetup& m) { EXPECT_TRUE(m.gainIn.empty() && m.muteIn.empty()); }, L""},
      {"negative max-chans reads as 0", L"\"max-chans\":-2,\"gain-in-0\":0.5",
       [](const JsonMsgBasicSetup& m) { EXPECT_TRUE(m.gainIn.empty() && m.testMode.empty()); }, L""},
      {"enabled flag as 1 or true", L"\"max-chans\":2,\"chan-enabled-0\":1,\"chan-enabled-1\":true",
       [](const JsonMsgBasicSetup& m) {
         // Both 1 and true are read as true, and both are written as 1, unlike the message-wide
         // "enabled", which is written as true.
         EXPECT_EQ(m.chanEnabled[0], true);
         EXPECT_EQ(m.chanEnabled[1], true);
       },
       L"\"max-chans\":2,\"chan-enabled-0\":1,\"chan-enabled-1\":1,\"mute-in-0\":false,\"mute-in-1\":false,"
       L"\"mute-out-0\":false,\"mute-out-1\":false"},
      {"sync profile with defaults", L"\"rtp-io-sync-profile\":{\"Scheme\":\"PtpOn\"}",
       [](const JsonMsgBasicSetup& m) {
         ASSERT_TRUE(m.rtpIoSyncProfile);
         EXPECT_EQ(m.rtpIoSyncProfile->scheme, Network::SyncScheme::PtpOn);
         // The missing resampler type defaults to None, and the written profile then names it
         // explicitly.
         EXPECT_EQ(m.rtpIoSyncProfile->resamplerType, Network::ResamplerType::None);
       },
       L"\"rtp-io-sync-profile\":{\"Scheme\":\"PtpOn\",\"ResamplerType\":\"None\"}"},
      {"PCM codec ignores parameters", L"\"rtp-audio-codec-type\":\"PCM16Fixed\",\"rtp-audio-codec-params\":{\"Complexity\":5}",
       [](const JsonMsgBasicSetup& m) {
         EXPECT_EQ(m.rtpAudioCodecType, media::AudioCodecType::PCM16Fixed);
         // Parameters are dropped for this codec even though the JSON has them, so the written
         // message has no "rtp-audio-codec-params" key.
         EXPECT_FALSE(m.rtpAudioCodecParams);
       },
       L"\"rtp-audio-codec-type\":\"PCM16Fixed\""},
      {"unknown codec name is present Undefined", L"\"rtp-audio-codec-type\":\"opus\"",
       [](const JsonMsgBasicSetup& m) { EXPECT_EQ(m.rtpAudioCodecType, media::AudioCodecType::Undefined); },
       L"\"rtp-audio-codec-type\":\"Undefined\""},
      {"codec type that is no text is left absent", L"\"rtp-audio-codec-type\":27",
       [](const JsonMsgBasicSetup& m) { EXPECT_FALSE(m.rtpAudioCodecType); }, L""},
  };
  for (const Row& row : rows) {
    JsonMsgBasicSetup msg;
    ErrInfo read = msg.Deserialize(Json(SetupIn(row.in)));
    // Ends the test on a refusal, since the row's check would otherwise look at fields that were
    // never filled.
    ASSERT_TRUE(read.IsOk()) << row.name << ": " << Utf8(read.ToString());
    row.check(msg);
    JSON::Value out;
    ASSERT_TRUE(msg.Serialize(out).IsOk()) << row.name;
    EXPECT_EQ(Canonical(out), Canonical(SetupOut(row.out))) << row.name;
  }
}

// Here the codec type decides that the parameters are read, in contrast to the PCM row above.
TEST(SetupMessage, OpusCodecReadsItsParameters) {
  JsonMsgBasicSetup msg;
  ASSERT_TRUE(msg.Deserialize(Json(SetupIn(L"\"rtp-audio-codec-type\":\"OPUS\",\"rtp-audio-codec-params\":"
                                           L"{\"Complexity\":5,\"Multistream\":{}}")))
                  .IsOk());
  // Both assertions protect the dereferences that follow: first that there are parameters at all,
  // then that they are the Opus kind.
  ASSERT_TRUE(msg.rtpAudioCodecParams);
  ASSERT_NE(msg.rtpAudioCodecParams->AsOpus(), nullptr);
  EXPECT_EQ(msg.rtpAudioCodecParams->AsOpus()->complexity, 5);
  JSON::Value out;
  ASSERT_TRUE(msg.Serialize(out).IsOk());
  EXPECT_EQ(Utf8(out.At(L"rtp-audio-codec-type").AsWString()), "OPUS");
  EXPECT_EQ(out.At(L"rtp-audio-codec-params").At(L"Complexity").AsInt32(), 5);

  // A second reading drops the parameters of the first.
  ASSERT_TRUE(msg.Deserialize(Json(SetupIn(L"\"rtp-audio-codec-type\":\"OPUS\""))).IsOk());
  // The second text names OPUS again but has no parameters. The same message object is reused on
  // purpose: values left from the first reading would show here.
  EXPECT_FALSE(msg.rtpAudioCodecParams);
}

// Fields set by the sender, written out.
TEST(SetupMessage, FieldsOut) {
  // The sender's direction only: `fill` sets fields on a new message and `out` lists the keys that
  // must appear over the defaults.
  struct Case {
    const char* name;
    std::function<void(JsonMsgBasicSetup&)> fill;
    std::wstring out;
  };
  // "max-chans" is not set by the sender but follows from the lists. A gain at index 2 gives 3,
  // and two mute entries give 2. Lists whose entries are all absent give no "max-chans" key at
  // all.
  const Case cases[] = {
      {"one input gain on channel 2", [](JsonMsgBasicSetup& m) { m.gainIn = {std::nullopt, std::nullopt, 0.5f}; },
       L"\"gain-in-2\":0.5,\"max-chans\":3"},
      {"two mute bits each", [](JsonMsgBasicSetup& m) {
         // False entries count as well, because a mute has no absent state; all four keys are
         // written.
         m.muteIn = {false, true};
         m.muteOut = {true, false};
       },
       L"\"mute-in-0\":false,\"mute-in-1\":true,\"mute-out-0\":true,\"mute-out-1\":false,\"max-chans\":2"},
      {"absent entries write nothing", [](JsonMsgBasicSetup& m) {
         m.chanName = {std::nullopt, std::nullopt};
         m.testMode = {std::nullopt};
       },
       L""},
      {"a device name", [](JsonMsgBasicSetup& m) { m.deviceName = L"dev"; }, L"\"device-name\":\"dev\""},
  };
  for (const Case& c : cases) {
    JsonMsgBasicSetup msg;
    // Matches the id that SetupOut expects.
    msg.msgId = 5;
    c.fill(msg);
    JSON::Value out;
    ASSERT_TRUE(msg.Serialize(out).IsOk()) << c.name;
    EXPECT_EQ(Canonical(out), Canonical(SetupOut(c.out))) << c.name;
  }
}

// The few cases in which a setup fails as a whole: too many channels, or an envelope whose id is
// missing or not a number.
TEST(SetupMessage, RefusedReadings) {
  struct Case {
    const char* name;
    std::wstring in;
    const char* error;
  };
  // 257 is the first count past the limit. The id "1" is not converted from text, so the
  // strictness of the envelope differs from the leniency of the setup's own keys.
  const Case cases[] = {
      {"max-chans above the bound", SetupIn(L"\"max-chans\":257,\"gain-in-0\":1"),
       "'max-chans' 257 is above the limit of 256 channels"},
      {"no msg_id", L"{\"msg\":\"setup\",\"sampling-rate\":8000}", "key not found in object{} for item access"},
      {"msg_id not a number", L"{\"msg\":\"setup\",\"msg_id\":\"1\"}",
       "access 'unsigned int' value for object with another type"},
  };
  for (const Case& c : cases) {
    JsonMsgBasicSetup msg;
    ErrInfo read = msg.Deserialize(Json(c.in));
    EXPECT_FALSE(read.IsOk()) << c.name;
    EXPECT_EQ(Utf8(read.GetText()), c.error) << c.name;
    // "gain-in-0" is present in the first case, yet the list stays empty: a refused count must not
    // size or fill any channel list.
    EXPECT_TRUE(msg.gainIn.empty()) << c.name;
  }
}

}  // namespace
