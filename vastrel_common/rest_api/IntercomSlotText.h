#pragma once
// The text form in which the event store keeps an abonent's slot in a
// connection (the value of "InConnectionAbonentSlot"): one of the slot type
// names "Temporary", "Permanent" or "Invisible" (the whole text), or
// decimal slot numbers separated by single blanks, a slot of type "Slot".
// ParseIntercomSlot reads it back; every failure is an
// IntercomSlotDeserializationException with a message that names the word.
//
// Thread affinity: none.

#include <exception>
#include <string>

#include "vastrel_common/json/IntercomSlot.h"

namespace VastrelCommon {

class IntercomSlotDeserializationException : public std::exception {
 public:
  explicit IntercomSlotDeserializationException(std::wstring message);
  const char* what() const noexcept override { return utf8_.c_str(); }
  const std::wstring& Message() const noexcept { return message_; }

 private:
  std::wstring message_;
  std::string utf8_;
};

// "Slot" alone, a word that does not begin with a number (the empty word
// between two adjacent blanks included) and a number outside 32 bits throw;
// the empty text is a slot of type "Slot" without numbers. A word is read
// as std::stoi reads it (leading white space, a sign, the digits, the rest
// ignored), so 12abc is 12.
IntercomSlot ParseIntercomSlot(const std::wstring& text);

}  // namespace VastrelCommon
