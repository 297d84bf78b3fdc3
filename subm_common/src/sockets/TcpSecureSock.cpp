/*
 * Puts a TLS session between a TCP socket and its owner, with OpenSSL reading and writing BIOs
 * instead of the socket. Received ciphertext enters ProcessInboundData, goes through BioIn and
 * SSL_read, and reaches the owner as plaintext packets through TcpSock. In the other direction
 * Send queues plaintext in a ring and wakes the service; PreprocessOutboundData encrypts it, and
 * SendCiphertext moves the result from BioOut to TcpSock::Send. Session.State decides what is
 * allowed: handshake steps come first, and application data is taken once it is established. The
 * ring has its own mutex, so queueing does not wait for encryption.
 */
#include "sockets/TcpSecureSock.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "diag/RefusalPace.h"
#include "sockets/SleepMicroseconds.h"

namespace Network {
namespace {

// Size of one read from BioOut, not a limit on the output: 20000 waiting bytes leave as 8192, 8192
// and 3616.
constexpr size_t kCipherBlock = 8192;

}  // namespace

TcpSecureSock::TcpSecureSock(INetManagerImpl& service)
    : TcpSock(service), OutboundPlaintext(kRingSize), Session(*this, log_) {
  Session.SetRole(TlsRoleClient);
}

TcpSecureSock::TcpSecureSock(INetManagerImpl& service, int64_t handle, const TcpSockInfo& info)
    : TcpSock(service, handle, info), OutboundPlaintext(kRingSize), Session(*this, log_) {
  Session.SetRole(TlsRoleServer);
}

// Close has to run here, while the session and the ring still exist; a call from the base
// destructor would reach only the base's version.
TcpSecureSock::~TcpSecureSock() {
  Close();
  if (logging_) LogLevel(2, cmn::FormatW(L"%ls: TCP secure socket destroyed (%08X)", serviceName_, GetTag()));
}

std::wstring TcpSecureSock::SecurePrefix() const {
  return cmn::FormatW(L"%ls: TCP secure socket %d (%08X)", serviceName_, static_cast<int>(GetHandle()), GetTag());
}

// A TCP connection whose handshake is still running is reported as Connecting, which matches Send
// refusing data in that phase.
TcpSockState TcpSecureSock::GetState() {
  const TcpSockState state = TcpSock::GetState();
  if (state == Connected && Session.State == TlsStateHandshaking) return Connecting;
  return state;
}

// A packet in the ring counts as one, whatever its length.
size_t TcpSecureSock::GetSendQueueSize() {
  std::lock_guard<std::mutex> lock(ringMutex_);
  return SendQueue.Size() + ringCount_;
}

bool TcpSecureSock::HasPendingPlaintext() {
  std::lock_guard<std::mutex> lock(ringMutex_);
  return ringCount_ != 0;
}

bool TcpSecureSock::HasPendingOutput(uint32_t events, uint32_t rawEvents) {
  (void)events;
  (void)rawEvents;
  // Ciphertext may leave in any session state, as the handshake's own messages travel this way.
  // Plaintext counts only once the session is established, because it can't be encrypted before.
  if (!SendQueue.Empty()) return true;
  return Session.State == TlsStateEstablished && HasPendingPlaintext();
}

// Works once per object: the state leaves TlsStateNone here and Close ends in TlsStateClosed, so a
// second start is refused. A client takes the first handshake step itself, while a server waits
// for the client's first bytes to reach ProcessInboundData.
bool TcpSecureSock::StartSession(const std::wstring& peerName) {
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"");
  if (Session.State != TlsStateNone) return false;
  Session.PeerName = cmn::WideToUtf8(peerName);
  Session.PeerHostName = cmn::WideToUtf8(Info.RemoteHostName);
  Session.State = TlsStateHandshaking;
  // Clients check the server; servers ask nothing of their clients.
  Session.VerifyPeer = Session.Role == TlsRoleClient;
  ErrInfo created = Session.CreateSSL();
  if (!created.IsOk()) {
    created.SetChecked();
    if (log_) {
      log_->WriteLevel(SecurePrefix() + cmn::FormatW(L": OpenSSL session can't be created; Error [%ls]; sstate = Disconnected",
                                                     created.ToString()),
                       0);
    }
    Close();
    return false;
  }
  handshakeStart_ = os::GetPerfCounter();
  // The timer starts before the first step, so a peer that never answers can't keep the handshake
  // open.
  service_->SetTlsTimeout(*this, kHandshakeTimeoutMs);
  if (Session.Role == TlsRoleClient) return DoHandshakeStep() != Failed;
  return true;
}

