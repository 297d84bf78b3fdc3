#pragma once
// Running a storage call on the storage's own thread and waiting for it: the
// common part of KeyStorageProxy and of KeyStorageSelfCheck's wrong-thread
// path.

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/ErrInfo.h"

namespace Storage {

// Runs `fn` on the storage's thread and returns when it has run; false when
// it did not start in time, in which case it never runs. An exception thrown
// by `fn` reaches the caller.
using CallRunner = std::function<bool(const std::function<void()>&)>;

// Thrown by a storage call that had to wait for the storage's thread and did
// not get its reply in time: the call was not carried out, and there is no
// result that could stand for it.
class ReplyTimeoutError : public ErrException {
 public:
  ReplyTimeoutError() : ErrException("Reply timeout") {}
};

namespace detail {

// Calls f(storage) through `runner` and returns its result. The runner's
// promise (false: never ran, and never will) lets `f` refer to the caller's
// arguments.
template <class S, class F>
auto RunStorageCall(const CallRunner& runner, S& storage, F&& f) -> decltype(f(storage)) {
  using R = decltype(f(storage));
  if constexpr (std::is_void_v<R>) {
    if (!runner([&] { f(storage); })) throw ReplyTimeoutError();
  } else {
    std::optional<R> result;
    if (!runner([&] { result.emplace(f(storage)); })) throw ReplyTimeoutError();
    return std::move(*result);
  }
}

}  // namespace detail
}  // namespace Storage
