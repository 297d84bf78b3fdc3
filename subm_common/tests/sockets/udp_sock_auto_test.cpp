// The self-reopening UDP socket on 127.0.0.1: an open on a port that another
// socket holds fails, is retried by the opener thread and succeeds once the
// port is free; meanwhile opens, sends and SetSendAddr are refused with their
// texts. Close calls a pending re-open off.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "../support/LogCapture.h"
#include "../support/UdpPeer.h"
#include "TestSocket.h"
#include "core/SharedInstance.h"
#include "sockets/NetManager.h"
#include "sockets/UdpSockAuto.h"

namespace {

using namespace std::chrono_literals;
using Network::SockAddr;
using Network::UdpSockAuto;
using Network::UdpSockParams;
using TestSupport::UdpPeer;
using TestSupport::UdpRecorder;
using TestSupport::WaitUntil;

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

class UdpSockAutoTest : public ::testing::Test {
 protected:
  void SetUp() override { service_ = std::make_shared<Network::NetManager>(L"UdpAutoTest", true, false); }
  void TearDown() override { service_.reset(); }

  TestSupport::LogCapture capture_;
  std::shared_ptr<Network::NetManager> service_;
};

TEST_F(UdpSockAutoTest, OpensByItselfOnceTheAddressIsFree) {
  auto occupied = std::make_unique<UdpPeer>();
  UdpPeer target;
  auto receiver = std::make_shared<UdpRecorder>();
  auto sock = UdpSockAuto::Create(service_.get());
  auto* autoSock = static_cast<UdpSockAuto*>(sock.get());
  UdpSockParams params;
  params.RecvAddr = occupied->Address();
  params.SendAddr = target.Address();
  params.Receiver = receiver;

  ErrInfo failed = sock->Open(params);
  ASSERT_FALSE(failed.IsOk());
  EXPECT_EQ(failed.GetCode(), 10048u);
  EXPECT_TRUE(Contains(failed.GetText(), L"bind() has failed")) << failed.GetText();
  EXPECT_TRUE(Contains(failed.GetText(), L"ErrState: Ok->Error")) << failed.GetText();
  failed.SetChecked();
  EXPECT_TRUE(autoSock->IsReopenRequested());
  EXPECT_EQ(sock->GetSock(), nullptr);
  EXPECT_EQ(sock->GetNetManager(), service_.get());

  ErrInfo again = sock->Open(params);
  EXPECT_TRUE(Contains(again.GetText(), L"Open() - Reopen already requested")) << again.GetText();
  again.SetChecked();

  ErrInfo firstSend = sock->Send("x", 1, SockAddr());
  EXPECT_TRUE(Contains(firstSend.GetText(), L"Send() - socket not opened")) << firstSend.GetText();
  EXPECT_TRUE(Contains(firstSend.GetText(), L"ErrState: Ok->Error")) << firstSend.GetText();
  EXPECT_FALSE(firstSend.IsChecked());
  firstSend.SetChecked();
  ErrInfo secondSend = sock->Send(Network::Packet::Create(1), SockAddr());
  EXPECT_FALSE(secondSend.IsOk());
  EXPECT_TRUE(secondSend.IsChecked()) << "repeated failures are damped";

  UdpPeer elsewhere;
  ErrInfo address = sock->SetSendAddr(elsewhere.Address());
  EXPECT_TRUE(Contains(address.GetText(), L"SetSendAddr() - socket not opened")) << address.GetText();
  address.SetChecked();

  // A second pending socket that its owner releases drops out of the list.
  {
    auto released = UdpSockAuto::Create(service_.get());
    ErrInfo alsoFailed = released->Open(params);
    alsoFailed.SetChecked();
  }
  cmn::SharedInstance<Network::UdpSockAutoOpener> opener;

  occupied.reset();
  ASSERT_TRUE(WaitUntil([&] { return sock->GetSock() != nullptr; }, 15s)) << "opened by the opener thread";
  EXPECT_FALSE(autoSock->IsReopenRequested());
  EXPECT_TRUE(WaitUntil([&] { return opener.Get()->GetPendingCount() == 0; }, 15s));

  // Sends without a destination use the SendAddr given to Open, not the one
  // refused meanwhile.
  ASSERT_TRUE(sock->Send("reopened", 8, SockAddr()).IsOk());
  EXPECT_EQ(target.Receive().value_or(""), "reopened");
  EXPECT_FALSE(elsewhere.Receive(100ms).has_value());
  ASSERT_TRUE(target.SendTo(params.RecvAddr, "inbound"));
  ASSERT_TRUE(receiver->WaitForDatagrams(1));
  EXPECT_EQ(receiver->Datagrams()[0].bytes, "inbound");

  sock->Close();
  EXPECT_EQ(sock->GetSock(), nullptr);
}

TEST_F(UdpSockAutoTest, CloseCallsAPendingReopenOff) {
  auto occupied = std::make_unique<UdpPeer>();
  auto sock = UdpSockAuto::Create(service_.get());
  auto* autoSock = static_cast<UdpSockAuto*>(sock.get());
  UdpSockParams params;
  params.RecvAddr = occupied->Address();
  ErrInfo failed = sock->Open(params);
  ASSERT_FALSE(failed.IsOk());
  failed.SetChecked();

  sock->Close();
  occupied.reset();
  // The opener's next attempt finds nothing to do and forgets the socket.
  EXPECT_TRUE(autoSock->TryOpen());
  EXPECT_EQ(sock->GetSock(), nullptr);
  EXPECT_EQ(service_->GetNumSockets(), 0u);

  // The owner may open it again itself.
  ErrInfo opened = sock->Open(params);
  ASSERT_TRUE(opened.IsOk()) << opened.ToString();
  EXPECT_NE(sock->GetSock(), nullptr);
  ErrInfo twice = sock->Open(params);
  EXPECT_TRUE(Contains(twice.GetText(), L"Open() - Socket already opened")) << twice.GetText();
  twice.SetChecked();
}

TEST_F(UdpSockAutoTest, SetSendAddrOnAnOpenSocketIsKeptForReopens) {
  UdpPeer first;
  UdpPeer second;
  auto sock = UdpSockAuto::Create(service_.get());
  UdpSockParams params;
  params.SendAddr = first.Address();
  ASSERT_TRUE(sock->Open(params).IsOk());
  ASSERT_TRUE(sock->SetSendAddr(second.Address()).IsOk());
  ASSERT_TRUE(sock->Send("moved", 5, SockAddr()).IsOk());
  EXPECT_EQ(second.Receive().value_or(""), "moved");

  // Closed and opened again by its owner with fresh parameters.
  sock->Close();
  ASSERT_TRUE(sock->Open(params).IsOk());
  ASSERT_TRUE(sock->Send("fresh", 5, SockAddr()).IsOk());
  EXPECT_EQ(first.Receive().value_or(""), "fresh");
}

}  // namespace
