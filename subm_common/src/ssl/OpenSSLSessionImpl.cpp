/*
 * Keeps the process-wide OpenSSL contexts and builds on them one SSL object per session, which
 * reads and writes only two memory buffers. The first constructor initialises the library and the
 * client context; PrepareServerContext makes the server context, at the latest when a server
 * session calls CreateSSL. CreateSSL picks the context by Role and copies the verification
 * settings and peer names into the SSL object, so these must be set before it runs. Error reports
 * a failure to the owning socket, and Reset or the destructor frees the SSL object. The contexts
 * and the path settings are shared by all sessions under s_initMutex.
 */
#include "ssl/OpenSSLSessionImpl.h"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <mutex>

#include "core/FormatW.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "diag/Environment.h"

namespace Network {
namespace {

// The protocol's cipher list, without anonymous and null suites.
constexpr const char* kCipherList = "ALL:!LOW:!EXP:!MD5:@STRENGTH:!aNULL:!eNULL";

// Guards the flags, both context pointers and the two path settings below. It is not recursive:
// CreateCTX and CertPath read the settings without locking because their callers here already hold
// it.
std::mutex s_initMutex;
bool s_initialized = false;
// Set before the attempt, whereas s_initialized is set only after success; a failed initialisation
// is therefore not repeated by each later session.
bool s_initTried = false;
bool s_serverTried = false;
SSL_CTX* s_clientCtx = nullptr;
SSL_CTX* s_serverCtx = nullptr;
// Made once per process; the verification callback finds the session by it.
int s_sessionIndex = -1;
std::wstring s_certFolder;
std::wstring s_caFile;

void Log(const std::shared_ptr<IDebugLog>& log, int level, const std::wstring& text) {
  if (log) log->WriteLevel(std::wstring_view(text), level);
}

// `max` counts characters without the terminator: 200 lets OpenSSL write up to 201 bytes, and
// anything above 256 is cut to the 257-byte buffer.
std::wstring OpenSslErrorText(unsigned long code, size_t max) {
  char buffer[257] = {};
  ERR_error_string_n(code, buffer, std::min<size_t>(max + 1, sizeof(buffer)));
  return cmn::Utf8ToWide(buffer);
}

// OpenSSL calls this with its own verdict for a certificate, and the return value decides whether
// the handshake goes on. The verdict stands when the session has VerifyPeer set or cannot be
// found; with VerifyPeer off, 1 overrides a refusal.
int VerifyCallback(int preverified, X509_STORE_CTX* store) {
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  if (ssl == nullptr || s_sessionIndex < 0) return preverified;
  auto* session = static_cast<OpenSSLSessionImpl*>(SSL_get_ex_data(ssl, s_sessionIndex));
  if (session == nullptr) return preverified;
  return session->VerifyPeer ? preverified : 1;
}

// With the folder "/opt/app" and "server.pem" this gives "/opt/app/certs/json/server.pem"; a
// trailing slash on the folder is not doubled. An unset folder falls back to the program folder.
// Call with s_initMutex held.
std::string CertPath(const char* file) {
  std::wstring folder = s_certFolder;
  if (folder.empty()) {
    cmn::SharedInstance<EnvironmentCommon> environment;
    folder = environment.Get()->GetAppDir();
  }
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  return cmn::WideToUtf8(folder + L"certs/json/" + cmn::Utf8ToWide(file));
}

// The address part of "a.b.c.d:port".
std::string AddressPart(const std::string& peer) {
  const size_t colon = peer.rfind(':');
  return colon == std::string::npos ? peer : peer.substr(0, colon);
}

}  // namespace

// Has no effect on a server context that already exists, nor after a failed attempt, since
// PrepareServerContext does not build again in either case.
void OpenSSLSessionImpl::SetCertificateFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(s_initMutex);
  s_certFolder = folder;
}

void OpenSSLSessionImpl::SetClientCaFile(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(s_initMutex);
  s_caFile = path;
}

