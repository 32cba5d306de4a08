// The notes saves' steps over a real audio disk: SAVE AS: answered, the
// SAVE TO: chooser waited for until it has listed its drives, a drive chosen.
#pragma once

#include <string>

#include "dialog/edit/tests/AudioDiskFixture.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/NotesSave.h"
#include "dialog/frame/ValueField.h"

namespace disktest {

class NotesSaveTest : public AudioDiskTest {
 protected:
  // A test that ends inside the drive chooser's scan lets the scan end first.
  void TearDown() override {
    for (int i = 0; i < 400 && theLongOpBlock != nullptr; i++) DialogTicks(1);
    AudioDiskTest::TearDown();
  }
  // The SAVE TO: chooser is up and has listed its drives.
  bool Listed() const {
    auto const* chooser = dynamic_cast<NotesSaveToDialog const*>(manager->CurDialog());
    return chooser != nullptr && theLongOpBlock == nullptr && chooser->DeviceField() != nullptr &&
           chooser->DeviceField()->Count() > 0;
  }
  // On SAVE AS:, the format (its letter, or 0 for the one shown), then the
  // SAVE TO: chooser once it has listed its drives.
  void SaveAs(char format) {
    Screen("SAVE AS:", "   TXT    PDF   ");
    if (format != 0) Key(dialogtest::Letter(format));
    Key(Buttons::ENTER);
    for (int i = 0; i < 400 && !Listed(); i++) DialogTicks(1);
    ASSERT_TRUE(Listed()) << Row0() << "|" << Row1() << log->Text();
    EXPECT_EQ(Row0().substr(0, 8), "SAVE TO:");
  }
  // The drive whose row holds `entry`, chosen in SAVE TO:.
  void ChooseDrive(std::string const& entry) {
    for (int i = 0; i < 20 && Row1().find(entry) == std::string::npos; i++) Key(Buttons::DOWN);
    for (int i = 0; i < 20 && Row1().find(entry) == std::string::npos; i++) Key(Buttons::UP);
    ASSERT_NE(Row1().find(entry), std::string::npos) << Row1() << log->Text();
    Key(Buttons::ENTER);
  }
};

}  // namespace disktest
