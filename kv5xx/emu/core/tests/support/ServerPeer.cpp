/*
 * Plays the server side of the JSON link: it accepts connections, records their messages and
 * answers logins. Endpoint callbacks feed the lists under one mutex and wake the waiting calls,
 * while hooks, posts and disconnects run on copies taken outside the lock. With RTP enabled,
 * binary frames travel through a named packet pipe into the RtpPeer, and a login can start a tone
 * back to its sender. Start fills in the announced RTP port before listening, and the destructor
 * takes the parts down in dependency order.
 */
#include "ServerPeer.h"

#include <algorithm>
#include <string>

#include "json/transport/JsonMessageXchange.h"
#include "json/JsonParser.h"
#include "json/transport/JsonMsg.h"
#include "sockets/INetManager.h"
#include "sockets/PacketPipe.h"
#include "vastrel_common/json/JsonMsgFactory.h"
#include "vastrel_common/json/SessionMessages.h"
#include "vastrel_common/json/SetupMessages.h"

namespace EmuTest {

namespace {

// Joins the two ends: OnConnected attaches connections to the pipe of this name, and FramesToRtp
// receives from it.
constexpr wchar_t kFromPanelPipe[] = L"ServerPeer.from_panel";

// A "connect" whose "rtp-port" is the JSON text given (the number of the
// message without one).
class ConnectAsWritten : public Network::Vastrel::JsonMsgConnect {
 public:
  explicit ConnectAsWritten(std::wstring rtpPortJson) : rtpPortJson_(std::move(rtpPortJson)) {}
  ErrInfo Serialize(JSON::Value& target) const override {
    ErrInfo written = JsonMsgConnect::Serialize(target);
    JSON::Value port;
    // The base class has already written the numeric port, and this replaces it. Text "0" gives
    // the number 0 and "\"4000\"" gives a JSON string; text that does not parse leaves the number
    // in place.
    if (written.IsOk() && !rtpPortJson_.empty() && JSON::Parse(rtpPortJson_, port)) target.Item(L"rtp-port") = port;
    return written;
  }

 private:
  std::wstring rtpPortJson_;
};

}  // namespace

// Hands the binary frames of every connection to the RTP peer.
class ServerPeer::FramesToRtp final : public Network::IPacketPipeReceiver {
 public:
  // Holds a plain reference to the RTP peer, so this object must be destroyed before it.
  FramesToRtp(Network::PacketPipeManager& pipes, RtpPeer& rtp) : rtp_(rtp) {
    pipe_ = pipes.Connect(kFromPanelPipe, this);
    pipe_->AddReceiver(this, this);
  }
  ~FramesToRtp() { pipe_->Disconnect(this); }
  void OnPacket(std::unique_ptr<Network::Packet>& packet) override {
    if (!packet) return;
    // The whole frame is handed over with its RTP header, as a UDP datagram would be. OnRtp copies
    // the samples out, so the packet can be released right after.
    rtp_.OnRtp(packet->Data(), packet->Size());
    packet.reset();
  }

 private:
  RtpPeer& rtp_;
  std::shared_ptr<Network::PacketPipe> pipe_;
};

// The pipes and the RTP end exist from construction on, so Rtp() can be used before Start; the
// network objects are made only there.
ServerPeer::ServerPeer(Options options)
    : options_(std::move(options)),
      pipes_(std::make_unique<Network::PacketPipeManager>()),
      rtp_(std::make_unique<RtpPeer>()) {}

// The tone stops first because its sink may post to a connection, then the endpoint. The
// connections are swapped out under the lock but detached after it is released, as DetachPipes is
// called without the mutex elsewhere too. The resets then run from user to used: the endpoint
// before the net manager, the frame receiver before the RTP peer and the pipes.
ServerPeer::~ServerPeer() {
  rtp_->StopTone();
  if (endpoint_) endpoint_->Stop();
  // A connection leaves its pipes when it is destroyed, and the pipes point
  // back at their manager: every connection goes (the endpoint's and the
  // list's) before the pipes do.
  std::vector<std::shared_ptr<Network::IJsonTcpConnect>> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    connections.swap(connections_);
  }
  for (const auto& connection : connections) connection->DetachPipes();
  connections.clear();
  endpoint_.reset();
  net_.reset();
  frames_.reset();
  rtp_.reset();
  pipes_.reset();
}

