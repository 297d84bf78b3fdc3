#pragma once
// The recorder: writes an audio stream into a sequence of dated files. WAVE
// files for PCM formats, MPEG Layer III files (".mp3") for the MP3 codec
// type, raw byte files for anything else (codec type 0).
//
//   auto worker = std::make_shared<os::BackgroundWorker>(L"Recorder");
//   worker->Start(1, os::kThreadPriorityNormal, 0);
//   std::unique_ptr<media::IAudioLogger> recorder = media::AudioLogger::Create(worker);
//   recorder->Init(settings);      // format, folder, file period, block length ...
//   recorder->Start();
//   recorder->Log(buffer);         // on the caller's thread: copies (and converts)
//   recorder->Stop(true);
//
// The caller's thread only copies bytes into a block of fixed size (100 ms
// by default); each full block goes to the background worker, which encodes
// it when needed and appends it to the current file. Files are cut by
// wall-clock period (`fileMinutes`) and day: <folder>/YYYY-MM-DD/HH-MM-SS.wav,
// or <folder>/<prefix>_YYYY-MM-DD_HH-MM-SS.wav with a name prefix. A file is
// named by the time its first block was handed over; a name already taken
// gets "-1", "-2" ... before the extension, so no file replaces another.
// Day folders older than `keepDays` lose the recorder's own files and are
// removed when empty; other files and folders are left alone.
//
// Nothing recorded is dropped: every full block is queued, Stop writes the
// partly filled block and ends an MP3 stream, and an encoded block is given
// an output area large enough for it. One MP3 encoder serves the whole
// recording; at each file cut it completes its frames in the old file (the
// bit reservoir emptied), so every file starts with a frame header and
// decodes on its own, and the files joined play without a gap. The few
// milliseconds of samples the encoder holds at a cut open the next file. File-system failures on the worker are
// not reported to the caller; each failing file (or day folder) gets one line
// in the debug log with its path.
//
// Life cycle: Create -> Init -> Start -> Log ... -> Stop -> (Start again, or
// Init again while stopped) -> destruction (stops without waiting; queued
// jobs keep what they use and finish on their own).
//
// Thread affinity: the recorder has no lock; its caller makes every call
// from one thread at a time. File work runs on the worker's threads: the
// file jobs of one Init run one at a time in order (one worker client), the
// removal of old folders is a second client. The worker must be running:
// jobs given to a stopped worker are dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/ErrInfo.h"
#include "media/AudioBuffer.h"
#include "media/AudioFormat.h"
#include "media/FileDestination.h"

namespace os {
class BackgroundWorker;
}

namespace media {

struct AudioLoggerSettings {
  // PCM types give WAVE files, MP3 (24) gives MPEG files, 0 raw files; other
  // types are refused.
  AudioFormat format;
  std::wstring rawExtension;  // dot included; empty gives ".raw"
  std::wstring folder;        // parent folder; must not be empty
  uint64_t fileMinutes = 5;   // file period; 0 counts as 1
  // Milliseconds for WAVE and MPEG (0 = 100 ms), bytes for raw (0 refused).
  uint64_t blockLength = 0;
  uint64_t keepDays = 0;      // 0 keeps every day folder
  bool localTime = false;     // names in local time; else UTC
  bool prefixNames = false;   // with a namePrefix: flat names in `folder`
  std::wstring namePrefix;
};

class IAudioLogger {
 public:
  virtual ~IAudioLogger() = default;
  virtual ErrInfo Init(const AudioLoggerSettings& settings) = 0;
  virtual const AudioLoggerSettings& GetSettings() const = 0;
  virtual ErrInfo Start() = 0;
  // Writes the partly filled block and closes the file; with `wait`, returns
  // once the worker has done every file job of this recording.
  virtual ErrInfo Stop(bool wait) = 0;
  virtual bool IsStarted() const = 0;
  // Raw recordings only.
  virtual ErrInfo Log(const void* data, uint64_t byteCount) = 0;
  // WAVE and MPEG recordings only; other PCM formats are converted.
  virtual ErrInfo Log(const AudioBufferPtr& buffer) = 0;
  // Queues the removal of old day folders (done by the recorder itself at
  // each new day).
  virtual void RemoveOldFolders() = 0;
};

class AudioLogger : public IAudioLogger {
 public:
  // Today's date and time, local or UTC.
  using Clock = std::function<UnpackedValue(bool localTime)>;
  // Makes the file sink of a path; the caller owns it.
  using FileFactory = std::function<std::unique_ptr<cmn::IFileDestination>(const std::wstring& path)>;

  // A recorder on a running worker; `clock` replaces the system clock (tests).
  static std::unique_ptr<IAudioLogger> Create(std::shared_ptr<os::BackgroundWorker> worker, Clock clock = nullptr);

  AudioLogger(std::shared_ptr<os::BackgroundWorker> worker, Clock clock);
  ~AudioLogger() override;
  AudioLogger(const AudioLogger&) = delete;
  AudioLogger& operator=(const AudioLogger&) = delete;

  ErrInfo Init(const AudioLoggerSettings& settings) override;
  const AudioLoggerSettings& GetSettings() const override { return settings_; }
  ErrInfo Start() override;
  ErrInfo Stop(bool wait) override;
  bool IsStarted() const override { return started_; }
  ErrInfo Log(const void* data, uint64_t byteCount) override;
  ErrInfo Log(const AudioBufferPtr& buffer) override;
  void RemoveOldFolders() override;

  uint64_t GetBlockSize() const { return blockSize_; }
  // Returns once the worker has run every job posted so far, folder removal
  // included (tests).
  void WaitForFileJobs();

  struct WriterState;

 private:
  enum class Kind { None = 0, Raw = 1, Wave = 2, Mpeg = 3 };

  ErrInfo SetupWriter();
  ErrInfo implWriteLog(const uint8_t* data, uint64_t byteCount);
  void HandOverBlock();
  void PostFileJob(std::function<void()> job);
  void ClearFileStamp();

  Kind kind_ = Kind::None;
  std::shared_ptr<os::BackgroundWorker> worker_;
  Clock clock_;
  AudioLoggerSettings settings_;
  uint64_t blockSize_ = 0;
  std::shared_ptr<AudioFormat> recordingFormat_;
  AudioBufferPtr conversionBuffer_;
  std::shared_ptr<std::wstring> parentFolder_;
  UnpackedValue fileStamp_;
  uint64_t filePeriodStart_ = 0;
  std::vector<uint8_t> block_;
  uint64_t blockFill_ = 0;
  std::shared_ptr<WriterState> writer_;
  bool started_ = false;
};

// The file name of a recording opened at `time`: "HH-MM-SS" + extension, or
// with the prefix "<prefix>_YYYY-MM-DD_HH-MM-SS" + extension.
std::wstring RecordingFileName(const UnpackedValue& time, const std::wstring& extension);
std::wstring RecordingPrefixedFileName(const std::wstring& prefix, const UnpackedValue& time,
                                       const std::wstring& extension);
// Whether `name` is one the recorder gives its files in a day folder:
// HH-MM-SS, an optional "-N", and one of the recorder extensions.
bool IsRecordingFileName(const std::wstring& name, const std::wstring& ownExtension);

}  // namespace media
