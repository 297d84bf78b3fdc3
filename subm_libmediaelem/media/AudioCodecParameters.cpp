/*
 * Holds the settings of the Opus, compressed PCM and G.726 codecs to a common set of operations:
 * compare, clone, store as JSON, read back and print. Enum fields travel as text through name
 * tables, which writing, reading and printing share, so a row's spelling is part of the stored
 * form. FromJson fills the fields in place and checks structure rather than ranges; a false return
 * can leave some fields already changed. Whether the Opus or compressed PCM values suit a format
 * is a separate question, answered by IsValidFor.
 */
#include "media/AudioCodecParameters.h"

#include <limits>

#include "core/EnumNameTable.h"
#include "json/JsonValue.h"
#include "media/AudioFormat.h"

namespace media {

namespace {

// Built on first use, so that static objects of other units can print
// parameters during static initialisation; destroyed at exit.
const cmn::EnumNameTable<OpusApplication>& ApplicationNames() {
  static const cmn::EnumNameTable<OpusApplication> table({
      {OpusApplication::Voip, L"Voip"},
      {OpusApplication::Audio, L"Audio"},
      {OpusApplication::RestrictedDelay, L"RestrictedDelay"},
  });
  return table;
}

const cmn::EnumNameTable<OpusBandwidth>& BandwidthNames() {
  static const cmn::EnumNameTable<OpusBandwidth> table({
      {OpusBandwidth::Narrow, L"Narrow"},
      {OpusBandwidth::Medium, L"Medium"},
      {OpusBandwidth::Wide, L"Wide"},
      {OpusBandwidth::Super, L"Super"},
      {OpusBandwidth::Full, L"Full"},
  });
  return table;
}

// Names are bare numbers of milliseconds, with 2_5 for two and a half;
// OpusAudioCodecParameters::ToString adds the unit itself.
const cmn::EnumNameTable<OpusFrameSize>& FrameSizeNames() {
  static const cmn::EnumNameTable<OpusFrameSize> table({
      {OpusFrameSize::Default, L"Default"},
      {OpusFrameSize::Ms2_5, L"2_5"},
      {OpusFrameSize::Ms5, L"5"},
      {OpusFrameSize::Ms10, L"10"},
      {OpusFrameSize::Ms20, L"20"},
      {OpusFrameSize::Ms40, L"40"},
      {OpusFrameSize::Ms60, L"60"},
      {OpusFrameSize::Ms80, L"80"},
      {OpusFrameSize::Ms100, L"100"},
      {OpusFrameSize::Ms120, L"120"},
  });
  return table;
}

const cmn::EnumNameTable<G726Bitrate>& G726BitrateNames() {
  static const cmn::EnumNameTable<G726Bitrate> table({
      {G726Bitrate::Kbit16, L"16Kbit_s"},
      {G726Bitrate::Kbit24, L"24Kbit_s"},
      {G726Bitrate::Kbit32, L"32Kbit_s"},
      {G726Bitrate::Kbit40, L"40Kbit_s"},
  });
  return table;
}

const cmn::EnumNameTable<G726Encoding>& G726EncodingNames() {
  static const cmn::EnumNameTable<G726Encoding> table({
      {G726Encoding::Undefined, L"Undefined"},
      {G726Encoding::Linear, L"Linear"},
      {G726Encoding::Ulaw, L"Ulaw"},
      {G726Encoding::Alow, L"Alow"},
  });
  return table;
}

// G726AudioCodecParameters::FromJson falls back to the literal "Left (MSB)", so that spelling must
// stay the same in both places.
const cmn::EnumNameTable<G726Packing>& G726PackingNames() {
  static const cmn::EnumNameTable<G726Packing> table({
      {G726Packing::Undefined, L"Undefined"},
      {G726Packing::Left, L"Left (MSB)"},
      {G726Packing::Right, L"Right"},
  });
  return table;
}

// The words written for the two special values are the ones FromJson tests for before it tries to
// parse a number.
std::wstring OpusBitrateText(int32_t bitrate) {
  if (bitrate == kOpusBitrateAuto) return L"Auto";
  if (bitrate == kOpusBitrateMax) return L"Max";
  return std::to_wstring(bitrate);
}

// A decimal int32 at the start of `text`, after blanks and an optional sign;
// what follows the digits is ignored.
bool ParseLeadingInt32(const std::wstring& text, int32_t* value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  // The sign is consumed here, so the digit test below looks at the character after it.
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  // At least one digit is required: an empty text, "-" or "abc" fails and leaves *value untouched.
  if (i >= text.size() || text[i] < L'0' || text[i] > L'9') return false;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - L'0');
    // The limit is one above the int32 maximum so that "-2147483648" can still be read. Testing
    // after each digit also keeps the int64 from overflowing on a long run of digits.
    if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  const int64_t signedValue = negative ? -magnitude : magnitude;
  // Only +2147483648 is caught here: it passed the loop's limit but has no positive int32 form.
  if (signedValue > std::numeric_limits<int32_t>::max()) return false;
  *value = int32_t(signedValue);
  return true;
}

}  // namespace

