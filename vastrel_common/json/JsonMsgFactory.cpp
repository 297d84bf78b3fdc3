#include "vastrel_common/json/JsonMsgFactory.h"

#include <iterator>

#include "vastrel_core/json/CoreMessages.h"

namespace Network::Vastrel {
namespace {

template <class M>
JsonMsg* Make() {
  return new M();
}

struct Row {
  const wchar_t* type;
  JsonMsg* (*create)();
};

// The type names of the set with the class each builds, in the order of
// comparison.
const Row kRows[] = {
    {L"server_mode", &Make<Core::JsonMsgServerMode>},
    {L"connections_state", &Make<Core::JsonMsgConnectState>},
};

}  // namespace

JsonMsg* JsonMsgFactory::Create(const std::wstring& type) {
  for (const Row& row : kRows) {
    if (type == row.type) return row.create();
  }
  return nullptr;
}

JsonMsgFactory& JsonMsgFactory::Instance() {
  static JsonMsgFactory factory;
  return factory;
}

std::vector<std::wstring> JsonMsgFactory::TypeNames() {
  std::vector<std::wstring> names;
  names.reserve(std::size(kRows));
  for (const Row& row : kRows) names.emplace_back(row.type);
  return names;
}

}  // namespace Network::Vastrel
