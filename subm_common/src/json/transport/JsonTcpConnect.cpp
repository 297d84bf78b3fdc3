/*
 * Runs one JSON connection over a socket: sends messages, requests and binary packets, and
 * dispatches what the socket delivers. OnDataReceived feeds the frame reader, which calls back
 * OnMsgPartReceived for text and OnBinaryPayload for binary frames; a text becomes a message that
 * either wakes the Send waiting for it or goes to the manager's receiver. Packets from the send
 * pipe enter through OnPacket. Closing goes through the open_ flag, and only the call that clears
 * it closes the socket. The manager is held weakly, so each use locks it first and copes with its
 * absence.
 */
#include "json/transport/JsonTcpConnect.h"

#include <chrono>

#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "diag/RefusalPace.h"
#include "json/transport/JsonTcpManager.h"

namespace Network {
namespace {

// The frame header has 16 bits for the length, so 65535 bytes is the largest packet that fits.
constexpr size_t kBinaryLimit = 65536;
// Two marks instead of one keep sending from flipping on and off around a single queue size.
constexpr size_t kDrainStartQueue = 1000;
constexpr size_t kDrainEndQueue = 10;

int64_t Now() { return static_cast<int64_t>(os::GetPerfCounter()); }

}  // namespace

std::shared_ptr<JsonTcpConnect> JsonTcpConnect::Create(std::weak_ptr<JsonTcpManager> manager,
                                                       std::shared_ptr<ITcpSock> sock, INetworkEncoder* encoder,
                                                       bool isClient) {
  return std::make_shared<JsonTcpConnect>(std::move(manager), std::move(sock), encoder, isClient);
}

JsonTcpConnect::JsonTcpConnect(std::weak_ptr<JsonTcpManager> manager, std::shared_ptr<ITcpSock> sock,
                               INetworkEncoder* encoder, bool isClient)
    : sock_(std::move(sock)),
      errState_(std::make_shared<ErrorState>(L"")),
      isClient_(isClient),
      manager_(std::move(manager)),
      streamParser_(encoder),
      encoder_(encoder),
      lastRecvTime_(Now()),
      lastSendTime_(Now()) {
  // The settings are copied once, here. If the manager is already gone, the member defaults stay:
  // time-outs of 0, a reply time-out of 10000 ms and no logging.
  if (std::shared_ptr<JsonTcpManager> m = manager_.lock()) {
    const JsonTcpManagerParams& params = m->GetParams();
    inactivityTimeoutMs_ = params.inactivityTimeoutMs;
    idlePeriodMs_ = params.idlePeriodMs;
    replyTimeoutMs_ = params.replyTimeoutMs;
    streamParser_.SetLimits(params.maxFrameText, params.maxAttachment);
    log_ = m->GetLog();
    logPrefix_ = m->GetLogPrefix();
    logging_ = m->IsLogEnabled();
  }
}

JsonTcpConnect::~JsonTcpConnect() {
  // The pipes hold plain pointers to this object, so they must let go before it is destroyed.
  // Disconnect can run here because DisconnectOnce does not use shared_from_this, which would
  // throw in a destructor.
  DetachPipes();
  Disconnect();
}

std::wstring JsonTcpConnect::GetRemoteAddrStr() { return sock_->GetInfo().RemoteAddr.ToString(); }

void JsonTcpConnect::LogLine(int level, const std::wstring& text) {
  // A higher number means more detail: at logging level 2, lines of level 0 and 2 are written and
  // those of level 4 are dropped.
  if (!logging_ || !log_ || log_->GetLoggingLevel() < level) return;
  log_->WriteLevel(logPrefix_ + L"(addr=" + GetRemoteAddrStr() + L"): " + text, level);
}

void JsonTcpConnect::SetName(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(nameMutex_);
  name_ = name;
  // Replaced, not renamed. PassErrState takes its own reference under the same mutex, so a state
  // still in use by another thread survives this.
  errState_ = std::make_shared<ErrorState>(name);
}

std::wstring JsonTcpConnect::GetName() {
  std::lock_guard<std::mutex> lock(nameMutex_);
  return name_;
}

uint64_t JsonTcpConnect::GetOwnerContext() {
  std::shared_ptr<JsonTcpManager> m = manager_.lock();
  return m ? m->GetOwnerContext() : 0;
}

void JsonTcpConnect::SetTimeouts(uint64_t inactivityTimeoutMs, uint64_t idlePeriodMs) {
  {
    std::lock_guard<std::mutex> lock(timeoutsMutex_);
    inactivityTimeoutMs_ = inactivityTimeoutMs;
    idlePeriodMs_ = idlePeriodMs;
  }
  // Both stamps restart, so the new periods are not measured from activity before the change.
  StampTimes();
}

void JsonTcpConnect::GetTimeouts(uint64_t& inactivityTimeoutMs, uint64_t& idlePeriodMs) {
  std::lock_guard<std::mutex> lock(timeoutsMutex_);
  inactivityTimeoutMs = inactivityTimeoutMs_;
  idlePeriodMs = idlePeriodMs_;
}

void JsonTcpConnect::StampTimes() {
  const int64_t now = Now();
  lastRecvTime_ = now;
  lastSendTime_ = now;
}

// Sends without waiting for an answer. Idle messages are kept out of the log but still move
// lastSendTime_; a failed send does not move it.
ErrInfo JsonTcpConnect::Post(const JsonMsg& msg) {
  if (msg.type != L"idle") LogLine(4, L"==> post: " + msg.ToLogString());
  auto packet = std::make_shared<Packet>();
  ErrInfo ei = msg.ToPacket(*packet, false, 0);
  if (!ei.IsOk()) return ei;
  ei = sock_->Send(std::move(packet));
  if (ei.IsOk()) {
    lastSendTime_ = Now();
  } else {
    LogLine(0, L"==> post error: " + ei.ToString());
  }
  return ei;
}

// Registers the request under msg.msgId, sends, then blocks until OnMsgPartReceived stores the
// reply or the time-out passes. The id must not be 0, since a received ackMsgId of 0 means "not a
// reply", and it must not be shared by requests that wait at the same time.
ErrInfo JsonTcpConnect::Send(const JsonMsg& msg, std::shared_ptr<JsonMsg>& reply) {
  ERRINFO(ei);
  if (msg.type != L"idle") LogLine(4, L"==> send: " + msg.ToLogString());
  auto packet = std::make_shared<Packet>();
  ErrInfo built = msg.ToPacket(*packet, true, 0);
  if (!built.IsOk()) return built;
  auto request = std::make_shared<JsonTcpRequest>(msg.msgId);
  {
    NAMED_MUTEX_GUARD(guard, requestsMutex_, 5, L"");
    // Registered before the send, because the reply can arrive on the socket thread before
    // sock_->Send returns.
    requests_[msg.msgId] = request;
  }
  ErrInfo sent = sock_->Send(std::move(packet));
  if (!sent.IsOk()) {
    LogLine(0, L"==> send error: " + sent.ToString());
    NAMED_MUTEX_GUARD(guard, requestsMutex_, 5, L"");
    requests_.erase(msg.msgId);
    return sent;
  }
  lastSendTime_ = Now();
  std::shared_ptr<JsonMsg> answer;
  {
    std::unique_lock<std::mutex> lock(request->replyLock);
    // The predicate is tested before the first wait, so a reply that came in already is not
    // missed, and a spurious wake-up does not end the wait.
    request->replyReady.wait_for(lock, std::chrono::milliseconds(replyTimeoutMs_.load()),
                                 [&] { return request->reply != nullptr; });
    answer = request->reply;
  }
  {
    NAMED_MUTEX_GUARD(guard, requestsMutex_, 5, L"");
    auto it = requests_.find(msg.msgId);
    // Erases the entry only if it is still this call's request, not a later one stored under the
    // same id.
    if (it != requests_.end() && it->second == request) requests_.erase(it);
  }
  // On a time-out the caller's reply stays untouched. An answer that comes later finds no request
  // and goes to the receiver like an ordinary message.
  if (!answer) return ei.SetAppError(L"Reply timeout");
  reply = answer;
  // An "error" answer gives the caller both: reply holds the message and the result carries its
  // text.
  if (answer->type == L"error") {
    const JsonMsgError* error = dynamic_cast<const JsonMsgError*>(answer.get());
    return ei.SetAppError(error ? error->text : std::wstring());
  }
  return ei;
}

ErrInfo& JsonTcpConnect::PassErrState(ErrInfo& result) {
  std::shared_ptr<ErrorState> state;
  {
    std::lock_guard<std::mutex> lock(nameMutex_);
    // The reference is copied under the lock and used outside it, so SetState never runs with
    // nameMutex_ held.
    state = errState_;
  }
  return state->SetState(result);
}

ErrInfo JsonTcpConnect::CheckCanTakeBinPacket(const Packet& packet) {
  ERRINFO(ei);
  if (!open_.load()) {
    ei.SetAppError(L"Not connected");
    return PassErrState(ei);
  }
  if (packet.Size() < kBinaryLimit) return ei;
  ei.SetAppError(L"Binary packet is too big");
  return PassErrState(ei);
}

// A missing packet or switched-off binary sending counts as success and sends nothing. The caller
// keeps the packet in those cases and when the check fails; once it is moved out, it is gone even
// if the queue refuses it.
ErrInfo JsonTcpConnect::Post(std::unique_ptr<Packet>& packet) {
  ERRINFO(ei);
  if (!packet || !binSendEnabled_.load()) return ei;
  ErrInfo checked = CheckCanTakeBinPacket(*packet);
  if (!checked.IsOk()) return checked;
  std::shared_ptr<Packet> taken(std::move(packet));
  return DoSendBinPacket(std::move(taken));
}

// binSendEnabled_ is not consulted here; it gates the other overload, which the send pipe uses
// through OnPacket.
ErrInfo JsonTcpConnect::Post(const std::shared_ptr<Packet>& packet) {
  ERRINFO(ei);
  if (!packet) return ei;
  ErrInfo checked = CheckCanTakeBinPacket(*packet);
  if (!checked.IsOk()) return checked;
  return DoSendBinPacket(packet);
}

ErrInfo JsonTcpConnect::DoSendBinPacket(std::shared_ptr<Packet> packet) {
  ERRINFO(ei);
  const size_t queued = sock_->GetSendQueueSize();
  // Example: at 1001 queued the packet is refused and draining starts; at 500 packets are still
  // refused; at 10 draining ends and that packet is sent. A queue of exactly 1000 does not start
  // it.
  if (draining_.load()) {
    if (queued > kDrainEndQueue) {
      ei.SetAppError(L"Can not send: queue draining in progress");
      return PassErrState(ei);
    }
    draining_ = false;
  } else if (queued > kDrainStartQueue) {
    draining_ = true;
    ei.SetAppError(L"Can not send: queue size is too big, starting to drain");
    return PassErrState(ei);
  }
  // Header and packet in one piece, so that one send carries the frame: a
  // header sent apart leaves alone and the packet waits for its
  // acknowledgement.
  const uint8_t header[4] = {0xFF, 0x00, static_cast<uint8_t>(packet->Size() & 0xFF),
                             static_cast<uint8_t>((packet->Size() >> 8) & 0xFF)};
  // A packet of 300 bytes (0x012C) gets the header FF 00 2C 01 and makes a frame of 304 bytes. The
  // payload is copied, so the caller's packet is left unchanged.
  auto frame = std::make_shared<Packet>(sizeof(header) + packet->Size());
  frame->Append(header, sizeof(header));
  frame->Append(packet->Data(), packet->Size());
  const std::shared_ptr<Packet> batch[1] = {std::move(frame)};
  ErrInfo sent = sock_->Send(batch, 1);
  return PassErrState(sent);
}

void JsonTcpConnect::OnPacket(std::unique_ptr<Packet>& packet) {
  ErrInfo ei = Post(packet);
  // The pipe gets no result back, so the error is marked as checked here.
  ei.SetChecked();
}

void JsonTcpConnect::Disconnect() { DisconnectOnce(); }

bool JsonTcpConnect::DisconnectOnce() {
  // The exchange lets exactly one of several concurrent callers go on. The flag falls before
  // Close, so an OnClose caused by it finds the connection ended and reports nothing.
  if (!open_.exchange(false)) return false;
  std::shared_ptr<JsonTcpConnect> keep;
  // keep holds the reference handed back by the manager until the function returns, so leaving the
  // manager's list cannot destroy this object before Close is done.
  if (std::shared_ptr<JsonTcpManager> m = manager_.lock()) keep = m->RemoveConnect(sock_.get());
  LogLine(2, L"Peer disconnected.");
  sock_->Close();
  return true;
}

void JsonTcpConnect::SetMsgHook(JsonMsgHook hook) {
  std::lock_guard<std::mutex> lock(hookMutex_);
  msgHook_ = std::move(hook);
}

void JsonTcpConnect::ResetMsgHook() {
  std::lock_guard<std::mutex> lock(hookMutex_);
  msgHook_ = nullptr;
}

bool JsonTcpConnect::CallMsgHook(std::shared_ptr<JsonMsg>& msg) {
  JsonMsgHook hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex_);
    // Called from a copy outside the lock, so the hook may set or reset the hook itself without a
    // deadlock. A reset does not stop a call already under way.
    hook = msgHook_;
  }
  return hook ? hook(msg) : false;
}