// Both directions of a pair use one table, so a new enum value needs a single new row to be
// written and read.
std::wstring OpusApplicationName(OpusApplication v) { return ApplicationNames().GetName(v); }
OpusApplication OpusApplicationFromName(std::wstring_view name) { return ApplicationNames().GetValue(name); }
std::wstring OpusBandwidthName(OpusBandwidth v) { return BandwidthNames().GetName(v); }
OpusBandwidth OpusBandwidthFromName(std::wstring_view name) { return BandwidthNames().GetValue(name); }
std::wstring OpusFrameSizeName(OpusFrameSize v) { return FrameSizeNames().GetName(v); }
OpusFrameSize OpusFrameSizeFromName(std::wstring_view name) { return FrameSizeNames().GetValue(name); }
std::wstring G726BitrateName(G726Bitrate v) { return G726BitrateNames().GetName(v); }
G726Bitrate G726BitrateFromName(std::wstring_view name) { return G726BitrateNames().GetValue(name); }
std::wstring G726EncodingName(G726Encoding v) { return G726EncodingNames().GetName(v); }
G726Encoding G726EncodingFromName(std::wstring_view name) { return G726EncodingNames().GetValue(name); }
std::wstring G726PackingName(G726Packing v) { return G726PackingNames().GetName(v); }
G726Packing G726PackingFromName(std::wstring_view name) { return G726PackingNames().GetValue(name); }

// Microseconds keep the 2.5 ms frame a whole number, 2500. Default, like a value outside the enum,
// has no duration of its own and gives kNoFrameDuration.
uint32_t OpusFrameDurationUs(OpusFrameSize code) {
  switch (code) {
    case OpusFrameSize::Ms2_5: return 2500;
    case OpusFrameSize::Ms5: return 5000;
    case OpusFrameSize::Ms10: return 10000;
    case OpusFrameSize::Ms20: return 20000;
    case OpusFrameSize::Ms40: return 40000;
    case OpusFrameSize::Ms60: return 60000;
    case OpusFrameSize::Ms80: return 80000;
    case OpusFrameSize::Ms100: return 100000;
    case OpusFrameSize::Ms120: return 120000;
    default: return kNoFrameDuration;
  }
}

// --- Opus ---------------------------------------------------------------------

bool OpusAudioCodecParameters::IsEqual(const CodecParameters& other) const {
  if (!CodecParameters::IsEqual(other)) return false;
  // The cast relies on the base comparison above having turned away parameters of another codec.
  const auto& o = static_cast<const OpusAudioCodecParameters&>(other);
  // These are the same fields that ToJson writes; a new setting has to be added to both.
  return application == o.application && complexity == o.complexity && streams == o.streams &&
         coupledStreams == o.coupledStreams && channelMapping == o.channelMapping &&
         packetsLossPercents == o.packetsLossPercents && fec == o.fec && dtx == o.dtx && frameSize == o.frameSize &&
         bitrate == o.bitrate && bandwidth == o.bandwidth && vbr == o.vbr && vbrConstraint == o.vbrConstraint &&
         maxEncodedLength == o.maxEncodedLength;
}

// Only the channel count of the format matters here; its sample rate and codec type are not looked
// at.
bool OpusAudioCodecParameters::IsValidFor(const AudioFormat& format) const {
  return IsValidForChannels(format.GetNumChans());
}

