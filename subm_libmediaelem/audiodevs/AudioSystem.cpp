/*
 * Answers device requests by walking the caller's driver types in order and reading cached device
 * lists or routing tables. The wave and ASIO lists are filled through hooks from AudioDriverTable,
 * which also supply device creation and the wave format probe. Ambrelink data takes two steps:
 * Discover merges the units found into ambrelinkTable_, and RebuildAmbrelinkList derives the
 * device lists from it. Opens and closes of a unit must pair up under one name, because use counts
 * decide when its device and the shared network managers are released.
 */
#include "audiodevs/AudioSystem.h"

#include <algorithm>

#include "audiodevs/AmbrelinkDeviceInfo.h"
#include "audiodevs/AudioDriverTable.h"
#include "audiodevs/ambrelink/AudioDeviceAmbrelink.h"
#include "audiodevs/routers/AudioRoutingDriver.h"
#include "core/FormatW.h"
#include "core/HighResClock.h"
#include "media/MediaEnvironment.h"
#include "sockets/INetManager.h"

namespace media {

namespace {

// Holds the audio system from static initialisation until exit.
const impl::AudioSystemInitTerm kProcessUse;

// Must equal what GetDefaultDeviceName returns, the name ListWave puts first in both wave lists;
// otherwise a reference from MakeDefaultDeviceRef would match no listed device.
const wchar_t kDefaultDeviceName[] = L"Default";

// The numeric bound also turns away values cast from outside the enum. Router passes this test
// although ListFor has no list for it, so FindDevice must deal with Router first.
bool HasDevices(AudioDriverType driver) {
  return driver != AudioDriverType::NullDevice && driver != AudioDriverType::Internet &&
         uint8_t(driver) <= uint8_t(AudioDriverType::Internet);
}

// Walks `drivers` in order, each value once.
template <class Visit>
void ForEachDriverOnce(const std::vector<AudioDriverType>& drivers, Visit visit) {
  std::vector<AudioDriverType> seen;
  for (AudioDriverType driver : drivers) {
    if (std::find(seen.begin(), seen.end(), driver) != seen.end()) continue;
    seen.push_back(driver);
    // A visitor that returns false ends the whole walk, which is how FindDevice stops at its first
    // match.
    if (!visit(driver)) return;
  }
}

// The result points into `list`, so the caller keeps the lists mutex until it has copied the
// reference; an enumeration would invalidate the pointer.
const AudioDeviceRef* FindByName(const std::vector<AudioDeviceRef>& list, const std::wstring& name) {
  for (const AudioDeviceRef& ref : list)
    if (ref.name == name) return &ref;
  return nullptr;
}

}  // namespace

int32_t FindAmbrelinkFormatIndex(const std::vector<AudioFormat>& candidates, const Ambrelink::DeviceInfoEx& info,
                                 AudioDeviceType direction) {
  // Inputs and outputs count double here: a unit with 4 inputs at 48000 Hz allows 8 capture
  // channels. Of the PCM candidates 44100 Hz stereo, 48000 Hz with 16 channels and 48000 Hz with
  // 8, the first fails on rate, the second on channels, and the result is 2.
  uint32_t maxChannels;
  if (direction == AudioDeviceType::Capture)
    maxChannels = uint32_t(info.inputs) * 2;
  else if (direction == AudioDeviceType::Playback)
    maxChannels = uint32_t(info.outputs) * 2;
  else
    return -1;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const AudioFormat& candidate = candidates[i];
    if (info.sampleRate != 0 && candidate.GetSampleFreq() != uint32_t(info.sampleRate)) continue;
    if (candidate.GetNumChans() > maxChannels) continue;
    if (!candidate.IsPcm()) continue;
    return int32_t(i);
  }
  return -1;
}