bool TcpSecureSock::StartHandshake() { return StartSession(Info.RemoteAddr.ToString()); }

ErrInfo TcpSecureSock::OnTcpConnectCompleted() {
  ERRINFO(ei);
  timeStamp2_ = static_cast<uint64_t>(os::GetTimeMs());
  if (StartSession(Info.RemoteAddr.ToString())) return ei;
  const std::wstring host = Info.RemoteAddr.ToString();
  const int handle = static_cast<int>(GetHandle());
  Close();
  Session.LogErrorQueue(L"HandshakeStart");
  return ei.SetAppError(cmn::FormatW(L"%ls: TCPSecure socket %d (%08X) start SSL/TLS handshaking has failed : host = \"%ls\"",
                                     serviceName_, handle, GetTag(), host));
}

// Tells an output BIO that is merely empty from one that is broken. The flag comes from the last
// read, so this is asked after SendCiphertext has drained the BIO.
bool TcpSecureSock::ShouldRetryOut() const { return Session.BioOut && BIO_should_retry(Session.BioOut); }

ErrInfo TcpSecureSock::SendCiphertext() {
  ERRINFO(ei);
  if (!Session.BioOut) return ei;
  uint8_t block[kCipherBlock];
  for (;;) {
    const int n = BIO_read(Session.BioOut, block, sizeof(block));
    if (n <= 0) break;
    // The base version is named on purpose: this class's own Send expects plaintext and would
    // queue the ciphertext to be encrypted again.
    ErrInfo sent = TcpSock::Send(block, static_cast<size_t>(n));
    if (!sent.IsOk()) return sent;
  }
  return ei;
}

// Advances the handshake as far as the bytes in BioIn allow. Done means the handshake has
// finished, InProgress that more input is needed, and Failed that the caller must stop using the
// session, which may already be closed.
TcpSecureSock::HandshakeResult TcpSecureSock::DoHandshakeStep() {
  if (!Session.Ssl) return Failed;
  const int ret = Session.Role == TlsRoleServer ? SSL_accept(Session.Ssl) : SSL_connect(Session.Ssl);
  // Has to follow the SSL call directly on the same thread, because it also looks at that thread's
  // OpenSSL error queue.
  const int e = SSL_get_error(Session.Ssl, ret);
  if (e == SSL_ERROR_NONE) {
    // The last flight (the client's Finished) goes out before anything else.
    ErrInfo sent = SendCiphertext();
    sent.SetChecked();
    // The state check makes completion run once: OnHandshakeCompleted moves the state on first, so
    // a later step returns Done without telling the owner again.
    if (SSL_is_init_finished(Session.Ssl) && Session.State == TlsStateHandshaking) {
      if (!OnHandshakeCompleted()) return Failed;
    }
    return Done;
  }
  if (e == SSL_ERROR_SYSCALL || e == SSL_ERROR_ZERO_RETURN) {
    // Reports a failure only while the handshake is running; a session already closed or failed
    // returns Failed without a second report.
    if (Session.State == TlsStateHandshaking) {
      Session.State = TlsStateFailed;
      Session.Error(L"Hanshake failed", -1, true);
    }
    return Failed;
  }
  // The normal case between flights: what OpenSSL has produced is sent, and the next step waits
  // for the peer's answer.
  if (e == SSL_ERROR_WANT_READ) {
    ErrInfo sent = SendCiphertext();
    if (!sent.IsOk()) return Failed;
    return ShouldRetryOut() ? InProgress : Failed;
  }
  const std::wstring refused = Session.VerifyFailureText();
  if (Session.Role == TlsRoleClient && !refused.empty()) {
    // A server whose certificate does not verify ends the handshake now.
    const std::wstring host = Info.RemoteAddr.ToString();
    // One pacing for both lines of the refusal (the socket's and the
    // session's): a client that retries every few seconds writes them once
    // a minute. The owner hears of every refusal with its reason.
    const bool logged = log_ && diag::LogRefusalNow(L"TLS " + host + L": " + refused);
    if (logged) {
      log_->WriteLevel(SecurePrefix() + cmn::FormatW(L": server certificate refused: %ls; host = \"%ls\"", refused, host),
                       0);
    }
    // The error queue belongs to the thread, so entries left here could distort SSL_get_error for
    // the next session served on it.
    ERR_clear_error();
    // The owner hears the refusal as the error it is, with its reason: a
    // close notice first would report an orderly end.
    Session.Error(L"Server certificate refused: " + refused, ret, false, logged);
    Close();
    return Failed;
  }
  Session.LogErrorQueue(L"Handshake");
  return InProgress;
}

