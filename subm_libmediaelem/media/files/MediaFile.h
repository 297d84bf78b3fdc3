#pragma once
// The common base of the media-file readers (the WAVE and MPEG kinds): a
// media source over one open file. Opening lets the kind parse the headers
// and add one channel per stream; a user then sets streams up for streaming
// (a PCM format and a stream id), and GetMediaData hands out the buffers of
// all set-up streams in presentation order, across streams. The file can be
// positioned by an audio position, a video time or seconds; the kind chooses
// a pre-roll, and the channels' prerollers drop what lies before the target.
//
//   // in a kind's constructor, after the base is made:
//   Open();
//   // a user:
//   file->SetupAudioStream(0, pcm16Stereo48k, L"a");
//   media::MediaBuffer b = file->GetMediaData();
//
// Kinds supply ParseFile, OnFileParsed, RewindToData, PrepareAudioStream,
// ReadAudio (raw buffers, only while the read queue is empty) and
// SeekSeconds, and may replace the other virtual steps. They read the file
// through the IAbstractFileReader face.
//
// Logging: lines under "MediaFile" (levels 1, 2 and 4; see the source), the
// duration of each GetMediaData under "MediaFile-Stat", written when the file
// is destroyed; both switches are read once, at construction. Successive
// buffers handed out go through a presentation-time checker.
//
// Failures are answers (false, 0, empty values, empty buffers); nothing
// throws. A failed opening leaves no channels and the opened flag clear.
//
// Life cycle: constructed, then opened by the kind's constructor; streams
// not set up until SetupAudioStream / SetupVideoStream succeed. The file owns
// its file object and closes it when destroyed; it counts itself under the
// usage counter "MediaFile" and holds a use of the media library.
//
// Thread affinity: none; one thread uses a file at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diag/StatisticsDuration.h"
#include "fs/IFS.h"
#include "media/LibraryInitTerm.h"
#include "media/MediaInterfaces.h"
#include "media/files/AbstractFileReader.h"
#include "media/files/MediaFileChannels.h"
#include "media/metadata/MediaMetadata.h"
#include "media/nodes/BufferPtsChecker.h"

class IDebugLog;

namespace cmn {
class IUsageCounterManager;
}

namespace media {

// A buffer pulled from a chain and not yet handed out.
class MediaQueueElem {
 public:
  MediaQueueElem(uint64_t streamIndex, MediaBuffer buffer);
  ~MediaQueueElem();
  MediaQueueElem(MediaQueueElem&& other) noexcept;
  MediaQueueElem(const MediaQueueElem&) = delete;
  MediaQueueElem& operator=(const MediaQueueElem&) = delete;

  uint64_t streamIndex;
  MediaBuffer buffer;

 private:
  std::shared_ptr<cmn::IUsageCounterManager> usageCounters_;
};

class MediaFile : public impl::LibraryInitTerm,
                  public IMediaFile,
                  public IMediaFileStreamReader,
                  public IAbstractFileReader {
 public:
  MediaFile(std::unique_ptr<fs::IFile> file, std::wstring path, uint64_t size);
  ~MediaFile() override;

  // --- media source ------------------------------------------------------------
  MediaBuffer GetMediaData() override;
  AudioCodecType SetAudioType(AudioCodecType type, const MediaStreamDescPtr& stream) override;
  VideoCodecType SetVideoType(VideoCodecType type, const MediaStreamDescPtr& stream) override;
  int64_t SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) override;

  // --- media file ----------------------------------------------------------------
  const std::wstring& GetFilePath() const override { return path_; }
  uint64_t GetFileSize() const override { return fileSize_; }
  uint64_t GetFileTime() const override { return fileTime_; }
  std::shared_ptr<MediaMetadata> GetMetadata() override { return metadata_; }
  uint64_t GetStreamCount(MediaType type) override;
  std::shared_ptr<AudioFormat> GetAudioStreamFormat(uint64_t index) override;
  std::shared_ptr<VideoFormat> GetVideoStreamFormat(uint64_t index) override;
  bool SetupAudioStream(uint64_t index, const std::shared_ptr<AudioFormat>& format, const std::wstring& id) override;
  bool SetupVideoStream(uint64_t index, const std::shared_ptr<VideoFormat>& format, const std::wstring& id) override;
  std::shared_ptr<AudioFormat> GetAudioStreamingFormat(uint64_t index) override;
  std::shared_ptr<VideoFormat> GetVideoStreamingFormat(uint64_t index) override;
  SampleCounter GetAudioStreamLength(uint64_t index) override;
  MediaTime GetVideoStreamLength(uint64_t index) override;
  SampleCounter GetAudioStreamingLength(uint64_t index) override;
  MediaTime GetVideoStreamingLength(uint64_t index) override;
  SampleCounter GetAudioStreamPosition(uint64_t index) override;
  MediaTime GetVideoStreamPosition(uint64_t index) override;
  double GetPosition() override { return position_; }
  void SetDefaultBufferLength(uint64_t frames) override { defaultBufferLength_ = frames; }

  // --- positioning -----------------------------------------------------------------
  bool SetVideoPosition(const MediaTime& position) override;
  bool SetAudioPosition(const SampleCounter& position) override;
  bool SetTimePosition(double seconds) override;
  double GetDuration() override;

