/*
 * Adds acknowledgement, resending, duplicate detection and segmented attachments to JSON messages
 * over UDP. Send queues a message, split if its attachment is large, and a worker thread keeps one
 * datagram in flight until its ack arrives or the retries run out. Datagrams coming from the
 * manager are acknowledged and reassembled on the manager's calling thread, then queued for the
 * worker, which hands sent and received messages to the owner. flightMutex_ guards the datagram in
 * flight and infoMutex_ the settings; where both are needed, flightMutex_ is taken first. Init
 * must precede Start, and Stop joins the worker.
 */
#include "json/transport/JsonUdpConnect.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "core/MyThread.h"
#include "core/TextConv.h"
#include "diag/Environment.h"

namespace Network {
namespace {

// Both the type text and the dynamic type must agree; anything else gives null and is treated as
// an ordinary message.
const JsonMsgAtt* AsSegment(const JsonMsg* message) {
  if (message == nullptr || message->type != L"attach") return nullptr;
  return dynamic_cast<const JsonMsgAtt*>(message);
}

void RaiseMax(std::atomic<uint32_t>& maximum, uint32_t value) {
  uint32_t current = maximum.load();
  // A failed exchange reloads `current`, so the loop ends once another thread has stored an equal
  // or larger value. With 12 stored, 9 changes nothing and 20 replaces it.
  while (value > current && !maximum.compare_exchange_weak(current, value)) {
  }
}

}  // namespace

ErrInfo IJsonUdpConnect::Init(const JsonUdpInfo& info) {
  (void)info;
  ERRINFO(ei);
  return ei.SetAppError(L"Method not available");
}

std::shared_ptr<IJsonUdpConnect> IJsonUdpConnect::Create(const ComponentInfo& info, INetManager* netManager) {
  return JsonUdpConnect::Create(info, netManager);
}

std::shared_ptr<JsonUdpConnect> JsonUdpConnect::Create(const ComponentInfo& info, INetManager* netManager) {
  return std::make_shared<JsonUdpConnect>(info, netManager);
}

JsonUdpConnect::JsonUdpConnect(const ComponentInfo& info, INetManager* netManager)
    : manager_(JsonUdpManager::Create(info, netManager)), name_(manager_->GetName()) {}

JsonUdpConnect::~JsonUdpConnect() {
  // The worker uses the queues below, so it has to be gone before they are cleared.
  Stop();
  outgoing_.Clear();
  received_.Clear();
  sent_.Clear();
}

// Monotonic time for the ping period, so setting the system clock doesn't shift it. Ack timing
// uses os::GetTime100ns instead.
int64_t JsonUdpConnect::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void JsonUdpConnect::ZeroCounters() {
  counters_.acksMatched = 0;
  counters_.msgsAccepted = 0;
  counters_.resends = 0;
  counters_.duplicates = 0;
  counters_.acksUnmatched = 0;
  counters_.maxAckDelayMs = 0;
  counters_.pingsSent = 0;
  counters_.pingsReceived = 0;
  counters_.pingsAcked = 0;
}

// The counters are read one by one while other threads may raise them, so the values needn't all
// belong to the same instant.
JsonUdpStatistics JsonUdpConnect::GetStatistics() {
  JsonUdpStatistics s;
  s.AcksMatched = counters_.acksMatched;
  s.MsgsAccepted = counters_.msgsAccepted;
  s.Resends = counters_.resends;
  s.Duplicates = counters_.duplicates;
  s.DuplicatesAlso = counters_.duplicates;
  s.AcksUnmatched = counters_.acksUnmatched;
  s.MaxAckDelayMs = counters_.maxAckDelayMs;
  s.PingsSent = counters_.pingsSent;
  s.PingsReceived = counters_.pingsReceived;
  s.PingsAcked = counters_.pingsAcked;
  return s;
}

ErrInfo JsonUdpConnect::Init(const JsonUdpConnectInfo& info) {
  ERRINFO(ei);
  // Send divides by the segment size.
  if (info.SegmentSize == 0) return ei.SetAppError(L"SegmentSize can not be 0");
  // A running connection is stopped and stays stopped; the caller has to call Start again.
  if (started_) Stop();
  JsonUdpInfo managerInfo = info;
  // The manager reports to this object, which filters and acknowledges first. The owner's receiver
  // stays in info_ and is called from here.
  managerInfo.Receiver = this;
  {
    std::lock_guard<std::mutex> lock(infoMutex_);
    info_ = info;
  }
  return manager_->Init(managerInfo);
}

ErrInfo JsonUdpConnect::Start() {
  if (started_) Stop();
  // Zeroed before the manager starts, since datagrams may arrive and be counted from then on.
  ZeroCounters();
  ErrInfo opened = manager_->Start();
  if (!opened.IsOk()) {
    Stop();
    return opened;
  }
  ERRINFO(ei);
  // Must be cleared before the thread exists, or after an earlier Stop the new worker would leave
  // its loop at once.
  stop_ = false;
  worker_ = std::thread([this] { Run(); });
  started_ = true;
  return ei;
}

// The manager is stopped before the worker is joined. Don't call this from a receiver callback
// that runs on the worker, as a thread can't join itself. The joinable test lets Stop be called
// repeatedly or before any Start. Queued messages are kept.
void JsonUdpConnect::Stop() {
  manager_->Stop();
  if (worker_.joinable()) {
    stop_ = true;
    wake_.Signal();
    worker_.join();
  }
  started_ = false;
}

ErrInfo JsonUdpConnect::SetDefaultSendAddr(const SockAddr& address) {
  {
    std::lock_guard<std::mutex> lock(infoMutex_);
    info_.DefaultSendAddr = address;
  }
  return manager_->SetDefaultSendAddr(address);
}

ErrInfo JsonUdpConnect::SendDirect(const std::shared_ptr<JsonMsg>& message, const SockAddr& address) {
  return manager_->SendDirect(message, address);
}

// Success means queued, not delivered: the owner learns of the ack through OnMsgSent and of a
// failure through OnError. The message is changed here and shared with the queue, so the caller
// must not alter it afterwards.
ErrInfo JsonUdpConnect::Send(const std::shared_ptr<JsonMsg>& message, const SockAddr& address) {
  ERRINFO(ei);
  if (!message) return ei.SetAppError(L"Can not send empty message");
  uint32_t segmentSize = 0;
  uint64_t maxAttachment = 0;
  {
    std::lock_guard<std::mutex> lock(infoMutex_);
    // Keeps the division below valid even if Send is called before Init has set a size.
    segmentSize = std::max<uint32_t>(info_.SegmentSize, 1);
    maxAttachment = info_.MaxAttachment;
  }
  const uint64_t length = message->attachment.size();
  if (length > maxAttachment) {
    return ei.SetAppError(cmn::FormatW(L"JSON over UDP: attachment of %llu bytes is over the limit of %llu bytes",
                                       static_cast<unsigned long long>(length),
                                       static_cast<unsigned long long>(maxAttachment)));
  }
  message->attSize = length;
  if (length <= segmentSize) {
    outgoing_.PushBackOne(OutgoingMsg{message, message, address});
  } else {
    // Rounds up: 2500 bytes in segments of 1000 give (2500 + 999) / 1000 = 3 segments, covering
    // 0-1000, 1000-2000 and 2000-2500. With the leader in front, four items are queued.
    const uint64_t count = (length + segmentSize - 1) / segmentSize;
    std::vector<OutgoingMsg> items;
    items.reserve(static_cast<size_t>(count) + 1);
    items.push_back(OutgoingMsg{message, message, address});
    for (uint64_t k = 0; k < count; ++k) {
      auto segment = std::make_shared<JsonMsgAtt>();
      segment->leaderId = message->msgId;
      segment->segNumber = static_cast<uint32_t>(k);
      segment->segCount = static_cast<uint32_t>(count);
      const size_t begin = static_cast<size_t>(k * segmentSize);
      const size_t end = static_cast<size_t>(std::min<uint64_t>(length, (k + 1) * segmentSize));
      segment->attachment.assign(message->attachment.begin() + static_cast<std::ptrdiff_t>(begin),
                                 message->attachment.begin() + static_cast<std::ptrdiff_t>(end));
      segment->attSize = segment->attachment.size();
      items.push_back(OutgoingMsg{message, std::move(segment), address});
    }
    // The bytes travel in the segments; "att" keeps the full size.
    message->attachment.clear();
    // Queued in one call to keep the leader and its segments together, because the receiving side
    // drops a message whose next segment isn't the expected one.
    outgoing_.PushBack(std::move(items));
  }
  wake_.Signal();
  return ei;
}

void JsonUdpConnect::SetError(const std::wstring& text) {
  ERRINFO(ei);
  ei.SetAppError(text);
  ReportError(ei);
}

// The receiver is called without infoMutex_, so it may call methods that take it, such as
// SetDefaultSendAddr. The call comes on whatever thread met the error, not just on the worker.
void JsonUdpConnect::ReportError(ErrInfo& error) {
  IJsonUdpReceiver* owner = nullptr;
  {
    std::lock_guard<std::mutex> lock(infoMutex_);
    owner = info_.Receiver;
  }
  if (owner != nullptr) {
    owner->OnError(this, error);
  }
}

// --- worker --------------------------------------------------------------------

void JsonUdpConnect::Run() {
  os::SetCurrentThreadName(L"JsonUdpConnect");
  lastActivityMs_ = NowMs();
  while (!stop_) {
    bool waitingForAck = false;
    {
      std::lock_guard<std::mutex> lock(flightMutex_);
      waitingForAck = inFlight_.datagram != nullptr;
    }
    uint64_t ackTimeoutMs = 0;
    {
      std::lock_guard<std::mutex> lock(infoMutex_);
      ackTimeoutMs = info_.AckTimeoutMs;
    }
    // While an ack with a timeout is awaited, the worker wakes every millisecond to notice the
    // expiry promptly. Otherwise 100 ms is enough for the ping check, since new work signals
    // wake_.
    wake_.WaitForMs(waitingForAck && ackTimeoutMs > 0 ? 1 : 100);
    if (stop_) break;
    // An exception from a receiver callback or a send is reported as an error and the loop goes
    // on; without this it would end the process.
    try {
      RunPass();
    } catch (const std::exception& e) {
      SetError(cmn::Utf8ToWide(e.what()));
    }
  }
}

void JsonUdpConnect::RunPass() {
  JsonUdpConnectInfo info;
  {
    std::lock_guard<std::mutex> lock(infoMutex_);
    info = info_;
  }
  OutgoingMsg toSend;
  bool gaveUp = false;
  {
    std::lock_guard<std::mutex> lock(flightMutex_);
    const int64_t now = os::GetTime100ns();
    // The next datagram is taken only when none is in flight. Peers can therefore rely on order,
    // and one stored message is enough to recognise a resend.
    if (!inFlight_.datagram) {
      OutgoingMsg next = outgoing_.TryPop();
      if (next.datagram) {
        // Recorded as in flight before it is sent, so that even an immediate ack finds its match.
        inFlight_ = std::move(next);
        sentAt100ns_ = now;
        sends_ = 1;
        toSend = inFlight_;
      }
    } else if (info.AckTimeoutMs > 0 && now - sentAt100ns_ > static_cast<int64_t>(info.AckTimeoutMs) * 10000) {
      // Retries limits the sends in total, the first included: with 3 there are two resends, then
      // the message is abandoned. Zero means resending without limit.
      if (info.Retries != 0 && sends_ >= info.Retries) {
        const JsonMsgAtt* segment = AsSegment(inFlight_.datagram.get());
        const uint32_t id = segment != nullptr ? segment->leaderId : inFlight_.datagram->msgId;
        inFlight_ = OutgoingMsg();
        // The rest of the message is useless once one part is lost. If leader 7 or one of its
        // segments fails, the queued segments with leaderId 7 go too, up to the first item that
        // isn't one of them.
        outgoing_.DropFrontWhile([id](const OutgoingMsg& item) {
          const JsonMsgAtt* queued = AsSegment(item.datagram.get());
          return queued != nullptr && queued->leaderId == id;
        });
        gaveUp = true;
      } else {
        ++sends_;
        sentAt100ns_ = now;
        ++counters_.resends;
        toSend = inFlight_;
      }
    }
  }
  if (gaveUp) SetError(L"Protocol error. No ack received");
  // Sent after flightMutex_ is released, as the receive path needs it to handle acks.
  if (toSend.datagram) {
    ErrInfo sent = manager_->SendDirect(toSend.datagram, toSend.address);
    if (!sent.IsOk()) ReportError(sent);
  }

  IJsonUdpReceiver* owner = info.Receiver;
  // At most one sent and one received message are delivered per pass. The signal after each brings
  // the next pass at once, so a backlog isn't held up by the wait.
  std::shared_ptr<JsonMsg> done = sent_.TryPop();
  if (done) {
    if (owner != nullptr) owner->OnMsgSent(this, done);
    wake_.Signal();
  }
  InternalMsg arrived = received_.TryPop();
  if (arrived.message) {
    if (owner != nullptr) owner->OnMsgReceived(this, arrived.message, arrived.address);
    wake_.Signal();
  }

  const int64_t nowMs = NowMs();
  if (info.PingEnabled && info.DefaultSendAddr.IsValid() && nowMs - lastActivityMs_ >= info.PingPeriodMs) {
    // A ping takes the ordinary queue and needs an ack like any message. The empty address stands
    // for the default destination.
    Send(std::make_shared<JsonMsgPing>(), SockAddr());
    // Restarts the period even without an answer, otherwise every pass would queue another ping.
    lastActivityMs_ = nowMs;
    ++counters_.pingsSent;
  }
}

// --- receive path ----------------------------------------------------------------

void JsonUdpConnect::OnMsgSent(IJsonUdpManager* source, const std::shared_ptr<JsonMsg>& message) {
  (void)source;
  (void)message;
}

void JsonUdpConnect::OnError(IJsonUdpManager* source, ErrInfo error) {
  (void)source;
  ReportError(error);
}

void JsonUdpConnect::OnMsgReceived(IJsonUdpManager* source, const std::shared_ptr<JsonMsg>& message,
                                   const SockAddr& from) {
  (void)source;
  if (!message) return;
  SockAddr peer;
  bool acceptAny = false;
  uint64_t maxAttachment = 0;
  {
    std::lock_guard<std::mutex> lock(infoMutex_);
    peer = info_.DefaultSendAddr;
    acceptAny = info_.AcceptFromAnyPeer;
    maxAttachment = info_.MaxAttachment;
  }
  // Acks are taken before the peer check because HandleAck compares the sender with the
  // destination of the datagram in flight. They aren't acknowledged themselves.
  if (message->type == L"ack") {
    lastActivityMs_ = NowMs();
    HandleAck(*message, from, acceptAny);
    wake_.Signal();
    return;
  }
  if (!acceptAny && from != peer) {
    // Not our peer: no answer, no delivery.
    return;
  }
  lastActivityMs_ = NowMs();
  // Duplicates are acknowledged too: the earlier ack may have been lost, and the sender would go
  // on resending. The ack confirms arrival only, before reassembly and delivery.
  ErrInfo acked = manager_->SendDirect(std::make_shared<JsonMsgAck>(message->msgId), from);
  if (!acked.IsOk()) ReportError(acked);
  if (lastAccepted_ && lastAccepted_->msgId == message->msgId && lastAcceptedFrom_ == from) {
    ++counters_.duplicates;
  } else {
    lastAccepted_ = message;
    lastAcceptedFrom_ = from;
    Reassemble(message, from, maxAttachment);
    // Counts datagrams, so a leader with three segments adds four.
    ++counters_.msgsAccepted;
  }
  if (message->type == L"ping") ++counters_.pingsReceived;
  wake_.Signal();
}

void JsonUdpConnect::HandleAck(const JsonMsg& ack, const SockAddr& from, bool acceptAny) {
  std::shared_ptr<JsonMsg> complete;
  {
    std::lock_guard<std::mutex> lock(flightMutex_);
    const OutgoingMsg& flight = inFlight_;
    // An ack that comes after its datagram was already confirmed or given up finds no match and is
    // only counted.
    bool matches = flight.datagram && ack.ackMsgId == flight.datagram->msgId;
    if (matches && !acceptAny) {
      SockAddr destination = flight.address;
      if (!destination.IsValid()) {
        std::lock_guard<std::mutex> infoLock(infoMutex_);
        destination = info_.DefaultSendAddr;
      }
      matches = from == destination;
    }
    if (!matches) {
      ++counters_.acksUnmatched;
      return;
    }
    const JsonMsgAtt* segment = AsSegment(flight.datagram.get());
    // The owner hears of a message once, at its final ack. For segments that is the last one,
    // number 2 of 3. A leader without segments has no attachment or still holds its bytes; one
    // that was split has attSize set but an empty attachment, so its own ack doesn't complete it.
    const bool whole = segment != nullptr
                           ? segment->segCount == segment->segNumber + 1
                           : (flight.leader->attSize == 0 || !flight.leader->attachment.empty());
    if (whole) complete = flight.leader;
    if (flight.leader && flight.leader->type == L"ping") ++counters_.pingsAcked;
    // Measured from the latest send, since a resend resets sentAt100ns_. A difference of 123456
    // units gives 12 ms; the clamp below turns a negative result from a clock change into 0.
    const int64_t delayMs = (os::GetTime100ns() - sentAt100ns_) / 10000;
    inFlight_ = OutgoingMsg();
    ++counters_.acksMatched;
    RaiseMax(counters_.maxAckDelayMs, static_cast<uint32_t>(std::clamp<int64_t>(delayMs, 0, UINT32_MAX)));
  }
  if (complete) sent_.PushBackOne(std::move(complete));
}

void JsonUdpConnect::Reassemble(const std::shared_ptr<JsonMsg>& message, const SockAddr& from,
                                uint64_t maxAttachment) {
  const JsonMsgAtt* segment = AsSegment(message.get());
  if (heldLeader_) {
    // Taken out of the member first, so each early return below forgets the partial message. It is
    // put back only while more segments are expected.
    std::shared_ptr<JsonMsg> leader = std::move(heldLeader_);
    heldLeader_.reset();
    // attSize counts the bytes filled so far and attachment.size() is the full length. With 2000
    // of 2500 filled, a segment of 600 exceeds the remaining 500 and is refused before the copy
    // could run past the end.
    if (segment == nullptr || segment->segNumber != expectedSegment_ ||
        segment->attDeclared != segment->attachment.size() ||
        segment->attachment.size() > leader->attachment.size() - leader->attSize) {
      // Out of order, incomplete or too long: the whole message is lost.
      return;
    }
    std::copy(segment->attachment.begin(), segment->attachment.end(),
              leader->attachment.begin() + static_cast<std::ptrdiff_t>(leader->attSize));
    leader->attSize += segment->attachment.size();
    ++expectedSegment_;
    if (expectedSegment_ < segment->segCount) {
      heldLeader_ = std::move(leader);
      return;
    }
    // The last segment has come, but the message is delivered only if the bytes fill the declared
    // size exactly. It carries the address its leader came from.
    if (leader->attSize == leader->attachment.size()) received_.PushBackOne(InternalMsg{leader, heldLeaderFrom_});
    return;
  }
  if (segment != nullptr) return;  // a segment without its leader
  // The datagram already holds the whole attachment, or there is none, so no segments follow.
  if (message->attDeclared <= message->attachment.size()) {
    received_.PushBackOne(InternalMsg{message, from});
    return;
  }
  // Checked before the resize, so a declared size over the limit allocates nothing.
  if (message->attDeclared > maxAttachment) {
    SetError(cmn::FormatW(L"JSON over UDP: attachment of %llu bytes is over the limit of %llu bytes",
                          static_cast<unsigned long long>(message->attDeclared),
                          static_cast<unsigned long long>(maxAttachment)));
    return;
  }
  // The bytes that came stay in front (attSize counts them); the segments
  // fill the rest.
  message->attachment.resize(static_cast<size_t>(message->attDeclared));
  heldLeader_ = message;
  heldLeaderFrom_ = from;
  expectedSegment_ = 0;
}

}  // namespace Network