bool TcpSecureSock::OnHandshakeCompleted() {
  // Set before the owner is called, since an owner may send from inside OnAccept or OnConnect and
  // Send refuses while the state is handshaking.
  Session.State = TlsStateEstablished;
  service_->ClearTlsTimer(*this);
  service_->AddDuration(kDurTlsHandshake, handshakeStart_, os::GetPerfCounter());
  if (Session.Role == TlsRoleServer) {
    if (OnHandshakeDone) {
      // Moved into a local and cleared first, so the callback runs at most once and stays alive
      // while it executes.
      std::function<bool()> done = std::move(OnHandshakeDone);
      OnHandshakeDone = nullptr;
      if (done()) {
        if (logging_) LogLevel(2, cmn::FormatW(L"%ls: Incoming TCP connection socket %d (%08X) added OK", serviceName_,
                                 static_cast<int>(GetHandle()), GetTag()));
        return true;
      }
      Close();
      return false;
    }
    if (log_) {
      log_->WriteLevel(cmn::FormatW(L"%ls: Incoming TCP connection socket %d (%08X) - TLS handshake completed but Json manager callback is missing",
                                    serviceName_, static_cast<int>(GetHandle()), GetTag()),
                       0);
    }
    Close();
    return false;
  }
  // A client has had its owner all along, but hears of the connection only now, when data can be
  // sent, and not when TCP connected.
  if (std::shared_ptr<ITcpSockManager> owner = Owner()) owner->OnConnect(this);
  return true;
}

ErrInfo TcpSecureSock::ProcessInboundData(std::shared_ptr<Packet> data) {
  if (!data) return ProcessInboundData(nullptr, 0);
  return ProcessInboundData(data->Data(), data->Size());
}