// The pipes stay attached when a flag is off; packets are just not passed on. The two flags are
// stored one after the other, not as one step.
void JsonTcpConnect::SetBinaryFlags(bool send, bool receive) {
  binSendEnabled_ = send;
  binRecvEnabled_ = receive;
}

void JsonTcpConnect::AttachPipes(PacketPipeManager& pipes, const std::wstring& sendPipe, const std::wstring& recvPipe) {
  AttachSendPipe(pipes, sendPipe);
  AttachRecvPipe(pipes, recvPipe);
}

// Packets put into this pipe come back through OnPacket and go out on the socket. An empty name
// only detaches the current pipe.
void JsonTcpConnect::AttachSendPipe(PacketPipeManager& pipes, const std::wstring& name) {
  DetachSendPipe();
  if (name.empty()) return;
  std::shared_ptr<PacketPipe> pipe = pipes.Connect(name, this);
  pipe->AddReceiver(this, static_cast<IPacketPipeReceiver*>(this));
  pipe->AddSubscriber(this, static_cast<IPacketPipeSubscriber*>(this));
  // The mutex guards the pointer alone; calls into the pipe are made without it, so a callback
  // from the pipe cannot block on it.
  std::lock_guard<std::mutex> lock(pipesMutex_);
  sendPipe_ = std::move(pipe);
}

