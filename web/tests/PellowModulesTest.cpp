// The request modules: real add-ons loaded from the module folder, chosen
// by their bids, and followed as the folder changes while the server runs.
#include <future>

#include "platform/storage/Node.h"
#include "web/tests/PellowFixture.h"

namespace pellow_modules_test {

using namespace pellowtest;

namespace {

class PellowModulesTest : public PellowTest {
 protected:
  void SetUp() override {
    PellowTest::SetUp();
    root.WriteFile("home/public_html/hello.txt", "hello\n");
    root.WriteFile("home/public_html/wait", "waits");
    BNode node("/boot/home/public_html/wait");
    BNodeInfo(&node).SetType("text/x-slow");
    Settings("Server: port=" + std::to_string(port) + ";\n" +
             "\tHost: host=\"Default-Host\" webroot=\"/boot/home/public_html/\";\n");
    std::filesystem::create_directories(ModuleFolder());
  }
};

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (HModule* m : HModuleRoster::moduleList) names.emplace_back(m->GetName());
  return names;
}

}  // namespace

TEST_F(PellowModulesTest, OnlyModulesWithBothEntryPointsAndASuccessfulInitLoad) {
  AddModule("pw_files");
  AddModule("pw_noentry");
  AddModule("pw_refuses");
  root.WriteFile("beos/system/add-ons/pellow/notes.txt", "not a module");
  Serve([&](TestPWApp&) {
    EXPECT_EQ(Names(), std::vector<std::string>{"pw_files"});
    EXPECT_EQ(Curl(port, "/hello.txt").body, "hello\n");
  });
  EXPECT_EQ(HModuleRoster::CountModules(), 0);
}

TEST_F(PellowModulesTest, OfEqualBidsTheModuleLoadedFirstAnswers) {
  for (auto const& order : {std::vector<const char*>{"pw_echo", "pw_files"},
                            std::vector<const char*>{"pw_files", "pw_echo"}}) {
    HModuleRoster roster;
    std::filesystem::create_directories(root.Path("mods"));
    for (const char* name : {"pw_echo", "pw_files"})
      std::filesystem::copy_file(Module(name), root.Path("mods/") + name,
                                 std::filesystem::copy_options::overwrite_existing);
    for (const char* name : order) {
      BPath path("/boot/mods", name);
      ASSERT_EQ(roster.LoadModule(&path), 0) << name;
    }
    BPath again("/boot/mods", order[0]);
    EXPECT_EQ(roster.LoadModule(&again), 0);  // a second copy is another module
    EXPECT_EQ(roster.UnloadModule(order[0]), 0);
    EXPECT_EQ(roster.UnloadModule("no such module"), -1);
    // The copy loaded last now stands after the other.
    EXPECT_EQ(Names(), (std::vector<std::string>{order[1], order[0]}));
    int32 priority = 0;
    ASSERT_TRUE(
        HModuleRoster::moduleList[0]->CanHandleResource("text/plain", METHOD_GET, &priority));
    EXPECT_EQ(priority, 5);
  }
  // Through the server: echo was loaded first.
  AddModule("pw_echo");
  Serve([&](TestPWApp&) {
    BPath files("/boot/mods/pw_files");
    ASSERT_EQ(hmodule_roster->LoadModule(&files), 0);
    EXPECT_EQ(Curl(port, "/hello.txt").body, "echo\n");
  });
}

TEST_F(PellowModulesTest, AModuleDroppedInWhileRunningServesAndLeavesWhenRemoved) {
  Serve([&](TestPWApp&) {
    EXPECT_EQ(Curl(port, "/hello.txt").code, 501);
    // Copied in (made, written, closed) and moved in.
    AddModule("pw_files");
    ASSERT_TRUE(Eventually([] { return HModuleRoster::CountModules() == 1; }));
    EXPECT_EQ(Curl(port, "/hello.txt").body, "hello\n");
    std::filesystem::copy_file(Module("pw_slow"), root.Path("slow.tmp"));
    std::filesystem::rename(root.Path("slow.tmp"), ModuleFolder() + "/pw_slow");
    ASSERT_TRUE(Eventually([] { return HModuleRoster::CountModules() == 2; }));

    // A call inside the slow module holds its unloading until it returns.
    auto* log = new LogReceiver;
    log->Run();
    BMessage reg(kPW_LOG_MESSENGER);
    reg.AddMessenger("log messenger", BMessenger(log));
    be_app->PostMessage(&reg);
    root.WriteFile("home/public_html/gate", "closed");
    auto slow = std::async(std::launch::async, [&] { return Curl(port, "/wait"); });
    ASSERT_TRUE(log->WaitFor(" Module: text/x-slow /wait"));
    std::filesystem::remove(ModuleFolder() + "/pw_slow");
    std::filesystem::remove(ModuleFolder() + "/pw_files");
    // Unloading waits for the call inside (unloading under it would crash
    // the server); the request is still held by the module's gate.
    EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    std::filesystem::remove(root.Path("home/public_html/gate"));
    Reply const r = slow.get();
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.body, "slow\n");
    ASSERT_TRUE(Eventually([] { return HModuleRoster::CountModules() == 0; }));
    EXPECT_EQ(Curl(port, "/hello.txt").code, 501);
    log->Lock();
    log->Quit();
  });
}

}  // namespace pellow_modules_test
