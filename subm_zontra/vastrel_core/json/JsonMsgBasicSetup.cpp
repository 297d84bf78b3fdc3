/*
 * Turns the setup message into JSON and back. In both directions the base message is handled
 * first, and its result goes to GuardAfterBase together with the error record and a lambda holding
 * the body. Writing gathers the longest per-channel extent in one counter and emits it as
 * "max-chans" after the last list; reading fetches that count before the first list, because every
 * list is sized by it. The two methods share their key texts only by repetition, so a renamed key
 * has to change in both.
 */
#include "vastrel_core/json/JsonMsgBasicSetup.h"

#include <algorithm>

#include "vastrel_core/json/CoreJson.h"
#include "vastrel_core/json/RtpQueueParams.h"

namespace Network::Vastrel::Core {
namespace {

using ::Vastrel::Core::MakeIndexedKey;

// Every bit of the list is written, set or not.
void WriteBitsPerChannel(JSON::Value& target, const wchar_t* prefix, const std::vector<bool>& list, uint32_t& top) {
  // A list {true, false} under "mute-in-" gives "mute-in-0" true and "mute-in-1" false, so an
  // explicit "not muted" also reaches the reader.
  for (size_t i = 0; i < list.size(); ++i) target.Item(MakeIndexedKey(prefix, static_cast<uint32_t>(i))).SetBool(list[i]);
  // The counter only grows, so a short list never hides a longer one: 2 input mutes followed by 4
  // output mutes leave at least 4.
  top = std::max(top, static_cast<uint32_t>(list.size()));
}

// The list ends with exactly count entries and drops what it held before; a missing key gives
// false. With a count of 4 and only "mute-in-1" set, the result is {false, true, false, false}. A
// list shorter than "max-chans" therefore comes back longer, padded with false.
void ReadBitPerChannel(const JSON::Value& source, const wchar_t* prefix, std::vector<bool>& list, uint32_t count) {
  list.assign(count, false);
  for (uint32_t i = 0; i < count; ++i) list[i] = source.Get<bool>(MakeIndexedKey(prefix, i), false);
}

}  // namespace

JsonMsgBasicSetup::JsonMsgBasicSetup(const wchar_t* type) : JsonMsg(type) {}

ErrInfo JsonMsgBasicSetup::Serialize(JSON::Value& target) const {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Serialize(target), ei, [&] {
    // Written even when 0, which is also the value the reader takes for a missing key.
    target.Item(L"sampling-rate").SetUInt32(samplingRate);
    if (streamingProtocol) ::Vastrel::Core::WriteName(target, L"streaming-protocol", *streamingProtocol);
    // The condition tests whether a value is present, not what it is: a held false is written as
    // false, and only an empty optional leaves the key out. The same goes for the other optional
    // members below.
    if (disablePacketPipe) target.Item(L"disable-packet-pipe").SetBool(*disablePacketPipe);
    if (chanMask) target.Item(L"chan-mask").SetUInt32(*chanMask);

    // Shared by all the per-channel lists that follow, so it must start at 0 here and be passed to
    // each of them.
    uint32_t top = 0;
    // Widening a float to double is exact, so a gain keeps its value even though 0.1f shows as
    // about 0.100000001 in the text.
    const auto writeFloat = [](JSON::Value& v, float e) { v.SetDouble(e); };
    const auto writeText = [](JSON::Value& v, const std::wstring& e) { v.SetString(e); };
    const auto writeUnsigned = [](JSON::Value& v, uint32_t e) { v.SetUInt32(e); };
    ::Vastrel::Core::WriteIndexedList(target, L"gain-in-", gainIn, top, writeFloat);
    ::Vastrel::Core::WriteIndexedList(target, L"gain-out-", gainOut, top, writeFloat);
    WriteBitsPerChannel(target, L"mute-in-", muteIn, top);
    WriteBitsPerChannel(target, L"mute-out-", muteOut, top);
    ::Vastrel::Core::WriteIndexedList(target, L"chan-id-", chanId, top, writeText);
    ::Vastrel::Core::WriteIndexedList(target, L"chan-name-", chanName, top, writeText);
    ::Vastrel::Core::WriteIndexedList(target, L"test-mode-", testMode, top, writeUnsigned);
    ::Vastrel::Core::WriteIndexedList(target, L"chan-enabled-", chanEnabled, top, [](JSON::Value& v, bool e) { v.SetUInt32(e ? 1 : 0); });
    // The counter is final only after the last list, hence the place of this line. When no list
    // raised it, the key is left out instead of being sent as 0.
    if (top > 0) target.Item(L"max-chans").SetUInt32(top);

    // Leaving out an empty name loses nothing, since the reader gives an empty text for a missing
    // key.
    if (!deviceName.empty()) target.Item(L"device-name").SetString(deviceName);
    if (nominalLevel) target.Item(L"nominal-level").SetDouble(*nominalLevel);
    if (levelOverflow) target.Item(L"level-overflow").SetDouble(*levelOverflow);
    if (silenceAudioThr) target.Item(L"silence-audio-thr").SetDouble(*silenceAudioThr);
    if (silenceCountThr) target.Item(L"silence-count-thr").SetUInt32(*silenceCountThr);
    if (rtpDelay) target.Item(L"rtp-delay").SetUInt32(*rtpDelay);
    if (rtpDelayMax) target.Item(L"rtp-delay-max").SetUInt32(*rtpDelayMax);
    // Unlike the device name, this text and the four version texts at the end are written even
    // when empty, so their keys are always part of the body.
    target.Item(L"errors").SetString(errors);
    if (enabled) target.Item(L"enabled").SetBool(*enabled);
    if (stretchBufferType) target.Item(L"stretch-buffer-type").SetUInt32(*stretchBufferType);
    if (rtpIoSyncProfile) ::Vastrel::Core::SerializeRtpIoSyncParams(*rtpIoSyncProfile, target.Item(L"rtp-io-sync-profile"));
    if (useOwnRtpQueueParams) target.Item(L"use-own-rtp-queue-params").SetBool(*useOwnRtpQueueParams);
    if (rtpAudioDataLength) target.Item(L"rtp-audio-data-length").SetUInt32(*rtpAudioDataLength);
    if (rtpAudioCodecType) target.Item(L"rtp-audio-codec-type").SetString(media::AudioCodecTypeName(*rtpAudioCodecType));
    // Deserialize takes these parameters only under a compressed codec type, so the two members
    // must agree for the parameters to survive a round trip.
    if (rtpAudioCodecParams) rtpAudioCodecParams->ToJson(target.Item(L"rtp-audio-codec-params"));
    target.Item(L"build-ver").SetString(buildVer);
    target.Item(L"build-date").SetString(buildDate);
    target.Item(L"hw-firmware").SetString(hwFirmware);
    target.Item(L"fp-firmware").SetString(fpFirmware);
  });
}

