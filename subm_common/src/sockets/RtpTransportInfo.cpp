/*
 * Fills and checks the records that describe an RTP path. SetUdp and SetPipe each switch a record
 * wholly to one transport, and IsValid then looks only at the fields of the transport that UseTcp
 * selects.
 */
#include "sockets/RtpTransportInfo.h"

namespace Network {
namespace {

void SetOrClear(SockAddr& addr, const std::wstring& text, int32_t port) {
  if (text.empty()) {
    addr.Clear();
    return;
  }
  if (!addr.Set(text.c_str(), port)) addr.Clear();
}

}  // namespace

bool RtpTransportInfo::operator==(const RtpTransportInfo& other) const {
  return Addr1 == other.Addr1 && Addr2 == other.Addr2 && RecvDelay == other.RecvDelay &&
         RecvDelayMax == other.RecvDelayMax && UseTcp == other.UseTcp && PipeId == other.PipeId &&
         PipeManager == other.PipeManager;
}

// PipeId keeps its old text, which IsValid ignores while UseTcp is false. One resolved address is
// enough for a valid record.
void RtpTransportInfo::SetUdp(const std::wstring& text1, const std::wstring& text2, int32_t port) {
  SetOrClear(Addr1, text1, port);
  SetOrClear(Addr2, text2, port);
  PipeManager = nullptr;
  UseTcp = false;
}

void RtpTransportInfo::SetPipe(PacketPipeManager* manager, const std::wstring& pipeId) {
  Addr1.Clear();
  Addr2.Clear();
  UseTcp = true;
  PipeManager = manager;
  PipeId = pipeId;
}

bool RtpTransportInfo::IsValid() const {
  if (!UseTcp) return Addr1.IsValid() || Addr2.IsValid();
  return PipeManager != nullptr && !PipeId.empty();
}

// RtpManager::Init relies on this check before it sizes packets and advances send timestamps by
// PacketSmplSize.
ErrInfo RtpManagerInfo::IsValid() const {
  ERRINFO(ei);
  if (SampleFreq == 0) return ei.SetAppError(L"SampleFreq con not be 0");
  if (PacketSmplSize == 0) return ei.SetAppError(L"PacketSmplSize rate con not be 0");
  return ei;
}

}  // namespace Network
