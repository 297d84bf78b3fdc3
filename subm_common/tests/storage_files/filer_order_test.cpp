// The order of the filer's file operations, seen through recording file
// operations: what makes a batch crash-safe is that every new file is
// flushed before its rename and every folder before the next step, which a
// killed process cannot show (the page cache survives it). Also a failed
// folder flush between the steps, and a reload while a batch is in flight.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <sstream>

#include "filer_test_support.h"
#include "recording_file_ops.h"
#include "storage/KeyStorage.h"
#include "storage/KeyStorageFiler.h"

namespace {

using namespace FilerTest;
using Kind = RecordingFileOps::Kind;
using Op = RecordingFileOps::Op;

constexpr auto kQuiet = std::chrono::milliseconds(40);
constexpr char kMarkerOn[] = "{ \"transaction\": true }";
constexpr char kMarkerOff[] = "{ \"transaction\": false }";

class FilerOrderTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder(testing::TempDir());
    ASSERT_FALSE(root_.empty());
    folder_ = root_ + L"/store/";
    ASSERT_TRUE(MakeFolder(root_ + L"/store"));
    copy_ = folder_ + L"copy/";
    marker_ = copy_ + L"_transaction.state";
    filer_.SetQuietPeriod(kQuiet);
    filer_.SetFileOps(ops_);
    const std::wstring none = root_ + L"/none";
    index_ = filer_.AddStorage(storage_, folder_.c_str(), none.c_str(), none.c_str(), storage_);
    ASSERT_EQ(index_, 0);
    ASSERT_TRUE(filer_.LoadStorage(index_));
    ops_->Clear();
  }
  void TearDown() override {
    if (index_ >= 0) filer_.RemoveStorage(index_);
  }
  void Flush() {
    filer_.RemoveStorage(index_);
    index_ = -1;
  }

  std::wstring root_, folder_, copy_, marker_;
  std::shared_ptr<RecordingFileOps> ops_ = std::make_shared<RecordingFileOps>();
  std::shared_ptr<Storage::KeyStorage> storage_ = Storage::KeyStorage::Create();
  Storage::KeyStorageFiler filer_;
  int64_t index_ = -1;
};

std::string Describe(const Op& op) {
  std::ostringstream text;
  switch (op.kind) {
    case Kind::kWrite: text << "write" << (op.flushed ? "+flush " : " "); break;
    case Kind::kRename: text << "rename "; break;
    case Kind::kDelete: text << "delete "; break;
    case Kind::kSyncFolder: text << "flush folder "; break;
  }
  text << cmn::WideToUtf8(op.path);
  if (op.kind == Kind::kRename) text << " -> " << cmn::WideToUtf8(op.to);
  return text.str();
}

// Reads the operations of whole batches and reports the first step that is
// out of order.
class BatchReader {
 public:
  BatchReader(std::vector<Op> ops, std::wstring folder, std::wstring copy, std::wstring marker)
      : ops_(std::move(ops)), folder_(std::move(folder)), copy_(std::move(copy)), marker_(std::move(marker)) {}

  bool AtEnd() const { return at_ >= ops_.size(); }

  // One batch: marker on, main files, main folder flushed, marker off, copy
  // files, copy folder flushed. The names it changed, in order.
  testing::AssertionResult ReadBatch(std::vector<std::wstring>* names) {
    names->clear();
    if (auto r = ReplaceFile(marker_, kMarkerOn, true); !r) return r;
    std::vector<std::wstring> copies;
    if (auto r = Files(folder_, names); !r) return r;
    if (names->empty()) return Fail("a batch without main files");
    if (auto r = Expect(Kind::kSyncFolder, folder_); !r) return r;
    if (auto r = ReplaceFile(marker_, kMarkerOff, true); !r) return r;
    if (auto r = Files(copy_, &copies); !r) return r;
    if (copies != *names) return Fail("the copies are not the main files of the batch");
    return Expect(Kind::kSyncFolder, copy_);
  }

 private:
  testing::AssertionResult Fail(const std::string& what) {
    std::string text = what + " at operation " + std::to_string(at_);
    if (at_ < ops_.size()) text += " (" + Describe(ops_[at_]) + ")";
    return testing::AssertionFailure() << text;
  }

  testing::AssertionResult Expect(Kind kind, const std::wstring& path) {
    if (AtEnd() || ops_[at_].kind != kind || ops_[at_].path != path) {
      return Fail("expected " + Describe(Op{kind, path, {}, kind == Kind::kWrite, {}}));
    }
    ++at_;
    return testing::AssertionSuccess();
  }

  // A new file written and flushed, renamed over `path`, and (for the
  // marker) its folder flushed; `bytes` checked when given.
  testing::AssertionResult ReplaceFile(const std::wstring& path, const char* bytes, bool syncFolder) {
    const std::wstring temp = path + L".tmp";
    if (AtEnd() || ops_[at_].kind != Kind::kWrite || ops_[at_].path != temp) return Fail("expected the new file " + cmn::WideToUtf8(temp));
    if (!ops_[at_].flushed) return Fail("a new file renamed without a flush");
    if (bytes && ops_[at_].bytes != bytes) return Fail("unexpected content");
    ++at_;
    if (AtEnd() || ops_[at_].kind != Kind::kRename || ops_[at_].path != temp || ops_[at_].to != path) {
      return Fail("expected the rename to " + cmn::WideToUtf8(path));
    }
    ++at_;
    if (syncFolder) return Expect(Kind::kSyncFolder, RecordingFileOps::FolderOf(path));
    return testing::AssertionSuccess();
  }

