// UTF-8 <-> wide text conversion against a plain loop that copies the same
// bytes (the floor any converter is measured against).

#include <benchmark/benchmark.h>

#include <string>

#include "core/TextConv.h"

namespace {

std::string MakeText(bool ascii, size_t bytes) {
  // Log-line-like text; the mixed form has 2-, 3- and 4-byte sequences.
  const std::string piece = ascii ? "2024/03/05 07:08:09.010 KeyStorage: value stored, key=panel.1 "
                                  : "Привет, мир! Grüße — 日本語テキスト 😀 panel.1 ";
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

void Utf8ToWide(benchmark::State& state, bool ascii) {
  const std::string text = MakeText(ascii, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::wstring wide = cmn::Utf8ToWide(text);
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void WideToUtf8(benchmark::State& state, bool ascii) {
  const std::wstring wide = cmn::Utf8ToWide(MakeText(ascii, static_cast<size_t>(state.range(0))));
  const size_t utf8Bytes = cmn::WideToUtf8(wide).size();
  for (auto _ : state) {
    std::string utf8 = cmn::WideToUtf8(wide);
    benchmark::DoNotOptimize(utf8.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8Bytes));
}

// Baseline: widen each byte into a wide string in a plain loop (no decoding).
void ByteCopyToWide(benchmark::State& state, bool ascii) {
  const std::string text = MakeText(ascii, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::wstring wide;
    wide.resize(text.size());
    const char* in = text.data();
    wchar_t* out = wide.data();
    for (size_t i = 0, n = text.size(); i < n; ++i) out[i] = static_cast<unsigned char>(in[i]);
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Baseline: copy the UTF-8 bytes into a new string in a plain loop.
void ByteCopy(benchmark::State& state, bool ascii) {
  const std::string text = MakeText(ascii, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string copy;
    copy.resize(text.size());
    const char* in = text.data();
    char* out = copy.data();
    for (size_t i = 0, n = text.size(); i < n; ++i) out[i] = in[i];
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK_CAPTURE(Utf8ToWide, ascii, true)->Arg(64)->Arg(4096);
BENCHMARK_CAPTURE(Utf8ToWide, mixed, false)->Arg(64)->Arg(4096);
BENCHMARK_CAPTURE(ByteCopyToWide, ascii, true)->Arg(64)->Arg(4096);
BENCHMARK_CAPTURE(ByteCopyToWide, mixed, false)->Arg(64)->Arg(4096);
BENCHMARK_CAPTURE(WideToUtf8, ascii, true)->Arg(64)->Arg(4096);
BENCHMARK_CAPTURE(WideToUtf8, mixed, false)->Arg(64)->Arg(4096);
BENCHMARK_CAPTURE(ByteCopy, ascii, true)->Arg(64)->Arg(4096);
BENCHMARK_CAPTURE(ByteCopy, mixed, false)->Arg(64)->Arg(4096);

BENCHMARK_MAIN();
