/*
 * Keeps frequency, reception quality and RDS texts with one entry per tuner, sized when the unit
 * connects and replaced whole by each fitting answer. The requests share one path, Request, which
 * notes the last answer's message id, sends, and waits until the worker has stored another. The
 * handlers store lists and id together under infoMutex, so a caller that sees the new id also
 * finds the new lists; the Get operations then hand out copies.
 */
#include "audiodevs/AmbrelinkDeviceKv260.h"

#include <algorithm>

namespace Ambrelink {

DeviceKv260::DeviceKv260(Network::INetManager* jsonNetManager, Network::INetManager* rtpNetManager)
    : DeviceBase(jsonNetManager, rtpNetManager) {}

DeviceKv260::~DeviceKv260() { Deinit(); }

// The lists get their size before the first request, because the handlers accept only answers of
// exactly that size: with 4 inputs, four entries each. The requests then run one after another
// outside the lock, each waiting up to 2000 ms for the acknowledgement and again for the answer,
// so at most about 12 s together. Their errors are dropped, and the initial entries remain.
void DeviceKv260::OnConnected() {
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    tunerFreqs.clear();
    tunerQuality.clear();
    rdsData.clear();
    lastFmFreqId = 0;
    lastFmQualityId = 0;
    lastRdsDataId = 0;
    if (info.inputs > 0) {
      const size_t tuners = size_t(info.inputs);
      tunerFreqs.assign(tuners, kInitialFrequency);
      tunerQuality.assign(tuners, FmQuality());
      rdsData.assign(tuners, RdsData());
    }
  }
  SendMsgGetFmFreq(true).SetChecked();
  SendMsgGetFmQuality(true).SetChecked();
  SendMsgGetRdsData(true).SetChecked();
}

void DeviceKv260::OnDisconnected() {
  std::lock_guard<std::mutex> lock(infoMutex);
  tunerFreqs.clear();
  tunerQuality.clear();
  rdsData.clear();
  lastFmFreqId = 0;
  lastFmQualityId = 0;
  lastRdsDataId = 0;
}

void DeviceKv260::OnMsgReceived(Network::IJsonUdpManager* source, const std::shared_ptr<Network::JsonMsg>& message,
                                const Network::SockAddr& from) {
  if (const auto* freq = dynamic_cast<const Network::JsonMsgFmFreq*>(message.get())) {
    OnFmFreq(*freq);
  } else if (const auto* quality = dynamic_cast<const Network::JsonMsgFmQuality*>(message.get())) {
    OnFmQuality(*quality);
  } else if (const auto* rds = dynamic_cast<const Network::JsonMsgRdsData*>(message.get())) {
    OnRdsData(*rds);
  }
  // The base runs for these messages too and wakes the waits for answers, so lists and ids have to
  // be stored first.
  DeviceBase::OnMsgReceived(source, message, from);
}

void DeviceKv260::OnFmFreq(const Network::JsonMsgFmFreq& message) {
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    // A list of another size changes neither the frequencies nor the id, so it does not release a
    // caller waiting in Request.
    if (message.freq.size() == tunerFreqs.size()) {
      tunerFreqs = message.freq;
      lastFmFreqId = message.msgId;
      return;
    }
  }
  WriteLog(L"Freq list size is not correct");
}

void DeviceKv260::OnFmQuality(const Network::JsonMsgFmQuality& message) {
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    const size_t n = tunerQuality.size();
    // All five lists are measured before the first entry is written, which keeps index i within
    // each of them and leaves no half-applied answer.
    if (message.rssi.size() == n && message.snr.size() == n && message.multipath.size() == n &&
        message.pilot.size() == n && message.valid.size() == n) {
      for (size_t i = 0; i < n; ++i)
        tunerQuality[i] = FmQuality{message.rssi[i], message.snr[i], message.multipath[i], message.pilot[i],
                                    message.valid[i]};
      lastFmQualityId = message.msgId;
      return;
    }
  }
  WriteLog(L"Fm quality list size is not correct");
}

