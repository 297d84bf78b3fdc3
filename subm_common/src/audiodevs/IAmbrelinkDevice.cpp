/*
 * Finds units by running one search per IPv4 interface in parallel and merging the outcomes, and
 * makes the device object for a unit type. FindActiveDevices takes the interface list from the
 * installed source, or from the system, and gives each usable entry a slot and a thread. Each
 * thread runs its own BroadcastReceiver, whose handler collects answers under foundMutex while the
 * thread sleeps through the answer window. The threads share only the network manager and the
 * dropped-answer counter, and their slots are read after they are joined.
 */
#include "audiodevs/IAmbrelinkDevice.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>

#include "audiodevs/AmbrelinkDeviceKv140.h"
#include "audiodevs/AmbrelinkDeviceKv2.h"
#include "audiodevs/AmbrelinkDeviceKv260.h"
#include "core/FormatW.h"
#include "core/TextConv.h"
#include "json/transport/JsonMsgAsioDriver.h"
#include "json/transport/JsonUdpConnect.h"
#include "sockets/INetManager.h"

namespace Ambrelink {

namespace {

constexpr auto kAnswerWindow = std::chrono::seconds(2);

// Atomic because the receivers of several interfaces, and of several concurrent searches, may
// count at the same time. It is never reset.
std::atomic<uint64_t> g_droppedAnswers{0};

// The mutex and the source below are function-local statics, made on first use, so a source can be
// set even while other static objects are still being constructed.
std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}

IPv4InterfaceSource& Source() {
  static IPv4InterfaceSource source;
  return source;
}

// Expects host byte order: 0xC0A80105 gives 192.168.1.5.
std::wstring DottedText(uint32_t hostOrder) {
  return cmn::FormatW(L"%u.%u.%u.%u", (hostOrder >> 24) & 0xFF, (hostOrder >> 16) & 0xFF, (hostOrder >> 8) & 0xFF,
                      hostOrder & 0xFF);
}

// The address of a dotted text in host order; false for any other text.
bool ParseDotted(const std::wstring& text, uint32_t& hostOrder) {
  in_addr value{};
  // inet_pton returns 1 only for a complete IPv4 address, so on failure the caller's value stays
  // untouched.
  if (inet_pton(AF_INET, cmn::WideToUtf8(text).c_str(), &value) != 1) return false;
  hostOrder = ntohl(value.s_addr);
  return true;
}

}  // namespace

InterfaceSearch::InterfaceSearch() : result(ERRINFO_HERE()) {}

// Appends to `list` without clearing it. An interface with two IPv4 addresses gives two records,
// and so two searches.
bool GetIPv4Interfaces(std::vector<IPv4Interface>& list) {
  ifaddrs* entries = nullptr;
  if (::getifaddrs(&entries) != 0) return false;
  for (const ifaddrs* entry = entries; entry != nullptr; entry = entry->ifa_next) {
    // Operationally up: up and running.
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_RUNNING) == 0) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    // getifaddrs may report an entry without an address. The family must be checked before the
    // cast to sockaddr_in below.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) == nullptr) continue;
    // An entry without a netmask keeps mask 0, for which the later broadcast computation gives
    // 255.255.255.255.
    uint32_t mask = 0;
    if (entry->ifa_netmask != nullptr)
      mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
    list.push_back(IPv4Interface{cmn::Utf8ToWide(text), DottedText(mask)});
  }
  ::freeifaddrs(entries);
  return true;
}

IPv4InterfaceSource SetIPv4InterfaceSource(IPv4InterfaceSource source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  // After the swap the parameter holds the previous source, which goes back to the caller, so it
  // is not destroyed while the mutex is held.
  std::swap(Source(), source);
  return source;
}

uint64_t GetDroppedDiscoveryAnswers() { return g_droppedAnswers.load(); }

