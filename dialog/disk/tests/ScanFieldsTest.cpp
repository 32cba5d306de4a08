// The id and detail fields of the SCSI bus scan: stored as numeric fields
// and each change redraws the scan's detail lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/tests/ScriptFixture.h"
#include "dialog/disk/DiskDialogs.h"
#include "dialog/frame/SpecialFields.h"

namespace scan_fields_test {
using namespace dialogtest;

namespace {

class Scan : public ScanSCSIDialog {
 public:
  Scan() : ScanSCSIDialog(0) {}
  void ShowDetail() override { details.push_back(id != nullptr ? id->Value() : -1); }
  std::vector<long> details;
  NumericField* id = nullptr;
};

using ScanFieldTest = ScriptTest;

}  // namespace

TEST_F(ScanFieldTest, EachValueRedrawsTheDetail) {
  Scan scan;
  ScanSCSIIDField id(1, 0, 1, 2, 0, 0, 15);
  ScanDetailField detail(2, 4, 1, 1, 0, 0, 3);
  scan.id = &id;
  id.Initialize(&scan);
  detail.Initialize(&scan);

  id.SetValue(5);
  EXPECT_EQ(id.Value(), 5);
  id.SetValue(99);  // limited to the highest id
  EXPECT_EQ(id.Value(), 15);
  detail.SetValue(2);
  EXPECT_EQ(detail.Value(), 2);
  EXPECT_EQ(scan.details, (std::vector<long>{5, 15, 15}));

  id.Show();
  EXPECT_EQ(Row1().substr(0, 2), "15");
  id.SetValue(3);
  id.Show();
  EXPECT_EQ(Row1().substr(0, 2), "03") << "zero-padded";

  // Outside a scan the fields are plain numbers.
  ScanSCSIIDField alone(1, 0, 0, 2, 0, 0, 7);
  alone.SetValue(6);
  EXPECT_EQ(alone.Value(), 6);
}

}  // namespace scan_fields_test