AudioSystem::AudioSystem() {
  {
    std::lock_guard<std::mutex> lock(listsMutex_);
    // Hooks that are not registered by now leave their list empty until a call with `refresh`
    // enumerates it again.
    EnumerateLocked(AudioDriverType::Platform, AudioDeviceType::Playback);
    EnumerateLocked(AudioDriverType::Platform, AudioDeviceType::Capture);
    EnumerateLocked(AudioDriverType::ASIO, AudioDeviceType::Playback);
    EnumerateLocked(AudioDriverType::ASIO, AudioDeviceType::Capture);
    // The emulation lists get their single entry here and have no hook step to restore it, so the
    // refresh paths leave them alone.
    emulationPlayback_.push_back({L"Null", AudioDeviceType::Playback, AudioDriverType::Emulation});
    emulationCapture_.push_back({L"Sinus", AudioDeviceType::Capture, AudioDriverType::Emulation});
  }
}

AudioSystem::~AudioSystem() {
  // Routing drivers were built with a pointer to this object, so the tables and the vector that
  // share them are emptied while the other members still exist. The Ambrelink mutex is taken after
  // that: it is not recursive, and a driver that closed a unit while being destroyed would
  // otherwise block on it.
  playbackRouting_.clear();
  captureRouting_.clear();
  routingDrivers_.clear();
  settings_ = AudioSystemSettings();
  std::lock_guard<std::mutex> ambrelink(ambrelinkMutex_);
  jsonNetManager_.reset();
  rtpNetManager_.reset();
  ambrelinkTable_.clear();
}

AudioSystem* AudioSystem::GetInstance() {
  // This counter ends at the return, so the raw pointer stays valid through some other counter,
  // such as kProcessUse. Were this the last one, the instance would be gone before the caller
  // could use it.
  cmn::SharedInstance<AudioSystem> use;
  return use.Get();
}

bool AudioSystem::CreateRoutingDriver(const AudioSystemSettings& settings) {
  settings_ = settings;
  for (const AudioRoutingSettings& routing : settings.routingDrivers) {
    auto driver = std::make_shared<AudioRoutingDriver>(routing, this);
    // The last driver to offer a name wins: if two drivers both have a playback device "Mix", the
    // table leads to the second, while the first lives on in routingDrivers_. Each entry copies
    // the shared pointer, which is why `driver` is moved away only after both loops.
    driver->GetPlaybackRouter().ForEachDevice(
        [&](const AudioDeviceRef& ref) { playbackRouting_.insert_or_assign(ref.name, RoutingEntry{driver, ref}); });
    driver->GetCaptureRouter().ForEachDevice(
        [&](const AudioDeviceRef& ref) { captureRouting_.insert_or_assign(ref.name, RoutingEntry{driver, ref}); });
    routingDrivers_.push_back(std::move(driver));
  }
  return true;
}

void AudioSystem::GetCaptureDevices(std::vector<AudioDeviceRef>& out, const std::vector<AudioDriverType>& drivers,
                                    bool refresh) {
  GetDevices(out, drivers, refresh, AudioDeviceType::Capture);
}

void AudioSystem::GetPlaybackDevices(std::vector<AudioDeviceRef>& out, const std::vector<AudioDriverType>& drivers,
                                     bool refresh) {
  GetDevices(out, drivers, refresh, AudioDeviceType::Playback);
}

void AudioSystem::GetDevices(std::vector<AudioDeviceRef>& out, const std::vector<AudioDriverType>& drivers,
                             bool refresh, AudioDeviceType direction) {
  out.clear();
  ForEachDriverOnce(drivers, [&](AudioDriverType driver) {
    switch (driver) {
      case AudioDriverType::Platform:
      case AudioDriverType::ASIO:
      case AudioDriverType::Emulation: {
        // One lock spans enumeration and copy, so another thread's refresh cannot clear the list
        // while it is being read.
        std::lock_guard<std::mutex> lock(listsMutex_);
        if (refresh && driver != AudioDriverType::Emulation) EnumerateLocked(driver, direction);
        const DeviceList* list = ListFor(driver, direction);
        out.insert(out.end(), list->begin(), list->end());
        break;
      }
      case AudioDriverType::Ambrelink: {
        // Must run before the lists mutex is taken, since it locks that mutex itself. It runs
        // without `refresh` too, so units that an earlier discovery put in the table show up here.
        RebuildAmbrelinkList(direction, refresh);
        std::lock_guard<std::mutex> lock(listsMutex_);
        const DeviceList* list = ListFor(driver, direction);
        out.insert(out.end(), list->begin(), list->end());
        break;
      }
      case AudioDriverType::Router:
        for (const auto& [name, entry] : RoutingTable(direction))
          out.push_back(AudioDeviceRef{name, entry.ref.type, entry.ref.driverType});
        break;
      default:
        break;
    }
    return true;
  });
}

