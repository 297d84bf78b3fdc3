/*
 * Checks the tables that turn sync scheme and resampler numbers into names and back. Each known
 * pair is tried in both directions, then values and names outside the tables. An unknown number
 * gives an empty name and an unknown name gives 0, which is itself a valid entry in both tables,
 * so a caller cannot tell a failed read from that entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "sockets/RtpSyncNames.h"

namespace {

TEST(RtpSyncNames, SyncSchemesBothWays) {
  const struct {
    uint32_t value;
    const wchar_t* name;
  } rows[] = {{0, L"NoSync"}, {1, L"Channels"}, {2, L"PtpOff"}, {6, L"PtpOn"}, {10, L"PtpOff_KV5XX"}};
  for (const auto& row : rows) {
    EXPECT_EQ(Network::SyncSchemeToStr(row.value), row.name) << row.value;
    EXPECT_EQ(Network::StrToSyncScheme(row.name), row.value) << row.value;
  }
  // The scheme numbers have gaps, so 3 is unknown although it lies between valid ones.
  EXPECT_EQ(Network::SyncSchemeToStr(3), L"");
  EXPECT_EQ(Network::SyncSchemeToStr(0xFFFFFFFF), L"");
  EXPECT_EQ(Network::StrToSyncScheme(L"ptpon"), 0u);
  EXPECT_EQ(Network::StrToSyncScheme(L""), 0u);
}

TEST(RtpSyncNames, ResamplerTypesBothWaysWithDefaultReadAsBez6) {
  const struct {
    int32_t value;
    const wchar_t* name;
  } rows[] = {{-1, L"None"}, {0, L"Lin"}, {1, L"Bez2"}, {2, L"Bez3"}, {3, L"Chb44"},
              {4, L"Bez3f"}, {5, L"Bez6"}, {6, L"Lg6"},  {7, L"Soxr"}};
  for (const auto& row : rows) {
    EXPECT_EQ(Network::ResamplerTypeToStr(row.value), row.name) << row.value;
    EXPECT_EQ(Network::StrToResamplerType(row.name), row.value) << row.value;
  }
  const struct {
    const wchar_t* name;
    // "Default" is accepted only when reading: it gives 5, which is written back as "Bez6". Names
    // must match exactly, in case and without extra blanks; anything else becomes 0, the value of
    // "Lin", not the -1 of "None".
    int32_t value;
  } reads[] = {{L"Default", 5}, {L"bez6", 0}, {L"default", 0}, {L"BEZ6", 0}, {L"Bez6 ", 0}, {L"", 0}};
  for (const auto& read : reads) EXPECT_EQ(Network::StrToResamplerType(read.name), read.value) << read.value;
  EXPECT_EQ(Network::ResamplerTypeToStr(8), L"");
  EXPECT_EQ(Network::ResamplerTypeToStr(-2), L"");
}

}  // namespace
