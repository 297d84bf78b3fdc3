#pragma once
// Reading the JSON frames of a TCP byte stream.
//
// Network::JsonMsgStreamParser cuts text frames (UTF-8 JSON text, a zero
// byte, then "att" attachment bytes) out of the stream and parses their text.
// Network::JsonFrameReader runs over each received chunk, tells text frames
// from binary frames (0xFF, one free byte, a 16-bit little-endian length,
// the payload) and hands text bytes to its sink, finished binary payloads to
// its sink too. Both keep their partial state between chunks, so a frame may
// be split anywhere.
//
// Sizes from the peer are bounded: a text longer than the text limit (that
// of the JSON stream parser, 4 MiB, unless set otherwise) or an "att" above
// the attachment limit (16 MiB unless set otherwise) is a fatal frame error:
// the parser stops and its owner closes the connection. Nothing is
// allocated from a peer's number before the check, and the values one text
// may make are bounded by the JSON stream parser.
//
// Thread affinity: one thread at a time (the connection's receive side).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ErrInfo.h"
#include "json/JsonStreamParser.h"
#include "sockets/Packet.h"

namespace Network {

// The optional rewriting of frame texts; the system passes none.
using INetworkEncoder = JSON::IFrameFilter;

inline constexpr size_t kDefaultMaxJsonFrameText = JSON::kDefaultMaxFrameSize;
inline constexpr size_t kDefaultMaxJsonAttachment = size_t{16} << 20;

class JsonMsgStreamParser {
 public:
  explicit JsonMsgStreamParser(INetworkEncoder* encoder, size_t maxTextSize = kDefaultMaxJsonFrameText,
                               size_t maxAttSize = kDefaultMaxJsonAttachment);
  ~JsonMsgStreamParser();
  JsonMsgStreamParser(const JsonMsgStreamParser&) = delete;
  JsonMsgStreamParser& operator=(const JsonMsgStreamParser&) = delete;

  // Consumes bytes until a text frame completes or the bytes run out; returns
  // the count consumed. On completion `value` is the frame's JSON (valid
  // until the next call) and `attachment` takes its attachment. `err`
  // carries a parse failure or a fatal size failure.
  size_t ConsumeUtf8Stream(const uint8_t* data, size_t count, ErrInfo& err, JSON::Value*& value,
                           std::vector<uint8_t>& attachment);

  // True after a frame broke a size limit; nothing more is consumed.
  bool HasFatalError() const { return fatal_; }
  void SetLimits(size_t maxTextSize, size_t maxAttSize);

 private:
  int state = 0;  // 0 text, 1 attachment
  std::unique_ptr<JSON::IStreamParser> jsonParser;
  std::string text;
  std::vector<uint8_t> attachmentBytes;
  int64_t expectedAttSize = 0;
  JSON::Value* pendingValue = nullptr;
  size_t maxTextSize_;
  size_t maxAttSize_;
  bool fatal_ = false;
};

// What the frame reader hands on.
class IJsonFrameSink {
 public:
  struct TextResult {
    size_t consumed = 0;
    bool completed = false;
    bool stop = false;  // the connection is closing: read no further
  };
  // Text bytes of the current frame (all remaining bytes of the chunk).
  virtual TextResult OnMsgPartReceived(const uint8_t* data, size_t count) = 0;
  virtual void OnBinaryPayload(std::unique_ptr<Packet> payload) = 0;

 protected:
  ~IJsonFrameSink() = default;
};

class JsonFrameReader {
 public:
  enum ReaderState { FrameStart, Text, BinaryMark, BinaryLenLow, BinaryLenHigh, BinaryPayload };

  // Runs over one received chunk; false when the sink asked to stop.
  bool Feed(const uint8_t* data, size_t count, IJsonFrameSink& sink);
  ReaderState GetState() const { return state_; }

 private:
  ReaderState state_ = FrameStart;
  uint8_t lenLow_ = 0;
  uint16_t payloadLen_ = 0;
  std::unique_ptr<Packet> payload_;
};

}  // namespace Network
