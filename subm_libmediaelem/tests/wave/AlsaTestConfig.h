#pragma once
// An ALSA configuration of the test's own, made before anything in the
// process asks ALSA: a temporary home folder with an .asoundrc that offers
//   "tonein"   capture that reads the file tone.raw (over the null device),
//   "recorder" playback that writes what is played to played.raw,
//   "lin16"    the null device behind a linear plug fixed to S16_LE,
//   "tonein16" capture that reads the file tone16.raw, 16-bit only (lin16),
//   "recorder16" playback that writes 16-bit samples to played16.raw,
// and a "default" that cannot open. HOME and XDG_CONFIG_HOME point there.
// Header-only; include it in one source file of a test program and make
// one instance at namespace scope.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace TestSupport {

class AlsaTestConfig {
 public:
  AlsaTestConfig() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/alsa_test_XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    std::ofstream rc(folder_ + "/.asoundrc");
    rc << "pcm.tonein {\n  type file\n  slave.pcm \"null\"\n  file \"" << Path("tonein.copy")
       << "\"\n  infile \"" << Path("tone.raw") << "\"\n  format \"raw\"\n"
       << "  hint { show on description \"tone file\" }\n}\n"
       << "pcm.recorder {\n  type file\n  slave.pcm \"null\"\n  file \"" << Path("played.raw")
       << "\"\n  format \"raw\"\n  hint { show on description \"recorder\" }\n}\n"
       << "pcm.lin16 {\n  type linear\n  slave { pcm \"null\" format S16_LE }\n"
       << "  hint { show on description \"16-bit only\" }\n}\n"
       << "pcm.tonein16 {\n  type file\n  slave.pcm \"lin16\"\n  file \"" << Path("tonein16.copy")
       << "\"\n  infile \"" << Path("tone16.raw") << "\"\n  format \"raw\"\n"
       << "  hint { show on description \"16-bit tone file\" }\n}\n"
       << "pcm.recorder16 {\n  type file\n  slave.pcm \"lin16\"\n  file \"" << Path("played16.raw")
       << "\"\n  format \"raw\"\n  hint { show on description \"16-bit recorder\" }\n}\n"
       << "pcm.!default {\n  type hw\n  card 99\n}\n";
    rc.close();
    setenv("HOME", folder_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ + "/.config").c_str(), 1);
  }
  ~AlsaTestConfig() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  AlsaTestConfig(const AlsaTestConfig&) = delete;
  AlsaTestConfig& operator=(const AlsaTestConfig&) = delete;

  bool ok() const { return !folder_.empty(); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
};

}  // namespace TestSupport
