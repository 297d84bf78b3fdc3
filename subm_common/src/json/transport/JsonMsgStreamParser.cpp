/*
 * Cuts a received byte stream into text and binary frames and turns each text into a parsed value
 * with its attachment. JsonFrameReader::Feed picks the frame kind from the first byte, then
 * collects a binary payload itself or hands text bytes to its sink. The sink answers how many
 * bytes it used and whether the frame is complete, which takes the reader back to the start of a
 * frame. Half-read frames live in members, so chunks must arrive in stream order.
 */
#include "json/transport/JsonMsgStreamParser.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/FormatW.h"

namespace Network {
namespace {

// "att" as a signed 32-bit integer: missing, not an integer or out of range
// gives 0.
int64_t AttOf(const JSON::Value& value) {
  if (!value.IsObject()) return 0;
  const JSON::Value* att = value.FindItem(L"att");
  if (att == nullptr || !att->IsInteger() || att->IsUnsignedInteger()) return 0;
  const int64_t v = att->AsInt64();
  // 3000000000 is above INT32_MAX and gives 0, so such a frame counts as one without an
  // attachment.
  return (v >= INT32_MIN && v <= INT32_MAX) ? v : 0;
}

}  // namespace

JsonMsgStreamParser::JsonMsgStreamParser(INetworkEncoder* encoder, size_t maxTextSize, size_t maxAttSize)
    : jsonParser(JSON::IStreamParser::Create(encoder, maxTextSize)), maxTextSize_(maxTextSize), maxAttSize_(maxAttSize) {}

JsonMsgStreamParser::~JsonMsgStreamParser() = default;

void JsonMsgStreamParser::SetLimits(size_t maxTextSize, size_t maxAttSize) {
  maxTextSize_ = maxTextSize;
  maxAttSize_ = maxAttSize;
  // The JSON parser keeps a limit of its own, so both have to change together.
  if (jsonParser) jsonParser->SetMaxFrameSize(maxTextSize);
}

size_t JsonMsgStreamParser::ConsumeUtf8Stream(const uint8_t* data, size_t count, ErrInfo& err, JSON::Value*& value,
                                              std::vector<uint8_t>& attachment) {
  // After a fatal error all input is reported as consumed and dropped.
  if (fatal_ || !jsonParser) return count;
  size_t i = 0;
  while (i < count) {
    if (state == 1) {
      // Attachment bytes go in as runs, not one by one.
      const size_t want = static_cast<size_t>(expectedAttSize) - attachmentBytes.size();
      // With an expected size of 10 and 4 bytes held, want is 6; if 8 bytes are left, 6 are taken
      // and 2 stay for the next frame.
      const size_t take = std::min(want, count - i);
      attachmentBytes.insert(attachmentBytes.end(), data + i, data + i + take);
      i += take;
      if (attachmentBytes.size() == static_cast<size_t>(expectedAttSize)) {
        attachment = std::move(attachmentBytes);
        // A moved-from vector has unspecified contents; clear makes it empty, as the subtraction
        // for the next attachment needs.
        attachmentBytes.clear();
        text.clear();
        state = 0;
        value = pendingValue;
        pendingValue = nullptr;
        return i;
      }
      continue;
    }
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data + i, 0, count - i));
    const size_t run = zero ? static_cast<size_t>(zero - (data + i)) : count - i;
    // Checked before the append, so an oversized run is never copied. The zero byte does not count
    // towards the limit.
    if (text.size() + run > maxTextSize_) {
      fatal_ = true;
      err.SetAppError(cmn::FormatW(L"JSON frame text is longer than %zu bytes", maxTextSize_));
      return count;
    }
    text.append(reinterpret_cast<const char*>(data + i), run);
    i += run;
    if (!zero) break;
    ++i;  // the zero byte
    text.push_back('\0');
    jsonParser->SetUtf8Stream(text.data(), text.size());
    ERRINFO(parseErr);
    JSON::Value* parsed = jsonParser->GetNextValue(parseErr);
    text.pop_back();
    if (parsed != nullptr) {
      parseErr.SetChecked();
      const int64_t att = AttOf(*parsed);
      if (att > 0) {
        if (static_cast<uint64_t>(att) > maxAttSize_) {
          fatal_ = true;
          err.SetAppError(cmn::FormatW(L"JSON frame attachment of %lld bytes is longer than %zu bytes",
                                       static_cast<long long>(att), maxAttSize_));
          return count;
        }
        // The value is held back until its attachment is whole. The parser is not called again
        // meanwhile, which keeps pendingValue usable across calls.
        pendingValue = parsed;
        expectedAttSize = att;
        state = 1;
        continue;
      }
      text.clear();
      if (att < 0) {
        attachmentBytes.clear();
        err.SetAppError(L"Attachment size is less than 0");
        return i;
      }
      value = parsed;
      return i;
    }
    state = 0;
    pendingValue = nullptr;
    text.clear();
    attachmentBytes.clear();
    if (!parseErr.IsOk()) {
      err.SetAppError(L"Parse error");
      err.AppendError(parseErr.ToString());
      parseErr.SetChecked();
    }
    return i;
  }
  return count;
}

bool JsonFrameReader::Feed(const uint8_t* data, size_t count, IJsonFrameSink& sink) {
  size_t i = 0;
  while (i < count) {
    switch (state_) {
      case FrameStart:
        if (data[i] == 0xFF) {
          ++i;
          state_ = BinaryMark;
        } else {
          // Nothing is consumed here, so the Text case sees this first byte too. UTF-8 never
          // contains 0xFF, so one byte is enough to tell the frames apart.
          state_ = Text;
        }
        break;
      case Text: {
        const IJsonFrameSink::TextResult r = sink.OnMsgPartReceived(data + i, count - i);
        if (r.stop) return false;
        // Until the sink reports completion the reader stays in Text, so a 0xFF inside an
        // attachment does not start a binary frame.
        if (r.completed) state_ = FrameStart;
        // Moving on by at least one byte keeps a sink that reports 0 from looping forever.
        i += std::max<size_t>(r.consumed, 1);
        break;
      }
      case BinaryMark:
        ++i;
        state_ = BinaryLenLow;
        break;
      case BinaryLenLow:
        lenLow_ = data[i++];
        state_ = BinaryLenHigh;
        break;
      case BinaryLenHigh:
        // Low byte 0x34 and high byte 0x12 give 18 * 256 + 52 = 4660. A length of 0 ends the frame
        // without a call to the sink.
        payloadLen_ = static_cast<uint16_t>(data[i++] * 256 + lenLow_);
        if (payloadLen_ == 0) {
          state_ = FrameStart;
        } else {
          payload_ = Packet::Create(payloadLen_);
          state_ = BinaryPayload;
        }
        break;
      case BinaryPayload: {
        const size_t take = std::min(count - i, static_cast<size_t>(payloadLen_) - payload_->Size());
        payload_->Append(data + i, take);
        i += take;
        if (payload_->Size() == payloadLen_) {
          state_ = FrameStart;
          sink.OnBinaryPayload(std::move(payload_));
        }
        break;
      }
    }
  }
  return true;
}

}  // namespace Network
