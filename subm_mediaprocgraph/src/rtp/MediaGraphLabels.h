#pragma once
// The metric labels of the media graph: the constant labels a component
// gives its metric families (which component, which device) and the labels
// that pick one metric inside a family (which parameter, which network
// input, which observation period). Every source file of the graph spells
// them from here.
//
// Including this header also keeps, for the including file's static life,
// the process-wide file system and one use of the media library (the
// latter through media/LibraryInitTerm.h).
//
// The constants have internal linkage: each including file holds its own.
// Label maps are std::map, so a key given twice keeps its first value
// (MakeLabels).
//
// Thread affinity: none; everything here is constant.

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "fs/IFS.h"
#include "media/LibraryInitTerm.h"
#include "metrics/MetricLabels.h"

namespace Media {

using LabelPair = std::pair<const char*, const char*>;

// Label keys.
constexpr const char* kCompIdKey = "comp_id";
constexpr const char* kDeviceIdKey = "device_id";
constexpr const char* kParamIdKey = "param_id";

// Components ("comp_id").
constexpr LabelPair kCompAsyncChannelsStretchBuffer{"comp_id", "async_channels_stretch_buffer"};
constexpr LabelPair kCompBypassStretchBuffer{"comp_id", "bypass_stretch_buffer"};
constexpr LabelPair kCompReceiver{"comp_id", "receiver"};
constexpr LabelPair kCompRtpSender{"comp_id", "rtp_sender"};
constexpr LabelPair kCompSoxrStretchBuffer{"comp_id", "soxr_stretch_buffer"};
constexpr LabelPair kCompStretchBuffer{"comp_id", "stretch_buffer"};
constexpr LabelPair kCompRtpMixer{"comp_id", "rtp_mixer"};
constexpr LabelPair kCompSoxr{"comp_id", "soxr"};
constexpr LabelPair kCompSyncChannelsStretchBuffer{"comp_id", "sync_channels_stretch_buffer"};
constexpr LabelPair kCompSoxrStretchBufferOnPull{"comp_id", "soxr_stretch_buffer_on_pull"};
constexpr LabelPair kCompSoxrStretchBufferOnPush{"comp_id", "soxr_stretch_buffer_on_push"};

// Parameters ("param_id") of stretch buffers.
constexpr LabelPair kParamBufferSize{"param_id", "buffer_size"};
constexpr LabelPair kParamBufferPushTime{"param_id", "buffer_push_time"};
constexpr LabelPair kParamBufferPullTime{"param_id", "buffer_pull_time"};
constexpr LabelPair kParamConversionTime{"param_id", "conversion_time"};
constexpr LabelPair kParamResamplingTime{"param_id", "resampling_time"};
constexpr LabelPair kParamIoRatio{"param_id", "io_ratio"};
constexpr LabelPair kParamDescription{"param_id", "description"};
constexpr LabelPair kParamDroppedPackets{"param_id", "dropped_packets"};
constexpr LabelPair kParamPullErrors{"param_id", "pull_errors"};
constexpr LabelPair kParamPushErrors{"param_id", "push_errors"};
constexpr LabelPair kParamLastPullErrTime{"param_id", "last_pull_err_time"};
constexpr LabelPair kParamLastPushErrTime{"param_id", "last_push_err_time"};
constexpr LabelPair kParamLastDropPacketTime{"param_id", "last_drop_packet_time"};

// Parameters of receivers and senders.
constexpr LabelPair kParamPacketsCount{"param_id", "packets_count"};
constexpr LabelPair kParamProcessingTotalTime{"param_id", "processing_total_time"};
constexpr LabelPair kParamProcessingIdleTime{"param_id", "processing_idle_time"};
constexpr LabelPair kParamTotalDataProcessed{"param_id", "total_data_processed"};
constexpr LabelPair kParamTotalAudioProcessedMks{"param_id", "total_audio_processed_mks"};
constexpr LabelPair kParamDecodingTime{"param_id", "decoding_time"};
constexpr LabelPair kParamTotalStreamErrors{"param_id", "total_stream_errors"};
constexpr LabelPair kParamRefusedDatagrams{"param_id", "refused_datagrams"};
constexpr LabelPair kParamEncodingTimeStatistics{"param_id", "encoding_time_statistics"};
constexpr LabelPair kParamSendPacketsTimeStatistics{"param_id", "send_packets_time_statistics"};
constexpr LabelPair kParamTxStreamRateRatioPpm{"param_id", "tx_stream_rate_ratio_ppm"};
constexpr LabelPair kParamRxStreamRateRatioPpm{"param_id", "rx_stream_rate_ratio_ppm"};

// Counters that run from the start of the component's life.
constexpr LabelPair kObservationLifecycle{"observation_period", "lifecycle"};
// The network input of a receiver metric, by input index.
constexpr LabelPair kNetLabels[2] = {{"net", "0"}, {"net", "1"}};
constexpr LabelPair kParamTotalPacketsDropped{"param", "total_packets_dropped"};

// Mixer parameters.
constexpr LabelPair kParamNumberOfMixerChannels{"param_id", "number_of_mixer_channels"};
constexpr LabelPair kParamNumberOfMixerConnections{"param_id", "number_of_mixer_connections"};
constexpr LabelPair kParamNumberOfMixerThreads{"param_id", "number_of_mixer_threads"};
constexpr LabelPair kParamMixerCycleBurstCount{"param_id", "mixer_cycle_burst_count"};
constexpr LabelPair kParamMixerCycleIdleTime{"param_id", "mixer_cycle_idle_time"};
constexpr LabelPair kParamMixerCycleMixingTime{"param_id", "mixer_cycle_mixing_time"};
constexpr LabelPair kParamMixerCycleRtpExchangeTime{"param_id", "mixer_cycle_rtp_exchange_time"};
constexpr LabelPair kParamMixerCycleTotalTime{"param_id", "mixer_cycle_total_time"};
constexpr LabelPair kParamMixerInterEcErrors{"param_id", "mixer_inter_ec_errors"};
constexpr LabelPair kParamMixerNumBurstThreads{"param_id", "mixer_num_burst_threads"};
constexpr LabelPair kParamMixerSyncErrors{"param_id", "mixer_sync_errors"};
constexpr LabelPair kParamMixerUpdateConnectionsTime{"param_id", "mixer_update_connections_time"};
constexpr LabelPair kParamCycleInBufClearTime{"param_id", "cycle_in_buf_clear_time"};
constexpr LabelPair kParamCycleOutBufClearTime{"param_id", "cycle_out_buf_clear_time"};

// A label map of the given pairs; a repeated key keeps its first value.
inline metrics::LabelSet MakeLabels(std::initializer_list<LabelPair> pairs) {
  metrics::LabelSet labels;
  for (const LabelPair& pair : pairs) labels.emplace(pair.first, pair.second);
  return labels;
}

// The mixer's constant labels.
const metrics::LabelSet kRtpMixerLabels = MakeLabels({kCompRtpMixer});

namespace {
// The process-wide file system stays up while any graph source file is loaded.
[[maybe_unused]] const cmn::SharedInstance<fs::implFS> kFileSystemUse;
}  // namespace

}  // namespace Media
