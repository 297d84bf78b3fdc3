// The wave devices on real ALSA: the null device by name, a test
// configuration whose "tonein" plays a file into capture and whose
// "recorder" writes playback into a file, a "default" that cannot open, and
// the wave helpers (ids, format records, error texts).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AlsaTestConfig.h"
#include "audiodevs/winmm/AudioCaptureDeviceWinmm.h"
#include "audiodevs/winmm/AudioPlaybackDeviceWinmm.h"
#include "audiodevs/winmm/WaveFunctions.h"

namespace {

// Made before main, so ALSA reads this configuration when first asked.
TestSupport::AlsaTestConfig g_alsa;

using media::AudioCodecType;
using media::AudioDeviceRef;
using media::AudioDeviceState;
using media::AudioDeviceType;
using media::AudioDriverType;
using media::AudioFormat;

// Runs the capture and playback devices through Init, Start, Stop and Deinit on real ALSA, and
// checks the wave helpers under them. A test sets its callbacks between Init and Start; the device
// then calls them on its own thread, so what they share with the test is atomic, guarded by a
// mutex, or read after the device has stopped. Tests wait on conditions with WaitUntil instead of
// fixed delays. The file-backed devices let captured and played bytes be compared exactly.
constexpr AudioDeviceType kCapture = AudioDeviceType::Capture;
constexpr AudioDeviceType kPlayback = AudioDeviceType::Playback;

// Period and buffer are in samples per channel, not bytes. The defaults are 10 ms periods at 48000
// Hz and a buffer of 1920 / 480 = 4 periods.
media::AudioDeviceInitSettings Settings(const std::wstring& name, uint32_t period = 480, uint32_t buffer = 1920,
                                        AudioFormat format = AudioFormat(AudioCodecType::PCM16Fixed, 48000, 2)) {
  media::AudioDeviceInitSettings settings;
  settings.name = name;
  settings.format = format;
  settings.periodReqSizeSamples = period;
  settings.bufferSizeSamples = buffer;
  settings.realtimePriority = false;
  return settings;
}

// Polls every 2 ms and returns false after the limit, so a device that stalls fails the test
// instead of hanging it. The predicate is tested before the deadline, so a condition met during
// the last sleep still counts. The steady clock keeps the limit free of changes to the system
// time.
template <class Predicate>
bool WaitUntil(Predicate predicate, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A file that cannot be opened reads as an empty vector, which then fails the comparison with the
// expected bytes.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes on return, so the bytes are in the file before a device opens it.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Captured bytes, collected on the device's thread.
struct Collector {
  // Guards bytes alone; the two counters are atomic and are read without it.
  std::mutex mutex;
  std::vector<uint8_t> bytes;
  std::atomic<int> calls{0};
  std::atomic<unsigned long long> lastSize{0};
  // Copies the block into the vector. The call count is raised last, so a test that has seen a
  // call also finds lastSize set.
  void Add(const unsigned char* data, unsigned long long size) {
    std::lock_guard<std::mutex> lock(mutex);
    bytes.insert(bytes.end(), data, data + size);
    lastSize = size;
    ++calls;
  }
  // Locks because the device thread may be moving the vector to new memory at that moment.
  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex);
    return bytes.size();
  }
};

TEST(WaveFunctions, DeviceIdsByProductName) {
  ASSERT_TRUE(g_alsa.ok());
  const uint32_t nullIn = media::FindWinmmDeviceId({L"null", kCapture, AudioDriverType::Platform});
  // kWaveMapper is the answer for "no such device", so any other id means the name was found.
  ASSERT_NE(nullIn, media::wave::kWaveMapper);
  media::wave::WaveCaps caps;
  ASSERT_EQ(media::wave::InGetDevCaps(nullIn, caps), 0);
  EXPECT_EQ(caps.productName, L"null");
  EXPECT_NE(media::FindWinmmDeviceId({L"recorder", kPlayback, AudioDriverType::Platform}), media::wave::kWaveMapper);
  // None of these matches a product name in a known direction: the match is by case, and "Default"
  // is not a device of its own. They get the mapper id, which stands for the default device.
  for (const AudioDeviceRef& ref : {AudioDeviceRef{L"Default", kCapture, AudioDriverType::Platform},
                                    AudioDeviceRef{L"NULL", kCapture, AudioDriverType::Platform},
                                    AudioDeviceRef{L"no such device", kPlayback, AudioDriverType::Platform},
                                    AudioDeviceRef{L"null", AudioDeviceType::Undefined, AudioDriverType::Platform}})
    EXPECT_EQ(media::FindWinmmDeviceId(ref), media::wave::kWaveMapper);
}