void JsonTcpConnect::AttachRecvPipe(PacketPipeManager& pipes, const std::wstring& name) {
  DetachRecvPipe();
  if (name.empty()) return;
  // No receiver is registered: this side only writes into the pipe, from OnBinaryPayload.
  std::shared_ptr<PacketPipe> pipe = pipes.Connect(name, this);
  std::lock_guard<std::mutex> lock(pipesMutex_);
  recvPipe_ = std::move(pipe);
}

void JsonTcpConnect::DetachSendPipe() {
  std::shared_ptr<PacketPipe> pipe;
  {
    std::lock_guard<std::mutex> lock(pipesMutex_);
    // Moving the pointer out leaves sendPipe_ null, so of two concurrent detaches only one calls
    // Disconnect on the pipe.
    pipe = std::move(sendPipe_);
  }
  if (pipe) pipe->Disconnect(this);
}

void JsonTcpConnect::DetachRecvPipe() {
  std::shared_ptr<PacketPipe> pipe;
  {
    std::lock_guard<std::mutex> lock(pipesMutex_);
    pipe = std::move(recvPipe_);
  }
  if (pipe) pipe->Disconnect(this);
}

void JsonTcpConnect::DetachPipes() {
  DetachSendPipe();
  DetachRecvPipe();
}

