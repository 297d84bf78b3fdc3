/*
 * Creates GUIDs from random bytes and a process-wide counter, converts them to and from text, and
 * writes integers as decimal or hexadecimal wide text. CreateGuid supplies the bytes for both the
 * GUID strings and the short tags, which fold the 16 bytes into 32 bits. The pointer-based writers
 * allocate nothing and return the caller's buffer, which must have room for the text and its
 * terminating null.
 */
#include "core/Identifiers.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/HighResClock.h"

namespace cmn {

namespace {

constexpr wchar_t kHex[] = L"0123456789ABCDEF";

std::atomic<uint32_t> g_guidCounter{0};

// A read may deliver fewer bytes than asked, so it repeats until the buffer is full; end of file
// counts as failure.
bool ReadAll(int fd, uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The system's random source; without one (never on a current kernel) a
// mix of the clocks, which still differs from call to call.
void RandomBytes(uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::getrandom(out + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == size) return;
  // Starts again from the first byte, overwriting whatever getrandom delivered before it failed.
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const bool ok = ReadAll(fd, out, size);
    ::close(fd);
    if (ok) return;
  }
  // The sequence number changes the top 16 bits of the seed, so calls that read equal clock values
  // still start from different states.
  static std::atomic<uint64_t> sequence{0};
  uint64_t state = os::GetPerfCounter() ^
                   static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                   (sequence.fetch_add(1) << 48);
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t v = SplitMix64(state);
    // The last block may be shorter: a size of 12 copies 8 bytes, then 4.
    std::memcpy(out + i, &v, size - i < 8 ? size - i : 8);
  }
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

void PutByte(uint8_t b, wchar_t*& p) {
  *p++ = kHex[b >> 4];
  *p++ = kHex[b & 0x0F];
}

}  // namespace

void CreateGuid(uint8_t guid[kGuidSize]) {
  RandomBytes(guid, kGuidSize);
  const uint32_t counter = g_guidCounter.fetch_add(1);
  // Bytes 8 and 9 carry the low 14 bits of the counter under the fixed top bits 10, so GUIDs made
  // close together differ even if their random bytes matched. Counter 0x1234 gives 0x92 and 0x34.
  guid[6] = static_cast<uint8_t>(0x40 | (guid[6] & 0x0F));
  guid[8] = static_cast<uint8_t>(0x80 | ((counter >> 8) & 0x3F));
  guid[9] = static_cast<uint8_t>(counter & 0xFF);
}

// The first three groups are written with their bytes reversed, the last eight bytes in order and
// without a dash. Bytes 00 to 0F give 03020100-0504-0706-08090A0B0C0D0E0F, so `out` needs 36
// characters with the null.
wchar_t* GuidToString(const uint8_t guid[kGuidSize], wchar_t* out) {
  wchar_t* p = out;
  for (int i : {3, 2, 1, 0}) PutByte(guid[i], p);
  *p++ = L'-';
  for (int i : {5, 4}) PutByte(guid[i], p);
  *p++ = L'-';
  for (int i : {7, 6}) PutByte(guid[i], p);
  *p++ = L'-';
  for (int i = 8; i < 16; ++i) PutByte(guid[i], p);
  *p = L'\0';
  return out;
}

std::wstring GuidToWString(const uint8_t guid[kGuidSize]) {
  wchar_t text[kGuidTextLength + 1];
  return std::wstring(GuidToString(guid, text), kGuidTextLength);
}

std::wstring CreateGuidString(uint8_t* guid) {
  uint8_t bytes[kGuidSize];
  CreateGuid(bytes);
  if (guid) std::memcpy(guid, bytes, kGuidSize);
  return GuidToWString(bytes);
}

// Succeeds as soon as 16 bytes are filled; text after them is not examined, and `stop` tells where
// it begins. On failure `stop` is the position of the offending digit pair, empty group or early
// end, and `guid` may already be partly overwritten.
bool ParseGuid(uint8_t guid[kGuidSize], std::wstring_view text, size_t* stop) {
  size_t pos = 0;
  size_t filled = 0;
  auto fail = [&](size_t at) {
    if (stop) *stop = at;
    return false;
  };
  for (int group = 0;; ++group) {
    const size_t groupStart = filled;
    while (filled < kGuidSize && pos < text.size() && text[pos] != L'-') {
      const int high = HexValue(text[pos]);
      if (high < 0) return fail(pos);
      const int low = pos + 1 < text.size() ? HexValue(text[pos + 1]) : -1;
      if (low < 0) return fail(pos);
      guid[filled++] = static_cast<uint8_t>(high << 4 | low);
      pos += 2;
    }
    if (filled == groupStart) return fail(pos);  // an empty group
    if (group != 3) {
      // Undoes the byte reversal of GuidToString. The empty-group check above must come first, or
      // `filled - 1` could wrap below zero.
      for (size_t a = groupStart, b = filled - 1; a < b; ++a, --b) std::swap(guid[a], guid[b]);
    }
    if (filled == kGuidSize) {
      if (stop) *stop = pos;
      return true;
    }
    if (pos >= text.size()) {
      std::memset(guid + filled, 0, kGuidSize - filled);
      return fail(pos);
    }
    ++pos;  // the dash
  }
}

uint32_t FoldGuid32(const uint8_t guid[kGuidSize]) {
  uint32_t v = 0;
  // Equals the sum of the four big-endian 32-bit words modulo 2^32, as column sums above 255 carry
  // upward. Sixteen bytes of 01 give 0x04040404.
  for (int i = 0; i < 4; ++i) v = v * 256 + guid[i] + guid[i + 4] + guid[i + 8] + guid[i + 12];
  return v;
}

void MakeUniqueTag(std::wstring& tag) {
  uint8_t guid[kGuidSize];
  CreateGuid(guid);
  wchar_t hex[9];
  tag = L"#";
  tag += UInt32ToHex8(FoldGuid32(guid), hex);
}

wchar_t* UInt32ToHex8(uint32_t value, wchar_t* out) {
  for (int i = 7; i >= 0; --i) {
    out[i] = kHex[value & 0x0F];
    value >>= 4;
  }
  out[8] = L'\0';
  return out;
}

wchar_t* UInt64ToText(uint64_t value, wchar_t* out) {
  // The largest 64-bit value has 20 digits. They are produced lowest first and copied out
  // backwards; the do-while makes 0 yield one digit.
  wchar_t digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  wchar_t* p = out;
  while (n > 0) *p++ = digits[--n];
  *p = L'\0';
  return out;
}

wchar_t* UInt32ToText(uint32_t value, wchar_t* out) { return UInt64ToText(value, out); }

wchar_t* Int64ToText(int64_t value, wchar_t* out) {
  if (value >= 0) return UInt64ToText(static_cast<uint64_t>(value), out);
  out[0] = L'-';
  // The magnitude in unsigned arithmetic, so that the lowest value works too.
  UInt64ToText(0 - static_cast<uint64_t>(value), out + 1);
  return out;
}

}  // namespace cmn