// Feeds the bytes to BioIn and takes out whatever plaintext they complete. One buffer can hold
// both the peer's last handshake message and its first data, so decryption is decided anew after
// the handshake step instead of waiting for another read.
ErrInfo TcpSecureSock::ProcessInboundData(const uint8_t* data, size_t size) {
  ERRINFO(ei);
  if (data == nullptr || size == 0) return ei.SetAppError(L"Trying to process empty packet");
  while (size > 0) {
    // The session can be gone after a Close; the remaining bytes are then dropped without an
    // error.
    if (!Session.Ssl) return ei;
    const int n = BIO_write(Session.BioIn, data, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
    if (n < 1) return ei.SetAppError(L"Unrecoverable bio write failure");
    bool decrypt = true;
    if (!SSL_is_init_finished(Session.Ssl) || Session.State == TlsStateHandshaking) {
      const HandshakeResult r = DoHandshakeStep();
      if (r == Failed) return ei.SetAppError(L"SSL/TLS handshake failed");
      decrypt = Session.Ssl && SSL_is_init_finished(Session.Ssl);
    }
    if (decrypt) {
      const size_t chunk = Info.RecvChunkSize ? Info.RecvChunkSize : 8192;
      int last = 0;
      if (plainScratch_.size() != chunk) plainScratch_.resize(chunk);
      // Reads until OpenSSL has no more, because plaintext left inside it would not raise another
      // socket event. With a chunk of 8192, a record of 10000 bytes becomes packets of 8192 and
      // 1808.
      for (;;) {
        last = SSL_read(Session.Ssl, plainScratch_.data(), static_cast<int>(chunk));
        if (last <= 0) break;
        auto packet = std::make_shared<Packet>(static_cast<size_t>(last));
        packet->Append(plainScratch_.data(), static_cast<size_t>(last));
        InboundPlaintext.push_back(std::move(packet));
      }
      if (!BaseSock::IsOpen() || !Session.Ssl) return ei;
      const int e = SSL_get_error(Session.Ssl, last);
      // Running out of complete records is the usual end of the loop. Reading can also make
      // OpenSSL produce output, such as a reply to a key update, so the output BIO is drained here
      // too.
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        ErrInfo sent = SendCiphertext();
        if (!sent.IsOk()) return sent;
        if (!ShouldRetryOut()) return ei;
      } else if (e == SSL_ERROR_SYSCALL || e == SSL_ERROR_ZERO_RETURN) {
        ERR_clear_error();
        // What came before the peer's close_notify still reaches the owner.
        DeliverInboundPlaintext();
        return ei.SetAppError(L"ProcessReceivedBytes failed with SSL");
      }
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  DeliverInboundPlaintext();
  return ei;
}

void TcpSecureSock::DeliverInboundPlaintext() {
  std::vector<std::shared_ptr<Packet>> batch;
  // The batch is taken out before delivery, so the loop is not disturbed if an owner's reaction
  // changes InboundPlaintext.
  batch.swap(InboundPlaintext);
  for (std::shared_ptr<Packet>& chunk : batch) {
    // The base version hands plaintext to the owner; this class's own would try to decrypt it. A
    // failed delivery does not hold back the chunks after it.
    ErrInfo delivered = TcpSock::ProcessInboundData(std::move(chunk));
    delivered.SetChecked();
  }
}

// False means the session can't go on. True with accepted at 0 means nothing was taken, for
// example because the handshake has not finished.
bool TcpSecureSock::EncryptAndWrite(const uint8_t* data, size_t size, size_t& accepted) {
  accepted = 0;
  if (!Session.Ssl) return false;
  if (!SSL_is_init_finished(Session.Ssl)) {
    const HandshakeResult r = DoHandshakeStep();
    if (r == Failed) return false;
    if (r != Done || !Session.Ssl || !SSL_is_init_finished(Session.Ssl)) return true;
  }
  const int n = SSL_write(Session.Ssl, data, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
  const int e = SSL_get_error(Session.Ssl, n);
  if (e == SSL_ERROR_SYSCALL || e == SSL_ERROR_ZERO_RETURN) return false;
  ErrInfo sent = SendCiphertext();
  if (!sent.IsOk()) {
    sent.SetChecked();
    return false;
  }
  if (!ShouldRetryOut()) return false;
  accepted = n > 0 ? static_cast<size_t>(n) : 0;
  return true;
}

ErrInfo TcpSecureSock::PreprocessOutboundData() {
  ERRINFO(ei);
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"PreprocessOutboundData");
  for (;;) {
    std::shared_ptr<Packet> packet;
    {
      // The ring's lock covers just the removal, so senders can fill the freed slot while this
      // packet is being encrypted.
      std::lock_guard<std::mutex> lock(ringMutex_);
      if (ringCount_ == 0) return ei;
      packet = std::move(OutboundPlaintext[ringRead_]);
      ringRead_ = (ringRead_ + 1) % kRingSize;
      --ringCount_;
    }
    size_t done = 0;
    // SSL_write may take less than it was offered; the next round then continues at the first byte
    // not yet accepted.
    while (done < packet->Size()) {
      size_t accepted = 0;
      if (!EncryptAndWrite(packet->Data() + done, packet->Size() - done, accepted)) {
        return ei.SetAppError(L"SSL failed to encrypt and write");
      }
      if (accepted == 0) return ei.SetAppError(L"SSL_write couldn't accept data");
      done += accepted;
    }
  }
}

// Logs the refusal and returns an error already marked as checked, so a caller that ignores the
// result of Send is allowed to.
ErrInfo TcpSecureSock::RefuseSend(bool open) {
  ERRINFO(ei);
  if (!open) {
    if (log_) {
      log_->WriteLevel(cmn::FormatW(L"%ls: TCP secure socket: %d (%08X) : send failure; socket is not open", serviceName_,
                                    -1, GetTag()),
                       0);
    }
    ei.SetAppError(L"TCP send failure : Socket is not open");
  } else {
    if (log_) {
      log_->WriteLevel(cmn::FormatW(L"%ls: TCP secure socket: %d (%08X) : send failure; socket is not connected yet",
                                    serviceName_, static_cast<int>(GetHandle()), GetTag()),
                       0);
    }
    ei.SetAppError(L"TCP send failure : Socket is not connected or SSL/TLS handshake is not completed yet");
  }
  ei.SetChecked();
  return ei;
}

ErrInfo TcpSecureSock::Send(std::shared_ptr<Packet> packet) { return Send(&packet, 1); }

// Queues references, not copies, so the packets' contents must stay unchanged until the service
// has encrypted them.
ErrInfo TcpSecureSock::Send(const std::shared_ptr<Packet>* packets, size_t count) {
  ERRINFO(ei);
  if (!BaseSock::IsOpen()) return RefuseSend(false);
  if (State.load() != Connected || Session.State == TlsStateHandshaking) return RefuseSend(true);
  if (count == 0 || packets == nullptr) return ei;
  count = std::min(count, kRingSize);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(ringMutex_);
      // A batch goes in whole or waits, which keeps its packets next to each other. The wait
      // happens outside the ring's lock, since PreprocessOutboundData needs it to make room.
      if (kRingSize - ringCount_ >= count) {
        for (size_t i = 0; i < count; ++i) {
          // The first free slot lies ringCount_ places after the oldest packet and wraps around:
          // with ringRead_ at kRingSize - 2 and 3 packets queued, it is slot 1.
          OutboundPlaintext[(ringRead_ + ringCount_) % kRingSize] = packets[i];
          ++ringCount_;
        }
        break;
      }
    }
    if (!BaseSock::IsOpen()) return ei;  // closed while waiting: dropped
    SleepMicroseconds(10);
  }
  service_->WakeForOutput(*this);
  return ei;
}

