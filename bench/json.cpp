// Parse and write throughput of the JSON library beside RapidJSON on the
// same documents: a ~2 KB message and a ~50 KB list of records. Bytes per
// second are counted on the UTF-8 text of the document in every case.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <string>

#include "core/TextConv.h"
#include "json/JsonParser.h"
#include "json/JsonValue.h"
#include "json/JsonWriter.h"

namespace {

// A message as the transport carries it: nested settings with texts,
// numbers and flags, about 2 KB.
std::string MakeMessage() {
  std::string s = "{\"type\":\"panel-state\",\"seq\":123456,\"device\":{\"id\":\"KV514-00A1B2C3\",\"fw\":\"5.12.3\","
                  "\"uptime\":98765.25,\"online\":true},\"keys\":[";
  for (int i = 0; i < 16; ++i) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s{\"index\":%d,\"label\":\"Key %d \\u00e9t\\u00e9\",\"pressed\":%s,\"level\":%.3f}",
                  i ? "," : "", i, i, (i % 3) ? "false" : "true", i * 0.125 + 0.001);
    s += buf;
  }
  s += "],\"screen\":{\"width\":480,\"height\":272,\"lines\":[";
  for (int i = 0; i < 12; ++i) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s\"Line %d: Caf\xC3\xA9 on floor %d, door \\\"B\\\" open\"", i ? "," : "", i, i);
    s += buf;
  }
  s += "]},\"audio\":{\"codec\":\"opus\",\"rate\":48000,\"gain\":-3.5,\"muted\":false,\"peers\":null}}";
  return s;
}

// A list of records as a storage or REST reply holds them, about 50 KB.
std::string MakeRecordList() {
  std::string s = "{\"records\":[";
  for (int i = 0; i < 335; ++i) {
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "%s{\"id\":%d,\"time\":%lld,\"slot\":\"slot-%04d\",\"kind\":\"door\",\"value\":%.6f,"
                  "\"ok\":%s,\"tags\":[\"a\",\"b%d\"],\"text\":\"Event number %d from unit %d\"}",
                  i ? "," : "", i, 1700000000000LL + i * 1000LL, i, i / 7.0, (i % 2) ? "true" : "false", i % 10, i,
                  i % 17);
    s += buf;
  }
  s += "],\"count\":335,\"complete\":true}";
  return s;
}

const std::string& Document(int which) {
  static const std::string message = MakeMessage();
  static const std::string list = MakeRecordList();
  return which == 0 ? message : list;
}

void SetLabel(benchmark::State& state, int which) {
  state.SetLabel((which == 0 ? "message " : "records ") + std::to_string(Document(which).size()) + " B");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document(which).size()));
}

// UTF-8 text to a tree, conversion included.
void BM_ParseUtf8(benchmark::State& state) {
  const int which = int(state.range(0));
  const std::string& text = Document(which);
  for (auto _ : state) {
    JSON::Value v;
    if (!JSON::ParseUtf8(text, v)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  SetLabel(state, which);
}

// Wide text to a tree (the text already converted).
void BM_ParseWide(benchmark::State& state) {
  const int which = int(state.range(0));
  const std::wstring text = cmn::Utf8ToWide(Document(which));
  for (auto _ : state) {
    JSON::Value v;
    if (!JSON::Parse(text, v)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  SetLabel(state, which);
}

// The grammar alone: the character parser without a builder.
void BM_ParseGrammarOnly(benchmark::State& state) {
  const int which = int(state.range(0));
  const std::wstring text = cmn::Utf8ToWide(Document(which));
  JSON::Parser parser(nullptr);
  for (auto _ : state) {
    parser.Reset();
    if (!parser.ParseText(text, true)) state.SkipWithError("parse failed");
  }
  SetLabel(state, which);
}

void BM_RapidJsonParse(benchmark::State& state) {
  const int which = int(state.range(0));
  const std::string& text = Document(which);
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(text.c_str(), text.size());
    if (d.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d);
  }
  SetLabel(state, which);
}

// A tree to UTF-8 text, conversion included.
void BM_WriteUtf8(benchmark::State& state) {
  const int which = int(state.range(0));
  JSON::Value v;
  JSON::ParseUtf8(Document(which), v);
  for (auto _ : state) {
    std::string out = cmn::WideToUtf8(v.ToText());
    benchmark::DoNotOptimize(out);
  }
  SetLabel(state, which);
}

// A tree to wide text.
void BM_WriteWide(benchmark::State& state) {
  const int which = int(state.range(0));
  JSON::Value v;
  JSON::ParseUtf8(Document(which), v);
  for (auto _ : state) {
    std::wstring out = v.ToText();
    benchmark::DoNotOptimize(out);
  }
  SetLabel(state, which);
}

void BM_RapidJsonWrite(benchmark::State& state) {
  const int which = int(state.range(0));
  rapidjson::Document d;
  d.Parse(Document(which).c_str());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  SetLabel(state, which);
}

}  // namespace

BENCHMARK(BM_ParseUtf8)->Arg(0)->Arg(1);
BENCHMARK(BM_ParseWide)->Arg(0)->Arg(1);
BENCHMARK(BM_ParseGrammarOnly)->Arg(0)->Arg(1);
BENCHMARK(BM_RapidJsonParse)->Arg(0)->Arg(1);
BENCHMARK(BM_WriteUtf8)->Arg(0)->Arg(1);
BENCHMARK(BM_WriteWide)->Arg(0)->Arg(1);
BENCHMARK(BM_RapidJsonWrite)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
