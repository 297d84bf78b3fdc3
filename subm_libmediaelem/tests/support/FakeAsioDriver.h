#pragma once
// An ASIO driver of the tests' own, registered in the process's driver
// registry under a name: it answers the host calls from a settable
// configuration (channel counts, sample type per channel, buffer-size limits,
// rate, 0 too) and, once started, a thread of its own calls bufferSwitch once
// per period. Outputs return as inputs: before each switch the outputs the
// host wrote one switch earlier are copied to the inputs of the same channel
// number (byte for byte, as far as both buffers reach), so what is played
// comes back one period later.
//
// A test can also run the driver by hand (`autoRun` false) and call
// `Switch()` from its own thread; benchmarks do that to time one switch.
//
// Header-only; tests include it by path ("../support/FakeAsioDriver.h").
//
// Thread affinity: the host calls come from the host's controlling thread;
// the driver thread only calls the callbacks and copies buffers. `Stop` and
// `DisposeBuffers` join the thread before anything it uses goes. The
// registry's factory and the shared record may be used from any thread.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audiodevs/asio/AsioHost.h"

namespace TestSupport {

class FakeAsioDriver;

struct FakeAsioConfig {
  int32_t inputs = 8;
  int32_t outputs = 8;
  int32_t minSize = 32;
  int32_t maxSize = 4096;
  int32_t preferredSize = 480;
  int32_t granularity = -1;
  // The rate the driver reports until the host sets one.
  double rate = 48000.0;
  // Sample type of every channel unless `types` names it (inputs first, then
  // outputs, by index).
  int32_t defaultType = media::kAsioFloat32Lsb;
  std::vector<int32_t> types;
  bool outputReady = true;
  // Outputs come back as inputs; false leaves the inputs to the test.
  bool loopback = true;
  // When false the driver thread is not started: the test calls Switch().
  bool autoRun = true;
  // Time between two switches of the driver thread; zero: the period's
  // length at the current rate.
  std::chrono::microseconds interval{0};

  int32_t TypeOf(size_t index) const { return index < types.size() ? types[index] : defaultType; }
};

// What the driver did, kept beyond the driver's life for the test to read.
struct FakeAsioRecord {
  std::atomic<int> created{0};
  std::atomic<int> started{0};
  std::atomic<int> stopped{0};
  std::atomic<int> disposed{0};
  std::atomic<int> switches{0};
  std::atomic<int> outputReadyCalls{0};
  std::atomic<int32_t> bufferSize{0};
  std::atomic<double> setRate{0.0};
  // The driver while it exists (the host loads one at a time).
  std::atomic<FakeAsioDriver*> driver{nullptr};
};

class FakeAsioDriver : public media::IAsioDriver {
 public:
  FakeAsioDriver(FakeAsioConfig config, std::shared_ptr<FakeAsioRecord> record)
      : config_(std::move(config)), record_(std::move(record)), rate_(config_.rate) {
    ++record_->created;
    record_->driver = this;
  }
  ~FakeAsioDriver() override {
    DisposeBuffers();
    record_->driver = nullptr;
  }

  // Registers a driver of that name whose every instance uses `config`.
  static std::shared_ptr<FakeAsioRecord> Install(const std::wstring& name, FakeAsioConfig config) {
    auto record = std::make_shared<FakeAsioRecord>();
    media::AsioDriverRegistry::Register(
        name, [config, record] { return std::make_unique<FakeAsioDriver>(config, record); });
    return record;
  }

  bool Init(void*) override { return true; }
  void GetDriverName(char* name) override { std::strcpy(name, "Fake ASIO"); }
  int32_t GetDriverVersion() override { return 1; }
  void GetErrorMessage(char* text) override { std::strcpy(text, "none"); }

  media::AsioError Start() override {
    if (buffers_.empty()) return media::kAsioNotPresent;
    ++record_->started;
    if (!config_.autoRun || thread_.joinable()) return media::kAsioOk;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = false;
    }
    thread_ = std::thread([this] { Run(); });
    return media::kAsioOk;
  }

  media::AsioError Stop() override {
    ++record_->stopped;
    EndThread();
    return media::kAsioOk;
  }

