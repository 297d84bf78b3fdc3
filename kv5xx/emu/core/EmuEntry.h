#pragma once
// The program entry of devemu: the command line, the Qt application's
// names, the folder of the window's INI settings and the stored interface
// scale (both settled before any Qt object exists), the process debug log
// with its optional console mirror, and the runner.
//
// Command line (Boost.Program_options, caption "Options"): --help prints
// the options and ends with 0; -v/--verbose mirrors the debug log on the
// console; -d/--daemonize is accepted and does nothing; --console runs the
// brain without a window until SIGINT, SIGTERM or SIGHUP. A command line
// the parser refuses is reported with the options and then ignored whole.
//
// Settings folder: the program's folder when it is writable, else
// <per-user configuration>/<organisation>/<application>/<MD5 of the
// program path> (lower-case hexadecimal), so that copies of the program in
// different folders keep their settings apart.
//
// Thread affinity: main thread only, before and after the brain runs.

#include <iosfwd>
#include <string>

namespace Kv5xx {

struct EntryOptions {
  bool help = false;
  bool verbose = false;
  bool daemonize = false;
  bool console = false;
};

// The option description as the program prints it (no line end after it).
std::string OptionsText();
// Parses the command line. A parser error writes its text, a line end, the
// options and a line end to `out` and gives the options of an empty command
// line.
EntryOptions ParseEntryOptions(int argc, char** argv, std::ostream& out);

// Application name ("Vastrel Emulator"), organisation name and domain.
void SetApplicationIdentity();
// True when a file could be made in `folder` (a POSIX write test).
bool IsFolderWritable(const std::string& folder);
// The folder of the window's INI file for a program at `programPath`
// (UTF-8), made when it is the per-user one. Needs the application identity.
std::string ChooseSettingsFolder(const std::string& programPath);
// Points Qt's INI settings in user scope at `folder` and makes INI the
// default format.
void UseSettingsFolder(const std::string& folder);
// Reads "General_settings/appScale" from the default settings; a readable
// number that differs from 1 sets QT_SCALE_FACTOR ("%f"). True when it set
// the variable.
bool ApplyStoredInterfaceScale();

// The whole program: returns its exit code.
int RunEmulatorEntry(int argc, char** argv);

}  // namespace Kv5xx
