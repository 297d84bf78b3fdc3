#pragma once
// media::AudioSystem: the one process-wide object through which the program
// finds and opens audio devices. It keeps per driver and direction the list
// of devices that exist, creates devices and init settings by driver type
// through the driver table (AudioDriverTable), picks the first format a
// device accepts, keeps the table of Ambrelink units found on the network
// with one shared connection per opened unit, and owns the routing drivers
// with their virtual devices.
//
// Life cycle: reached through GetInstance while a use counter
// (impl::AudioSystemInitTerm) is held: the first GetInstance makes it, the
// last counter's end deletes it. Static counters in the media library hold
// it for the life of the process. Tests may also make their own instance.
// Construction enumerates the wave and ASIO lists; the Ambrelink lists wait
// for the first request. The two network managers of the Ambrelink units
// exist from the first open of a unit to the last close.
//
// Failures: none reach the caller; see IAudioSystem. A discovery that fails
// on some interfaces keeps the units found on the others and writes the
// failure to the debug log.
//
// Thread affinity: any thread. The lists mutex guards the eight device lists
// and their enumeration; the Ambrelink mutex guards the unit table, the open
// count and the network managers, and is taken before the lists mutex when
// both are needed. Discovery runs without a lock (at most once a second);
// concurrent discoveries merge one after the other. The routing tables and
// the settings change only in CreateRoutingDriver, which callers make before
// any routing device is opened; they are read without a lock.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audiodevs/IAudioSystem.h"
#include "core/SharedInstance.h"
#include "media/LibraryInitTerm.h"

namespace Network {
class INetManager;
}

namespace media {

class AudioSystem;

namespace impl {

// One use of the audio system.
class AudioSystemInitTerm {
 public:
  AudioSystemInitTerm() = default;
  AudioSystemInitTerm(const AudioSystemInitTerm&) : AudioSystemInitTerm() {}
  AudioSystemInitTerm& operator=(const AudioSystemInitTerm&) { return *this; }

 private:
  cmn::SharedInstance<AudioSystem> holder_;
};

}  // namespace impl

// The first candidate that suits the unit for the direction: its rate when
// the unit fixes one, at most twice the unit's inputs (capture) or outputs
// (playback) channels, and PCM; -1 when none does or for another direction.
int32_t FindAmbrelinkFormatIndex(const std::vector<AudioFormat>& candidates, const Ambrelink::DeviceInfoEx& info,
                                 AudioDeviceType direction);

class AudioSystem : public impl::LibraryInitTerm, public IAudioSystemInternal {
 public:
  // Discoveries closer together than this are skipped.
  static constexpr int64_t kDiscoveryIntervalMs = 1000;

  AudioSystem();
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // The process-wide instance, made on the first call. The caller holds a
  // use counter while it uses the result.
  static AudioSystem* GetInstance();

  bool CreateRoutingDriver(const AudioSystemSettings& settings) override;
  void GetCaptureDevices(std::vector<AudioDeviceRef>& out, const std::vector<AudioDriverType>& drivers,
                         bool refresh) override;
  void GetPlaybackDevices(std::vector<AudioDeviceRef>& out, const std::vector<AudioDriverType>& drivers,
                          bool refresh) override;
  AudioDeviceRef MakeDefaultDeviceRef(AudioDeviceType direction) override;
  AudioDeviceRef MakeNullDeviceRef(AudioDeviceType direction) override;
  std::unique_ptr<IAudioCaptureDevice> CreateCaptureDevice(AudioDriverType driver) override;
  std::unique_ptr<IAudioPlaybackDevice> CreatePlaybackDevice(AudioDriverType driver) override;
  AudioDeviceRef FindDevice(const std::wstring& name, AudioDeviceType direction,
                            const std::vector<AudioDriverType>& drivers, bool refresh) override;
  int32_t CheckFormat(const std::vector<AudioFormat>& candidates, const AudioDeviceRef& ref) override;
  std::shared_ptr<Ambrelink::DeviceInfoEx> GetAmbrelinkDevice(const std::wstring& name) override;
  std::shared_ptr<AudioDeviceInitSettings> CreateInitSettings(AudioDriverType driver) override;

  AmbrelinkOpen OpenAmbrelinkDevice(const std::wstring& name) override;
  void CloseAmbrelinkDevice(const std::wstring& name) override;
  std::shared_ptr<AudioRoutingDriver> FindRouter(const std::wstring& name) override;
  const AudioSystemSettings& GetSettings() override;

  // For tests and diagnostics: the number of Ambrelink units with users, the
  // use count of one unit (-1 when not in the table), whether it was seen by
  // the last discovery, and the network managers (empty while no unit is
  // open).
  int32_t GetAmbrelinkOpenCount();
  int32_t GetAmbrelinkUseCount(const std::wstring& name);
  bool IsAmbrelinkPresent(const std::wstring& name);
  std::shared_ptr<Network::INetManager> GetAmbrelinkJsonNetManager();
  std::shared_ptr<Network::INetManager> GetAmbrelinkRtpNetManager();

 private:
  struct AmbrelinkEntry {
    int32_t useCount = 0;
    std::shared_ptr<AudioDeviceAmbrelink> device;
    std::shared_ptr<Ambrelink::DeviceInfoEx> info;
    bool present = false;
  };
  struct RoutingEntry {
    std::shared_ptr<AudioRoutingDriver> driver;
    AudioDeviceRef ref;
  };
  using DeviceList = std::vector<AudioDeviceRef>;

  void GetDevices(std::vector<AudioDeviceRef>& out, const std::vector<AudioDriverType>& drivers, bool refresh,
                  AudioDeviceType direction);
  // Enumerates the wave or ASIO list of a direction anew. Called with the
  // lists mutex held.
  void EnumerateLocked(AudioDriverType driver, AudioDeviceType direction);
  // Rebuilds an Ambrelink list from the unit table, after a discovery when
  // `discover` is set.
  void RebuildAmbrelinkList(AudioDeviceType direction, bool discover);
  void Discover();
  DeviceList* ListFor(AudioDriverType driver, AudioDeviceType direction);
  const std::map<std::wstring, RoutingEntry>& RoutingTable(AudioDeviceType direction) const;

  std::mutex listsMutex_;
  std::mutex ambrelinkMutex_;
  DeviceList wavePlayback_;
  DeviceList waveCapture_;
  DeviceList asioPlayback_;
  DeviceList asioCapture_;
  DeviceList ambrelinkPlayback_;
  DeviceList ambrelinkCapture_;
  DeviceList emulationPlayback_;
  DeviceList emulationCapture_;
  std::map<std::wstring, AmbrelinkEntry> ambrelinkTable_;
  bool discovered_ = false;
  int64_t lastDiscoveryMs_ = 0;
  std::shared_ptr<Network::INetManager> jsonNetManager_;
  std::shared_ptr<Network::INetManager> rtpNetManager_;
  int32_t openCount_ = 0;
  AudioSystemSettings settings_;
  std::map<std::wstring, RoutingEntry> playbackRouting_;
  std::map<std::wstring, RoutingEntry> captureRouting_;
  std::vector<std::shared_ptr<AudioRoutingDriver>> routingDrivers_;
};

}  // namespace media