void DeviceKv260::OnRdsData(const Network::JsonMsgRdsData& message) {
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    const size_t n = rdsData.size();
    if (message.psrv.size() == n && message.text.size() == n && message.time.size() == n) {
      for (size_t i = 0; i < n; ++i) rdsData[i] = RdsData{message.psrv[i], message.text[i], message.time[i]};
      lastRdsDataId = message.msgId;
      return;
    }
  }
  WriteLog(L"Fm RDS data list size is not correct");
}

// answerId refers to the member itself, so the condition below reads what the worker stores; a
// copy would stay equal to `before` and the wait would time out.
ErrInfo DeviceKv260::Request(const std::shared_ptr<Network::JsonMsg>& request, const uint32_t& answerId, bool wait,
                             const wchar_t* expected) {
  ERRINFO(ei);
  uint32_t before;
  {
    std::lock_guard<std::mutex> lock(infoMutex);
    before = answerId;
  }
  ErrInfo sent = SendMessageToDevice(request, true);
  if (!sent.IsOk()) return sent;
  if (wait && !WaitForAnswer([&] { return answerId != before; }))
    return ei.SetAppError(std::wstring(L"Device response timeout expired for expected \"") + expected + L"\"");
  return ei;
}

ErrInfo DeviceKv260::SendMsgGetFmFreq(bool wait) {
  return Request(std::make_shared<Network::JsonMsgGetFmFreq>(), lastFmFreqId, wait, L"fm_freq");
}

ErrInfo DeviceKv260::SendMsgGetFmQuality(bool wait) {
  return Request(std::make_shared<Network::JsonMsgGetFmQuality>(), lastFmQualityId, wait, L"fm_quality");
}

ErrInfo DeviceKv260::SendMsgGetRdsData(bool wait) {
  return Request(std::make_shared<Network::JsonMsgGetRdsData>(), lastRdsDataId, wait, L"rds_data");
}

bool DeviceKv260::GetFmFreq(std::vector<int32_t>& frequencies, bool query) {
  if (query) {
    ErrInfo read = SendMsgGetFmFreq(true);
    read.SetChecked();
    if (!read.IsOk()) return false;
  }
  std::lock_guard<std::mutex> lock(infoMutex);
  frequencies = tunerFreqs;
  return true;
}

bool DeviceKv260::SetFmFreq(const std::vector<int32_t>& frequencies) {
  auto message = std::make_shared<Network::JsonMsgSetFmFreq>();
  const size_t tuners = size_t(std::max(GetInputCount(), 0));
  // Six frequencies for four tuners send the first four; two send only two. The max above keeps a
  // negative count from turning into a huge size_t.
  message->freq.assign(frequencies.begin(), frequencies.begin() + std::min(tuners, frequencies.size()));
  ErrInfo sent = SendMessageToDevice(message, true);
  if (!sent.IsOk()) {
    sent.SetChecked();
    return false;
  }
  ErrInfo read = SendMsgGetFmFreq(true);
  read.SetChecked();
  return read.IsOk();
}

bool DeviceKv260::GetFmQuality(std::vector<FmQuality>& quality, bool query) {
  if (query) {
    ErrInfo read = SendMsgGetFmQuality(true);
    read.SetChecked();
    if (!read.IsOk()) return false;
  }
  std::lock_guard<std::mutex> lock(infoMutex);
  quality = tunerQuality;
  return true;
}

bool DeviceKv260::GetRdsData(std::vector<RdsData>& rds, bool query) {
  if (query) {
    ErrInfo read = SendMsgGetRdsData(true);
    read.SetChecked();
    if (!read.IsOk()) return false;
  }
  std::lock_guard<std::mutex> lock(infoMutex);
  // Reached only after a successful query or without one, so on failure the caller's vector keeps
  // its contents.
  rds = rdsData;
  return true;
}

}  // namespace Ambrelink
