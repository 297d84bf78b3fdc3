#pragma once
// Network::OpenSSLSessionImpl: the TLS engine of one TLS socket, on OpenSSL 3
// over two memory buffers. It never touches the network: the socket writes
// received ciphertext into BioIn and drains BioOut into its TCP send queue,
// so TLS runs inside the same non-blocking, event-driven socket machinery as
// plain TCP.
//
// The first session of the process initialises the library once and makes
// the process-wide client context (verifies servers against the system
// trust store plus an optional CA file). The server context (certificate
// "server.pem" and key "server.key" under certs/json in the program folder)
// is made where something listens: when the first TLS listener opens
// (PrepareServerContext), so a process that only dials servers never looks
// for those files. Without them the server context is missing and every
// server-role session fails in CreateSSL; clients keep working.
//
// Life cycle: constructed with its socket (state 0) → the socket sets the
// role → CreateSSL at handshake start → established (3) or failed (4) → the
// socket's close sets 5 and calls Reset (0). Destroyed with its socket.
//
// Thread affinity: a session is used only by its socket, under the socket's
// lock. The one-time initialisation is thread-safe; afterwards the contexts
// are only read.

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ErrInfo.h"

class IDebugLog;

namespace Network {

enum TlsState : int32_t {
  TlsStateNone = 0,
  TlsStateHandshaking = 2,
  TlsStateEstablished = 3,
  TlsStateFailed = 4,
  TlsStateClosed = 5,
};

enum TlsRole : int {
  TlsRoleClient = 1,
  TlsRoleServer = 2,
};

// What a session needs of the socket that owns it.
class ITlsSessionOwner {
 public:
  virtual const std::wstring& SessionServiceName() const = 0;
  virtual int SessionHandle() const = 0;
  virtual uint32_t SessionTag() const = 0;
  virtual bool SessionLogging() const = 0;
  // The owner's OnClose / OnError, under the socket's lock.
  virtual void SessionNotifyClose(ErrInfo& error) = 0;
  virtual void SessionNotifyError(ErrInfo& error) = 0;

 protected:
  ~ITlsSessionOwner() = default;
};

class OpenSSLSessionImpl {
 public:
  OpenSSLSessionImpl(ITlsSessionOwner& owner, std::shared_ptr<IDebugLog> log);
  virtual ~OpenSSLSessionImpl();
  OpenSSLSessionImpl(const OpenSSLSessionImpl&) = delete;
  OpenSSLSessionImpl& operator=(const OpenSSLSessionImpl&) = delete;

  // State 0; frees the SSL object and its buffers.
  virtual void Reset();
  virtual void SetUnusedFlag(bool flag) { unusedFlag_ = flag; }
  virtual void SetMode(int mode) { mode_ = mode; }
  virtual void SetRole(int role) { Role = role; }
  virtual int GetMode() { return mode_; }
  virtual int GetRole() { return Role; }
  virtual TlsState GetState() { return State.load(); }
  // Whether the SSL object exists; read by senders without the socket lock.
  bool HasSsl() const { return sslReady_.load(); }

  // Makes the SSL object for the role, with its two memory buffers.
  ErrInfo CreateSSL();
  // A TLS failure: state 4, the line "%ls: SSL Session %d (%08X): OpenSSL
  // error %d [%ls]", then the owner's OnClose (when asked) and OnError.
  // `logged`: whether the failure's line is written now (an owner that
  // paces a repeated failure's lines says no for the repeats).
  void Error(const std::wstring& text, int ret, bool notifyClose, bool logged = true);
  // OpenSSL's queued errors, one line each (only while socket logging is on).
  void LogErrorQueue(const std::wstring& prefix);
  // The reason a peer's certificate was refused, or empty.
  std::wstring VerifyFailureText() const;

  // Process-wide set-up. InitializeSSL (run by the first session) makes
  // the client context; PrepareServerContext makes the server context,
  // trying once (a failure is logged then and returned every time).
  static ErrInfo InitializeSSL(const std::shared_ptr<IDebugLog>& log);
  static ErrInfo PrepareServerContext(const std::shared_ptr<IDebugLog>& log);
  static SSL_CTX* CreateCTX(int role, bool cacheSessions, const std::shared_ptr<IDebugLog>& log);
  static ErrInfo LoadCertificates(SSL_CTX* context, const std::string& certPath, const std::string& keyPath);
  static void CleanupSSL();

  // Settings, read when the contexts are made (at the first session): the
  // folder under which certs/json/server.pem and server.key lie (the program
  // folder unless set) and an extra CA file the client trusts besides the
  // system store (none unless set).
  static void SetCertificateFolder(const std::wstring& folder);
  static void SetClientCaFile(const std::wstring& path);
  // For tests: frees the contexts so that the next session initialises the
  // library again with the current settings.
  static void ResetForTesting();

  int Role = 0;
  // Changed under the socket's lock; read by senders without it.
  std::atomic<TlsState> State{TlsStateNone};
  bool VerifyPeer = false;
  bool RequirePeerCert = false;
  SSL* Ssl = nullptr;
  BIO* BioIn = nullptr;
  BIO* BioOut = nullptr;
  std::string PeerName;      // the dialled address text, UTF-8
  std::string PeerHostName;  // the host name dialled, when known (SNI, name check)

 private:
  // CleanupSSL at process exit, registered once.
  static void RegisterCleanup();
  void WriteLevel(int level, const std::wstring& text);

  ITlsSessionOwner& owner_;
  std::shared_ptr<IDebugLog> log_;
  std::atomic<bool> sslReady_{false};
  bool unusedFlag_ = false;
  int mode_ = 0;
};

}  // namespace Network
