#include "db_service/core/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace Web::Restinio {
namespace {

// OpenSSL's text of one packed error code.
std::string ErrorText(unsigned long code) {
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// "<step>: <file>: " and every reason OpenSSL gave, oldest first. Boost.Asio
// took the oldest off the thread's queue into `error` (as a 32-bit value,
// and it names only that one as "asio.ssl error" when OpenSSL has no fixed
// text for it, as with a system error); the rest are still queued.
std::runtime_error LoadError(const char* step, const std::string& file, const boost::system::error_code& error) {
  std::string reasons;
  if (error.category() == restinio::asio_ns::error::get_ssl_category()) {
    reasons = ErrorText(static_cast<unsigned int>(error.value()));
  } else {
    reasons = error.message();
  }
  while (const unsigned long code = ERR_get_error()) reasons += "; " + ErrorText(code);
  return std::runtime_error(std::string(step) + ": " + file + ": " + reasons);
}

}  // namespace

restinio::asio_ns::ssl::context MakeTlsContext(const TlsConfig& tls) {
  restinio::asio_ns::ssl::context context(static_cast<restinio::asio_ns::ssl::context::method>(tls.Method));
  SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(context.native_handle(), TLS1_3_VERSION);
  context.set_options(SSL_OP_ALL);
  const std::string passPhrase = tls.KeyPassPhrase;
  context.set_password_callback(
      [passPhrase](std::size_t, restinio::asio_ns::ssl::context::password_purpose) { return passPhrase; });
  boost::system::error_code error;
  ERR_clear_error();
  if (context.use_certificate_chain_file(tls.CertificateChainFile, error)) {
    throw LoadError("use_certificate_chain_file", tls.CertificateChainFile, error);
  }
  ERR_clear_error();
  if (context.use_private_key_file(tls.PrivateKeyFile, restinio::asio_ns::ssl::context::pem, error)) {
    throw LoadError("use_private_key_file", tls.PrivateKeyFile, error);
  }
  ERR_clear_error();
  if (context.use_tmp_dh_file(tls.DhParamsFile, error)) {
    throw LoadError("use_tmp_dh_file", tls.DhParamsFile, error);
  }
  return context;
}

}  // namespace Web::Restinio
