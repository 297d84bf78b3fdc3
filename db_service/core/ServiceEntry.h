#pragma once
// The program entry of the event log service: the command line (-h/--help,
// --verbose, -d, --version), the usage and version texts, the console
// sniffer that shows the debug log on the console with --verbose, and the
// runner. Console output is UTF-8 text on standard output.

#include <string>

namespace DbService {

// The version, date and revision of a build, taken from its build string.
struct BuildInfo {
  std::wstring Version;   // between the first and the second blank
  std::wstring Date;      // after the second blank, up to the sixth
  std::wstring Revision;  // 40 hexadecimal digits; printed nowhere
};

// Splits a build string ("dbsvc v1.12.0.79 Dec  2 2025 04:36:55 Linux-g++ ...").
// A field whose blanks are missing runs to the end of the text (or is empty).
BuildInfo ParseBuildString(const std::wstring& buildString, const std::wstring& revision);

// The lines printed by -h and --help, each ended by a line feed.
const std::string& UsageText();
// "BuildVersion: <version>\nBuildDate:<date>\n".
std::string VersionText(const BuildInfo& info);

// The whole program: returns its exit code.
int RunServiceEntry(int argc, char** argv);

}  // namespace DbService