// The RTP checks come before the endpoint is initialised, so a wrong sampling rate or an RTP port
// that can't be opened fails before anything listens.
ErrInfo ServerPeer::Start() {
  ERRINFO(ei);
  net_ = Network::INetManager::CreateShared(L"ServerPeer.NetManager", true, 0);
  endpoint_.reset(Network::JsonMessageXchange::Create(L"ServerPeer", 0));
  Network::JsonMessageXchangeParams params;
  params.msgFactory = &Network::Vastrel::JsonMsgFactory::Instance();
  // Keeps the panel's inactivity watch (10 s) satisfied as a real server does.
  params.idlePeriodMs = 1000;
  params.onConnected = [this](std::shared_ptr<Network::IJsonTcpConnect> c, uint64_t) { OnConnected(c); };
  params.onDisconnected = [this](std::shared_ptr<Network::IJsonTcpConnect> c, const std::wstring*) {
    OnDisconnected(c);
  };
  params.onMessage = [this](std::shared_ptr<Network::IJsonTcpConnect> c, std::shared_ptr<Network::JsonMsg> m) {
    OnMessage(c, m);
  };
  if (options_.rtp && options_.samplingRate != RtpPeer::kRate) {
    return ei.SetAppError(L"The RTP end sends " + std::to_wstring(RtpPeer::kRate) + L" Hz, not the " +
                          std::to_wstring(options_.samplingRate) + L" Hz of the options");
  }
  if (options_.rtp) {
    if (!rtp_->OpenUdp(options_.address, 0)) return ei.SetAppError(L"Can't open the RTP port");
    // Overwrites the configured port, so that the "connect" answer announces the socket really
    // bound.
    options_.rtpPort = rtp_->UdpPort();
    // The receiver joins the pipe before listening starts, so it is in place when the first
    // connection attaches.
    frames_ = std::make_unique<FramesToRtp>(*pipes_, *rtp_);
  }
  ErrInfo init = endpoint_->Init(*net_, params);
  if (!init.IsOk()) return init;
  init.SetChecked();
  ErrInfo listen = endpoint_->StartJsonServer(options_.address.c_str(), options_.port, options_.secure);
  if (!listen.IsOk()) return listen;
  listen.SetChecked();
  // Read back after listening has begun, because a requested port of 0 is only settled then.
  port_ = endpoint_->GetManager()->GetListenAddr().Port();
  return ei;
}

