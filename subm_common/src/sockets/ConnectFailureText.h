#pragma once
// The words of a link that keeps dialling a peer whose connect fails:
// "Connection to <address> refused: no <peer> listens there" when nothing
// listens at the address, else "Connection to <address> failed: <why>"
// (the system's text of the code, or `otherText` for a failure that has
// no code). The front-panel link and the server client write it at the
// pace of repeated failures.
//
// Thread affinity: none.

#include <string>

namespace Network {

// `systemError`: the failure's system code (Windows numbering), 0 when it
// has none.
std::wstring ConnectFailureText(const std::wstring& address, int systemError, const std::wstring& otherText,
                                const wchar_t* peer);

}  // namespace Network
