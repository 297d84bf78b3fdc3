#pragma once
// Settings that a deployment supplies from outside the key storage: the
// database account's password written into a configuration record made
// when none is stored, and the pass phrase of the HTTPS listeners' private
// key. Each is read from the process environment when it is set there
// (DBSVC_DEFAULT_DB_PASSWORD, DBSVC_TLS_KEY_PASSPHRASE) and has the shipped
// default otherwise; a deployment should change both. Neither value is ever
// written to the debug log.
//
// The bounds of the replies in flight (ReplyDrain.h) come from the machine
// unless the environment gives them (DBSVC_REPLY_BUDGET_MB, a whole number
// of MiB; DBSVC_REPLY_STALL_LIMIT_SEC, whole seconds): the budget is an
// eighth of the physical memory, the stall limit 180 s. A value that is not
// a positive whole number is ignored.
//
// Thread affinity: none; the environment is read at each call.

#include <string>

#include "db_service/core/ReplyDrain.h"

namespace DbService {

inline constexpr char kDefaultDatabasePasswordVariable[] = "DBSVC_DEFAULT_DB_PASSWORD";
inline constexpr char kTlsKeyPassPhraseVariable[] = "DBSVC_TLS_KEY_PASSPHRASE";
inline constexpr char kReplyBudgetVariable[] = "DBSVC_REPLY_BUDGET_MB";
inline constexpr char kReplyStallLimitVariable[] = "DBSVC_REPLY_STALL_LIMIT_SEC";

// The PostgreSQL server's default superuser name.
std::wstring DefaultDatabaseUser();
std::wstring DefaultDatabasePassword();
std::string TlsKeyPassPhrase();
Web::Restinio::ReplyLimits ReplyLimitsOfThisMachine();

}  // namespace DbService