ErrInfo JsonMsgBasicSetup::Deserialize(const JSON::Value& source) {
  ERRINFO(ei);
  return GuardAfterBase(JsonMsg::Deserialize(source), ei, [&] {
    samplingRate = source.Get<uint32_t>(L"sampling-rate", 0);
    streamingProtocol = ::Vastrel::Core::ReadOptionalName<::Vastrel::Core::StreamingProtocol>(source, L"streaming-protocol");
    disablePacketPipe = source.GetOptional<bool>(L"disable-packet-pipe");
    chanMask = source.GetOptional<uint32_t>(L"chan-mask");
    deviceName = source.Get<std::wstring>(L"device-name", std::wstring());

    const uint32_t count = ::Vastrel::Core::ReadMaxChans(source, ei);
    // ReadMaxChans reports a refused count through ei, not through its result, so this test has to
    // come before the count sizes a list. On refusal the members read above already hold the new
    // values, while the lists and everything below keep their old ones.
    if (!ei.IsOk()) return;
    ::Vastrel::Core::ReadIndexedList(source, L"gain-in-", gainIn, count);
    ::Vastrel::Core::ReadIndexedList(source, L"gain-out-", gainOut, count);
    ReadBitPerChannel(source, L"mute-in-", muteIn, count);
    ReadBitPerChannel(source, L"mute-out-", muteOut, count);
    ::Vastrel::Core::ReadIndexedList(source, L"chan-id-", chanId, count);
    ::Vastrel::Core::ReadIndexedList(source, L"chan-name-", chanName, count);
    ::Vastrel::Core::ReadIndexedList(source, L"test-mode-", testMode, count);
    ::Vastrel::Core::ReadIndexedList(source, L"chan-enabled-", chanEnabled, count);

    nominalLevel = source.GetOptional<float>(L"nominal-level");
    levelOverflow = source.GetOptional<float>(L"level-overflow");
    silenceAudioThr = source.GetOptional<float>(L"silence-audio-thr");
    silenceCountThr = source.GetOptional<uint32_t>(L"silence-count-thr");
    rtpDelayMax = source.GetOptional<uint32_t>(L"rtp-delay-max");
    rtpDelay = source.GetOptional<uint32_t>(L"rtp-delay");
    errors = source.Get<std::wstring>(L"errors", std::wstring());
    enabled = source.GetOptional<bool>(L"enabled");
    if (source.FindItem(L"stretch-buffer-type") != nullptr) {
      stretchBufferType = source.GetOptional<uint32_t>(L"stretch-buffer-type");
    }
    if (const JSON::Value* profile = source.FindItem(L"rtp-io-sync-profile")) {
      rtpIoSyncProfile.emplace();
      ::Vastrel::Core::DeserializeRtpIoSyncParams(*rtpIoSyncProfile, *profile);
    }
    useOwnRtpQueueParams = source.GetOptional<bool>(L"use-own-rtp-queue-params");
    rtpAudioDataLength = source.GetOptional<uint32_t>(L"rtp-audio-data-length");
    // Text is the only accepted form: a value of another kind is passed over, so AsWStringView is
    // called on strings alone.
    if (const JSON::Value* codec = source.FindItem(L"rtp-audio-codec-type"); codec != nullptr && codec->IsString()) {
      rtpAudioCodecType = media::AudioCodecTypeFromName(codec->AsWStringView());
    }
    // Cleared first, so that parameters from an earlier read cannot stay beside a codec they do
    // not belong to.
    rtpAudioCodecParams.reset();
    // The codec type has to be read before this point, as it decides both whether parameters are
    // looked for and which kind of object receives them.
    if (rtpAudioCodecType && media::IsCompressedAudioCodec(*rtpAudioCodecType)) {
      if (const JSON::Value* params = source.FindItem(L"rtp-audio-codec-params")) {
        rtpAudioCodecParams = media::CodecParameters::Create(*rtpAudioCodecType);
        // Create may give no object for a codec type; the parameters in the source are then
        // ignored and the read goes on.
        if (rtpAudioCodecParams) rtpAudioCodecParams->FromJson(*params);
      }
    }
    buildVer = source.Get<std::wstring>(L"build-ver", std::wstring());
    buildDate = source.Get<std::wstring>(L"build-date", std::wstring());
    hwFirmware = source.Get<std::wstring>(L"hw-firmware", std::wstring());
    fpFirmware = source.Get<std::wstring>(L"fp-firmware", std::wstring());
  });
}

}  // namespace Network::Vastrel::Core
