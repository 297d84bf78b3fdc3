// The G.726 coder: reset state, the packings bit for bit, the decoder
// reproducing the encoder's reconstructed signal exactly at every rate, the
// signal-to-noise ratio of speech per rate, G.711 companding, and decoding
// bounded by its destination.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "G726TestSignals.h"
#include "media/codecs/G726Coder.h"

namespace {

using codec_test::SnrDb;
using codec_test::SpeechLike;

// Runs the g726 functions on synthetic speech and checks the codes, the packed bytes and the
// decoded samples. State makes each codec state, and Codes gives the raw code words that
// PackMsbFirst and PackLsbFirst turn into the expected bytes. An encoder and its decoder hold
// separate states that adapt with each sample and carry waiting bits between calls, so both need
// the same rate, packing and coding and must see the data in order. The rates ascend because the
// signal-to-noise test indexes its minimums in step with them and expects each to beat the one
// before.
constexpr int32_t kRates[] = {16000, 24000, 32000, 40000};

// The unique_ptr deletes what InitState returns, so this is for the nullptr form only: given an
// existing state, InitState returns that same pointer, which must not get a second owner. A
// refused rate yields an empty pointer.
std::unique_ptr<g726::CodecState> State(int32_t rate, int32_t packing, int32_t coding = g726::kCodingLinear) {
  return std::unique_ptr<g726::CodecState>(g726::InitState(nullptr, rate, coding, packing));
}

// The code words of `samples`, one per byte.
std::vector<uint8_t> Codes(int32_t rate, const std::vector<int16_t>& samples) {
  auto s = State(rate, g726::kPackingBytes);
  std::vector<uint8_t> codes(samples.size());
  // Byte packing writes one byte per sample, so the buffer is filled exactly and the byte count
  // equals the sample count.
  EXPECT_EQ(g726::EncodeSamples(*s, codes.data(), samples.data(), samples.size()), samples.size());
  return codes;
}

// Reference packer, independent of the coder: the high bit of the first code lands in bit 7. The
// 3-bit codes 5, 1, 6 give 101 001 11, which is 0xA7, and the last bit of the 6 is dropped because
// an unfinished byte is not written. Callers therefore pass codes that fill whole bytes.
std::vector<uint8_t> PackMsbFirst(const std::vector<uint8_t>& codes, int bits) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int count = 0;
  for (uint8_t c : codes) {
    for (int b = bits - 1; b >= 0; --b) {
      acc = (acc << 1) | ((c >> b) & 1u);
      if (++count == 8) {
        out.push_back(uint8_t(acc));
        acc = 0;
        count = 0;
      }
    }
  }
  return out;
}

// The mirror of PackMsbFirst: the low bit of the first code lands in bit 0. The 3-bit codes 5, 1,
// 6 give 5 + (1 << 3) + (2 << 6) = 0x8D, and the top bit of the 6 is left over and dropped.
std::vector<uint8_t> PackLsbFirst(const std::vector<uint8_t>& codes, int bits) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int count = 0;
  for (uint8_t c : codes) {
    for (int b = 0; b < bits; ++b) {
      acc |= ((c >> b) & 1u) << count;
      if (++count == 8) {
        out.push_back(uint8_t(acc));
        acc = 0;
        count = 0;
      }
    }
  }
  return out;
}

TEST(G726Coder, InitState) {
  for (int32_t rate : kRates) {
    auto s = State(rate, 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->bits, rate / 8000);
    // 34816 is 544 * 64: yl carries six more fraction bits than yu, so both scale factors start at
    // the same level.
    EXPECT_EQ(s->yl, 34816);
    EXPECT_EQ(s->yu, 544);
    EXPECT_EQ(s->dq[5], 32);
    EXPECT_EQ(s->sr[1], 32);
    EXPECT_EQ(s->packingState.lsbFirst, 0);
  }
  EXPECT_EQ(State(32000, 2)->packingState.lsbFirst, 1);
  // Packing 0, one code per byte, reports lsbFirst as well; only packing 1 clears it.
  EXPECT_EQ(State(32000, 0)->packingState.lsbFirst, 1);
  EXPECT_EQ(g726::InitState(nullptr, 48000, 1, 1), nullptr);
  auto kept = State(24000, 1);
  // A marker value: the refused rate below must leave it alone, and the accepted one must reset it
  // in place.
  kept->yl = 7;
  EXPECT_EQ(g726::InitState(kept.get(), 8000, 1, 1), nullptr);
  EXPECT_EQ(kept->yl, 7);
  EXPECT_EQ(g726::InitState(kept.get(), 40000, 1, 2), kept.get());
  EXPECT_EQ(kept->bits, 5);
  EXPECT_EQ(kept->yl, 34816);
}

