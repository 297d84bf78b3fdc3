#pragma once
// The wave layer: the system's wave capture ("in") and playback ("out")
// devices in the shape the wave devices expect of them, implemented over
// ALSA. A device is chosen by an id that indexes ALSA's PCM name hints of
// that direction (the hint's NAME is the product name), or by kWaveMapper,
// which opens ALSA's "default". An open handle has its own I/O thread that
// takes the queued headers in order, moves one header's bytes through
// snd_pcm_readi / snd_pcm_writei, marks it done and calls the handle's
// callback; xruns are recovered and counted. A device that does not pace
// itself (ALSA's "null") is paced by the I/O thread: a header is done no
// earlier than its period's deadline on the stream's clock.
//
// Results are 0 on success, a positive code of this layer (kWaveBad...), or
// a negative ALSA error code; GetWaveErrorText describes each.
//
// Life cycle of a handle: Open -> (Prepare, Add/Write, Start) ... Reset ->
// Unprepare -> Close. Reset returns every queued header done; Close resets
// first when headers are queued.
//
// Thread affinity: the operations may be called from any thread, one
// control thread per handle. The I/O thread alone calls ALSA on an open
// handle. The callback runs on the I/O thread (also for headers returned by
// Reset, after Reset has returned) and must not call this layer; a header's
// flags may be read on any thread.

#include <atomic>
#include <cstdint>
#include <string>

namespace media::wave {

constexpr uint32_t kWaveMapper = 0xFFFFFFFFu;

// Result codes of this layer.
constexpr int kWaveOk = 0;
constexpr int kWaveBadDeviceId = 2;
constexpr int kWaveInvalidHandle = 5;
constexpr int kWaveNoDriver = 6;
constexpr int kWaveNoMemory = 7;
constexpr int kWaveInvalidParam = 11;
constexpr int kWaveBadFormat = 32;
constexpr int kWaveStillPlaying = 33;
constexpr int kWaveUnprepared = 34;

constexpr uint16_t kFormatTagPcm = 1;
constexpr uint16_t kFormatTagFloat = 3;

struct WaveFormatEx {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};

// Header flags.
constexpr uint32_t kHeaderDone = 0x01;
constexpr uint32_t kHeaderPrepared = 0x02;
constexpr uint32_t kHeaderInQueue = 0x10;

struct WaveHeader {
  uint8_t* data = nullptr;
  uint32_t bufferLength = 0;                 // bytes
  std::atomic<uint32_t> bytesRecorded{0};   // capture: bytes filled
  uintptr_t user = 0;
  std::atomic<uint32_t> flags{0};
  uint32_t loops = 0;

  bool Has(uint32_t flag) const { return (flags.load(std::memory_order_acquire) & flag) != 0; }
};

struct WaveCaps {
  std::wstring productName;
};

enum class WaveMessage { InOpen, InClose, InData, OutOpen, OutClose, OutDone };

class WaveHandle;
using WaveCallback = void (*)(WaveHandle* handle, WaveMessage message, void* instance, WaveHeader* header);

uint32_t InGetNumDevs();
int InGetDevCaps(uint32_t id, WaveCaps& caps);
// A null callback opens without notifications (used to probe formats).
int InOpen(WaveHandle** handle, uint32_t id, const WaveFormatEx& format, WaveCallback callback, void* instance);
int InPrepareHeader(WaveHandle* handle, WaveHeader* header);
int InUnprepareHeader(WaveHandle* handle, WaveHeader* header);
int InAddBuffer(WaveHandle* handle, WaveHeader* header);
int InStart(WaveHandle* handle);
int InReset(WaveHandle* handle);
int InClose(WaveHandle* handle);

uint32_t OutGetNumDevs();
int OutGetDevCaps(uint32_t id, WaveCaps& caps);
int OutOpen(WaveHandle** handle, uint32_t id, const WaveFormatEx& format, WaveCallback callback, void* instance);
int OutPrepareHeader(WaveHandle* handle, WaveHeader* header);
int OutUnprepareHeader(WaveHandle* handle, WaveHeader* header);
// Queues a header; output begins with the first one.
int OutWrite(WaveHandle* handle, WaveHeader* header);
int OutReset(WaveHandle* handle);
int OutClose(WaveHandle* handle);

// The text of a result code.
std::wstring GetWaveErrorText(int code);
// Overruns and underruns recovered on the handle so far.
uint64_t GetXrunCount(WaveHandle* handle);
// Playback: the frames queued on the handle that are still to be heard:
// those not yet passed to ALSA, and of those passed, what ALSA reported as
// its delay (snd_pcm_delay) after the last write less the time since, or,
// for a device that reports none (one the I/O thread paces, like "null"),
// what the stream's clock has not yet reached. 0 for a null handle or
// capture. Any thread.
uint32_t GetOutDelayFrames(WaveHandle* handle);
// Capture: the frames ALSA held (snd_pcm_delay) after the last read, the
// latency of what that read delivered beyond its own length. 0 for a null
// handle or playback. Any thread.
uint32_t GetInDelayFrames(WaveHandle* handle);

// For tests: the next `count` header preparations, buffer additions or
// writes (of any handle) fail with `code` before reaching the device.
void InjectHeaderFailures(uint32_t count, int code);

}  // namespace media::wave
