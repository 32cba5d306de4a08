// The settings file: defaults on a fresh machine, the setters, damaged files
// kept aside, and a write that no kill can leave half done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "RTXDebug.h"
#include "TPreferences.h"
#include "app/MorvuApp.h"
#include "platform/storage/File.h"
#include "tests/support/CaptureDevice.h"
#include "tests/support/TempMachineRoot.h"

namespace {

namespace fs = std::filesystem;

// Drives TPreferences against a temporary machine root and checks both the object and the bytes it
// leaves on disk. Most tests open an object in an inner scope, change it, and let the closing
// brace write the settings file. They then read the file directly or through a second object. Log
// lines go to a capture device shared by the fixture, so tests can also count what was reported.
// The last two tests break the write itself, with a file-size limit and with SIGKILL.
constexpr char kRel[] = "home/config/settings/Morvu24_prefs";

class TPreferencesTest : public ::testing::Test {
 protected:
  // The root has to exist before any TPreferences is made, since the settings path lies inside it.
  void SetUp() override {
    ASSERT_TRUE(machine.Make("prefs"));
    RTXDebug::DebugDevice(&log);
  }
  // The capture device is a member of the fixture, so it is detached here, before it is destroyed
  // and RTXDebug is left with a dangling pointer.
  void TearDown() override {
    RTXDebug::DebugDevice(nullptr);
    machine.Remove();
  }

  std::string File() const { return machine.Path(kRel); }
  // A settings file written by the class itself, with the defaults.
  std::string DefaultsFile() {
    {
      // The inner scope matters: the file is written when prefs is destroyed, so reading it back
      // inside the scope would be too early.
      TPreferences prefs(MORVU_PREFS_FILE);
      MorvuApp_SetDefaultSettings(&prefs);
    }
    return machine.ReadFile(kRel);
  }
  // The result of FindInt32 is ignored. A missing key leaves v at the fallback, so callers pick a
  // fallback that differs from the value they expect when absence must show.
  static int32 Int32(const TPreferences& p, const char* key, int32 fallback) {
    int32 v = fallback;
    p.FindInt32(key, &v);
    return v;
  }

