#include <vector>

#include "tests/support/RTXRuntimeFixture.h"
#include "RTXTimer.h"
#include "link/MorvuLinkPacket.h"
#include "link/MorvuLinkReceiver.h"

namespace {

std::vector<int> gDispatched;

void Count(MorvuLinkPacket& p) { gDispatched.push_back(p.Command()); }

class LinkReceiverTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    RTXTimer::Init();
    gDispatched.clear();
    MorvuLinkPacket::InstallDispatcher(&Count);
    receiver = new MorvuLinkReceiver(nullptr);
  }
  void TearDown() override {
    delete receiver;
    MorvuLinkPacket::InstallDispatcher(nullptr);
    RTXTimer::Quit();
    RuntimeTest::TearDown();
  }
  static std::vector<unsigned char> Frame(unsigned char command) {
    MorvuLinkPacket p(0, command);
    p.SetData32(0x12345678);
    p.ComputeChecksum();
    return {p.Data(), p.Data() + p.PacketSize()};
  }
  // Bytes as good words of the port; the last answer's wait.
  int Feed(std::vector<unsigned char> const& bytes, size_t from, size_t to) {
    int wait = -1;
    for (size_t i = from; i < to; ++i) wait = receiver->Received(0x100 | bytes[i]);
    return wait;
  }
  MorvuLinkReceiver* receiver = nullptr;
};

// The port's wait for the next byte ends after its ticks; whether the frame
// in hand survives depends on the time that really passed.
TEST_F(LinkReceiverTest, FrameSurvivesTicksThatCameInABurstButNotARealPause) {
  std::vector<unsigned char> const frame = Frame(mvlink::kSynchronousPlay);
  size_t const half = frame.size() / 2;
  EXPECT_EQ(Feed(frame, 0, half), MorvuLinkReceiver::kByteWait);

  // Five ticks pulsed within a millisecond: the rest of the wait is asked for.
  StepMicros(1000);
  int const more = receiver->Received(0);
  EXPECT_GT(more, 0);
  EXPECT_LE(more, MorvuLinkReceiver::kByteWait);
  Feed(frame, half, frame.size());
  EXPECT_EQ(gDispatched, std::vector<int>{mvlink::kSynchronousPlay});

  // A pause of the full wait drops the frame; the next frame is whole.
  Feed(frame, 0, half);
  StepMicros(MorvuLinkReceiver::kPause);
  EXPECT_EQ(receiver->Received(0), MorvuLinkReceiver::kByteWait);
  std::vector<unsigned char> const next = Frame(mvlink::kSynchronousStop);
  Feed(next, 0, next.size());
  EXPECT_EQ(gDispatched, (std::vector<int>{mvlink::kSynchronousPlay, mvlink::kSynchronousStop}));
}

}  // namespace
