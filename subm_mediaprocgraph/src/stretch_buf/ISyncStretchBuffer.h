#pragma once
// The faces of every stretch buffer. A stretch buffer sits between the RTP
// receiver, which pushes decoded audio at the network's pace, and the
// playback side, which pulls at the device's pace; it absorbs jitter and,
// in its resampling forms, the drift between the two clocks.
//
// The family: BypassStretchBuffer (a FIFO with a target level, no
// resampling), the soxr stretch buffers (resampling on the pull or the push
// side) and the per-channel buffer (IAsyncStretchBuffer). The receiver's
// stretch-buffer set-up picks one from the stream's stretch kind (1 soxr,
// 2 bypass, 3 per channel); owners hold them by shared pointer.
//
// All buffered audio is 32-bit float, interleaved frame by frame inside a
// buffer; the array faces (PushSamples, PullSamples) are planar. Counts
// passed through size_t pointers are frames, never samples.
//
// Failure promises: a false push or pull means something went wrong on that
// call (overflow, underflow, refused size, not initialised); the caller
// counts it and carries on. What a failed pull leaves in the destination is
// stated by each buffer.
//
// Thread affinity: one thread pushes and one pulls, at the same time; every
// implementation guards its state with its own lock.

#include <cstddef>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "dsp/AudioChannelPlacement.h"
#include "media/AudioBuffer.h"
#include "media/SampleCounter.h"

namespace Media {

// Produces samples in place for PushFrom: (destination, frames to produce,
// frame offset of this region within the whole request, placement, channel
// index). Interleaved placement comes without a channel index.
using SamplePullCallback = std::function<void(float*, const media::SampleCounter&, const media::SampleCounter&,
                                              dsp::AudioChannelPlacement, std::optional<size_t>)>;

using StretchBufferTextCallback = std::function<void(const std::wstring&)>;

class ISyncStretchBuffer {
 public:
  virtual ~ISyncStretchBuffer() = default;

  // Appends the buffer's frames (any PCM type and layout with the stream's
  // channels). False for an invalid buffer or when the push had to be
  // refused, trimmed or padded.
  virtual bool PushBuffer(const media::AudioBufferPtr& buffer) = 0;
  // Appends *frames frames that `callback` writes straight into the buffer.
  virtual bool PushFrom(const SamplePullCallback& callback, size_t* frames) = 0;
  // Appends *frames frames of planar float samples (channel 0's frames, then
  // channel 1's, ...).
  virtual bool PushSamples(const float* samples, size_t* frames) = 0;
  // Takes *frames frames into room for planar float samples.
  virtual bool PullSamples(float* samples, size_t* frames) = 0;
  // Fills the buffer with as many frames as it holds, converted to its type
  // and layout.
  virtual bool PullBuffer(const media::AudioBufferPtr& buffer) = 0;
  // Writes the frames currently buffered into *frames and returns frames.
  virtual size_t* GetSize(size_t* frames) = 0;
  // Stored by copy; see each buffer for when they are called.
  virtual void SetLogCallback(const StretchBufferTextCallback& callback) = 0;
  virtual void SetErrorCallback(const StretchBufferTextCallback& callback) = 0;
  // The current resampling ratio, 1.0 for buffers that do not resample.
  virtual double GetIoRatio() = 0;
  virtual double SetIoRatio(const double& ratio) = 0;
  // The owner lost synchronisation (stream resync, sync error of the RTP I/O).
  virtual void OnSyncError() = 0;
  // Writes the buffer's statistics text; false when it reports no errors.
  virtual bool DumpStatistics(std::wostringstream& out) = 0;
};

// A stretch buffer that also takes and gives one channel at a time.
class IAsyncStretchBuffer : public ISyncStretchBuffer {
 public:
  // False for a channel index out of range.
  virtual bool PushChannel(size_t channel, const float* samples, size_t* frames) = 0;
  virtual bool PullChannel(size_t channel, float* samples, size_t* frames) = 0;
  // The smallest and the largest fill level of the channels, in frames.
  virtual std::pair<size_t, size_t> GetSizeRange() = 0;
};

}  // namespace Media
