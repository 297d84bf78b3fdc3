// The version fields taken from a build string: the version between the
// first two blanks, the date from the second blank to the sixth, so a
// two-digit day takes the time along.

#include <gtest/gtest.h>

#include "db_service/core/ServiceEntry.h"

namespace {

TEST(DbsvcBuildInfo, FieldsOfTheBuildString) {
  struct Row {
    const wchar_t* build;
    const wchar_t* version;
    const wchar_t* date;
  };
  const Row rows[] = {
      {L"dbsvc v1.0.0.0 Dec  2 2025 04:36:55 Linux-g++ 12.2.0", L"v1.0.0.0", L"Dec  2 2025"},
      {L"dbsvc v1.0.0.0 Dec 12 2025 04:36:55 Linux-g++ 12.2.0", L"v1.0.0.0", L"Dec 12 2025 04:36:55"},
      {L"dbsvc v2.1.0.7 Jan 31 2026 23:59:59 x64", L"v2.1.0.7", L"Jan 31 2026 23:59:59"},
      {L"dbsvc", L"", L""},
      {L"dbsvc v1 Dec", L"v1", L"Dec"},
  };
  for (const Row& row : rows) {
    const DbService::BuildInfo info = DbService::ParseBuildString(row.build, L"abc");
    EXPECT_EQ(info.Version, row.version) << row.build;
    EXPECT_EQ(info.Date, row.date) << row.build;
    EXPECT_EQ(info.Revision, L"abc");
  }
  DbService::BuildInfo info;
  info.Version = L"v1.0.0.0";
  info.Date = L"Dec  2 2025";
  EXPECT_EQ(DbService::VersionText(info), "BuildVersion: v1.0.0.0\nBuildDate:Dec  2 2025\n");
}

}  // namespace