// The tag is 1 for integer PCM, 3 for float and 0 for codecs with neither, such as unsigned 8-bit.
// The alignment is channels x bits / 8 and the byte rate is that times the sample rate: 24-bit
// mono at 44100 Hz gives 3 and 132300.
TEST(WaveFunctions, FormatRecords) {
  const struct {
    AudioCodecType codec;
    uint32_t rate, channels;
    uint16_t tag, bits, align;
    uint32_t bytesPerSecond;
  } rows[] = {
      {AudioCodecType::PCM16Fixed, 48000, 2, 1, 16, 4, 192000},
      {AudioCodecType::PCM24Fixed, 44100, 1, 1, 24, 3, 132300},
      {AudioCodecType::PCM32Fixed, 16000, 2, 1, 32, 8, 128000},
      {AudioCodecType::PCM32Float, 48000, 8, 3, 32, 32, 1536000},
      {AudioCodecType::PCM64FloatP, 8000, 1, 3, 64, 8, 64000},
      {AudioCodecType::PCM8FixedU, 8000, 1, 0, 8, 1, 8000},
      {AudioCodecType::PCM16FixedM, 8000, 2, 0, 16, 4, 32000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.codec));
    const auto record = media::MakeWaveFormatEx(AudioFormat(row.codec, row.rate, row.channels));
    EXPECT_EQ(record.formatTag, row.tag);
    EXPECT_EQ(record.bitsPerSample, row.bits);
    EXPECT_EQ(record.blockAlign, row.align);
    EXPECT_EQ(record.avgBytesPerSec, row.bytesPerSecond);
    EXPECT_EQ(record.samplesPerSec, row.rate);
    EXPECT_EQ(record.channels, row.channels);
    EXPECT_EQ(record.extraSize, 0);
  }
  // A coded format has no fixed sample size to describe, so it throws instead of returning a
  // record.
  EXPECT_THROW(media::MakeWaveFormatEx(AudioFormat(AudioCodecType::OPUS, 48000, 2)), std::invalid_argument);
}

TEST(WaveFunctions, ErrorTexts) {
  // With an id that no device has, the text tells of the failed name lookup and the error code
  // passed in does not appear.
  EXPECT_EQ(media::GetWaveInErrorText(9999, 11), L"Bad device ID (for 'waveInGetDevCaps')");
  EXPECT_EQ(media::GetWaveOutErrorText(9999, 11), L"Bad device ID (for 'waveOutGetDevCaps')");
  const uint32_t nullOut = media::FindWinmmDeviceId({L"null", kPlayback, AudioDriverType::Platform});
  // A negative code is an ALSA error and gets ALSA's text, while kWaveBadFormat below is the wave
  // layer's own. The mapper id is shown as 'default'.
  EXPECT_EQ(media::GetWaveOutErrorText(nullOut, -22), L"Device: 'null'; Error: Invalid argument");
  EXPECT_EQ(media::GetWaveInErrorText(media::wave::kWaveMapper, media::wave::kWaveBadFormat),
            L"Device: 'default'; Error: The wave format is not supported");
}

