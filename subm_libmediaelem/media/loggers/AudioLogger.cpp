/*
 * Recording is split between two threads. The caller's thread fills block_ through Log, and
 * HandOverBlock decides from the clock whether a new file is due; jobs posted to the worker then
 * name and open files, encode and write. Init checks the settings and SetupWriter builds the
 * WriterState those jobs share, with a factory for the chosen file kind. Job order is the order of
 * the recording: CreateFolder from Start, OpenFile ahead of the first WriteBlock of its file,
 * CloseFile from Stop. Removal of old day folders is posted under the recorder itself, apart from
 * that sequence.
 */
#include "media/loggers/AudioLogger.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <stdexcept>
#include <tuple>

#include "brain/BackgroundWorker.h"
#include "fs/DirList.h"
#include "fs/IFS.h"
#include "fs/Paths.h"
#include "media/MediaEnvironment.h"
#include "media/MpegCodecParameters.h"
#include "media/loggers/FileWriter.h"
#include "media/mpeg/MpegEncoder.h"
#include "media/riff/WaveFileWriter.h"

namespace media {

namespace {

// Nothing reads this object, hence the attribute; it lives from the static initialization of this
// unit to the end of the program.
[[maybe_unused]] const MPEG::EncoderTablesUse kUnitTablesUse;

// The output area the recorder gives the encoder for one block at least.
constexpr uint32_t kEncodedAreaBytes = 16384;
// Names tried for one second before a file is given up.
constexpr int kMaxNameSuffix = 10000;

// The clock used when the constructor gets an empty one.
UnpackedValue SystemClock(bool localTime) {
  UnpackedValue now;
  if (localTime) {
    now.SetLocalNow();
  } else {
    now.SetUtcNow();
  }
  return now;
}

// These names must stay readable by ParseDate with the same dash, because DeleteOldDayFolders
// recovers the date of a folder from its name.
std::wstring DateText(const UnpackedValue& time) {
  wchar_t buffer[UnpackedValue::kTextBufferSize];
  time.FormatDate(buffer, L'-');
  return buffer;
}

// The eight characters HH-MM-SS are the part IsRecordingFileName checks position by position, so a
// change of this layout must be made there too.
std::wstring TimeText(const UnpackedValue& time) {
  wchar_t buffer[UnpackedValue::kTextBufferSize];
  time.FormatTime(buffer, L'-');
  // The milliseconds that follow are not part of a name.
  return std::wstring(buffer).substr(0, 8);
}

// A folder of that name counts as existing just as a file does.
bool PathExists(fs::IFS& fsys, const std::wstring& path) { return fsys.GetFileAttributes(path) != -1; }

// `path` (folder + stem + extension), or the first of stem-1, stem-2 ...
// that does not exist yet; empty when every one is taken.
std::wstring FreePath(fs::IFS& fsys, const std::wstring& folder, const std::wstring& stem,
                      const std::wstring& extension) {
  // With 10-15-00.wav taken, the next name tried is 10-15-00-1.wav. The loop gives up once the
  // plain name and the suffixes 1 to 10000 are all in use.
  std::wstring path = cmn::ConcatText(folder, stem + extension);
  for (int suffix = 1; PathExists(fsys, path); ++suffix) {
    if (suffix > kMaxNameSuffix) return std::wstring();
    path = cmn::ConcatText(folder, stem + L"-" + std::to_wstring(suffix) + extension);
  }
  return path;
}

// The tuples compare year first, then month, then day, so 2024-01-01 is later than 2023-12-31. The
// time of day plays no part. HandOverBlock relies on a cleared stamp comparing earlier than the
// current day.
bool LaterDay(const UnpackedValue& a, const UnpackedValue& b) {
  return std::tie(a.year, a.month, a.day) > std::tie(b.year, b.month, b.day);
}

// A range running past the end of the text gives false, so callers may test digits before they
// check the length.
bool IsDigits(const std::wstring& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
  }
  return true;
}

// A path without a slash is its own last part; one that ends in a slash gives an empty name.
std::wstring LastPathPart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring RecordingFileName(const UnpackedValue& time, const std::wstring& extension) {
  return TimeText(time) + extension;
}

std::wstring RecordingPrefixedFileName(const std::wstring& prefix, const UnpackedValue& time,
                                       const std::wstring& extension) {
  return prefix + L"_" + DateText(time) + L"_" + TimeText(time) + extension;
}

bool IsRecordingFileName(const std::wstring& name, const std::wstring& ownExtension) {
  // The digit test comes first and covers short names; the length check then guards the reads of
  // name[2] and name[5]. This function decides what DeleteOldDayFolders may delete, so loosening
  // it puts other files at risk.
  if (!IsDigits(name, 0, 2) || name.size() < 8 || name[2] != L'-' || !IsDigits(name, 3, 2) || name[5] != L'-' ||
      !IsDigits(name, 6, 2))
    return false;
  size_t at = 8;
  // For 10-15-00-2.wav, one digit is counted after the dash, the position moves from 8 to 10, and
  // ".wav" is left for the extension test.
  if (at < name.size() && name[at] == L'-') {
    size_t digits = 0;
    while (at + 1 + digits < name.size() && IsDigits(name, at + 1 + digits, 1)) ++digits;
    // A dash without a number, as in 10-15-00-.wav, is not a name FreePath makes.
    if (digits == 0) return false;
    at += 1 + digits;
  }
  const std::wstring rest = name.substr(at);
  // The whole rest must match, so 10-15-00.wav.bak is refused. The standard extensions are
  // accepted beside the current one, which lets files recorded earlier with another format age out
  // as well.
  return rest == ownExtension || rest == L".wav" || rest == L".mp3" || rest == L".raw";
}

// What the file jobs of one Init share. The jobs of one state run one at a
// time on the worker (the state is their worker client), so they need no
// lock; the recorder itself does not touch the state after posting.
struct AudioLogger::WriterState {
  // A copy, so that a later Init can change the recorder's settings while jobs of this state are
  // still queued.
  AudioLoggerSettings settings;
  FileFactory fileFactory;
  std::wstring extension;
  // Null before the first OpenFile, after CloseFile, and when no free name was found; WriteBlock
  // does nothing then.
  std::unique_ptr<cmn::IFileDestination> destination;
  std::wstring destinationPath;
  bool destinationFailed = false;  // logged once per file
  // The last day folder known to exist. It is kept when a new one cannot be created, so files then
  // continue in the previous day's folder.
  std::wstring dayFolder;
  // Set for MPEG recordings only; the jobs tell encoded from plain output by whether it is null.
  std::shared_ptr<MPEG::Encoder> encoder;
  std::vector<uint8_t> encoded;