void JsonTcpConnect::OnConnect(ITcpSock* sock) {
  if (sock != sock_.get()) return;
  LogLine(2, L"Connect peer. TCP notification OnConnect");
  std::shared_ptr<JsonTcpManager> m = manager_.lock();
  if (m) m->CallReceiver([&](IJsonTcpReceiver& receiver) { receiver.OnOutgoingConnected(shared_from_this()); });
}

void JsonTcpConnect::OnClose(ITcpSock* sock, const ErrInfo& error) {
  (void)error;
  if (sock != sock_.get()) return;
  LogLine(2, L"Disconnect peer. TCP notification OnClose");
  // Ended already (by the owner or the tick): that end was told already.
  if (!DisconnectOnce()) return;
  std::shared_ptr<JsonTcpManager> m = manager_.lock();
  if (m) m->CallReceiver([&](IJsonTcpReceiver& receiver) { receiver.OnDisconnected(shared_from_this()); });
}

void JsonTcpConnect::OnError(ITcpSock* sock, const ErrInfo& error) {
  if (sock != sock_.get()) return;
  LogLine(2, L"Disconnect peer. TCP notification OnError" + error.ToShortString());
  // Ends the connection before reporting, so a later OnClose for the same socket stays silent. A
  // manager that is not started gets no report.
  if (!DisconnectOnce()) return;
  std::shared_ptr<JsonTcpManager> m = manager_.lock();
  if (m && m->IsStarted()) {
    m->CallReceiver([&](IJsonTcpReceiver& receiver) { receiver.OnError(shared_from_this(), error); });
  }
}

