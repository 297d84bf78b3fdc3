/*
 * Check chooses which time stamps of two buffers to compare, has them turned into seconds so that
 * audio and video can be measured against each other, and leaves the verdict and the log line to
 * Compare.
 */
#include "media/nodes/BufferPtsChecker.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "core/TextConv.h"
#include "media/MediaEnvironment.h"

namespace media {

namespace {

// Seconds; not a number for a time stamp without a rate or base.
double SecondsOf(const AudioBufferPtr& audio) {
  const SampleCounter t = audio->GetTimestamp();
  return t.GetRate() != 0 ? t.ToSeconds() : std::numeric_limits<double>::quiet_NaN();
}

double SecondsOf(const VideoBufferPtr& video) {
  const Rational base = video->GetTimestamp().GetBase();
  return base.num != 0 && base.den != 0 ? video->GetTimestampSeconds() : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// The names are kept as UTF-8 because the message is formatted in narrow characters and widened
// only when it is logged.
BufferPtsChecker::BufferPtsChecker(std::wstring_view ownerName, std::wstring_view streamName)
    : ownerName_(cmn::WideToUtf8(ownerName)), streamName_(cmn::WideToUtf8(streamName)) {}

bool BufferPtsChecker::Check(const MediaBuffer& previous, const MediaBuffer& current) const {
  // Audio is tried first, so two buffers that both carry audio and video are judged by their audio
  // alone.
  if (previous.audio && current.audio)
    return Compare(SecondsOf(previous.audio), SecondsOf(current.audio), "audio", "audio",
                   true, previous.audio.get() == current.audio.get());
  if (previous.video && current.video)
    return Compare(SecondsOf(previous.video), SecondsOf(current.video), "video", "video",
                   true, previous.video.get() == current.video.get());
  // Mixed pairs may share a time: audio at 2.0 followed by video at 2.0 passes, while two audio
  // buffers at 2.0 fail.
  if (previous.audio && current.video)
    return Compare(SecondsOf(previous.audio), SecondsOf(current.video), "audio", "video",
                   false, false);
  if (previous.video && current.audio)
    return Compare(SecondsOf(previous.video), SecondsOf(current.audio), "video", "audio",
                   false, false);
  // A second buffer with neither audio nor video also ends up here and passes.
  return true;
}

bool BufferPtsChecker::Compare(double t1, double t2, const char* name1, const char* name2, bool strict,
                               bool sameBuffer) const {
  // Comparisons with NaN are false, so a NaN on either side fails.
  if (strict ? t1 < t2 : t1 <= t2) return true;
  const char* format = "PTS checker: %s: Non-monotonic successive PTS detected: %s.PTS1=%.6f, %s.PTS2=%.6f; %s%s";
  const char* same = sameBuffer ? "same buffer; " : "";
  // The first call only measures. Its result leaves out the terminating null, hence the extra
  // character in the buffer and the explicit length when the line is logged.
  const int length = std::snprintf(nullptr, 0, format, ownerName_.c_str(), name1, t1, name2, t2, same,
                                   streamName_.c_str());
  if (length <= 0) return false;
  std::vector<char> line(size_t(length) + 1);
  std::snprintf(line.data(), line.size(), format, ownerName_.c_str(), name1, t1, name2, t2, same,
                streamName_.c_str());
  impl::WriteToDebugLog(cmn::Utf8ToWide(std::string_view(line.data(), size_t(length))));
  return false;
}

}  // namespace media
