#pragma once
// The sample-pull callback through which a stretch buffer takes the audio of
// one received packet straight from its depacketizer (PushFrom): the
// receiver builds it around the packet's depacketizer and hands it over
// with the packet's frame count.
//
// Each call fills a region of the stretch buffer with the frames from the
// region's offset on: for one channel of a multichannel stream (placement
// SingleChannel with a channel index) through ReadChannel, otherwise by
// wrapping the destination as 32-bit float frames (planar for
// SingleChannel, interleaved otherwise) and reading with ReadInto. A call
// for 0 frames, or for a packet whose channel count is not the stream's,
// writes nothing; a region reaching past the packet's frames gets silence
// there.
//
// Thread affinity: the callback refers to the depacketizer, which must
// outlive it; it runs on the pushing thread, inside PushFrom.

#include "media/AudioFormat.h"
#include "rtp/packet/RtpAudioPacketView.h"
#include "stretch_buf/ISyncStretchBuffer.h"

namespace Network {

Media::SamplePullCallback MakeDepacketizerReader(IRtpAudioDepacketizer& depacketizer,
                                                 const media::AudioFormat& streamFormat);

}  // namespace Network
