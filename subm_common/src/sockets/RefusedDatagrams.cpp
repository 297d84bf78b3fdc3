/*
 * Recognises oversized-datagram errors, counts them and words their log line.
 */
#include "sockets/RefusedDatagrams.h"

#include "core/SystemError.h"

namespace Network {

bool RefusedDatagrams::IsRefusal(const ErrInfo& error) { return error.GetCode() == os::kErrWsaEmsgsize; }

bool RefusedDatagrams::Take() {
  count_.fetch_add(1);
  // exchange hands back the old flag, so among racing threads one alone gets true.
  return !said_.exchange(true);
}

std::wstring RefusedDatagrams::Line(const std::wstring& who, const wchar_t* taker, const ErrInfo& error) {
  return who + L": RTP packet refused, it is longer than this " + taker + L" takes (" + error.GetText() +
         L"); later ones are only counted";
}

}  // namespace Network
