// The simulated floppy drive beside a test's audio disk: its 1.44 MB image
// in the machine root, filled and read back with mtools while the drive is
// out of the machine (no mount holds the medium then).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/FatTools.h"
#include "sim/machine/FloppyDrive.h"

namespace floppytest {

class Floppy {
 public:
  // root: the test's machine root, made already.
  explicit Floppy(std::string root) : root(std::move(root)) { EXPECT_FALSE(this->root.empty()); }
  ~Floppy() { sim::RemoveFloppyDrive(); }
  std::string Image() const { return root + "/disks/floppy.img"; }
  void Insert() {
    std::string why;
    ASSERT_TRUE(sim::InstallFloppyDrive(Image(), &why)) << why;
  }
  void Eject() { sim::RemoveFloppyDrive(); }
  // mtools on the image; its output, a failure when it fails.
  std::string Tool(std::string const& tool, std::vector<std::string> args) const {
    args.insert(args.begin(), {"-i", Image()});
    platform::RunResult const r = fattools::Tool("/usr/bin/" + tool, args);
    EXPECT_TRUE(r.Succeeded()) << tool << ": " << r.errors;
    return r.output;
  }
  // The root folder's entries, "::/NAME" a line ("::/NAME/" for a folder).
  std::string Names() const { return Tool("mdir", {"-b", "::/"}); }
  // Files put onto the medium (with the drive out), by name.
  void Put(std::vector<std::pair<std::string, std::string>> const& files) const {
    std::string const staging = root + "/floppy-in";
    std::filesystem::create_directories(staging);
    for (auto const& [name, bytes] : files) {
      std::ofstream(staging + "/" + name, std::ios::binary) << bytes;
      Tool("mcopy", {"-o", staging + "/" + name, "::/" + name});
    }
  }
  // A file of the medium, read with mcopy.
  std::string Get(std::string const& name) const {
    std::string const out = root + "/floppy-out";
    Tool("mcopy", {"-n", "::/" + name, out});
    std::ifstream in(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(out);
    return bytes;
  }

 private:
  std::string root;
};

}  // namespace floppytest
