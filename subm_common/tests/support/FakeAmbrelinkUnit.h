#pragma once
// A stand-in for an Ambrelink unit, for tests on loopback addresses. It
// speaks the unit's side of the real protocol on a UDP socket bound to a
// given address and port, in the protocol's byte form (JSON text and a zero
// byte):
// - discovery: every "dev_find" is answered with "dev_info" after a delay
//   and as many times as asked (each answer a new message id);
// - control: every other message of the host is acknowledged ("ack" with its
//   id, unless told not to) and answered as a unit does: "get_dev_info" with
//   "dev_info", "get_state" and "set_state" with "state", "set_inputs" and
//   "get_inputs" with "inputs", the FM requests with "fm_freq",
//   "fm_quality" and "rds_data", "get_bypass" and "set_bypass" with
//   "bypass"; what the host sent is kept by type. The host's acks are read
//   and ignored;
// - audio (when made with an RTP port of 0): it binds one RTP receive
//   socket per output stream at consecutive even offsets of a port it
//   chooses (announced as "rtp_port"), keeps the payload type and samples
//   of what arrives, and sends each input stream, as its "set_inputs" say,
//   through an RTP audio manager of its own: a sine tone per input, one
//   192-frame packet every 4 ms.
// Header-only; a test includes it by path ("../support/FakeAmbrelinkUnit.h").
//
// Thread affinity: the unit answers on a thread of its own and clocks its
// audio on another, both started by the constructor and joined by the
// destructor; the settings and records are guarded by one mutex.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/transport/JsonMsgAsioDriver.h"
#include "sockets/NetManager.h"
#include "sockets/Packet.h"
#include "sockets/RtpAudioManager.h"
#include "sockets/RtpHeader.h"
#include "sockets/SockAddr.h"

namespace TestSupport {

class FakeAmbrelinkUnit {
 public:
  static constexpr uint32_t kFrames = 192;

  struct Answer {
    std::wstring unitId = L"unit";
    std::wstring unitType = L"KV260";
    // 0: the unit binds RTP receive ports of its own and announces them.
    uint32_t rtpPort = 5004;
    uint32_t inputs = 2;
    uint32_t outputs = 1;
    uint32_t audioProtocol = 1;
    uint32_t controlProtocol = 1;
    std::chrono::milliseconds delay{0};
    int copies = 1;
  };

  // How the unit answers; may change while it runs (SetBehaviour).
  struct Behaviour {
    bool ackRequests = true;
    bool answerDevInfo = true;
    std::wstring devInfoType;  // the "unit_type" told; empty: the Answer's
    bool answerState = true;
    uint32_t deviceFreq = 48000;
    std::vector<Network::DeviceInputState> inputStates;
    bool answerBypass = true;
    bool bypass = false;
    bool answerFm = true;
    std::vector<int32_t> fmFreq;
    std::vector<int32_t> fmRssi;
    std::vector<std::wstring> rdsText;
    // The tone of input stream k, channel c: toneHz * (1 + 2k + c).
    double toneHz = 500.0;
    float toneLevel = 0.5f;
  };

  // The samples of one output stream, as the unit received them.
  struct Received {
    uint64_t packets = 0;
    uint8_t payloadType = 0;
    std::vector<float> left;  // the last kKeptFrames frames of each channel
    std::vector<float> right;
  };
  static constexpr size_t kKeptFrames = 48000;

  FakeAmbrelinkUnit(const wchar_t* host, uint16_t port, Answer answer)
      : FakeAmbrelinkUnit(host, port, std::move(answer), Behaviour()) {}
  FakeAmbrelinkUnit(const wchar_t* host, uint16_t port, Answer answer, Behaviour behaviour)
      : answer_(std::move(answer)), behaviour_(std::move(behaviour)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    Network::SockAddr address(host, port);
    bound_ = fd_ >= 0 && ::bind(fd_, address.Raw(), Network::SockAddr::RawSize()) == 0;
    if (bound_) {
      socklen_t length = Network::SockAddr::RawSize();
      ::getsockname(fd_, address_.Raw(), &length);
    }
    const bool audio = answer_.rtpPort == 0;
    if (bound_ && audio) bound_ = OpenAudio();
    if (bound_) thread_ = std::thread([this] { Run(); });
    if (bound_ && audio) clock_ = std::thread([this] { Clock(); });
  }
  ~FakeAmbrelinkUnit() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (clock_.joinable()) clock_.join();
    sender_.reset();
    if (netManager_) netManager_->Stop();
    for (int fd : rtpFds_) ::close(fd);
    if (fd_ >= 0) ::close(fd_);
  }
  FakeAmbrelinkUnit(const FakeAmbrelinkUnit&) = delete;
  FakeAmbrelinkUnit& operator=(const FakeAmbrelinkUnit&) = delete;