TEST(G726Coder, PackingsBitForBit) {
  const std::vector<int16_t> speech = SpeechLike(1000);
  for (int32_t rate : kRates) {
    SCOPED_TRACE(rate);
    const int bits = rate / 8000;
    const std::vector<uint8_t> codes = Codes(rate, speech);
    // The reference packers look only at the low bits of each code, so a wider code would lose its
    // top bits there unnoticed.
    for (uint8_t c : codes) ASSERT_LT(c, 1 << bits);
    const size_t samples = speech.size() - speech.size() % 8;  // whole bytes at every width
    const std::vector<uint8_t> used(codes.begin(), codes.begin() + long(samples));

    for (int32_t packing : {1, 2}) {
      SCOPED_TRACE(packing);
      auto s = State(rate, packing);
      std::vector<uint8_t> packed(samples);
      // The same samples through a fresh state give the same code words as Codes, so only the
      // packing can differ. One byte per sample is more room than the widest packed code, 5 bits,
      // needs.
      const size_t bytes = g726::EncodeSamples(*s, packed.data(), speech.data(), samples);
      packed.resize(bytes);
      EXPECT_EQ(packed, packing == 1 ? PackMsbFirst(used, bits) : PackLsbFirst(used, bits));
      EXPECT_EQ(s->packingState.count, 0);

      // Unpacking gives what decoding one code word per byte gives.
      auto d = State(rate, packing);
      auto bytewise = State(rate, g726::kPackingBytes);
      std::vector<int16_t> a(samples), b(samples);
      EXPECT_EQ(g726::DecodeBytes(*d, a.data(), samples, packed.data(), packed.size()), samples);
      EXPECT_EQ(g726::DecodeBytes(*bytewise, b.data(), samples, used.data(), used.size()), samples);
      EXPECT_EQ(a, b);
    }
  }
  // Four 2-bit code words in one byte.
  const std::vector<uint8_t> four = {1, 2, 3, 0};
  // The braces make a vector holding this one byte; parentheses would make a vector of that many
  // zeros.
  EXPECT_EQ(PackMsbFirst(four, 2), std::vector<uint8_t>{0b01'10'11'00});
  EXPECT_EQ(PackLsbFirst(four, 2), std::vector<uint8_t>{0b00'11'10'01});
}

TEST(G726Coder, DecoderReproducesTheEncodersReconstructedSignal) {
  const std::vector<int16_t> speech = SpeechLike(16000);
  for (int32_t rate : kRates) {
    for (int32_t packing : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << rate << " packing " << packing);
      auto enc = State(rate, packing);
      auto dec = State(rate, packing);
      std::vector<int16_t> reconstructed(speech.size());
      std::vector<int16_t> decoded;
      std::vector<uint8_t> packet(speech.size() + 1);
      // Uneven chunks, so that bits wait between calls on both sides.
      size_t at = 0;
      // The chunk sizes run 1, 4, 7 up to 37, then 3, 6 up to 39, then 5, 8 and so on, so the
      // calls end at changing bit positions.
      for (size_t chunk = 1; at < speech.size(); chunk = chunk % 37 + 3) {
        const size_t n = std::min(chunk, speech.size() - at);
        const size_t bytes = g726::EncodeSamples(*enc, packet.data(), speech.data() + at, n, reconstructed.data() + at);
        // Bits held back by earlier calls can complete extra code words now, so a call may return
        // more than n samples; the 8 spare places take them.
        std::vector<int16_t> out(n + 8);
        out.resize(g726::DecodeBytes(*dec, out.data(), out.size(), packet.data(), bytes));
        decoded.insert(decoded.end(), out.begin(), out.end());
        at += n;
      }
      // The decoder trails only by the code words still waiting in the encoder.
      ASSERT_LE(decoded.size(), speech.size());
      ASSERT_GE(decoded.size() + 8, speech.size());
      EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), reconstructed.begin()));
    }
  }
}

// Speech-like signal, linear coding: the signal-to-noise ratio of each rate
// is at least (measured in brackets): 16 kbit/s 8 dB (9.1), 24 kbit/s 13 dB
// (14.2), 32 kbit/s 20 dB (21.2), 40 kbit/s 27 dB (28.8).
TEST(G726Coder, SignalToNoiseRatioPerRate) {
  const std::vector<int16_t> speech = SpeechLike(16000);
  const double minimum[] = {8.0, 13.0, 20.0, 27.0};
  double previous = 0;
  for (size_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(kRates[r]);
    auto enc = State(kRates[r], 1);
    auto dec = State(kRates[r], 1);
    std::vector<uint8_t> packet(speech.size());
    const size_t bytes = g726::EncodeSamples(*enc, packet.data(), speech.data(), speech.size());
    std::vector<int16_t> decoded(speech.size());
    decoded.resize(g726::DecodeBytes(*dec, decoded.data(), decoded.size(), packet.data(), bytes));
    const double snr = SnrDb(speech, decoded, 400);
    EXPECT_GE(snr, minimum[r]);
    // For the first rate previous is 0, so this asks for only 3 dB there and the minimum above
    // decides.
    EXPECT_GT(snr, previous + 3.0);  // each bit buys about 6 dB
    previous = snr;
    RecordProperty("snr_" + std::to_string(kRates[r]), std::to_string(snr));
  }
}

