// The settings as the program reads them before it runs: defaults on a fresh
// machine, each key's own fallback, the use count, the digital-link type,
// the unit identifier and its recovery folder, record recovery with and
// without a system disk.
#include <gtest/gtest.h>

#include <string>

#include "Drivers/t31lib/T31.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "app/MorvuApp.h"
#include "TPreferences.h"
#include "sim/machine/Machine.h"
#include "tests/support/CaptureDevice.h"
#include "tests/support/TempMachineRoot.h"

namespace {

class MorvuSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Make("settings"));
    RTXDebug::DebugDevice(&log);
    Forget();
  }
  void TearDown() override {
    sim::Machine::Teardown();
    Forget();
    RTXDebug::DebugDevice(nullptr);
    machine.Remove();
  }
  // What a previous read left in the globals.
  static void Forget() {
    MORVU_remoteCommPort = -1;
    MORVU_grafixResolution = -1;
    MORVU_showNewVerReadMe = 0;
    MORVU_useCFTFlag = -1;
    T31_adatLinkType = 12345;
    MORVU_unitIdentifier[0] = '\0';
  }
  // A settings file holding just these values.
  static void Write(void (*fill)(TPreferences*)) {
    TPreferences prefs(MORVU_PREFS_FILE);
    fill(&prefs);
  }
  static int32 Int32(char const* key) {
    TPreferences prefs(MORVU_PREFS_FILE);
    int32 v = -999;
    prefs.FindInt32(key, &v);
    return v;
  }
  static std::string String(char const* key) {
    TPreferences prefs(MORVU_PREFS_FILE);
    char const* s = nullptr;
    return prefs.FindString(key, &s) == B_OK ? s : "<missing>";
  }

  testsupport::TempMachineRoot machine;
  testsupport::CaptureDevice log;
};

TEST_F(MorvuSettingsTest, AFreshMachineStartsOnTheDefaultsAndCountsItsRuns) {
  MorvuApp_ReadSettings();
  EXPECT_EQ(MORVU_showNewVerReadMe, 1);  // the first run after an installation
  EXPECT_EQ(MORVU_remoteCommPort, 1);
  EXPECT_EQ(MORVU_grafixResolution, 1);
  EXPECT_STREQ(MORVU_unitIdentifier, "");
  EXPECT_STREQ(MORVU_cftFolder, "CFT_MORVU");
  EXPECT_EQ(T31_adatLinkType, 0ul);
  // No system disk on this machine: no record recovery for the run, while
  // the stored setting stays on.
  EXPECT_EQ(MORVU_useCFTFlag, 0);
  EXPECT_EQ(Int32("record_recovery_mode"), 1);
  EXPECT_EQ(Int32("use_count"), 1);
  EXPECT_EQ(String("user_string"), "Morvu24");
  EXPECT_EQ(String("DVDCD_file_system"), "ISO 9660");
  EXPECT_EQ(Int32("DVDCD_fifosize"), 0x400000);

  Forget();
  MorvuApp_ReadSettings();
  EXPECT_EQ(MORVU_showNewVerReadMe, 0);
  EXPECT_EQ(Int32("use_count"), 2);
}

// With the simulated machine's IDE system disk (two partitions) the stored
// setting decides.
TEST_F(MorvuSettingsTest, TheSystemDiskLetsTheStoredSettingDecideRecordRecovery) {
  sim::MachineConfig config;
  std::string error;
  ASSERT_TRUE(sim::MachineConfig::Parse("[ide]\nmaster = system:s.img,256M\n", &config, &error));
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  MorvuApp_ReadSettings();  // a fresh machine: the default is on
  EXPECT_EQ(MORVU_useCFTFlag, 1);
  Forget();
  Write([](TPreferences* p) { p->SetInt32("record_recovery_mode", 0); });
  MorvuApp_ReadSettings();
  EXPECT_EQ(MORVU_useCFTFlag, 0);
}

TEST_F(MorvuSettingsTest, MissingKeysTakeTheirOwnFallbacks) {
  Write([](TPreferences* p) { p->SetInt32("use_count", 5); });
  MorvuApp_ReadSettings();
  EXPECT_EQ(MORVU_showNewVerReadMe, 0);
  EXPECT_EQ(MORVU_remoteCommPort, 0);
  EXPECT_EQ(MORVU_grafixResolution, 1);
  EXPECT_EQ(MORVU_useCFTFlag, 0);
  EXPECT_STREQ(MORVU_cftFolder, "CFT_MORVU");
  EXPECT_EQ(Int32("use_count"), 6);
  EXPECT_EQ(Int32("remote_port_mode"), 0);
  EXPECT_EQ(Int32("graphics_resolution"), 1);
  EXPECT_EQ(String("serial_number"), "");
  EXPECT_EQ(Int32("record_recovery_mode"), -999);  // never written by the start
}

TEST_F(MorvuSettingsTest, OnlyTheTypeIILinkWordSelectsTheDigitalLink) {
  struct Case {
    int32 stored;
    unsigned long expected;
  } const cases[] = {
      {288021046, 0x112ADA36ul}, {288021047, 0}, {0, 0}, {1, 0}, {-1, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.stored);
    static int32 stored;
    stored = c.stored;
    Write([](TPreferences* p) {
      p->SetInt32("use_count", 3);
      p->SetInt32("adatlink_type", stored);
    });
    T31_adatLinkType = 12345;
    MorvuApp_ReadSettings();
    EXPECT_EQ(T31_adatLinkType, c.expected);
  }
}

TEST_F(MorvuSettingsTest, TheUnitIdentifierNamesTheRecoveryFolderOnlyAsAPlainName) {
  struct Case {
    char const* identifier;
    char const* folder;
  } const cases[] = {
      {"UNIT7", "CFT_UNIT7"},
      {"", "CFT_MORVU"},
      {"../../etc", "CFT_MORVU"},
      {"a/b", "CFT_MORVU"},
      {"..", "CFT_MORVU"},
      {"line\nbreak", "CFT_MORVU"},
      {"MORVU 24-A", "CFT_MORVU 24-A"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.identifier);
    static char const* identifier;
    identifier = c.identifier;
    Write([](TPreferences* p) {
      p->SetString("serial_number", identifier);
      p->SetInt32("remote_port_mode", 2);
    });
    MorvuApp_ReadSettings();
    EXPECT_STREQ(MORVU_unitIdentifier, c.identifier);
    EXPECT_STREQ(MORVU_cftFolder, c.folder);
    EXPECT_EQ(MORVU_remoteCommPort, 2);
    // The identifier itself is kept as it stands.
    EXPECT_EQ(String("serial_number"), c.identifier);
  }
}

}  // namespace
