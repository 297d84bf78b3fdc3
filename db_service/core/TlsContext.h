#pragma once
// The TLS side of the event log service's HTTPS listeners: the files and
// settings of one secure listener (Web::Restinio::TlsConfig) and the
// Boost.Asio TLS context made from them, TLS 1.3 only.
//
// A file that cannot be loaded fails with an exception whose text names the
// step ("use_certificate_chain_file", "use_private_key_file",
// "use_tmp_dh_file"), the file and OpenSSL's own error texts, for example
// "error:80000002:system library::No such file or directory".
//
// Thread affinity: none; MakeTlsContext works on its arguments only (and on
// the calling thread's OpenSSL error queue).

#include <string>

#include "db_service/core/RestinioInclude.h"

namespace Web::Restinio {

struct TlsConfig {
  std::string CertificateChainFile;
  std::string PrivateKeyFile;
  std::string DhParamsFile;
  // As Boost.Asio numbers its methods; 18 is the general TLS method, which
  // the server limits to TLS 1.3.
  int Method = 18;
  // Answered to OpenSSL when the private key asks for it; never logged.
  std::string KeyPassPhrase;
};

restinio::asio_ns::ssl::context MakeTlsContext(const TlsConfig& tls);

}  // namespace Web::Restinio