// Copies the data into packets, so the caller may reuse its buffer on return. With SendChunkSize
// at 0, 20000 bytes become packets of 8192, 8192 and 3616; a size of 0 queues nothing and
// succeeds.
ErrInfo TcpSecureSock::Send(const void* data, size_t size) {
  ERRINFO(ei);
  if (!Session.HasSsl()) {
    ei.SetAppError(L"Secure socket can't send data - SSL/TLS session is not initialized");
    ei.SetChecked();
    return ei;
  }
  if (Session.State != TlsStateEstablished) {
    ei.SetAppError(L"Secure socket can't send data - SSL/TLS handshake is not completed.");
    ei.SetChecked();
    return ei;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const size_t chunk = Info.SendChunkSize ? Info.SendChunkSize : 8192;
  for (size_t offset = 0; offset < size; offset += chunk) {
    const size_t n = std::min(chunk, size - offset);
    auto packet = std::make_shared<Packet>(n);
    packet->Append(bytes + offset, n);
    ErrInfo sent = Send(std::move(packet));
    if (!sent.IsOk()) return sent;
  }
  return ei;
}

// Drops whatever is still queued, then the owner, the session and finally the socket. Several
// failure paths and the destructor call it, some with mutex_ already held, so it must tolerate
// repeated calls and that lock must be recursive.
void TcpSecureSock::Close() {
  if (logging_) LogLevel(2, SecurePrefix() + L": Close() invoked; state = Disconnected");
  NAMED_MUTEX_GUARD(guard, mutex_, 5, L"CloseTCPSecure");
  closed_ = true;
  State = Disconnected;
  {
    std::lock_guard<std::mutex> lock(ringMutex_);
    for (auto& slot : OutboundPlaintext) slot.reset();
    ringRead_ = 0;
    ringCount_ = 0;
  }
  SendQueue.Clear();
  ForgetOwner();
  Session.State = TlsStateClosed;
  Session.Reset();
  CloseSocket();
}

// Ends a handshake that took too long; OnHandshakeCompleted clears the timer, so an established
// session is not cut off by it.
void TcpSecureSock::OnTlsTimeout() {
  if (logging_) LogLevel(2, SecurePrefix() + L": Close() invoked after handshake timeout (3 sec) has expired; state = Disconnected");
  Close();
}

}  // namespace Network
