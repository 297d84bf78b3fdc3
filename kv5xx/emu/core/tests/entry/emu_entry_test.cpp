// The entry point's pieces: the command line, the settings folder and the
// stored interface scale.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <regex>
#include <sstream>

#include "EmuTestSupport.h"
#include "kv5xx/emu/core/EmuEntry.h"

namespace {

using namespace Kv5xx;

// Calls the entry functions inside the test process, without starting the program. Parse stands in
// for main: it puts a program name before the arguments and hands back both the options and the
// text printed. The settings tests depend on process-wide state, namely Qt's application names and
// environment variables, so they set the identity before any path is looked up and put the
// environment in order when they finish.
EntryOptions Parse(std::vector<std::string> args, std::string* printed = nullptr) {
  args.insert(args.begin(), "devemu");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not grow or change from here on.
  for (std::string& arg : args) argv.push_back(arg.data());
  // Ends the array as main's argv ends. The count passed on comes from args and leaves this null
  // out.
  argv.push_back(nullptr);
  std::ostringstream out;
  EntryOptions options = ParseEntryOptions(static_cast<int>(args.size()), argv.data(), out);
  if (printed) *printed = out.str();
  return options;
}

TEST(EmuEntry, CommandLine) {
  struct Row {
    std::vector<std::string> args;
    bool help, verbose, daemonize, console;
  };
  const Row rows[] = {
      {{}, false, false, false, false},
      {{"--help"}, true, false, false, false},
      {{"-v"}, false, true, false, false},
      {{"--verbose", "--console"}, false, true, false, true},
      {{"-d"}, false, false, true, false},
      {{"--daemonize"}, false, false, true, false},
      {{"verbose", "v"}, false, false, false, false},  // bare words are no options
  };
  for (const Row& row : rows) {
    std::string printed;
    const EntryOptions options = Parse(row.args, &printed);
    const std::string name = row.args.empty() ? "(none)" : row.args.front();
    EXPECT_EQ(options.help, row.help) << name;
    EXPECT_EQ(options.verbose, row.verbose) << name;
    EXPECT_EQ(options.daemonize, row.daemonize) << name;
    EXPECT_EQ(options.console, row.console) << name;
    // Holds for --help too: parsing only sets the flag and prints nothing.
    EXPECT_EQ(printed, "") << name;
  }

  // An unknown option is reported and the whole line ignored.
  std::string printed;
  // --verbose and --console are valid by themselves, so finding both off shows that one bad option
  // drops the rest.
  const EntryOptions options = Parse({"--foo", "--verbose", "--console"}, &printed);
  EXPECT_FALSE(options.verbose);
  EXPECT_FALSE(options.console);
  EXPECT_EQ(printed, "unrecognised option '--foo'\n" + OptionsText() + "\n");

  const std::string text = OptionsText();
  EXPECT_EQ(text.rfind("Options:\n", 0), 0u) << text;
  // Each piece is looked up separately, which leaves the column spacing free to change.
  for (const char* line : {"--help", "Prints this message", "-v [ --verbose ]", "Sniff logging to a console",
                           "-d [ --daemonize ]", "Run in the background (daemonize)", "--console",
                           "Run without the window (console mode)"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Sets an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. hadOld_
    // tells an empty variable from an unset one.
    if (const char* old = getenv(name)) old_ = old, hadOld_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (hadOld_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as a literal does.
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

TEST(EmuEntry, SettingsFolderOfAReadOnlyProgramFolderIsPerUserAndPerCopy) {
  EmuTest::TempFolder tmp;
  // Qt takes the per-user settings location from this variable on Linux, so the test stays out of
  // the real user's folder. Declared after tmp, it is restored before tmp is destroyed.
  ScopedEnv xdg("XDG_CONFIG_HOME", tmp.Sub("config"));
  SetApplicationIdentity();
  EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Vastrel Emulator");
  EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "Morvane-Kel");

  // A folder below a regular file can be written by nobody, root included.
  EmuTest::WriteFile(tmp.Sub("plain-file"), "x");
  // Both paths end in devemu and differ only in the folder, so the folder must be what makes the
  // two results differ.
  const std::string first = ChooseSettingsFolder(tmp.Sub("plain-file/one/devemu"));
  const std::string second = ChooseSettingsFolder(tmp.Sub("plain-file/two/devemu"));
  // Escapes the temporary path for use as a pattern: "a.b" becomes "a\.b", and the dot matches
  // only a dot.
  const std::regex perUser(std::regex_replace(tmp.Sub("config"), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                           "/Morvane-Kel/Vastrel Emulator/[0-9a-f]{32}");
  EXPECT_TRUE(std::regex_match(first, perUser)) << first;
  EXPECT_TRUE(std::regex_match(second, perUser)) << second;
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::filesystem::is_directory(first));

  std::filesystem::create_directories(tmp.Sub("app"));
  // With a writable program folder the result is that folder itself, with nothing added.
  EXPECT_EQ(ChooseSettingsFolder(tmp.Sub("app/devemu")), tmp.Sub("app"));
}

TEST(EmuEntry, StoredInterfaceScale) {
  struct Row {
    const char* ini;
    const char* expected;  // null: QT_SCALE_FACTOR stays unset
  };
  // A scale is applied with six decimals. A value of 1, or one as close as 1.0000001, sets
  // nothing, and neither does a key in other case, a word or another group.
  const Row rows[] = {
      {"[General_settings]\nappScale=1.5\n", "1.500000"},
      {"[General_settings]\nappScale=1.25\n", "1.250000"},
      {"[General_settings]\nappScale=1\n", nullptr},
      {"[General_settings]\nappScale=1.0000001\n", nullptr},
      {"[General_settings]\nappscale=2\n", nullptr},
      {"[General_settings]\nappScale=big\n", nullptr},
      {"[Application_Window]\nappScale=2\n", nullptr},
      {"", nullptr},
  };
  SetApplicationIdentity();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ini);
    // A new folder for each row keeps an earlier row's ini from being read.
    EmuTest::TempFolder folder;
    std::filesystem::create_directories(folder.Sub("Morvane-Kel"));
    EmuTest::WriteFile(folder.Sub("Morvane-Kel/Vastrel Emulator.ini"), row.ini);
    // Without this, the third row would still see 1.250000 from the second.
    unsetenv("QT_SCALE_FACTOR");
    UseSettingsFolder(folder.Path());
    EXPECT_EQ(ApplyStoredInterfaceScale(), row.expected != nullptr);
    const char* value = getenv("QT_SCALE_FACTOR");
    if (row.expected) {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, row.expected);
    } else {
      EXPECT_EQ(value, nullptr);
    }
  }
  unsetenv("QT_SCALE_FACTOR");
}

}  // namespace