bool OpusAudioCodecParameters::IsValidForChannels(uint32_t channels) const {
  if (bitrate != kOpusBitrateAuto && (bitrate < 6000 || bitrate > 510000)) return false;
  // The cast turns a negative complexity into a huge number, so one comparison enforces 0 to 10.
  if (uint32_t(complexity) > 10) return false;
  // Mono and stereo are accepted before the stream layout is examined, so streams, coupledStreams
  // and channelMapping may hold anything for them.
  if (channels == 1 || channels == 2) return true;
  if (channels == 0) return false;
  // Multistream: every stream index below m is used at least once and only
  // once; other channels are silent (255).
  if (streams == 0 || coupledStreams > streams) return false;
  if (channelMapping.size() != channels) return false;
  // A coupled stream carries two channels and so takes two indexes. With 4 streams, 2 of them
  // coupled, m is 6, and the six-channel mapping 0, 4, 1, 2, 3, 5 uses each index once and passes.
  // The 64-bit sum cannot wrap, whatever the two counts are.
  const uint64_t m = uint64_t(streams) + coupledStreams;
  // With m at most 254, the highest real index is 253, so 255 stays free to mean a silent channel.
  if (channels > 254 || m > 254) return false;
  std::vector<bool> seen(size_t(m), false);
  for (uint8_t entry : channelMapping) {
    if (entry == 255) continue;
    // Rejects an index past the last decoded channel, or one that an earlier entry has taken. The
    // range test must come first, as it guards the access to seen.
    if (entry >= m || seen[entry]) return false;
    seen[entry] = true;
  }
  // Finds indexes that no channel uses: with m = 6, the mapping 0, 1, 2, 3, 4, 255 leaves index 5
  // unused and is refused.
  for (bool used : seen) {
    if (!used) return false;
  }
  return true;
}

// The copy has its own channelMapping, so changing the clone does not affect this object.
std::shared_ptr<CodecParameters> OpusAudioCodecParameters::Clone() const {
  return std::make_shared<OpusAudioCodecParameters>(*this);
}

void OpusAudioCodecParameters::ToJson(JSON::Value& object) const {
  object.Item(L"Application").SetString(OpusApplicationName(application));
  object.Item(L"FrameSize").SetString(OpusFrameSizeName(frameSize));
  object.Item(L"Bandwidth").SetString(OpusBandwidthName(bandwidth));
  object.Item(L"Complexity").SetInt32(complexity);
  object.Item(L"FEC").SetBool(fec);
  object.Item(L"DTX").SetBool(dtx);
  // Stored as text, not as a number, because Auto and Max share the key with plain rates.
  object.Item(L"Bitrate").SetString(OpusBitrateText(bitrate));
  object.Item(L"VBR").SetBool(vbr);
  object.Item(L"VbrConstraint").SetBool(vbrConstraint);
  object.Item(L"PacketsLossPercents").SetInt32(packetsLossPercents);
  object.Item(L"MaxEncodedLength").SetUInt32(maxEncodedLength);
  JSON::Value& multistream = object.Item(L"Multistream");
  multistream.MakeObject();
  multistream.Item(L"Streams").SetUInt32(streams);
  multistream.Item(L"CoupledStreams").SetUInt32(coupledStreams);
  JSON::Value& mapping = multistream.Item(L"ChannelMapping");
  // Element(i) reaches only indexes below the present mapping's size, so entries of a longer array
  // already under this key have to be dropped first. An empty mapping is stored as an empty array.
  mapping.Clear();
  mapping.MakeArray();
  for (size_t i = 0; i < channelMapping.size(); ++i) mapping.Element(i).SetUInt32(channelMapping[i]);
}

bool OpusAudioCodecParameters::FromJson(const JSON::Value& object) {
  // The length is carried over the reset so that the early failures below, a value that is not an
  // object or an unreadable bitrate, leave the caller's length in place.
  const uint32_t keptMaxEncodedLength = maxEncodedLength;
  // Assigning through the data base class resets the settings alone. It also keeps a former
  // channelMapping from surviving when the stored form has none.
  static_cast<OpusAudioCodecParametersData&>(*this) = OpusAudioCodecParametersData();
  maxEncodedLength = keptMaxEncodedLength;
  if (!object.IsObject()) return false;

  // A missing key does not always give the constructor's default: the
  // readers below keep the stored form's own defaults.
  application = OpusApplicationFromName(object.Get<std::wstring>(L"Application", L"Voip"));
  frameSize = OpusFrameSizeFromName(object.Get<std::wstring>(L"FrameSize", L"Default"));
  bandwidth = OpusBandwidthFromName(object.Get<std::wstring>(L"Bandwidth", L"Full"));
  complexity = object.Get<int32_t>(L"Complexity", 9);
  fec = object.Get<bool>(L"FEC", false);
  dtx = object.Get<bool>(L"DTX", true);
  const std::wstring bitrateText = object.Get<std::wstring>(L"Bitrate", L"Auto");
  if (bitrateText == L"Auto") {
    bitrate = kOpusBitrateAuto;
  } else if (bitrateText == L"Max") {
    bitrate = kOpusBitrateMax;
  } else if (!ParseLeadingInt32(bitrateText, &bitrate)) {
    return false;
  }
  vbr = object.Get<bool>(L"VBR", false);
  vbrConstraint = object.Get<bool>(L"VbrConstraint", false);
  packetsLossPercents = object.Get<int32_t>(L"PacketsLossPercents", 0);
  maxEncodedLength = uint32_t(object.Get<int32_t>(L"MaxEncodedLength", 1472));

  // The Multistream object is required even for mono and stereo, where IsValidForChannels ignores
  // its contents. By now the other settings have been replaced, so false does not mean the object
  // is unchanged.
  const JSON::Value* multistream = object.FindItem(L"Multistream");
  if (multistream == nullptr || !multistream->IsObject()) return false;
  streams = uint32_t(multistream->Get<int32_t>(L"Streams", 0));
  coupledStreams = uint32_t(multistream->Get<int32_t>(L"CoupledStreams", 0));
  const JSON::Value* mapping = multistream->FindItem(L"ChannelMapping");
  // A missing mapping, or one that is not an array, is no failure: channelMapping keeps its value
  // from the reset.
  if (mapping != nullptr && mapping->IsArray()) {
    std::vector<uint8_t> entries;
    bool allIntegers = true;
    for (size_t i = 0; i < mapping->Size() && allIntegers; ++i) {
      const JSON::Value& element = mapping->At(i);
      if (element.IsInteger()) {
        // Only the low eight bits are kept, so 255 stays the silent marker and -1 becomes 255 as
        // well.
        entries.push_back(uint8_t(element.AsInt64() & 0xFF));
      } else {
        allIntegers = false;
      }
    }
    // The mapping is taken whole or not at all: a single element that is not an integer discards
    // the entries gathered so far.
    if (allIntegers) channelMapping = std::move(entries);
  }
  return true;
}

