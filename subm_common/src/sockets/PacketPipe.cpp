/*
 * Keeps a registry of named pipes and passes packets through them. Connect finds or makes a pipe
 * and adds the participant, which must happen before its receivers or subscribers are accepted.
 * Send offers a packet to the receivers in the order they were added, and Disconnect undoes a
 * participant's entries.
 */
#include "sockets/PacketPipe.h"

#include <algorithm>

namespace Network {

std::shared_ptr<PacketPipe> PacketPipeManager::Connect(const std::wstring& name, void* participant) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::shared_ptr<PacketPipe>& pipe = pipes_[name];
  if (!pipe) pipe = std::make_shared<PacketPipe>(this, name);
  {
    // Joining while the registry is still locked keeps a concurrent last Disconnect from removing
    // the pipe between lookup and join. Participants form a set, so connecting twice still needs
    // only one Disconnect.
    std::lock_guard<std::mutex> pipeLock(pipe->mutex_);
    pipe->participants_.insert(participant);
  }
  return pipe;
}

std::shared_ptr<PacketPipe> PacketPipeManager::Find(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pipes_.find(name);
  return it == pipes_.end() ? nullptr : it->second;
}

PacketPipe::PacketPipe(PacketPipeManager* manager, std::wstring name) : manager_(manager), name_(std::move(name)) {
  receivers_.reserve(10);
  subscribers_.reserve(10);
}

void PacketPipe::AddReceiver(void* participant, IPacketPipeReceiver* receiver) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (participants_.count(participant) == 0) return;
  receivers_.emplace_back(participant, receiver);
}

void PacketPipe::AddSubscriber(void* participant, IPacketPipeSubscriber* subscriber) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (participants_.count(participant) == 0) return;
  subscribers_.emplace_back(participant, subscriber);
}

void PacketPipe::Disconnect(void* participant) {
  // Held to the end, so nobody can join through Connect between the emptiness check and the
  // removal from the registry.
  std::lock_guard<std::mutex> lock(manager_->mutex_);
  bool empty = false;
  {
    std::lock_guard<std::mutex> pipeLock(mutex_);
    if (participants_.erase(participant) != 0) {
      std::erase_if(receivers_, [participant](const auto& entry) { return entry.first == participant; });
      std::erase_if(subscribers_, [participant](const auto& entry) { return entry.first == participant; });
    }
    empty = participants_.empty();
  }
  if (!empty) return;
  // Only this pipe's own entry goes: a newer pipe of the same name stays.
  auto it = manager_->pipes_.find(name_);
  // The pipe's own lock is already released here, since erasing the entry may drop the last
  // reference and destroy the pipe.
  if (it != manager_->pipes_.end() && it->second.get() == this) manager_->pipes_.erase(it);
}

void PacketPipe::Send(std::unique_ptr<Packet>& packet) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : receivers_) {
      if (!packet) break;
      entry.second->OnPacket(packet);
    }
  }
  packet.reset();
}

size_t PacketPipe::GetReceiverCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return receivers_.size();
}

}  // namespace Network
