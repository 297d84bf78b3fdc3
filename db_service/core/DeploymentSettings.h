#pragma once
// Settings that a deployment supplies from outside the key storage: the
// database account's password written into a configuration record made
// when none is stored, and the pass phrase of the HTTPS listeners' private
// key. Each is read from the process environment when it is set there
// (DBSVC_DEFAULT_DB_PASSWORD, DBSVC_TLS_KEY_PASSPHRASE) and has the shipped
// default otherwise; a deployment should change both. Neither value is ever
// written to the debug log.
//
// Thread affinity: none; the environment is read at each call.

#include <string>

namespace DbService {

inline constexpr char kDefaultDatabasePasswordVariable[] = "DBSVC_DEFAULT_DB_PASSWORD";
inline constexpr char kTlsKeyPassPhraseVariable[] = "DBSVC_TLS_KEY_PASSPHRASE";

// The PostgreSQL server's default superuser name.
std::wstring DefaultDatabaseUser();
std::wstring DefaultDatabasePassword();
std::string TlsKeyPassPhrase();

}  // namespace DbService
