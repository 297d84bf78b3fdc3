/*
 * Assembles frames with a state machine: Advance takes one byte, stores it if it belongs to a
 * frame and reports whether the frame goes on, is complete or has outgrown the buffer. AddToBuffer
 * and Parse both drive it, but only Parse copies a finished frame out and resets for the next. The
 * tables must be filled first, since a command they lack discards the frame.
 */
#include "subm_devavivov/FrontPanelProtoParser.h"

#include <cstring>

#include "subm_devavivov/FrontPanelMessages.h"

namespace DevAvivov {

void FillKv514Tables(FrontPanelProtoParser& parser) {
  parser.dataCommands = {
      {kCmdScreen, 1029}, {kCmdIdentity, 1}, {kCmdDectServer, 4}, {kCmdUnknown15, 34},
      {kCmdGpi, 4},       {kCmdGpo, 4},      {kCmdTappedChannel, 8},
  };
  parser.ackCommands = {kCmdJoystick, kCmdIdentity, kCmdDectServer, kCmdGpi, kCmdTappedChannel};
}

void FrontPanelProtoParser::Reset() {
  state_ = WaitStart;
  length_ = 0;
  expected_ = 0;
  received_ = 0;
  start_ = 0;
  command_ = 0;
}

bool FrontPanelProtoParser::Store(uint8_t byte) {
  if (length_ >= kBufferSize) return false;
  buffer_[length_++] = byte;
  return true;
}

FrontPanelProtoParser::Step FrontPanelProtoParser::Advance(uint8_t byte) {
  switch (state_) {
    case WaitStart:
      if (byte == kFrameData || byte == kFrameAck) {
        if (!Store(byte)) return Step::Overflow;
        state_ = WaitCommand;
        start_ = byte;
      }
      return Step::Consumed;

    case WaitCommand:
      if (start_ == kFrameData) {
        const auto it = dataCommands.find(byte);
        if (it == dataCommands.end()) {
          Reset();
          return Step::Consumed;
        }
        if (!Store(byte)) return Step::Overflow;
        state_ = ReadBody;
        command_ = byte;
        expected_ = it->second;
        received_ = 0;
        // A command with an empty body is complete already; ReadBody would wait for one more byte.
        if (expected_ == 0) {
          state_ = FrameReady;
          return Step::Ready;
        }
        return Step::Consumed;
      }
      if (ackCommands.count(byte) == 0) {
        Reset();
        return Step::Consumed;
      }
      if (!Store(byte)) return Step::Overflow;
      state_ = FrameReady;
      return Step::Ready;

    case ReadBody:
      if (!Store(byte)) return Step::Overflow;
      ++received_;
      if (command_ == kCmdScreen && received_ == 5) {
        // Body bytes sit two places further on in the buffer, after start and command. A 128 x 64
        // region gives 5 + 128 x 8 = 1029. With zero width or a height below 8 the result is 5,
        // and the comparison below completes the frame on this same byte.
        expected_ = 5 + uint64_t(buffer_[5]) * uint64_t(buffer_[6] / 8);
      } else if ((command_ == 0x10 || command_ == 0x11) && received_ == 2) {
        expected_ = 2 + uint64_t(buffer_[2]) * 256 + uint64_t(buffer_[3]);
      }
      if (received_ == expected_) {
        state_ = FrameReady;
        return Step::Ready;
      }
      return Step::Consumed;

    default:  // FrameReady: Parse resets after every frame; AddToBuffer alone drops the byte.
      return state_ == FrameReady ? Step::Ready : Step::Consumed;
  }
}

ErrInfo FrontPanelProtoParser::Overflowed() {
  Reset();
  return ErrInfo("DevAvivov::FrontPanelProtoParser::AddToBuffer", __FILE__, __LINE__)
      .SetAppError(L"Buffer too small.");
}

ErrInfo FrontPanelProtoParser::AddToBuffer(uint8_t byte) {
  ERRINFO(ei);
  if (Advance(byte) == Step::Overflow) return Overflowed();
  return ei;
}

bool FrontPanelProtoParser::Parse(uint8_t byte, uint8_t* out, uint64_t* outLength, ErrInfo* failure) {
  const Step step = Advance(byte);
  if (step == Step::Overflow) {
    ErrInfo error = Overflowed();
    if (failure) *failure = std::move(error);
    return false;
  }
  if (state_ != FrameReady) return false;
  // An acknowledgement never raises received_, which Reset left at 0, so its length comes out as
  // 2.
  const uint64_t length = received_ + 2;
  std::memcpy(out, buffer_.data(), length);
  *outLength = length;
  // Must follow the copy, because it clears the counters and lets the next byte overwrite the
  // buffer.
  Reset();
  return true;
}

}  // namespace DevAvivov