// A summary: FEC, the VBR flags and the stream layout are left out, so parameters that differ can
// print the same text. Use IsEqual to tell them apart.
std::wstring OpusAudioCodecParameters::ToString() const {
  return L"App=" + OpusApplicationName(application) + L", BandW=" + OpusBandwidthName(bandwidth) + L", Frame=" +
         OpusFrameSizeName(frameSize) + L"ms, Loss=" + std::to_wstring(packetsLossPercents) + L"%, Dtx=" +
         (dtx ? L"On" : L"Off") + L", Bitrate=" + OpusBitrateText(bitrate) + L", Buffer=" +
         std::to_wstring(maxEncodedLength) + L", Complexity=" + std::to_wstring(complexity);
}

// --- compressed PCM -----------------------------------------------------------

bool CompressedPcmAudioCodecParameters::IsEqual(const CodecParameters& other) const {
  if (!CodecParameters::IsEqual(other)) return false;
  const auto& o = static_cast<const CompressedPcmAudioCodecParameters&>(other);
  // The noise gate values are compared exactly, with no tolerance.
  return pcmCodecType == o.pcmCodecType && frameLengthMs == o.frameLengthMs &&
         maxEncodedLength == o.maxEncodedLength && noiseGateThresholdDb == o.noiseGateThresholdDb &&
         noiseGateDelayMs == o.noiseGateDelayMs;
}

bool CompressedPcmAudioCodecParameters::IsValidFor(const AudioFormat& format) const {
  // The format itself must be CompressedPCM; the kind of sample packed inside it is named by
  // pcmCodecType, which is checked separately below.
  if (!format.IsValid() || format.GetCodecType() != AudioCodecType::CompressedPCM) return false;
  if (!CodecRunsAtSampleRate(AudioCodecType::CompressedPCM, format.GetSampleFreq())) return false;
  const uint32_t channels = format.GetNumChans();
  if (channels > 255) return false;
  // Admits just the four plain sample types, so the size lookup after the switch is made for those
  // alone.
  switch (pcmCodecType) {
    case AudioCodecType::PCM16Fixed:
    case AudioCodecType::PCM24Fixed:
    case AudioCodecType::PCM32Fixed:
    case AudioCodecType::PCM32Float:
      break;
    default:
      return false;
  }
  // The smallest useful buffer holds one sample for each channel plus 2 bytes: stereo PCM16Fixed
  // needs 2 * 2 + 2 = 6, so a maxEncodedLength of 5 is refused.
  const uint64_t oneFrame = uint64_t(channels) * uint64_t(GetPcmSampleInfo(pcmCodecType).bytesPerSample) + 2;
  return maxEncodedLength >= oneFrame;
}

std::shared_ptr<CodecParameters> CompressedPcmAudioCodecParameters::Clone() const {
  return std::make_shared<CompressedPcmAudioCodecParameters>(*this);
}

