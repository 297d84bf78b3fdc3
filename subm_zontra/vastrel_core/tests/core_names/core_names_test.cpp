// The core name tables both ways, their defaults, the device-type rules and
// the packet-pipe stream names.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "vastrel_core/json/CoreEnums.h"
#include "vastrel_core/json/CoreJson.h"
#include "vastrel_core/json/RtpSync.h"

namespace {

namespace vc = Vastrel::Core;
using msg_test::ExpectNames;
using msg_test::Utf8;
using vc::DeviceType;
using Network::ResamplerType;
using Network::SyncScheme;

// Pins each number to its text in both directions. The empty value passed to NameTableOf only
// selects the table by its type. Renumbering or renaming an entry breaks this test, which is why
// the numbers are written out and not taken from the enums.
TEST(CoreNames, EveryTableMapsBothWays) {
  ExpectNames(vc::NameTableOf(DeviceType{}),
              {{0, L"None"},     {1, L"KV514"},    {2, L"KV517"},    {3, L"Desktop"},  {4, L"KV511"},
               {5, L"KV512"},    {6, L"KV513"},    {7, L"KV513QR"},  {8, L"KV515"},    {9, L"KV516"},
               {10, L"KV516N"},  {11, L"KV516N2"}, {12, L"KV518"},   {13, L"KV520"},   {14, L"KV522"},
               {15, L"KV526"},   {16, L"KV526Z"},  {17, L"KV530"},   {18, L"KV534"},   {19, L"KV550"},
               {20, L"KV550W"},  {21, L"KV542"},   {22, L"SipProxy"}, {23, L"Trunk"},  {24, L"Ingest"},
               {25, L"Virtual"}, {26, L"DECT"},    {27, L"ZONTRA"}});
  ExpectNames(vc::NameTableOf(vc::ServiceType{}),
              {{0, L"Undefined"}, {1, L"Logging"}, {2, L"Generator"}, {3, L"RtpProxy"}, {4, L"SharedMem"},
               {5, L"Aes67"}, {6, L"SysAudio"}, {7, L"Vastrel"}, {8, L"HttpStreamer"}, {9, L"VoiceRecognition"},
               {10, L"Meter"}});
  ExpectNames(vc::NameTableOf(vc::OsType{}), {{0, L"Undefined"}, {1, L"Windows"}, {2, L"Linux"}, {3, L"FreeBSD"},
                                              {4, L"macOS"}, {5, L"iOS"}, {6, L"Android"}});
  ExpectNames(vc::NameTableOf(vc::StreamingProtocol{}), {{0, L"RtpOverUdp"}, {1, L"RtpOverTcp"}});
  ExpectNames(vc::NameTableOf(vc::ConnectionState{}), {{0, L"Disconnected"}, {1, L"Connected"}, {2, L"NotConfigured"}});
  // The numbering has a hole: 11 has no name, and NotSet sits at 255.
  ExpectNames(vc::NameTableOf(vc::TestMode{}),
              {{0, L"Off"}, {1, L"Tone"}, {2, L"Loop"}, {3, L"LoopAndTone"}, {4, L"LoopBack"}, {5, L"Tone2"},
               {6, L"LoopAndTone2"}, {7, L"ToneServer"}, {8, L"Tone2Server"}, {9, L"ToneAll"}, {10, L"Tone2All"},
               {255, L"NotSet"}, {12, L"PlayAudioFile"}});
  // The values 0 to 10 make eleven names, and 12 and 255 bring the count to 13. The count catches
  // an added entry that the list above does not mention.
  EXPECT_EQ(vc::NameTableOf(vc::TestMode{}).Names().size(), 13u);
  ExpectNames(Network::NameTableOf(Network::ProtocolVersion{}), {{0, L"Legacy"}, {1, L"Ver1"}});
  // Two entries only: the second names MinVersion and MaxVersion must not appear in the table.
  EXPECT_EQ(Network::NameTableOf(Network::ProtocolVersion{}).Values().size(), 2u);
  // The values are not consecutive, so a scheme cannot be used as an index or checked by a simple
  // range.
  ExpectNames(Network::NameTableOf(SyncScheme{}),
              {{0, L"NoSync"}, {1, L"Channels"}, {2, L"PtpOff"}, {6, L"PtpOn"}, {10, L"PtpOff_KV5XX"}});
  // None is -1 here, and 0 is a real resampler, Lin. A zeroed value therefore does not mean "no
  // resampler".
  ExpectNames(Network::NameTableOf(ResamplerType{}), {{-1, L"None"}, {0, L"Lin"}, {1, L"Bez2"}, {2, L"Bez3"},
                                                      {3, L"Chb44"}, {4, L"Bez3f"}, {5, L"Bez6"}, {6, L"Lg6"},
                                                      {7, L"Soxr"}});
  ExpectNames(Network::NameTableOf(Network::StretchBufferType{}),
              {{0, L"Default"}, {1, L"DD"}, {2, L"Soxr"}, {3, L"Bypass"}, {4, L"Channels"}});
}

// Values without a name and names outside a table, through the named lookups.
TEST(CoreNames, DefaultsOfValuesAndNamesOutsideTheTables) {
  // The lookup runs while the table is being built, so `got` already holds its result.
  struct Row {
    const char* what;
    std::wstring got;
    const wchar_t* expected;
  };
  // Most numbers without a name give an empty text. The named lookups for device type and
  // connection state differ: they answer None and NotConfigured. Several rows use the first number
  // past the table, such as 28 after 27.
  const Row names[] = {
      {"device type 28", vc::DeviceTypeToStr(DeviceType(28)), L"None"},
      {"device type -1", vc::DeviceTypeToStr(DeviceType(-1)), L"None"},
      {"service type 11", vc::ServiceTypeToStr(vc::ServiceType(11)), L""},
      {"os 7", vc::OsTypeToStr(vc::OsType(7)), L""},
      {"streaming protocol 2", vc::StreamingProtocolToStr(vc::StreamingProtocol(2)), L""},
      {"connection state 7", vc::ConnectionStateToStr(vc::ConnectionState(7)), L"NotConfigured"},
      {"sync scheme 3", Network::SyncSchemeToStr(3), L""},
      {"resampler 8", Network::ResamplerTypeToStr(8), L""},
      {"stretch buffer 5", Network::StretchBufferTypeToStr(Network::StretchBufferType(5)), L""},
      {"test mode 11", vc::ToName(vc::TestMode(11)), L""},
      {"protocol version 2", vc::ToName(Network::ProtocolVersion(2)), L""},
  };
  for (const Row& row : names) EXPECT_EQ(Utf8(row.got), Utf8(row.expected)) << row.what;

  // Results are widened to int64_t so that enums of different types fit into one table.
  struct ValueRow {
    const char* what;
    int64_t got;
    int64_t expected;
  };
  // Names are matched by exact case and are not trimmed. A miss mostly gives 0, but a connection
  // state gives 2, which is NotConfigured, and for a resampler 0 means Lin and not None. The
  // fallback 7 in the last rows is neither 0 nor 1, so a hit on a second name could not go
  // unnoticed.
  const ValueRow values[] = {
      {"kv511 in lower case", int64_t(vc::StrToDeviceType(L"kv511")), 0},
      {"Kv511", int64_t(vc::StrToDeviceType(L"Kv511")), 0},
      {"KV511 with a blank", int64_t(vc::StrToDeviceType(L"KV511 ")), 0},
      {"empty device type", int64_t(vc::StrToDeviceType(L"")), 0},
      {"unknown service type", int64_t(vc::StrToServiceType(L"logging")), 0},
      {"unknown os", int64_t(vc::StrToOsType(L"linux")), 0},
      {"unknown streaming protocol", int64_t(vc::StrToStreamingProtocol(L"rtpovertcp")), 0},
      {"connected in lower case", int64_t(vc::StrToConnectionState(L"connected")), 2},
      {"empty connection state", int64_t(vc::StrToConnectionState(L"")), 2},
      {"unknown sync scheme", int64_t(Network::StrToSyncScheme(L"PTPON")), 0},
      // 5 is written "Bez6" and also read from "Default".
      {"resampler Default", int64_t(Network::StrToResamplerType(L"Default")), 5},
      {"unknown resampler", int64_t(Network::StrToResamplerType(L"bez6")), 0},
      {"unknown stretch buffer", int64_t(Network::StrToStretchBufferType(L"soxr")), 0},
      {"test mode in lower case", int64_t(vc::FromName<vc::TestMode>(L"notset")), 0},
      // Second names of 0 and 1: neither written nor read.
      {"MinVersion", int64_t(vc::FromName<Network::ProtocolVersion>(L"MinVersion", Network::ProtocolVersion(7))), 7},
      {"MaxVersion", int64_t(vc::FromName<Network::ProtocolVersion>(L"MaxVersion", Network::ProtocolVersion(7))), 7},
  };
  for (const ValueRow& row : values) EXPECT_EQ(row.got, row.expected) << row.what;

  // This variant keeps a miss visible. StrToStreamingProtocol turns "rtpovertcp" into 0, which is
  // RtpOverUdp, while this one returns nothing.
  EXPECT_EQ(vc::StrToStreamingProtocolOpt(std::optional<std::wstring>(L"RtpOverTcp")), vc::StreamingProtocol::RtpOverTcp);
  EXPECT_FALSE(vc::StrToStreamingProtocolOpt(std::optional<std::wstring>(L"rtpovertcp")).has_value());
  // An absent input stays absent, so an optional JSON value can be passed on without a test.
  EXPECT_FALSE(vc::StrToStreamingProtocolOpt(std::optional<std::wstring>()).has_value());
}

TEST(CoreDeviceRules, PanelServiceAndVirtualTypes) {
  // Runs past both ends of the table, whose values are 0 to 27, so that numbers without a device
  // type must answer false to all four rules.
  for (int t = -1; t <= 30; ++t) {
    // The two ranges are KV511 to KV515 and KV518 to KV542. The KV516 types at 9 to 11 lie between
    // them and do not count, nor do KV514 and KV517 at 1 and 2. A type inserted into the enum
    // shifts these bounds.
    const bool kv5xx = (t >= 4 && t <= 8) || (t >= 12 && t <= 21);
    EXPECT_EQ(vc::IsKv5xxDeviceType(DeviceType(t)), kv5xx) << t;
    EXPECT_EQ(vc::IsVirtualOrDectDeviceType(DeviceType(t)), t == 25 || t == 26) << t;
    EXPECT_EQ(vc::IsGatewayDeviceType(DeviceType(t)), t == 1 || t == 2) << t;
    // Called without a service, the rule depends on the type alone.
    EXPECT_EQ(vc::IsServiceDeviceType(DeviceType(t)), t == 27) << t;
  }
  // Given a service, the rule becomes narrower: ZONTRA counts as a service device only for some of
  // them.
  struct Row {
    vc::ServiceType service;
    bool serviceDevice;
  };
  const Row rows[] = {{vc::ServiceType::Undefined, true}, {vc::ServiceType::Logging, true},
                      {vc::ServiceType::Generator, true}, {vc::ServiceType::RtpProxy, false},
                      {vc::ServiceType::Vastrel, false},  {vc::ServiceType::Meter, false}};
  for (const Row& row : rows) {
    EXPECT_EQ(vc::IsServiceDeviceType(DeviceType::ZONTRA, row.service), row.serviceDevice) << int(row.service);
    // The service can only take the property away; it does not turn another type into a service
    // device.
    EXPECT_FALSE(vc::IsServiceDeviceType(DeviceType::KV511, row.service));
  }
}

// The four groups together name each type from 0 to 27 once, plus 28 and -3 as numbers outside the
// table.
TEST(CoreDeviceRules, DefaultSynchronisationOfEveryType) {
  struct Row {
    int type;
    SyncScheme scheme;
    ResamplerType resampler;
  };
  std::vector<Row> rows;
  // These are the types of the KV5xx rule above except 6, KV513, which gets the plain PtpOff
  // scheme in the next group.
  for (int t : {4, 5, 7, 8, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}) rows.push_back({t, SyncScheme::PtpOff_KV5XX, ResamplerType::Bez6});
  for (int t : {6, 1, 2, 3, 23, 24}) rows.push_back({t, SyncScheme::PtpOff, ResamplerType::Bez6});
  // The only type that defaults to Channels, and it goes without a resampler.
  rows.push_back({22, SyncScheme::Channels, ResamplerType::None});
  // Everything else, the numbers without a type included, falls through to no synchronisation and
  // no resampler.
  for (int t : {0, 9, 10, 11, 25, 26, 27, 28, -3}) rows.push_back({t, SyncScheme::NoSync, ResamplerType::None});
  for (const Row& row : rows) {
    const Network::RtpIoSyncParams p = vc::GetDefaultRtpIoSyncParams(DeviceType(row.type));
    EXPECT_EQ(p.scheme, row.scheme) << row.type;
    EXPECT_EQ(p.resamplerType, row.resampler) << row.type;
  }
}

// Here the PTP settings and the service join the device type, and the order of the decisions
// matters: the rows combine conditions that would lead to different schemes if an earlier rule did
// not win.
TEST(CoreDeviceRules, GeneralSynchronisationRule) {
  struct Row {
    const char* what;
    DeviceType type;
    bool ptp;
    // Has an effect only when `ptp` is true: the last row sets it with `ptp` false and gets
    // NoSync.
    bool ptpOn;
    // The resampler asked for, which the rule may override; the result is compared with
    // `expectedResampler`.
    ResamplerType resampler;
    vc::ServiceType service;
    SyncScheme scheme;
    ResamplerType expectedResampler;
  };
  // SipProxy and the KV5xx panel keep their fixed result although PTP is on. ZONTRA with Logging
  // gets no synchronisation, but with Vastrel it follows PTP and keeps the requested Lg6. A
  // request for None does not survive when PTP is in use but off: Bez6 takes its place.
  const Row rows[] = {
      {"SipProxy before PTP", DeviceType::SipProxy, true, true, ResamplerType::Lin, vc::ServiceType::Undefined,
       SyncScheme::Channels, ResamplerType::None},
      {"ZONTRA logging", DeviceType::ZONTRA, true, true, ResamplerType::Lin, vc::ServiceType::Logging,
       SyncScheme::NoSync, ResamplerType::None},
      {"ZONTRA Vastrel with PTP on", DeviceType::ZONTRA, true, true, ResamplerType::Lg6, vc::ServiceType::Vastrel,
       SyncScheme::PtpOn, ResamplerType::Lg6},
      {"panel ignores PTP", DeviceType::KV550, true, true, ResamplerType::Lin, vc::ServiceType::Undefined,
       SyncScheme::PtpOff_KV5XX, ResamplerType::Bez6},
      {"PTP off, no resampler", DeviceType::Desktop, true, false, ResamplerType::None, vc::ServiceType::Undefined,
       SyncScheme::PtpOff, ResamplerType::Bez6},
      {"no PTP", DeviceType::Desktop, false, true, ResamplerType::Lin, vc::ServiceType::Undefined,
       SyncScheme::NoSync, ResamplerType::None},
  };
  for (const Row& row : rows) {
    const Network::RtpIoSyncParams p = vc::GetRtpIoSyncParams(row.type, row.ptp, row.ptpOn, row.resampler, row.service);
    EXPECT_EQ(p.scheme, row.scheme) << row.what;
    EXPECT_EQ(p.resamplerType, row.expectedResampler) << row.what;
  }
}

// The names are the stream name plus a fixed ending, and the direction towards TCP also carries a
// server letter.
TEST(CoreStreamNames, FromAndToServerPipes) {
  EXPECT_EQ(Utf8(vc::MakeFromTcpStreamName(L"mic")), "mic.from_tcp");
  EXPECT_EQ(Utf8(vc::MakeToTcpStreamName(L"mic", 0)), "mic.to_tcp.A");
  EXPECT_EQ(Utf8(vc::MakeToTcpStreamName(L"mic", 1)), "mic.to_tcp.B");
  // Only index 1 selects B. Any other value shown here, 2 included, ends at A and is not refused.
  EXPECT_EQ(Utf8(vc::MakeToTcpStreamName(L"mic", 2)), "mic.to_tcp.A");
}

// Covers the key builder and the channel count on which the per-channel lists of a setup depend.
TEST(CoreJsonHelpers, IndexedKeysAndTheChannelBound) {
  EXPECT_EQ(Utf8(vc::MakeIndexedKey(L"gain-in-", 3)), "gain-in-3");
  EXPECT_EQ(Utf8(vc::MakeIndexedKey(L"sip-dom-", 0)), "sip-dom-0");
  // The largest 32-bit index must come out unsigned, not as -1.
  EXPECT_EQ(Utf8(vc::MakeIndexedKey(L"sip-dom-", 4294967295u)), "sip-dom-4294967295");

  // `refused` separates the two ways to get a count of 0: quietly, or with an error.
  struct Row {
    const wchar_t* json;
    uint32_t count;
    bool refused;
  };
  // The limit is inclusive: 256 passes and 257 is the first to be refused. Values that cannot be
  // read as a 32-bit count, such as -4, the text "8" and 4294967296, are not errors and simply
  // count as 0.
  const Row rows[] = {
      {L"{}", 0, false},
      {L"{\"max-chans\":2}", 2, false},
      {L"{\"max-chans\":-4}", 0, false},
      {L"{\"max-chans\":\"8\"}", 0, false},
      {L"{\"max-chans\":256}", 256, false},
      {L"{\"max-chans\":257}", 0, true},
      {L"{\"max-chans\":4294967296}", 0, false},
  };
  for (const Row& row : rows) {
    ERRINFO(ei);
    // The count is returned and a refusal is reported through `ei`, so the caller has to look at
    // both.
    EXPECT_EQ(vc::ReadMaxChans(msg_test::Json(row.json), ei), row.count) << Utf8(row.json);
    EXPECT_EQ(!ei.IsOk(), row.refused) << Utf8(row.json);
    if (row.refused) {
      EXPECT_EQ(Utf8(ei.GetText()), "'max-chans' 257 is above the limit of 256 channels");
    }
    ei.SetChecked();
  }
}

}  // namespace
