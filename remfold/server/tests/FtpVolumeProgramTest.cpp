// remfold_server as its own program with a volume of a real FTP server
// (pyftpdlib on loopback): a client that speaks only the request wire
// format walks, lists, reads, writes, creates, renames and removes, and the
// served folder shows each change; mounts that cannot log in, a server that
// goes away, and the password kept out of the program's output, its command
// line and every file it writes.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "MorvuTestPaths.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/PortExport.h"
#include "remfold/server/UsfsServer.h"
#include "remfold/usfs/MountData.h"
#include "remfold/usfs/tests/WireClient.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/TempMachineRoot.h"
#include "remfold/ftp/tests/ServedFiles.h"
#include "tests/support/Bytes.h"

namespace ftp_volume_program_test {

namespace fs = std::filesystem;

namespace {

using testsupport::ReadAll;

// Each mount meant to log in passes this same string, and the tests then search output, files and
// command line for it. It has to stay distinctive enough that a match can only be the password.
constexpr char kPassword[] = "Pw-7f3k!q9";

using remfoldtest::Pattern;
using remfoldtest::WriteAll;

// One mounted volume, reached through the wire only.
class Volume {
 public:
  // The client is borrowed. It belongs to the fixture and must outlive the Volume, which holds
  // here because tests keep their Volume in a local pointer.
  Volume(wire::Client* client, uint32 handle, uint32 root) : c(client), vol(handle), root(root) {}

