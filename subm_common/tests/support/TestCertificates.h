#pragma once
// Certificates that TLS tests make for themselves at run time: a self-signed
// RSA 2048 / SHA-256 server certificate naming 127.0.0.1 (and "localhost"),
// written as certs/json/server.pem and server.key under a folder the test
// owns. The certificate is also the CA a client can trust. Header-only.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace TestSupport {

struct TestCertificate {
  std::string certPath;
  std::string keyPath;
};

namespace detail {

inline bool WriteCertificateFiles(EVP_PKEY* key, X509* cert, const std::string& certPath, const std::string& keyPath) {
  FILE* c = std::fopen(certPath.c_str(), "wb");
  if (!c) return false;
  const bool certOk = PEM_write_X509(c, cert) == 1;
  std::fclose(c);
  FILE* k = std::fopen(keyPath.c_str(), "wb");
  if (!k) return false;
  const bool keyOk = PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(k);
  return certOk && keyOk;
}

inline X509* MakeSelfSigned(EVP_PKEY* key, const char* commonName) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 365);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  const char* const extensions[][2] = {{"basicConstraints", "critical,CA:TRUE"},
                                       {"subjectAltName", "IP:127.0.0.1,DNS:localhost"},
                                       {"keyUsage", "digitalSignature,keyEncipherment,keyCertSign"}};
  for (const auto& e : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, e[0], e[1]);
    if (ext) {
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
  }
  X509_sign(cert, key, EVP_sha256());
  return cert;
}

}  // namespace detail

// Writes <folder>/certs/json/server.pem and server.key. With `mismatchedKey`
// the key file holds a different key than the certificate.
inline TestCertificate MakeServerCertificate(const std::string& folder, bool mismatchedKey = false) {
  const std::filesystem::path dir = std::filesystem::path(folder) / "certs" / "json";
  std::filesystem::create_directories(dir);
  TestCertificate out{(dir / "server.pem").string(), (dir / "server.key").string()};
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = detail::MakeSelfSigned(key, "127.0.0.1");
  EVP_PKEY* written = key;
  EVP_PKEY* other = nullptr;
  if (mismatchedKey) {
    other = EVP_RSA_gen(2048);
    written = other;
  }
  detail::WriteCertificateFiles(written, cert, out.certPath, out.keyPath);
  X509_free(cert);
  EVP_PKEY_free(key);
  if (other) EVP_PKEY_free(other);
  return out;
}

}  // namespace TestSupport
