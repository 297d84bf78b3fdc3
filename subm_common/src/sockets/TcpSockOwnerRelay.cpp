/*
 * Passes each socket callback to the target under a shared lock, so several network threads can be
 * inside the target at once, while Detach takes the same lock exclusively to clear the pointer.
 */
#include "sockets/TcpSockOwnerRelay.h"

#include <mutex>

namespace Network {

void TcpSockOwnerRelay::Detach() {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  target_ = nullptr;
}

void TcpSockOwnerRelay::OnConnect(ITcpSock* sock) {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  if (target_) target_->OnConnect(sock);
}

void TcpSockOwnerRelay::OnDataReceived(ITcpSock* sock, const std::shared_ptr<Packet>& data) {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  if (target_) target_->OnDataReceived(sock, data);
}

void TcpSockOwnerRelay::OnError(ITcpSock* sock, const ErrInfo& error) {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  if (target_) target_->OnError(sock, error);
}

void TcpSockOwnerRelay::OnClose(ITcpSock* sock, const ErrInfo& reason) {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  if (target_) target_->OnClose(sock, reason);
}

bool TcpSockOwnerRelay::MayReceive(ITcpSock* sock) {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  // With no target the left side is already true, so the null pointer is not dereferenced.
  return !target_ || target_->MayReceive(sock);
}

}  // namespace Network
