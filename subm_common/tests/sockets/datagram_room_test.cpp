// What a datagram receiver keeps room for, and how its refusals of longer
// datagrams are counted and said.

#include <gtest/gtest.h>

#include "core/SystemError.h"
#include "sockets/IUdpSock.h"
#include "sockets/RefusedDatagrams.h"

namespace {

// The room is the wanted size held between two limits. 1472 is a 1500-byte Ethernet payload less
// 20 bytes of IPv4 and 8 of UDP header; 65507 is 65535 less the same 28. The last row needs the
// limit applied before the value is narrowed: 2 to the power 40 cut to 32 bits would be 0 and give
// 1472.
TEST(DatagramRoom, OneEthernetFrameToTheLargestDatagram) {
  const struct Row {
    uint64_t bytes;
    uint32_t room;
  } rows[] = {{0, 1472}, {1471, 1472}, {1472, 1472}, {1473, 1473}, {1932, 1932},
              {65507, 65507}, {65508, 65507}, {uint64_t(1) << 40, 65507}};
  for (const Row& row : rows) EXPECT_EQ(Network::DatagramRoomFor(row.bytes), row.room) << row.bytes;
}

TEST(RefusedDatagrams, EachIsCountedTheFirstSinceRearmIsSaid) {
  ErrInfo tooLong = ERRINFO_HERE();
  tooLong.SetSysError(os::kErrWsaEmsgsize, L"recv failed: a datagram of 2000 bytes is longer than the 1472-byte "
                                           L"receive buffer");
  ErrInfo other = ERRINFO_HERE();
  other.SetSysError(os::kErrWsaEmsgsize + 1, L"something else");
  EXPECT_TRUE(Network::RefusedDatagrams::IsRefusal(tooLong));
  EXPECT_FALSE(Network::RefusedDatagrams::IsRefusal(other));
  // An error object with no system error set is no refusal either.
  EXPECT_FALSE(Network::RefusedDatagrams::IsRefusal(ERRINFO_HERE()));

  Network::RefusedDatagrams refused;
  // Take counts on every call but returns true just once until Rearm, so the caller logs one line
  // and not one per datagram.
  EXPECT_TRUE(refused.Take());
  EXPECT_FALSE(refused.Take());
  EXPECT_FALSE(refused.Take());
  EXPECT_EQ(refused.Count(), 3u);
  refused.Rearm();
  EXPECT_TRUE(refused.Take()) << "said again after Rearm";
  EXPECT_EQ(refused.Count(), 4u) << "the count goes on";

  EXPECT_EQ(Network::RefusedDatagrams::Line(L"rx.Receiver", L"stream", tooLong),
            L"rx.Receiver: RTP packet refused, it is longer than this stream takes (recv failed: a datagram of 2000 "
            L"bytes is longer than the 1472-byte receive buffer); later ones are only counted");
  tooLong.SetChecked();
  other.SetChecked();
}

}  // namespace
