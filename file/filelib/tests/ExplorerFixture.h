// Shared set-up of the explorer tests: the volume manager over a private
// machine root, a folder tree under the boot volume's "/boot/home/!MORVU!"
// and an explorer of the boot volume (id 12, drive "C") mounted on it.
//
// The host walk follows the host's enumeration order, which the tests do not
// choose: they read the order of a folder once (Order) and state what the
// walk must select in terms of it.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file/filelib/records/MoDirExplorer.h"
#include "tests/support/VolumeFixture.h"

namespace explorertest {

class ExplorerTest : public voltest::VolumeTest {
 protected:
  static constexpr char const* kMount = "/boot/home/!MORVU!";

  void SetUp() override {
    VolumeTest::SetUp();
    std::filesystem::create_directories(Host("home/!MORVU!"));
    // The folder that holds "/" (the volumes): the entry of "/boot" lies in it.
    std::filesystem::create_directories(platform::HostPaths::VolumesDir());
    explorer.DeviceID(FileSystem::kBootID);
    explorer.DeviceName("C");
  }

  // The host folder of a system path below "/boot".
  std::string HostOf(std::string const& system) const {
    return root + system.substr(std::strlen("/boot"));
  }
  std::string InMount(std::string const& rel) const { return Host("home/!MORVU!/" + rel); }
  void MakeFile(std::string const& rel, std::string const& bytes = "x") const {
    MakeHostFile(InMount(rel), bytes);
  }
  void MakeFolder(std::string const& rel) const {
    std::filesystem::create_directories(InMount(rel));
  }

  // The names of a folder below the mount folder in the host's order.
  std::vector<std::string> Order(std::string const& rel = "") const {
    std::vector<std::string> names;
    std::string const folder = rel.empty() ? Host("home/!MORVU!") : InMount(rel);
    if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* d = readdir(dir)) {
        std::string const name = d->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
    }
    return names;
  }

  int Init(std::string const& current = kMount) {
    return explorer.InitExplorer(current.c_str(), kMount, 0, fs->Volume(FileSystem::kBootID), 1);
  }

  // The selection and the current folder of an explorer, the fixture's
  // own when none is given.
  std::string Selection(MoDirExplorer* e = nullptr) {
    char* name = nullptr;
    (e != nullptr ? e : &explorer)->GetSelectionName(name);
    return name;
  }
  std::string CurrentPath(MoDirExplorer* e = nullptr) {
    char* path = nullptr;
    if ((e != nullptr ? e : &explorer)->GetCurrentDirPath(path) != 0) return "<error>";
    return path;
  }

  // Up from a folder of the top: at the top with `left` selected; up again
  // the explorer stays at the top, with `none` selected.
  void ExpectUpToTheTop(MoDirExplorer* e, char const* left, char const* none) {
    ASSERT_EQ(e->OpenParentDirectory(), 0);
    EXPECT_EQ(Selection(e), left);
    EXPECT_TRUE(e->IsMountDir());
    EXPECT_EQ(e->OpenParentDirectory(), 0);
    EXPECT_EQ(Selection(e), none);
    EXPECT_TRUE(e->IsMountDir());
  }

  MoDirExplorer explorer;
};

}  // namespace explorertest
