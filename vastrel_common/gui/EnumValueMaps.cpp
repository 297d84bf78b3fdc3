// The common UI library's start-up tables in the one order they need: the
// value maps in their declaration order, then the process-wide EnumConvert,
// whose constructor fills its cached lists and so reads
// ServiceTapModeToIntercomTapModeMap. Within one translation unit C++ builds
// them in this order before main and destroys them in reverse at exit; split
// over several units the order would be undefined. A process-wide singleton
// that reads EnumConvert (the translated lists) belongs here after it for the
// same reason. Every user of the converters or lists refers to
// enumConvertInstance, so a program that uses any of them links this unit
// whole.
#include "vastrel_common/gui/EnumValueMaps.h"

#include <algorithm>

#include "vastrel_common/gui/EnumConvert.h"
#include "vastrel_common/gui/EnumMetaTypes.h"
#include "vastrel_common/gui/EnumTranslator.h"
#include "vastrel_common/gui/Validator.h"

namespace VastrelCommon {
namespace Ui {

namespace {

// The table stores every key as a 64-bit pattern, so the order must come from the flag and not
// from the stored type. A core value of -1 is held with all 64 bits set: compared as unsigned it
// would sort after every other key, while the signed comparison puts it before 0. Equality needs
// no such flag, because equal values have equal patterns either way.
bool Less(uint64_t a, uint64_t b, bool isSigned) {
  return isSigned ? static_cast<int64_t>(a) < static_cast<int64_t>(b) : a < b;
}

// Sorts `entries` by key and keeps, of equal keys, the one that came first
// (the sort is stable).
void SortUnique(std::vector<EnumValueMapBase::Pair>& entries, bool isSigned, bool keepLast) {
  // Stability matters for both policies: equal keys stay in input order, so "first" and "last"
  // below refer to the order in which the caller supplied the entries. With an unstable sort, the
  // winner among duplicate keys would be arbitrary.
  std::stable_sort(entries.begin(), entries.end(),
                   [isSigned](const auto& a, const auto& b) { return Less(a.first, b.first, isSigned); });
  // The result is gathered in a second vector, so the loop can read entries while it drops
  // duplicates. It can never hold more than the input does, so the one reservation is enough and
  // push_back does not reallocate.
  std::vector<EnumValueMapBase::Pair> unique;
  unique.reserve(entries.size());
  for (const auto& entry : entries) {
    // After sorting, equal keys are neighbours, so comparing with the last kept entry finds every
    // duplicate. The empty check comes first because back() on an empty vector is undefined.
    if (!unique.empty() && unique.back().first == entry.first) {
      // With keepLast each later duplicate overwrites the kept entry, so the end of the run
      // survives; without it the entry is skipped and the start survives. For the entries (7, 1),
      // (7, 4) the result is (7, 4) with keepLast and (7, 1) without.
      if (keepLast) unique.back() = entry;
      continue;
    }
    unique.push_back(entry);
  }
  // After the swap the caller's vector holds the unique entries, and the sorted input is released
  // together with the local vector on return. An empty input simply stays empty.
  entries.swap(unique);
}

// A binary search, so entries must already be sorted with the same isSigned that is passed here; a
// different flag would search in the wrong order and could miss keys that are present. The
// constructor keeps this rule by using one stored flag per side for both sorting and lookup.
uint64_t Find(const std::vector<EnumValueMapBase::Pair>& entries, uint64_t key, bool isSigned, uint64_t fallback) {
  const auto it = std::lower_bound(entries.begin(), entries.end(), key, [isSigned](const auto& entry, uint64_t k) {
    return Less(entry.first, k, isSigned);
  });
  // lower_bound yields the first entry not less than the key, which need not be the key itself. In
  // a table with keys 6 and 8, a search for 7 stops at 8 and a search for 9 stops at the end; both
  // must give the fallback. An empty table gives it for any key.
  return it != entries.end() && it->first == key ? it->second : fallback;
}

}  // namespace

// Copies the pairs into forward_ at once and keeps no pointer to them. This is required: the typed
// class passes the data of a temporary vector, which is gone once this constructor has returned.
// The signed flags must be those of the real key types, since the lookups reuse them for as long
// as the table lives.
EnumValueMapBase::EnumValueMapBase(const Pair* pairs, size_t count, bool coreSigned, bool uiSigned,
                                   uint64_t fallbackCore, uint64_t fallbackUi)
    : forward_(pairs, pairs + count),
      coreSigned_(coreSigned),
      uiSigned_(uiSigned),
      fallbackCore_(fallbackCore),
      fallbackUi_(fallbackUi) {
  // The first pair for a core value wins.
  SortUnique(forward_, coreSigned_, false);
  // Walking the forward side in ascending core order, the last core value
  // seen for a UI value (the largest) wins.
  reverse_.reserve(forward_.size());
  // The reverse side is derived from forward_ after its duplicates are gone, not from the original
  // pairs. A pair that lost on the forward side therefore cannot be reached from the UI side
  // either. Each entry is turned round so that the UI value becomes the sort key.
  for (const auto& [core, ui] : forward_) reverse_.emplace_back(ui, core);
  // The entries arrive in ascending core order and the sort is stable, so keeping the last one
  // keeps the largest core value. If core 2 and core 9 both named the same UI value, ToUi would
  // accept both numbers, and ToCore would return 9.
  SortUnique(reverse_, uiSigned_, true);
}

// A miss looks the same to the caller as a core value that is really paired with the fallback UI
// value. Code that must tell an unknown number from a known one has to check the number before
// converting it.
uint64_t EnumValueMapBase::ToUiBits(uint64_t core) const { return Find(forward_, core, coreSigned_, fallbackUi_); }

// The key here is a UI value, so the UI signedness applies and the core fallback is returned on a
// miss. Mixing the flags of the two sides would break the search whenever only one of the types is
// signed.
uint64_t EnumValueMapBase::ToCoreBits(uint64_t ui) const { return Find(reverse_, ui, uiSigned_, fallbackCore_); }

// The pairs need not be listed in numeric order, as the constructor sorts them; each core number
// occurs once. The numbers 9 to 11 have no pair and convert to None, and None converts back to 0.
// A record with an unlisted device number therefore loses that number if it is converted to the UI
// type and written back.
const EnumValueMap<uint32_t, DeviceType> DeviceTypeMap(
    {{0, DeviceType::None},    {1, DeviceType::KV514},    {3, DeviceType::Desktop},   {4, DeviceType::KV511},
     {5, DeviceType::KV512},   {6, DeviceType::KV513},    {7, DeviceType::KV513QR},   {8, DeviceType::KV515},
     {12, DeviceType::KV518},  {13, DeviceType::KV520},   {14, DeviceType::KV522},    {15, DeviceType::KV526},
     {16, DeviceType::KV526Z}, {17, DeviceType::KV530},   {18, DeviceType::KV534},    {21, DeviceType::KV542},
     {19, DeviceType::KV550},  {20, DeviceType::KV550W},  {22, DeviceType::SipProxy}, {23, DeviceType::Trunk},
     {24, DeviceType::Ingest}, {25, DeviceType::Virtual}, {26, DeviceType::DECT},     {2, DeviceType::KV517},
     {27, DeviceType::Zontra}},
    0, DeviceType::None);
// Undefined has no pair and is reached only through the fallbacks: ToUi(0) misses and gives
// Undefined, and ToCore(Undefined) misses and gives 0. The other gaps behave alike, so 4 becomes
// Undefined and returns as 0, not as 4.
const EnumValueMap<uint32_t, AudioCodecType> AudioCodecTypeMap({{3, AudioCodecType::PCM16Fixed},
                                                                {7, AudioCodecType::PCM24Fixed},
                                                                {11, AudioCodecType::PCM32Fixed},
                                                                {15, AudioCodecType::PCM32Float},
                                                                {27, AudioCodecType::OPUS},
                                                                {28, AudioCodecType::CompressedPCM}},
                                                               0, AudioCodecType::Undefined);
// The last two pairs repeat the core values 0 and 5, so the first-pair rule drops them: ToUi(0) is
// Legacy and ToUi(5) is CompressedLavx. The order of the list matters here, since moving the
// bounds to the front would make them the winners. MinVersion and MaxVersion are found by ToCore
// only if they share their number with an enumerator whose pair was kept.
const EnumValueMap<uint32_t, RtpPayloadProtocolVersion> RtpPayloadProtocolVersionMap(
    {{0, RtpPayloadProtocolVersion::Legacy},
     {1, RtpPayloadProtocolVersion::LegacyCorrection},
     {2, RtpPayloadProtocolVersion::MultiPcm},
     {3, RtpPayloadProtocolVersion::Compressed},
     {4, RtpPayloadProtocolVersion::CompressedPcm},
     {5, RtpPayloadProtocolVersion::CompressedLavx},
     {0, RtpPayloadProtocolVersion::MinVersion},
     {5, RtpPayloadProtocolVersion::MaxVersion}},
    0, RtpPayloadProtocolVersion::Legacy);
const EnumValueMap<uint32_t, Kv5xxDeviceClass> Kv5xxDeviceClassMap({{0, Kv5xxDeviceClass::Hardware},
                                                                    {1, Kv5xxDeviceClass::Emulator}},
                                                                   0, Kv5xxDeviceClass::Hardware);
// The two fallbacks do not mirror each other. An unlisted core value such as 5 becomes Permanent,
// which converts back to 1, while an unlisted UI value becomes 0, the number of Temporary.
const EnumValueMap<int32_t, EFreeChannelSlotType> EFreeChannelSlotTypeMap({{0, EFreeChannelSlotType::Temporary},
                                                                           {1, EFreeChannelSlotType::Permanent},
                                                                           {2, EFreeChannelSlotType::Invisible}},
                                                                          0, EFreeChannelSlotType::Permanent);
const EnumValueMap<uint32_t, IntercomCommutationType> IntercomCommutationTypeMap(
    {{0, IntercomCommutationType::Admin}, {1, IntercomCommutationType::Intercom}}, 0, IntercomCommutationType::Admin);
// Here the core side is itself an enumeration, so the table translates between two tap-mode types
// without going through their numbers. Disabled has no counterpart and becomes TapIn, which
// converts back to TapIn, so a caller that must preserve Disabled has to test for it first. In the
// other direction TapDeviceIn has no pair and becomes Disabled.
const EnumValueMap<ServiceTapMode, IntercomTapMode> ServiceTapModeToIntercomTapModeMap(
    {{ServiceTapMode::TapIn, IntercomTapMode::TapIn},
     {ServiceTapMode::TapOut, IntercomTapMode::TapOut},
     {ServiceTapMode::TapAbonent, IntercomTapMode::TapAbonent},
     {ServiceTapMode::TapDevice, IntercomTapMode::TapDevice}},
    ServiceTapMode::Disabled, IntercomTapMode::TapIn);
const EnumValueMap<uint32_t, DectCtrlType> DectCtrlTypeMap({{0, DectCtrlType::DECT_516},
                                                            {1, DectCtrlType::DECT_516N},
                                                            {2, DectCtrlType::DECT_516N2}},
                                                           0, DectCtrlType::DECT_516);
const EnumValueMap<uint32_t, Kv514BoardType> Kv514BoardTypeMap({{0, Kv514BoardType::None},
                                                                {1, Kv514BoardType::AES},
                                                                {2, Kv514BoardType::Analog},
                                                                {3, Kv514BoardType::Dante},
                                                                {4, Kv514BoardType::Dante_Ex},
                                                                {5, Kv514BoardType::DECT},
                                                                {6, Kv514BoardType::MIC}},
                                                               0, Kv514BoardType::None);
const EnumValueMap<int32_t, NoiseReductionLevel> NoiseReductionLevelMap({{0, NoiseReductionLevel::Low},
                                                                         {1, NoiseReductionLevel::Moderate},
                                                                         {2, NoiseReductionLevel::High},
                                                                         {3, NoiseReductionLevel::VeryHigh}},
                                                                        0, NoiseReductionLevel::Low);
const EnumValueMap<int32_t, StreamingProtocol> StreamingProtocolMap({{1, StreamingProtocol::RtpOverTcp},
                                                                     {0, StreamingProtocol::RtpOverUdp}},
                                                                    0, StreamingProtocol::RtpOverUdp);
const EnumValueMap<uint32_t, UiLanguage> UiLanguageMap({{0, UiLanguage::en_US}, {1, UiLanguage::ru_RU}}, 0,
                                                       UiLanguage::en_US);
// An unlisted state such as 3 is shown as NotConfigured and not as Disconnected, and it converts
// back to 2. An unlisted UI value takes the other fallback, 0, which is Disconnected.
const EnumValueMap<uint32_t, DeviceConnectionState> DeviceConnectionStateMap({{0, DeviceConnectionState::Disconnected},
                                                                              {1, DeviceConnectionState::Connected},
                                                                              {2,
                                                                               DeviceConnectionState::NotConfigured}},
                                                                             0, DeviceConnectionState::NotConfigured);
// Undefined exists only on the UI side, as the result for numbers above 1. Converting it back
// gives 0, which is Roaming, so a value that was unknown on reading becomes a definite mode if it
// is written back.
const EnumValueMap<uint32_t, DectRegistrationMode> DectRegistrationModeMap({{0, DectRegistrationMode::Roaming},
                                                                            {1, DectRegistrationMode::Direct}},
                                                                           0, DectRegistrationMode::Undefined);
// The core fallback is 240 because 0 already means Off: with the default of 0, Undefined would
// turn into Off on the way back. As 240 has no pair, it converts to Undefined and Undefined
// converts to 240, so that value survives a round trip. Other unlisted bytes, 5 for example, also
// become Undefined but return as 240. A new state must not be given the number 240.
const EnumValueMap<uint8_t, IntercomConnectionState> IntercomConnectionStateMap({{0, IntercomConnectionState::Off},
                                                                                 {1, IntercomConnectionState::Listen},
                                                                                 {2, IntercomConnectionState::Speak},
                                                                                 {3, IntercomConnectionState::Dialog},
                                                                                 {4, IntercomConnectionState::Tap}},
                                                                                240,
                                                                                IntercomConnectionState::Undefined);
// The numbers 0 to 17 are all paired, so Undefined appears only for 18 and above. It has no number
// of its own: ToCore(Undefined) gives 0, which reads back as Any.
const EnumValueMap<uint32_t, IntercomOperationMode> IntercomOperationModeMap(
    {{0, IntercomOperationMode::Any},
     {1, IntercomOperationMode::Vox},
     {2, IntercomOperationMode::ListenTap},
     {3, IntercomOperationMode::ListenDialog},
     {4, IntercomOperationMode::ListenTapDialog},
     {6, IntercomOperationMode::OffTapDialog},
     {5, IntercomOperationMode::OffListenDialog},
     {7, IntercomOperationMode::OffListen},
     {8, IntercomOperationMode::OffSpeak},
     {9, IntercomOperationMode::OffDialog},
     {10, IntercomOperationMode::OffTap},
     {11, IntercomOperationMode::ForcedOff},
     {12, IntercomOperationMode::ForcedListen},
     {13, IntercomOperationMode::ForcedTap},
     {14, IntercomOperationMode::ForcedSpeak},
     {15, IntercomOperationMode::ForcedDialog},
     {16, IntercomOperationMode::IndependentDialog},
     {17, IntercomOperationMode::IndependentTapDialog}},
    0, IntercomOperationMode::Undefined);
// The core value 0 has no pair and becomes TapIn, which converts back to 1, so 0 does not survive
// a round trip through this table. The same happens to the gaps 4 and 6.
const EnumValueMap<uint32_t, IntercomTapMode> IntercomTapModeMap({{1, IntercomTapMode::TapIn},
                                                                  {2, IntercomTapMode::TapOut},
                                                                  {3, IntercomTapMode::TapAbonent},
                                                                  {5, IntercomTapMode::TapDeviceIn},
                                                                  {7, IntercomTapMode::TapDevice}},
                                                                 0, IntercomTapMode::TapIn);
// Shares the numbers 1, 2, 3 and 7 with IntercomTapModeMap, so for these a conversion through
// ServiceTapMode and then ServiceTapModeToIntercomTapModeMap ends at the same mode as the direct
// one. The number 5 differs: directly it is TapDeviceIn, but here it is Disabled, which the second
// step turns into TapIn. Keep the three tables in step when a mode is added.
const EnumValueMap<uint32_t, ServiceTapMode> ServiceTapModeMap({{1, ServiceTapMode::TapIn},
                                                                {2, ServiceTapMode::TapOut},
                                                                {3, ServiceTapMode::TapAbonent},
                                                                {7, ServiceTapMode::TapDevice}},
                                                               0, ServiceTapMode::Disabled);
// Each number combines two states as IntercomConnectionStateMap numbers them: the low byte holds
// the first state of the name and the next byte the second. For example, 0x304 has 4 (Tap) below
// and 3 (Dialog) above, hence TapDialog. The table compares whole values and does not split them,
// so a combination without a pair, such as 0x302, becomes OffSpeak. So does 0, which then returns
// as 0x200.
const EnumValueMap<uint32_t, IntercomVoxMode> IntercomVoxModeMap({{0x200, IntercomVoxMode::OffSpeak},
                                                                  {0x300, IntercomVoxMode::OffDialog},
                                                                  {0x201, IntercomVoxMode::ListenSpeak},
                                                                  {0x301, IntercomVoxMode::ListenDialog},
                                                                  {0x204, IntercomVoxMode::TapSpeak},
                                                                  {0x304, IntercomVoxMode::TapDialog}},
                                                                 0, IntercomVoxMode::OffSpeak);
// The numbers 1 and 2 have no pair and become NoAbility, as does anything above 10. Such a value
// returns as 0.
const EnumValueMap<uint32_t, EConnectionSpecialAbility> EConnectionSpecialAbilityMap(
    {{0, EConnectionSpecialAbility::NoAbility},
     {3, EConnectionSpecialAbility::CallPreDefinedNumber},
     {4, EConnectionSpecialAbility::OnAir},
     {5, EConnectionSpecialAbility::OffAir},
     {6, EConnectionSpecialAbility::HangUp},
     {7, EConnectionSpecialAbility::CallAnyNumber},
     {8, EConnectionSpecialAbility::AllowingOffPartner},
     {9, EConnectionSpecialAbility::DialAdditionalNumber},
     {10, EConnectionSpecialAbility::SetSpeakControlMode}},
    0, EConnectionSpecialAbility::NoAbility);
// None is the result for an unlisted number, while 0 is paired with Disabled. The two stay apart
// only on the UI side: ToCore(None) falls back to 0, and that reads back as Disabled.
const EnumValueMap<uint32_t, SipStatus> SipStatusMap({{0, SipStatus::Disabled},
                                                      {1, SipStatus::SipRegError},
                                                      {2, SipStatus::Online},
                                                      {3, SipStatus::Connecting},
                                                      {4, SipStatus::Conversation}},
                                                     0, SipStatus::None);
// In both groups the Io number is the bitwise or of the In and Out numbers: 5 | 6 is 7 for mono,
// and 9 | 10 is 11 for stereo. The lookup still needs an exact match, so a value such as 4 or 8,
// with no direction bits, becomes Default.
const EnumValueMap<uint32_t, AudioIoMode> AudioIoModeMap({{0, AudioIoMode::Default},
                                                          {7, AudioIoMode::MonoIo},
                                                          {5, AudioIoMode::MonoIn},
                                                          {6, AudioIoMode::MonoOut},
                                                          {11, AudioIoMode::StereoIo},
                                                          {9, AudioIoMode::StereoIn},
                                                          {10, AudioIoMode::StereoOut}},
                                                         0, AudioIoMode::Default);
const EnumValueMap<int32_t, StretchBufferType> StretchBufferTypeMap({{0, StretchBufferType::Default},
                                                                     {4, StretchBufferType::Channels},
                                                                     {2, StretchBufferType::Soxr},
                                                                     {3, StretchBufferType::Bypass}},
                                                                    0, StretchBufferType::Default);
// The negative key is why the signedness flag exists. The value -1 is sign-extended to 64 bits,
// sorts before 0 and 1, and is found again because the lookup widens its argument in the same way.
// An unlisted number such as 5 becomes Undefined and returns as -1, whereas an unlisted UI value
// falls back to 0, the number of False.
const EnumValueMap<int32_t, UserValue> UserValueMap(
    {{-1, UserValue::Undefined}, {0, UserValue::False}, {1, UserValue::True}}, 0, UserValue::Undefined);
const EnumValueMap<int32_t, AutomationParameterType> AutomationParameterTypeMap(
    {{0, AutomationParameterType::Undefined},
     {1, AutomationParameterType::DeviceId},
     {2, AutomationParameterType::GpioPinNum},
     {3, AutomationParameterType::AbonentId},
     {4, AutomationParameterType::AutomationId},
     {5, AutomationParameterType::IntercomConnectionState},
     {6, AutomationParameterType::SipStatus},
     {7, AutomationParameterType::ServerRole},
     {8, AutomationParameterType::OnOff},
     {9, AutomationParameterType::SwitchOperation},
     {10, AutomationParameterType::Direction},
     {11, AutomationParameterType::Message}},
    0, AutomationParameterType::Undefined);
// The core numbers are the frame-size constants of Opus, which start at 5001, and not durations.
// The core fallback 0 is none of these constants, while an unlisted core number becomes MS_2_5,
// the shortest frame, and returns as 5001.
const EnumValueMap<uint32_t, OpusFrameSize> OpusFrameSizeMap({{5001, OpusFrameSize::MS_2_5},
                                                              {5002, OpusFrameSize::MS_5},
                                                              {5003, OpusFrameSize::MS_10},
                                                              {5004, OpusFrameSize::MS_20},
                                                              {5005, OpusFrameSize::MS_40},
                                                              {5006, OpusFrameSize::MS_60},
                                                              {5007, OpusFrameSize::MS_80},
                                                              {5008, OpusFrameSize::MS_100},
                                                              {5009, OpusFrameSize::MS_120}},
                                                             0, OpusFrameSize::MS_2_5);
// The numbers agree with the graphics API enumeration of Qt Quick, which also has values between
// those listed, such as 5 for Vulkan and 6 for Metal. These have no pair and become Default, so a
// backend outside this list cannot be carried through the UI type.
const EnumValueMap<int32_t, QtQuickBackend> QtQuickBackendMap({{0, QtQuickBackend::Default},
                                                               {1, QtQuickBackend::Software},
                                                               {3, QtQuickBackend::OpenGL},
                                                               {4, QtQuickBackend::Direct3D11},
                                                               {8, QtQuickBackend::Direct3D12}},
                                                              0, QtQuickBackend::Default);
// The number 7 has no pair and becomes Undefined, the same as 0 or anything above 10.
const EnumValueMap<uint32_t, ZontraServiceType> ZontraServiceTypeMap({{0, ZontraServiceType::Undefined},
                                                                      {1, ZontraServiceType::Logging},
                                                                      {2, ZontraServiceType::Generator},
                                                                      {3, ZontraServiceType::RtpProxy},
                                                                      {4, ZontraServiceType::SharedMem},
                                                                      {5, ZontraServiceType::AES67},
                                                                      {6, ZontraServiceType::SysAudio},
                                                                      {8, ZontraServiceType::HttpStreamer},
                                                                      {9, ZontraServiceType::VoiceRecognition},
                                                                      {10, ZontraServiceType::Meter}},
                                                                     0, ZontraServiceType::Undefined);
// A text core side selects the general form over std::map, so the match is exact and
// case-sensitive. "In" gives In, but "in" is not found and gives Io, the same result as any other
// unknown text. IntercomIoModeMap converts the same UI type from numbers, so a new mode needs an
// entry in both tables.
const EnumValueMap<QString, IntercomIoMode> IntercomIoModeTextMap({{QStringLiteral("Io"), IntercomIoMode::Io},
                                                                   {QStringLiteral("In"), IntercomIoMode::In},
                                                                   {QStringLiteral("Out"), IntercomIoMode::Out}},
                                                                  QString(), IntercomIoMode::Io);
// Matching is exact here too: "incoming" in lower case gives Undefined. Undefined has no text of
// its own, and converting it back yields the core fallback.
const EnumValueMap<std::wstring, SipCallDirection> SipCallDirectionTextMap({{L"Incoming", SipCallDirection::Incoming},
                                                                            {L"Outgoing", SipCallDirection::Outgoing}},
                                                                           std::wstring(), SipCallDirection::Undefined);
// Where the fallbacks are omitted, as here, both are value-initialised: the core side falls back
// to 0 and the UI side to the enumerator whose number is 0. A UI enumeration that needs another
// result for unknown input must pass both arguments explicitly, as the core one comes first.
const EnumValueMap<uint32_t, AbonentCellType> AbonentCellTypeMap({{0, AbonentCellType::Regular},
                                                                  {1, AbonentCellType::Enforced},
                                                                  {2, AbonentCellType::PreAssigned}});
const EnumValueMap<uint32_t, AbonentType> AbonentTypeMap({{0, AbonentType::Abonent}, {1, AbonentType::Group}});
// ByPass is -1, but the omitted core fallback is 0. An unlisted UI value therefore becomes 0, the
// number of Lin, and does not switch resampling off.
const EnumValueMap<int32_t, AudioResamplerType> AudioResamplerTypeMap({{-1, AudioResamplerType::ByPass},
                                                                       {0, AudioResamplerType::Lin},
                                                                       {1, AudioResamplerType::Bez2},
                                                                       {2, AudioResamplerType::Bez3},
                                                                       {3, AudioResamplerType::Chb44},
                                                                       {4, AudioResamplerType::Bez3f},
                                                                       {5, AudioResamplerType::Bez6},
                                                                       {6, AudioResamplerType::Lg6},
                                                                       {7, AudioResamplerType::Soxr}});
const EnumValueMap<int32_t, AudioSpectrumAnalyzerWindowType> AudioSpectrumAnalyzerWindowTypeMap(
    {{0, AudioSpectrumAnalyzerWindowType::NotUsed},
     {1, AudioSpectrumAnalyzerWindowType::Dirichlet},
     {2, AudioSpectrumAnalyzerWindowType::Lanczos},
     {3, AudioSpectrumAnalyzerWindowType::Hanning},
     {4, AudioSpectrumAnalyzerWindowType::Hamming},
     {5, AudioSpectrumAnalyzerWindowType::Blackman},
     {6, AudioSpectrumAnalyzerWindowType::Nuttall},
     {7, AudioSpectrumAnalyzerWindowType::BlackmanNuttall},
     {8, AudioSpectrumAnalyzerWindowType::BlackmanHarris},
     {9, AudioSpectrumAnalyzerWindowType::FlatTop},
     {10, AudioSpectrumAnalyzerWindowType::MaxType}});
// NotAuditEvent is paired like any real action, so records that carry 10 convert both ways.
// Leaving it out of the list offered to the user is the task of EnumTranslator, not of this table.
const EnumValueMap<int32_t, EAuditActionType> EAuditActionTypeMap({{0, EAuditActionType::Authorization},
                                                                   {1, EAuditActionType::Logout},
                                                                   {2, EAuditActionType::CreateUser},
                                                                   {3, EAuditActionType::DeleteUser},
                                                                   {4, EAuditActionType::ChangeUserRole},
                                                                   {5, EAuditActionType::ChangeUserName},
                                                                   {6, EAuditActionType::ChangeUserPassword},
                                                                   {7, EAuditActionType::ResetUserPassword},
                                                                   {8, EAuditActionType::AbonentEnableDBLogging},
                                                                   {9, EAuditActionType::LoginDoppelgangerKv5xx},
                                                                   {10, EAuditActionType::NotAuditEvent}});
const EnumValueMap<uint32_t, AutomatonType> AutomatonTypeMap({{0, AutomatonType::Full},
                                                              {1, AutomatonType::ConditionOperated}});
const EnumValueMap<uint32_t, CallActionOnBusyAbonent> CallActionOnBusyAbonentMap(
    {{0, CallActionOnBusyAbonent::Join}, {1, CallActionOnBusyAbonent::Reject}});
const EnumValueMap<uint32_t, CommutatorTapControlMode> CommutatorTapControlModeMap(
    {{0, CommutatorTapControlMode::Auto}, {1, CommutatorTapControlMode::Click}, {2, CommutatorTapControlMode::Hold}});
const EnumValueMap<uint32_t, DectAbonentType> DectAbonentTypeMap({{0, DectAbonentType::Unit},
                                                                  {1, DectAbonentType::Router}});
const EnumValueMap<uint32_t, EIncomingConnectionIndication> EIncomingConnectionIndicationMap(
    {{0, EIncomingConnectionIndication::FlashingScreen},
     {1, EIncomingConnectionIndication::FlashingIcon},
     {2, EIncomingConnectionIndication::Off}});
const EnumValueMap<int32_t, IntercomConnectionSubtype> IntercomConnectionSubtypeMap(
    {{0, IntercomConnectionSubtype::None},
     {1, IntercomConnectionSubtype::Multiabonent},
     {2, IntercomConnectionSubtype::MultiabonentReferenced},
     {3, IntercomConnectionSubtype::Selector},
     {4, IntercomConnectionSubtype::Proxy}});
const EnumValueMap<uint32_t, IntercomConnectionType> IntercomConnectionTypeMap(
    {{0, IntercomConnectionType::PartnerConnection}, {1, IntercomConnectionType::GroupConnection}});
const EnumValueMap<int32_t, IntercomIoMode> IntercomIoModeMap({{0, IntercomIoMode::Io},
                                                               {1, IntercomIoMode::In},
                                                               {2, IntercomIoMode::Out}});
const EnumValueMap<uint32_t, IntercomNetworkStatus> IntercomNetworkStatusMap(
    {{0, IntercomNetworkStatus::NetDisconnected}, {1, IntercomNetworkStatus::NetConnected}});
const EnumValueMap<uint32_t, IntercomPartnerCaps> IntercomPartnerCapsMap({{0, IntercomPartnerCaps::WithControl},
                                                                          {1, IntercomPartnerCaps::WithoutControl}});
// The only table with a 64-bit core type. Its keys fill the whole stored pattern and compare as
// unsigned, so even the largest values are looked up without being cut to a listed role.
const EnumValueMap<uint64_t, IntercomRole> IntercomRoleMap({{0, IntercomRole::Default},
                                                            {1, IntercomRole::Master},
                                                            {2, IntercomRole::Program},
                                                            {3, IntercomRole::ReplicationMaster},
                                                            {4, IntercomRole::TelephoneHybridAir},
                                                            {5, IntercomRole::Assistant},
                                                            {6, IntercomRole::Reporter},
                                                            {7, IntercomRole::InGroupSource},
                                                            {8, IntercomRole::InGroupDestination},
                                                            {9, IntercomRole::InGroupExternal},
                                                            {10, IntercomRole::InGroupOut},
                                                            {11, IntercomRole::InGroupMaster}});
// The fallbacks are explicit because Unavailable is 3 and not 0. With the default core fallback,
// an unlisted UI value would become 0, which is Auto, and so would offer control where none is
// known to exist.
const EnumValueMap<int32_t, IntercomSpeakControlMode> IntercomSpeakControlModeMap(
    {{0, IntercomSpeakControlMode::Auto},
     {1, IntercomSpeakControlMode::Click},
     {2, IntercomSpeakControlMode::Hold},
     {3, IntercomSpeakControlMode::Unavailable}},
    3, IntercomSpeakControlMode::Unavailable);
const EnumValueMap<uint32_t, IntercomStateControlMode> IntercomStateControlModeMap(
    {{0, IntercomStateControlMode::Classic}, {1, IntercomStateControlMode::Cycle}});
// The numbers are the application constants of Opus. The default core fallback 0 is not one of
// them, so an unlisted UI value yields a number that names no application type.
const EnumValueMap<uint32_t, OpusAppType> OpusAppTypeMap({{2048, OpusAppType::Voip},
                                                          {2049, OpusAppType::Audio},
                                                          {2051, OpusAppType::RestrictedDelay}});
const EnumValueMap<int32_t, OpusBandwidth> OpusBandwidthMap({{1101, OpusBandwidth::NB},
                                                             {1102, OpusBandwidth::MB},
                                                             {1103, OpusBandwidth::WB},
                                                             {1104, OpusBandwidth::SWB},
                                                             {1105, OpusBandwidth::FB}});
const EnumValueMap<uint32_t, EPageSwitchingMode> EPageSwitchingModeMap({{0, EPageSwitchingMode::Cycle},
                                                                        {1, EPageSwitchingMode::Shift},
                                                                        {2, EPageSwitchingMode::Combined}});
const EnumValueMap<int32_t, PflType> PflTypeMap({{0, PflType::Off},
                                                 {1, PflType::Listen},
                                                 {2, PflType::Dialog},
                                                 {3, PflType::AbonentListen},
                                                 {4, PflType::ServerListen},
                                                 {5, PflType::ServerDialog},
                                                 {6, PflType::MixDialog},
                                                 {7, PflType::Speak},
                                                 {8, PflType::ServerSpeak},
                                                 {9, PflType::MixSpeak}});
const EnumValueMap<uint32_t, RedundancyConnectionState> RedundancyConnectionStateMap(
    {{0, RedundancyConnectionState::Disconnected},
     {1, RedundancyConnectionState::ConnectSent},
     {2, RedundancyConnectionState::WaitConnect},
     {3, RedundancyConnectionState::Connected}});
// Unknown has its own pair at -1, but it is not the fallback. An unlisted UI value becomes 0, the
// number of None, and an unlisted core value such as 3 becomes the UI enumerator numbered 0.
const EnumValueMap<int32_t, RtpStreamState> RtpStreamStateMap(
    {{-1, RtpStreamState::Unknown}, {0, RtpStreamState::None}, {1, RtpStreamState::Ok}, {2, RtpStreamState::Error}});
const EnumValueMap<uint32_t, ServerRedundancyRole> ServerRedundancyRoleMap({{0, ServerRedundancyRole::A},
                                                                            {1, ServerRedundancyRole::B}});
const EnumValueMap<uint32_t, ServerRedundancyState> ServerRedundancyStateMap({{0, ServerRedundancyState::Inactive},
                                                                              {1, ServerRedundancyState::Standby},
                                                                              {2, ServerRedundancyState::Active}});
const EnumValueMap<uint32_t, ServerRunningMode> ServerRunningModeMap({{0, ServerRunningMode::Offline},
                                                                      {1, ServerRunningMode::Standalone},
                                                                      {2, ServerRunningMode::Redundancy}});
const EnumValueMap<uint32_t, SipCallState> SipCallStateMap({{0, SipCallState::Null},
                                                            {1, SipCallState::Calling},
                                                            {2, SipCallState::Incoming},
                                                            {3, SipCallState::Early},
                                                            {4, SipCallState::Connecting},
                                                            {5, SipCallState::Confirmed},
                                                            {6, SipCallState::Disconnected}});
const EnumValueMap<uint32_t, SourceTransmissionMode> SourceTransmissionModeMap({{0, SourceTransmissionMode::Default},
                                                                                {1, SourceTransmissionMode::ToAll}});
const EnumValueMap<uint32_t, SystemName> SystemNameMap({{0, SystemName::Undefined},
                                                        {1, SystemName::Windows},
                                                        {2, SystemName::Linux},
                                                        {3, SystemName::FreeBSD},
                                                        {4, SystemName::macOS},
                                                        {5, SystemName::iOS},
                                                        {6, SystemName::Android}});
const EnumValueMap<uint32_t, TelHybridConferenceMode> TelHybridConferenceModeMap({{0, TelHybridConferenceMode::Off},
                                                                                  {1, TelHybridConferenceMode::On}});
const EnumValueMap<uint32_t, TelephoneHybridAirSwitchMode> TelephoneHybridAirSwitchModeMap(
    {{0, TelephoneHybridAirSwitchMode::Manual}, {1, TelephoneHybridAirSwitchMode::Auto}});
const EnumValueMap<uint32_t, TelephoneHybridCallAutoHangup> TelephoneHybridCallAutoHangupMap(
    {{0, TelephoneHybridCallAutoHangup::Off}, {1, TelephoneHybridCallAutoHangup::On}});
const EnumValueMap<uint32_t, ETestMode> ETestModeMap({{0, ETestMode::Off},
                                                      {1, ETestMode::Tone},
                                                      {2, ETestMode::Loop},
                                                      {3, ETestMode::LoopAndTone},
                                                      {4, ETestMode::LoopBack},
                                                      {5, ETestMode::Tone2},
                                                      {6, ETestMode::LoopAndTone2},
                                                      {7, ETestMode::ToneServer},
                                                      {8, ETestMode::Tone2Server},
                                                      {9, ETestMode::ToneAll},
                                                      {10, ETestMode::Tone2All},
                                                      {11, ETestMode::MuteIn},
                                                      {12, ETestMode::PlayAudioFile}});
const EnumValueMap<uint32_t, Kv511Mode> Kv511ModeMap({{0, Kv511Mode::Default}, {1, Kv511Mode::Program}});
const EnumValueMap<int32_t, Kv514MicBoardGainAdjustingMode> Kv514MicBoardGainAdjustingModeMap(
    {{0, Kv514MicBoardGainAdjustingMode::ImmediateGainUpdate},
     {1, Kv514MicBoardGainAdjustingMode::ZeroCrossingGainUpdate}});
const EnumValueMap<uint32_t, EKv5xxIsolatedPageMode> EKv5xxIsolatedPageModeMap(
    {{0, EKv5xxIsolatedPageMode::None},
     {1, EKv5xxIsolatedPageMode::SwitchSelfConnectionStateToDefault},
     {2, EKv5xxIsolatedPageMode::SwitchPartnerIgnoringStateInConnections}});
const EnumValueMap<uint32_t, TrunkOperationMode> TrunkOperationModeMap({{0, TrunkOperationMode::Conference},
                                                                        {1, TrunkOperationMode::Proxy}});
// Unknown is given for both sides because its number is 2. With the default core fallback an
// unlisted UI value would become 0, which is Master. A core value above 2 becomes Unknown and
// returns as 2.
const EnumValueMap<uint32_t, TrunkRole> TrunkRoleMap(
    {{0, TrunkRole::Master}, {1, TrunkRole::Partner}, {2, TrunkRole::Unknown}}, 2, TrunkRole::Unknown);
// An unlisted UI role falls back to the core number 0, which is Abonent and not one of the
// operator, coordinator or admin roles. Renumbering the roles would change what this default
// grants.
const EnumValueMap<uint32_t, UserRole> UserRoleMap(
    {{0, UserRole::Abonent}, {1, UserRole::Operator}, {2, UserRole::Coordinator}, {3, UserRole::Admin}});
const EnumValueMap<uint32_t, WindowBehavior> WindowBehaviorMap({{0, WindowBehavior::Ordinary},
                                                                {1, WindowBehavior::Modal},
                                                                {2, WindowBehavior::StaysOnTop}});
const EnumValueMap<uint32_t, DeviceMode> DeviceModeMap({{0, DeviceMode::MicAndSpeaker}, {1, DeviceMode::Headset}});

// Not ordered with the rest; here because every program of the converters
// links this unit.
const bool enumMetaTypesRegistered = (RegisterEnumMetaTypes(), true);

// This must stay below every table that the constructor reads. A table defined after it would not
// yet be constructed when the cached lists are filled, and the compiler would not report it.
EnumConvert enumConvertInstance;
Validator validatorInstance;
// Comes after EnumConvert, whose display texts its lists carry. The combined-variable and
// audit-action lists of this instance are fixed at this point, before main, so a translator
// installed later does not change their texts; the other lists are built at each call and do
// follow it. Destruction runs in reverse, so this object goes before the converter.
EnumTranslator enumTranslatorInstance;

// These functions give callers the conversion without naming the table. They add no checks of
// their own: an unlisted number such as 10 comes back as None. Like the tables, they must not be
// called from the start-up initialisers of another translation unit, where the map may not have
// been constructed yet.
DeviceType ToUiDeviceType(uint32_t coreType) { return DeviceTypeMap.ToUi(coreType); }
uint32_t ToCoreDeviceType(DeviceType uiType) { return DeviceTypeMap.ToCore(uiType); }

DectCtrlType ToUiDectCtrlType(uint32_t coreType) { return DectCtrlTypeMap.ToUi(coreType); }
uint32_t ToCoreDectCtrlType(DectCtrlType uiType) { return DectCtrlTypeMap.ToCore(uiType); }

// A board number above 6 gives None, so an unknown board looks the same as an empty slot, and the
// reverse function then returns 0 for it.
Kv514BoardType ToUiKv514BoardType(uint32_t coreType) { return Kv514BoardTypeMap.ToUi(coreType); }
uint32_t ToCoreKv514BoardType(Kv514BoardType uiType) { return Kv514BoardTypeMap.ToCore(uiType); }

// Levels outside 0 to 3, negative ones included, are not clamped to the nearest level: both -1 and
// 9 give Low, because the lookup needs an exact match.
NoiseReductionLevel ToUiNoiseReductionLevel(int32_t coreLevel) { return NoiseReductionLevelMap.ToUi(coreLevel); }
int32_t ToCoreNoiseReductionLevel(NoiseReductionLevel uiLevel) { return NoiseReductionLevelMap.ToCore(uiLevel); }

StreamingProtocol ToUiStreamingProtocol(int32_t coreProtocol) { return StreamingProtocolMap.ToUi(coreProtocol); }
int32_t ToCoreStreamingProtocol(StreamingProtocol uiProtocol) { return StreamingProtocolMap.ToCore(uiProtocol); }

// Any number other than 0 and 1 selects en_US, so a stored language that this table does not list
// falls back to English and is written back as 0.
UiLanguage ToUiLanguage(uint32_t coreLanguage) { return UiLanguageMap.ToUi(coreLanguage); }
uint32_t ToCoreLanguage(UiLanguage uiLanguage) { return UiLanguageMap.ToCore(uiLanguage); }

}  // namespace Ui
}  // namespace VastrelCommon
