// remfold_server as its own program, asked over the wire from this process
// through exported ports: it answers the protocol and the usfs requests it
// can without a volume, refuses bad ones and keeps serving, and ends on a
// quit request or a termination signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>

#include "MorvuTestPaths.h"
#include "tests/support/ScriptedServer.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/PortExport.h"
#include "remfold/server/UsfsServer.h"
#include "remfold/usfs/MountData.h"
#include "remfold/usfs/tests/WireClient.h"
#include "tests/support/TempMachineRoot.h"

namespace {

class ServerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.Make("remfold"));
    runtime_ = root_.Path("run");
    platform::kernel::SetRuntimeFolder(runtime_);
    platform::kernel::ExportPorts(true);
  }
  void TearDown() override {
    server_.reset();
    platform::kernel::ExportPorts(false);
    platform::kernel::SetRuntimeFolder("");
    root_.Remove();
  }

  std::unique_ptr<platform::ChildProcess> Start(platform::RunOptions* options = nullptr) {
    platform::RunOptions o;
    o.environment = {{"MORVU_RUNTIME_DIR", runtime_}, {"MORVU_BOOT", root_.root}};
    o.output = platform::RunOptions::Output::Capture;
    o.errors = platform::RunOptions::Output::Capture;
    o.timeoutMicros = 120000000;
    if (options != nullptr) *options = o;
    return platform::CommandRunner::Start(platform::Command(MORVU_BINARY_DIR "/app/remfold_server"),
                                          o);
  }
  // Waits until the program's request port is there.
  port_id WaitForPort() {
    port_id port = -1;
    for (int i = 0; i < 20000 && (port = find_port("REMFOLD")) < 0; ++i) snooze(1000);
    return port;
  }

  testsupport::TempMachineRoot root_;
  std::string runtime_;
  std::unique_ptr<platform::ChildProcess> server_;
};

}  // namespace

TEST_F(ServerProgramTest, AnswersOverTheWireRefusesBadRequestsAndQuits) {
  server_ = Start();
  ASSERT_NE(server_, nullptr);
  port_id const port = WaitForPort();
  ASSERT_GE(port, 0) << "the program made no port REMFOLD";
  port_info info;
  ASSERT_EQ(get_port_info(port, &info), B_OK);
  EXPECT_EQ(info.capacity, 2048);
  EXPECT_EQ(info.team, server_->Pid());

  wire::Client client(port);
  for (int32 i = 0; i < kUsfsFunctionCount; ++i)
    ASSERT_EQ(client.FunctionId(name_to_id_usfs_server[i].signature), 256 + i);

  // A handle never issued, and a request cut short: B_BAD_VALUE in the
  // reply's layout.
  wire::Reply st = client.Call(kUsfsRStat, wire::Block().I32(0x1234).I32(1));
  EXPECT_EQ(st.Raw(kUsfsStatSize).size(), kUsfsStatSize);
  EXPECT_EQ(st.I32(), B_BAD_VALUE);
  std::vector<uint8> cut{0, 0, 0, 0, 1};
  iapc_put_int32(cut.data(), client.ReplyPort());
  client.Send(kUsfsReadVNode, cut);
  wire::Reply r;
  ASSERT_TRUE(client.Receive(&r));
  EXPECT_EQ(r.Size(), 8u);
  r.I32();
  EXPECT_EQ(r.I32(), B_BAD_VALUE);

  // Mount data whose strings run past its end; then whole data naming a
  // server nobody runs (a port the system just handed out and took back,
  // not a well-known one a user's own server may hold): cannot connect.
  const char* strings[3] = {"127.0.0.1", "user", "pw"};
  std::string const options = "port=" + std::to_string(ftptest::ClosedPort());
  void* block = driver_marshal_arguments(3, strings, options.c_str());
  std::string data(static_cast<const char*>(block),
                   driver_marshalled_size(3, strings, options.c_str()));
  free(block);
  wire::Reply bad =
      client.Call(kUsfsMount, wire::Block().I32(3).Str("").I32(0).Array(data.substr(0, 9)));
  bad.Raw(16);
  EXPECT_EQ(bad.I32(), B_BAD_VALUE);
  wire::Reply whole = client.Call(kUsfsMount, wire::Block().I32(3).Str("").I32(0).Array(data));
  EXPECT_EQ(whole.I32(), 0) << "no volume handle";
  whole.Raw(12);
  EXPECT_EQ(whole.I32(), -100);

  // An id nobody serves gets no answer; the next request still does.
  client.Send(300, client.Request(wire::Block().I32(1)));
  EXPECT_EQ(client.FunctionId("int usfs_stop_server()"), 256);

  wire::Reply quit = client.Call(kIapcQuit, wire::Block());
  EXPECT_EQ(quit.Size(), 0u);
  platform::RunResult const end = server_->Wait();
  server_.reset();
  EXPECT_TRUE(end.Succeeded()) << end.errors;
  EXPECT_LT(find_port("REMFOLD"), 0);
}

TEST_F(ServerProgramTest, ASecondCopyLeavesTheFirstAndATermSignalEndsIt) {
  server_ = Start();
  ASSERT_NE(server_, nullptr);
  port_id const port = WaitForPort();
  ASSERT_GE(port, 0);
  // The second copy finds the name taken and ends, leaving the first.
  platform::RunOptions options;
  Start(&options);
  platform::RunResult const second = platform::CommandRunner::Run(
      platform::Command(MORVU_BINARY_DIR "/app/remfold_server"), options);
  EXPECT_TRUE(second.Succeeded()) << second.errors;
  wire::Client client(port);
  EXPECT_EQ(client.FunctionId("int usfs_stop_server()"), 256) << "the first still serves";

  // Asked to quit, it runs its quit command, which stops and quits it.
  ASSERT_EQ(server_->Kill(SIGTERM), B_OK);
  platform::RunResult const end = server_->Wait();
  server_.reset();
  EXPECT_TRUE(end.Succeeded()) << end.errors;
  EXPECT_LT(find_port("REMFOLD"), 0);
}
