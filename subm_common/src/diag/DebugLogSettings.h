#pragma once
// Explicit settings of a debug log (the alternative to its settings file).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct DebugLogSettings {
  // The log folder itself: nothing is appended and it is not created at the
  // start (once a file was opened in it, it is made again if deleted). Empty
  // or "." is the app folder; a folder that does not begin with "/" is
  // taken relative to the app folder.
  std::wstring LogFolderPath;
  // First part of every file name; empty = the program file name.
  std::wstring DebugLogName;
  // Bytes per file before a new one is started; 0 = one unsegmented file.
  uint64_t LogSegmentSize = 1048576;
  // Cleanup deletes the oldest files while all together are larger; 0 = off.
  uint64_t TotalBytesLimit = 31457280;
  // Cleanup deletes files whose name date is older; 0 = off.
  uint32_t MaxDaysKeepAlive = 30;
  // Entries with a level above it are dropped.
  int32_t LoggingLevel = 2;
  bool TimeLogging = true;
  bool ThreadIdLogging = true;
  // Cleanup considers only files named like this log's segments.
  bool UseFilesFilter = true;
  // Entries accepted per wall-clock minute; 0 = no limit.
  uint32_t EntriesPerMinute = 10000;
  // When false, entries reach only the sniffer and the sinks.
  bool WriteToDisk = true;
  bool StackDumpInDebug = false;
  // Run after each file is opened (the first of the new-file callbacks).
  std::function<void()> OnNewFile;
  // Text written after the opening banners / before the closing banner.
  std::function<std::wstring()> HeaderText;
  std::function<std::wstring()> FooterText;
  // For a log whose entries bring a layout of their own: the text of the
  // line that counts the entries not written (when a file takes lines
  // again), given its time (100-ns units since 1970-01-01 UTC) and its
  // words. Empty: the words are the text.
  std::function<std::wstring(int64_t time, std::wstring_view words)> UnwrittenCountText;
  // Entries are written in the calling thread; there is no writer thread.
  bool Synchronous = false;
  // Synchronous only: the segment check runs after (true) or before (false)
  // each entry is written.
  bool RotateAfterWrite = true;
};