  bool Bound() const { return bound_; }
  // The control address (the port the system chose for port 0).
  Network::SockAddr Address() const { return address_; }
  uint16_t RtpPort() const { return uint16_t(answer_.rtpPort); }
  int Finds() const { return finds_.load(); }
  // Where the last "dev_find" came from.
  Network::SockAddr FindSource() const {
    Network::SockAddr copy;
    const uint64_t packed = lastSource_.load();
    std::memcpy(copy.Raw(), &packed, sizeof(packed));
    reinterpret_cast<sockaddr_in*>(copy.Raw())->sin_family = AF_INET;
    return copy;
  }

  void SetBehaviour(const Behaviour& behaviour) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_ = behaviour;
  }
  Behaviour GetBehaviour() {
    std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_;
  }
  // How many messages of the type the host sent, and the last one.
  int Count(const std::wstring& type) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = counts_.find(type);
    return it == counts_.end() ? 0 : it->second;
  }
  template <class Message>
  std::shared_ptr<Message> Last(const std::wstring& type) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = last_.find(type);
    return it == last_.end() ? nullptr : std::dynamic_pointer_cast<Message>(it->second);
  }
  // Where the host's control messages come from.
  Network::SockAddr HostAddress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return host_;
  }
  // Sends a message of the unit to the host once, without waiting for its
  // ack.
  bool SendToHost(const Network::JsonMsg& message) { return SendTo(message, HostAddress()); }
  Received GetReceived(size_t output) {
    std::lock_guard<std::mutex> lock(mutex_);
    return output < received_.size() ? received_[output] : Received();
  }
  // Input streams sent so far (packets per stream).
  uint64_t SentBlocks() const { return sentBlocks_.load(); }

  // A run of UDP ports base + 2, base + 4, ... (`streams` of them) free on
  // 127.0.0.1 just now: a host's RTP base port; 0 when none was found.
  static uint16_t FreeRtpBase(int streams) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
      Network::SockAddr any(L"127.0.0.1", 0);
      Network::SockAddr bound;
      socklen_t length = Network::SockAddr::RawSize();
      const bool ok = probe >= 0 && ::bind(probe, any.Raw(), Network::SockAddr::RawSize()) == 0 &&
                      ::getsockname(probe, bound.Raw(), &length) == 0;
      if (probe >= 0) ::close(probe);
      if (!ok || bound.Port() < 1026 || bound.Port() > 65535 - 2 * streams) continue;
      const uint16_t base = uint16_t(bound.Port() - 2);
      bool free = true;
      for (int k = 0; k < streams && free; ++k) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        Network::SockAddr at(L"127.0.0.1", base + 2 + 2 * k);
        free = fd >= 0 && ::bind(fd, at.Raw(), Network::SockAddr::RawSize()) == 0;
        if (fd >= 0) ::close(fd);
      }
      if (free) return base;
    }
    return 0;
  }

  // The frequency of a sine tone in `samples` at `rate`, from
  // x[n-1] + x[n+1] = 2 cos(w) x[n] taken inside each block of `block`
  // samples only, so that blocks lost or repeated on a loaded machine (a
  // silent block, a jump in phase between blocks) do not bias it. 0 when
  // no block carries the tone.
  static double ToneFrequency(const std::vector<float>& samples, double rate, size_t block = kFrames) {
    double cross = 0.0, power = 0.0;
    for (size_t start = 0; start + block <= samples.size(); start += block) {
      for (size_t n = start + 1; n + 1 < start + block; ++n) {
        cross += double(samples[n]) * (double(samples[n - 1]) + double(samples[n + 1]));
        power += double(samples[n]) * double(samples[n]);
      }
    }
    if (power <= 0.0) return 0.0;
    const double cosine = std::clamp(cross / (2.0 * power), -1.0, 1.0);
    return std::acos(cosine) * rate / (2.0 * M_PI);
  }

  template <class Predicate>
  static bool WaitUntil(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  // Binds the RTP receive sockets at port P, P + 2, ... for a P the system
  // offers, and makes the sender of the input streams.
  bool OpenAudio() {
    for (int attempt = 0; attempt < 50 && rtpFds_.empty(); ++attempt) {
      std::vector<int> fds;
      uint16_t base = 0;
      for (uint32_t k = 0; k < std::max(answer_.outputs, 1u); ++k) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        Network::SockAddr at(address_.AddressToString().c_str(), k == 0 ? 0 : base + 2 * k);
        if (fd < 0 || ::bind(fd, at.Raw(), Network::SockAddr::RawSize()) != 0) {
          if (fd >= 0) ::close(fd);
          break;
        }
        if (k == 0) {
          Network::SockAddr bound;
          socklen_t length = Network::SockAddr::RawSize();
          ::getsockname(fd, bound.Raw(), &length);
          base = bound.Port();
        }
        fds.push_back(fd);
      }
      if (fds.size() == std::max(answer_.outputs, 1u) && base <= 65535 - 2 * answer_.outputs) {
        rtpFds_ = fds;
        answer_.rtpPort = base;
      } else {
        for (int fd : fds) ::close(fd);
      }
    }
    if (rtpFds_.empty()) return false;
    received_.resize(answer_.outputs);
    netManager_ = std::make_shared<Network::NetManager>(L"FakeAmbrelinkUnit.Rtp", true, false);
    sender_.reset(Network::CreateRtpAudioManager(ComponentInfo{L"FakeAmbrelinkUnit.Sender"}, netManager_.get()));
    return true;
  }

  static uint8_t PayloadType(uint32_t rate, uint32_t audioProtocol) {
    if (rate == 44100) return audioProtocol < 2 ? 74 : 101;
    return audioProtocol < 2 ? 72 : 100;
  }

  void Run() {
    while (!stop_) {
      std::vector<pollfd> polls{{fd_, POLLIN, 0}};
      for (int fd : rtpFds_) polls.push_back({fd, POLLIN, 0});
      if (::poll(polls.data(), polls.size(), 20) <= 0) continue;
      for (size_t i = 1; i < polls.size(); ++i)
        if (polls[i].revents & POLLIN) ReadAudio(i - 1);
      if (polls[0].revents & POLLIN) ReadControl();
    }
  }

  void ReadAudio(size_t output) {
    auto packet = std::make_shared<Network::Packet>(2048);
    packet->Resize(2048);
    const ssize_t n = ::recv(rtpFds_[output], packet->Data(), packet->Size(), 0);
    if (n < ssize_t(Network::kRtpHeaderSize)) return;
    packet->Resize(size_t(n));
    Network::RtpPacket rtp(packet);
    const uint32_t frames = rtp.GetSamplesPerChannel();
    std::vector<float> left(frames), right(frames);
    if (frames != 0) {
      rtp.ReadChannel(left.data(), 0, 1, 0, 0);
      rtp.ReadChannel(right.data(), 1, 1, 0, 0);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Received& record = received_[output];
    ++record.packets;
    record.payloadType = Network::RtpHeader::GetPayloadType(packet->Data());
    Keep(record.left, left);
    Keep(record.right, right);
  }

  static void Keep(std::vector<float>& kept, const std::vector<float>& more) {
    kept.insert(kept.end(), more.begin(), more.end());
    if (kept.size() > kKeptFrames) kept.erase(kept.begin(), kept.end() - std::ptrdiff_t(kKeptFrames));
  }

  void ReadControl() {
    char buffer[2048];
    Network::SockAddr from;
    socklen_t length = Network::SockAddr::RawSize();
    const ssize_t n = ::recvfrom(fd_, buffer, sizeof(buffer), 0, from.Raw(), &length);
    if (n <= 0) return;
    Network::Packet packet;
    packet.Append(buffer, size_t(n));
    std::shared_ptr<Network::JsonMsg> message(
        Network::JsonMsg::FromPacket(packet, &Network::AsioDriverJsonMsgFactory::GetInstance(), &from));
    if (!message || message->type == L"ack") return;
    if (message->type == L"dev_find") {
      AnswerFind(from);
      return;
    }
    Behaviour behaviour;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      host_ = from;
      ++counts_[message->type];
      last_[message->type] = message;
      behaviour = behaviour_;
    }
    if (behaviour.ackRequests) SendTo(Network::JsonMsgAck(message->msgId), from);
    Respond(*message, behaviour, from);
  }

  void AnswerFind(const Network::SockAddr& from) {
    ++finds_;
    uint64_t packed = 0;
    std::memcpy(&packed, from.Raw(), sizeof(packed));
    lastSource_ = packed;
    const auto due = std::chrono::steady_clock::now() + answer_.delay;
    while (!stop_ && std::chrono::steady_clock::now() < due) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < answer_.copies && !stop_; ++i) SendTo(DevInfo(answer_.unitType), from);
  }

  Network::JsonMsgDevInfo DevInfo(const std::wstring& unitType) const {
    Network::JsonMsgDevInfo info;
    info.unitId = answer_.unitId;
    info.unitType = unitType;
    info.rtpPort = answer_.rtpPort;
    info.inputs = answer_.inputs;
    info.outputs = answer_.outputs;
    info.audioProtocol = answer_.audioProtocol;
    info.controlProtocol = answer_.controlProtocol;
    return info;
  }

  void Respond(const Network::JsonMsg& request, Behaviour& behaviour, const Network::SockAddr& to) {
    const std::wstring& type = request.type;
    if (type == L"get_dev_info" && behaviour.answerDevInfo) {
      SendTo(DevInfo(behaviour.devInfoType.empty() ? answer_.unitType : behaviour.devInfoType), to);
    } else if (type == L"get_state" || type == L"set_state") {
      if (const auto* set = dynamic_cast<const Network::JsonMsgSetState*>(&request)) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (set->deviceFreq != 0) behaviour_.deviceFreq = set->deviceFreq;
        if (!set->inputs.empty()) {
          if (behaviour_.inputStates.empty()) behaviour_.inputStates.resize(1);
          Network::DeviceInputState& first = behaviour_.inputStates.front();
          if (set->inputs.front().select != 0) first.select = set->inputs.front().select;
          if (set->inputs.front().gain != 0) first.gain = set->inputs.front().gain;
        }
        behaviour = behaviour_;
      }
      if (!behaviour.answerState) return;
      Network::JsonMsgState state;
      state.deviceFreq = behaviour.deviceFreq;
      state.inputs = behaviour.inputStates;
      SendTo(state, to);
    } else if (type == L"set_inputs" || type == L"get_inputs") {
      if (const auto* set = dynamic_cast<const Network::JsonMsgSetInputs*>(&request)) {
        std::lock_guard<std::mutex> lock(mutex_);
        destinations_.assign(answer_.inputs, Network::SockAddr());
        for (size_t i = 0; i < set->inputs.size() && i < destinations_.size(); ++i)
          if (set->inputs[i].isSet) destinations_[i] = set->inputs[i].address;
        destinationsChanged_ = true;
      }
      Network::JsonMsgInputs inputs;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        inputs.inputs = destinations_;
      }
      SendTo(inputs, to);
    } else if ((type == L"get_bypass" || type == L"set_bypass") && behaviour.answerBypass) {
      if (const auto* set = dynamic_cast<const Network::JsonMsgSetBypass*>(&request)) {
        std::lock_guard<std::mutex> lock(mutex_);
        behaviour_.bypass = set->bypass;
        behaviour.bypass = set->bypass;
      }
      Network::JsonMsgBypass bypass;
      bypass.bypass = behaviour.bypass;
      SendTo(bypass, to);
    } else if ((type == L"get_fm_freq" || type == L"set_fm_freq") && behaviour.answerFm) {
      if (const auto* set = dynamic_cast<const Network::JsonMsgSetFmFreq*>(&request)) {
        std::lock_guard<std::mutex> lock(mutex_);
        behaviour_.fmFreq = set->freq;
        behaviour.fmFreq = set->freq;
      }
      Network::JsonMsgFmFreq freq;
      freq.freq = behaviour.fmFreq;
      SendTo(freq, to);
    } else if (type == L"get_fm_quality" && behaviour.answerFm) {
      Network::JsonMsgFmQuality quality;
      quality.rssi = behaviour.fmRssi;
      const std::vector<int32_t> same(behaviour.fmRssi.size(), 1);
      quality.snr = quality.multipath = quality.pilot = quality.valid = same;
      SendTo(quality, to);
    } else if (type == L"get_rds_data" && behaviour.answerFm) {
      Network::JsonMsgRdsData rds;
      rds.text = behaviour.rdsText;
      rds.psrv = rds.time = std::vector<std::wstring>(behaviour.rdsText.size(), L"-");
      SendTo(rds, to);
    }
  }

  bool SendTo(const Network::JsonMsg& message, const Network::SockAddr& to) {
    Network::Packet packet;
    ErrInfo packed = message.ToPacket(packet, false, 0);
    if (!packed.IsOk()) return false;
    return ::sendto(fd_, packet.Data(), packet.Size(), 0, to.Raw(), Network::SockAddr::RawSize()) ==
           ssize_t(packet.Size());
  }

  // The unit's audio clock: one block of every input stream each 4 ms to
  // the destinations "set_inputs" gave.
  void Clock() {
    const uint32_t channels = answer_.inputs * 2;
    std::vector<std::vector<float>> blocks(channels, std::vector<float>(kFrames));
    std::vector<const float*> pointers(channels);
    for (uint32_t c = 0; c < channels; ++c) pointers[c] = blocks[c].data();
    bool initialised = false;
    bool sending = false;
    uint64_t position = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      next += std::chrono::microseconds(4000);
      std::this_thread::sleep_until(next);
      Behaviour behaviour;
      std::vector<Network::SockAddr> destinations;
      bool changed;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        behaviour = behaviour_;
        changed = destinationsChanged_;
        destinationsChanged_ = false;
        destinations = destinations_;
      }
      // Addresses change only between blocks, on this thread.
      if (!initialised) {
        Network::RtpManagerInfo info;
        info.SampleFreq = behaviour.deviceFreq;
        info.PacketSmplSize = kFrames;
        for (uint32_t k = 0; k < answer_.inputs; ++k) {
          Network::RtpSendChanInfo channel;
          channel.PayloadType = PayloadType(behaviour.deviceFreq, answer_.audioProtocol);
          info.SendChans.push_back(channel);
        }
        initialised = sender_->Init(info).IsOk() && sender_->Start().IsOk();
        if (!initialised) continue;
      }
      if (changed) {
        sending = false;
        for (size_t k = 0; k < destinations.size(); ++k) {
          sender_->SetSendChanAddr(k, destinations[k]).SetChecked();
          sending = sending || destinations[k].IsValid();
        }
      }
      if (!sending) continue;
      const double rate = behaviour.deviceFreq != 0 ? double(behaviour.deviceFreq) : 48000.0;
      for (uint32_t c = 0; c < channels; ++c) {
        const double step = 2.0 * M_PI * behaviour.toneHz * double(1 + c) / rate;
        for (uint32_t i = 0; i < kFrames; ++i)
          blocks[c][i] = behaviour.toneLevel * float(std::sin(step * double(position + i)));
      }
      sender_->SendAudio(pointers, kFrames);
      position += kFrames;
      ++sentBlocks_;
    }
  }

  Answer answer_;
  int fd_ = -1;
  bool bound_ = false;
  Network::SockAddr address_;
  std::atomic<bool> stop_{false};
  std::atomic<int> finds_{0};
  std::atomic<uint64_t> lastSource_{0};
  std::atomic<uint64_t> sentBlocks_{0};
  std::thread thread_;
  std::thread clock_;

  std::vector<int> rtpFds_;
  std::shared_ptr<Network::NetManager> netManager_;
  std::unique_ptr<Network::RtpAudioManager> sender_;

  std::mutex mutex_;
  Behaviour behaviour_;
  Network::SockAddr host_;
  std::map<std::wstring, int> counts_;
  std::map<std::wstring, std::shared_ptr<Network::JsonMsg>> last_;
  std::vector<Network::SockAddr> destinations_;
  bool destinationsChanged_ = false;
  std::vector<Received> received_;
};

}  // namespace TestSupport
