#pragma once
// One row of a message table: a JSON text in, the message the application
// factory builds for its "msg" reads it, its fields are checked, and it is
// written out again.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "JsonTestUtil.h"
#include "vastrel_common/json/JsonMsgFactory.h"
#include "vastrel_core/json/CoreEnums.h"
#include "vastrel_core/json/CoreMessages.h"

namespace msg_test {

struct MessageRow {
  const char* name;
  std::wstring in;          // the whole message
  const char* error;        // the reading's failure text, or null
  std::function<void(Network::JsonMsg&)> check;  // may be empty
  std::wstring out;         // the written message; empty: nothing compared
};

// Fills what "login" and "connect" must carry to be read back at all (a
// peer, its type and channels; the RTP port and sampling rate); other
// messages are left as they are.
inline void MakeUsable(Network::JsonMsg& msg) {
  if (auto* login = dynamic_cast<Network::Vastrel::Core::JsonMsgBasicLogin*>(&msg)) {
    login->peerId = L"p";
    login->peerType = Vastrel::Core::DeviceType::KV511;
    login->numChans = 1;
  }
  if (auto* connect = dynamic_cast<Network::Vastrel::Core::JsonMsgBasicConnect*>(&msg)) {
    connect->rtpPort = 5004;
    connect->samplingRate = 48000;
  }
}

// The message's class, for the checks.
template <class M>
M& As(Network::JsonMsg& msg) {
  M* typed = dynamic_cast<M*>(&msg);
  if (typed == nullptr) throw std::runtime_error("the factory built another class");
  return *typed;
}

inline void RunRows(std::initializer_list<MessageRow> rows) {
  for (const MessageRow& row : rows) {
    SCOPED_TRACE(row.name);
    const JSON::Value in = Json(row.in);
    const std::wstring type = in.Get<std::wstring>(L"msg", std::wstring());
    std::unique_ptr<Network::JsonMsg> msg(Network::Vastrel::JsonMsgFactory::Instance().Create(type));
    ASSERT_TRUE(msg) << Utf8(type);
    ErrInfo read = msg->Deserialize(in);
    if (row.error != nullptr) {
      EXPECT_FALSE(read.IsOk());
      EXPECT_EQ(Utf8(read.GetText()), row.error);
    } else {
      EXPECT_TRUE(read.IsOk()) << Utf8(read.ToString());
    }
    read.SetChecked();
    if (row.check) row.check(*msg);
    if (row.out.empty()) continue;
    JSON::Value out;
    ASSERT_TRUE(msg->Serialize(out).IsOk());
    EXPECT_EQ(Canonical(out), Canonical(row.out));
  }
}

}  // namespace msg_test