AudioDeviceRef AudioSystem::MakeDefaultDeviceRef(AudioDeviceType direction) {
  return AudioDeviceRef{kDefaultDeviceName, direction, AudioDriverType::Platform};
}

AudioDeviceRef AudioSystem::MakeNullDeviceRef(AudioDeviceType direction) {
  return AudioDeviceRef{L"null", direction, AudioDriverType::NullDevice};
}

std::unique_ptr<IAudioCaptureDevice> AudioSystem::CreateCaptureDevice(AudioDriverType driver) {
  if (!HasDevices(driver)) return nullptr;
  const AudioDriverHooks hooks = AudioDriverTable::Get(driver);
  // A driver without a creation hook gives null, just like one that HasDevices rejects; callers
  // cannot tell the two apart.
  return hooks.createCaptureDevice ? hooks.createCaptureDevice(*this) : nullptr;
}

std::unique_ptr<IAudioPlaybackDevice> AudioSystem::CreatePlaybackDevice(AudioDriverType driver) {
  if (!HasDevices(driver)) return nullptr;
  const AudioDriverHooks hooks = AudioDriverTable::Get(driver);
  return hooks.createPlaybackDevice ? hooks.createPlaybackDevice(*this) : nullptr;
}

AudioDeviceRef AudioSystem::FindDevice(const std::wstring& name, AudioDeviceType direction,
                                       const std::vector<AudioDriverType>& drivers, bool refresh) {
  // This is also the answer for "not found": an empty name with the NullDevice driver and the
  // requested direction.
  AudioDeviceRef result{L"", direction, AudioDriverType::NullDevice};
  if (name.empty()) return result;
  // A direction that is neither Capture nor Playback sets both flags, so both sides are searched,
  // playback first.
  const bool playback = direction != AudioDeviceType::Capture;
  const bool capture = direction != AudioDeviceType::Playback;
  ForEachDriverOnce(drivers, [&](AudioDriverType driver) {
    if (driver == AudioDriverType::Router) {
      for (AudioDeviceType side : {AudioDeviceType::Playback, AudioDeviceType::Capture}) {
        if ((side == AudioDeviceType::Playback && !playback) || (side == AudioDeviceType::Capture && !capture))
          continue;
        const auto& table = RoutingTable(side);
        const auto it = table.find(name);
        if (it != table.end()) {
          result = it->second.ref;
          return false;
        }
      }
      return true;
    }
    if (!HasDevices(driver)) return true;
    // Done before the lists mutex is locked, because the rebuild takes the Ambrelink mutex first
    // and then the lists mutex. With both sides wanted, the second call normally falls within
    // kDiscoveryIntervalMs of the first and reuses its table. Without `refresh`, the search below
    // sees the lists as the last rebuild left them.
    if (refresh && driver == AudioDriverType::Ambrelink) {
      if (playback) RebuildAmbrelinkList(AudioDeviceType::Playback, true);
      if (capture) RebuildAmbrelinkList(AudioDeviceType::Capture, true);
    }
    std::lock_guard<std::mutex> lock(listsMutex_);
    if (refresh && (driver == AudioDriverType::Platform || driver == AudioDriverType::ASIO)) {
      if (playback) EnumerateLocked(driver, AudioDeviceType::Playback);
      if (capture) EnumerateLocked(driver, AudioDeviceType::Capture);
    }
    for (AudioDeviceType side : {AudioDeviceType::Playback, AudioDeviceType::Capture}) {
      if ((side == AudioDeviceType::Playback && !playback) || (side == AudioDeviceType::Capture && !capture)) continue;
      // ListFor must not give null here, which holds because Router, NullDevice and Internet have
      // been dealt with above.
      if (const AudioDeviceRef* found = FindByName(*ListFor(driver, side), name)) {
        result = *found;
        return false;
      }
    }
    return true;
  });
  return result;
}

