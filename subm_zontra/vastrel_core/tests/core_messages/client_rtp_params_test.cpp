// The stored client RTP parameters: JSON in, the stream record's fields, JSON
// out; the completeness rule; the failed reads; the key-storage registration.

#include <gtest/gtest.h>

#include "JsonTestUtil.h"
#include "storage/TypedValue.h"
#include "vastrel_core/json/ClientRtpParams.h"

namespace {

namespace vc = Vastrel::Core;
using msg_test::Canonical;
using msg_test::Json;
using msg_test::Utf8;

// A bare member without braces, to be joined with others. Reading fails without a format, so each
// read here that is meant to succeed includes it.
const wchar_t kFormat[] = L"\"RtpFormat\":{\"CodecType\":\"PCM16Fixed\",\"SampleFreq\":48000,\"NumChans\":2}";

// Puts the braces round the given members. The check is an EXPECT because the ASSERT macros return
// without a value and cannot be used in a function that returns one; after a failure the record is
// still handed back.
vc::ClientRtpParams Read(const std::wstring& members) {
  vc::ClientRtpParams params;
  EXPECT_TRUE(vc::FromJson(params, Json(L"{" + members + L"}")));
  return params;
}

// The delays, 40 and 20, differ from the defaults of 30 and 15, so a key that was not read would
// show.
TEST(ClientRtpParams, ReadsEachPartIntoTheStreamRecord) {
  const vc::ClientRtpParams p = Read(
      std::wstring(L"\"ServerIpAddress1\":\"10.0.0.1:5004\",\"ServerIpAddress2\":\"10.0.0.2:5006\","
                   L"\"ClientIpAddress1\":\"\",\"ClientIpAddress2\":\"127.0.0.1:7000\","
                   L"\"RtpQueueParams\":{\"RecvDelayMax\":40,\"RecvDelay\":20,"
                   L"\"StretchBufferParams\":{\"Type\":\"Soxr\"}},"
                   L"\"RtpAudioDataLength\":20,\"UseTcp\":true,\"TcpAudioSendPipeId\":\"out\","
                   L"\"TcpAudioRecvPipeId\":\"in\",\"RtpIoSyncParams\":{\"Scheme\":\"PtpOn\",\"ResamplerType\":\"Soxr\"},"
                   L"\"RtpSyncProtocolVersion\":1,") +
      kFormat);
  EXPECT_EQ(Utf8(p.ServerTransport.Addr1.ToString()), "10.0.0.1:5004");
  EXPECT_EQ(Utf8(p.ServerTransport.Addr2.ToString()), "10.0.0.2:5006");
  // An empty address text is accepted and leaves the address invalid; it does not fail the read.
  EXPECT_FALSE(p.ClientTransport.Addr1.IsValid());
  EXPECT_EQ(Utf8(p.ClientTransport.Addr2.ToString()), "127.0.0.1:7000");
  EXPECT_EQ(p.RecvDelayMax, 40u);
  EXPECT_EQ(p.RecvDelay, 20u);
  // ASSERT stops the test here, so the next line cannot dereference an empty optional.
  ASSERT_TRUE(p.AudioDataLength);
  EXPECT_EQ(*p.AudioDataLength, 20u);
  EXPECT_TRUE(p.UseTcp);
  // The send pipe belongs to the server transport and the receive pipe to the client transport,
  // the same split as for the addresses.
  EXPECT_EQ(Utf8(p.ServerTransport.PipeId), "out");
  EXPECT_EQ(Utf8(p.ClientTransport.PipeId), "in");
  // The record holds plain numbers: "PtpOn" is 6 and the resampler "Soxr" is 7. The stretch-buffer
  // type of the same name is another enum, where it is 2.
  EXPECT_EQ(p.SyncScheme, 6u);
  EXPECT_EQ(p.ResamplerType, 7u);
  EXPECT_EQ(p.SyncProtocolVersion, 1u);
  EXPECT_EQ(p.Format.GetSampleFreq(), 48000u);
  EXPECT_EQ(p.Format.GetNumChans(), 2u);
}

// The packet length, synchronisation version and one address are filled beforehand, to show that
// reading clears what the source lacks instead of keeping it.
TEST(ClientRtpParams, MissingPartsReadAsDefaults) {
  vc::ClientRtpParams p;
  p.AudioDataLength = 10;
  p.SyncProtocolVersion = 3;
  p.ServerTransport.Addr1.SetFromHostPort(L"10.0.0.9:1");
  ASSERT_TRUE(vc::FromJson(p, Json(std::wstring(L"{") + kFormat + L"}")));
  EXPECT_EQ(p.RecvDelay, 15u);
  EXPECT_EQ(p.RecvDelayMax, 30u);
  EXPECT_FALSE(p.AudioDataLength);
  // The version held 3 before the read, so this 0 comes from the reader.
  EXPECT_EQ(p.SyncProtocolVersion, 0u);
  EXPECT_FALSE(p.ServerTransport.Addr1.IsValid());
  EXPECT_EQ(p.SyncScheme, 0u);
  EXPECT_EQ(p.ResamplerType, uint32_t(-1));  // "None"
  EXPECT_FALSE(p.UseTcp);
}

// In these rows the resampler's own name is written for schemes 6 and 10 only. Schemes 0, 1 and 2
// give the same fixed text whichever resampler is set, as "Channels with Soxr" shows.
TEST(ClientRtpParams, WritesResamplerOnlyForSynchronisingSchemes) {
  struct Row {
    const char* name;
    uint32_t scheme;
    // Signed so that a row can state -1 directly; the cast below turns it into the unsigned form
    // the record holds.
    int32_t resampler;
    const char* written;
  };
  const Row rows[] = {
      {"NoSync with None", 0, -1, "Bez6"},
      {"NoSync with Lin", 0, 0, "Bez6"},
      {"Channels with Soxr", 1, 7, "Bez6"},
      {"PtpOff with None", 2, -1, "Bez6"},
      {"PtpOn with Lin", 6, 0, "Lin"},
      {"PtpOff_KV5XX with Soxr", 10, 7, "Soxr"},
  };
  for (const Row& row : rows) {
    vc::ClientRtpParams p;
    p.SyncScheme = row.scheme;
    p.ResamplerType = uint32_t(row.resampler);
    JSON::Value out;
    vc::ToJson(p, out);
    EXPECT_EQ(Utf8(out.At(L"RtpIoSyncParams").At(L"ResamplerType").AsWString()), row.written) << row.name;
  }
}

// Addresses left unset must appear as empty texts, and the stretch buffer as its default, so the
// expected object lists keys for untouched fields too.
TEST(ClientRtpParams, WritesEveryKeyAndReadsItBack) {
  vc::ClientRtpParams p;
  p.ServerTransport.Addr1.SetFromHostPort(L"10.0.0.1:5004");
  p.ClientTransport.Addr2.SetFromHostPort(L"10.0.0.7:6000");
  p.RecvDelay = 7;
  p.RecvDelayMax = 11;
  p.Format = media::AudioFormat(media::AudioCodecType::PCM16Fixed, 16000, 1, nullptr);
  p.AudioDataLength = 5;
  p.ServerTransport.PipeId = L"s";
  p.ClientTransport.PipeId = L"c";
  p.SyncScheme = 10;
  p.ResamplerType = 7;
  p.SyncProtocolVersion = 1;
  JSON::Value out;
  vc::ToJson(p, out);
  EXPECT_EQ(Canonical(out),
            Canonical(L"{\"ServerIpAddress1\":\"10.0.0.1:5004\",\"ServerIpAddress2\":\"\",\"ClientIpAddress1\":\"\","
                      L"\"ClientIpAddress2\":\"10.0.0.7:6000\",\"RtpQueueParams\":{\"RecvDelayMax\":11,"
                      L"\"RecvDelay\":7,\"StretchBufferParams\":{\"Type\":\"Default\",\"Args\":\"\"}},"
                      L"\"RtpFormat\":{\"CodecType\":\"PCM16Fixed\",\"SampleFreq\":16000,\"NumChans\":1},"
                      L"\"RtpAudioDataLength\":5,\"UseTcp\":false,\"TcpAudioSendPipeId\":\"s\","
                      L"\"TcpAudioRecvPipeId\":\"c\",\"RtpIoSyncParams\":{\"Scheme\":\"PtpOff_KV5XX\","
                      L"\"ResamplerType\":\"Soxr\"},\"RtpSyncProtocolVersion\":1}"));
  vc::ClientRtpParams back;
  ASSERT_TRUE(vc::FromJson(back, out));
  // The record is compared through !=, so equality is checked as its negation.
  EXPECT_FALSE(back != p);
  // One changed delay must make the records differ; without this step, a comparison that always
  // reported equality would pass.
  back.RecvDelay = 8;
  EXPECT_TRUE(back != p);
}

// Over UDP both a send and a receive address are needed, while TCP needs neither. The rows fill
// only the second send slot and the first receive slot, which shows that one address per direction
// is enough, whichever slot holds it.
TEST(ClientRtpParams, IncompleteOverUdpWithoutAnAddressEitherWay) {
  struct Row {
    const char* name;
    bool tcp;
    const wchar_t* send;
    const wchar_t* recv;
    bool incomplete;
  };
  const Row rows[] = {
      {"tcp without addresses", true, nullptr, nullptr, false},
      {"udp both ways", false, L"10.0.0.1:5004", L"10.0.0.2:5004", false},
      {"udp without receive address", false, L"10.0.0.1:5004", nullptr, true},
      {"udp without send address", false, nullptr, L"10.0.0.2:5004", true},
  };
  for (const Row& row : rows) {
    vc::ClientRtpParams p;
    p.UseTcp = row.tcp;
    // A null entry in the row means that the address is left as constructed.
    if (row.send) p.ServerTransport.Addr2.SetFromHostPort(row.send);
    if (row.recv) p.ClientTransport.Addr1.SetFromHostPort(row.recv);
    EXPECT_EQ(p.IsIncomplete(), row.incomplete) << row.name;
  }
}

// Both failures surface as exceptions from FromJson, not as a false result.
TEST(ClientRtpParams, ReadFailsWithoutFormatOrWithTextLength) {
  vc::ClientRtpParams p;
  try {
    vc::FromJson(p, Json(L"{\"UseTcp\":true}"));
    // Reached only when the read did not throw, which would otherwise let the test pass unnoticed.
    ADD_FAILURE() << "no format read";
  } catch (const JSON::Exception& e) {
    // Pins the message text as well, so rewording it in the JSON library breaks this test.
    EXPECT_STREQ(e.what(), "key not found in object{} for item access");
  }
  EXPECT_TRUE(p.UseTcp);  // read before the failure
  // The format is present this time, so the failure comes from the length being text instead of a
  // number.
  EXPECT_THROW(vc::FromJson(p, Json(std::wstring(L"{\"RtpAudioDataLength\":\"20\",") + kFormat + L"}")),
               JSON::Exception);

  // The key storage counts the failure as an unreadable record.
  EXPECT_FALSE(Storage::ReadValueFromJson(
      Json(L"{\"type\":\"ClientRtpParams\",\"key\":\"k\",\"value\":{\"UseTcp\":true}}")));
}

TEST(ClientRtpParams, RegisteredByTypeId) {
  auto value = Storage::CreateValue<vc::ClientRtpParams>();
  ASSERT_TRUE(value);
  EXPECT_EQ(Utf8(value->GetTypeId()), "ClientRtpParams");
  // A newly created value must hold a record equal to a default-constructed one.
  EXPECT_FALSE(value->Record() != vc::ClientRtpParams());

  auto read = Storage::CastValue<vc::ClientRtpParams>(Storage::ReadValueFromJson(
      Json(std::wstring(L"{\"type\":\"ClientRtpParams\",\"key\":\"k\",\"value\":{\"UseTcp\":true,") + kFormat +
           L"}}")));
  // Guards the dereferences below if the stored type was not recognised or the cast gave nothing.
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->Record().UseTcp);
  // No address was given, yet the record counts as complete because it uses TCP.
  EXPECT_FALSE(read->Record().IsIncomplete());
}

}  // namespace
