// vtl-server-peer: a stand-in intercom server for trying devemu by hand.
// It listens on the given address and port (plain or TLS), answers every
// "login" with "connect" and "setup" and prints each message it receives,
// one line each, until it is stopped with Ctrl-C or SIGTERM.
//
//   vtl-server-peer [--address A] [--port P] [--tls CERT_FOLDER] [--rtp-port N]
//                   [--rtp on|tcp] [--tone HZ] [--answer connect|reset] [--rate HZ]
//
// --answer reset answers every "login" with "reset" alone (a server that
// makes the panel start again after each login).
// --rtp on carries RTP both ways over UDP (its own port, given as the
// "rtp-port" of "connect"; --rtp-port is then ignored), --rtp tcp as binary
// frames of the connection; --tone sends the panel a tone of HZ after its
// login. At the end it prints the RTP packets it received and the
// frequency of their tone. --rate is the "sampling-rate" of "connect"
// (16000 unless given; with --rtp only 16000, the rate its RTP end sends).
//
// With --tls the server's certificate and key are CERT_FOLDER/certs/json/
// server.pem and server.key.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "ServerPeer.h"
#include "core/TextConv.h"
#include "ssl/OpenSSLSessionImpl.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: vtl-server-peer [--address A] [--port P] [--tls CERT_FOLDER] [--rtp-port N] "
               "[--rtp on|tcp] [--tone HZ] [--answer connect|reset] [--rate HZ]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  EmuTest::ServerPeer::Options options;
  options.port = 15351;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--address") {
      options.address = cmn::Utf8ToWide(value);
    } else if (arg == "--port") {
      options.port = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    } else if (arg == "--rtp-port") {
      options.rtpPort = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    } else if (arg == "--rtp") {
      options.rtp = true;
      options.rtpOverTcp = std::strcmp(value, "tcp") == 0;
    } else if (arg == "--rate") {
      options.samplingRate = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    } else if (arg == "--tone") {
      options.toneHz = std::strtod(value, nullptr);
    } else if (arg == "--answer") {
      if (std::strcmp(value, "reset") != 0 && std::strcmp(value, "connect") != 0) return Usage();
      options.resetOnLogin = std::strcmp(value, "reset") == 0;
    } else if (arg == "--tls") {
      options.secure = true;
      Network::OpenSSLSessionImpl::SetCertificateFolder(cmn::Utf8ToWide(value));
    } else {
      return Usage();
    }
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  EmuTest::ServerPeer peer(options);
  peer.SetMessageHook([](const EmuTest::ServerPeer::Received& received) {
    std::printf("%s %s\n", cmn::WideToUtf8(received.from).c_str(), cmn::WideToUtf8(received.text).c_str());
    std::fflush(stdout);
  });
  peer.SetNoticeHook([](const std::wstring& notice) {
    std::printf("notice: %s\n", cmn::WideToUtf8(notice).c_str());
    std::fflush(stdout);
  });
  ErrInfo started = peer.Start();
  if (!started.IsOk()) {
    std::fprintf(stderr, "vtl-server-peer: %s\n", cmn::WideToUtf8(started.GetText()).c_str());
    return 1;
  }
  std::printf("listening on %s:%u%s\n", cmn::WideToUtf8(options.address).c_str(), peer.Port(),
              options.secure ? " (TLS)" : "");
  std::fflush(stdout);
  while (!g_stop) ::usleep(100000);
  if (options.rtp) {
    std::printf("rtp: %zu packets received, tone %.2f Hz; %zu packets sent\n", peer.Rtp().Packets(),
                peer.Rtp().ReceivedToneFrequency(), peer.Rtp().TonePacketsSent());
    std::fflush(stdout);
  }
  return 0;
}