TEST(G726Coder, CompandedCodingsCarrySpeech) {
  const std::vector<int16_t> speech = SpeechLike(8000);
  for (int32_t coding : {g726::kCodingUlaw, g726::kCodingAlaw}) {
    SCOPED_TRACE(coding);
    std::vector<uint8_t> companded(speech.size());
    for (size_t i = 0; i < speech.size(); ++i) {
      companded[i] = coding == g726::kCodingUlaw ? g726::LinearToUlaw(speech[i]) : g726::LinearToAlaw(speech[i]);
    }
    auto enc = State(32000, 1, coding);
    auto dec = State(32000, 1, coding);
    std::vector<uint8_t> packet(speech.size());
    const size_t bytes = g726::EncodeSamples(*enc, packet.data(), companded.data(), companded.size());
    std::vector<uint8_t> out(speech.size());
    // 8000 codes of 4 bits fill 4000 whole bytes, so no bits stay behind and the sizes must match.
    ASSERT_EQ(g726::DecodeBytes(*dec, out.data(), out.size(), packet.data(), bytes), speech.size());
    std::vector<int16_t> linear(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      linear[i] = coding == g726::kCodingUlaw ? g726::UlawToLinear(out[i]) : g726::AlawToLinear(out[i]);
    }
    // Lower than the 20 dB asked of linear coding at this rate, since companding adds quantization
    // noise of its own.
    EXPECT_GE(SnrDb(speech, linear, 400), 18.0);
  }
}

TEST(G726Coder, G711CodesRoundTrip) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(g726::LinearToAlaw(g726::AlawToLinear(uint8_t(code))), code) << code;
    // Mu-law has two codes for zero. 0x7F decodes to 0 like 0xFF, and a linear 0 has no sign to
    // tell them apart, so 0x7F cannot come back.
    if (code != 0x7F) {
      EXPECT_EQ(g726::LinearToUlaw(g726::UlawToLinear(uint8_t(code))), code) << code;
    }
  }
  EXPECT_EQ(g726::UlawToLinear(0xFF), 0);
  EXPECT_EQ(g726::UlawToLinear(0x80), 32124);
  EXPECT_EQ(g726::AlawToLinear(0xD5), 8);
  // 32767 lies above the largest mu-law level, 32124, and is clipped to that level's code.
  EXPECT_EQ(g726::LinearToUlaw(32767), 0x80);
  EXPECT_EQ(g726::LinearToAlaw(-32768), 0x2A);
}

TEST(G726Coder, DecodingStopsAtItsDestination) {
  // 24 kbit/s: one byte leaves 2 bits waiting; with the next byte they make
  // three code words, of which a two-sample destination takes two.
  auto dec = State(24000, 1);
  const uint8_t first = 0x5A;
  const uint8_t second = 0xC3;
  int16_t out[4] = {7, 7, 7, 7};
  EXPECT_EQ(g726::DecodeBytes(*dec, out, 4, &first, 1), 2u);
  EXPECT_EQ(dec->packingState.count, 2);
  // The markers are set again so that a third sample written by the next call would show in
  // out[2].
  out[2] = out[3] = 7;
  EXPECT_EQ(g726::DecodeBytes(*dec, out, 2, &second, 1), 2u);
  EXPECT_EQ(out[2], 7);
  EXPECT_EQ(g726::DecodeBytes(*dec, out, 0, &second, 1), 0u);
}

TEST(G726Coder, RoomForEncodingCountsTheWaitingBits) {
  auto enc = State(24000, 1);
  const int16_t sample = 1000;
  uint8_t byte = 0;
  EXPECT_EQ(g726::EncodeSamples(*enc, &byte, &sample, 1), 0u);  // 3 bits wait
  EXPECT_EQ(g726::MaxBytesForSamples(*enc, 1), 0u);
  // Waiting and new bits are added and rounded down to whole bytes: 3 + 2 * 3 = 9 bits give 1
  // byte, and 3 + 8 * 3 = 27 bits give 3.
  EXPECT_EQ(g726::MaxBytesForSamples(*enc, 2), 1u);
  EXPECT_EQ(g726::MaxBytesForSamples(*enc, 8), 3u);
  // Packing 0 spends a byte on each sample whatever the code width; packed, 7 * 5 = 35 bits would
  // give 4.
  EXPECT_EQ(g726::MaxBytesForSamples(*State(40000, 0), 7), 7u);
}

}  // namespace