  struct Found {
    status_t result;
    int64 vnid;
    uint32 node;
  };
  // Takes two requests: the walk turns a name into a vnid, and reading that vnode gives the node
  // handle which the other requests take. Reply fields come out in wire order, so unwanted ones
  // still have to be read to reach the result.
  Found Walk(uint32 dir, const std::string& name) {
    wire::Reply r =
        c->Call(kUsfsWalk, wire::Block().I32(int32(vol)).I32(int32(dir)).Str(name).U8(0).I32(256));
    r.Array();
    int64 const vnid = r.I64();
    r.I32();
    status_t const result = r.I32();
    // Stops before the second request, since a failed walk has no vnid worth reading.
    if (result != 0) return {result, 0, 0};
    wire::Reply n = c->Call(kUsfsReadVNode, wire::Block().I32(int32(vol)).I64(vnid).U8(0));
    uint32 const node = uint32(n.I32());
    return {n.I32(), vnid, node};
  }
  // Walks a path of names from the root.
  Found Path(const std::string& path) {
    // An empty path returns this start value: the root's handle with vnid 0, which is not the
    // root's real vnid. Walk "." when the vnid matters.
    Found f{0, 0, root};
    std::stringstream s(path);
    // "Song 1/missing" is walked as "Song 1" from the root, then "missing" from the node that
    // gave. The first failure ends the loop and its result is returned.
    std::string part;
    while (f.result == 0 && std::getline(s, part, '/')) f = Walk(f.node, part);
    return f;
  }
  struct Stat {
    status_t result;
    uint32 mode;
    int64 size;
    int32 blksize;
  };
  // The result comes last in the reply. By field widths, 12 bytes precede the mode, 28 the size,
  // 40 the block size and 60 the result, so a changed skip shifts everything after it.
  Stat RStat(uint32 node) {
    wire::Reply r = c->Call(kUsfsRStat, wire::Block().I32(int32(vol)).I32(int32(node)));
    r.I32();
    r.I64();
    Stat st{};
    st.mode = uint32(r.I32());
    r.Raw(12);
    st.size = r.I64();
    r.I32();
    st.blksize = r.I32();
    r.Raw(16);
    st.result = r.I32();
    return st;
  }
  // Opens a directory cookie, asks for entries until a reply counts none, then frees the cookie.
  // Only the entry at the start of each reply is taken, so it relies on getting one per request.
  // Names are map keys, so a name listed twice counts once.
  std::map<std::string, int64> ReadDir(uint32 dir) {
    std::map<std::string, int64> names;
    wire::Reply o = c->Call(kUsfsOpenDir, wire::Block().I32(int32(vol)).I32(int32(dir)));
    uint32 const cookie = uint32(o.I32());
    EXPECT_EQ(o.I32(), 0);
    // The bound keeps a server that never reports the end from looping forever; a folder of more
    // than 1000 entries would be cut short.
    for (int i = 0; i < 1000; ++i) {
      wire::Reply r = c->Call(
          kUsfsReadDir, wire::Block().I32(int32(vol)).I32(int32(dir)).I32(int32(cookie)).I32(512));
      int32 const num = r.I32();
      std::string const entry = r.Array();
      EXPECT_EQ(r.I32(), 0);
      // Must come before the parsing below, because the final reply carries no entry to take bytes
      // from.
      if (num == 0) break;
      int64 ino = 0;
      // Copied rather than cast, because the string's bytes need not be aligned for an int64.
      memcpy(&ino, entry.data() + 8, 8);
      // The name runs from byte 26 to the first zero byte. For "notes.txt" the zero is at 35, and
      // 35 - 26 gives its 9 characters.
      names[entry.substr(26, entry.find('\0', 26) - 26)] = ino;
    }
    EXPECT_EQ(Cookie(kUsfsFreeDirCookie, dir, cookie), 0);
    return names;
  }
  // Sends any operation whose request is volume, node and cookie and whose reply is just a result;
  // freeing file cookies and freeing directory cookies both fit.
  status_t Cookie(int32 op, uint32 node, uint32 cookie) {
    return c->Call(op, wire::Block().I32(int32(vol)).I32(int32(node)).I32(int32(cookie))).I32();
  }
  // Opened (or made) file: node and cookie.
  struct Open {
    status_t result;
    uint32 node;
    uint32 cookie;
  };
  // The reply has the cookie before the node, the reverse of the order in Open, so both go into
  // locals before the result is read.
  Open Create(uint32 dir, const std::string& name) {
    wire::Reply r = c->Call(
        kUsfsCreate, wire::Block().I32(int32(vol)).I32(int32(dir)).Str(name).I32(2).I32(0644));
    r.I64();
    uint32 const cookie = uint32(r.I32());
    uint32 const node = uint32(r.I32());
    r.I64();
    return {r.I32(), node, cookie};
  }
  Open OpenFile(uint32 node) {
    wire::Reply r = c->Call(kUsfsOpen, wire::Block().I32(int32(vol)).I32(int32(node)).I32(2));
    uint32 const cookie = uint32(r.I32());
    return {r.I32(), node, cookie};
  }
  // May return less than size. An empty string with result 0 means the end of the file, so callers
  // have to look at both.
  std::string Read(const Open& f, int64 pos, int32 size, status_t* result) {
    wire::Reply r = c->Call(
        kUsfsRead,
        wire::Block().I32(int32(vol)).I32(int32(f.node)).I32(int32(f.cookie)).I64(pos).I32(size));
    std::string data = r.Array();
    *result = r.I32();
    return data;
  }
  // The count is expected to equal the data's size even when the write fails: "x" written to a
  // folder must answer 1 together with B_IS_A_DIRECTORY.
  status_t Write(const Open& f, int64 pos, const std::string& data) {
    wire::Reply r = c->Call(
        kUsfsWrite,
        wire::Block().I32(int32(vol)).I32(int32(f.node)).I32(int32(f.cookie)).I64(pos).Array(data));
    EXPECT_EQ(r.I32(), int32(data.size()));
    return r.I32();
  }
  status_t Free(const Open& f) { return Cookie(kUsfsFreeCookie, f.node, f.cookie); }
  status_t MkDir(uint32 dir, const std::string& name) {
    wire::Reply r =
        c->Call(kUsfsMkDir, wire::Block().I32(int32(vol)).I32(int32(dir)).Str(name).I32(0755));
    r.I64();
    r.I64();
    return r.I32();
  }
  // op is kUsfsUnlink or kUsfsRmDir; the two share one request and reply layout.
  status_t Remove(int32 op, uint32 dir, const std::string& name) {
    wire::Reply r = c->Call(op, wire::Block().I32(int32(vol)).I32(int32(dir)).Str(name));
    r.I64();
    r.I64();
    return r.I32();
  }
  status_t Rename(uint32 from, const std::string& a, uint32 to, const std::string& b) {
    wire::Reply r = c->Call(
        kUsfsRename, wire::Block().I32(int32(vol)).I32(int32(from)).Str(a).I32(int32(to)).Str(b));
    r.Raw(24);
    return r.I32();
  }
  status_t Unmount() { return c->Call(kUsfsUnmount, wire::Block().I32(int32(vol))).I32(); }

