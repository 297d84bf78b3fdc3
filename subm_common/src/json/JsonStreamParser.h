#pragma once
// Parses JSON documents out of a stream of UTF-8 bytes in which every
// document is ended by one NUL byte (the JSON-over-TCP framing). Bytes are
// gathered per frame and decoded only when the frame is complete, so a
// character split between deliveries is decoded whole.
//
// Thread affinity: one thread at a time (the thread that receives the data).

#include <cstddef>
#include <memory>
#include <string>

#include "core/ErrInfo.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"

namespace JSON {

// Frames longer than this are refused unless the owner sets another limit.
// The largest messages of the system (lists of partners or conversations of
// a large installation, the setup of a panel) stay well below 1 MiB of text.
inline constexpr size_t kDefaultMaxFrameSize = size_t{4} << 20;

// Most values one frame of `maxFrameSize` bytes may make: one per 32 bytes of
// the limit, and never fewer than 1024. A value takes 150 to 300 bytes in
// memory with its share of its container, so the tree of one frame stays
// within about ten times the frame limit however the text is made; real
// messages spend 15 to 40 bytes of text on a value and so fit with room.
size_t MaxValuesPerFrame(size_t maxFrameSize);

// The owner's optional rewriting of frames (UTF-8, without the NUL). A filter
// that fails writes the failure into `result`; the frame is then dropped.
class IFrameFilter {
 public:
  virtual ~IFrameFilter() = default;
  virtual void FilterOutgoing(ErrInfo& result, const std::string& frame, std::string& out) = 0;
  virtual void FilterIncoming(ErrInfo& result, const std::string& frame, std::string& out) = 0;
};

class IStreamParser {
 public:
  virtual ~IStreamParser() = default;
  // Makes `bytes` the unread input, replacing what was left unread. The bytes
  // are not copied: they must stay valid until GetNextValue consumed them.
  virtual ErrInfo SetUtf8Stream(const char* bytes, size_t count) = 0;
  // Consumes unread bytes until one frame is parsed and returns the document
  // (valid until the next call); null when the bytes run out first. Frames
  // that fail are skipped; `err` takes the first failure only.
  virtual Value* GetNextValue(ErrInfo& err) = 0;
  // Longest frame accepted, in bytes without the NUL; it also bounds the
  // values a frame may make (MaxValuesPerFrame). A frame past either limit
  // is skipped as a failure.
  virtual void SetMaxFrameSize(size_t bytes) = 0;

  // A new stream parser owned by the caller; null when it cannot be made.
  static IStreamParser* Create(IFrameFilter* filter, size_t maxFrameSize = kDefaultMaxFrameSize);
};

class StreamParser final : public IStreamParser {
 public:
  explicit StreamParser(IFrameFilter* filter, size_t maxFrameSize = kDefaultMaxFrameSize);
  ~StreamParser() override;
  StreamParser(const StreamParser&) = delete;
  StreamParser& operator=(const StreamParser&) = delete;

  ErrInfo SetUtf8Stream(const char* bytes, size_t count) override;
  Value* GetNextValue(ErrInfo& err) override;
  void SetMaxFrameSize(size_t bytes) override;

  // Parses one NUL-ended text into the document. `result` receives success or
  // "Parse error"; returns the document, or null on failure.
  Value* ProcessText(ErrInfo& result, const wchar_t* text);

 private:
  void Consume(size_t n) {
    input_ += n;
    unread_ -= n;
  }
  static void TakeFirstFailure(ErrInfo& err, ErrInfo& failure);

  IFrameFilter* filter_;
  Value document_;
  ParsingBuilder builder_;
  std::unique_ptr<Parser> parser_;
  std::string pending_;
  const char* input_ = nullptr;
  size_t unread_ = 0;
  size_t maxFrameSize_ = 0;
  // Set after an oversized frame: bytes are dropped up to the next NUL.
  bool skipping_ = false;
};

}  // namespace JSON
