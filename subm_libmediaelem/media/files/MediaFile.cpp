/*
 * Reads a media file's streams through per-stream channels and hands their buffers out in one
 * sequence ordered by timestamp. Open parses the file into channels, SetupAudioStream and
 * SetupVideoStream then build a chain for each wanted stream, and GetMediaData pulls the chains
 * into a shared queue and returns its first entry. A seek moves the file to a point before the
 * wanted position, empties the queue, flushes the channels and gives the prerollers the position
 * really asked for. Origin, source and streaming formats each have their own rate or frame period,
 * so positions are rescaled between them.
 */
#include "media/files/MediaFile.h"

#include <cstdio>

#include "core/HighResClock.h"
#include "core/IDebugLog.h"
#include "core/TextConv.h"
#include "diag/UsageCounters.h"
#include "media/AudioFormat.h"
#include "media/InstanceCounter.h"
#include "media/MediaEnvironment.h"

namespace media {

namespace {

// Never destroyed: files and queue elements may die during static
// destruction.
impl::InstanceCounter& FileCounting() {
  static impl::InstanceCounter* const counting = new impl::InstanceCounter("MediaFile");
  return *counting;
}

impl::InstanceCounter& QueueElemCounting() {
  static impl::InstanceCounter* const counting = new impl::InstanceCounter("MediaQueueElem");
  return *counting;
}

// Last resort for a buffer length, when neither the channel nor defaultBufferLength_ has one.
constexpr uint64_t kFallbackBufferLength = 4096;
// Limits the pull rounds of one FillAndTakeNext call, so that a stream with nothing more to give
// cannot keep it looping.
constexpr int kPasses = 10;

std::wstring Seconds(double seconds) {
  wchar_t text[64];
  std::swprintf(text, 64, L"%f", seconds);
  return text;
}

std::wstring FormatText(const std::shared_ptr<AudioFormat>& format) {
  return format ? format->ToString() : std::wstring(L"<null>");
}

std::wstring FormatText(const std::shared_ptr<VideoFormat>& format) {
  return format ? format->ToString() : std::wstring(L"<null>");
}

// A time with a zero numerator or denominator in its base counts as not set; callers test this
// before converting it to seconds or microseconds.
bool HasBase(const MediaTime& time) { return time.GetBase().num != 0 && time.GetBase().den != 0; }

}  // namespace

// --- queue elements ------------------------------------------------------------------

MediaQueueElem::MediaQueueElem(uint64_t index, MediaBuffer buffer_)
    : streamIndex(index), buffer(std::move(buffer_)), usageCounters_(QueueElemCounting().Increment()) {}

// The moved-from element still runs its destructor, so the new one takes a count of its own.
// Queueing a buffer through a temporary thus increments twice and decrements once, which leaves
// one count per queued element.
MediaQueueElem::MediaQueueElem(MediaQueueElem&& other) noexcept
    : streamIndex(other.streamIndex),
      buffer(MediaBuffer(other.buffer.audio, other.buffer.video, other.buffer.stream)),
      usageCounters_(QueueElemCounting().Increment()) {}

MediaQueueElem::~MediaQueueElem() { QueueElemCounting().Decrement(usageCounters_); }

// --- life cycle ----------------------------------------------------------------------

MediaFile::MediaFile(std::unique_ptr<fs::IFile> file, std::wstring path, uint64_t size)
    : usageCounters_(FileCounting().Increment()),
      log_(impl::GetDebugLog()),
      statistics_(L"Statistic (microsec) MediaFile::GetMediaData(): " + path),
      file_(std::move(file)),
      path_(std::move(path)),
      fileSize_(size),
      checker_(L"MediaFile", path_) {
  logEnabled_ = log_ && log_->IsLogEnabled(L"MediaFile");
  statisticsEnabled_ = log_ && log_->IsLogEnabled(L"MediaFile-Stat");
  // The factor turns performance counter ticks into microseconds: at 10000000 ticks per second it
  // is 0.1.
  if (statisticsEnabled_) statistics_.Init(1, 1000000.0 / double(os::GetPerfFrequency()));
  LogLine(1, L"MediaFile: constructed: " + QuotedPath());
}

MediaFile::~MediaFile() {
  // There may be no file object left here, as KeepIfOpened takes it back from a file that did not
  // open.
  if (file_) {
    file_->Close();
    file_.reset();
  }
  Reset();
  if (statisticsEnabled_) statistics_.LogAndReset();
  LogLine(1, L"MediaFile: destructed: " + QuotedPath());
  FileCounting().Decrement(usageCounters_);
}

// Leaves file_, path_ and opened_ alone, which is why Open clears opened_ itself and can parse the
// same file object again.
void MediaFile::Reset() {
  fileSize_ = 0;
  fileTime_ = 0;
  // The chains hold their channels: a full reset breaks each cycle.
  for (auto& channel : audio_) channel->ResetAll();
  audio_.clear();
  for (auto& channel : video_) channel->ResetAll();
  video_.clear();
  queue_.clear();
  metadata_.reset();
}

// Returns nothing: success shows in opened_, which is set after parsing, OnFileParsed and
// RewindToData are through. Every early return leaves it false. An empty file counts as a failure.
void MediaFile::Open() {
  opened_ = false;
  Reset();
  // Created after Reset, which drops the metadata, and before ParseFile, so that it exists during
  // parsing.
  metadata_ = MediaMetadata::Create();
  if (!file_ || !file_->Seek(0, fs::kSeekBegin)) return;
  fileTime_ = file_->GetLastWriteTime();
  if (!file_->GetSize(&fileSize_) || fileSize_ == 0) return;
  if (!ParseFile()) {
    // Parsing may have added streams before it failed; they go, together with the metadata.
    Reset();
    return;
  }
  OnFileParsed();
  RewindToData();
  opened_ = true;
  for (uint64_t i = 0; i < video_.size(); ++i)
    LogFormat(L"Video", i, L"origin", FormatText(video_[i]->GetOriginFormat()));
  for (uint64_t i = 0; i < audio_.size(); ++i)
    LogFormat(L"Audio", i, L"origin", FormatText(audio_[i]->GetOriginFormat()));
  LogLine(1, L"MediaFile: Opened OK");
}

std::shared_ptr<_MediaFile_AudioChannel_Impl> MediaFile::CreateAudioChannel(uint64_t index) {
  // The channel is passed this file as a plain pointer, while the channel itself is shared.
  return std::make_shared<_MediaFile_AudioChannel_Impl>(this, index);
}

std::shared_ptr<_MediaFile_VideoChannel_Impl> MediaFile::CreateVideoChannel(uint64_t index) {
  return std::make_shared<_MediaFile_VideoChannel_Impl>(this, index);
}

// Passes on a file that opened, leaving `file` untouched. Otherwise the file object is taken back
// from `made` before that dies, because the destructor would close it; the caller can then use it
// again, and `result` stays as it was.
void MediaFile::KeepIfOpened(std::shared_ptr<MediaFile> made, std::shared_ptr<IMediaFile>& result,
                             std::unique_ptr<fs::IFile>& file) {
  if (made->IsOpened()) {
    result = std::move(made);
    return;
  }
  file = made->TakeFileObject();
}

// Returns the new stream's index, or -1 when it is refused. Origin and source format both start as
// `format`, and the length starts as zero samples at the stream's rate.
int64_t MediaFile::AddAudioStream(const std::shared_ptr<AudioFormat>& format) {
  // A rate or channel count no stream carries (0xFFFFFFFF Hz, 65535
  // channels) is a damaged or hostile header, not sound: nothing is sized
  // from it.
  if (!format || !IsWithinStreamBounds(format->GetNumChans(), format->GetSampleFreq())) return -1;
  const uint64_t index = audio_.size();
  std::shared_ptr<_MediaFile_AudioChannel_Impl> channel = CreateAudioChannel(index);
  if (!channel) return -1;
  audio_.push_back(channel);
  // The reset comes before the setters below, so that it cannot undo them.
  channel->ResetAll();
  channel->SetOriginFormat(format);
  channel->SetSourceFormat(format);
  channel->OriginReadPosition() = SampleCounter(0, format->GetSampleFreq());
  channel->OriginLength() = SampleCounter(0, format->GetSampleFreq());
  return int64_t(index);
}

_MediaFile_AudioChannel_Impl* MediaFile::AudioChannel(uint64_t index) {
  return index < audio_.size() ? audio_[index].get() : nullptr;
}

// Audio and video streams are both numbered from zero, so the index alone does not identify a
// stream; the element must also carry audio.
bool MediaFile::IsAudioQueued(uint64_t index) const {
  for (const auto& [key, element] : queue_)
    if (element.streamIndex == index && element.buffer.audio) return true;
  return false;
}

// The channel's own length goes first, then the file's default, then 4096, so the answer is not
// zero.
uint64_t MediaFile::ReadLengthOf(const _MediaFile_AudioChannel_Impl& channel) const {
  if (channel.GetBufferLength() != 0) return channel.GetBufferLength();
  return defaultBufferLength_ != 0 ? defaultBufferLength_ : kFallbackBufferLength;
}

// --- streams ---------------------------------------------------------------------------

uint64_t MediaFile::GetStreamCount(MediaType type) {
  if (type == MediaType::Audio) return audio_.size();
  if (type == MediaType::Video) return video_.size();
  return 0;
}

std::shared_ptr<AudioFormat> MediaFile::GetAudioStreamFormat(uint64_t index) {
  // An index out of range is answered with null here, and with a default-constructed value by the
  // length and position getters below.
  return index < audio_.size() ? audio_[index]->GetOriginFormat() : nullptr;
}

std::shared_ptr<VideoFormat> MediaFile::GetVideoStreamFormat(uint64_t index) {
  return index < video_.size() ? video_[index]->GetOriginFormat() : nullptr;
}

std::shared_ptr<AudioFormat> MediaFile::GetAudioStreamingFormat(uint64_t index) {
  return index < audio_.size() ? audio_[index]->GetStreamingFormat() : nullptr;
}

std::shared_ptr<VideoFormat> MediaFile::GetVideoStreamingFormat(uint64_t index) {
  return index < video_.size() ? video_[index]->GetStreamingFormat() : nullptr;
}

SampleCounter MediaFile::GetAudioStreamLength(uint64_t index) {
  return index < audio_.size() ? audio_[index]->OriginLength() : SampleCounter();
}

MediaTime MediaFile::GetVideoStreamLength(uint64_t index) {
  return index < video_.size() ? video_[index]->OriginLength() : MediaTime();
}

SampleCounter MediaFile::GetAudioStreamingLength(uint64_t index) {
  return index < audio_.size() ? audio_[index]->StreamingLength() : SampleCounter();
}

MediaTime MediaFile::GetVideoStreamingLength(uint64_t index) {
  return index < video_.size() ? video_[index]->StreamingLength() : MediaTime();
}

SampleCounter MediaFile::GetAudioStreamPosition(uint64_t index) {
  // This is the end of the last buffer that FillAndTakeNext handed out for the stream, not the
  // place where the file is being read.
  return index < audio_.size() ? audio_[index]->StreamingPosition() : SampleCounter();
}

MediaTime MediaFile::GetVideoStreamPosition(uint64_t index) {
  return index < video_.size() ? video_[index]->StreamingPosition() : MediaTime();
}

// Prepares one stream for delivery as PCM in `format`. If the index, the format or the origin
// format fails the first test, the channel keeps its earlier setup; a failure after that resets
// its streaming state. The result is true when PrepareAudioStream, the last step, succeeds.
bool MediaFile::SetupAudioStream(uint64_t index, const std::shared_ptr<AudioFormat>& format, const std::wstring& id) {
  bool ok = false;
  if (index < audio_.size() && format && format->IsPcm() && audio_[index]->GetOriginFormat()) {
    _MediaFile_AudioChannel_Impl& channel = *audio_[index];
    MediaStreamDescPtr stream;
    MakeNamedStreamDesc(stream, id);
    channel.SetStreamId(stream);
    // A format object of the channel's own is made from the caller's.
    channel.SetStreamingFormat(AudioFormat::MakeShared(*format));
    LogFormat(L"Audio", index, L"streaming", FormatText(channel.GetStreamingFormat()));
    // CanStreamAudio gets just the index, so the streaming format has to be in the channel before
    // this call.
    if (CanStreamAudio(index) && channel.GetSourceFormat()) {
      LogFormat(L"Audio", index, L"source", FormatText(channel.GetSourceFormat()));
      if (channel.BuildChain()) {
        const uint32_t streamingRate = channel.GetStreamingFormat()->GetSampleFreq();
        const uint32_t originRate = channel.GetOriginFormat()->GetSampleFreq();
        channel.StreamingPosition() = SampleCounter(0, streamingRate);
        channel.StreamingLength() = SampleCounter(0, streamingRate);
        // The length is carried over at the streaming rate: 441000 samples at 44100 Hz are 10
        // seconds, which is 480000 samples at 48000 Hz. The target needs its rate first, hence the
        // assignment above.
        channel.StreamingLength().AssignRescaled(channel.OriginLength());
        channel.OriginReadPosition() = SampleCounter(0, originRate);
        // An end left from an earlier setup would mislead PassNeeded about how far this stream has
        // been pulled.
        channel.PulledEnd().Clear();
        ok = PrepareAudioStream(index, originRate);
      }
    }
    if (!ok) channel.ResetStreaming();
  }
  if (logEnabled_)
    LogLine(2, L"MediaFile: setup audio#" + std::to_wstring(index) + L" streaming " + (ok ? L"OK" : L"Failure") +
                   L"; id=\"" + id + L"\": " + QuotedPath());
  return ok;
}

// Follows the same steps as SetupAudioStream, with frame periods in place of sample rates and any
// valid format accepted.
bool MediaFile::SetupVideoStream(uint64_t index, const std::shared_ptr<VideoFormat>& format, const std::wstring& id) {
  bool ok = false;
  if (index < video_.size() && format && format->IsValid() && video_[index]->GetOriginFormat()) {
    _MediaFile_VideoChannel_Impl& channel = *video_[index];
    MediaStreamDescPtr stream;
    MakeNamedStreamDesc(stream, id);
    channel.SetStreamId(stream);
    channel.SetStreamingFormat(VideoFormat::MakeShared(*format));
    LogFormat(L"Video", index, L"streaming", FormatText(channel.GetStreamingFormat()));
    if (CanStreamVideo(index) && channel.GetSourceFormat()) {
      LogFormat(L"Video", index, L"source", FormatText(channel.GetSourceFormat()));
      if (channel.BuildChain()) {
        const Rational streamingBase = channel.GetStreamingFormat()->GetFramePeriod();
        const Rational originBase = channel.GetOriginFormat()->GetFramePeriod();
        channel.StreamingPosition() = MediaTime(0, streamingBase);
        channel.StreamingLength() = MediaTime(0, streamingBase);
        // A length of 250 frames of 1/25 second becomes 300 frames of 1/30 second, both 10
        // seconds.
        channel.StreamingLength().AssignRescaled(channel.OriginLength());
        channel.OriginReadPosition() = MediaTime(0, originBase);
        channel.PulledEnd().Clear();
        ok = PrepareVideoStream(index, originBase);
      }
    }
    if (!ok) channel.ResetStreaming();
  }
  if (logEnabled_)
    LogLine(2, L"MediaFile: setup video#" + std::to_wstring(index) + L" streaming " + (ok ? L"OK" : L"Failure") +
                   L"; id=\"" + id + L"\": " + QuotedPath());
  return ok;
}

// The requested type is ignored: the answer is the codec type already set up for the first channel
// with this stream name. Undefined comes back for an empty description, an unknown name or a
// channel without streaming format.
AudioCodecType MediaFile::SetAudioType(AudioCodecType, const MediaStreamDescPtr& stream) {
  if (IsStreamDescEmpty(stream)) return AudioCodecType::Undefined;
  for (const auto& channel : audio_) {
    if (IsStreamDescEmpty(channel->GetStreamId()) || channel->GetStreamId()->GetName() != stream->GetName()) continue;
    return channel->GetStreamingFormat() ? channel->GetStreamingFormat()->GetCodecType() : AudioCodecType::Undefined;
  }
  return AudioCodecType::Undefined;
}

VideoCodecType MediaFile::SetVideoType(VideoCodecType, const MediaStreamDescPtr& stream) {
  if (IsStreamDescEmpty(stream)) return VideoCodecType::Undefined;
  for (const auto& channel : video_) {
    if (IsStreamDescEmpty(channel->GetStreamId()) || channel->GetStreamId()->GetName() != stream->GetName()) continue;
    return channel->GetStreamingFormat() ? channel->GetStreamingFormat()->GetCodecType() : VideoCodecType::Undefined;
  }
  return VideoCodecType::Undefined;
}

// Returns the length really stored, which may differ from `frames`, or 0 when no audio channel has
// this stream name. The chain's head decides if there is a chain, else the channel itself.
int64_t MediaFile::SetBufferLength(int64_t frames, const MediaStreamDescPtr& stream) {
  if (IsStreamDescEmpty(stream)) return 0;
  for (const auto& channel : audio_) {
    if (IsStreamDescEmpty(channel->GetStreamId()) || channel->GetStreamId()->GetName() != stream->GetName()) continue;
    const int64_t answer = channel->GetChainHead() ? channel->GetChainHead()->SetBufferLength(frames, stream)
                                                   : channel->SetBufferLength(frames, stream);
    // A negative answer would read as a huge length.
    uint64_t stored = answer > 0 ? uint64_t(answer) : defaultBufferLength_;
    // With an answer of -1 and no default length, 4096 is stored and returned.
    if (stored == 0) stored = kFallbackBufferLength;
    channel->SetBufferLengthValue(stored);
    return int64_t(stored);
  }
  return 0;
}

// --- reading -----------------------------------------------------------------------------

MediaBuffer MediaFile::GetMediaData() {
  if (statisticsEnabled_) statistics_.SetTimePoint(int64_t(os::GetPerfCounter()));
  MediaBuffer result = FillAndTakeNext();
  // Compares consecutive buffers. An empty result also empties last_, so the buffer that follows a
  // gap is not checked against the one before it.
  if (!last_.IsEmpty() && !result.IsEmpty()) checker_.Check(last_, result);
  last_ = MediaBuffer(result.audio, result.video, result.stream);
  if (logEnabled_) {
    const wchar_t* part = result.video ? L"video" : result.audio ? L"audio" : L"empty";
    LogLine(4, std::wstring(L"MediaFile: GetMediaData returns ") + part + L" pos = " + Seconds(position_) + L" : " +
                   QuotedPath());
  }
  if (statisticsEnabled_) statistics_.AddTimePoint(int64_t(os::GetPerfCounter()));
  return result;
}

// Tells whether a buffer earlier than the queue's first entry could still come. With the first
// entry at 40000 microseconds and an audio stream pulled only up to 20000, another pass is due.
// Channels without a chain are not being streamed and do not count.
bool MediaFile::PassNeeded() const {
  if (queue_.empty()) return true;
  const int64_t first = queue_.begin()->first;
  for (const auto& channel : video_) {
    if (!channel->GetChainHead()) continue;
    const MediaTime& end = channel->PulledEnd();
    // An end without a valid base says nothing about how far the stream was pulled, so it asks for
    // a pass.
    if (!HasBase(end) || end.ToMicroseconds() < first) return true;
  }
  for (const auto& channel : audio_) {
    if (!channel->GetChainHead()) continue;
    const SampleCounter& end = channel->PulledEnd();
    if (end.GetRate() == 0 || end.ToMicroseconds() < first) return true;
  }
  return false;
}

MediaBuffer MediaFile::FillAndTakeNext() {
  // Each pass takes at most one buffer from every stream, video first, and then drains them all.
  // It stops early once every streamed channel reaches the first queued timestamp.
  for (int pass = 0; pass < kPasses && PassNeeded(); ++pass) {
    PullVideo(false);
    PullAudio(false);
    PullVideo(true);
    PullAudio(true);
  }
  if (queue_.empty()) return MediaBuffer();
  auto first = queue_.begin();
  // Index and buffer are taken out before erase destroys the element.
  const uint64_t index = first->second.streamIndex;
  MediaBuffer result = std::move(first->second.buffer);
  queue_.erase(first);
  if (result.audio && index < audio_.size()) {
    // The position moves to the end of the buffer, where the next one is expected to start.
    audio_[index]->StreamingPosition() = result.audio->GetEndTimestamp();
    position_ = audio_[index]->StreamingPosition().ToSeconds();
  } else if (result.video && index < video_.size()) {
    video_[index]->StreamingPosition() = result.video->GetNextTimestamp();
    position_ = video_[index]->StreamingPosition().ToSeconds();
  }
  return result;
}

// Takes one buffer per stream, or with `all` goes on until the stream gives an empty one. The
// break leaves only the inner loop, so an exhausted stream does not hold back the next.
void MediaFile::PullAudio(bool all) {
  for (uint64_t i = 0; i < audio_.size(); ++i) {
    do {
      MediaBuffer buffer = audio_[i]->PullFromChain();
      if (buffer.IsEmpty()) break;
      // Read into a local first: inside the emplace call the buffer might already have been moved
      // from, as the order of argument evaluation is not fixed.
      const int64_t key = buffer.GetTimestampMicroseconds();
      queue_.emplace(key, MediaQueueElem(i, std::move(buffer)));
    } while (all);
  }
}

void MediaFile::PullVideo(bool all) {
  for (uint64_t i = 0; i < video_.size(); ++i) {
    do {
      MediaBuffer buffer = video_[i]->PullFromChain();
      if (buffer.IsEmpty()) break;
      const int64_t key = buffer.GetTimestampMicroseconds();
      queue_.emplace(key, MediaQueueElem(i, std::move(buffer)));
    } while (all);
  }
}

// --- positioning ---------------------------------------------------------------------

void MediaFile::AfterSeek(double videoSeconds, const MediaTime* videoTime, double audioSeconds,
                          const SampleCounter* audioPosition) {
  // Queued buffers belong to the old position. An exact time or sample position, when given, takes
  // precedence over the seconds for its kind of stream.
  queue_.clear();
  for (auto& channel : video_) channel->Flush();
  for (auto& channel : audio_) channel->Flush();
  // Targets are set once every channel is flushed. They hold the wanted position, although the
  // file itself was placed earlier by the preroll.
  for (auto& channel : video_) {
    if (!channel->GetSourceFormat() || !channel->GetPreroller()) continue;
    // Prerollers count in units of the source format: 2 seconds are 50 frames at a period of 1/25
    // second, or 96000 samples at 48000 Hz.
    MediaTime target(0, channel->GetSourceFormat()->GetFramePeriod());
    if (videoTime != nullptr)
      target.AssignRescaled(*videoTime);
    else
      target.SetSeconds(videoSeconds);
    channel->GetPreroller()->SetPrerollPosition(target.GetValue());
  }
  for (auto& channel : audio_) {
    if (!channel->GetSourceFormat() || !channel->GetPreroller()) continue;
    SampleCounter target(0, channel->GetSourceFormat()->GetSampleFreq());
    if (audioPosition != nullptr)
      target.AssignRescaled(*audioPosition);
    else
      target.SetSeconds(audioSeconds);
    channel->GetPreroller()->SetPrerollPosition(target.GetCount());
  }
}

bool MediaFile::SetAudioPosition(const SampleCounter& position) {
  if (position.GetRate() == 0) {
    // Without a rate there are no seconds to log, so a fixed number stands in the line.
    LogPosition(L"audiopos", -99999.0, false);
    return false;
  }
  const SampleCounter aligned = AlignAudioPosition(position);
  const double s = aligned.ToSeconds();
  const double preroll = GetPrerollSeconds(s);
  SampleCounter target(0, aligned.GetRate());
  // Starts early by the preroll but not before zero: 10 s with a preroll of 0.5 s seeks to 9.5 s,
  // while 0.3 s seeks to 0.
  target.SetSeconds(s > preroll ? s - preroll : 0.0);
  const bool ok = SeekAudio(target);
  // Audio gets the exact sample position and video the same moment in seconds. After a failed seek
  // the queue and the channels are left as they were.
  if (ok) AfterSeek(s, nullptr, 0.0, &aligned);
  LogPosition(L"audiopos", position.ToSeconds(), ok);
  return ok;
}

bool MediaFile::SetVideoPosition(const MediaTime& position) {
  if (!HasBase(position)) {
    LogPosition(L"videopos", -99999.0, false);
    return false;
  }
  const MediaTime aligned = AlignVideoPosition(position);
  const double s = aligned.ToSeconds();
  const double preroll = GetPrerollSeconds(s);
  MediaTime target(0, position.GetBase());
  target.SetSeconds(s > preroll ? s - preroll : 0.0);
  const bool ok = SeekVideo(target);
  // The reverse of the audio case: video gets the exact time, audio the seconds.
  if (ok) AfterSeek(0.0, &aligned, s, nullptr);
  LogPosition(L"videopos", position.ToSeconds(), ok);
  return ok;
}

bool MediaFile::SetTimePosition(double seconds) {
  const double aligned = AlignTime(seconds);
  const double preroll = GetPrerollSeconds(aligned);
  const bool ok = SeekTime(aligned > preroll ? aligned - preroll : 0.0);
  // Neither kind has an exact position here, so both are set from the aligned seconds.
  if (ok) AfterSeek(aligned, nullptr, aligned, nullptr);
  LogPosition(L"time", seconds, ok);
  return ok;
}

// The longest origin length of the streams in seconds, or -9999.0 when none has a usable rate or
// base.
double MediaFile::GetDuration() {
  double longest = -9999.0;
  bool any = false;
  for (const auto& channel : video_) {
    if (!HasBase(channel->OriginLength())) continue;
    const double s = channel->OriginLength().ToSeconds();
    // The first usable length is taken whatever its value; later ones have to be longer.
    if (!any || s > longest) longest = s;
    any = true;
  }
  for (const auto& channel : audio_) {
    if (channel->OriginLength().GetRate() == 0) continue;
    const double s = channel->OriginLength().ToSeconds();
    if (!any || s > longest) longest = s;
    any = true;
  }
  return longest;
}

// --- file reader -----------------------------------------------------------------------

bool MediaFile::Seek(int64_t distance, uint32_t origin, uint64_t* newPosition) {
  // Without a file, newPosition is not written; otherwise it is, even when the seek fails.
  if (!file_) return false;
  uint64_t position = 0;
  const bool ok = file_->Seek(distance, origin, &position);
  if (newPosition != nullptr) *newPosition = position;
  return ok;
}

uint64_t MediaFile::Tell() {
  uint64_t position = 0;
  if (!file_ || !file_->Tell(&position)) return ~uint64_t(0);
  return position;
}

bool MediaFile::Read(void* buffer, uint32_t size, uint32_t* bytesRead) {
  uint32_t got = 0;
  // Cleared up front so that every failure reports zero bytes.
  if (bytesRead != nullptr) *bytesRead = 0;
  // Reading nothing succeeds even without a file or a buffer.
  if (size == 0) return true;
  if (!file_ || buffer == nullptr) return false;
  uint64_t before = 0;
  // The position must be known before reading, as it is what a failed read returns to; if it
  // cannot be had, nothing is read.
  if (!file_->Tell(&before)) return false;
  if (!file_->Read(buffer, size, &got)) {
    file_->Seek(int64_t(before), fs::kSeekBegin);
    return false;
  }
  if (bytesRead != nullptr) *bytesRead = got;
  return true;
}

// --- log -------------------------------------------------------------------------------

std::wstring MediaFile::QuotedPath() const { return L"\"" + path_ + L"\""; }

void MediaFile::LogLine(int level, const std::wstring& text) const {
  // logEnabled_ is set only when log_ exists, so this test also covers the pointer.
  if (logEnabled_) log_->WriteLevel(text, level);
}

void MediaFile::LogFormat(const wchar_t* kind, uint64_t index, const wchar_t* role, const std::wstring& format) const {
  // LogLine tests this too; testing here saves putting the text together.
  if (!logEnabled_) return;
  LogLine(2, std::wstring(L"MediaFile: ") + kind + L"[" + std::to_wstring(index) + L"]: " + role + L" format: " + format);
}

void MediaFile::LogPosition(const wchar_t* kind, double seconds, bool ok) const {
  if (!logEnabled_) return;
  LogLine(2, std::wstring(L"MediaFile: Set position by ") + kind + L" to " + Seconds(seconds) + L" seconds " +
                 (ok ? L"OK" : L"Failed") + L" : " + QuotedPath());
}

}  // namespace media