  wire::Client* c;
  uint32 vol;
  uint32 root;
};

class FtpVolumeProgramTest : public ::testing::Test {
 protected:
  // The FTP server is not started here, so that each test can first fill the served folder.
  void SetUp() override {
    ASSERT_TRUE(machine.Make("remfold"));
    runtime = machine.Path("run");
    served = fs::path(machine.temp) / "served";
    fs::create_directories(served);
    // StartProgram hands the same folder to the program in its environment, which lets find_port
    // in this process see a port made in the other.
    platform::kernel::SetRuntimeFolder(runtime);
    platform::kernel::ExportPorts(true);
  }
  void TearDown() override {
    // Still set only when a test ended without Quit, be it by a failed assertion or by design. The
    // program has to be gone before its machine root is removed.
    if (server != nullptr) {
      server->Kill(SIGKILL);
      server->Wait();
    }
    server.reset();
    platform::kernel::ExportPorts(false);
    platform::kernel::SetRuntimeFolder("");
    machine.Remove();
  }

  void StartProgram() {
    platform::RunOptions o;
    o.environment = {{"MORVU_RUNTIME_DIR", runtime}, {"MORVU_BOOT", machine.root}};
    o.output = platform::RunOptions::Output::Capture;
    o.errors = platform::RunOptions::Output::Capture;
    o.timeoutMicros = 120000000;
    server = platform::CommandRunner::Start(
        platform::Command(MORVU_BINARY_DIR "/app/remfold_server"), o);
    ASSERT_NE(server, nullptr);
    port_id port = -1;
    // Polls every millisecond, up to 20000 times, so the program has at least 20 seconds to create
    // its port.
    for (int i = 0; i < 20000 && (port = find_port("REMFOLD")) < 0; ++i) snooze(1000);
    ASSERT_GE(port, 0);
    client = std::make_unique<wire::Client>(port);
  }

  // Mounts host 127.0.0.1 for user "tester"; returns the result.
  status_t Mount(int port, const char* password, std::unique_ptr<Volume>* volume,
                 const std::string& extra = "") {
    const char* strings[3] = {"127.0.0.1", "tester", password};
    // extra is appended as it is and must bring its own leading space: " verbose=1" gives
    // "port=2121 rfcconform=false verbose=1" for port 2121.
    std::string const options = "port=" + std::to_string(port) + " rfcconform=false" + extra;
    void* block = driver_marshal_arguments(3, strings, options.c_str());
    // The length is passed explicitly because the block is binary and may hold zero bytes. It is
    // computed from the same arguments that built the block, so the two calls must stay alike.
    std::string data(static_cast<const char*>(block),
                     driver_marshalled_size(3, strings, options.c_str()));
    free(block);
    wire::Reply r = client->Call(kUsfsMount, wire::Block().I32(7).Str("").I32(0).Array(data));
    uint32 const handle = uint32(r.I32());
    r.I64();
    uint32 const root = uint32(r.I32());
    status_t const result = r.I32();
    // A refused mount leaves *volume alone, so a test can try a second mount and go on using the
    // first volume.
    if (result == 0) *volume = std::make_unique<Volume>(client.get(), handle, root);
    return result;
  }

  // Ends the program and returns what it wrote.
  std::string Quit() {
    // The quit request has to precede the wait, which returns once the program has ended.
    // Resetting server afterwards tells TearDown there is nothing to kill.
    client->Call(kIapcQuit, wire::Block());
    platform::RunResult const end = server->Wait();
    server.reset();
    return end.output + end.errors;
  }

