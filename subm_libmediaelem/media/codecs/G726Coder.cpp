// The G.726 coder: the adaptive predictor and quantizer of the Recommendation
// in its fixed-point form, per code-word width, and the byte packing.
#include "media/codecs/G726Coder.h"

#include <algorithm>
#include <cstdlib>

namespace g726 {

namespace {

// Looked up with Quan, this gives the bit length of a value: 5 is at or above 1, 2 and 4, so 3.
constexpr int16_t kPower2[15] = {1,     2,     4,     8,     0x10,   0x20,   0x40,  0x80,
                                 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};

// The quantizer, inverse quantizer and adaptation tables of one code-word
// width: decision levels, log of the reconstruction levels, scale-factor
// multipliers (already scaled by 32) and adaptation-speed values.
struct RateTables {
  const int16_t* decisions;
  int decisionCount;
  // This and the two arrays below are indexed by the whole code word; a word and its complement
  // share an entry, as 4-bit words 1 and 14 both give 4 here.
  const int16_t* dqln;
  const int32_t* wi;
  const int16_t* fi;
};

constexpr int16_t kDecisions16[1] = {261};
constexpr int16_t kDqln16[4] = {116, 365, 365, 116};
constexpr int32_t kWi16[4] = {-704, 14048, 14048, -704};
constexpr int16_t kFi16[4] = {0, 0xE00, 0xE00, 0};

constexpr int16_t kDecisions24[3] = {8, 218, 331};
constexpr int16_t kDqln24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int32_t kWi24[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr int16_t kFi24[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};

constexpr int16_t kDecisions32[7] = {-124, 80, 178, 246, 300, 349, 400};
constexpr int16_t kDqln32[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
constexpr int32_t kWi32[16] = {-384, 576, 1312, 2048, 3584, 6336, 11360, 35904,
                               35904, 11360, 6336, 3584, 2048, 1312, 576, -384};
constexpr int16_t kFi32[16] = {0, 0, 0, 0x200, 0x200, 0x200, 0x600, 0xE00, 0xE00, 0x600, 0x200, 0x200, 0x200, 0, 0, 0};

constexpr int16_t kDecisions40[15] = {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553};
constexpr int16_t kDqln40[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566,
                                 566,   539, 514, 488, 459, 429, 395, 358, 318, 274, 224, 169, 104, 28,  -66, -2048};
constexpr int32_t kWi40[32] = {448,   448,   768,   1248,  1280,  1312,  1856,  3200, 4512, 5728, 7008,
                               8960,  11456, 14080, 16928, 22272, 22272, 16928, 14080, 11456, 8960, 7008,
                               5728,  4512,  3200,  1856,  1312,  1280,  1248,  768,   448,   448};
constexpr int16_t kFi40[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200, 0x200, 0x200, 0x400,
                               0x600, 0x800, 0xA00, 0xC00, 0xC00, 0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400,
                               0x200, 0x200, 0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

template <int Bits>
constexpr RateTables kTables = {};
template <>
constexpr RateTables kTables<2> = {kDecisions16, 1, kDqln16, kWi16, kFi16};
template <>
constexpr RateTables kTables<3> = {kDecisions24, 3, kDqln24, kWi24, kFi24};
template <>
constexpr RateTables kTables<4> = {kDecisions32, 7, kDqln32, kWi32, kFi32};
template <>
constexpr RateTables kTables<5> = {kDecisions40, 15, kDqln40, kWi40, kFi40};

// The number of table entries at or below `value`.
int Quan(int value, const int16_t* table, int size) {
  int i = 0;
  while (i < size && value >= table[i]) ++i;
  return i;
}

// The product of a predictor coefficient and a signal in the floating format.
int Fmult(int an, int srn) {
  // The coefficient is brought to a mantissa of 32 to 63 and an exponent, 100 becoming 50 and 1,
  // to match the signal from ToFloatFormat, which holds six mantissa bits under four exponent
  // bits. Signal 100 is 498, mantissa 50 and exponent 7, and the product is (2500 + 48) >> 4 =
  // 159, shifted right by 5 to 4.
  const int anmag = an > 0 ? an : ((-an) & 0x1FFF);
  const int anexp = Quan(anmag, kPower2, 15) - 6;
  const int anmant = anmag == 0 ? 32 : (anexp >= 0 ? anmag >> anexp : anmag << -anexp);
  const int wanexp = anexp + ((srn >> 6) & 0xF) - 13;
  const int wanmant = (anmant * (srn & 077) + 0x30) >> 4;
  const int retval = wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp);
  return ((an ^ srn) < 0) ? -retval : retval;
}

int PredictorZero(const CodecState& s) {
  // Six past quantized differences are weighted here. The sum is twice the estimate, so callers
  // shift it right by one.
  int sezi = Fmult(s.b[0] >> 2, s.dq[0]);
  for (int i = 1; i < 6; ++i) sezi += Fmult(s.b[i] >> 2, s.dq[i]);
  return sezi;
}

int PredictorPole(const CodecState& s) { return Fmult(s.a[1] >> 2, s.sr[1]) + Fmult(s.a[0] >> 2, s.sr[0]); }

int StepSize(const CodecState& s) {
  // Mixes the fast scale factor yu with the slow one yl by ap / 256: with yl >> 6 at 1000, yu at
  // 1640 and ap at 128 the result is 1000 + (640 x 32 >> 6) = 1320.
  if (s.ap >= 256) return s.yu;
  int y = s.yl >> 6;
  const int dif = s.yu - y;
  const int al = s.ap >> 2;
  if (dif > 0) {
    y += (dif * al) >> 6;
  } else if (dif < 0) {
    y += (dif * al + 0x3F) >> 6;
  }
  return y;
}

// The code word of difference d. Wider code words never use the all-zero
// word for a positive difference (it is sent as the smallest negative one);
// 2-bit code words use all four.
int Quantize(int d, int y, const int16_t* table, int size, bool allCodes) {
  const int dqm = std::abs(d);
  // Takes the base-2 logarithm of |d| with seven fraction bits, so that scaling by the step size
  // is a subtraction. At y = 544, d = 100 gives 6 x 128 + 72 = 840, less 136 is 704, which passes
  // all seven 4-bit levels: word 7, or 15 - 7 = 8 for d = -100.
  const int exp = Quan(dqm >> 1, kPower2, 15);
  const int mant = ((dqm << 7) >> exp) & 0x7F;
  const int dl = (exp << 7) + mant;
  const int dln = dl - (y >> 2);
  const int i = Quan(dln, table, size);
  if (d < 0) return (size << 1) + 1 - i;
  if (i == 0 && !allCodes) return (size << 1) + 1;
  return i;
}

// The quantized difference in sign-magnitude form (negative values are
// magnitude - 0x8000).
int Reconstruct(bool negative, int dqln, int y) {
  // Undoes the logarithm of Quantize: word 7 at y = 544 gives 425 + 136 = 561, so dex 4, dqt 177
  // and a difference of 22. An entry of -2048 always ends below zero, since y >> 2 is at most
  // 1280, and gives magnitude 0.
  const int dql = dqln + (y >> 2);
  if (dql < 0) return negative ? -0x8000 : 0;
  const int dex = (dql >> 7) & 15;
  const int dqt = 128 + (dql & 127);
  const int dq = (dqt << 7) >> (14 - dex);
  return negative ? (dq - 0x8000) : dq;
}

int16_t ToFloatFormat(int magnitude, bool negative) {
  // 100 has seven bits, so it becomes (7 << 6) + (6400 >> 7) = 498; a negative value is the same
  // less 0x400, which leaves the lower ten bits unchanged.
  const int exp = Quan(magnitude, kPower2, 15);
  const int value = (exp << 6) + ((magnitude << 6) >> exp);
  return int16_t(negative ? value - 0x400 : value);
}

void Update(int bits, int y, int wi, int fi, int dq, int sr, int dqsez, CodecState& s) {
  // Signs are compared with the stored pk and dq below, so these histories may only be shifted
  // after the coefficients are adapted.
  const int pk0 = dqsez < 0 ? 1 : 0;
  const int mag = dq & 0x7FFF;

  // Transition detector.
  const int ylint = s.yl >> 15;
  const int ylfrac = (s.yl >> 10) & 0x1F;
  // At the reset value yl = 34816, ylint is 1 and ylfrac 2, giving 34 << 1 = 68 and a threshold of
  // three quarters of it, 51.
  const int thr1 = (32 + ylfrac) << ylint;
  const int thr2 = ylint > 9 ? 31 << 10 : thr1;
  const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
  const bool transition = s.td != 0 && mag > dqthr;

  // Quantizer scale factor adaptation.
  const int yu = std::clamp(y + ((wi - y) >> 5), 544, 5120);
  s.yu = int16_t(yu);
  // yl carries six more fraction bits than yu and follows it by 1/64 each sample.
  s.yl += yu + ((-s.yl) >> 6);

  // Adaptive predictor coefficients.
  int a2p = 0;
  if (transition) {
    s.a[0] = s.a[1] = 0;
    for (int16_t& coefficient : s.b) coefficient = 0;
  } else {
    const int pks1 = pk0 ^ s.pk[0];
    a2p = s.a[1] - (s.a[1] >> 7);
    if (dqsez != 0) {
      const int fa1 = pks1 ? s.a[0] : -s.a[0];
      if (fa1 < -8191) {
        a2p -= 0x100;
      } else if (fa1 > 8191) {
        a2p += 0xFF;
      } else {
        a2p += fa1 >> 5;
      }
      if (pk0 ^ s.pk[1]) {
        // The limits sit 128 before or after 12288 so that the step of 128 that follows cannot
        // leave the range of -12288 to 12288.
        if (a2p <= -12160) {
          a2p = -12288;
        } else if (a2p >= 12416) {
          a2p = 12288;
        } else {
          a2p -= 0x80;
        }
      } else if (a2p <= -12416) {
        a2p = -12288;
      } else if (a2p >= 12160) {
        a2p = 12288;
      } else {
        a2p += 0x80;
      }
    }
    s.a[1] = int16_t(a2p);

    int a1 = s.a[0] - (s.a[0] >> 8);
    if (dqsez != 0) a1 += pks1 == 0 ? 192 : -192;
    // Uses the new a2p. As that is at most 12288, the bound is at least 3072 and clamp gets its
    // limits in order; it also keeps the two-pole filter stable.
    const int a1ul = 15360 - a2p;
    s.a[0] = int16_t(std::clamp(a1, -a1ul, a1ul));

    for (int i = 0; i < 6; ++i) {
      int bi = s.b[i];
      bi -= bits == 5 ? (bi >> 9) : (bi >> 8);  // the 40 kbit/s leak is slower
      if (mag != 0) bi += ((dq ^ s.dq[i]) >= 0) ? 128 : -128;
      s.b[i] = int16_t(bi);
    }
  }

  for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
  s.dq[0] = mag == 0 ? int16_t(dq >= 0 ? 0x20 : 0xFC20 - 0x10000) : ToFloatFormat(mag, dq < 0);

  s.sr[1] = s.sr[0];
  if (sr == 0) {
    s.sr[0] = 0x20;
  } else if (sr > 0) {
    s.sr[0] = ToFloatFormat(sr, false);
  } else if (sr > -32768) {
    // -32768 is left out because its magnitude would give a mantissa of 64, which does not fit six
    // bits.
    s.sr[0] = ToFloatFormat(-sr, true);
  } else {
    s.sr[0] = int16_t(0xFC20 - 0x10000);
  }

  s.pk[1] = s.pk[0];
  s.pk[0] = int16_t(pk0);

  // Tone detector and adaptation speed control.
  s.td = (!transition && a2p < -11776) ? 1 : 0;
  // dms averages fi over about 32 samples, and dml, kept four times as large, over about 128. When
  // they differ by an eighth of dml or more the signal is changing, and ap rises towards 0x200,
  // the fast scale factor; otherwise it falls towards 0.
  s.dms = int16_t(s.dms + ((fi - s.dms) >> 5));
  s.dml = int16_t(s.dml + (((fi * 4) - s.dml) >> 7));
  if (transition) {
    s.ap = 256;
  } else if (y < 1536 || s.td == 1 || std::abs((s.dms * 4) - s.dml) >= (s.dml >> 3)) {
    s.ap = int16_t(s.ap + ((0x200 - s.ap) >> 4));
  } else {
    s.ap = int16_t(s.ap + ((-s.ap) >> 4));
  }
}

// --- G.711 --------------------------------------------------------------------

int Search(int value, const int16_t* table, int size) {
  for (int i = 0; i < size; ++i) {
    if (value <= table[i]) return i;
  }
  return size;
}

constexpr int16_t kAlawSegmentEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int16_t kUlawSegmentEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int kUlawBias = 0x84;
constexpr int kUlawClip = 8159;

int AlawEncode(int pcm) {
  pcm >>= 3;
  // The mask flips every other bit and sets the top bit for positive input. Sample 1000 becomes
  // 125, segment 2, step 15, so 0x2F ^ 0xD5 = 0xFA, which AlawDecode turns into 1008.
  int mask = 0xD5;
  if (pcm < 0) {
    mask = 0x55;
    pcm = -pcm - 1;
  }
  const int seg = Search(pcm, kAlawSegmentEnds, 8);
  // 16-bit samples do not get here, but TandemAlaw can pass more: sr 8192 arrives as 4096, past
  // the last segment end.
  if (seg >= 8) return 0x7F ^ mask;
  int aval = seg << 4;
  aval |= seg < 2 ? (pcm >> 1) & 0xF : (pcm >> seg) & 0xF;
  return aval ^ mask;
}

int AlawDecode(int code) {
  code ^= 0x55;
  int t = (code & 0xF) << 4;
  const int seg = (code & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else if (seg == 1) {
    t += 0x108;
  } else {
    t = (t + 0x108) << (seg - 1);
  }
  return (code & 0x80) ? t : -t;
}

int UlawEncode(int pcm) {
  pcm >>= 2;
  int mask = 0xFF;
  if (pcm < 0) {
    pcm = -pcm;
    mask = 0x7F;
  }
  pcm = std::min(pcm, kUlawClip) + (kUlawBias >> 2);
  const int seg = Search(pcm, kUlawSegmentEnds, 8);
  // Reached at full clip, where 8159 + 33 = 8192 is above the last segment end.
  if (seg >= 8) return 0x7F ^ mask;
  return ((seg << 4) | ((pcm >> (seg + 1)) & 0xF)) ^ mask;
}

int UlawDecode(int code) {
  code = ~code & 0xFF;
  int t = ((code & 0xF) << 3) + kUlawBias;
  t <<= (code & 0x70) >> 4;
  return (code & 0x80) ? (kUlawBias - t) : (t - kUlawBias);
}

// The synchronous coding adjustment: the G.711 code nearest to the
// reconstructed signal is moved one step when re-encoding it would not give
// the same ADPCM code word, so that tandem codings do not drift.
template <int Bits>
int TandemAlaw(int sr, int se, int y, int i) {
  constexpr int sign = 1 << (Bits - 1);
  if (sr <= -32768) sr = -1;
  const int sp = AlawEncode((sr >> 1) * 8);
  const int dx = (AlawDecode(sp) >> 2) - se;
  const int id = Quantize(dx, y, kTables<Bits>.decisions, kTables<Bits>.decisionCount, Bits == 2);
  if (id == i) return sp;
  // Flipping the sign bit orders the code words by value: 4-bit word 8, the most negative, becomes
  // 0 and word 7 becomes 15.
  const int im = i ^ sign;
  const int imx = id ^ sign;
  if (imx > im) {  // the next lower value
    // With the top bit set the value is positive, so lower means a smaller magnitude; 0xD5, the
    // smallest positive code, steps over to 0x55, the smallest negative one.
    if (sp & 0x80) return sp == 0xD5 ? 0x55 : ((sp ^ 0x55) - 1) ^ 0x55;
    return sp == 0x2A ? 0x2A : ((sp ^ 0x55) + 1) ^ 0x55;
  }
  if (sp & 0x80) return sp == 0xAA ? 0xAA : ((sp ^ 0x55) + 1) ^ 0x55;  // the next higher value
  return sp == 0x55 ? 0xD5 : ((sp ^ 0x55) - 1) ^ 0x55;
}

template <int Bits>
int TandemUlaw(int sr, int se, int y, int i) {
  constexpr int sign = 1 << (Bits - 1);
  if (sr <= -32768) sr = 0;
  const int sp = UlawEncode(sr * 4);
  const int dx = (UlawDecode(sp) >> 2) - se;
  const int id = Quantize(dx, y, kTables<Bits>.decisions, kTables<Bits>.decisionCount, Bits == 2);
  if (id == i) return sp;
  const int im = i ^ sign;
  const int imx = id ^ sign;
  if (imx > im) {  // the next lower value
    // Mu-law codes run the other way, a larger code being a smaller magnitude. 0xFF and 0x7F both
    // decode to 0, so the step across zero skips 0x7F.
    if (sp & 0x80) return sp == 0xFF ? 0x7E : sp + 1;
    return sp == 0 ? 0 : sp - 1;
  }
  if (sp & 0x80) return sp == 0x80 ? 0x80 : sp - 1;  // the next higher value
  return sp == 0x7F ? 0xFE : sp + 1;
}

int16_t LinearOutput(int sr) { return int16_t(std::clamp(sr * 4, -32768, 32767)); }

template <int Bits>
int EncodeWord(int sl, CodecState& s, int16_t* reconstructed) {
  const RateTables& t = kTables<Bits>;
  // The encoder runs the decoder's prediction and Update on its own output, so both sides keep the
  // same state. After a reset, linear sample 400 gives d = 100, word 7, dq = 22 and sr = 22.
  const int sezi = PredictorZero(s);
  const int sez = sezi >> 1;
  const int se = (sezi + PredictorPole(s)) >> 1;
  const int d = sl - se;
  const int y = StepSize(s);
  const int i = Quantize(d, y, t.decisions, t.decisionCount, Bits == 2);
  const int dq = Reconstruct((i & (1 << (Bits - 1))) != 0, t.dqln[i], y);
  const int sr = dq < 0 ? se - (dq & 0x3FFF) : se + dq;
  const int dqsez = sr + sez - se;
  Update(Bits, y, t.wi[i], t.fi[i], dq, sr, dqsez, s);
  if (reconstructed) *reconstructed = LinearOutput(sr);
  return i;
}

template <int Bits>
int DecodeWord(int i, CodecState& s) {
  const RateTables& t = kTables<Bits>;
  i &= (1 << Bits) - 1;
  const int sezi = PredictorZero(s);
  const int sez = sezi >> 1;
  const int se = (sezi + PredictorPole(s)) >> 1;
  const int y = StepSize(s);
  const int dq = Reconstruct((i & (1 << (Bits - 1))) != 0, t.dqln[i], y);
  const int sr = dq < 0 ? se - (dq & 0x3FFF) : se + dq;
  const int dqsez = sr - se + sez;
  Update(Bits, y, t.wi[i], t.fi[i], dq, sr, dqsez, s);
  switch (s.coding) {
    case kCodingUlaw:
      return TandemUlaw<Bits>(sr, se, y, i);
    case kCodingAlaw:
      return TandemAlaw<Bits>(sr, se, y, i);
    default:
      return LinearOutput(sr);
  }
}

int InputSample(const CodecState& s, const void* src, size_t index) {
  switch (s.coding) {
    case kCodingUlaw:
      return UlawDecode(static_cast<const uint8_t*>(src)[index]) >> 2;
    case kCodingAlaw:
      return AlawDecode(static_cast<const uint8_t*>(src)[index]) >> 2;
    default:
      return static_cast<const int16_t*>(src)[index] >> 2;
  }
}

bool WritesBytes(const CodecState& s) { return s.coding == kCodingUlaw || s.coding == kCodingAlaw; }

}  // namespace

CodecState* InitState(CodecState* state, int32_t bitRate, int32_t coding, int32_t packing) {
  int32_t bits;
  EncodeRoutine encoder;
  DecodeRoutine decoder;
  switch (bitRate) {
    case 16000: bits = 2, encoder = &EncodeWord<2>, decoder = &DecodeWord<2>; break;
    case 24000: bits = 3, encoder = &EncodeWord<3>, decoder = &DecodeWord<3>; break;
    case 32000: bits = 4, encoder = &EncodeWord<4>, decoder = &DecodeWord<4>; break;
    case 40000: bits = 5, encoder = &EncodeWord<5>, decoder = &DecodeWord<5>; break;
    default: return nullptr;
  }
  // A state made here belongs to the caller; one passed in is overwritten, pending packing bits
  // included. An unknown bit rate has already returned null without touching it.
  if (state == nullptr) state = new CodecState();
  *state = CodecState();
  state->bitRate = bitRate;
  state->coding = coding;
  state->bits = bits;
  state->packing = packing;
  // The reset state of the Recommendation.
  state->yl = 34816;
  state->yu = 544;
  for (int16_t& v : state->dq) v = 32;
  state->sr[0] = state->sr[1] = 32;
  state->encoder = encoder;
  state->decoder = decoder;
  state->packingState.lsbFirst = packing == kPackingMsbFirst ? 0 : 1;
  return state;
}

uint64_t MaxBytesForSamples(const CodecState& state, uint64_t n) {
  if (state.packing == kPackingBytes) return n;
  // Bits left over from the last call count as well: 4 waiting bits and three 5-bit words are 19
  // bits, 2 bytes.
  return (uint64_t(state.packingState.count) + n * uint64_t(state.bits)) / 8;
}

size_t EncodeSamples(CodecState& state, uint8_t* dst, const void* src, size_t n, int16_t* reconstructed) {
  PackingState& p = state.packingState;
  const int bits = state.bits;
  size_t written = 0;
  for (size_t k = 0; k < n; ++k) {
    const uint32_t code = uint32_t(state.encoder(InputSample(state, src, k), state,
                                                 reconstructed ? reconstructed + k : nullptr));
    if (state.packing == kPackingBytes) {
      dst[written++] = uint8_t(code);
    } else if (state.packing == kPackingMsbFirst) {
      p.buffer = (p.buffer << bits) | code;
      p.count += bits;
      // One check is enough: fewer than 8 bits wait before each word and a word adds at most 5.
      // The remainder stays in the state for the next call and is not flushed here.
      if (p.count >= 8) {
        dst[written++] = uint8_t(p.buffer >> (p.count - 8));
        p.count -= 8;
      }
    } else {
      p.buffer |= code << p.count;
      p.count += bits;
      if (p.count >= 8) {
        dst[written++] = uint8_t(p.buffer);
        p.buffer >>= 8;
        p.count -= 8;
      }
    }
  }
  return written;
}

size_t DecodeBytes(CodecState& state, void* dst, size_t maxSamples, const uint8_t* src, size_t n) {
  PackingState& p = state.packingState;
  const int bits = state.bits;
  const uint32_t mask = (1u << bits) - 1;
  const bool toBytes = WritesBytes(state);
  size_t read = 0;
  size_t written = 0;
  // Bits too few for a word wait in the state for the next call, but whole bytes not read when dst
  // is full are not kept. dst holds one byte per sample for G.711 output and two otherwise.
  while (written < maxSamples) {
    uint32_t code;
    if (state.packing == kPackingBytes) {
      if (read >= n) break;
      code = src[read++] & mask;
    } else if (state.packing == kPackingMsbFirst) {
      while (p.count < bits && read < n) {
        p.buffer = (p.buffer << 8) | src[read++];
        p.count += 8;
      }
      if (p.count < bits) break;
      code = (p.buffer >> (p.count - bits)) & mask;
      p.count -= bits;
    } else {
      while (p.count < bits && read < n) {
        p.buffer |= uint32_t(src[read++]) << p.count;
        p.count += 8;
      }
      if (p.count < bits) break;
      code = p.buffer & mask;
      p.buffer >>= bits;
      p.count -= bits;
    }
    const int sample = state.decoder(int(code), state);
    if (toBytes) {
      static_cast<uint8_t*>(dst)[written++] = uint8_t(sample);
    } else {
      static_cast<int16_t*>(dst)[written++] = int16_t(sample);
    }
  }
  return written;
}

uint8_t LinearToUlaw(int16_t sample) { return uint8_t(UlawEncode(sample)); }
// The largest output is 32124 here and 32256 for A-law, so the casts lose nothing.
int16_t UlawToLinear(uint8_t code) { return int16_t(UlawDecode(code)); }
uint8_t LinearToAlaw(int16_t sample) { return uint8_t(AlawEncode(sample)); }
int16_t AlawToLinear(uint8_t code) { return int16_t(AlawDecode(code)); }

}  // namespace g726
