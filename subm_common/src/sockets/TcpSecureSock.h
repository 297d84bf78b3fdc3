#pragma once
// Network::TcpSecureSock: a TCP socket that carries TLS. It keeps the TCP
// socket's event handling, reading, writing and owner callbacks and puts a
// TLS session between the wire and the owner: received ciphertext goes into
// the session and the plaintext that comes out goes to the owner; plaintext
// the owner sends waits in a ring of 1000 packets until the service thread
// encrypts it into the TCP send queue. Outgoing sockets are TLS clients
// (they verify the server); accepted ones are TLS servers. The owner hears
// OnConnect only after the handshake; a handshake not finished 3 s after it
// started closes the socket. A client whose server's certificate is refused
// ends the handshake at once with the reason logged.
//
// Thread affinity: as the TCP socket. The plaintext ring has its own plain
// mutex, taken after the socket lock and never held while waiting for it;
// every call into the session runs under the socket lock.

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "sockets/TcpSock.h"
#include "ssl/OpenSSLSessionImpl.h"

namespace Network {

class ISSLSession {
 public:
  virtual bool StartSession(const std::wstring& peerName) = 0;
  virtual void Reset() = 0;

 protected:
  ~ISSLSession() = default;
};

class TcpSecureSock : public TcpSock, public ISSLSession, private ITlsSessionOwner {
 public:
  static constexpr uint32_t kHandshakeTimeoutMs = 3000;
  static constexpr size_t kRingSize = 1000;

  enum HandshakeResult { Done = 0, InProgress = 1, Failed = 2 };

  explicit TcpSecureSock(INetManagerImpl& service);
  TcpSecureSock(INetManagerImpl& service, int64_t handle, const TcpSockInfo& info);
  ~TcpSecureSock() override;

  // ITcpSock
  void Close() override;
  ErrInfo Send(std::shared_ptr<Packet> packet) override;
  ErrInfo Send(const std::shared_ptr<Packet>* packets, size_t count) override;
  ErrInfo Send(const void* data, size_t size) override;
  TcpSockState GetState() override;
  size_t GetSendQueueSize() override;

  // TcpSock hooks
  ErrInfo OnTcpConnectCompleted() override;
  ErrInfo ProcessInboundData(std::shared_ptr<Packet> data) override;
  ErrInfo PreprocessOutboundData() override;
  bool StartHandshake() override;

  // BaseSock
  uint32_t GetKind() override { return kSockKindTls; }
  bool HasPendingOutput(uint32_t events, uint32_t rawEvents) override;
  void OnTlsTimeout() override;

  // ISSLSession
  bool StartSession(const std::wstring& peerName) override;
  void Reset() override { Session.Reset(); }

  virtual ErrInfo ProcessInboundData(const uint8_t* data, size_t size);
  virtual bool HasPendingPlaintext();

  TlsState GetTlsState() { return Session.State.load(); }

 private:
  // ITlsSessionOwner
  const std::wstring& SessionServiceName() const override { return serviceName_; }
  int SessionHandle() const override { return static_cast<int>(GetHandle()); }
  uint32_t SessionTag() const override { return GetTag(); }
  bool SessionLogging() const override { return logging_; }
  void SessionNotifyClose(ErrInfo& error) override { NotifyCloseLocked(error); }
  void SessionNotifyError(ErrInfo& error) override { NotifyErrorLocked(error); }

  HandshakeResult DoHandshakeStep();
  bool OnHandshakeCompleted();
  // Moves the session's outgoing ciphertext into the TCP send queue.
  ErrInfo SendCiphertext();
  bool ShouldRetryOut() const;
  // Hands the decrypted chunks to the owner, in order.
  void DeliverInboundPlaintext();
  bool EncryptAndWrite(const uint8_t* data, size_t size, size_t& accepted);
  std::wstring SecurePrefix() const;
  ErrInfo RefuseSend(bool open);

  // The plaintext ring.
  std::mutex ringMutex_;
  std::vector<std::shared_ptr<Packet>> OutboundPlaintext;
  size_t ringRead_ = 0;
  size_t ringCount_ = 0;
  std::vector<std::shared_ptr<Packet>> InboundPlaintext;
  // SSL_read's buffer; each decrypted chunk is copied out at its size.
  std::vector<uint8_t> plainScratch_;
  OpenSSLSessionImpl Session;
  uint64_t handshakeStart_ = 0;
};

}  // namespace Network
