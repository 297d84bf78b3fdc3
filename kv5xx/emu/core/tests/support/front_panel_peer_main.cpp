// vtl-front-panel-peer: a stand-in KV514 front-panel board for trying
// devemu by hand. It listens on the given address and port (by default the
// emulator's default, 127.0.0.1:9070), acknowledges every data frame the
// emulator sends and prints each frame it receives as hexadecimal bytes,
// one line each. Each line typed on its standard input is sent as one
// frame: hexadecimal bytes separated by spaces, for example
//
//   aa 21 01 00 01 01     GPO 1, 3 and 4 on
//   aa 20 00 01 00 00     GPI 2 on
//   aa 30 01 00 00 00 00 00 00 00
//
// It ends at the end of its input, or with Ctrl-C or SIGTERM.
//
//   vtl-front-panel-peer [--address A] [--port P]

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "FrontPanelPeer.h"
#include "core/TextConv.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: vtl-front-panel-peer [--address A] [--port P]\n");
  return 2;
}

// The bytes of a line of hexadecimal numbers; false when a word is not one.
bool ParseHexLine(const std::string& line, EmuTest::FrontPanelPeer::Bytes& bytes) {
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(word.c_str(), &end, 16);
    if (end == word.c_str() || *end != '\0' || value > 0xFF) return false;
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  EmuTest::FrontPanelPeer::Options options;
  options.port = 9070;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--address") {
      options.address = value;
    } else if (arg == "--port") {
      options.port = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
    } else {
      return Usage();
    }
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  EmuTest::FrontPanelPeer peer(options);
  peer.SetFrameHook([](const EmuTest::FrontPanelPeer::Bytes& frame) {
    std::printf("< %s\n", EmuTest::FrontPanelPeer::Hex(frame).c_str());
    std::fflush(stdout);
  });
  ErrInfo started = peer.Start();
  if (!started.IsOk()) {
    started.SetChecked();
    std::fprintf(stderr, "vtl-front-panel-peer: %s\n", cmn::WideToUtf8(started.GetText()).c_str());
    return 1;
  }
  std::printf("listening on %s:%u\n", options.address.c_str(), unsigned(peer.Port()));
  std::fflush(stdout);

  std::string line;
  while (!g_stop) {
    pollfd input{0, POLLIN, 0};
    if (::poll(&input, 1, 200) <= 0) continue;
    if (!std::getline(std::cin, line)) break;
    EmuTest::FrontPanelPeer::Bytes frame;
    if (!ParseHexLine(line, frame)) {
      std::fprintf(stderr, "not hexadecimal bytes: %s\n", line.c_str());
      continue;
    }
    if (frame.empty()) continue;
    if (!peer.Send(frame)) std::fprintf(stderr, "no connection: nothing sent\n");
  }
  return 0;
}
