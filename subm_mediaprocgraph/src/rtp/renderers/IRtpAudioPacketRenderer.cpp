/*
 * Gives the packet renderers' Init one shared check of its preconditions; the format is tested
 * before the callback, so when both are bad only the format text comes back.
 */
#include "rtp/renderers/IRtpAudioPacketRenderer.h"

#include "core/FormatW.h"

namespace Network {

std::wstring PacketRendererInitProblem(const wchar_t* renderer, const media::AudioFormat& format,
                                       const RtpPacketOutput& output) {
  if (!format.IsValid() || !format.IsCompressed()) {
    return cmn::FormatW(L"%ls: Can't initialize - invalid audio format (%ls)", renderer, format.ToString());
  }
  if (!output) return cmn::FormatW(L"%ls: Can't initialize - callback is not set", renderer);
  return {};
}

}  // namespace Network