ErrInfo FindActiveDevices(std::vector<DeviceInfoEx>& devices) {
  ERRINFO(ei);
  devices.clear();
  IPv4InterfaceSource source;
  {
    // The source is copied and then called outside the lock, so it may itself call
    // SetIPv4InterfaceSource, and a change made meanwhile affects only later searches.
    std::lock_guard<std::mutex> lock(SourceMutex());
    source = Source();
  }
  std::vector<IPv4Interface> interfaces;
  const bool listed = source ? source(interfaces) : GetIPv4Interfaces(interfaces);
  if (!listed) return ei.SetAppError(L"Error enumerating network interfaces (sensing Ambrelink devices)");
  // Nothing to search: no service, no datagram.
  if (interfaces.empty()) return ei;

  std::unique_ptr<Network::INetManager> netManager(
      Network::INetManager::Create(L"BroadcastReceiver NetManager", true, 1, false));
  if (!netManager) return ei.SetAppError(L"Can not create UdpNetMan");

  // Sized once and never grown: each thread keeps a reference to its slot, which a reallocation
  // would leave dangling.
  std::vector<InterfaceSearch> slots(interfaces.size());
  for (size_t i = 0; i < interfaces.size(); ++i) {
    InterfaceSearch& slot = slots[i];
    Network::SockAddr localAddress;
    Network::SockAddr broadcastAddress;
    uint32_t address = 0;
    uint32_t mask = 0;
    if (!ParseDotted(interfaces[i].address, address) || !ParseDotted(interfaces[i].mask, mask) ||
        !localAddress.Set(interfaces[i].address.c_str(), kDiscoveryPort) ||
        !broadcastAddress.Set(DottedText(address | ~mask).c_str(), kDiscoveryPort)) {
      slot.result.SetAppError(L"Invalid interface address " + interfaces[i].address + L" mask " + interfaces[i].mask);
      continue;
    }
    Network::INetManager* manager = netManager.get();
    // The addresses are captured by value because they are locals of this loop pass; the slot and
    // the manager outlive the thread, which is joined below.
    slot.thread = std::make_shared<std::thread>([&slot, manager, localAddress, broadcastAddress] {
      BroadcastReceiver receiver;
      receiver.localAddress = localAddress;
      receiver.broadcastAddress = broadcastAddress;
      slot.result = receiver.FindActiveDevices(manager, slot.devices);
    });
  }
  // The join makes each thread's unlocked writes to its slot visible here, and it must come before
  // the manager that the receivers use is stopped.
  for (InterfaceSearch& slot : slots)
    if (slot.thread && slot.thread->joinable()) slot.thread->join();
  netManager->Stop();

  // Units are merged in interface order, not in order of arrival.
  for (InterfaceSearch& slot : slots) {
    if (slot.result.IsOk()) {
      devices.insert(devices.end(), slot.devices.begin(), slot.devices.end());
      continue;
    }
    ei.AppendError(slot.result.GetText());
    // The text now lives on in `ei`; an error left unchecked would be logged a second time on its
    // own.
    slot.result.SetChecked();
    slot.result = ERRINFO_HERE();
  }
  netManager.reset();
  return ei;
}

ErrInfo BroadcastReceiver::FindActiveDevices(Network::INetManager* netManager, std::vector<DeviceInfoEx>& devices) {
  ERRINFO(ei);
  std::shared_ptr<Network::IJsonUdpConnect> connect =
      Network::IJsonUdpConnect::Create(ComponentInfo{L"BroadcastReceiver.JsonUdpConnect"}, netManager);
  if (!connect) return ei.SetAppError(L"Can not create JsonUdpConnect");
  // Stopped whatever the outcome, before this receiver goes.
  struct StopOnExit {
    Network::IJsonUdpConnect* connect;
    ~StopOnExit() { connect->Stop(); }
  } stopOnExit{connect.get()};

  Network::JsonUdpConnectInfo info = Network::MakeAsioDriverConnectInfo(true);
  info.Receiver = this;
  info.LocalAddr = localAddress;
  // The units answer from addresses not known beforehand.
  info.AcceptFromAnyPeer = true;
  // Each failing step returns its own error at once, so the answer window is spent only after the
  // request has been sent.
  ErrInfo initialised = connect->Init(info);
  if (!initialised.IsOk()) return initialised;
  ErrInfo started = connect->Start();
  if (!started.IsOk()) return started;
  ErrInfo sent = connect->SendDirect(std::make_shared<Network::JsonMsgDevFind>(), broadcastAddress);
  if (!sent.IsOk()) return sent;

  // The full window is slept through, since nobody knows how many units will answer. Meanwhile
  // OnMsgReceived fills `found` on another thread.
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + kAnswerWindow);
  // Declared after stopOnExit, so it is released before Stop runs; a handler waiting for
  // foundMutex can then finish instead of blocking the stop.
  std::lock_guard<std::mutex> lock(foundMutex);
  devices = found;
  return ei;
}

void BroadcastReceiver::OnMsgReceived(Network::IJsonUdpManager*, const std::shared_ptr<Network::JsonMsg>& message,
                                      const Network::SockAddr& from) {
  // The cast gives null for a null message as well as for any other message type.
  const auto* answer = dynamic_cast<const Network::JsonMsgDevInfo*>(message.get());
  if (answer == nullptr) return;
  DeviceInfoEx info;
  MakeDeviceInfo(info, *answer);
  info.localAddress = localAddress;
  info.deviceAddress = from;
  std::lock_guard<std::mutex> lock(foundMutex);
  // The check and the append share one lock, so the bound holds exactly: of 300 answers the first
  // 256 are kept and 44 are counted as dropped.
  if (found.size() >= kMaxAnswersPerInterface) {
    ++g_droppedAnswers;
    return;
  }
  found.push_back(std::move(info));
}

std::unique_ptr<IDevice> CreateDevice(int32_t unitType, Network::INetManager* jsonNetManager,
                                      Network::INetManager* rtpNetManager) {
  // A new unit type needs its own case here; until it has one, callers get null and must check for
  // it.
  switch (unitType) {
    case int32_t(UnitType::Kv140):
      return std::make_unique<DeviceKv140>(jsonNetManager, rtpNetManager);
    case int32_t(UnitType::Kv260):
      return std::make_unique<DeviceKv260>(jsonNetManager, rtpNetManager);
    case int32_t(UnitType::Kv2):
      return std::make_unique<DeviceKv2>(jsonNetManager, rtpNetManager);
    default:
      return nullptr;
  }
}

}  // namespace Ambrelink