TEST(WaveCapture, RingSizesAndLifeCycleChecks) {
  // The ring is the buffer over the period, rounded up, and at least one: 2000 / 960 gives 3, 961
  // / 960 gives 2, and a buffer of 0 still gives 1.
  const struct {
    uint32_t buffer, period;
    size_t ring;
  } rows[] = {{2000, 960, 3}, {960, 960, 1}, {961, 960, 2}, {0, 480, 1}};
  for (const auto& row : rows) {
    // A new device for each row, as Init is accepted only in the state Created.
    media::AudioCaptureDeviceWinmm device;
    ErrInfo result = device.Init(Settings(L"null", row.period, row.buffer));
    ASSERT_TRUE(result.IsOk()) << result.ToString();
    EXPECT_EQ(device.GetRingSize(), row.ring);
    EXPECT_EQ(device.GetState(), AudioDeviceState::Initialized);
    EXPECT_EQ(device.GetPeriodSizeSamples(), row.period);
    EXPECT_EQ(device.GetSampleRate(), 48000u);
  }
  media::AudioCaptureDeviceWinmm device;
  EXPECT_EQ(device.Start().GetText(), L"Cannot start: not initialized");
  device.Deinit();  // nothing to do
  ASSERT_TRUE(device.Init(Settings(L"null")).IsOk());
  EXPECT_EQ(device.Init(Settings(L"null")).GetText(), L"Cannot init: state is not Created");
  // A refused Start leaves the device Initialized, as the state check below shows.
  EXPECT_EQ(device.Start().GetText(), L"Cannot start: sink callback not set");
  device.Stop();  // not started: nothing happens
  EXPECT_EQ(device.GetState(), AudioDeviceState::Initialized);
  EXPECT_EQ(device.GetSamplePosition(), 0u);
  device.Deinit();
  EXPECT_EQ(device.GetState(), AudioDeviceState::Created);

  media::AudioCaptureDeviceWinmm planar;
  // Init accepts the planar format; it is Start that refuses it.
  ASSERT_TRUE(planar.Init(Settings(L"null", 480, 960, AudioFormat(AudioCodecType::PCM16FixedP, 48000, 2))).IsOk());
  // Without a callback, Start would have the missing sink to complain of instead of the format.
  planar.SetDataCallback([](unsigned char*, unsigned long long) {});
  EXPECT_EQ(planar.Start().GetText(), L"Cannot start: wrong audio format");
}

TEST(WaveCapture, NullDeviceDeliversPeriodsAndCounts) {
  media::AudioCaptureDeviceWinmm device;
  ASSERT_TRUE(device.Init(Settings(L"null", 480, 1440)).IsOk());
  Collector collected;
  device.SetDataCallback([&](unsigned char* data, unsigned long long size) { collected.Add(data, size); });
  ASSERT_TRUE(device.Start().IsOk());
  EXPECT_TRUE(device.IsStarted());
  ASSERT_TRUE(WaitUntil([&] { return collected.calls >= 10; }));
  // 480 samples of 16-bit stereo, 4 bytes each, make 1920 bytes a period.
  EXPECT_EQ(collected.lastSize, 480u * 4);
  // The position counts samples per channel, so ten calls mean at least 4800.
  EXPECT_GE(device.GetSamplePosition(), 10u * 480);
  device.Stop();
  EXPECT_EQ(device.GetState(), AudioDeviceState::Initialized);
  const uint64_t stopped = device.GetSamplePosition();
  // Started again, it counts from 0.
  device.SetDataCallback([&](unsigned char* data, unsigned long long size) { collected.Add(data, size); });
  ASSERT_TRUE(device.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] { return device.GetSamplePosition() >= 480; }));
  // The device runs on between the wait and this read, so the bound leaves 100 periods, one
  // second, of room.
  EXPECT_LE(device.GetSamplePosition(), stopped + 480 * 100);
  device.Deinit();
}

