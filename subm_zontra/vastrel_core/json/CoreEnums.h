#pragma once
// The enumerations of the core protocol and the rules that hang on the
// device type: core device types, service types, operating systems,
// streaming protocols and connection states, each with its name table;
// which types are KV5xx panels, service devices, virtual or DECT devices;
// the RTP synchronisation a device type uses when nothing else is
// configured; and the names of the packet pipes that carry a stream's RTP
// over a server's TCP connection.
//
// The device-type numbering is the wire protocol's, not the order of the
// model numbers (KV517 is 2, KV542 21); the user interface numbers device
// types its own way.
//
// Every name table is built on first use and only read afterwards; names
// are compared as exact, case-sensitive text.
//
// Thread affinity: none; every function may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/EnumNameTable.h"
#include "vastrel_core/json/RtpSync.h"

namespace Vastrel::Core {

enum class DeviceType : int32_t {
  None = 0,
  KV514 = 1,
  KV517 = 2,
  Desktop = 3,
  KV511 = 4,
  KV512 = 5,
  KV513 = 6,
  KV513QR = 7,
  KV515 = 8,
  KV516 = 9,
  KV516N = 10,
  KV516N2 = 11,
  KV518 = 12,
  KV520 = 13,
  KV522 = 14,
  KV526 = 15,
  KV526Z = 16,
  KV530 = 17,
  KV534 = 18,
  KV550 = 19,
  KV550W = 20,
  KV542 = 21,
  SipProxy = 22,
  Trunk = 23,
  Ingest = 24,
  Virtual = 25,
  DECT = 26,
  ZONTRA = 27,
};

// The kind of a service device ("service-type" of the login capabilities).
enum class ServiceType : int32_t {
  Undefined = 0,
  Logging = 1,
  Generator = 2,
  RtpProxy = 3,
  SharedMem = 4,
  Aes67 = 5,
  SysAudio = 6,
  Vastrel = 7,
  HttpStreamer = 8,
  VoiceRecognition = 9,
  Meter = 10,
};

enum class OsType : int32_t {
  Undefined = 0,
  Windows = 1,
  Linux = 2,
  FreeBSD = 3,
  macOS = 4,
  iOS = 5,
  Android = 6,
};

enum class StreamingProtocol : int32_t {
  RtpOverUdp = 0,
  RtpOverTcp = 1,
};

// The test mode of a channel. The core setup carries the per-channel modes
// as numbers ("test-mode-<channel>"); the names are for people. There is no
// value 11.
enum class TestMode : int32_t {
  Off = 0,
  Tone = 1,
  Loop = 2,
  LoopAndTone = 3,
  LoopBack = 4,
  Tone2 = 5,
  LoopAndTone2 = 6,
  ToneServer = 7,
  Tone2Server = 8,
  ToneAll = 9,
  Tone2All = 10,
  PlayAudioFile = 12,
  NotSet = 255,
};

// The state of one configured server connection; travels as a number in
// "connections_state".
enum class ConnectionState : uint32_t {
  Disconnected = 0,
  Connected = 1,
  NotConfigured = 2,
};

// The name tables, found by argument-dependent lookup (see CoreJson.h).
// A device type without a name reads "None"; a connection state without a
// name reads "NotConfigured"; every other table gives the empty text.
const cmn::EnumNameTable<DeviceType>& NameTableOf(DeviceType);
const cmn::EnumNameTable<ServiceType>& NameTableOf(ServiceType);
const cmn::EnumNameTable<OsType>& NameTableOf(OsType);
const cmn::EnumNameTable<StreamingProtocol>& NameTableOf(StreamingProtocol);
const cmn::EnumNameTable<TestMode>& NameTableOf(TestMode);
const cmn::EnumNameTable<ConnectionState>& NameTableOf(ConnectionState);

// Names. An unknown text reads as 0 (None, Undefined, RtpOverUdp).
const std::wstring& DeviceTypeToStr(DeviceType type);
DeviceType StrToDeviceType(std::wstring_view name);
const std::wstring& ServiceTypeToStr(ServiceType type);
ServiceType StrToServiceType(std::wstring_view name);
const std::wstring& OsTypeToStr(OsType type);
OsType StrToOsType(std::wstring_view name);
const std::wstring& StreamingProtocolToStr(StreamingProtocol protocol);
StreamingProtocol StrToStreamingProtocol(std::wstring_view name);
// Absent text or a name outside the table: absent.
std::optional<StreamingProtocol> StrToStreamingProtocolOpt(const std::optional<std::wstring>& name);
// "Connected" and "Disconnected" read as their values, every other text as
// NotConfigured; every value other than 0 and 1 is written "NotConfigured".
const std::wstring& ConnectionStateToStr(ConnectionState state);
ConnectionState StrToConnectionState(std::wstring_view name);

// True for the panels with slots: 4 to 8 (KV511 to KV515) and 12 to 21
// (KV518 to KV542). KV514, KV516, KV516N, KV516N2 and KV517 are not.
bool IsKv5xxDeviceType(DeviceType type);
// True for the gateways KV514 and KV517.
bool IsGatewayDeviceType(DeviceType type);
// True for a ZONTRA device of service type Undefined, Logging or Generator.
bool IsServiceDeviceType(DeviceType type, ServiceType service = ServiceType::Undefined);
// True for Virtual and DECT.
bool IsVirtualOrDectDeviceType(DeviceType type);

// The general rule of a device type's RTP synchronisation: SipProxy uses
// Channels, a service device and a device without PTP NoSync, a KV5xx
// panel PtpOff (KV513) or PtpOff_KV5XX with Bez6, a device with PTP PtpOn
// or PtpOff with the given resampler (Bez6 for None).
Network::RtpIoSyncParams GetRtpIoSyncParams(DeviceType type, bool ptpEnabled, bool ptpOn,
                                             Network::ResamplerType resampler, ServiceType service);
// The synchronisation a device type uses when nothing else is configured.
Network::RtpIoSyncParams GetDefaultRtpIoSyncParams(DeviceType type);

// The packet-pipe names of a stream: "<stream>.from_tcp" and
// "<stream>.to_tcp.A" (".to_tcp.B" for server 1).
std::wstring MakeFromTcpStreamName(std::wstring_view streamName);
std::wstring MakeToTcpStreamName(std::wstring_view streamName, uint32_t server);

}  // namespace Vastrel::Core
