// The FTP file system in this process against pyftpdlib: what its own
// operations decide without the wire: reading a folder that changes between
// two reads, the volume's name, a node's times and block size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "remfold/server/REMFOLD.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/TempMachineRoot.h"

namespace fs = std::filesystem;

namespace {

class RemfoldTest : public ::testing::Test {
 protected:
  // The order matters: the files are there before the server starts, the port is known only after
  // Start, and the volume needs that port. Each file holds its own name, so it is one byte long.
  void SetUp() override {
    ASSERT_TRUE(machine.Make("remfold-fs"));
    served = fs::path(machine.temp) / "served";
    fs::create_directories(served);
    for (const char* name : {"b", "c"}) std::ofstream(served / name) << name;
    ASSERT_TRUE(ftp.Start(served.string(), "tester", "secret"));
    volume = std::make_unique<REMFOLD>("127.0.0.1", ftp.Port(), "tester", "secret", false, 1048576,
                                       true, 0);
    ASSERT_EQ(volume->Mount(3, "", 0, nullptr, 0), 0);
  }
  void TearDown() override {
    // A failed assertion in SetUp still leads here, perhaps before there is a volume, hence the
    // check. The volume unmounts while the server is still running.
    if (volume != nullptr) volume->Unmount();
    volume.reset();
    machine.Remove();
  }

  // The name of the next entry, "" at the end.
  std::string Next(DirectoryCookie* cookie) {
    uint8 buffer[300];
    long num = -1;
    ulong len = 0;
    EXPECT_EQ(volume->ReadDir(volume->fRoot, cookie, &num, buffer, sizeof buffer, &len), 0);
    // Zero entries mean the end of the folder. Otherwise the name follows a fixed header in the
    // record, and only the first record is looked at.
    if (num == 0) return "";
    return reinterpret_cast<const char*>(buffer + kUsfsDirentHeader);
  }

  testsupport::TempMachineRoot machine;
  fs::path served;
  testsupport::FtpTestServer ftp;
  std::unique_ptr<REMFOLD> volume;
};

TEST_F(RemfoldTest, ReadingAFolderGoesOnAfterTheLastNameWhenItChanges) {
  DirectoryCookie* cookie = nullptr;
  ASSERT_EQ(volume->OpenDir(volume->fRoot, &cookie), 0);
  EXPECT_EQ(Next(cookie), ".");
  EXPECT_EQ(Next(cookie), "..");
  EXPECT_EQ(Next(cookie), "b");
  // A name before the last one read comes in: the read goes on with "c".
  vnode_id id = 0, dirID = 0;
  FileCookie* made = nullptr;
  void* node = nullptr;
  // By position the reader would repeat itself: after b it stands at 1 in b, c, and once a comes
  // in, position 1 of a, b, c is b again. Going by the last name gives c.
  ASSERT_EQ(volume->Create(volume->fRoot, "a", 0, 0644, &id, &made, &node, &dirID), 0);
  // The refused call gets the same variables, and the cookie and node of the first call are still
  // needed for the release below.
  EXPECT_EQ(volume->Create(volume->fRoot, "a", 0, 0644, &id, &made, &node, &dirID), B_FILE_EXISTS);
  EXPECT_EQ(Next(cookie), "c");
  EXPECT_EQ(Next(cookie), "");
  ASSERT_EQ(volume->RewindDir(volume->fRoot, cookie), 0);
  EXPECT_EQ(Next(cookie), ".");
  EXPECT_EQ(volume->FreeDirCookie(volume->fRoot, cookie), 0);
  EXPECT_EQ(volume->FreeCookie(static_cast<Node*>(node), made), 0);
  volume->WriteNode(static_cast<Node*>(node), false);
  EXPECT_FALSE(fs::exists(served / "a"));  // never written, never sent
}

TEST_F(RemfoldTest, TheVolumeNameAndANodesStat) {
  usfs_fs_info info{};
  ASSERT_EQ(volume->ReadFSStat(&info), 0);
  EXPECT_STREQ(info.volume_name, "127.0.0.1_tester");
  EXPECT_STREQ(info.fsh_name, "FTP");
  EXPECT_EQ(info.flags, 0x10004u);
  snprintf(info.volume_name, sizeof info.volume_name, "Studio");
  EXPECT_EQ(volume->WriteFSStat(&info, 0), -1);
  EXPECT_EQ(volume->WriteFSStat(&info, 1), 0);
  usfs_fs_info again{};
  volume->ReadFSStat(&again);
  EXPECT_STREQ(again.volume_name, "Studio");

  bool traverse = false;
  std::string target;
  vnode_id id = 0;
  ASSERT_EQ(volume->Walk(volume->fRoot, "b", &traverse, &target, &id), 0);
  Node* node = nullptr;
  ASSERT_EQ(volume->ReadNode(id, false, &node), 0);
  usfs_stat st{};
  ASSERT_EQ(volume->ReadStat(node, &st), 0);
  EXPECT_EQ(st.ino, id);
  EXPECT_EQ(st.size, 1);
  EXPECT_EQ(st.blksize, 512);
  EXPECT_EQ(st.ctime, st.crtime);
  usfs_stat change{};
  change.mode = 0600;
  change.mtime = 1000;
  // The mask picks the fields of change that count, here the mode and the modification time; the
  // fields left at zero are not asked for.
  ASSERT_EQ(volume->WriteStat(node, &change, 0x01 | 0x20, &id), 0);
  volume->ReadStat(node, &st);
  EXPECT_EQ(st.mode, 0x8000u | 0600u);  // the type stays
  EXPECT_EQ(st.mtime, 1000);
  volume->WriteNode(node, false);
}

TEST_F(RemfoldTest, RequestsThatNeedTheSameListingWaitForOneListing) {
  // A volume of its own, with its dialogue on the standard output.
  testing::internal::CaptureStdout();
  {
    REMFOLD second("127.0.0.1", ftp.Port(), "tester", "secret", false, 1048576, true, 1);
    ASSERT_EQ(second.Mount(4, "", 0, nullptr, 0), 0);
    std::vector<vnode_id> ids(6, -1);
    std::vector<status_t> results(6, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ids.size(); ++i) {
      // Each thread writes to its own elements of ids and results, so no lock is needed, and i is
      // copied because the loop goes on changing it.
      threads.emplace_back([&, i] {
        bool traverse = false;
        std::string target;
        results[i] = second.Walk(second.fRoot, i % 2 == 0 ? "b" : "c", &traverse, &target, &ids[i]);
      });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(results[i], 0);
      // Even walks ask for b and odd ones for c, so walk 4 is compared with walk 0 and walk 5 with
      // walk 1.
      EXPECT_EQ(ids[i], ids[i % 2]);
    }
    auto* root = static_cast<FTPDirectory*>(second.fRoot);
    EXPECT_EQ(root->fStatus, kListed);
    EXPECT_EQ(root->fState, FTPNodeState::kIdle);
    second.Unmount();
  }
  // Read after the block, so anything the volume prints while unmounting and being destroyed is
  // captured too.
  std::string const log = testing::internal::GetCapturedStdout();
  size_t lists = 0;
  for (size_t at = 0; (at = log.find("ControlSend LIST", at)) != std::string::npos; ++at) ++lists;
  EXPECT_EQ(lists, 1u);
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

}  // namespace
