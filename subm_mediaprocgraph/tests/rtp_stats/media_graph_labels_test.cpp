/*
 * Checks the label constants and the label-set builder that the RTP metrics code uses, comparing
 * each listed constant with its literal key and value text.
 */
#include <gtest/gtest.h>

#include <string>

#include "rtp/MediaGraphLabels.h"

namespace {

TEST(MediaGraphLabels, PairsSpellTheKeysAndValues) {
  const struct {
    Media::LabelPair pair;
    const char* key;
    const char* value;
  } rows[] = {
      {Media::kCompBypassStretchBuffer, "comp_id", "bypass_stretch_buffer"},
      {Media::kCompAsyncChannelsStretchBuffer, "comp_id", "async_channels_stretch_buffer"},
      {Media::kCompSoxrStretchBufferOnPush, "comp_id", "soxr_stretch_buffer_on_push"},
      {Media::kParamBufferSize, "param_id", "buffer_size"},
      {Media::kParamLastDropPacketTime, "param_id", "last_drop_packet_time"},
      {Media::kParamTxStreamRateRatioPpm, "param_id", "tx_stream_rate_ratio_ppm"},
      {Media::kParamCycleOutBufClearTime, "param_id", "cycle_out_buf_clear_time"},
      {Media::kObservationLifecycle, "observation_period", "lifecycle"},
      {Media::kNetLabels[0], "net", "0"},
      {Media::kNetLabels[1], "net", "1"},
      {Media::kParamTotalPacketsDropped, "param", "total_packets_dropped"},
  };
  // Wrapping the fields in std::string makes the check compare text; two raw char pointers would
  // be compared by address. The key check prints the row's value, since several rows share one
  // key.
  for (const auto& row : rows) {
    EXPECT_EQ(std::string(row.pair.first), row.key) << row.value;
    EXPECT_EQ(std::string(row.pair.second), row.value);
  }
  EXPECT_EQ(std::string(Media::kCompIdKey), "comp_id");
  EXPECT_EQ(std::string(Media::kDeviceIdKey), "device_id");
  EXPECT_EQ(std::string(Media::kParamIdKey), "param_id");
  EXPECT_EQ(Media::kRtpMixerLabels, (metrics::LabelSet{{"comp_id", "rtp_mixer"}}));
}

// Two comp_id pairs go in: stretch_buffer comes first and wins, soxr is dropped, and param_id is
// kept, so three pairs give a set of two.
TEST(MediaGraphLabels, RepeatedKeyKeepsTheFirstValue) {
  const metrics::LabelSet labels =
      Media::MakeLabels({Media::kCompStretchBuffer, Media::kCompSoxr, Media::kParamDescription});
  EXPECT_EQ(labels, (metrics::LabelSet{{"comp_id", "stretch_buffer"}, {"param_id", "description"}}));
}

}  // namespace