// The result is an index into `candidates`, and the lowest match wins, so callers put the
// preferred format first.
int32_t AudioSystem::CheckFormat(const std::vector<AudioFormat>& candidates, const AudioDeviceRef& ref) {
  auto firstWhere = [&candidates](auto accept) -> int32_t {
    for (size_t i = 0; i < candidates.size(); ++i)
      if (accept(candidates[i])) return int32_t(i);
    return -1;
  };
  auto routerRule = [&] {
    return firstWhere([](const AudioFormat& f) {
      return f.IsInterleavedPcm() && f.GetCodecType() == AudioCodecType::PCM32Float;
    });
  };
  switch (ref.driverType) {
    case AudioDriverType::Platform: {
      const AudioDriverHooks hooks = AudioDriverTable::Get(AudioDriverType::Platform);
      return hooks.probeFormat ? hooks.probeFormat(candidates, ref) : -1;
    }
    case AudioDriverType::ASIO:
      return firstWhere([](const AudioFormat& f) { return f.IsPcm(); });
    case AudioDriverType::Ambrelink:
      // A unit missing from the table has no known limits, so it falls back to the rule for
      // routing devices: the first interleaved 32-bit float PCM candidate.
      if (const auto info = GetAmbrelinkDevice(ref.name)) return FindAmbrelinkFormatIndex(candidates, *info, ref.type);
      return routerRule();
    case AudioDriverType::Router:
      return routerRule();
    case AudioDriverType::Emulation:
      return firstWhere([](const AudioFormat& f) { return f.IsInterleavedPcm(); });
    case AudioDriverType::NullDevice:
    case AudioDriverType::Internet:
      return candidates.empty() ? -1 : 0;
  }
  return -1;
}

std::shared_ptr<Ambrelink::DeviceInfoEx> AudioSystem::GetAmbrelinkDevice(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(ambrelinkMutex_);
  const auto it = ambrelinkTable_.find(name);
  // The shared pointer stays usable after the lock ends. Discover puts a new info object into the
  // table instead of changing this one, so the caller holds a snapshot.
  return it == ambrelinkTable_.end() ? nullptr : it->second.info;
}

std::shared_ptr<AudioDeviceInitSettings> AudioSystem::CreateInitSettings(AudioDriverType driver) {
  switch (driver) {
    case AudioDriverType::ASIO:
      return std::make_shared<AudioDeviceInitSettingsASIO>();
    case AudioDriverType::Ambrelink:
      return std::make_shared<AudioDeviceInitSettingsAmbrelink>();
    case AudioDriverType::Emulation: {
      auto settings = std::make_shared<AudioDeviceInitSettingsEmulation>();
      settings->sinGen = settings_.defaultSinGen;
      return settings;
    }
    default:
      // Platform, Router, NullDevice and Internet need no settings of their own and get the base
      // type; a value beyond the enum gets null.
      if (uint8_t(driver) > uint8_t(AudioDriverType::Internet)) return nullptr;
      return std::make_shared<AudioDeviceInitSettings>();
  }
}

IAudioSystemInternal::AmbrelinkOpen AudioSystem::OpenAmbrelinkDevice(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(ambrelinkMutex_);
  const auto it = ambrelinkTable_.find(name);
  // A unit that the last discovery missed takes no new users, even while earlier users still have
  // it open.
  if (it == ambrelinkTable_.end() || !it->second.present) return {};
  AmbrelinkEntry& entry = it->second;
  // useCount counts the users of one unit, openCount_ the units that have users. Opening A, A and
  // B gives use counts 2 and 1 and an openCount_ of 2; the managers are made at the first A,
  // before the device that needs them.
  if (entry.useCount++ == 0) {
    if (openCount_++ == 0) {
      jsonNetManager_ = Network::INetManager::CreateShared(L"Ambrelink/JSON NetManager", true, 0, false);
      rtpNetManager_ = Network::INetManager::CreateShared(L"Ambrelink/RTP NetManager", true, 0, false);
    }
    entry.device = std::make_shared<AudioDeviceAmbrelink>(jsonNetManager_, rtpNetManager_);
  }
  return {entry.device, entry.info};
}