  testsupport::TempMachineRoot machine;
  testsupport::CaptureDevice log;
};

TEST_F(TPreferencesTest, AFreshMachineGetsTheDefaultsWrittenAndReadBack) {
  {
    TPreferences prefs(MORVU_PREFS_FILE);
    // No file yet is a state of its own: the object is empty and reports B_ENTRY_NOT_FOUND, but
    // nothing is logged as a failed check (tested below).
    EXPECT_EQ(prefs.InitCheck(), B_ENTRY_NOT_FOUND);
    EXPECT_TRUE(prefs.IsEmpty());
    EXPECT_EQ(prefs.what, 0x70726566u);
    MorvuApp_SetDefaultSettings(&prefs);
  }
  ASSERT_TRUE(fs::is_regular_file(File()));
  EXPECT_FALSE(fs::exists(File() + ".tmp"));
  EXPECT_FALSE(log.Has("init check failed"));

  TPreferences prefs(MORVU_PREFS_FILE);
  ASSERT_EQ(prefs.InitCheck(), B_OK);
  struct Int {
    const char* key;
    int32 value;
  };
  // The fallback -99 equals none of the expected values, so a key that was not written fails even
  // where the default is 0.
  for (Int const& i :
       {Int{"use_count", 0}, Int{"graphics_resolution", 1}, Int{"remote_port_mode", 1},
        Int{"record_recovery_mode", 1}, Int{"DVDCD_printsize", 1}, Int{"DVDCD_fifosize", 4194304},
        Int{"DVDCD_writerspeed", 2}, Int{"DVDCD_burnproof", 0}, Int{"DVDCD_fixate", 1},
        Int{"DVDCD_overburning", 0}, Int{"DVDCD_dao", 1}, Int{"DVDCD_simulation", 1},
        Int{"DVDCD_multisession", 0}})
    EXPECT_EQ(Int32(prefs, i.key, -99), i.value) << i.key;
  struct Str {
    const char* key;
    const char* value;
  };
  for (Str const& s :
       {Str{"serial_number", ""}, Str{"user_string", "Morvu24"},
        Str{"DVDCD_file_system", "ISO 9660"}, Str{"DVDCD_preparer", "De-Devezoza"},
        Str{"DVDCD_Publisher", "Vi Rarudidedu"}, Str{"DVDCD_volname", "QeTest Vol"}}) {
    const char* v = nullptr;
    ASSERT_EQ(prefs.FindString(s.key, &v), B_OK) << s.key;
    EXPECT_STREQ(v, s.value) << s.key;
  }
  int64 lastUsed = 0;
  EXPECT_EQ(prefs.FindInt64("last_used", &lastUsed), B_OK);
  EXPECT_GT(lastUsed, 0);
  EXPECT_FALSE(prefs.HasInt32("adatlink_type"));  // written only by its dialog
  // 13 integers, 6 strings and last_used make 20. A new default has to be added here as well as to
  // its table.
  EXPECT_EQ(prefs.CountNames(B_ANY_TYPE), 20);
}

TEST_F(TPreferencesTest, SettersReplaceOrAddOneValueAndAShorterFileReadsClean) {
  DefaultsFile();
  {
    TPreferences prefs(MORVU_PREFS_FILE);
    ASSERT_EQ(prefs.InitCheck(), B_OK);
    EXPECT_EQ(prefs.SetInt32("use_count", 5), B_OK);
    EXPECT_EQ(prefs.SetInt32("adatlink_type", 0x112ADA36), B_OK);
    EXPECT_EQ(prefs.SetString("serial_number", "MV-0042"), B_OK);
    // user_string already holds a string. A setter may replace a value but not change its type.
    EXPECT_EQ(prefs.SetInt32("user_string", 1), B_BAD_TYPE);
  }
  {
    TPreferences prefs(MORVU_PREFS_FILE);
    ASSERT_EQ(prefs.InitCheck(), B_OK);
    uint32 type;
    int32 count = 0;
    // A count of 1 shows that the setter replaced the value; appending a second one would give 2
    // for use_count.
    for (const char* key : {"use_count", "adatlink_type", "serial_number"}) {
      ASSERT_EQ(prefs.GetInfo(key, &type, &count), B_OK) << key;
      EXPECT_EQ(count, 1) << key;
    }
    EXPECT_EQ(Int32(prefs, "use_count", -1), 5);
    EXPECT_EQ(Int32(prefs, "adatlink_type", -1), 0x112ADA36);
    // A file with only one key left: every other reader takes its fallback.
    prefs.MakeEmpty();
    // The file written at this brace is shorter than the one it replaces, so leftover bytes of the
    // old file would show up in the next load.
    prefs.SetInt32("use_count", 9);
  }
  TPreferences prefs(MORVU_PREFS_FILE);
  ASSERT_EQ(prefs.InitCheck(), B_OK);
  EXPECT_EQ(prefs.CountNames(B_ANY_TYPE), 1);
  EXPECT_EQ(Int32(prefs, "use_count", -1), 9);
  // The default for this key is 1, so getting the fallback 0 shows that loading does not fill in
  // defaults by itself.
  EXPECT_EQ(Int32(prefs, "remote_port_mode", 0), 0);
  EXPECT_EQ(Int32(prefs, "graphics_resolution", 1), 1);
}

TEST_F(TPreferencesTest, ANameThatIsNoPlainFileNameIsRefusedAndNothingIsWritten) {
  // Each name would lead to a folder or out of the settings folder: "../Morvu24_prefs", for
  // example, would land in home/config, which is checked below.
  for (const char* name : {"", ".", "..", "../Morvu24_prefs", "sub/file"}) {
    {
      TPreferences prefs(name);
      EXPECT_EQ(prefs.InitCheck(), B_BAD_VALUE) << name;
      // Gives the object something to write, so that an untouched folder afterwards means the
      // write was refused, not that there was nothing to save.
      prefs.SetInt32("use_count", 1);
    }
    EXPECT_TRUE(fs::is_directory(machine.Path("home/config"))) << name;
    EXPECT_FALSE(fs::exists(machine.Path("home/config/Morvu24_prefs"))) << name;
  }
  EXPECT_TRUE(fs::is_empty(machine.Path("home/config/settings")));
}

// Each damage: "init check failed" logged, the program starts on defaults,
// and the old file is kept beside the new one, byte for byte.
TEST_F(TPreferencesTest, ADamagedFileIsLoggedKeptAsideAndReplacedByDefaults) {
  const std::string good = DefaultsFile();
  // The cases below change bytes 4 to 7 and byte 30 and cut 7 bytes off the end, so the file must
  // be long enough for all of them.
  ASSERT_GT(good.size(), 40u);
  // Overwrites four bytes in little-endian order: withU32(4, 12) puts 0C 00 00 00 at offsets 4 to
  // 7, where the file keeps its length.
  auto withU32 = [&](size_t at, uint32 v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
    return s;
  };
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string badChecksum = good;
  // Flips a single bit behind the magic and the length, so those two still pass and the checksum
  // is what fails.
  badChecksum[30] ^= 0x01;
  struct Case {
    const char* what;
    std::string bytes;  // a folder when null below
    bool folder;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", "", false, "cut short"},
      {"cut short", good.substr(0, good.size() - 7), false, "cut short"},
      {"bad magic", badMagic, false, "bad magic"},
      {"length too long", withU32(4, uint32(good.size() + 100)), false, "cut short"},
      {"length too short", withU32(4, 12), false, "bad length"},
      {"bad checksum", badChecksum, false, "bad checksum"},
      {"a folder", "", true, "a folder"},
  };
  for (const Case& c : cases) {
    fs::remove_all(File());
    // Copies from the case before are removed too; otherwise this case's copy would get a numbered
    // name instead of plain ".damaged".
    for (auto const& e : fs::directory_iterator(fs::path(File()).parent_path()))
      if (e.path().filename().string().rfind("Morvu24_prefs.damaged", 0) == 0)
        fs::remove_all(e.path());
    if (c.folder) {
      fs::create_directories(File());
      machine.WriteFile(std::string(kRel) + "/inside", "kept");
    } else {
      machine.WriteFile(kRel, c.bytes);
    }
    log.Clear();
    {
      TPreferences prefs(MORVU_PREFS_FILE);
      EXPECT_NE(prefs.InitCheck(), B_OK) << c.what;
      EXPECT_TRUE(prefs.IsEmpty()) << c.what;
      MorvuApp_SetDefaultSettings(&prefs);
    }
    // The log was cleared for this case, so the count of 1 also rules out a second report when the
    // defaults are written.
    EXPECT_EQ(log.Count("init check failed (" + std::string(c.reason) + ")"), 1)
        << c.what << ": " << log.Text();
    EXPECT_TRUE(log.Has("kept as " + std::string("/boot/") + kRel + ".damaged")) << c.what;
    if (c.folder)
      EXPECT_EQ(machine.ReadFile(std::string(kRel) + ".damaged/inside"), "kept");
    else
      EXPECT_EQ(machine.ReadFile(std::string(kRel) + ".damaged"), c.bytes) << c.what;
    TPreferences again(MORVU_PREFS_FILE);
    EXPECT_EQ(again.InitCheck(), B_OK) << c.what;
    EXPECT_EQ(Int32(again, "remote_port_mode", -1), 1) << c.what;
  }

  // A second damage does not push out the first copy.
  machine.WriteFile(kRel, "garbage");
  { TPreferences prefs(MORVU_PREFS_FILE); }
  // The ".damaged" name is still taken by the folder from the last case, so this copy moves on to
  // "-2".
  EXPECT_EQ(machine.ReadFile(std::string(kRel) + ".damaged-2"), "garbage");
  EXPECT_EQ(machine.ReadFile(std::string(kRel) + ".damaged/inside"), "kept");
}

// A write cut off at any byte (here by the file-size limit, as a kill or a
// full disk would) leaves the old settings whole, and no half file.
TEST_F(TPreferencesTest, AWriteCutOffAtAnyByteLeavesTheOldFile) {
  const std::string old = DefaultsFile();
  struct sigaction ignore {
  }, before{};
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
  // error that the class can handle.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  size_t newSize = 0;
  for (rlim_t limit = 0;; ++limit) {
    // Only the soft limit is lowered. The hard limit stays, since an unprivileged process could
    // not raise it again for the next round.
    struct rlimit cut = {limit, saved.rlim_max};
    {
      TPreferences prefs(MORVU_PREFS_FILE);
      ASSERT_EQ(prefs.InitCheck(), B_OK) << limit;
      prefs.SetString("serial_number", "a longer identifier than before");
      newSize = size_t(prefs.FlattenedSize());
      // Set after loading and just before the closing brace, so that the limit hits the write made
      // by the destructor.
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(fs::exists(File() + ".tmp")) << limit;
    // The first limit that holds the whole file lets the write through, so the comparison with the
    // old bytes must be skipped for it.
    if (limit >= newSize) break;
    ASSERT_EQ(machine.ReadFile(kRel), old) << limit;
  }
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_GT(newSize, old.size());
  // With room for every byte the new settings are there.
  TPreferences prefs(MORVU_PREFS_FILE);
  const char* serial = nullptr;
  ASSERT_EQ(prefs.FindString("serial_number", &serial), B_OK);
  EXPECT_STREQ(serial, "a longer identifier than before");
  // Limits 0 to newSize - 1 fail once each: a size of 300 would give 300 log lines, and the write
  // at limit 300 succeeds.
  EXPECT_EQ(log.Count("not written"), int(newSize)) << log.Text();
}

// The real thing: a writer killed with SIGKILL at whatever moment it is in
// leaves a file that loads.
TEST_F(TPreferencesTest, AWriterKilledAtAnyMomentLeavesAFileThatLoads) {
  DefaultsFile();
  for (int round = 0; round < 5; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never returns into the test framework: it leaves by _exit or by the kill, so it
    // does not run the parent's teardown on the shared root.
    if (child == 0) {
      RTXDebug::DebugDevice(nullptr);
      for (int32 n = 1;; ++n) {
        TPreferences prefs(MORVU_PREFS_FILE);
        // A normal exit with 3 makes WIFSIGNALED false in the parent, which is how a file the
        // writer could not load is reported.
        if (prefs.InitCheck() != B_OK) _exit(3);
        prefs.SetInt32("use_count", n);
        // The length runs from 0 to 299 and starts over (n = 300 gives 0), so the file both grows
        // and shrinks between writes.
        prefs.SetString("serial_number", std::string(size_t(n % 300), 'x').c_str());
      }
    }
    // Read (never write) while it writes, then kill it wherever it is.
    int32 seen = 0;
    int unreadable = 0;
    for (int tries = 0; tries < 1000000 && seen < 100 * (round + 1); ++tries) {
      BFile file("/boot/home/config/settings/Morvu24_prefs", B_READ_ONLY);
      BMessage m;
      if (m.Unflatten(&file) == B_OK)
        m.FindInt32("use_count", &seen);
      else
        ++unreadable;
    }
    EXPECT_GE(seen, 100 * (round + 1)) << "the writer did not get going";
    EXPECT_EQ(unreadable, 0) << "a reader found a half-written file";
    kill(child, SIGKILL);
    int status = 0;
    // The child is reaped before the file is opened again, so no writer is left when the final
    // load is checked.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer found a file it could not load";
    TPreferences prefs(MORVU_PREFS_FILE);
    EXPECT_EQ(prefs.InitCheck(), B_OK) << round;
    EXPECT_FALSE(log.Has("init check failed")) << log.Text();
  }
}

}  // namespace
