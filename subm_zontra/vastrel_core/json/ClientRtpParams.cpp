/*
 * Converts a client's RTP settings to and from JSON and registers the type for the key storage.
 * The receive delays and the sync settings pass through temporary RtpQueueParams and
 * RtpIoSyncParams objects, so their JSON form comes from the shared serializers. Writing and
 * reading mirror each other except for the resampler, which ToJson may replace. FromJson reports a
 * failure by an exception and otherwise returns true.
 */
#include "vastrel_core/json/ClientRtpParams.h"

#include "json/JsonValue.h"
#include "vastrel_core/json/CoreJson.h"
#include "vastrel_core/json/RtpQueueParams.h"

STORAGE_REGISTER_VALUE_TYPE(Vastrel::Core::ClientRtpParams);

namespace Vastrel::Core {
namespace {

// One valid address of the pair is enough, so a transport with only Addr2 set counts as having
// one.
bool HasAddress(const Network::RtpTransportInfo& transport) {
  return transport.Addr1.IsValid() || transport.Addr2.IsValid();
}

// "a.b.c.d:port", or the empty text for an address that is not set.
std::wstring AddressText(const Network::SockAddr& addr) {
  if (!addr.IsValid()) return std::wstring();
  return addr.AddressToString() + L":" + std::to_wstring(addr.Port());
}

// A missing or empty text leaves the address unset, which is the counterpart of the empty text
// that AddressText writes.
Network::SockAddr ReadAddress(const JSON::Value& source, const wchar_t* key) {
  Network::SockAddr addr;
  const std::wstring text = ReadText(source, key);
  if (!text.empty()) addr.SetFromHostPort(text.c_str());
  return addr;
}

}  // namespace

// With only the client transport's Addr1 set, a UDP record is still incomplete because the server
// transport has none. Over TCP the addresses are not looked at.
bool ClientRtpParams::IsIncomplete() const {
  if (UseTcp) return false;
  return !HasAddress(ClientTransport) || !HasAddress(ServerTransport);
}

void ToJson(const ClientRtpParams& params, JSON::Value& target) {
  target.MakeObject();
  target.Item(L"ServerIpAddress1").SetString(AddressText(params.ServerTransport.Addr1));
  target.Item(L"ServerIpAddress2").SetString(AddressText(params.ServerTransport.Addr2));
  target.Item(L"ClientIpAddress1").SetString(AddressText(params.ClientTransport.Addr1));
  target.Item(L"ClientIpAddress2").SetString(AddressText(params.ClientTransport.Addr2));

  // Only the two delays come from the record; anything else in the queue object keeps its default.
  Network::RtpQueueParams queue;
  queue.recvDelayMax = params.RecvDelayMax;
  queue.recvDelay = params.RecvDelay;
  SerializeRtpQueueParams(queue, target.Item(L"RtpQueueParams"));

  params.Format.ToJson(target.Item(L"RtpFormat"));
  // The key is left out when no length is set, and FromJson turns the missing key back into an
  // unset value.
  if (params.AudioDataLength) target.Item(L"RtpAudioDataLength").SetUInt32(*params.AudioDataLength);
  target.Item(L"UseTcp").SetBool(params.UseTcp);
  target.Item(L"TcpAudioSendPipeId").SetString(params.ServerTransport.PipeId);
  target.Item(L"TcpAudioRecvPipeId").SetString(params.ClientTransport.PipeId);

  // A stream without clock synchronisation names Bez6, the resampler a
  // synchronising peer falls back to.
  Network::RtpIoSyncParams sync;
  sync.scheme = static_cast<Network::SyncScheme>(params.SyncScheme);
  const auto resampler = static_cast<Network::ResamplerType>(static_cast<int32_t>(params.ResamplerType));
  // The resampler is kept only for a scheme of 2 or more and when it is not None. Scheme 1 with
  // any resampler, or scheme 2 with None, writes Bez6, so such a record reads back with a
  // different resampler than it had.
  sync.resamplerType = params.SyncScheme >= 2 && resampler != Network::ResamplerType::None
                           ? resampler
                           : Network::ResamplerType::Bez6;
  SerializeRtpIoSyncParams(sync, target.Item(L"RtpIoSyncParams"));

  target.Item(L"RtpSyncProtocolVersion").SetUInt32(params.SyncProtocolVersion);
}

// Absent keys other than "RtpFormat" do not fail: UseTcp becomes false, the version 0, and the
// queue and sync settings are read from an empty object.
bool FromJson(ClientRtpParams& params, const JSON::Value& source) {
  params.ServerTransport.Addr1 = ReadAddress(source, L"ServerIpAddress1");
  params.ServerTransport.Addr2 = ReadAddress(source, L"ServerIpAddress2");
  params.ClientTransport.Addr1 = ReadAddress(source, L"ClientIpAddress1");
  params.ClientTransport.Addr2 = ReadAddress(source, L"ClientIpAddress2");

  params.UseTcp = source.Get<bool>(L"UseTcp", false);
  params.ServerTransport.PipeId = ReadText(source, L"TcpAudioSendPipeId");
  params.ClientTransport.PipeId = ReadText(source, L"TcpAudioRecvPipeId");

  Network::RtpQueueParams queue;
  DeserializeRtpQueueParams(queue, source.Get<JSON::Value>(L"RtpQueueParams", JSON::Object()));
  params.RecvDelayMax = queue.recvDelayMax;
  params.RecvDelay = queue.recvDelay;

  Network::RtpIoSyncParams sync;
  DeserializeRtpIoSyncParams(sync, source.Get<JSON::Value>(L"RtpIoSyncParams", JSON::Object()));
  params.SyncScheme = static_cast<uint32_t>(sync.scheme);
  params.ResamplerType = static_cast<uint32_t>(static_cast<int32_t>(sync.resamplerType));

  // Checked only after the transports, delays and sync settings have been assigned, so a missing
  // format leaves those already replaced, while the packet length and the protocol version are
  // still the old ones.
  const JSON::Value* format = source.FindItem(L"RtpFormat");
  if (!format) throw JSON::Exception("key not found in object{} for item access");
  params.Format.FromJson(*format);

  // Cleared first, so a params object that is reused does not keep the length of an earlier record
  // when the key is missing.
  params.AudioDataLength.reset();
  if (const JSON::Value* length = source.FindItem(L"RtpAudioDataLength")) params.AudioDataLength = length->AsUInt32();

  // Read as signed and then converted, so -1 would become 4294967295.
  params.SyncProtocolVersion = static_cast<uint32_t>(source.Get<int32_t>(L"RtpSyncProtocolVersion", 0));
  return true;
}

}  // namespace Vastrel::Core