TEST(WaveCapture, DeliversTheToneFileUnchangedAndPrefersTheBufferCallback) {
  // 4800 stereo samples are 19200 bytes, or ten periods of 480.
  std::vector<uint8_t> tone(48000 / 10 * 4);  // 100 ms, 16-bit stereo
  for (size_t i = 0; i < tone.size() / 2; ++i) {
    // i / 2 is the sample and i % 2 the channel. The right channel is one higher than the left, so
    // swapped or shifted channels would not compare equal.
    const int16_t sample = int16_t(20000 * std::sin(2 * M_PI * 1000 * double(i / 2) / 48000.0)) + int16_t(i % 2);
    // Low byte first, the order of S16_LE.
    tone[2 * i] = uint8_t(sample & 0xFF);
    tone[2 * i + 1] = uint8_t((sample >> 8) & 0xFF);
  }
  // The file must exist before Init opens the device that reads it.
  WriteFile(g_alsa.Path("tone.raw"), tone);

  media::AudioCaptureDeviceWinmm device;
  ErrInfo result = device.Init(Settings(L"tonein", 480, 1920));
  ASSERT_TRUE(result.IsOk()) << result.ToString();
  Collector collected;
  std::atomic<int> dataCalls{0};
  // Both callbacks are set on purpose: the buffer callback takes the periods, and this count has
  // to stay 0.
  device.SetDataCallback([&](unsigned char*, unsigned long long) { ++dataCalls; });
  device.SetBufferCallback([&](const media::AudioBufferPtr& buffer) {
    EXPECT_EQ(buffer->GetSampleCount(), 480u);
    EXPECT_EQ(buffer->GetFormat()->GetNumChans(), 2u);
    collected.Add(buffer->GetData(), buffer->GetDataSize());
  });
  ASSERT_TRUE(device.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] { return collected.Size() >= tone.size(); }));
  // Ends the callbacks, so collected.bytes can be read below without its lock.
  device.Deinit();
  EXPECT_EQ(dataCalls, 0);
  // More periods may have come in before the device stopped, so only the length of the tone is
  // compared.
  std::vector<uint8_t> head(collected.bytes.begin(), collected.bytes.begin() + std::ptrdiff_t(tone.size()));
  EXPECT_TRUE(head == tone);
}

TEST(WaveDevices, ADefaultThatCannotOpen) {
  media::AudioPlaybackDeviceWinmm playback;
  const std::wstring out = playback.Init(Settings(L"Default")).GetText();
  // rfind from position 0 tests for a prefix; the rest of the message is ALSA's own wording and is
  // left open.
  EXPECT_EQ(out.rfind(L"Init(). waveOutOpen Error: Device: 'default'; Error: ", 0), 0u) << out;
  EXPECT_EQ(playback.GetState(), AudioDeviceState::Created);
  // This object is given to Init twice. The failed first call leaves it in Created, or the second
  // would report the wrong state instead of the format.
  media::AudioCaptureDeviceWinmm capture;
  const std::wstring in = capture.Init(Settings(L"Default")).GetText();
  EXPECT_EQ(in.rfind(L"Init(). waveInOpen Error: ", 0), 0u) << in;
  // A coded format cannot be opened either, and says so.
  EXPECT_EQ(capture.Init(Settings(L"null", 480, 960, AudioFormat(AudioCodecType::OPUS, 48000, 2))).GetText(),
            L"Init(). waveInOpen Error: Device: 'null'; Error: The wave format is not supported");
}

TEST(WavePlayback, WritesExactlyWhatTheSourceGaveThenDrainsOnce) {
  // The whole file is compared at the end, so bytes from an earlier run must not be in it.
  std::remove(g_alsa.Path("played.raw").c_str());
  const size_t periodBytes = 480 * 4;
  // 4800 bytes: the source gives 1920, 1920 and then 960.
  std::vector<uint8_t> given(periodBytes * 5 / 2);  // two and a half periods
  // The values repeat every 256 bytes and a period is 7.5 times that, so neighbouring periods
  // differ and a swap of the two would be noticed.
  for (size_t i = 0; i < given.size(); ++i) given[i] = uint8_t(i * 7 + 3);
  size_t offset = 0;
  std::atomic<int> drained{0};
  std::atomic<int> sourceCalls{0};
  {
    media::AudioPlaybackDeviceWinmm device;
    ASSERT_TRUE(device.Init(Settings(L"recorder", 480, 1440)).IsOk());
    EXPECT_EQ(device.GetRingSize(), 3u);
    EXPECT_EQ(device.Start().GetText(), L"Cannot start: source callback not set");
    device.SetDataCallback([&](unsigned char* data, unsigned long long capacity) -> unsigned long long {
      ++sourceCalls;
      // Gives less than the capacity once the data runs out. The short count is how a source tells
      // the device that it has ended.
      const size_t n = std::min<size_t>(capacity, given.size() - offset);
      std::copy(given.begin() + std::ptrdiff_t(offset), given.begin() + std::ptrdiff_t(offset + n), data);
      offset += n;
      return n;
    });
    device.SetDrainedCallback([&] { ++drained; });
    ASSERT_TRUE(device.Start().IsOk());
    // The device returns to Initialized by itself when the queue has played out; nobody calls Stop
    // here.
    ASSERT_TRUE(WaitUntil([&] { return device.GetState() == AudioDeviceState::Initialized; }));
    EXPECT_EQ(drained, 1);
    EXPECT_EQ(sourceCalls, 3);  // no further requests once the source ran short
    // The short last period counts in full: 1440 samples, though the source gave 1200.
    EXPECT_EQ(device.GetSamplePosition(), 3u * 480);
    // Leaves time for a second, unwanted drained callback to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(drained, 1);
    device.Deinit();
  }
  // Read after Deinit and the end of the device's scope, so the file is complete. It holds the
  // 4800 bytes given, with no padding for the short period.
  EXPECT_TRUE(ReadFile(g_alsa.Path("played.raw")) == given);
}