  testsupport::TempMachineRoot machine;
  std::string runtime;
  fs::path served;
  testsupport::FtpTestServer ftp;
  std::unique_ptr<platform::ChildProcess> server;
  std::unique_ptr<wire::Client> client;
};

TEST_F(FtpVolumeProgramTest, OperationsOnTheVolumeBecomeFtpCommands) {
  // 307205 bytes: four reads of 65536 and a last one of 45061 when each read is filled, so the
  // download covers several requests and a short end.
  std::string const take = Pattern(300 * 1024 + 5);
  fs::create_directories(served / "Song 1");
  WriteAll(served / "Song 1" / "take one.wav", take);
  WriteAll(served / "notes.txt", "first notes");
  ASSERT_TRUE(ftp.Start(served.string(), "tester", kPassword));
  StartProgram();
  std::unique_ptr<Volume> v;
  ASSERT_EQ(Mount(ftp.Port(), kPassword, &v, " verbose=1"), 0);

  // Lookups and listings.
  std::map<std::string, int64> names = v->ReadDir(v->root);
  EXPECT_EQ(names.size(), 4u);
  EXPECT_TRUE(names.count(".") && names.count("..") && names.count("Song 1") &&
              names.count("notes.txt"));
  Volume::Found song = v->Path("Song 1");
  ASSERT_EQ(song.result, 0);
  // The inode number in a listing and the vnid from a walk must name the same node.
  EXPECT_EQ(song.vnid, names["Song 1"]);
  EXPECT_EQ(v->Path("Song 1/missing").result, B_ENTRY_NOT_FOUND);
  EXPECT_EQ(v->Path(".").vnid, v->Walk(v->root, ".").vnid);
  Volume::Found file = v->Path("Song 1/take one.wav");
  ASSERT_EQ(file.result, 0);
  Volume::Stat st = v->RStat(file.node);
  EXPECT_EQ(st.result, 0);
  // 0xF000 masks the file type bits of the mode, and 0x8000 is a regular file.
  EXPECT_EQ(st.mode & 0xF000, 0x8000u);
  EXPECT_EQ(st.size, int64(take.size()));
  EXPECT_EQ(st.blksize, 512);

  // Reading downloads the file.
  Volume::Open open = v->OpenFile(file.node);
  ASSERT_EQ(open.result, 0);
  std::string read;
  status_t result = 0;
  // The position advances by what arrived, so short pieces are fine. The loop ends at an empty
  // piece or an error, and the check of result afterwards tells the two apart.
  for (int64 pos = 0; result == 0;) {
    std::string const piece = v->Read(open, pos, 65536, &result);
    if (piece.empty()) break;
    read += piece;
    pos += int64(piece.size());
  }
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(read == take) << read.size() << " bytes read";
  EXPECT_EQ(v->Free(open), 0);

  // A folder is neither read nor written; a write there keeps the count it
  // was given.
  Volume::Open folder = v->OpenFile(song.node);
  ASSERT_EQ(folder.result, 0);
  EXPECT_EQ(v->Read(folder, 0, 16, &result), "");
  EXPECT_EQ(result, B_IS_A_DIRECTORY);
  EXPECT_EQ(v->Write(folder, 0, "x"), B_IS_A_DIRECTORY);
  EXPECT_EQ(v->Free(folder), 0);

  // A new file goes up when it is let go; one never written does not.
  Volume::Open made = v->Create(v->root, "new.txt");
  ASSERT_EQ(made.result, 0);
  EXPECT_EQ(v->Write(made, 0, "hello "), 0);
  EXPECT_EQ(v->Write(made, 6, "world"), 0);
  // Written data stays in the volume until the cookie is freed; only Free makes the file appear on
  // the server.
  EXPECT_FALSE(fs::exists(served / "new.txt"));
  EXPECT_EQ(v->Free(made), 0);
  EXPECT_EQ(ReadAll(served / "new.txt"), "hello world");
  Volume::Open idle = v->Create(v->root, "never written");
  ASSERT_EQ(idle.result, 0);
  EXPECT_EQ(v->Free(idle), 0);
  EXPECT_FALSE(fs::exists(served / "never written"));
  // The file exists only in the volume, yet it can be unlinked there without an error.
  EXPECT_EQ(v->Remove(kUsfsUnlink, v->root, "never written"), 0);
  EXPECT_EQ(v->Create(v->root, "notes.txt").result, B_FILE_EXISTS);

  // Changing a file sends it back whole.
  Volume::Found notes = v->Path("notes.txt");
  ASSERT_EQ(notes.result, 0);
  Volume::Open change = v->OpenFile(notes.node);
  // Replaces five of eleven bytes. The upload must still contain " notes", which this client
  // neither read nor wrote.
  EXPECT_EQ(v->Write(change, 0, "FIRST"), 0);
  EXPECT_EQ(v->Free(change), 0);
  EXPECT_EQ(ReadAll(served / "notes.txt"), "FIRST notes");

  // Folders, renames and removals.
  ASSERT_EQ(v->MkDir(v->root, "Mixes"), 0);
  EXPECT_TRUE(fs::is_directory(served / "Mixes"));
  EXPECT_EQ(v->MkDir(v->root, "Mixes"), B_FILE_EXISTS);
  Volume::Found mixes = v->Path("Mixes");
  ASSERT_EQ(mixes.result, 0);
  EXPECT_EQ(v->Rename(v->root, "new.txt", mixes.node, "renamed.txt"), 0);
  EXPECT_EQ(ReadAll(served / "Mixes" / "renamed.txt"), "hello world");
  EXPECT_FALSE(fs::exists(served / "new.txt"));
  // An existing target refuses the rename rather than being overwritten; notes.txt keeps its place
  // and is used again below.
  EXPECT_EQ(v->Rename(v->root, "notes.txt", mixes.node, "renamed.txt"), B_FILE_EXISTS);
  EXPECT_EQ(v->Rename(v->root, "gone", mixes.node, "x"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(v->Path("Mixes/renamed.txt").result, 0);
  EXPECT_EQ(v->Rename(v->root, "Mixes", song.node, "Moved Mixes"), 0);
  EXPECT_TRUE(fs::is_directory(served / "Song 1" / "Moved Mixes"));
  Volume::Found moved = v->Path("Song 1/Moved Mixes");
  ASSERT_EQ(moved.result, 0);
  EXPECT_EQ(v->Walk(moved.node, "..").vnid, song.vnid);  // ".." follows the move
  // renamed.txt moved along with its folder and still fills it, so the folder can go only after
  // the unlink below.
  EXPECT_EQ(v->Remove(kUsfsRmDir, song.node, "Moved Mixes"), B_DIRECTORY_NOT_EMPTY);
  EXPECT_TRUE(fs::exists(served / "Song 1" / "Moved Mixes"));
  EXPECT_EQ(v->Remove(kUsfsUnlink, moved.node, "renamed.txt"), 0);
  EXPECT_FALSE(fs::exists(served / "Song 1" / "Moved Mixes" / "renamed.txt"));
  EXPECT_EQ(v->Remove(kUsfsUnlink, moved.node, "renamed.txt"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(v->Remove(kUsfsUnlink, v->root, "Song 1"), B_FILE_ERROR);
  EXPECT_EQ(v->Remove(kUsfsRmDir, v->root, "notes.txt"), B_NOT_A_DIRECTORY);
  EXPECT_EQ(v->Remove(kUsfsRmDir, song.node, "Moved Mixes"), 0);
  EXPECT_FALSE(fs::exists(served / "Song 1" / "Moved Mixes"));
  names = v->ReadDir(song.node);
  EXPECT_EQ(names.size(), 3u);  // ".", ".." and the take

  EXPECT_EQ(v->Unmount(), 0);
  std::string const output = Quit();
  // Verbose, yet the password is in none of what the program wrote.
  EXPECT_NE(output.find("ControlSend PASS <password>"), std::string::npos);
  EXPECT_EQ(output.find(kPassword), std::string::npos);
  for (auto const& entry : fs::recursive_directory_iterator(machine.root)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(ReadAll(entry.path()).find(kPassword), std::string::npos) << entry.path();
  }
}

// A file changed while its download is still ending (every byte in, the
// server's last reply not yet come) goes up when it is let go: released
// busy, the change waited for a later opening and was lost without one.
TEST_F(FtpVolumeProgramTest, AFileChangedBeforeItsDownloadEndedGoesUpWhenLetGo) {
  std::string const notes = Pattern(4096);
  WriteAll(served / "held notes.txt", notes);
  // Lies beside the served folder, not in it, so it never shows up in the volume.
  fs::path const hold = served.string() + ".hold";
  WriteAll(hold, "");
  ASSERT_TRUE(ftp.Start(served.string(), "tester", kPassword));
  StartProgram();
  std::unique_ptr<Volume> v;
  ASSERT_EQ(Mount(ftp.Port(), kPassword, &v), 0);
  Volume::Found file = v->Path("held notes.txt");
  ASSERT_EQ(file.result, 0);
  Volume::Open open = v->OpenFile(file.node);
  ASSERT_EQ(open.result, 0);
  // The write waits only for the bytes it changes, which the server has sent.
  EXPECT_EQ(v->Write(open, 0, "FIRST"), 0);
  // Removed after the write, so that the change falls within the held download, and before Free,
  // which needs the download to end before it can send the file.
  fs::remove(hold);
  EXPECT_EQ(v->Free(open), 0);
  EXPECT_TRUE(ReadAll(served / "held notes.txt") == "FIRST" + notes.substr(5))
      << "the server's copy is not the changed file";
  EXPECT_EQ(v->Unmount(), 0);
}

TEST_F(FtpVolumeProgramTest, MountsThatCannotLogInAndAServerThatGoes) {
  fs::create_directories(served / "later");
  ASSERT_TRUE(ftp.Start(served.string(), "tester", kPassword));
  StartProgram();
  std::unique_ptr<Volume> v;
  EXPECT_EQ(Mount(ftp.Port(), "wrong", &v), -101);
  int closed = 0;
  {
    // Started and destroyed only to learn a port number on which nothing listens any more.
    testsupport::FtpTestServer gone;
    fs::create_directories(fs::path(machine.temp) / "gone");
    ASSERT_TRUE(gone.Start((fs::path(machine.temp) / "gone").string(), "tester", kPassword));
    closed = gone.Port();
  }
  EXPECT_EQ(Mount(closed, kPassword, &v), -100);
  // Also shows that the failed mounts above did not leave this host and user registered, which
  // would give -102 here.
  ASSERT_EQ(Mount(ftp.Port(), kPassword, &v), 0);
  // The command line never held it.
  std::string const cmdline = ReadAll("/proc/" + std::to_string(server->Pid()) + "/cmdline");
  EXPECT_EQ(cmdline.find(kPassword), std::string::npos);
  EXPECT_EQ(Mount(ftp.Port(), kPassword, &v), -102);  // host and user mounted already

  // The server goes: the next listing fails as an error (never an empty
  // folder), no request hangs, nothing is made.
  int const port = ftp.Port();
  ftp.Kill();
  // A lost connection must not be reported as a missing name, which would be B_ENTRY_NOT_FOUND.
  EXPECT_EQ(v->Path("later").result, B_IO_ERROR);
  EXPECT_EQ(v->MkDir(v->root, "x"), B_IO_ERROR);
  {
    // Sent by hand because Volume::ReadDir expects result 0 from each reply and would fail the
    // test on the error wanted here.
    wire::Reply o = v->c->Call(kUsfsOpenDir, wire::Block().I32(int32(v->vol)).I32(int32(v->root)));
    uint32 const cookie = uint32(o.I32());
    wire::Reply r = v->c->Call(
        kUsfsReadDir,
        wire::Block().I32(int32(v->vol)).I32(int32(v->root)).I32(int32(cookie)).I32(512));
    EXPECT_EQ(r.I32(), 0);  // no entry, not even "."
    r.Array();
    EXPECT_EQ(r.I32(), B_IO_ERROR);
    EXPECT_EQ(v->Cookie(kUsfsFreeDirCookie, v->root, cookie), 0);
  }
  // Back on its port: the volume dials again and lists what is there.
  ftp.samePort = port;
  // The volume is not mounted again; its old handles must work once the server answers on the same
  // port.
  ASSERT_TRUE(ftp.Start(served.string(), "tester", kPassword));
  EXPECT_EQ(v->Path("later").result, 0);
  // Succeeds only if the failed attempt left no "x" behind; otherwise it would be B_FILE_EXISTS.
  EXPECT_EQ(v->MkDir(v->root, "x"), 0);
  EXPECT_TRUE(fs::is_directory(served / "x"));
  EXPECT_EQ(v->Unmount(), 0);
  Quit();
}

}  // namespace

}  // namespace ftp_volume_program_test