void OpenSSLSessionImpl::ResetForTesting() {
  // CleanupSSL takes s_initMutex itself, so it has to run before the lock below or it would
  // deadlock. s_sessionIndex is kept, and InitializeSSL reuses it.
  CleanupSSL();
  std::lock_guard<std::mutex> lock(s_initMutex);
  s_initialized = false;
  s_initTried = false;
  s_serverTried = false;
}

OpenSSLSessionImpl::OpenSSLSessionImpl(ITlsSessionOwner& owner, std::shared_ptr<IDebugLog> log)
    : owner_(owner), log_(std::move(log)) {
  // The flag is tested and set under the lock, but the lock is released before InitializeSSL,
  // which takes it again. A failure is only logged here; the session still gets constructed, and
  // CreateSSL reports the absent client context later.
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(s_initMutex);
    first = !s_initTried;
    s_initTried = true;
  }
  if (!first) return;
  RegisterCleanup();
  ErrInfo ei = InitializeSSL(log_);
  if (ei.IsOk()) {
    Log(log_, 4, L"OpenSSL successfully initialized");
  } else {
    ei.SetChecked();
    Log(log_, 0, ei.GetText());
  }
}

void OpenSSLSessionImpl::RegisterCleanup() {
  static std::once_flag s_atExit;
  std::call_once(s_atExit, [] { std::atexit(CleanupSSL); });
}

// Reset is virtual, but a call from this destructor runs this class's version; an override in a
// derived class is not reached.
OpenSSLSessionImpl::~OpenSSLSessionImpl() { Reset(); }

// Obeys the owner's logging switch, unlike the Log helper and the direct log_ writes, which report
// set-up steps and fatal errors regardless of it.
void OpenSSLSessionImpl::WriteLevel(int level, const std::wstring& text) {
  if (owner_.SessionLogging() && log_) log_->WriteLevel(std::wstring_view(text), level);
}

void OpenSSLSessionImpl::Reset() {
  State = TlsStateNone;
  // HasSsl turns false before the object is freed, because senders read it without the socket's
  // lock. The buffers belong to the SSL object, so their pointers are only cleared.
  sslReady_ = false;
  if (Ssl != nullptr) SSL_free(Ssl);  // frees both buffers
  Ssl = nullptr;
  BioIn = nullptr;
  BioOut = nullptr;
}

ErrInfo OpenSSLSessionImpl::InitializeSSL(const std::shared_ptr<IDebugLog>& log) {
  ERRINFO(ei);
  std::lock_guard<std::mutex> lock(s_initMutex);
  if (s_initialized) return ei;
  if (OPENSSL_init_ssl(0, nullptr) != 1) return ei.SetAppError(L"Can't initialize OpenSSL");
  Log(log, 4, L"OPENSSL_init_ssl completed successfully");
  // Missing error strings or a failed RAND_poll are logged without ending the set-up; only a
  // failed library start or client context returns an error.
  if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) == 1) {
    Log(log, 4, L"OpenSSL error strings loaded successfully");
  } else {
    Log(log, 0, L"OpenSSL error strings loading failed");
  }
  // The BIO strings come with the crypto strings in OpenSSL 3.
  Log(log, 4, L"ERR_load_BIO_strings passed successfully");
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  Log(log, 4, L"OpenSSL_add_all_algorithms passed successfully");
  if (RAND_poll() == 1) {
    Log(log, 4, L"OpenSSL random pool initialization passed successfully");
  } else {
    Log(log, 0,
        L"OpenSSL random numbers pool initialization failed. The reason is there is not enough enthropy in the system.");
  }
  // The slot is reserved once per process and outlives the contexts. It stays negative if OpenSSL
  // refuses one, which CreateSSL checks before storing the session.
  if (s_sessionIndex < 0) {
    s_sessionIndex = CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL, 0, const_cast<char*>("SSL socket"), nullptr,
                                             nullptr, nullptr);
  }
  if (s_clientCtx) SSL_CTX_free(s_clientCtx);
  s_clientCtx = CreateCTX(TlsRoleClient, false, log);
  if (!s_clientCtx) return ei.SetAppError(L"Can't create global client SSL context");
  Log(log, 4, L"Global client SSL context created successfully");
  // The server context waits for a listener (PrepareServerContext): a
  // process that only dials servers needs no certificate of its own.
  s_initialized = true;
  return ei;
}

