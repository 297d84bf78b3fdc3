/*
 * Parses the store's slot text into an IntercomSlot. The whole text is first tried as a type name;
 * failing that, it is cut at blanks and each word goes through ParseSlotNumber, which turns the
 * exceptions of std::stoi into IntercomSlotDeserializationException.
 */
#include "vastrel_common/rest_api/IntercomSlotText.h"

#include <stdexcept>

#include "core/FormatW.h"
#include "core/TextConv.h"

namespace VastrelCommon {

// utf8_ is made from message_, not from the parameter, which has been moved from by then; this
// relies on message_ being declared first. Keeping the converted text lets what() return a pointer
// without converting.
IntercomSlotDeserializationException::IntercomSlotDeserializationException(std::wstring message)
    : message_(std::move(message)), utf8_(cmn::WideToUtf8(message_)) {}

namespace {

int32_t ParseSlotNumber(const std::wstring& word) {
  try {
    return static_cast<int32_t>(std::stoi(word));
  } catch (const std::invalid_argument&) {
    throw IntercomSlotDeserializationException(
        cmn::FormatW(L"IntercomSlot: slot number deserialization: invalid argument: string '%ls'", word.c_str()));
  } catch (const std::out_of_range&) {
    throw IntercomSlotDeserializationException(
        cmn::FormatW(L"IntercomSlot: slot number deserialization: out of range: string '%ls'", word.c_str()));
  } catch (const std::exception& e) {
    throw IntercomSlotDeserializationException(
        cmn::FormatW(L"IntercomSlot: slot number deserialization: unknown exception: string '%ls'. What: %ls",
                     word.c_str(), cmn::Utf8ToWide(e.what()).c_str()));
  } catch (...) {
    throw IntercomSlotDeserializationException(
        cmn::FormatW(L"IntercomSlot: slot number deserialization: unhandled exception: string '%ls'", word.c_str()));
  }
}

}  // namespace

IntercomSlot ParseIntercomSlot(const std::wstring& text) {
  IntercomSlot slot;
  slot.slotType = SlotType::Slot;
  if (const std::optional<SlotType> type = StrToSlotType(text)) {
    if (*type == SlotType::Slot) {
      throw IntercomSlotDeserializationException(
          cmn::FormatW(L"IntercomSlot: cannot deserialize string: %ls", text.c_str()));
    }
    slot.slotType = *type;
    return slot;
  }
  // Without this return the loop would pass the empty word to ParseSlotNumber, which throws.
  if (text.empty()) return slot;
  size_t start = 0;
  while (true) {
    // For "3 12" the blank is at 1, giving the word 3; then start is 2, no blank follows, and the
    // rest, 12, ends the loop. A trailing blank leaves an empty last word, which throws.
    const size_t blank = text.find(L' ', start);
    const size_t length = blank == std::wstring::npos ? std::wstring::npos : blank - start;
    slot.slots.push_back(ParseSlotNumber(text.substr(start, length)));
    if (blank == std::wstring::npos) break;
    start = blank + 1;
  }
  return slot;
}

}  // namespace VastrelCommon