TEST(WavePlayback, ASourceThatGivesNothingDrainsAtOnce) {
  media::AudioPlaybackDeviceWinmm device;
  ASSERT_TRUE(device.Init(Settings(L"null", 480, 960)).IsOk());
  std::atomic<int> drained{0};
  // Zero on the first request is an end like any short count, so the drained callback still comes.
  device.SetDataCallback([](unsigned char*, unsigned long long) -> unsigned long long { return 0; });
  device.SetDrainedCallback([&] { ++drained; });
  ASSERT_TRUE(device.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] { return drained == 1; }));
  // Here the test waits for the callback and then reads the state; the test above does it the
  // other way round. Whoever sees one of the two may rely on the other.
  EXPECT_EQ(device.GetState(), AudioDeviceState::Initialized);
  EXPECT_FALSE(device.IsStarted());
  // It can be started again.
  ASSERT_TRUE(device.Start().IsOk());
  // The callbacks were not set again, so they outlast a drain and serve the second start.
  ASSERT_TRUE(WaitUntil([&] { return drained == 2; }));
}

TEST(WavePlayback, BufferCallbackFillsTheWaveBufferAndWins) {
  media::AudioPlaybackDeviceWinmm device;
  ASSERT_TRUE(device.Init(Settings(L"null", 480, 1920)).IsOk());
  std::atomic<int> sourceCalls{0};
  std::atomic<int> bufferCalls{0};
  // Would give full periods if it were asked, so the count of 0 below shows that the buffer
  // callback has precedence.
  device.SetDataCallback([&](unsigned char*, unsigned long long size) -> unsigned long long {
    ++sourceCalls;
    return size;
  });
  // Returns no length, unlike the data callback, so each period counts as full and the device does
  // not drain.
  device.SetBufferCallback([&](const media::AudioBufferPtr& buffer) {
    EXPECT_EQ(buffer->GetDataSize(), 480u * 4);
    ++bufferCalls;
  });
  ASSERT_TRUE(device.Start().IsOk());
  ASSERT_TRUE(WaitUntil([&] { return bufferCalls >= 10; }));
  EXPECT_EQ(device.GetState(), AudioDeviceState::Started);
  device.Stop();
  EXPECT_EQ(sourceCalls, 0);
  // Being asked for is not being played: of ten or more periods, up to four may still be in the
  // ring at Stop. Five is a bound that holds regardless.
  EXPECT_GE(device.GetSamplePosition(), 480u * 5);
}

TEST(WaveCapture, RecoveryIsReportedOnceEachWay) {
  media::AudioCaptureDeviceWinmm device;
  ASSERT_TRUE(device.Init(Settings(L"null", 480, 960)).IsOk());
  std::mutex mutex;
  std::vector<std::pair<AudioDeviceState, bool>> reports;
  std::atomic<int> blocks{0};
  device.SetStateCallback([&](AudioDeviceState state, const ErrInfo& reason) {
    std::lock_guard<std::mutex> lock(mutex);
    // Keeps the state and whether the reason is an error; it is the reason that tells the two
    // reports apart.
    reports.emplace_back(state, reason.IsOk());
    if (!reason.IsOk()) {
      EXPECT_NE(reason.GetText().find(L"waveInPrepareHeader Error: Device: 'null'; Error: Unable to allocate memory"),
                std::wstring::npos)
          << reason.GetText();
    }
  });
  device.SetDataCallback([&](unsigned char*, unsigned long long) { ++blocks; });
  // Set before Start, so that the first header calls of the run meet the failures.
  media::wave::InjectHeaderFailures(3, media::wave::kWaveNoMemory);
  ASSERT_TRUE(device.Start().IsOk());
  // Recovery can be over between two polls, so blocks that have already arrived are accepted as
  // well.
  ASSERT_TRUE(WaitUntil([&] { return device.GetState() == AudioDeviceState::Recovery || blocks > 0; }));
  // A device in Recovery still counts as started.
  EXPECT_TRUE(device.IsStarted());
  ASSERT_TRUE(WaitUntil([&] { return blocks >= 5; }));
  EXPECT_EQ(device.GetState(), AudioDeviceState::Started);
  device.Deinit();
  // Locked after Deinit: the state callback takes the same mutex, and holding it earlier could
  // block a report still under way.
  std::lock_guard<std::mutex> lock(mutex);
  // Three failures in a row make one report, and the return to normal makes the other. Both carry
  // the state Started, even the one with the error.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], std::make_pair(AudioDeviceState::Started, false));
  EXPECT_EQ(reports[1], std::make_pair(AudioDeviceState::Started, true));
}