ErrInfo OpenSSLSessionImpl::PrepareServerContext(const std::shared_ptr<IDebugLog>& log) {
  ERRINFO(ei);
  // Apart from InitializeSSL: the client context is made by the first
  // session, with the client settings of that time (OpenSSL initialises
  // itself for the context made here).
  RegisterCleanup();
  std::lock_guard<std::mutex> lock(s_initMutex);
  if (s_serverCtx) return ei;
  // A failed attempt is remembered, so the certificate files are not read again for each session.
  // CleanupSSL leaves this flag set; only ResetForTesting permits another attempt.
  if (s_serverTried) return ei.SetAppError(L"Can't create global server SSL context");
  s_serverTried = true;
  s_serverCtx = CreateCTX(TlsRoleServer, false, log);
  if (!s_serverCtx) {
    ei.SetAppError(L"Can't create global server SSL context");
    Log(log, 0, ei.GetText());
    return ei;
  }
  Log(log, 4, L"Global server SSL context created successfully");
  return ei;
}

// Returns a context the caller owns, or null after logging the reason and freeing what was made.
// The caller holds s_initMutex, as the CA file and certificate folder are read here.
SSL_CTX* OpenSSLSessionImpl::CreateCTX(int role, bool cacheSessions, const std::shared_ptr<IDebugLog>& log) {
  const wchar_t* kind = role == TlsRoleServer ? L"server" : L"client";
  Log(log, 4, L"OpenSSLSessionImpl::CreateCTX: Starting OpenSSLSessionImpl::CreateCTX");
  SSL_CTX* context = SSL_CTX_new(role == TlsRoleServer ? TLS_server_method() : TLS_client_method());
  Log(log, 4, L"OpenSSLSessionImpl::CreateCTX: SSL_CTX_new passed");
  if (context == nullptr) {
    Log(log, 0, std::wstring(L"OpenSSLSessionImpl::CreateCTX: Can't create SSL context for ") + kind);
    return nullptr;
  }
  Log(log, 4, L"OpenSSLSessionImpl::CreateCTX: SSL_CTX_set_cipher_list loading");
  if (SSL_CTX_set_cipher_list(context, kCipherList) != 1) {
    Log(log, 0, std::wstring(L"Can't set SSL cipher list for ") + kind);
    SSL_CTX_free(context);
    Log(log, 4, L"OpenSSLSessionImpl::CreateCTX: SSL_CTX_free passed successfully");
    return nullptr;
  }
  Log(log, 4, L"OpenSSLSessionImpl::CreateCTX: SSL_CTX_set_cipher_list passed successfully");
  Log(log, 4, L"OpenSSLSessionImpl::CreateCTX: loading certificates");
  // A client passes empty paths, for which LoadCertificates succeeds without loading anything, so
  // clients present no certificate.
  ErrInfo loaded = role == TlsRoleServer ? LoadCertificates(context, CertPath("server.pem"), CertPath("server.key"))
                                         : LoadCertificates(context, std::string(), std::string());
  if (!loaded.IsOk()) {
    loaded.SetChecked();
    Log(log, 0, loaded.GetText());
    SSL_CTX_free(context);
    return nullptr;
  }
  if (role != TlsRoleServer) {
    // Servers are checked against the system's trust store and the
    // configured CA file.
    SSL_CTX_set_default_verify_paths(context);
    // An unreadable CA file does not fail the context; the system's trust store still applies. The
    // error queue is cleared because SSL_get_error consults it, and a leftover entry could distort
    // the result of a later TLS call on this thread.
    if (!s_caFile.empty() && SSL_CTX_load_verify_locations(context, cmn::WideToUtf8(s_caFile).c_str(), nullptr) != 1) {
      Log(log, 0, L"OpenSSLSessionImpl::CreateCTX: can't load the CA file " + s_caFile);
      ERR_clear_error();
    }
  }
  Log(log, 4, L"OpenSSLSessionImpl::CreateCTX: certificates are loaded successfully");
  if (cacheSessions) SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT);
  SSL_CTX_set_options(context, SSL_OP_ALL | SSL_OP_NO_SSLv3);
  Log(log, 4, L"OpenSSLSessionImpl::CreateCTX: certificates are loaded successfully");
  return context;
}