void AudioSystem::CloseAmbrelinkDevice(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(ambrelinkMutex_);
  const auto it = ambrelinkTable_.find(name);
  if (it == ambrelinkTable_.end()) return;
  AmbrelinkEntry& entry = it->second;
  // A surplus close must not touch openCount_, or the managers could be released while another
  // unit is still open.
  if (entry.useCount == 0) {
    entry.device.reset();
    return;
  }
  // The entry itself stays in the table after the last close; if the unit has vanished, the next
  // discovery drops it.
  if (--entry.useCount != 0) return;
  entry.device.reset();
  if (openCount_ > 0) --openCount_;
  if (openCount_ == 0) {
    jsonNetManager_.reset();
    rtpNetManager_.reset();
  }
}

std::shared_ptr<AudioRoutingDriver> AudioSystem::FindRouter(const std::wstring& name) {
  // Capture comes first, unlike in FindDevice: a name present on both sides gives the driver of
  // the capture device.
  for (AudioDeviceType side : {AudioDeviceType::Capture, AudioDeviceType::Playback}) {
    const auto& table = RoutingTable(side);
    const auto it = table.find(name);
    if (it != table.end()) return it->second.driver;
  }
  return nullptr;
}

const AudioSystemSettings& AudioSystem::GetSettings() { return settings_; }

void AudioSystem::EnumerateLocked(AudioDriverType driver, AudioDeviceType direction) {
  DeviceList* list = ListFor(driver, direction);
  if (!list) return;
  // The list hooks append, so without this each refresh would repeat every device. If the driver
  // has no hook for the direction, the list stays empty.
  list->clear();
  const AudioDriverHooks hooks = AudioDriverTable::Get(driver);
  if (direction == AudioDeviceType::Capture) {
    if (hooks.listCaptureDevices) hooks.listCaptureDevices(*list);
  } else if (hooks.listPlaybackDevices) {
    hooks.listPlaybackDevices(*list);
  }
}

void AudioSystem::RebuildAmbrelinkList(AudioDeviceType direction, bool discover) {
  // Discover locks the Ambrelink mutex itself, so it has to finish before that mutex is taken
  // here.
  if (discover) Discover();
  std::lock_guard<std::mutex> ambrelink(ambrelinkMutex_);
  std::lock_guard<std::mutex> lists(listsMutex_);
  DeviceList* list = ListFor(AudioDriverType::Ambrelink, direction);
  if (!list) return;
  list->clear();
  for (const auto& [name, entry] : ambrelinkTable_) {
    if (!entry.info) continue;
    // A unit is listed for a direction only if it has channels there, so one with 2 inputs and 0
    // outputs appears under capture alone. `present` is not consulted: a vanished unit that is
    // still open stays listed.
    const int32_t channels = direction == AudioDeviceType::Capture ? entry.info->inputs : entry.info->outputs;
    if (channels != 0) list->push_back(AudioDeviceRef{entry.info->unitId, direction, AudioDriverType::Ambrelink});
  }
}

