#pragma once
// Named in-process pipes through which whole packets pass from one
// component to another without a socket (RTP over the server's TCP
// connection). Network::PacketPipeManager is the process's registry of
// pipes; a pipe exists while somebody is connected to it. Send hands the
// packet to the receivers synchronously, on the sender's thread; the first
// receiver that takes it ends the offering, and a packet nobody took is
// destroyed.
//
// Life cycle: the manager must outlive every pipe (pipes hold a plain back
// pointer). Receivers and subscribers are not owned: a participant
// disconnects before it is destroyed.
//
// Thread affinity: any thread. Locks: the registry's mutex before a pipe's.
// Receivers run under the pipe's mutex and must not call back into the same
// pipe's connect, registration or disconnect operations.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sockets/Packet.h"

namespace Network {

class IPacketPipeReceiver {
 public:
  // Takes the packet by moving it out of `packet`, or leaves it to the next.
  virtual void OnPacket(std::unique_ptr<Packet>& packet) = 0;

 protected:
  ~IPacketPipeReceiver() = default;
};

// Recorded and removed with its participant; the pipe delivers nothing to it.
class IPacketPipeSubscriber {
 public:
  virtual void OnPacket(std::unique_ptr<Packet>& packet) = 0;

 protected:
  ~IPacketPipeSubscriber() = default;
};

class PacketPipe;

class PacketPipeManager {
 public:
  PacketPipeManager() = default;
  virtual ~PacketPipeManager() = default;
  PacketPipeManager(const PacketPipeManager&) = delete;
  PacketPipeManager& operator=(const PacketPipeManager&) = delete;

  // The pipe of that name, made when missing; the participant joins it.
  std::shared_ptr<PacketPipe> Connect(const std::wstring& name, void* participant);
  // For tests and diagnostics: the pipe registered under `name`, if any.
  std::shared_ptr<PacketPipe> Find(const std::wstring& name);

 private:
  friend class PacketPipe;

  std::mutex mutex_;
  std::map<std::wstring, std::shared_ptr<PacketPipe>> pipes_;
};

class PacketPipe {
 public:
  PacketPipe(PacketPipeManager* manager, std::wstring name);
  virtual ~PacketPipe() = default;
  PacketPipe(const PacketPipe&) = delete;
  PacketPipe& operator=(const PacketPipe&) = delete;

  // Nothing for a participant that is not connected.
  void AddReceiver(void* participant, IPacketPipeReceiver* receiver);
  void AddSubscriber(void* participant, IPacketPipeSubscriber* subscriber);
  // Removes the participant with its entries; the last one out takes the
  // pipe out of the registry, unless a newer pipe is registered under its
  // name.
  void Disconnect(void* participant);
  // On return `packet` is empty.
  void Send(std::unique_ptr<Packet>& packet);

  const std::wstring& GetName() const { return name_; }
  size_t GetReceiverCount();

 private:
  friend class PacketPipeManager;

  PacketPipeManager* manager_;
  std::mutex mutex_;
  std::wstring name_;
  std::set<void*> participants_;
  std::vector<std::pair<void*, IPacketPipeReceiver*>> receivers_;
  std::vector<std::pair<void*, IPacketPipeSubscriber*>> subscribers_;
};

}  // namespace Network
