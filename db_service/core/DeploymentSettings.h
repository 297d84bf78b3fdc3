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
// of MiB; DBSVC_REPLY_STALL_LIMIT_SEC, whole seconds): the stall limit is
// 180 s, and the budget an eighth of the machine's physical memory (the
// machine runs more than the service), or, when the process's control
// group has a lower memory limit (a container, a service unit with
// MemoryMax=), half of what that limit leaves beyond kOwnUse for the
// service's own work (its threads, connections, queued requests and
// allocator), at least an eighth of the limit: the budget and the own work
// together stay inside the limit, and the kernel does not end the service.
// A value that is not a positive whole number is ignored.
//
// Thread affinity: none; the environment and the files are read at each
// call.

#include <cstdint>
#include <optional>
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

// What a memory limit leaves aside for the service's own work before the
// replies' budget takes half of the rest.
inline constexpr uint64_t kOwnUse = 128ull * 1024 * 1024;

struct CgroupLimit {
  uint64_t Bytes = 0;
  // The limit's file, as the process sees it ("/sys/fs/cgroup/memory/docker/
  // abc/memory.limit_in_bytes"): it names the group.
  std::string File;
};

// The lowest memory limit of the control group the process runs in and of
// the groups above it, read from the files under `root` ("/" on the running
// system): /proc/self/cgroup names the group, whose cgroup v2 "memory.max"
// is under sys/fs/cgroup and cgroup v1 "memory.limit_in_bytes" under
// sys/fs/cgroup/memory. Absent when no group has a limit ("max"), the
// files are not there or hold no number.
std::optional<CgroupLimit> CgroupMemoryLimit(const std::string& root = "/");

struct DeployedReplyLimits {
  Web::Restinio::ReplyLimits Limits;
  // Where the budget came from, for the start line: "DBSVC_REPLY_BUDGET_MB",
  // "an eighth of the machine's memory", or the limit and its file: "half
  // of what the memory limit of 512 MiB (/sys/fs/cgroup/memory.max) leaves
  // beyond 128 MiB" or "an eighth of the memory limit of 128 MiB (...)".
  std::wstring BudgetFrom;
};

// The bounds as the header says; `root` as for CgroupMemoryLimit.
DeployedReplyLimits ReplyLimitsOfThisMachine(const std::string& root = "/");

}  // namespace DbService
