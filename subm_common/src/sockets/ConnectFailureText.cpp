/*
 * Words a failed connect for the log, choosing between a refusal and a general failure with its
 * reason.
 */
#include "sockets/ConnectFailureText.h"

#include "core/FormatW.h"
#include "core/SystemError.h"

namespace Network {

std::wstring ConnectFailureText(const std::wstring& address, int systemError, const std::wstring& otherText,
                                const wchar_t* peer) {
  // Only a refusal names the peer kind; other codes, 0 included, fall through to the general
  // wording.
  if (systemError == os::kErrWsaEconnrefused) {
    return cmn::FormatW(L"Connection to %ls refused: no %ls listens there", address, peer);
  }
  const std::wstring why = systemError != 0 ? os::GetSystemErrorText(systemError) : otherText;
  return cmn::FormatW(L"Connection to %ls failed: %ls", address, why);
}

}  // namespace Network