ErrInfo OpenSSLSessionImpl::LoadCertificates(SSL_CTX* context, const std::string& certPath, const std::string& keyPath) {
  ERRINFO(ei);
  if (certPath.empty() || keyPath.empty()) return ei;
  // The certificate goes in first so that loading the key can compare the two.
  if (SSL_CTX_use_certificate_file(context, certPath.c_str(), SSL_FILETYPE_PEM) != 1) {
    ERR_clear_error();
    return ei.SetAppError(L"SSL_CTX_use_certificate_file failed to load " + cmn::Utf8ToWide(certPath));
  }
  if (SSL_CTX_use_PrivateKey_file(context, keyPath.c_str(), SSL_FILETYPE_PEM) != 1) {
    // OpenSSL 3 compares the key with the certificate while loading it: a
    // key that loads but belongs to another certificate is a mismatch.
    const bool mismatch = ERR_GET_REASON(ERR_peek_last_error()) == X509_R_KEY_VALUES_MISMATCH;
    ERR_clear_error();
    if (mismatch) {
      return ei.SetAppError(L"SSL_CTX_check_private_key failed. The public key doesn't match to certificate");
    }
    return ei.SetAppError(L"SSL_CTX_use_PrivateKey_file failed to load " + cmn::Utf8ToWide(keyPath));
  }
  if (SSL_CTX_check_private_key(context) != 1) {
    ERR_clear_error();
    return ei.SetAppError(L"SSL_CTX_check_private_key failed. The public key doesn't match to certificate");
  }
  return ei;
}

// Drops only the process's own references: an SSL object made earlier holds its own and keeps
// working. Clearing the pointers makes a second call harmless.
void OpenSSLSessionImpl::CleanupSSL() {
  std::lock_guard<std::mutex> lock(s_initMutex);
  if (s_clientCtx) SSL_CTX_free(s_clientCtx);
  if (s_serverCtx) SSL_CTX_free(s_serverCtx);
  s_clientCtx = nullptr;
  s_serverCtx = nullptr;
}