void JsonTcpConnect::OnDataReceived(ITcpSock* sock, const std::shared_ptr<Packet>& data) {
  if (sock != sock_.get() || !data) return;
  // Any received bytes count as activity, even part of a frame or a binary payload.
  lastRecvTime_ = Now();
  reader_.Feed(data->Data(), data->Size(), *this);
}

void JsonTcpConnect::OnBinaryPayload(std::unique_ptr<Packet> payload) {
  std::shared_ptr<PacketPipe> pipe;
  {
    std::lock_guard<std::mutex> lock(pipesMutex_);
    pipe = recvPipe_;
  }
  // Without a pipe, or with receiving switched off, the payload is dropped. The local reference
  // keeps the pipe alive if it is detached meanwhile.
  if (pipe && binRecvEnabled_.load()) pipe->Send(payload);
}

// Parses text bytes and dispatches at most one message per call; the frame reader calls again for
// what is left of the chunk.
IJsonFrameSink::TextResult JsonTcpConnect::OnMsgPartReceived(const uint8_t* data, size_t count) {
  TextResult result;
  ERRINFO(err);
  JSON::Value* value = nullptr;
  std::vector<uint8_t> attachment;
  result.consumed = streamParser_.ConsumeUtf8Stream(data, count, err, value, attachment);
  if (streamParser_.HasFatalError()) {
    err.SetChecked();
    // Written directly, not through LogLine, so neither the logging switch nor the level can hide
    // it.
    if (log_) log_->Write(logPrefix_ + L"(addr=" + GetRemoteAddrStr() + L"): " + GetName() + L": " + err.GetText() + L"; connection closed");
    std::shared_ptr<JsonTcpManager> m = manager_.lock();
    if (DisconnectOnce() && m) {
      m->CallReceiver([&](IJsonTcpReceiver& receiver) { receiver.OnDisconnected(shared_from_this()); });
    }
    result.stop = true;
    return result;
  }
  if (!err.IsOk()) {
    err.SetChecked();
    // The parser's error is marked as checked, and this one, which names the connection, is left
    // unchecked so that it reaches the debug log.
    ERRINFO(logged);
    logged.SetAppError(GetName() + L": JSON parse error: " + err.ToString());
  }
  std::shared_ptr<JsonTcpManager> m = manager_.lock();
  if (value == nullptr || !m) return result;
  // Set before the message is built, so a refused message still ends its frame and the reader goes
  // on with the next one.
  result.completed = true;
  const SockAddr peer = sock_->GetInfo().RemoteAddr;
  std::wstring whyNot;
  // The value belongs to the stream parser and is valid only until its next call, so the message
  // is built from it right away.
  std::shared_ptr<JsonMsg> msg(JsonMsg::CreateFromJson(*value, m->GetMsgFactory(), &peer, &whyNot));
  if (!msg) {
    // A server that sends what the program refuses sends it again and again:
    // written at the pace of repeated failures, once a minute per server and
    // reason (dropped unchecked, the error reaches the debug log).
    ERRINFO(logged);
    const std::wstring line = GetName() + L": Can not create JsonMsg" + (whyNot.empty() ? std::wstring() : L" " + whyNot);
    logged.SetAppError(line);
    if (!diag::LogRefusalNow(peer.ToString() + L" " + line)) logged.SetChecked();
    return result;
  }
  if (!attachment.empty()) msg->attachment = std::move(attachment);
  if (msg->ackMsgId != 0) {
    std::shared_ptr<JsonTcpRequest> request;
    {
      NAMED_MUTEX_GUARD(guard, requestsMutex_, 5, L"");
      auto it = requests_.find(msg->ackMsgId);
      // For a Send waiting on id 7, a message with ackMsgId 7 finds its request here. The shared
      // reference keeps the request alive even if that Send times out and erases it now.
      if (it != requests_.end()) request = it->second;
    }
    if (request) {
      {
        std::lock_guard<std::mutex> lock(request->replyLock);
        request->reply = msg;
      }
      request->replyReady.notify_all();
      // A matched reply goes to the waiting Send alone, not to the receiver.
      return result;
    }
  }
  // An idle message has done its work by arriving: lastRecvTime_ was already moved in
  // OnDataReceived.
  if (msg->type != L"idle") {
    LogLine(4, L"<== recv: " + msg->ToLogString());
    m->CallReceiver([&](IJsonTcpReceiver& receiver) { receiver.OnMessage(shared_from_this(), msg); });
  }
  return result;
}

}  // namespace Network
