#pragma once
// Network::Vastrel::JsonMsgFactory: the factory that the JSON transport asks
// for a message object when a frame of the application message set arrives.
// It compares the type name exactly (whole text, case-sensitive) with the
// names of its table, in the table's order, and builds the first match with
// its default constructor; an unknown name gives null and the transport
// drops the frame. The common messages ("idle", "ping", "ack", "attach",
// "error", "ok", "metrics", "get_metrics") never reach it.
//
// Life cycle: one constant instance for the life of the process (Instance);
// the server client hands it to its JSON endpoint.
//
// Thread affinity: Create keeps no state and may be called from any thread.

#include <string>
#include <vector>

#include "json/transport/JsonMsg.h"

namespace Network::Vastrel {

class JsonMsgFactory : public IJsonMsgFactory {
 public:
  // A new message of that type, owned by the caller, or null.
  JsonMsg* Create(const std::wstring& type) override;

  static JsonMsgFactory& Instance();
  // The type names it makes, in the order Create compares them.
  static std::vector<std::wstring> TypeNames();
};

}  // namespace Network::Vastrel