ErrInfo OpenSSLSessionImpl::CreateSSL() {
  ERRINFO(ei);
  // Made by the listener as it opens; tried here once more for a session
  // that meets no context (a failure was logged when it was tried).
  if (Role == TlsRoleServer) PrepareServerContext(log_).SetChecked();
  SSL_CTX* context = nullptr;
  {
    std::lock_guard<std::mutex> lock(s_initMutex);
    context = Role == TlsRoleServer ? s_serverCtx : s_clientCtx;
    // The extra reference is taken under the lock so that a CleanupSSL on another thread cannot
    // free the context before SSL_new has used it.
    if (context) SSL_CTX_up_ref(context);
  }
  if (context == nullptr) {
    const std::wstring text = cmn::FormatW(
        L"Predefined SSL context is empty for %ls TCP socket. Most likely valid certificates are not installed",
        Role == TlsRoleServer ? L"server" : L"client");
    if (log_) log_->WriteLevel(std::wstring_view(text), 0);
    return ei.SetAppError(text);
  }
  // Stays false until the last step, so HasSsl never reports a half-built object. After a failure
  // further down, Ssl remains set until Reset or the next CreateSSL frees it.
  sslReady_ = false;
  if (Ssl) SSL_free(Ssl);
  Ssl = SSL_new(context);
  SSL_CTX_free(context);  // the SSL object holds its own reference
  BioIn = BioOut = nullptr;
  if (Ssl == nullptr) {
    LogErrorQueue(L"CreateSSL");
    return ei.SetAppError(L"Can't create OpenSSL session");
  }
  if (s_sessionIndex < 0) {
    const std::wstring text =
        L"Init socket fatal error: failed to get application data index for new SSL socket. Error: " +
        OpenSslErrorText(ERR_peek_error(), 256);
    if (log_) log_->WriteLevel(std::wstring_view(text), 0);
    return ei.SetAppError(text);
  }
  // VerifyCallback gets back to this session through the slot, so it must be filled before the
  // handshake starts.
  SSL_set_ex_data(Ssl, s_sessionIndex, this);
  int mode = VerifyPeer ? SSL_VERIFY_PEER : SSL_VERIFY_NONE;
  if (Role == TlsRoleServer && RequirePeerCert) mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
  SSL_set_verify(Ssl, mode, VerifyCallback);
  if (Role == TlsRoleServer) {
    SSL_set_accept_state(Ssl);
  } else {
    SSL_set_connect_state(Ssl);
    // The certificate must name what was dialled: the host name when one is
    // known (also sent as SNI), else the address.
    if (!PeerHostName.empty()) {
      SSL_set_tlsext_host_name(Ssl, PeerHostName.c_str());
      SSL_set1_host(Ssl, PeerHostName.c_str());
    } else if (!PeerName.empty()) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(Ssl), AddressPart(PeerName).c_str());
    }
  }
  BIO* in = BIO_new(BIO_s_mem());
  if (in == nullptr) return ei.SetAppError(L"Can't create BioIn buffer");
  BIO* out = BIO_new(BIO_s_mem());
  if (out == nullptr) {
    // Until SSL_set_bio hands both buffers to the SSL object they belong to this method, so the
    // first must be freed when the second cannot be made.
    BIO_free(in);
    return ei.SetAppError(L"Can't create BioOut buffer");
  }
  SSL_set_bio(Ssl, in, out);
  BioIn = in;
  BioOut = out;
  SSL_set_app_data(Ssl, this);
  // Lets a write finish with only part of the data taken, and lets a retry pass the same bytes
  // from another address; without the second mode OpenSSL rejects such a retry.
  SSL_set_mode(Ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  sslReady_ = true;
  return ei;
}

void OpenSSLSessionImpl::Error(const std::wstring& text, int ret, bool notifyClose, bool logged) {
  // The state changes before the owner is told, so its handlers already see the failure. OnClose
  // receives the full formatted message, OnError only `text`; without an SSL object the code shown
  // is 0.
  State = TlsStateFailed;
  const int code = Ssl ? SSL_get_error(Ssl, ret) : 0;
  const std::wstring message = cmn::FormatW(L"%ls: SSL Session %d (%08X): OpenSSL error %d [%ls]",
                                            owner_.SessionServiceName(), owner_.SessionHandle(), owner_.SessionTag(),
                                            code, text);
  if (log_ && logged) log_->WriteLevel(std::wstring_view(message), 0);
  if (notifyClose) {
    ERRINFO(closing);
    closing.SetAppError(message);
    owner_.SessionNotifyClose(closing);
  }
  ERRINFO(error);
  error.SetAppError(text);
  owner_.SessionNotifyError(error);
}

void OpenSSLSessionImpl::LogErrorQueue(const std::wstring& prefix) {
  if (!owner_.SessionLogging()) return;
  // ERR_get_error removes each entry it returns, so the loop ends when this thread's queue is
  // empty.
  while (const unsigned long code = ERR_get_error()) {
    WriteLevel(0, prefix + L": " + OpenSslErrorText(code, 200));
  }
}

std::wstring OpenSSLSessionImpl::VerifyFailureText() const {
  if (Ssl == nullptr) return {};
  const long result = SSL_get_verify_result(Ssl);
  // OpenSSL also reports X509_V_OK when the peer sent no certificate, so empty text does not prove
  // that one was checked.
  if (result == X509_V_OK) return {};
  return cmn::Utf8ToWide(X509_verify_cert_error_string(result));
}

}  // namespace Network