  void CreateFolder() {
    cmn::SharedInstance<fs::implFS> fsHolder;
    fsHolder.Get()->CreateDirectory(settings.folder);
  }

  // The name is chosen and the new file made before the old one is let go. CompleteFrames writes
  // to `destination`, so it has to run before the swap, while that is still the old file.
  void OpenFile(const UnpackedValue& now, bool withPrefix) {
    cmn::SharedInstance<fs::implFS> fsHolder;
    fs::IFS& fsys = *fsHolder.Get();
    std::wstring folder = settings.folder;
    std::wstring stem;
    if (withPrefix) {
      stem = RecordingPrefixedFileName(settings.namePrefix, now, std::wstring());
    } else {
      const std::wstring day = cmn::ConcatText(settings.folder, DateText(now));
      // Later files of the same day skip the folder check and creation.
      if (day != dayFolder) {
        // An existing folder is accepted as it is, for example when a recording is restarted on
        // the same day.
        if (PathExists(fsys, day) || fsys.CreateDirectory(day)) {
          dayFolder = day;
        } else {
          WriteToLog(L"AudioLogger: cannot create the day folder \"" + day + L"\"");
        }
      }
      // Before any day folder exists, the file goes into the parent folder.
      folder = dayFolder.empty() ? settings.folder : dayFolder;
      stem = RecordingFileName(now, std::wstring());
    }
    std::wstring path = FreePath(fsys, folder, stem, extension);
    std::unique_ptr<cmn::IFileDestination> next;
    if (!path.empty()) next = fileFactory(path);
    // At the first file of a recording there is no old destination and so nothing to complete.
    if (destination && encoder) CompleteFrames();
    destination = std::move(next);  // the previous file is completed here
    // When no name was free, the name without a suffix is kept for the log line.
    destinationPath = path.empty() ? cmn::ConcatText(folder, stem + extension) : path;
    // Reset only after CompleteFrames, so that a failure there is reported against the old file
    // and the new file gets a log line of its own.
    destinationFailed = false;
    if (!destination) ReportFailure();
  }