  void EndThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  media::AsioError GetChannels(int32_t* inputs, int32_t* outputs) override {
    *inputs = config_.inputs;
    *outputs = config_.outputs;
    return media::kAsioOk;
  }
  media::AsioError GetLatencies(int32_t* input, int32_t* output) override {
    *input = *output = bufferSize_;
    return media::kAsioOk;
  }
  media::AsioError GetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                 int32_t* granularity) override {
    *minimum = config_.minSize;
    *maximum = config_.maxSize;
    *preferred = config_.preferredSize;
    *granularity = config_.granularity;
    return media::kAsioOk;
  }
  media::AsioError GetSampleRate(double* rate) override {
    *rate = rate_;
    return media::kAsioOk;
  }
  media::AsioError SetSampleRate(double rate) override {
    if (rate <= 0) return media::kAsioInvalidMode;
    rate_ = rate;
    record_->setRate = rate;
    return media::kAsioOk;
  }
  media::AsioError GetChannelInfo(media::AsioChannelInfo* info) override {
    const bool input = info->isInput != 0;
    if (info->channel < 0 || info->channel >= (input ? config_.inputs : config_.outputs))
      return media::kAsioInvalidParameter;
    const size_t index = size_t(input ? info->channel : config_.inputs + info->channel);
    info->isActive = 1;
    info->channelGroup = 0;
    info->type = config_.TypeOf(index);
    std::snprintf(info->name, sizeof(info->name), "%s %d", input ? "In" : "Out", info->channel + 1);
    return media::kAsioOk;
  }

  media::AsioError CreateBuffers(media::AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                 const media::AsioCallbacks* callbacks) override {
    if (bufferSize < config_.minSize || bufferSize > config_.maxSize || !callbacks) return media::kAsioInvalidMode;
    DisposeBuffers();
    bufferSize_ = bufferSize;
    record_->bufferSize = bufferSize;
    callbacks_ = *callbacks;
    for (int32_t i = 0; i < count; ++i) {
      media::AsioBufferInfo& info = infos[i];
      const bool input = info.isInput != 0;
      if (info.channelNum < 0 || info.channelNum >= (input ? config_.inputs : config_.outputs))
        return media::kAsioInvalidParameter;
      Channel channel;
      channel.input = input;
      channel.number = info.channelNum;
      channel.bytes = size_t(bufferSize) *
                      std::max<uint32_t>(1, media::AsioSampleBytes(config_.TypeOf(
                                                size_t(input ? info.channelNum : config_.inputs + info.channelNum))));
      for (int half = 0; half < 2; ++half) {
        channel.halves[half].assign(channel.bytes, 0);
        info.buffers[half] = channel.halves[half].data();
      }
      buffers_.push_back(std::move(channel));
    }
    return media::kAsioOk;
  }

  media::AsioError DisposeBuffers() override {
    EndThread();
    if (!buffers_.empty()) ++record_->disposed;
    buffers_.clear();
    return media::kAsioOk;
  }

  media::AsioError OutputReady() override {
    if (!config_.outputReady) return media::kAsioNotPresent;
    ++record_->outputReadyCalls;
    return media::kAsioOk;
  }

  // One period: the outputs written at the last switch come back as inputs
  // of this half, then the host's bufferSwitch for it.
  void Switch() {
    const int half = nextHalf_;
    nextHalf_ = 1 - half;
    for (Channel& in : buffers_) {
      if (!in.input || !config_.loopback) continue;
      for (const Channel& out : buffers_) {
        if (out.input || out.number != in.number) continue;
        std::memcpy(in.halves[half].data(), out.halves[1 - half].data(), std::min(in.bytes, out.bytes));
      }
    }
    ++record_->switches;
    if (callbacks_.bufferSwitch) callbacks_.bufferSwitch(half, 1);
  }

  // The driver's own buffers (inputs first, as the host created them), for
  // tests that look at what the host wrote.
  uint8_t* Buffer(bool input, int32_t channel, int half) {
    for (Channel& c : buffers_)
      if (c.input == input && c.number == channel) return c.halves[half].data();
    return nullptr;
  }

 private:
  struct Channel {
    bool input = false;
    int32_t number = 0;
    size_t bytes = 0;
    std::vector<uint8_t> halves[2];
  };

  void Run() {
    const auto interval = config_.interval.count() > 0
                              ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(config_.interval)
                              : std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(double(bufferSize_) / (rate_ > 0 ? rate_ : 48000.0)));
    auto due = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      lock.unlock();
      Switch();
      lock.lock();
      due += interval;
      wake_.wait_until(lock, due, [this] { return stopping_; });
    }
  }

  FakeAsioConfig config_;
  std::shared_ptr<FakeAsioRecord> record_;
  double rate_;
  int32_t bufferSize_ = 0;
  media::AsioCallbacks callbacks_;
  std::vector<Channel> buffers_;
  int nextHalf_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// Registers a fake driver for the life of a test and removes it after.
class ScopedFakeAsio {
 public:
  ScopedFakeAsio(std::wstring name, FakeAsioConfig config)
      : name_(std::move(name)), record_(FakeAsioDriver::Install(name_, std::move(config))) {}
  ~ScopedFakeAsio() { media::AsioDriverRegistry::Unregister(name_); }
  ScopedFakeAsio(const ScopedFakeAsio&) = delete;
  ScopedFakeAsio& operator=(const ScopedFakeAsio&) = delete;

  FakeAsioRecord& record() { return *record_; }
  const std::wstring& name() const { return name_; }

 private:
  std::wstring name_;
  std::shared_ptr<FakeAsioRecord> record_;
};

}  // namespace TestSupport
