/*
 * Takes the emulator from its command line to a finished run and returns the exit code. Options
 * are parsed first, then the Qt identity, the settings folder and the stored interface scale are
 * set in that order, because each step relies on the one before. The runner then works inside the
 * lifetime of the shared environment and its debug log, which are released last.
 */
#include "kv5xx/emu/core/EmuEntry.h"

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <boost/program_options.hpp>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "brain/StopSignals.h"
#include "core/IDebugLog.h"
#include "diag/Environment.h"
#include "diag/LogToConsoleSniffer.h"
#include "fs/Paths.h"
#include "kv5xx/emu/core/EmuRunner.h"
#include "vastrel_common/json/ProductName.h"

#ifndef VT_ORGANIZATION_DOMAIN
#define VT_ORGANIZATION_DOMAIN "morvane-kel.example"
#endif

namespace po = boost::program_options;

namespace Kv5xx {

namespace {

constexpr char kOrganizationName[] = "Morvane-Kel";

// The parser and the help text both use this list, so an option added here shows up in both;
// ParseEntryOptions must still copy it into its result.
po::options_description MakeOptions() {
  po::options_description options("Options");
  options.add_options()
      ("help", "Prints this message")
      ("verbose,v", "Sniff logging to a console")
      ("daemonize,d", "Run in the background (daemonize)")
      ("console", "Run without the window (console mode)");
  return options;
}

}  // namespace

std::string OptionsText() {
  std::ostringstream text;
  text << MakeOptions();
  return text.str();
}

EntryOptions ParseEntryOptions(int argc, char** argv, std::ostream& out) {
  const po::options_description options = MakeOptions();
  po::variables_map map;
  try {
    // Throws on an unknown option or on a value given to a switch, such as "--verbose=1". The
    // library's default style also accepts an unambiguous beginning, so "--verb" counts as
    // "--verbose".
    po::store(po::command_line_parser(argc, argv).options(options).run(), map);
  } catch (const po::error& e) {
    out << e.what() << "\n" << options << "\n";
    // A bad command line does not end the program: the message and the option list are printed,
    // and the caller goes on with default options.
    return EntryOptions();
  }
  po::notify(map);
  EntryOptions result;
  result.help = map.count("help") != 0;
  result.verbose = map.count("verbose") != 0;
  result.daemonize = map.count("daemonize") != 0;
  result.console = map.count("console") != 0;
  return result;
}

// Must run before ChooseSettingsFolder and before a QSettings is made without arguments, since Qt
// builds the configuration path and the settings file name from these names.
void SetApplicationIdentity() {
  QCoreApplication::setApplicationName(QString::fromStdString(VastrelCommon::ProductName() + " Emulator"));
  QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
  QCoreApplication::setOrganizationDomain(QString::fromLatin1(VT_ORGANIZATION_DOMAIN));
}

// A folder that does not exist counts as not writable, and access() judges by the real user id,
// not the effective one.
bool IsFolderWritable(const std::string& folder) { return !folder.empty() && ::access(folder.c_str(), W_OK) == 0; }

std::string ChooseSettingsFolder(const std::string& programPath) {
  const std::string programFolder = fs::GetDirPartUtf8(programPath);
  if (IsFolderWritable(programFolder)) return programFolder;
  // The digest turns the program's full path into a folder name of 32 hexadecimal digits, so
  // copies started from different read-only places keep separate settings, while the same copy
  // finds its own again.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(programPath), QCryptographicHash::Md5).toHex();
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/" +
                         QString::fromLatin1(digest);
  QDir().mkpath(folder);
  return folder.toStdString();
}

void UseSettingsFolder(const std::string& folder) {
  // Qt applies the path only to QSettings objects made afterwards, so this has to come before the
  // first one.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder));
  QSettings::setDefaultFormat(QSettings::IniFormat);
}

bool ApplyStoredInterfaceScale() {
  QSettings settings;
  if (settings.status() != QSettings::NoError) return false;
  settings.beginGroup(QStringLiteral("General_settings"));
  if (!settings.childKeys().contains(QStringLiteral("appScale"), Qt::CaseSensitive)) return false;
  bool ok = false;
  const float scale = settings.value(QStringLiteral("appScale")).toFloat(&ok);
  // Written as a negated comparison so that a stored NaN is refused too, as each comparison with
  // NaN is false. A scale of 1 needs no variable; 1.25 passes and becomes "1.250000".
  if (!ok || !(std::fabs(scale - 1.0f) > FLT_EPSILON)) return false;
  char text[64];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(scale));
  // Qt reads this variable when the GUI application starts, so setting it later would not scale
  // the window.
  qputenv("QT_SCALE_FACTOR", QByteArray(text));
  return true;
}

int RunEmulatorEntry(int argc, char** argv) {
  const EntryOptions options = ParseEntryOptions(argc, argv, std::cout);
  if (options.help) {
    std::cout << MakeOptions() << "\n";
    std::cout.flush();
    return 0;
  }
  std::cout.flush();

  // Before any thread exists, so that a stop signal waits, pending, for the
  // console wait or the window's event loop, which both stop in order.
  Core::BlockStopSignals(kConsoleStopSignals);

  SetApplicationIdentity();
  UseSettingsFolder(ChooseSettingsFolder(fs::GetModulePathUtf8(true, true)));
  ApplyStoredInterfaceScale();

  // Stays 1, a failure exit code, when the debug log cannot be created.
  int result = 1;
  {
    // The block makes the local hold on the environment and the log end before the shared instance
    // is released below.
    cmn::SharedInstance<EnvironmentCommon> environment;
    const std::shared_ptr<IDebugLog> log = environment.Get()->GetDebugLog();
    if (!log) {
      std::cout << "Fatal error -- cannot create debug log\n";
      std::cout.flush();
    } else {
      // One console line per log line (the log's own lines end in CR LF).
      LogToConsoleSniffer sniffer(LogToConsoleSniffer::LineEnd::kOwnEndOfLine);
      // The log is given the address of a local object, so the sniffer has to be taken off again
      // before this block ends.
      if (options.verbose) log->SetSniffer(&sniffer);
      {
        // The runner has a block of its own so that it is destroyed while the sniffer is still
        // attached, and log lines from its shutdown still reach the console.
        EmuRunner runner(log, argc, argv, options.console ? BrainMode::Console : BrainMode::Gui);
        log->Write(std::wstring_view(L"Device 5XX emulator created"));
        result = runner.Run();
        log->Write(std::wstring_view(L"Device 5XX emulator destroyed"));
      }
      if (options.verbose) log->SetSniffer(nullptr);
    }
  }
  cmn::SharedInstance<EnvironmentCommon>::Release();
  return result;
}

}  // namespace Kv5xx