void CompressedPcmAudioCodecParameters::ToJson(JSON::Value& object) const {
  object.Item(L"PcmCodecType").SetString(AudioCodecTypeName(pcmCodecType));
  object.Item(L"FrameLengthMs").SetUInt32(frameLengthMs);
  object.Item(L"MaxEncodedLength").SetUInt32(maxEncodedLength);
  JSON::Value& gate = object.Item(L"NoiseGateParams");
  gate.MakeObject();
  gate.Item(L"ThresholdDb").SetDouble(noiseGateThresholdDb);
  gate.Item(L"DelayMs").SetDouble(noiseGateDelayMs);
}

bool CompressedPcmAudioCodecParameters::FromJson(const JSON::Value& object) {
  // Unlike the Opus reader, nothing is reset beforehand, so a value that is not an object leaves
  // all fields as they were.
  if (!object.IsObject()) return false;
  pcmCodecType = AudioCodecTypeFromName(object.Get<std::wstring>(L"PcmCodecType", L"PCM16Fixed"));
  frameLengthMs = object.Get<uint32_t>(L"FrameLengthMs", 1);
  maxEncodedLength = object.Get<uint32_t>(L"MaxEncodedLength", 1472);
  const JSON::Value* gate = object.FindItem(L"NoiseGateParams");
  // The three fields above have already been overwritten when this fails; the noise gate values
  // have not.
  if (gate == nullptr) return false;
  // The fallback is the current value, so a gate object without this key keeps the threshold set
  // before the call.
  noiseGateThresholdDb = gate->Get<float>(L"ThresholdDb", noiseGateThresholdDb);
  noiseGateDelayMs = gate->Get<float>(L"DelayMs", noiseGateDelayMs);
  return true;
}

std::wstring CompressedPcmAudioCodecParameters::ToString() const {
  return L"Codec=" + AudioCodecTypeName(pcmCodecType) + L", Frame=" + std::to_wstring(frameLengthMs) +
         L"ms, Buffer=" + std::to_wstring(maxEncodedLength);
}

// --- G.726 --------------------------------------------------------------------

uint32_t G726AudioCodecParametersData::GetBitrateBps() const {
  switch (bitrate) {
    case G726Bitrate::Kbit16: return 16000;
    case G726Bitrate::Kbit24: return 24000;
    case G726Bitrate::Kbit32: return 32000;
    case G726Bitrate::Kbit40: return 40000;
    default: return 0;
  }
}

bool G726AudioCodecParametersData::IsWholeBytesFrame(uint32_t samples) const {
  // Bits for each sample at 8000 samples a second: 24000 / 8000 = 3. Then 8 samples make 24 bits,
  // three whole bytes, while 20 samples make 60 bits and fail. Zero samples pass for a known
  // bitrate.
  const uint64_t bits = GetBitrateBps() / 8000;
  if (bits == 0) return false;
  return (uint64_t(samples) * bits) % 8 == 0;
}

bool G726AudioCodecParameters::IsEqual(const CodecParameters& other) const {
  if (!CodecParameters::IsEqual(other)) return false;
  const auto& o = static_cast<const G726AudioCodecParameters&>(other);
  // Parameters that differ only in encoding or frameSizeSamples count as equal here, although both
  // are stored and printed.
  return bitrate == o.bitrate && packing == o.packing;
}

std::shared_ptr<CodecParameters> G726AudioCodecParameters::Clone() const {
  return std::make_shared<G726AudioCodecParameters>(*this);
}

void G726AudioCodecParameters::ToJson(JSON::Value& object) const {
  object.Item(L"Packing").SetString(G726PackingName(packing));
  object.Item(L"Encoding").SetString(G726EncodingName(encoding));
  object.Item(L"Bitrate").SetString(G726BitrateName(bitrate));
  object.Item(L"FrameSizeSamples").SetUInt32(frameSizeSamples);
}

// There is no failing exit: a missing key takes the fallback given beside it, and the result is
// true.
bool G726AudioCodecParameters::FromJson(const JSON::Value& object) {
  packing = G726PackingFromName(object.Get<std::wstring>(L"Packing", L"Left (MSB)"));
  encoding = G726EncodingFromName(object.Get<std::wstring>(L"Encoding", L"Linear"));
  bitrate = G726BitrateFromName(object.Get<std::wstring>(L"Bitrate", L"24Kbit_s"));
  frameSizeSamples = object.Get<uint32_t>(L"FrameSizeSamples", 0);
  return true;
}

std::wstring G726AudioCodecParameters::ToString() const {
  return AudioCodecTypeName(AudioCodecType::G726) + L"/" + std::to_wstring(GetBitrateBps() / 1000) + L"Kbps/" +
         G726PackingName(packing) + L"/" + G726EncodingName(encoding) + L"/Frame=" +
         std::to_wstring(frameSizeSamples / 8) + L"ms";
}

}  // namespace media
