// store_panel_records <storage folder> <model> [dark] [dect-board <slot>]
// Writes the records a devemu of the given model would have stored, into
// the storage folder of a program copy that has not started yet: the
// emulated device (the brain's first-start record with the model chosen,
// and a DECT board in the slot when asked) and the window settings (the
// dark colour scheme when asked). The program reads them as its own at
// start, so the window opens on that model's front. The records are made
// and written by the program's own record types, never by hand.
// Exit code 0 when both files are written, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "StoredRecordFile.h"
#include "core/ErrInfo.h"
#include "core/TextConv.h"
#include "kv5xx/emu/core/EmuConfig.h"
#include "kv5xx/emu/core/EmuStorageKeys.h"
#include "kv5xx/emu/core/EmuUserConfig.h"

namespace {

constexpr uint32_t kDarkScheme = 2;  // the style's schemes: 1 light, 2 dark

struct Request {
  Vastrel::Core::DeviceType model = Vastrel::Core::DeviceType::None;
  bool dark = false;
  int dectSlot = -1;
};

// The request of the arguments after the folder, or a reason it is none.
std::string ParseRequest(int argc, char** argv, Request& request) {
  const std::wstring name = cmn::Utf8ToWide(argv[2]);
  request.model = Vastrel::Core::StrToDeviceType(name);
  if (request.model == Vastrel::Core::DeviceType::None) return std::string("unknown model ") + argv[2];
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "dark") == 0) {
      request.dark = true;
    } else if (std::strcmp(argv[i], "dect-board") == 0 && i + 1 < argc) {
      request.dectSlot = std::atoi(argv[++i]);
      if (request.dectSlot < 0 || request.dectSlot >= static_cast<int>(Kv5xx::EmuConfig().Kv514Boards.size()))
        return std::string("no board slot ") + argv[i];
    } else {
      return std::string("unknown argument ") + argv[i];
    }
  }
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: store_panel_records <storage folder> <model> [dark] [dect-board <slot>]\n");
    return 2;
  }
  Request request;
  const std::string refused = ParseRequest(argc, argv, request);
  if (!refused.empty()) {
    std::fprintf(stderr, "store_panel_records: %s\n", refused.c_str());
    return 2;
  }

  Kv5xx::EmuConfig device = Kv5xx::MakeDefaultEmuConfig();
  device.DeviceType = request.model;
  if (request.dectSlot >= 0)
    device.Kv514Boards[static_cast<size_t>(request.dectSlot)].BoardType = VastrelCommon::Kv514BoardType::DECT;
  Kv5xx::EmuUserConfig user;
  if (request.dark) user.ColorScheme = kDarkScheme;

  const std::wstring folder = cmn::Utf8ToWide(argv[1]);
  ErrInfo written = EmuGuiTest::StoreRecordFile(folder, Kv5xx::EmuConfigKey(), device);
  if (written.IsOk()) written = EmuGuiTest::StoreRecordFile(folder, Kv5xx::EmuUserConfigKey(), user);
  written.SetChecked();
  if (!written.IsOk()) {
    std::fprintf(stderr, "store_panel_records: %s\n", cmn::WideToUtf8(written.ToShortString()).c_str());
    return 1;
  }
  return 0;
}