void AudioSystem::Discover() {
  const int64_t now = os::GetTimeMs();
  {
    std::lock_guard<std::mutex> lock(ambrelinkMutex_);
    // `discovered_` lets the first search through even if the clock reads less than the interval.
    // After a search begun at 5000 ms, a call at 5999 is skipped and one at 6000 runs. The time is
    // noted before the search, so a concurrent caller returns at once with the table as it stands.
    if (discovered_ && now - lastDiscoveryMs_ < kDiscoveryIntervalMs) return;
    discovered_ = true;
    lastDiscoveryMs_ = now;
  }
  // No lock is held from here to the merge, so opens and closes go on during a slow search.
  std::vector<Ambrelink::DeviceInfoEx> found;
  const AmbrelinkHooks hooks = AudioDriverTable::GetAmbrelink();
  if (hooks.findActiveDevices) {
    ErrInfo result = hooks.findActiveDevices(found);
    if (!result.IsOk()) {
      // The search runs per interface: one that fails hides nothing found
      // on the others, so what was found is kept and the failure logged.
      impl::WriteToDebugLog(cmn::FormatW(L"AudioSystem: Ambrelink discovery failed (units found and kept: %u): ",
                                         uint32_t(found.size())) +
                            result.ToString());
      result.SetChecked();
    }
  }
  std::map<std::wstring, AmbrelinkEntry> fresh;
  for (const Ambrelink::DeviceInfoEx& info : found) {
    AmbrelinkEntry entry;
    entry.info = std::make_shared<Ambrelink::DeviceInfoEx>(info);
    entry.present = true;
    fresh.insert_or_assign(info.unitId, std::move(entry));
  }
  std::lock_guard<std::mutex> lock(ambrelinkMutex_);
  // A unit found again gets new info but keeps its use count and device, so its users notice
  // nothing. Erasing it from the old table leaves there just the units that were not found.
  for (auto& [name, entry] : fresh) {
    const auto current = ambrelinkTable_.find(name);
    if (current == ambrelinkTable_.end()) continue;
    entry.useCount = current->second.useCount;
    entry.device = std::move(current->second.device);
    ambrelinkTable_.erase(current);
  }
  // Unused leftovers are dropped; those in use stay so that their closes still find the count.
  // With A (2 users), B (0) and C (1) in the table and A and D found, the result is A, C marked
  // absent, and D. openCount_ needs no change, since no unit with users is lost.
  for (auto& [name, entry] : ambrelinkTable_) {
    if (entry.useCount == 0) continue;
    entry.present = false;
    fresh.insert_or_assign(name, std::move(entry));
  }
  // `fresh` was declared before the lock, so the old entries it now holds are destroyed after the
  // mutex is released.
  ambrelinkTable_.swap(fresh);
}

// A direction other than Capture means the playback list. The lists are shared, so the caller
// holds the lists mutex while using the pointer.
AudioSystem::DeviceList* AudioSystem::ListFor(AudioDriverType driver, AudioDeviceType direction) {
  const bool capture = direction == AudioDeviceType::Capture;
  switch (driver) {
    case AudioDriverType::Platform:
      return capture ? &waveCapture_ : &wavePlayback_;
    case AudioDriverType::ASIO:
      return capture ? &asioCapture_ : &asioPlayback_;
    case AudioDriverType::Ambrelink:
      return capture ? &ambrelinkCapture_ : &ambrelinkPlayback_;
    case AudioDriverType::Emulation:
      return capture ? &emulationCapture_ : &emulationPlayback_;
    default:
      return nullptr;
  }
}

const std::map<std::wstring, AudioSystem::RoutingEntry>& AudioSystem::RoutingTable(AudioDeviceType direction) const {
  return direction == AudioDeviceType::Capture ? captureRouting_ : playbackRouting_;
}

int32_t AudioSystem::GetAmbrelinkOpenCount() {
  std::lock_guard<std::mutex> lock(ambrelinkMutex_);
  return openCount_;
}

int32_t AudioSystem::GetAmbrelinkUseCount(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(ambrelinkMutex_);
  const auto it = ambrelinkTable_.find(name);
  return it == ambrelinkTable_.end() ? -1 : it->second.useCount;
}

bool AudioSystem::IsAmbrelinkPresent(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(ambrelinkMutex_);
  const auto it = ambrelinkTable_.find(name);
  // False covers two cases: a name not in the table, and a unit kept there for its users after a
  // discovery missed it.
  return it != ambrelinkTable_.end() && it->second.present;
}

std::shared_ptr<Network::INetManager> AudioSystem::GetAmbrelinkJsonNetManager() {
  std::lock_guard<std::mutex> lock(ambrelinkMutex_);
  // The copy shares ownership, so a caller that keeps it also keeps the manager alive past the
  // last close.
  return jsonNetManager_;
}

std::shared_ptr<Network::INetManager> AudioSystem::GetAmbrelinkRtpNetManager() {
  std::lock_guard<std::mutex> lock(ambrelinkMutex_);
  return rtpNetManager_;
}

}  // namespace media