  void WriteBlock(const std::vector<uint8_t>& block, uint64_t fill) {
    if (!destination) return;
    if (!encoder) {
      if (!destination->Write(block.data(), fill)) ReportFailure();
      return;
    }
    // Encoder input is 32-bit float, so a frame takes 4 bytes in mono and 8 in stereo: a stereo
    // block of 35280 bytes holds 4410 frames. The cast below depends on Init having chosen
    // PCM32Float for this kind.
    const uint64_t frames = fill / (encoder->GetInputChannels() == 1 ? 4 : 8);
    Encode(reinterpret_cast<const float*>(block.data()), uint32_t(frames));
  }

  void Encode(const float* samples, uint32_t frames) {
    // The area is the larger of the fixed minimum and the encoder's own bound for this many
    // frames.
    encoded.resize(std::max(kEncodedAreaBytes, encoder->GetMaxEncodedBytes(frames)));
    uint32_t written = 0;
    // Only this first call passes samples. The loop then calls with no input to fetch output still
    // pending, until the encoder writes nothing or reports an error.
    MPEG::Status status = encoder->EncodeInterleavedF32(samples, frames, encoded.data(), uint32_t(encoded.size()),
                                                        &written);
    while (status == MPEG::Status::Ok && written > 0) {
      // A failed write does not end the loop, so the pending output is still taken from the
      // encoder before the next block.
      if (!destination->Write(encoded.data(), written)) ReportFailure();
      status = encoder->EncodeInterleavedF32(nullptr, 0, encoded.data(), uint32_t(encoded.size()), &written);
    }
    if (status != MPEG::Status::Ok) ReportFailure();
  }

  // Ends the encoded frames in the current file at a frame boundary, with
  // the bit reservoir emptied, so that the next file starts with a frame
  // that decodes on its own. The one encoder goes on: the samples it holds
  // go into the next file, and the files joined play without a gap.
  void CompleteFrames() {
    // Grows the area if needed but does not shrink one that Encode made larger.
    encoded.resize(std::max<size_t>(encoded.size(), kEncodedAreaBytes));
    uint32_t written = 0;
    // Having nothing to write is not a failure; the file is touched only when the flush produced
    // bytes.
    if (encoder->FlushNoGap(encoded.data(), uint32_t(encoded.size()), &written) != MPEG::Status::Ok ||
        (written > 0 && !destination->Write(encoded.data(), written)))
      ReportFailure();
  }

  // Posted by Stop after the last block. Without an open file there is no stream to end, and the
  // encoder is left as it is.
  void CloseFile() {
    if (destination && encoder) {
      // The stream of this recording ends here; the next Start begins a new
      // one with a fresh encoder.
      encoded.resize(kEncodedAreaBytes);
      uint32_t written = 0;
      if (encoder->Flush(encoded.data(), uint32_t(encoded.size()), &written) == MPEG::Status::Ok && written > 0 &&
          !destination->Write(encoded.data(), written))
        ReportFailure();
      // The old encoder supplies its own parameters, so a new Start works without another
      // SetupWriter.
      encoder = MPEG::Encoder::Create(encoder->GetParams());
    }
    destination.reset();
  }

  // On a full disk, where each block may fail, the flag keeps the log to one line per file.
  void ReportFailure() {
    if (destinationFailed) return;
    destinationFailed = true;
    WriteToLog(L"AudioLogger: cannot write the recording \"" + destinationPath + L"\"");
  }