  // The value files of one step in `folder`: each replaced or deleted.
  testing::AssertionResult Files(const std::wstring& folder, std::vector<std::wstring>* names) {
    while (!AtEnd()) {
      const Op& op = ops_[at_];
      if (op.kind == Kind::kDelete && RecordingFileOps::FolderOf(op.path) == folder) {
        names->push_back(L"-" + fs::GetFileNamePart(op.path));
        ++at_;
        continue;
      }
      if (op.kind != Kind::kWrite || RecordingFileOps::FolderOf(op.path) != folder || op.path == marker_ + L".tmp") break;
      const std::wstring path = op.path.substr(0, op.path.size() - 4);  // less ".tmp"
      if (auto r = ReplaceFile(path, nullptr, false); !r) return r;
      names->push_back(fs::GetFileNamePart(path));
    }
    return testing::AssertionSuccess();
  }

  std::vector<Op> ops_;
  size_t at_ = 0;
  std::wstring folder_, copy_, marker_;
};

TEST_F(FilerOrderTest, EveryBatchFlushesEachFileBeforeItsRenameAndEachStepBeforeTheNext) {
  std::vector<std::wstring> changed;
  for (int round = 1; round <= 6; ++round) {
    Storage::KeyValuePairs values;
    for (const std::wstring key : {L"a", L"b/c", L"d"}) values.emplace_back(key, MakeNum(round, key));
    values.emplace_back(L"toggle", round % 2 == 0 ? MakeNum(round, L"toggle") : nullptr);
    storage_->SetValues(std::move(values), nullptr);
    if (round % 2 == 0) filer_.WaitForWrites();
  }
  Flush();

  BatchReader reader(ops_->Ops(), folder_, copy_, marker_);
  int batches = 0;
  std::vector<std::wstring> names;
  while (!reader.AtEnd()) {
    ASSERT_TRUE(reader.ReadBatch(&names)) << "batch " << batches;
    ++batches;
  }
  EXPECT_GE(batches, 1);
  // The last batch left the last round in both folders.
  const std::wstring key = L"d";
  EXPECT_EQ(ReadBytes(folder_ + L"FilerNum-d.json"), Storage::WriteValueToText(*MakeNum(6, key), &key));
  EXPECT_EQ(ReadBytes(copy_ + L"FilerNum-d.json"), ReadBytes(folder_ + L"FilerNum-d.json"));
  EXPECT_EQ(ReadBytes(marker_), kMarkerOff);
}

// When the main folder cannot be flushed, the marker must not say false: the
// batch stays unfinished and is written again.
TEST_F(FilerOrderTest, FailedFolderFlushBetweenTheStepsLeavesTheBatchUnfinished) {
  std::atomic<int> failures{1};
  ops_->failSync = [&](const std::wstring& folder) {
    if (folder == folder_ && failures.fetch_sub(1) > 0) return EIO;
    return 0;
  };
  storage_->SetValue(L"k", MakeNum(1, L"k"), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Exists(copy_ + L"FilerNum-k.json"); }));
  Flush();

  const std::vector<Op> ops = ops_->Ops();
  size_t failedAt = ops.size();
  for (size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].kind == Kind::kSyncFolder && ops[i].path == folder_) {
      failedAt = i;
      break;
    }
  }
  ASSERT_LT(failedAt, ops.size());
  // After the failed flush the next step begins a new batch: marker on again.
  ASSERT_LT(failedAt + 1, ops.size());
  EXPECT_EQ(ops[failedAt + 1].kind, Kind::kWrite);
  EXPECT_EQ(ops[failedAt + 1].path, marker_ + L".tmp");
  EXPECT_EQ(ops[failedAt + 1].bytes, kMarkerOn) << Describe(ops[failedAt + 1]);
  BatchReader reader(std::vector<Op>(ops.begin() + static_cast<std::ptrdiff_t>(failedAt) + 1, ops.end()), folder_,
                     copy_, marker_);
  std::vector<std::wstring> names;
  ASSERT_TRUE(reader.ReadBatch(&names));
  EXPECT_EQ(names, std::vector<std::wstring>{L"FilerNum-k.json"});
  EXPECT_EQ(ReadBytes(marker_), kMarkerOff);
}

// A reload of the folder while the writer is between a new file and its
// rename waits for that batch: it must not clear away the batch's new file.
TEST_F(FilerOrderTest, ReloadWaitsForTheBatchInFlight) {
  std::promise<void> reached;
  std::promise<void> releaser;
  std::shared_future<void> release = releaser.get_future().share();
  std::atomic<bool> once{false};
  ops_->beforeRename = [&](const std::wstring& from) {
    if (from == folder_ + L"FilerNum-k.json.tmp" && !once.exchange(true)) {
      reached.set_value();
      release.wait();
    }
  };
  storage_->SetValue(L"k", MakeNum(1, L"k"), nullptr);
  reached.get_future().wait();

  auto reload = std::async(std::launch::async, [&] { return filer_.LoadStorage(index_); });
  // Time for a reload that does not wait to do its damage; one that waits
  // goes on once the batch is through.
  reload.wait_for(std::chrono::milliseconds(300));
  releaser.set_value();
  EXPECT_TRUE(reload.get());
  Flush();

  const std::wstring key = L"k";
  EXPECT_EQ(ReadBytes(folder_ + L"FilerNum-k.json"), Storage::WriteValueToText(*MakeNum(1, key), &key));
  EXPECT_EQ(ReadBytes(copy_ + L"FilerNum-k.json"), ReadBytes(folder_ + L"FilerNum-k.json"));
  auto loaded = Storage::GetValue<Num>(*storage_, L"k");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->round, 1);
}

}  // namespace
