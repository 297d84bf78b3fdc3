#include <gtest/gtest.h>

#include <string>

#include "rtp/send/RtpDistort.h"

namespace {

using Network::DistortRtpCfg;
using Network::PacketPtr;

// Feeds packets numbered 1..count and writes what leaves per call: the
// numbers sent, "-" for a call that sends nothing, calls separated by " ".
std::string Feed(Network::IRtpDistort& distort, int count) {
  std::string log;
  for (int i = 1; i <= count; ++i) {
    auto packet = Network::Packet::Create(1);
    const uint8_t n = static_cast<uint8_t>(i);
    packet->Append(&n, 1);
    auto out = distort.Process(std::move(packet));
    if (!log.empty()) log += ' ';
    if (out.empty()) log += '-';
    for (size_t k = 0; k < out.size(); ++k) {
      if (k) log += ',';
      log += std::to_string(out[k]->Data()[0]);
    }
  }
  return log;
}

struct Case {
  const char* name;
  DistortRtpCfg cfg;
  int count;
  const char* expected;
};

TEST(RtpDistort, PatternsOfEachMode) {
  const Case cases[] = {
      {"drop from the start", {true, 0, 2, 0}, 9, "- - 3 - - 6 - - 9"},
      {"pass", {true, 5, 0, 0}, 4, "1 2 3 4"},
      {"drop wins over hold", {true, 1, 1, 5}, 7, "1 - 3 4 - 6 7"},
      {"drop cycle is P+1+D", {true, 2, 1, 0}, 9, "1 2 - 4 5 6 - 8 9"},
      {"hold releases in order", {true, 3, 0, 1}, 10, "1 2 3 - 4,5 6 7 8 - 9,10"},
      {"hold two", {true, 1, 0, 2}, 8, "1 - - 2,3,4 5 - - 6,7,8"},
  };
  for (const auto& c : cases) {
    auto distort = Network::RtpDistort::Create();
    distort->Init(c.cfg);
    EXPECT_EQ(Feed(*distort, c.count), c.expected) << c.name;
  }
}

TEST(RtpDistort, ForwardsEverythingBeforeInit) {
  auto distort = Network::RtpDistort::Create();
  EXPECT_EQ(Feed(*distort, 4), "1 2 3 4");
}

TEST(RtpDistort, HeldPacketsDieWithTheFilter) {
  // Under the sanitizers a held packet that outlived the filter would leak.
  auto distort = Network::RtpDistort::Create();
  distort->Init({true, 0, 0, 3});
  EXPECT_EQ(Feed(*distort, 2), "- -");
}

}  // namespace