  static void WriteToLog(const std::wstring& line) { impl::WriteToDebugLog(line); }
};

namespace {

// Runs on the worker with copied values only, so it does not need the recorder to exist any more.
// With today as day 20000 and 7 days kept, the threshold is 19993: folder 19992 is cleared, folder
// 19993 stays.
void DeleteOldDayFolders(const std::wstring& folder, uint32_t threshold, const std::wstring& extension) {
  cmn::SharedInstance<fs::implFS> fsHolder;
  fs::IFS& fsys = *fsHolder.Get();
  Dir::ListFileNames days(folder, L"*.*", Dir::kFolders);
  for (const std::wstring& dayPath : *days.GetResult()) {
    const std::wstring name = LastPathPart(dayPath);
    UnpackedValue date;
    // Folders whose names do not start as a full YYYY-MM-DD date are passed over, so unrelated
    // folders in the same parent are not entered.
    if (name.size() < 10 || !date.ParseDate(name.c_str(), L'-') || date.year < 1970) continue;
    if (date.GetDateAsInteger() >= threshold) continue;
    Dir::ListFileNames files(dayPath, L"*.*", Dir::kFiles);
    for (const std::wstring& file : *files.GetResult()) {
      if (IsRecordingFileName(LastPathPart(file), extension)) fsys.DeleteFile(file);
    }
    fsys.RemoveDirectory(dayPath);  // stays when anything else is left in it
  }
}

}  // namespace

std::unique_ptr<IAudioLogger> AudioLogger::Create(std::shared_ptr<os::BackgroundWorker> worker, Clock clock) {
  return std::make_unique<AudioLogger>(std::move(worker), std::move(clock));
}

// An empty clock is replaced here, so later calls of clock_ need no check.
AudioLogger::AudioLogger(std::shared_ptr<os::BackgroundWorker> worker, Clock clock)
    : worker_(std::move(worker)), clock_(clock ? std::move(clock) : Clock(&SystemClock)) {}

// The last partial block is still queued; the jobs own the state through shared pointers and can
// finish after the recorder is gone.
AudioLogger::~AudioLogger() { Stop(false); }

// Both values go together: the next block handed over then counts as the first of a new day and
// opens a file.
void AudioLogger::ClearFileStamp() {
  fileStamp_ = UnpackedValue();
  filePeriodStart_ = 0;
}

// The new values are worked out in locals and reach the members only after every check has passed.
ErrInfo AudioLogger::Init(const AudioLoggerSettings& settings) {
  ERRINFO(ei);
  if (started_) return ei.SetAppError(L"Cannot init: already started");
  // From here on a failed Init leaves the recorder unable to start, even if an earlier Init had
  // succeeded.
  kind_ = Kind::None;
  if (settings.folder.empty()) return ei.SetAppError(L"Cannot init: parent folder is empty");

  const AudioFormat& format = settings.format;
  const AudioCodecType codec = format.GetCodecType();
  // The default applies to the timed kinds only; a raw recording uses blockLength itself, so its 0
  // reaches the zero-length check below.
  const uint64_t blockMs = settings.blockLength == 0 ? 100 : settings.blockLength;
  Kind kind = Kind::None;
  uint64_t blockSize = 0;
  std::shared_ptr<AudioFormat> recordingFormat;
  if (!IsValidAudioCodec(codec)) {
    kind = Kind::Raw;
    blockSize = settings.blockLength;
  } else {
    if (!format.IsValid()) return ei.SetAppError(L"Cannot init: invalid file format");
    if (IsPcmAudioCodec(codec)) {
      const PcmSampleInfo& info = GetPcmSampleInfo(codec);
      // WAVE sample data is interleaved and little-endian, so planar or big-endian samples cannot
      // be stored as they are.
      if (info.isPlanar || info.isMsbFirst) return ei.SetAppError(L"Cannot init: not possible PCM format for RIFF/WAVE");
      kind = Kind::Wave;
      recordingFormat = std::make_shared<AudioFormat>(format);
      // A buffer with more than 8 channels then differs from the recording format and goes through
      // the conversion in Log.
      recordingFormat->SetNumChans(std::min<uint32_t>(format.GetNumChans(), 8));
    } else if (codec == AudioCodecType::MP3) {
      kind = Kind::Mpeg;
      // The encoder is fed interleaved float with one or two channels, whatever PCM format the
      // caller logs.
      recordingFormat = std::make_shared<AudioFormat>(AudioCodecType::PCM32Float, format.GetSampleFreq(),
                                                      std::min<uint32_t>(format.GetNumChans(), 2));
    } else {
      return ei.SetAppError(L"Cannot init: unimplemented file format");
    }
    // Whole frames only, so that no block splits a frame between two writes.
    const uint64_t frameBytes = recordingFormat->GetFrameBytes();
    // Multiplying before dividing keeps the fraction of a second: 100 ms of stereo float at 44100
    // Hz is 100 * 8 * 44100 / 1000 = 35280 bytes.
    blockSize = blockMs * frameBytes * recordingFormat->GetSampleFreq() / 1000;
    // With 16-bit stereo at 11025 Hz the product is 4410 bytes; 2 are cut off, leaving 4408, or
    // 1102 whole frames.
    blockSize -= blockSize % frameBytes;
  }
  if (blockSize == 0) return ei.SetAppError(L"Cannot init: zero length buffer-accumulator");

  settings_ = settings;
  // HandOverBlock takes the minute modulo this value, so it must not be 0.
  if (settings_.fileMinutes == 0) settings_.fileMinutes = 1;
  blockSize_ = blockSize;
  recordingFormat_ = std::move(recordingFormat);
  parentFolder_ = std::make_shared<std::wstring>(settings_.folder);
  ClearFileStamp();
  // implWriteLog copies straight into this memory, so its size must equal blockSize_ whenever data
  // is accepted.
  block_.assign(blockSize_, 0);
  blockFill_ = 0;
  // The old buffer may have the format of an earlier Init; Log makes a new one when it first needs
  // to convert.
  conversionBuffer_ = AudioBufferPtr();
  kind_ = kind;

  ErrInfo setup = SetupWriter();
  if (!setup.IsOk()) {
    // Start refuses while the kind is None, so a half-made setup cannot be used.
    kind_ = Kind::None;
    return setup;
  }
  return ei;
}

// A fresh state is built each time because queued jobs may still be using the previous one. It
// becomes writer_ only when complete; an error return leaves writer_ unchanged.
ErrInfo AudioLogger::SetupWriter() {
  ERRINFO(ei);
  auto state = std::make_shared<WriterState>();
  state->settings = settings_;
  switch (kind_) {
    case Kind::Raw:
      // Only the Undefined type uses the configured extension or ".raw"; other types recorded raw
      // get a name without an extension.
      state->extension = settings_.format.GetCodecType() == AudioCodecType::Undefined
                             ? (settings_.rawExtension.empty() ? std::wstring(L".raw") : settings_.rawExtension)
                             : std::wstring();
      state->fileFactory = [](const std::wstring& path) -> std::unique_ptr<cmn::IFileDestination> {
        return std::make_unique<FileWriter>(path);
      };
      break;
    case Kind::Wave: {
      state->extension = L".wav";
      const uint32_t rate = recordingFormat_->GetSampleFreq();
      const uint32_t channels = recordingFormat_->GetNumChans();
      const PcmSampleInfo info = recordingFormat_->GetSampleInfo();
      // The values are captured by copy because the factory runs on the worker, where the
      // recorder's members must not be read.
      state->fileFactory = [rate, channels, info](const std::wstring& path) -> std::unique_ptr<cmn::IFileDestination> {
        std::unique_ptr<RIFF::IWaveFileWriter2> writer = RIFF::CreateWaveFileWriter2(path);
        // A writer that cannot open fails every write, which is reported.
        writer->Open(rate, channels, uint32_t(info.bitsPerSample), info.isFloat != 0);
        return writer;
      };
      break;
    }
    case Kind::Mpeg: {
      state->extension = L".mp3";
      MPEG::EncoderParams params;
      params.Init(3);
      params.sampleRate = int32_t(settings_.format.GetSampleFreq());
      params.bitrate = 64;
      // Without codec parameters the bitrate stays 64; parameters of another codec give 192, and
      // MP3 parameters give their own value.
      if (const std::shared_ptr<CodecParameters> pars = settings_.format.GetCodecParameters()) {
        const Mp3AudioCodecParameters* mp3 = pars->AsMp3();
        params.bitrate = mp3 ? mp3->bitrate : 192;
      }
      params.quality = 5;
      params.mode = recordingFormat_->GetNumChans() == 1 ? MPEG::kModeMono : MPEG::kModeJointStereo;
      if (!params.Validate()) return ei.SetAppError(L"Cannot init: Writer/codec creation error");
      // Created here and not in a job, so that a refused setup is returned to the caller of Init.
      state->encoder = MPEG::Encoder::Create(params);
      if (!state->encoder) return ei.SetAppError(L"Cannot init: Writer/codec creation error");
      state->fileFactory = [](const std::wstring& path) -> std::unique_ptr<cmn::IFileDestination> {
        return std::make_unique<FileWriter>(path);
      };
      break;
    }
    default:
      return ei.SetAppError(L"Cannot init: Writer/codec creation error");
  }
  writer_ = std::move(state);
  return ei;
}

// No file is opened yet: that waits for the first block, so a recording without data leaves no
// file. Starting twice is not an error.
ErrInfo AudioLogger::Start() {
  ERRINFO(ei);
  if (started_) return ei;
  if (kind_ == Kind::None || !writer_) return ei.SetAppError(L"Cannot start: not initialized");
  // The job captures the shared state and not `this`, since it may run after the recorder is
  // destroyed.
  std::shared_ptr<WriterState> state = writer_;
  PostFileJob([state] { state->CreateFolder(); });
  started_ = true;
  return ei;
}

ErrInfo AudioLogger::Stop(bool wait) {
  ERRINFO(ei);
  if (!started_) return ei;
  // Must come before CloseFile is posted, or the tail would arrive after its file was closed. For
  // a recording shorter than one block, this call also opens the file.
  if (blockFill_ > 0) HandOverBlock();
  started_ = false;
  std::shared_ptr<WriterState> state = writer_;
  PostFileJob([state] { state->CloseFile(); });
  // A new Start then begins a new file even within the same period.
  ClearFileStamp();
  // Waits for the file jobs alone; a folder removal may still be running.
  if (wait && worker_) worker_->Wait(state.get());
  return ei;
}

ErrInfo AudioLogger::Log(const void* data, uint64_t byteCount) {
  ERRINFO(ei);
  if (kind_ != Kind::Raw) return ei.SetAppError(L"Cannot log: method must be used for raw data");
  ErrInfo written = implWriteLog(static_cast<const uint8_t*>(data), byteCount);
  return written.IsOk() ? ei : written;
}

ErrInfo AudioLogger::Log(const AudioBufferPtr& buffer) {
  ERRINFO(ei);
  if (!buffer) return ei.SetAppError(L"Cannot log: empty audiobuffer ptr");
  if (kind_ != Kind::Wave && kind_ != Kind::Mpeg)
    return ei.SetAppError(L"Cannot log: method with audiobuffer cannot be used for raw data or Init() wasn't invoked");
  const std::shared_ptr<AudioFormat> format = buffer->GetFormat();
  if (!format || !format->IsPcm()) return ei.SetAppError(L"Cannot log: audiobuffer with invalid format");

  const uint8_t* bytes = buffer->GetData();
  uint64_t byteCount = buffer->GetDataSize();
  // A buffer already in the recording format is copied without conversion.
  if (*format != *recordingFormat_) {
    if (!conversionBuffer_) conversionBuffer_ = AudioBuffer::Create(recordingFormat_);
    const uint64_t frames = buffer->GetSampleCount();
    // Stays 0 when the conversion buffer cannot be made or resized; implWriteLog then returns its
    // zero-size error.
    uint64_t converted = 0;
    if (conversionBuffer_ && conversionBuffer_->ResizeSamples(frames, false))
      converted = conversionBuffer_->CopySamplesFrom(*buffer, 0, 0, frames);
    bytes = conversionBuffer_ ? conversionBuffer_->GetData() : nullptr;
    byteCount = converted * recordingFormat_->GetFrameBytes();
  }
  ErrInfo written = implWriteLog(bytes, byteCount);
  return written.IsOk() ? ei : written;
}

// Input is cut at block borders. With a block of 35280 bytes filled to 30000, a call with 10000
// bytes copies 5280, hands the block over, and leaves 4720 in the next one.
ErrInfo AudioLogger::implWriteLog(const uint8_t* data, uint64_t byteCount) {
  ERRINFO(ei);
  if (!started_) return ei.SetAppError(L"Cannot log: logger is not started");
  if (byteCount == 0) return ei.SetAppError(L"Cannot log: data size is 0");
  if (data == nullptr) return ei.SetAppError(L"Cannot log: data pointer is null");
  while (byteCount > 0) {
    // The sizes are unsigned, so without this check the free space below would wrap to a huge
    // count and the copy would run past the block.
    if (blockFill_ > blockSize_) {
      Stop(false);
      Start();
      return ei.SetAppError(
          L"Cannot log: something went wrong: free space in block is less than 0; Logger was restarted");
    }
    const uint64_t piece = std::min(blockSize_ - blockFill_, byteCount);
    std::memcpy(block_.data() + blockFill_, data, piece);
    blockFill_ += piece;
    data += piece;
    byteCount -= piece;
    // Handing over at once keeps some room free at the start of each pass, so the loop always
    // advances.
    if (blockFill_ == blockSize_) HandOverBlock();
  }
  return ei;
}

// Called with a full block, or with a partial one from Stop. The clock is read once, so the file
// name and the period decision agree.
void AudioLogger::HandOverBlock() {
  const UnpackedValue now = clock_(settings_.localTime);
  const uint64_t minute = uint64_t(now.hour) * 60 + now.minute;
  // Periods count from midnight: with 5 minutes, 10:17 is minute 617 and its period starts at 615,
  // or 10:15. The file is still named by the actual time.
  const uint64_t periodStart = minute - minute % settings_.fileMinutes;
  const bool newDay = LaterDay(now, fileStamp_);
  std::shared_ptr<WriterState> state = writer_;
  // The day is tested separately because the period start falls back at midnight, from 1435 to 0
  // for 5-minute files. A clock set back within the day does not cut the file.
  if (newDay || periodStart > filePeriodStart_) {
    fileStamp_ = now;
    fileStamp_.hour = fileStamp_.minute = fileStamp_.second = fileStamp_.milliseconds = 0;
    filePeriodStart_ = periodStart;
    const bool withPrefix = settings_.prefixNames && !settings_.namePrefix.empty();
    PostFileJob([state, now, withPrefix] { state->OpenFile(now, withPrefix); });
  }
  // The memory moves to the job without a copy, which is why block_ is rebuilt below. The vector
  // keeps its full size, so the filled length travels beside it.
  auto block = std::make_shared<std::vector<uint8_t>>(std::move(block_));
  const uint64_t fill = blockFill_;
  PostFileJob([state, block, fill] { state->WriteBlock(*block, fill); });
  block_.assign(blockSize_, 0);
  blockFill_ = 0;
  if (newDay) RemoveOldFolders();
}

// The state's address only identifies the client; each job keeps the state alive through its own
// captured pointer.
void AudioLogger::PostFileJob(std::function<void()> job) {
  // The state is the worker client of its jobs, so they run in order. The
  // jobs hold the state; the state holds nothing of the worker, so jobs left
  // queued in a stopped worker form no cycle.
  if (worker_ && writer_) worker_->AddWorkflow(writer_.get(), job);
}

// Two waits are needed because file jobs and folder removal are queued under different clients.
void AudioLogger::WaitForFileJobs() {
  if (worker_ && writer_) worker_->Wait(writer_.get());
  if (worker_) worker_->Wait(this);
}

void AudioLogger::RemoveOldFolders() {
  if (settings_.keepDays == 0 || !worker_ || !writer_) return;
  const UnpackedValue today = clock_(settings_.localTime);
  if (today.year < 1970) return;
  const uint64_t day = today.GetDateAsInteger();
  // The subtraction below is unsigned and would wrap if more days were kept than the date's number
  // holds.
  if (settings_.keepDays >= day) return;
  const uint32_t threshold = uint32_t(day - settings_.keepDays);
  const std::wstring folder = settings_.folder;
  // The extension is set before the state reaches the worker and not changed later, so it can be
  // read here while jobs run.
  const std::wstring extension = writer_->extension;
  // Posted under `this`, so deleting many files does not hold up the queue of recording jobs.
  worker_->AddWorkflow(this, [folder, threshold, extension] { DeleteOldDayFolders(folder, threshold, extension); });
}

}  // namespace media