  // --- the file reader over the file object ------------------------------------------
  void Lock() override {}
  void Unlock() override {}
  bool IsOpen() override { return file_ != nullptr; }
  bool Seek(int64_t distance, uint32_t origin, uint64_t* newPosition) override;
  uint64_t Tell() override;
  bool Read(void* buffer, uint32_t size, uint32_t* bytesRead) override;

  bool IsOpened() const { return opened_; }
  // For the probes: a file that did not open gives its file object back (and
  // reads nothing more).
  std::unique_ptr<fs::IFile> TakeFileObject() { return std::move(file_); }

 protected:
  // --- steps of the kinds ---------------------------------------------------------
  // Reads the headers and adds the streams; false fails the opening.
  virtual bool ParseFile() = 0;
  virtual std::shared_ptr<_MediaFile_AudioChannel_Impl> CreateAudioChannel(uint64_t index);
  virtual std::shared_ptr<_MediaFile_VideoChannel_Impl> CreateVideoChannel(uint64_t index);
  virtual void OnFileParsed() {}
  // Places the file at the first media data.
  virtual void RewindToData() = 0;
  virtual bool CanStreamAudio(uint64_t) { return true; }
  virtual bool PrepareAudioStream(uint64_t index, uint32_t originRate) = 0;
  virtual bool CanStreamVideo(uint64_t) { return true; }
  virtual bool PrepareVideoStream(uint64_t, Rational) { return false; }
 public:
  // The next raw data of a stream (IMediaFileStreamReader); only while the
  // read queue is empty.
  AudioBufferPtr ReadAudio(uint64_t index) override = 0;
  VideoBufferPtr ReadVideo(uint64_t) override { return VideoBufferPtr(); }

 protected:
  virtual bool SeekVideo(const MediaTime& position) { return SeekSeconds(position.ToSeconds()); }
  virtual bool SeekAudio(const SampleCounter& position) { return SeekSeconds(position.ToSeconds()); }
  virtual bool SeekTime(double seconds) { return SeekSeconds(seconds); }
  // Moves the file to that time.
  virtual bool SeekSeconds(double seconds) = 0;
  virtual double GetPrerollSeconds(double) { return 0.0; }
  virtual MediaTime AlignVideoPosition(const MediaTime& position) { return position; }
  virtual SampleCounter AlignAudioPosition(const SampleCounter& position) { return position; }
  virtual double AlignTime(double seconds) { return seconds; }

  // --- for the kinds --------------------------------------------------------------
  // The end of a kind's probe: `made` becomes the result when it opened;
  // otherwise its file object goes back to `file` and `made` is dropped.
  static void KeepIfOpened(std::shared_ptr<MediaFile> made, std::shared_ptr<IMediaFile>& result,
                           std::unique_ptr<fs::IFile>& file);
  // Run by the kind's constructor.
  void Open();
  // Adds an audio stream of `format` (origin and source format); its index,
  // -1 for an empty format or one outside media::IsWithinStreamBounds (the
  // kind's open then fails).
  int64_t AddAudioStream(const std::shared_ptr<AudioFormat>& format);
  // Null for an index out of range.
  _MediaFile_AudioChannel_Impl* AudioChannel(uint64_t index);
  uint64_t GetAudioChannelCount() const { return audio_.size(); }
  bool IsReadQueueEmpty() const { return queue_.empty(); }
  // Whether a buffer of that audio stream waits in the read queue.
  bool IsAudioQueued(uint64_t index) const;
  uint64_t GetDefaultBufferLength() const { return defaultBufferLength_; }
  // The frames a kind reads at a time for a stream: its own length, else the
  // default, else 4096.
  uint64_t ReadLengthOf(const _MediaFile_AudioChannel_Impl& channel) const;

 private:
  void Reset();
  MediaBuffer FillAndTakeNext();
  bool PassNeeded() const;
  void PullAudio(bool all);
  void PullVideo(bool all);
  // Empties the queue, flushes the chains and hands the prerollers their
  // targets (audio in seconds or as a counter, video in seconds or as a time).
  void AfterSeek(double videoSeconds, const MediaTime* videoTime, double audioSeconds, const SampleCounter* audioPosition);
  void LogLine(int level, const std::wstring& text) const;
  void LogFormat(const wchar_t* kind, uint64_t index, const wchar_t* role, const std::wstring& format) const;
  void LogPosition(const wchar_t* kind, double seconds, bool ok) const;
  std::wstring QuotedPath() const;

  std::shared_ptr<cmn::IUsageCounterManager> usageCounters_;
  std::shared_ptr<IDebugLog> log_;
  bool logEnabled_ = false;
  bool statisticsEnabled_ = false;
  DurationStatistics statistics_;
  std::unique_ptr<fs::IFile> file_;
  std::wstring path_;
  uint64_t fileSize_;
  uint64_t fileTime_ = 0;
  std::vector<std::shared_ptr<_MediaFile_AudioChannel_Impl>> audio_;
  std::vector<std::shared_ptr<_MediaFile_VideoChannel_Impl>> video_;
  std::shared_ptr<MediaMetadata> metadata_;
  std::multimap<int64_t, MediaQueueElem> queue_;
  double position_ = 0.0;
  BufferPtsChecker checker_;
  MediaBuffer last_;
  uint64_t defaultBufferLength_ = 4096;
  bool opened_ = false;
};

}  // namespace media