// A message already being handled may still call the previous hook, since OnMessage works on a
// copy.
void ServerPeer::SetMessageHook(std::function<void(const Received&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

void ServerPeer::OnConnected(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A connection accepted while the peer is being destroyed joins no pipe.
  if (stopping_) return;
  connections_.push_back(connection);
  if (options_.rtp) connection->AttachRecvPipe(*pipes_, kFromPanelPipe);
  ++accepted_;
  acceptTimes_.push_back(std::chrono::steady_clock::now());
  changed_.notify_all();
}

void ServerPeer::OnDisconnected(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
  // An ended connection may outlive the peer's list (the manager parks it):
  // it leaves the RTP pipe now.
  connection->DetachPipes();
  std::lock_guard<std::mutex> lock(mutex_);
  // Does nothing if the connection is not in the list, as when the destructor has already emptied
  // it.
  connections_.erase(std::remove(connections_.begin(), connections_.end(), connection), connections_.end());
  changed_.notify_all();
}

// Records the message first, then calls the hook, then answers. The hook runs without the mutex,
// so it may call Messages or Send. A test woken by WaitForMessage(L"login") may therefore run
// before the answer has been posted. closeOnLogin takes precedence over answerLogin, and a login
// answered with "reset" starts no tone.
void ServerPeer::OnMessage(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                           const std::shared_ptr<Network::JsonMsg>& message) {
  Received received{message->type, message->ToLogString(), message->peerAddr.ToString(), message};
  std::function<void(const Received&)> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(received);
    hook = hook_;
    changed_.notify_all();
  }
  if (hook) hook(received);
  if (message->type == L"login" && options_.closeOnLogin) {
    connection->Disconnect();
    return;
  }
  if (message->type == L"login" && options_.answerLogin) {
    AnswerLogin(connection);
    auto* login = dynamic_cast<const Network::Vastrel::JsonMsgLogin*>(message.get());
    if (login && !options_.resetOnLogin) StartTone(connection, *login);
  }
}

// The order matters to the reader of the link: "connect" carries the RTP port and sampling rate
// and goes out before "setup". With resetOnLogin neither is sent.
void ServerPeer::AnswerLogin(const std::shared_ptr<Network::IJsonTcpConnect>& connection) {
  if (options_.resetOnLogin) {
    connection->Post(Network::Vastrel::JsonMsgReset{}).SetChecked();
    return;
  }
  ConnectAsWritten connect(options_.rtpPortJson);
  connect.rtpPort = options_.rtpPort;
  connect.samplingRate = options_.samplingRate;
  connect.redundRole = static_cast<uint32_t>(options_.redundRole);
  connection->Post(connect).SetChecked();
  Network::Vastrel::JsonMsgSetup setup;
  connection->Post(setup).SetChecked();
}

void ServerPeer::StartTone(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                           const Network::Vastrel::JsonMsgLogin& login) {
  if (!options_.rtp || options_.toneHz <= 0) return;
  if (options_.rtpOverTcp) {
    // A weak pointer keeps the tone thread from holding a closed connection alive. Once the
    // connection is gone its packets are dropped, while the tone itself runs until it is stopped
    // or replaced.
    std::weak_ptr<Network::IJsonTcpConnect> weak = connection;
    rtp_->StartTone(options_.toneHz, [weak](const uint8_t* data, size_t size) {
      auto open = weak.lock();
      if (!open) return;
      // The tone thread reuses its buffer for the next packet, so the bytes are copied into a
      // packet of their own before posting.
      auto packet = std::make_shared<Network::Packet>(size);
      packet->Append(data, size);
      open->Post(packet).SetChecked();
    });
  } else {
    const std::wstring address = AnnouncedRtpAddress(login);
    Network::SockAddr to;
    // An empty address never reaches Resolve but becomes an error of its own, so both cases end in
    // the same notice with a fitting reason.
    ErrInfo resolved = address.empty() ? ERRINFO_HERE().SetAppError(L"no address announced")
                                       : to.Resolve(address.c_str(), static_cast<int32_t>(login.rtpPort));
    resolved.SetChecked();
    // The port is tested separately, because an address can resolve while the port is 0; the
    // notice then ends in "no port".
    if (!resolved.IsOk() || login.rtpPort == 0) {
      Notice(L"no tone: the login from " + login.peerAddr.ToString() + L" gives no RTP destination (\"rtp-addr\" \"" +
             login.rtpAddr + L"\", \"rtp-addr2\" \"" + login.rtpAddr2 + L"\", \"rtp-port\" " +
             std::to_wstring(login.rtpPort) + L"): " + (resolved.IsOk() ? L"no port" : resolved.GetText()));
      return;
    }
    rtp_->StartToneUdp(options_.toneHz, to);
  }
}

std::wstring ServerPeer::AnnouncedRtpAddress(const Network::Vastrel::JsonMsgLogin& login) {
  // A server that knows both of a panel's networks sends to the announced
  // address of the one the login came over.
  const std::wstring source = login.peerAddr.AddressToString();
  // The comparison is by text. With "rtp-addr" A and "rtp-addr2" B, a login from B gives B, and a
  // login from A or from elsewhere gives A. The result may be empty, which StartTone turns into a
  // notice.
  if (!login.rtpAddr2.empty() && login.rtpAddr2 == source) return login.rtpAddr2;
  return login.rtpAddr;
}

void ServerPeer::SetNoticeHook(std::function<void(const std::wstring&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  noticeHook_ = std::move(hook);
}

std::vector<std::wstring> ServerPeer::Notices() {
  std::lock_guard<std::mutex> lock(mutex_);
  return notices_;
}

// Stores the text before calling the hook, and calls it unlocked so that it may read Notices.
// Waiting calls are not woken, as none of them depends on notices.
void ServerPeer::Notice(const std::wstring& text) {
  std::function<void(const std::wstring&)> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notices_.push_back(text);
    hook = noticeHook_;
  }
  if (hook) hook(text);
}

// The copied shared pointers keep the connections alive while Send and CloseConnections work
// through them without the mutex.
std::vector<std::shared_ptr<Network::IJsonTcpConnect>> ServerPeer::Connections() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

std::vector<ServerPeer::Received> ServerPeer::Messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

size_t ServerPeer::Count(const std::wstring& type) {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(
      std::count_if(received_.begin(), received_.end(), [&](const Received& r) { return r.type == type; }));
}

// Counts from construction, not from this call: with one "login" already recorded, a count of 1
// returns at once and the next login needs a count of 2.
bool ServerPeer::WaitForMessage(const std::wstring& type, size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return static_cast<size_t>(std::count_if(received_.begin(), received_.end(),
                                             [&](const Received& r) { return r.type == type; })) >= count;
  });
}

size_t ServerPeer::Accepted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

std::vector<std::chrono::steady_clock::time_point> ServerPeer::AcceptTimes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return acceptTimes_;
}

bool ServerPeer::WaitAccepted(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return accepted_ >= count; });
}

size_t ServerPeer::OpenConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

// Also true at once when no connection has been made yet, so a test that expects one to end should
// call WaitAccepted first.
bool ServerPeer::WaitNoConnection(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return connections_.empty(); });
}

// True means there was a connection to post to, not that the message arrived; the outcome of each
// post is not reported.
bool ServerPeer::Send(const Network::JsonMsg& message) {
  const auto connections = Connections();
  for (const auto& connection : connections) connection->Post(message).SetChecked();
  return !connections.empty();
}

// Entries leave the list in OnDisconnected, so use WaitNoConnection to learn when the list is
// empty.
void ServerPeer::CloseConnections() {
  for (const auto& connection : Connections()) connection->Disconnect();
}

}  // namespace EmuTest
