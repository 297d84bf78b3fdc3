#pragma once
// Discovery of the Ambrelink units on the local IPv4 networks, and the
// factory of the unit models (CreateDevice).
//
// Discovery: for every interface address (up, not loopback) one worker
// broadcasts a "dev_find" from that address, port 15001, to the directed
// broadcast address of its subnet, port 15001, and collects the "dev_info"
// answers that arrive within two seconds; all interfaces are searched at once, so a discovery takes
// about two seconds however many there are. Each answer becomes one
// DeviceInfoEx with the host address it came through and the unit's own
// address; answers are not de-duplicated.
//
// The interface list comes from getifaddrs, or from the source a test puts
// in its place (SetIPv4InterfaceSource), so that tests search loopback
// addresses only. Answers are taken from any sender (a unit's address is
// not known beforehand), but at most kMaxAnswersPerInterface per interface
// and search; further ones are dropped and counted.
//
// Failures: FindActiveDevices fails when the interfaces cannot be listed
// ("Error enumerating network interfaces (sensing Ambrelink devices)") or the
// network manager cannot be made ("Can not create UdpNetMan"); the failure
// of one interface's search is appended to the result, while the units
// found through the other interfaces are still returned.
//
// Thread affinity: FindActiveDevices blocks its caller for the search and
// may be called from any thread; each call makes and ends its own network
// manager, connections and threads. A BroadcastReceiver lives on its
// worker's stack; its message handler runs on the connection's worker and
// appends under foundMutex.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audiodevs/AmbrelinkDeviceInfo.h"
#include "audiodevs/AmbrelinkIDevice.h"
#include "core/ErrInfo.h"
#include "json/transport/JsonUdpManager.h"
#include "sockets/SockAddr.h"

namespace Network {
class INetManager;
}

namespace Ambrelink {

inline constexpr uint16_t kDiscoveryPort = 15001;
inline constexpr size_t kMaxAnswersPerInterface = 256;

// One IPv4 address of an interface, as dotted texts.
struct IPv4Interface {
  std::wstring address;
  std::wstring mask;
};

// The outcome of one interface's search.
struct InterfaceSearch {
  InterfaceSearch();

  ErrInfo result;
  std::vector<DeviceInfoEx> devices;
  std::shared_ptr<std::thread> thread;
};

using IPv4InterfaceSource = std::function<bool(std::vector<IPv4Interface>& list)>;

// Fills `list` with one record per IPv4 address of the interfaces that are
// up and not loopback; false when the system cannot list them.
bool GetIPv4Interfaces(std::vector<IPv4Interface>& list);
// Puts `source` in place of GetIPv4Interfaces (empty: GetIPv4Interfaces
// again) and returns the previous one.
IPv4InterfaceSource SetIPv4InterfaceSource(IPv4InterfaceSource source);

// Empties `devices` and fills it with the units that answered on every
// interface.
ErrInfo FindActiveDevices(std::vector<DeviceInfoEx>& devices);

// The answers dropped over the per-interface bound since the process began.
uint64_t GetDroppedDiscoveryAnswers();

// The object of a unit type's model (0 KV140, 1 KV260, 2 KV2) over the two
// network managers (not owned; they outlive it); null for any other type.
std::unique_ptr<IDevice> CreateDevice(int32_t unitType, Network::INetManager* jsonNetManager,
                                      Network::INetManager* rtpNetManager);

class BroadcastReceiver : public Network::IJsonUdpReceiver {
 public:
  // One search on the interface of `localAddress`: broadcasts "dev_find" to
  // `broadcastAddress` and waits two seconds for answers.
  ErrInfo FindActiveDevices(Network::INetManager* netManager, std::vector<DeviceInfoEx>& devices);

  void OnMsgSent(Network::IJsonUdpManager*, const std::shared_ptr<Network::JsonMsg>&) override {}
  // Keeps each "dev_info" with the two addresses; ignores everything else.
  void OnMsgReceived(Network::IJsonUdpManager* source, const std::shared_ptr<Network::JsonMsg>& message,
                     const Network::SockAddr& from) override;
  void OnError(Network::IJsonUdpManager*, ErrInfo error) override { error.SetChecked(); }

  Network::SockAddr localAddress;      // the interface address, port 15001
  Network::SockAddr broadcastAddress;  // its subnet's broadcast address, port 15001
  std::vector<DeviceInfoEx> found;
  std::mutex foundMutex;
};

}  // namespace Ambrelink
