#pragma once
// A stand-in for an Ambrelink unit's model object: Init records its connect
// parameters (and fails when told), Start runs an audio thread of its own
// that calls the exchange function block after block with one float block
// per unit channel, Stop joins that thread. What happened is kept in a
// shared record that outlives the unit (the connection owns and destroys
// the unit).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audiodevs/AmbrelinkIDevice.h"

namespace TestSupport {

struct AmbrelinkUnitRecord {
  std::atomic<int> created{0};
  std::atomic<int> inits{0};
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};  // Stop calls that ended a running audio thread
  std::atomic<int> deinits{0};
  std::atomic<int> destroyed{0};
  std::atomic<uint64_t> exchanges{0};
  std::atomic<bool> failInit{false};
  // Frames per exchange handed by the audio thread; 0 = the frame size.
  std::atomic<uint32_t> deliverFrames{0};
  // Capture channels handed per exchange; -1 = all of them.
  std::atomic<int> deliverCaptureChannels{-1};
  // Pause between exchanges; 0 delivers back to back.
  std::atomic<int> pauseUs{50};
  std::mutex mutex;
  Ambrelink::DeviceConnectParams connect;
  uint16_t rtpBasePort = 0;
  uint32_t recvQueueFrames = 0;
  uint32_t recvDelayFrames = 0;
  bool ownPlaybackBuffers = true;
  // The first sample of every playback channel of the last exchange.
  std::vector<float> lastPlayback;
};

class TestAmbrelinkUnit : public Ambrelink::IDevice {
 public:
  TestAmbrelinkUnit(std::shared_ptr<AmbrelinkUnitRecord> record, int32_t unitType, std::wstring unitId, int inputs,
                    int outputs)
      : record_(std::move(record)) {
    info_.unitType = unitType;
    info_.unitId = std::move(unitId);
    info_.inputs = inputs;
    info_.outputs = outputs;
    info_.sampleRate = 48000;
    ++record_->created;
  }
  ~TestAmbrelinkUnit() override {
    Deinit();
    ++record_->destroyed;
  }

  ErrInfo Init(const Ambrelink::DeviceConnectParams& params) override {
    ERRINFO(ei);
    ++record_->inits;
    {
      std::lock_guard<std::mutex> lock(record_->mutex);
      record_->connect = params;
    }
    if (record_->failInit) return ei.SetAppError(L"Unit did not answer");
    state_ = 1;
    return ei;
  }
  void Deinit() override {
    if (state_ == 0) return;
    Stop();
    state_ = 0;
    ++record_->deinits;
  }
  ErrInfo Start(const Ambrelink::DeviceStartParams& params) override {
    ERRINFO(ei);
    if (state_ != 1) return ei.SetAppError(L"Unit not connected");
    ++record_->starts;
    {
      std::lock_guard<std::mutex> lock(record_->mutex);
      record_->rtpBasePort = params.rtpBasePort;
      record_->recvQueueFrames = params.recvQueueFrames;
      record_->recvDelayFrames = params.recvDelayFrames;
      record_->ownPlaybackBuffers = params.ownPlaybackBuffers;
    }
    exchange_ = params.exchange;
    stop_ = false;
    state_ = 2;
    thread_ = std::thread([this] { Run(); });
    return ei;
  }
  void Stop() override {
    if (state_ != 2) return;
    stop_ = true;
    thread_.join();
    state_ = 1;
    ++record_->stops;
  }
  int GetUnitType() override { return info_.unitType; }
  int GetState() override { return state_; }
  const std::wstring& GetUnitId() override { return info_.unitId; }
  const Ambrelink::DeviceInfo& GetDeviceInfo() override { return info_; }
  int GetInputCount() override { return info_.inputs; }
  int GetOutputCount() override { return info_.outputs; }
  int GetFrameSize() override { return kFrameSize; }
  int GetSampleRate() override { return info_.sampleRate; }
  Ambrelink::IDeviceKv140* AsKv140() override { return nullptr; }
  Ambrelink::IDeviceKv260* AsKv260() override { return nullptr; }
  Ambrelink::IDeviceKv2* AsKv2() override { return nullptr; }

  static constexpr int kFrameSize = 192;

 private:
  void Run() {
    const size_t captureChannels = size_t(info_.inputs) * 2;
    const size_t playbackChannels = size_t(info_.outputs) * 2;
    std::vector<std::vector<float>> captureData(captureChannels, std::vector<float>(kFrameSize));
    std::vector<std::vector<float>> playbackData(playbackChannels, std::vector<float>(kFrameSize));
    for (size_t c = 0; c < captureChannels; ++c)
      for (int i = 0; i < kFrameSize; ++i) captureData[c][i] = float(c + 1);
    while (!stop_) {
      // The pause comes between the check and the exchange, as a unit waits
      // for its next block: a Stop issued meanwhile finds the thread on its
      // way into the exchange.
      if (const int pause = record_->pauseUs)
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
      else
        std::this_thread::yield();
      const int captureCount = record_->deliverCaptureChannels;
      std::vector<float*> capture;
      for (size_t c = 0; c < captureChannels && (captureCount < 0 || int(c) < captureCount); ++c)
        capture.push_back(captureData[c].data());
      std::vector<float*> playback;
      for (auto& channel : playbackData) {
        channel[0] = -1.0f;
        playback.push_back(channel.data());
      }
      const uint32_t frames = record_->deliverFrames ? uint32_t(record_->deliverFrames) : uint32_t(kFrameSize);
      if (exchange_) exchange_(capture, playback, frames);
      ++record_->exchanges;
      {
        // What the unit would play: the blocks the entries point at now.
        std::lock_guard<std::mutex> lock(record_->mutex);
        record_->lastPlayback.clear();
        for (const float* channel : playback) record_->lastPlayback.push_back(channel ? channel[0] : 0.0f);
      }
    }
  }

  std::shared_ptr<AmbrelinkUnitRecord> record_;
  Ambrelink::DeviceInfo info_;
  std::atomic<int> state_{0};
  std::atomic<bool> stop_{false};
  Ambrelink::ExchangeFunction exchange_;
  std::thread thread_;
};

}  // namespace TestSupport
