#pragma once
// Engines and helpers for the processor tests. The engines take the place of
// the WebRTC engine where a test needs to see what the processor hands over:
// CopyingEngine copies (or scales) the capture audio into the output, so a
// frame's content shows where it went; GatedEngine holds each frame until
// the test lets it go, so a worker stays busy exactly as long as a test
// wants. Header-only; tests include it by path ("../support/TestEngines.h").

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "aec/AudioProcessorEngineImpl.h"

namespace AecTest {

using Media::AudioProcessing::AudioProcessorEngineImpl;
using Media::AudioProcessing::AudioProcessorSettings;
using Media::AudioProcessing::EngineType;

// Copies capture channel c into output channel c, times `gain`; a frame
// processed by it shows as the scaled capture. An optional pause per frame
// makes it slow.
class CopyingEngine : public AudioProcessorEngineImpl {
 public:
  explicit CopyingEngine(const AudioProcessorSettings& settings, float gain = 1.0f,
                         std::chrono::microseconds pause = std::chrono::microseconds(0))
      : AudioProcessorEngineImpl(L"Copy", EngineType::WebRTC3, settings), gain_(gain), pause_(pause) {}

  ErrInfo Configure(const AudioProcessorSettings& settings) override {
    ERRINFO(ei);
    std::lock_guard<std::mutex> lock(configureMutex_);
    info_.outputFormat = settings.outputFormat;
    info_.CopyProcessingOptions(settings);
    configured_.fetch_add(1);
    return ei;
  }

  void Process(const float* const* capture, size_t captureChannels, const float* const*, size_t,
               float* const* output, size_t outputChannels) override {
    if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
    const size_t frames = FrameSamples(info_.captureFormat);
    for (size_t c = 0; c < std::min(captureChannels, outputChannels); ++c) {
      for (size_t i = 0; i < frames; ++i) output[c][i] = capture[c][i] * gain_;
    }
    processed_.fetch_add(1);
  }

  int Processed() const { return processed_.load(); }
  int Configured() const { return configured_.load(); }

 private:
  const float gain_;
  const std::chrono::microseconds pause_;
  std::atomic<int> processed_{0};
  std::atomic<int> configured_{0};
};

// A copying engine that holds every frame until Release lets one go (or
// Open lets all go).
class GatedEngine : public CopyingEngine {
 public:
  explicit GatedEngine(const AudioProcessorSettings& settings) : CopyingEngine(settings, -1.0f) {}

  void Process(const float* const* capture, size_t captureChannels, const float* const* render,
               size_t renderChannels, float* const* output, size_t outputChannels) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_ || releases_ > 0; });
      if (!open_) --releases_;
      --waiting_;
    }
    CopyingEngine::Process(capture, captureChannels, render, renderChannels, output, outputChannels);
  }

  // Waits (generously) until a frame is held.
  bool WaitUntilHolding(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return waiting_ > 0; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++releases_;
    changed_.notify_all();
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  int releases_ = 0;
  bool open_ = false;
};

// Per-channel arrays of one push, and the tables of pointers to them.
struct ChannelArrays {
  ChannelArrays(size_t channels, size_t frames) : data(channels, std::vector<float>(frames, 0.0f)) {
    for (auto& channel : data) pointers.push_back(channel.data());
  }
  void Fill(float value) {
    for (auto& channel : data) std::fill(channel.begin(), channel.end(), value);
  }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

}  // namespace AecTest