// Each period is asked for with the delay ahead of it: on the null device,
// which the wave layer paces, the other buffers of the ring (all queued
// once the ring is full) less what the clock has already played of the one
// in progress. Never more than the three periods truly ahead, and the
// whole queue once the ring runs.
TEST(WavePlayback, ReportsTheDelayAheadOfEachPeriod) {
  constexpr uint32_t kPeriod = 480;
  media::AudioPlaybackDeviceWinmm playback;
  ASSERT_TRUE(playback.Init(Settings(L"null", kPeriod, 4 * kPeriod)).IsOk());
  ASSERT_EQ(playback.GetRingSize(), 4u);
  std::mutex mutex;
  std::vector<uint32_t> delays;
  playback.SetDataCallback([&](unsigned char* data, unsigned long long bytes) {
    std::memset(data, 0, size_t(bytes));
    std::lock_guard<std::mutex> lock(mutex);
    // Asked from inside the callback, where the delay is the one ahead of the period being filled.
    delays.push_back(playback.GetOutputDelaySamples());
    // Full periods of silence, so the source does not run dry and the ring stays full.
    return bytes;
  });
  ASSERT_TRUE(playback.Start().IsOk());
  const auto count = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return delays.size();
  };
  ASSERT_TRUE(WaitUntil([&] { return count() >= 30; }));
  playback.Deinit();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(delays.front(), 0u);  // the first period has nothing ahead
  uint32_t largest = 0;
  for (size_t i = 0; i < delays.size(); ++i) {
    // Four buffers less the one being filled leave three, 1440 samples.
    EXPECT_LE(delays[i], 3 * kPeriod) << "period " << i;
    // The first four requests fill the ring, so their delays are still growing.
    if (i >= 4) largest = std::max(largest, delays[i]);
  }
  // Three queued periods less at most one already played: 1440 - 480 = 960.
  EXPECT_GE(largest, 2 * kPeriod);
}

// The null device neither blocks nor paces: the device keeps to the clock
// (100 periods a second at 10 ms) instead of running ahead. What that costs
// in CPU is measured by bench/wave_devices.cpp.
TEST(WaveDevices, NullDeviceKeepsToTheClock) {
  media::AudioCaptureDeviceWinmm capture;
  ASSERT_TRUE(capture.Init(Settings(L"null", 480, 1440)).IsOk());
  std::atomic<int> captured{0};
  capture.SetDataCallback([&](unsigned char*, unsigned long long) { ++captured; });
  ASSERT_TRUE(capture.Start().IsOk());
  // Lets the start of the ring pass before anything is measured.
  ASSERT_TRUE(WaitUntil([&] { return captured >= 5; }));
  const int before = captured;
  const auto wallStart = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int periods = captured - before;
  // The sleep may overrun, so the bound uses the time really spent. It is read after the period
  // count and so covers the counted span.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  // The other side of the check: the device must go on delivering, not merely stay below the
  // limit.
  ASSERT_TRUE(WaitUntil([&] { return captured >= before + 10; }));
  capture.Deinit();
  // For 0.5 s this allows 50 periods and 3 more, as many as the ring holds.
  EXPECT_LE(periods, int(wall * 100) + 3);
}

}  // namespace
