// The two stored record types that a program with the common UI can create
// by type id before anything else runs: "AudioDevice" and
// "ClientRedundancyState", each a new, empty value of its record.
#include <gtest/gtest.h>

#include <memory>

#include "storage/StorageValue.h"
#include "storage/TypedValue.h"
#include "vastrel_common/json/AudioDeviceRecord.h"
#include "vastrel_common/json/ClientRecords.h"

namespace {

TEST(StoredRecords, BothTypesAreMadeByTypeId) {
  const std::unique_ptr<Storage::ValueBase> device = Storage::CreateValue(L"AudioDevice");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetTypeId(), L"AudioDevice");
  const auto* deviceValue = dynamic_cast<const Storage::TypedValue<media::AudioDeviceRef>*>(device.get());
  ASSERT_NE(deviceValue, nullptr);

  const std::unique_ptr<Storage::ValueBase> redundancy = Storage::CreateValue(L"ClientRedundancyState");
  ASSERT_NE(redundancy, nullptr);
  EXPECT_EQ(redundancy->GetTypeId(), L"ClientRedundancyState");
  EXPECT_NE(dynamic_cast<const Storage::TypedValue<VastrelCommon::ClientRedundancyState>*>(redundancy.get()), nullptr);

  EXPECT_EQ(Storage::CreateValue(L"NoSuchRecord"), nullptr);
}

}  // namespace
