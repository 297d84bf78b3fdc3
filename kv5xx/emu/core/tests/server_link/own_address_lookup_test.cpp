// The panel's own address written as a host name, looked up by a name
// server that takes seconds to answer: a stand-in of our own in the
// system's place (Network::SetHostLookup), so nothing leaves the machine.
// Every attempt looks the name up anew; the lookups hold up the server
// client's dialling, never a handler of the brain.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ServerLinkFixture.h"
#include "ServerPeer.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/EmuNetConfig.h"
#include "sockets/SockAddr.h"

namespace {

using namespace std::chrono_literals;
using EmuTest::ServerPeer;
using Kv5xx::EmuNetConfig;

constexpr const char* kOwnName = "panel-own.lan";

// Holds every lookup of kOwnName until the test lets it answer 127.0.0.1;
// dotted addresses go to the system's resolver (they ask no name server),
// any other name is refused. In the system's place while it lives.
class HeldNameServer {
 public:
  HeldNameServer() {
    Network::SetHostLookup([this](const std::string& host, in_addr& address) { return Lookup(host, address); });
  }
  ~HeldNameServer() {
    Network::SetHostLookup(nullptr);
    AnswerAll();
  }
  HeldNameServer(const HeldNameServer&) = delete;
  HeldNameServer& operator=(const HeldNameServer&) = delete;

  // Waits until a lookup of the name is held.
  bool WaitHeld(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return held_ > 0; });
  }
  // Every lookup answers at once from now on (the lookup held too).
  void AnswerAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Lets the lookup held answer.
  void Answer() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++answers_;
    changed_.notify_all();
  }

 private:
  int Lookup(const std::string& host, in_addr& address) {
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) return Network::SystemHostLookup(host, address);
    if (host != kOwnName) return EAI_NONAME;
    std::unique_lock<std::mutex> lock(mutex_);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || answers_ > 0; });
    if (answers_ > 0) --answers_;
    --held_;
    return inet_pton(AF_INET, "127.0.0.1", &address) == 1 ? 0 : EAI_FAIL;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  int answers_ = 0;
  bool open_ = false;
};

class OwnAddressLookup : public EmuTest::ServerLinkTest {};

TEST_F(OwnAddressLookup, ALookupThatTakesSecondsHoldsNoBrainHandler) {
  HeldNameServer names;
  // Closes after every login: the panel dials again and again, and each
  // attempt looks its own address up.
  ServerPeer::Options closing;
  closing.closeOnLogin = true;
  ServerPeer server(closing);
  ASSERT_TRUE(server.Start().IsOk());
  StartBrain([&](EmuNetConfig& net) {
    EmuTest::UseLoopbackServers(net, server.Port());
    net.IpAddrMain = cmn::Utf8ToWide(kOwnName);
  });
  brain_->GetServerClient()->SetRetryPeriodMs(200);
  SwitchOn(true);

  for (int lookup = 0; lookup < 4; ++lookup) {
    SCOPED_TRACE(lookup);
    ASSERT_TRUE(names.WaitHeld(20s));
    // A handler given to the brain now runs while the lookup is held.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    brain_->DoVoidFuncAsync([ran] { *ran = true; });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!*ran && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    const bool ranWhileHeld = *ran;
    names.Answer();
    EXPECT_TRUE(ranWhileHeld) << "the brain waited for the name server";
  }
  EXPECT_GE(server.Accepted(), 2u) << "the panel dialled from the address the lookups found";
  // The switch-off ends the client's thread, which may be in a lookup.
  names.AnswerAll();
  SwitchOn(false);
}

}  // namespace
