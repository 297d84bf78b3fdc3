#pragma once
// Kv5xx::Brain: the emulated panel's application object, a Core::BaseBrain
// with what the panel's controllers share: the packet-pipe manager that
// carries RTP over the server's TCP link, the socket service
// "EmuNetmanager", the client of servers A and B, and the two audio level
// meters. Its Init creates the emulator's records that are missing (the
// running state always, since it is never written to a file), creates the
// controllers of its mode and, in window mode, points the panel's own
// addresses at the adapters that face the configured servers (the self-IP
// check, when the network configuration asks for it).
//
// Life cycle, driven by the runner on the main thread:
//   construct -> SetGuiControllerFactory -> Init -> Start -> Stop -> Deinit
//   -> destroy.
// A failed Init leaves the brain as constructed (destroy it); a failed
// Start leaves it initialised (Deinit it). Init and Start fail only when
// the base brain fails (unreadable storage, for instance); a record that
// cannot be made is skipped.
//
// Thread affinity: Init, Start, Stop, Deinit and the destructor run on the
// main thread; the storage and IsKv5xxDevice are used on the brain thread
// (or on the main thread while the brain thread does not run); the
// work-state handler runs on the brain thread. The level setters are called
// from audio threads and the getters from the GUI thread: the three level
// values are atomics.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "brain/BaseBrain.h"
#include "core/ErrInfo.h"
#include "dsp/LevelTools.h"
#include "kv5xx/emu/core/BrainTypes.h"
#include "sockets/LocalIpv4Addresses.h"

namespace media {
class AudioBuffer;
}
namespace Network {
class INetManager;
class PacketPipeManager;
}  // namespace Network
namespace VtlClient {
class AbonentJsonClient;
}

namespace Kv5xx {

struct EmuNetConfig;

// The panel's own addresses that face the configured servers: the first
// local address (adapters in name order, each adapter's addresses in the
// system's order) whose subnet holds server A's or B's main address, and
// likewise for the reserve addresses. Empty when none fits; a server text
// that is not four numbers fits nothing.
struct SelfIpAddresses {
  std::wstring main;
  std::wstring reserve;
};
SelfIpAddresses FindSelfIpAddresses(const Network::LocalIpv4Addresses& adapters, const EmuNetConfig& config);

class Brain : public Core::BaseBrain {
 public:
  using GuiControllerFactory = std::unique_ptr<Core::BaseController> (*)(Brain& brain, ControllerId id);
  // Called with every block the playback side plays out (empty here).
  using RtpIoHook = std::function<void(const std::shared_ptr<media::AudioBuffer>&)>;
  // The local adapters for the self-IP check; tests give their own list.
  using AdapterSource = std::function<Network::LocalIpv4Addresses()>;

  static constexpr float kInitialLevelOffset = 12.0f;

  // `appFolder` holds the storage folders; empty: the program folder.
  explicit Brain(BrainMode mode, const std::wstring& appFolder = std::wstring());
  ~Brain() override;

  void SetGuiControllerFactory(GuiControllerFactory factory) { guiFactory_ = factory; }
  void SetAdapterSource(AdapterSource source) { adapterSource_ = std::move(source); }

  ErrInfo Init() override;
  void Deinit() override;
  ErrInfo Start() override;
  void Stop() override;

  // The controller under id 1 when it is a GUI controller, else null.
  IGuiController* GetGuiController() const;
  // True when the stored EmuConfig plays one of the KV5xx panels (not the
  // KV514 or KV517); false without the record. Brain thread.
  bool IsKv5xxDevice() const;

  BrainMode GetMode() const { return mode_; }
  bool GetRtpIoFlag() const { return rtpIoFlag_; }
  RtpIoHook GetRtpIoHook() const { return rtpIoHook_; }
  const std::shared_ptr<Network::PacketPipeManager>& GetPacketPipeManager() const { return packetPipes_; }
  const std::shared_ptr<Network::INetManager>& GetNetManager() const { return netManager_; }
  const std::shared_ptr<VtlClient::AbonentJsonClient>& GetServerClient() const { return serverClient_; }
  // Where the audio path's components register their metrics.
  metrics::Registry& GetMetricsRegistry() { return metricsRegistry_; }

  // Levels in dB: silence (dsp::kSilenceDb) until the audio side measures
  // one. The getters add the level offset: 12 until a stored running state
  // of a KV5xx panel brings its NominalLevel.
  void SetCaptureLevel(float dB) { captureLevel_.exchange(dB); }
  void SetPlaybackLevel(float dB) { playbackLevel_.exchange(dB); }
  float GetCaptureLevel() const { return captureLevel_.load() + levelOffset_.load(); }
  float GetPlaybackLevel() const { return playbackLevel_.load() + levelOffset_.load(); }

  // Once, from Init in window mode: when AutoSelfIpEnabled is set, stores
  // the own addresses that face the servers (FindSelfIpAddresses) into
  // EmuNetConfig when they differ from the stored ones.
  void SelfIpCheckForChanges();

 private:
  void Log(int level, const std::wstring& text) const;
  // Stores each record that is missing, with its default values.
  void CreateMissingRecords();
  // Takes the controller when its id is not 0 and not yet taken.
  void EnterController(std::unique_ptr<Core::BaseController> controller);
  void OnWorkStateChanged(const std::vector<Storage::NotifyStruct>& notifications);

  std::shared_ptr<Network::PacketPipeManager> packetPipes_;
  std::wstring prefix_ = L"Kv5xxEmuBrain: ";
  std::shared_ptr<Network::INetManager> netManager_;
  std::shared_ptr<VtlClient::AbonentJsonClient> serverClient_;
  bool rtpIoFlag_ = true;
  RtpIoHook rtpIoHook_;
  BrainMode mode_;
  GuiControllerFactory guiFactory_ = nullptr;
  AdapterSource adapterSource_;
  std::atomic<float> playbackLevel_{dsp::kSilenceDb};
  std::atomic<float> captureLevel_{dsp::kSilenceDb};
  std::atomic<float> levelOffset_{kInitialLevelOffset};
};

}  // namespace Kv5xx
