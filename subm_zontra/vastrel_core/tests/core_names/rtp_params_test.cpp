// The RTP queue, stretch-buffer and synchronisation records: JSON in, fields,
// JSON out.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "vastrel_core/json/RtpQueueParams.h"

namespace {

namespace vc = Vastrel::Core;
using msg_test::Canonical;
using msg_test::Json;
using msg_test::Utf8;
using Network::ResamplerType;
using Network::RtpIoSyncParams;
using Network::RtpQueueParams;
using Network::StretchBufferType;
using Network::SyncScheme;

// Each row checks the fields and then the text written from them, so an error in reading cannot
// hide behind a matching one in writing.
TEST(RtpQueueParams, JsonInFieldsJsonOut) {
  struct Row {
    const char* name;
    const wchar_t* in;
    uint32_t recvDelayMax;
    uint32_t recvDelay;
    StretchBufferType type;
    const wchar_t* args;
    const wchar_t* out;
  };
  // A delay that is negative or text is passed over, so -1 and "20" leave 30 and 15. Type names
  // are case-sensitive: "soxr" is unknown and gives Default, while "Soxr" is found. Args that are
  // not text, such as 7, read as empty.
  const Row rows[] = {
      {"empty object keeps the record's delays", L"{}", 30, 15, StretchBufferType::Default, L"",
       L"{\"RecvDelayMax\":30,\"RecvDelay\":15,\"StretchBufferParams\":{\"Type\":\"Default\",\"Args\":\"\"}}"},
      {"all keys", L"{\"RecvDelayMax\":90,\"RecvDelay\":40,\"StretchBufferParams\":{\"Type\":\"Soxr\",\"Args\":\"q=1\"}}",
       90, 40, StretchBufferType::Soxr, L"q=1",
       L"{\"RecvDelayMax\":90,\"RecvDelay\":40,\"StretchBufferParams\":{\"Type\":\"Soxr\",\"Args\":\"q=1\"}}"},
      {"DD", L"{\"StretchBufferParams\":{\"Type\":\"DD\"}}", 30, 15, StretchBufferType::DD, L"",
       L"{\"RecvDelayMax\":30,\"RecvDelay\":15,\"StretchBufferParams\":{\"Type\":\"DD\",\"Args\":\"\"}}"},
      {"Channels", L"{\"StretchBufferParams\":{\"Type\":\"Channels\"}}", 30, 15, StretchBufferType::Channels, L"",
       L"{\"RecvDelayMax\":30,\"RecvDelay\":15,\"StretchBufferParams\":{\"Type\":\"Channels\",\"Args\":\"\"}}"},
      {"unreadable delays keep the record's, unknown type is Default",
       L"{\"RecvDelayMax\":-1,\"RecvDelay\":\"20\",\"StretchBufferParams\":{\"Type\":\"soxr\",\"Args\":7}}", 30, 15,
       StretchBufferType::Default, L"",
       L"{\"RecvDelayMax\":30,\"RecvDelay\":15,\"StretchBufferParams\":{\"Type\":\"Default\",\"Args\":\"\"}}"},
      {"stretch buffer not an object", L"{\"StretchBufferParams\":3}", 30, 15, StretchBufferType::Default, L"",
       L"{\"RecvDelayMax\":30,\"RecvDelay\":15,\"StretchBufferParams\":{\"Type\":\"Default\",\"Args\":\"\"}}"},
  };
  for (const Row& row : rows) {
    // A new record for each row, because unread delays keep what the record held; a shared one
    // would carry 90 and 40 from the second row into the third.
    RtpQueueParams params;
    EXPECT_TRUE(vc::DeserializeRtpQueueParams(params, Json(row.in))) << row.name;
    EXPECT_EQ(params.recvDelayMax, row.recvDelayMax) << row.name;
    EXPECT_EQ(params.recvDelay, row.recvDelay) << row.name;
    EXPECT_EQ(params.stretchBufferParams.type, row.type) << row.name;
    EXPECT_EQ(Utf8(params.stretchBufferParams.args), Utf8(row.args)) << row.name;
    JSON::Value out;
    EXPECT_TRUE(vc::SerializeRtpQueueParams(params, out));
    EXPECT_EQ(Canonical(out), Canonical(row.out)) << row.name;
  }
}

TEST(RtpQueueParams, EqualityLeavesOutTheTwoExtraValues) {
  RtpQueueParams a;
  RtpQueueParams b;
  // Only the extra values differ at this point, so equality here shows that the comparison passes
  // over them.
  b.extra1 = 7;
  b.extra2 = 9;
  EXPECT_TRUE(a == b);
  a.stretchBufferParams.args = L"Quality";
  b.stretchBufferParams.args = L"quality";
  EXPECT_TRUE(a != b);
  // Each difference is undone before the next is made, so every check rests on one field: here the
  // args match again and only recvDelay, 16 against the default 15, differs.
  b.stretchBufferParams.args = L"Quality";
  b.recvDelay = 16;
  EXPECT_TRUE(a != b);
  b.recvDelay = a.recvDelay;
  b.stretchBufferParams.type = StretchBufferType::Bypass;
  EXPECT_FALSE(a == b);
}

TEST(RtpIoSyncParams, JsonInFieldsJsonOut) {
  struct Row {
    const wchar_t* in;
    SyncScheme scheme;
    ResamplerType resampler;
    const wchar_t* out;
  };
  // A name in the wrong case, "ptpon", falls back to NoSync. The number 5 gives None although the
  // text "Default" stands for that value, so a number is not taken in place of a name.
  const Row rows[] = {
      {L"{}", SyncScheme::NoSync, ResamplerType::None, L"{\"Scheme\":\"NoSync\",\"ResamplerType\":\"None\"}"},
      {L"{\"Scheme\":\"PtpOn\",\"ResamplerType\":\"Lg6\"}", SyncScheme::PtpOn, ResamplerType::Lg6,
       L"{\"Scheme\":\"PtpOn\",\"ResamplerType\":\"Lg6\"}"},
      // "Default" reads as 5, which is written "Bez6".
      {L"{\"Scheme\":\"PtpOff_KV5XX\",\"ResamplerType\":\"Default\"}", SyncScheme::PtpOff_KV5XX, ResamplerType::Bez6,
       L"{\"Scheme\":\"PtpOff_KV5XX\",\"ResamplerType\":\"Bez6\"}"},
      {L"{\"Scheme\":\"ptpon\",\"ResamplerType\":5}", SyncScheme::NoSync, ResamplerType::None,
       L"{\"Scheme\":\"NoSync\",\"ResamplerType\":\"None\"}"},
  };
  for (const Row& row : rows) {
    // No row expects these starting values, so the {} row proves that missing keys reset both
    // fields to NoSync and None, unlike the delays of RtpQueueParams, which are kept.
    RtpIoSyncParams params{SyncScheme::Channels, ResamplerType::Soxr};
    EXPECT_TRUE(vc::DeserializeRtpIoSyncParams(params, Json(row.in))) << Utf8(row.in);
    EXPECT_EQ(params.scheme, row.scheme) << Utf8(row.in);
    EXPECT_EQ(params.resamplerType, row.resampler) << Utf8(row.in);
    JSON::Value out;
    vc::SerializeRtpIoSyncParams(params, out);
    EXPECT_EQ(Canonical(out), Canonical(row.out)) << Utf8(row.in);
  }
  // A value without a name is written as the empty text.
  JSON::Value out;
  vc::SerializeRtpIoSyncParams({SyncScheme(3), ResamplerType(9)}, out);
  EXPECT_EQ(Canonical(out), Canonical(L"{\"Scheme\":\"\",\"ResamplerType\":\"\"}"));
}

}  // namespace
