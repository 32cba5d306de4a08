// Sends datagrams to a running application's socket in the applications
// folder, as another program's broadcast reaches it: the application's
// endpoint reads each, drops what does not read as a message and posts the
// rest to its looper. The input is one datagram; the first byte says what
// the harness mends first (bit 0: the total length, bit 1: the checksum),
// so the field records of a sound header are reached; the seeds of
// fuzz/corpus/mfm1 serve here too.
// After each datagram a marker message follows: by the time it arrives the
// looper has what the datagram held, exactly when it reads as a message,
// and nothing else.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz/FuzzTemp.h"
#include "platform/app/AppDefs.h"
#include "platform/app/AppRegistry.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"

namespace {

using platform::app::Crc32;
using platform::app::Message;

constexpr uint32 kMarker = 0x4D41524B;  // 'MARK'

void Fail(char const* what) {
  std::fprintf(stderr, "app datagram fuzz: %s\n", what);
  std::abort();
}

void PutU32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
}

// Keeps what arrives, flattened, until the marker of its round.
class Receiver : public BLooper {
 public:
  Receiver() : BLooper("fuzz receiver") {}
  void MessageReceived(BMessage* message) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (message->what == kMarker) {
      int32 round = -1;
      message->FindInt32("round", &round);
      marked = round;
      changed.notify_all();
      return;
    }
    got.push_back(static_cast<Message const&>(*message).Flatten());
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> got;
  int32 marked = -1;
};

struct Setup {
  Receiver* receiver;
  platform::app::AppEndpoint* endpoint;
  int fd;
  sockaddr_un address;
};

Setup& TheSetup() {
  static Setup* setup = [] {
    setenv("MORVU_RUNTIME_DIR", fuzzsupport::MakeTempFolder("apps").c_str(), 1);
    auto* s = new Setup{};
    s->receiver = new Receiver;
    s->receiver->Run();
    s->endpoint = new platform::app::AppEndpoint(s->receiver);
    std::string const path = platform::app::ApplicationsFolder() + "/" + std::to_string(getpid());
    s->address.sun_family = AF_UNIX;
    if (path.size() >= sizeof s->address.sun_path) Fail("socket path too long");
    std::memcpy(s->address.sun_path, path.c_str(), path.size() + 1);
    s->fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s->fd < 0) Fail("no socket");
    return s;
  }();
  return *setup;
}

void Send(Setup& s, std::string const& bytes) {
  for (int tries = 0; tries < 1000; ++tries) {
    ssize_t const n = ::sendto(s.fd, bytes.data(), bytes.size(), 0,
                               reinterpret_cast<sockaddr const*>(&s.address), sizeof s.address);
    if (n == ssize_t(bytes.size())) return;
    if (n < 0 && errno != EAGAIN && errno != ENOBUFS && errno != EINTR) Fail("datagram not sent");
  }
  Fail("datagram never sent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  if (size < 1 || size > 65000) return 0;
  Setup& s = TheSetup();
  static int32 round = 0;
  ++round;
  std::string bytes(reinterpret_cast<char const*>(data + 1), size - 1);
  if ((data[0] & 1) != 0 && bytes.size() >= 8) PutU32(bytes, 4, uint32_t(bytes.size()));
  if ((data[0] & 2) != 0 && bytes.size() >= 12)
    PutU32(bytes, bytes.size() - 4, Crc32(bytes.data(), bytes.size() - 4));

  Message expected;
  bool const readable = expected.Unflatten(bytes.data(), bytes.size()) == B_OK;
  // A quit request ends the application as it should, and a datagram that
  // reads as the marker would end the round early: neither can be judged.
  if (readable && (expected.what == B_QUIT_REQUESTED || expected.what == kMarker)) return 0;
  Send(s, bytes);
  BMessage marker(kMarker);
  marker.AddInt32("round", round);
  Send(s, static_cast<Message const&>(marker).Flatten());

  std::vector<std::string> got;
  {
    std::unique_lock<std::mutex> lock(s.receiver->mutex);
    if (!s.receiver->changed.wait_for(lock, std::chrono::seconds(20),
                                      [&] { return s.receiver->marked == round; }))
      Fail("the marker never arrived");
    got.swap(s.receiver->got);
  }
  if (!readable && !got.empty()) Fail("an unreadable datagram was posted");
  if (readable && (got.size() != 1 || got[0] != expected.Flatten()))
    Fail("a readable datagram was not posted as it was");
  return 0;
}
