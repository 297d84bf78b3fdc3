/*
 * Holds the name tables for the core enums, the conversions built on them, and the rules that pick
 * a clock sync scheme and resampler for a device. The NameTableOf overloads are selected by the
 * type of their argument and ignore its value, so the parsers pass an empty enum value just to
 * choose a table. GetRtpIoSyncParams applies the device type predicates in a fixed order, and
 * GetDefaultRtpIoSyncParams calls it with preset PTP flags. Two small helpers derive stream names
 * for the TCP direction.
 */
#include "vastrel_core/json/CoreEnums.h"

namespace Vastrel::Core {

const cmn::EnumNameTable<DeviceType>& NameTableOf(DeviceType) {
  using T = DeviceType;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid; C++ makes this initialisation thread-safe. A new enumerator needs a row here to get a
  // name of its own. The other tables work the same way.
  static const cmn::EnumNameTable<DeviceType> table(
      {
          {T::None, L"None"},         {T::KV514, L"KV514"},       {T::Desktop, L"Desktop"},
          {T::KV511, L"KV511"},       {T::KV512, L"KV512"},       {T::KV513, L"KV513"},
          {T::KV513QR, L"KV513QR"},   {T::KV515, L"KV515"},       {T::KV516, L"KV516"},
          {T::KV516N, L"KV516N"},     {T::KV516N2, L"KV516N2"},   {T::KV518, L"KV518"},
          {T::KV520, L"KV520"},       {T::KV522, L"KV522"},       {T::KV526, L"KV526"},
          {T::KV526Z, L"KV526Z"},     {T::KV530, L"KV530"},       {T::KV534, L"KV534"},
          {T::KV542, L"KV542"},       {T::KV550, L"KV550"},       {T::KV550W, L"KV550W"},
          {T::SipProxy, L"SipProxy"}, {T::Trunk, L"Trunk"},       {T::Ingest, L"Ingest"},
          {T::Virtual, L"Virtual"},   {T::DECT, L"DECT"},         {T::KV517, L"KV517"},
          {T::ZONTRA, L"ZONTRA"},
      },
      L"None");
  return table;
}

const cmn::EnumNameTable<ServiceType>& NameTableOf(ServiceType) {
  using T = ServiceType;
  static const cmn::EnumNameTable<ServiceType> table({
      {T::Undefined, L"Undefined"},
      {T::Logging, L"Logging"},
      {T::Generator, L"Generator"},
      {T::RtpProxy, L"RtpProxy"},
      {T::SharedMem, L"SharedMem"},
      {T::Aes67, L"Aes67"},
      {T::SysAudio, L"SysAudio"},
      {T::Vastrel, L"Vastrel"},
      {T::Meter, L"Meter"},
      {T::HttpStreamer, L"HttpStreamer"},
      {T::VoiceRecognition, L"VoiceRecognition"},
  });
  return table;
}

const cmn::EnumNameTable<OsType>& NameTableOf(OsType) {
  using T = OsType;
  static const cmn::EnumNameTable<OsType> table({
      {T::Undefined, L"Undefined"},
      {T::Windows, L"Windows"},
      {T::Linux, L"Linux"},
      {T::FreeBSD, L"FreeBSD"},
      {T::macOS, L"macOS"},
      {T::iOS, L"iOS"},
      {T::Android, L"Android"},
  });
  return table;
}

const cmn::EnumNameTable<StreamingProtocol>& NameTableOf(StreamingProtocol) {
  static const cmn::EnumNameTable<StreamingProtocol> table({
      {StreamingProtocol::RtpOverUdp, L"RtpOverUdp"},
      {StreamingProtocol::RtpOverTcp, L"RtpOverTcp"},
  });
  return table;
}

const cmn::EnumNameTable<TestMode>& NameTableOf(TestMode) {
  using T = TestMode;
  static const cmn::EnumNameTable<TestMode> table({
      {T::Off, L"Off"},
      {T::Tone, L"Tone"},
      {T::Loop, L"Loop"},
      {T::LoopAndTone, L"LoopAndTone"},
      {T::LoopBack, L"LoopBack"},
      {T::Tone2, L"Tone2"},
      {T::LoopAndTone2, L"LoopAndTone2"},
      {T::ToneServer, L"ToneServer"},
      {T::Tone2Server, L"Tone2Server"},
      {T::ToneAll, L"ToneAll"},
      {T::Tone2All, L"Tone2All"},
      {T::NotSet, L"NotSet"},
      {T::PlayAudioFile, L"PlayAudioFile"},
  });
  return table;
}

const cmn::EnumNameTable<ConnectionState>& NameTableOf(ConnectionState) {
  static const cmn::EnumNameTable<ConnectionState> table(
      {
          {ConnectionState::Disconnected, L"Disconnected"},
          {ConnectionState::Connected, L"Connected"},
          {ConnectionState::NotConfigured, L"NotConfigured"},
      },
      L"NotConfigured");
  return table;
}

const std::wstring& DeviceTypeToStr(DeviceType type) { return NameTableOf(type).ToName(type); }
DeviceType StrToDeviceType(std::wstring_view name) { return NameTableOf(DeviceType{}).FromName(name); }
const std::wstring& ServiceTypeToStr(ServiceType type) { return NameTableOf(type).ToName(type); }
ServiceType StrToServiceType(std::wstring_view name) { return NameTableOf(ServiceType{}).FromName(name); }
const std::wstring& OsTypeToStr(OsType type) { return NameTableOf(type).ToName(type); }
OsType StrToOsType(std::wstring_view name) { return NameTableOf(OsType{}).FromName(name); }
const std::wstring& StreamingProtocolToStr(StreamingProtocol protocol) {
  return NameTableOf(protocol).ToName(protocol);
}
StreamingProtocol StrToStreamingProtocol(std::wstring_view name) {
  return NameTableOf(StreamingProtocol{}).FromName(name);
}
// Both the input and the result are optional, so a caller can tell an absent protocol from a real
// one, which the plain StrToStreamingProtocol cannot express.
std::optional<StreamingProtocol> StrToStreamingProtocolOpt(const std::optional<std::wstring>& name) {
  return NameTableOf(StreamingProtocol{}).FindOptional(name);
}
const std::wstring& ConnectionStateToStr(ConnectionState state) { return NameTableOf(state).ToName(state); }
ConnectionState StrToConnectionState(std::wstring_view name) {
  // Names its own fallback in the call, NotConfigured, where the other parsers use FromName.
  return NameTableOf(ConnectionState{}).GetValue(name, ConnectionState::NotConfigured);
}

// Tests the numeric enum values, not the names: 4 to 8 and 12 to 21 match, while 9, 10, 11 and 22
// do not. Renumbering DeviceType, or giving a new type a value inside these ranges, changes the
// result without a compile error, and with it the sync scheme chosen below.
bool IsKv5xxDeviceType(DeviceType type) {
  const int32_t t = static_cast<int32_t>(type);
  return (t >= 4 && t <= 8) || (t >= 12 && t <= 21);
}

bool IsGatewayDeviceType(DeviceType type) { return type == DeviceType::KV514 || type == DeviceType::KV517; }

// The service matters only for ZONTRA. ZONTRA running RtpProxy, for example, is not a service
// device and goes on to the later checks in GetRtpIoSyncParams.
bool IsServiceDeviceType(DeviceType type, ServiceType service) {
  return type == DeviceType::ZONTRA &&
         (service == ServiceType::Undefined || service == ServiceType::Logging || service == ServiceType::Generator);
}

bool IsVirtualOrDectDeviceType(DeviceType type) { return type == DeviceType::Virtual || type == DeviceType::DECT; }

// The first matching rule wins, so the order is part of the result. The PTP flags and the
// requested resampler count only for types that pass the first three checks, and ptpOn has no
// effect unless ptpEnabled is set.
Network::RtpIoSyncParams GetRtpIoSyncParams(DeviceType type, bool ptpEnabled, bool ptpOn,
                                             Network::ResamplerType resampler, ServiceType service) {
  using Network::ResamplerType;
  using Network::SyncScheme;
  if (type == DeviceType::SipProxy) return {SyncScheme::Channels, ResamplerType::None};
  if (IsServiceDeviceType(type, service)) return {SyncScheme::NoSync, ResamplerType::None};
  if (IsKv5xxDeviceType(type)) {
    // The caller's resampler is ignored here and Bez6 is used. KV513 differs from the rest of the
    // group only in its scheme.
    return {type == DeviceType::KV513 ? SyncScheme::PtpOff : SyncScheme::PtpOff_KV5XX, ResamplerType::Bez6};
  }
  // A request for None is replaced by Bez6, so a PTP scheme does not leave here without a
  // resampler. With ptpOn false and None requested, the result is PtpOff with Bez6.
  if (ptpEnabled) {
    return {ptpOn ? SyncScheme::PtpOn : SyncScheme::PtpOff,
            resampler == ResamplerType::None ? ResamplerType::Bez6 : resampler};
  }
  return {SyncScheme::NoSync, ResamplerType::None};
}

// The listed types are treated as PTP capable but switched off. The default branch does not always
// mean NoSync: SipProxy still gets Channels, and types in the Kv5xx ranges still get their own
// scheme, because those checks run before the PTP flag.
Network::RtpIoSyncParams GetDefaultRtpIoSyncParams(DeviceType type) {
  switch (type) {
    case DeviceType::KV514:
    case DeviceType::KV517:
    case DeviceType::Desktop:
    case DeviceType::Trunk:
    case DeviceType::Ingest:
      return GetRtpIoSyncParams(type, true, false, Network::ResamplerType::None, ServiceType::Undefined);
    default:
      return GetRtpIoSyncParams(type, false, false, Network::ResamplerType::None, ServiceType::Undefined);
  }
}

std::wstring MakeFromTcpStreamName(std::wstring_view streamName) {
  std::wstring name(streamName);
  name += L".from_tcp";
  return name;
}

// Only server 1 gives the B suffix; any other number, 0 included, gives A. For "news" the names
// are "news.to_tcp.B" and "news.to_tcp.A".
std::wstring MakeToTcpStreamName(std::wstring_view streamName, uint32_t server) {
  std::wstring name(streamName);
  name += server == 1 ? L".to_tcp.B" : L".to_tcp.A";
  return name;
}

}  // namespace Vastrel::Core
