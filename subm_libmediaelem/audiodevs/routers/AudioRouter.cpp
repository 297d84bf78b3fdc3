/*
 * Builds the list of virtual devices a router offers and moves interleaved float samples between
 * virtual and real channels. Each route holds a virtual channel, a real channel and a gain, and
 * both copy functions walk the routes frame by frame. They do not check channel indexes, so
 * RoutesFit must have accepted the device first.
 */
#include "audiodevs/routers/AudioRouter.h"

#include "core/FormatW.h"

namespace media::detail {

std::map<std::wstring, AudioRoutingDeviceInfo> BuildRoutingDevices(const std::wstring& routerName,
                                                                   uint32_t channels,
                                                                   const AudioRouterConfig& config) {
  std::map<std::wstring, AudioRoutingDeviceInfo> devices;
  auto add = [&devices](AudioRoutingDeviceInfo info) {
    // The key needs its own copy, because info, which holds the name, is moved into the map as the
    // value.
    std::wstring name = info.name;
    devices.insert_or_assign(std::move(name), std::move(info));
  };
  if (config.bypass) {
    AudioRoutingDeviceInfo info{cmn::FormatW(L"%ls:bypass", routerName), {}, channels};
    for (uint32_t i = 0; i < channels; ++i) info.routes.push_back({i, i, 1.0f});
    add(std::move(info));
  }
  if (config.stereo && channels >= 2) {
    // Names count channels from 1, routes from 0. Five channels give stereo(01:02) and
    // stereo(03:04); the fifth has no partner and gets no stereo device.
    for (uint32_t i = 1; i + 1 <= channels; i += 2) {
      AudioRoutingDeviceInfo info{cmn::FormatW(L"%ls:stereo(%02u:%02u)", routerName, i, i + 1), {}, 2};
      info.routes.push_back({0, i - 1, 1.0f});
      info.routes.push_back({1, i, 1.0f});
      add(std::move(info));
    }
  }
  if (config.mono) {
    for (uint32_t i = 1; i <= channels; ++i) {
      AudioRoutingDeviceInfo info{cmn::FormatW(L"%ls:mono(%02u)", routerName, i), {}, 1};
      info.routes.push_back({0, i - 1, 1.0f});
      add(std::move(info));
    }
  }
  // Added last so that a configured device replaces a generated one of the same name. Its routes
  // are not checked against the channel count here.
  for (const AudioRoutingDeviceInfo& info : config.devices) add(info);
  return devices;
}

// One route out of range rejects the whole device; a device without routes fits.
bool RoutesFit(const AudioRoutingDeviceInfo& info, uint32_t realChannels) {
  for (const AudioChannelRoute& route : info.routes) {
    if (route.virtualChannel >= info.channels || route.realChannel >= realChannels) return false;
  }
  return true;
}

void MixThroughRoutes(float* real, uint32_t realChannels, const float* virt, const AudioRoutingDeviceInfo& info,
                      uint32_t frames) {
  const uint32_t virtChannels = info.channels;
  for (uint32_t f = 0; f < frames; ++f) {
    // Frame 3 of a 4-channel block starts at sample 12, so its real channel 2 is sample 14.
    float* realFrame = real + size_t(f) * realChannels;
    const float* virtFrame = virt + size_t(f) * virtChannels;
    for (const AudioChannelRoute& route : info.routes)
      realFrame[route.realChannel] += virtFrame[route.virtualChannel] * route.gain;
  }
}

// Adds rather than assigns, so two routes into one virtual channel are summed: 0.4 and 0.2 at gain
// 0.5 give 0.3. The caller must therefore clear virt first.
void SplitThroughRoutes(const float* real, uint32_t realChannels, float* virt, const AudioRoutingDeviceInfo& info,
                        uint32_t frames) {
  const uint32_t virtChannels = info.channels;
  for (uint32_t f = 0; f < frames; ++f) {
    const float* realFrame = real + size_t(f) * realChannels;
    float* virtFrame = virt + size_t(f) * virtChannels;
    for (const AudioChannelRoute& route : info.routes)
      virtFrame[route.virtualChannel] += realFrame[route.realChannel] * route.gain;
  }
}

}  // namespace media::detail
