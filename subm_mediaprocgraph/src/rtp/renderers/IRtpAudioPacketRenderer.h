#pragma once
// Network::IRtpAudioPacketRenderer: a step of the receive path between the
// reorder queue and the decoder, for codecs whose packets need more than
// decoding. The receiver makes one per stream by codec type
// (CreateRtpPacketRenderer), feeds it every packet that leaves the reorder
// queue (null for a packet the queue reports missing) and gives it, in Init,
// the function that decodes a packet and answers the frames it produced.
//
// The family: RtpFragmentedPacketRenderer joins the fragments of long
// encoded frames (Opus, G.726, other codecs); RtpMissedPacketsRenderer fills
// gaps in the timestamps of compressed-PCM streams with silence frames.
//
// Life cycle: construct from the receive settings, Init with the output
// function, any number of Process calls; Reset returns to the state after
// Init.
//
// Thread affinity: none of its own; called only from the receiver's packet
// path, one packet at a time, without a lock.

#include <functional>
#include <memory>
#include <string>

#include "core/ErrInfo.h"
#include "media/AudioFormat.h"
#include "media/SampleCounter.h"
#include "sockets/Packet.h"

namespace Network {

// Decodes one packet and answers the frames it produced.
using RtpPacketOutput = std::function<media::SampleCounter(std::unique_ptr<Packet>)>;

class IRtpAudioPacketRenderer {
 public:
  virtual ~IRtpAudioPacketRenderer() = default;
  // Forgets what the renderer holds of the stream so far.
  virtual void Reset() = 0;
  // Fails for a format the renderer does not serve or an empty function.
  virtual ErrInfo Init(RtpPacketOutput output) = 0;
  // Takes one packet, or null for one reported missing; hands whatever it
  // yields to the output function. A failure is for the receiver to log or
  // count; the stream goes on.
  virtual ErrInfo Process(std::unique_ptr<Packet> packet) = 0;
};

// Why a packet renderer's Init must fail, in the renderer's words
// ("<renderer>: Can't initialize - ..."): a format that is not a valid
// compressed one, or no output function. Empty when Init may go on.
std::wstring PacketRendererInitProblem(const wchar_t* renderer, const media::AudioFormat& format,
                                       const RtpPacketOutput& output);

}  // namespace Network
