#pragma once
// Network::IRtpAudioStatsSource: what the media path's senders, receivers
// and transceivers share for their periodic statistics report.
//
// Thread affinity: see the implementing class.

#include <ostream>

namespace Network {

class IRtpAudioStatsSource {
 public:
  // Writes the report; true asks the caller to log it.
  virtual bool ReportStats(std::wostream& out) = 0;
  virtual ~IRtpAudioStatsSource() = default;
};

}  // namespace Network
