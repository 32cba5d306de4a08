// The screens on the master of a machine link with one slave: what the
// link task puts on the line when points are deleted or renumbered and when
// a slave's track is named, and what the slave makes of those frames. Both
// ends are the one link of the process, switched from master to slave.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/KeyScript.h"
#include "RTXCommPort.h"
#include "RTXQueue.h"
#include "dialog/edit/ChangeLocDialogs.h"
#include "dialog/edit/ProjectSettingsDialogs.h"
#include "tests/support/FramePort.h"
#include "link/MorvuLinkPacket.h"
#include "link/MorvuLinkTask.h"
#include "link/MorvuLinkTransmitter.h"
#include "model/LocatePoint.h"
#include "model/Song.h"

namespace linked_dialogs_test {

using namespace dialogtest;
using controltest::At;

namespace {

constexpr unsigned kEditLoc = 71;
constexpr unsigned kNameTrack = 416;

using linktest::FramePort;

class LinkedDialogsTest : public dialogtest::KeyScript<DialogTest> {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    link = std::make_unique<MorvuLinkTask>();
    tx = std::make_unique<MorvuLinkTransmitter>(&port);
    // The link on as a slave's switch does it, then the master's role
    // with unit 1 holding 24 tracks after this unit's own.
    int result = -1;
    WhileTicking([&] { result = controller->MorvuLinkFlag(1, 0); });
    ASSERT_EQ(result, 0);
    link->SelectMasterMode();
    link->SlaveActive(1, true);
    link->InsertActiveSlave(1);
    link->StoreNumLogicalTracksForSlave(1, 24);
    link->SetSlavesFirstTrack();
    Sent();
  }
  void TearDown() override {
    // The controller's tick calls the link (its quiet-period save waits for
    // the slaves): the dialogs and the controller go first.
    manager->PopDialogs(1 << 20);
    Settle();
    link->Polling(0);
    link->SelectIdleMode();
    StepTicks(10 * 291);
    delete manager;
    manager = nullptr;
    delete controller;
    controller = nullptr;
    tx.reset();
    link.reset();
    controltest::TransportTest::TearDown();
  }
  ::Song* Song() const { return controller->Song(); }
  std::vector<std::vector<unsigned char>> Sent() {
    RTXMessage m{};
    while (tx->Queue()->ReceiveMessage(m, -1) == 0) tx->Turn(MorvuLinkTransmitter::PacketOf(m));
    return port.Frames();
  }
  // A frame as the slave's link task carries it out; its result.
  int Execute(std::vector<unsigned char> const& frame) {
    MorvuLinkPacket received;
    for (size_t i = 0; i < frame.size(); ++i) received.Data()[i] = frame[i];
    int result = -99;
    WhileTicking([&] { result = link->ProcessPacket(received); });
    return result;
  }
  // The points as "id@seconds name" in time order.
  std::vector<std::string> Points() const {
    std::vector<std::string> out;
    for (int i = 0; i < Song()->NumPoints(); i++) {
      LocatePoint const* p = Song()->SortedPoint(i);
      out.push_back(std::to_string(p->ID()) + "@" +
                    std::to_string((p->SongOffset().Sample() - controltest::kZero) / 48000) + " " +
                    p->Name());
    }
    return out;
  }
  // What a frame of the locate list says: "clear" or "id@seconds name".
  static std::string Locate(std::vector<unsigned char> const& f) {
    if (f[1] == mvlink::kClearLocates) return "clear";
    if (f[1] != mvlink::kSetParameter || f[3] != 22) return "other";
    long long const at = static_cast<long long>(f[4] | f[5] << 8 | f[6] << 16) |
                         static_cast<long long>(f[7]) << 24 | static_cast<long long>(f[19]) << 32;
    std::string name(reinterpret_cast<char const*>(&f[9]), 10);
    name.resize(name.find('\0') != std::string::npos ? name.find('\0') : name.size());
    return std::to_string(static_cast<signed char>(f[8])) + "@" +
           std::to_string((at - controltest::kZero) / 48000) + " " + name;
  }
  // The frames, carried out on the slave after its points were lost.
  void OnTheSlave(std::vector<std::vector<unsigned char>> const& frames) {
    link->SelectSlaveMode();
    Song()->RemoveAllPoints();
    for (auto const& f : frames) EXPECT_EQ(Execute(f), 0) << Locate(f);
  }

  FramePort port;
  std::unique_ptr<MorvuLinkTask> link;
  std::unique_ptr<MorvuLinkTransmitter> tx;
};

}  // namespace

// A point marked or made on the master is marked on the slave too.
TEST_F(LinkedDialogsTest, MarkedAndNewPointsReachTheSlave) {
  controller->CurSample(At(8));
  Press(64);  // MARK LOC
  Release(64);
  ASSERT_NE(Song()->Point(1), nullptr);
  Key(kEditLoc);
  Pick('N');
  Key(Buttons::ENTER);  // at the start time
  ASSERT_NE(Song()->Point(2), nullptr);
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
  std::vector<std::string> const made = Points();
  auto const frames = Sent();
  std::vector<std::string> said;
  for (auto const& f : frames) said.push_back(Locate(f));
  // Sent as they were made: MARK LOC's first.
  EXPECT_EQ(said, (std::vector<std::string>{made[1], made[0]}));
  OnTheSlave(frames);
  EXPECT_EQ(Points(), made);
}

// Deleting a range sends the slaves the list that is left, emptied first
// and then point by point in time order; the slave ends with the same list.
TEST_F(LinkedDialogsTest, DeletedLocatePointsReachTheSlaveAsTheNewList) {
  controller->MarkPoint(At(5), 1, "INTRO");
  controller->MarkPoint(At(15), 2, "VERSE");
  controller->MarkPoint(At(25), 3, "CHORUS");
  controller->MarkIn(At(10));
  controller->MarkOut(At(20));
  Sent();
  Key(kEditLoc);
  Pick('D');
  Pick('R');
  Pick('Y');
  std::vector<std::string> const kept = Points();
  ASSERT_EQ(kept, (std::vector<std::string>{"1@5 INTRO", "-1@10 ", "-2@20 ", "3@25 CHORUS"}));
  auto const frames = Sent();
  std::vector<std::string> said;
  for (auto const& f : frames) said.push_back(Locate(f));
  std::vector<std::string> want{"clear"};
  want.insert(want.end(), kept.begin(), kept.end());
  EXPECT_EQ(said, want);

  OnTheSlave(frames);
  EXPECT_EQ(Points(), kept);
  EXPECT_EQ(controller->MarkIn(), At(10));
}

// Renumbering sends the points under their new numbers.
TEST_F(LinkedDialogsTest, RenumberedLocatePointsReachTheSlaveUnderTheirNewIds) {
  controller->MarkPoint(At(10), 7, "A");
  controller->MarkPoint(At(20), 3, "B");
  Sent();
  manager->PushDialog(new RenumberAllDialog(0));
  Settle();
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  auto const frames = Sent();
  std::vector<std::string> said;
  for (auto const& f : frames) said.push_back(Locate(f));
  EXPECT_EQ(said, (std::vector<std::string>{"clear", "1@10 A", "2@20 B"}));
  OnTheSlave(frames);
  EXPECT_EQ(Points(), (std::vector<std::string>{"1@10 A", "2@20 B"}));
}

// The master names every track of the link: one past its own goes to the
// slave that holds it, as that slave's first track, and the slave lights
// that track's edit lamp while it is chosen.
TEST_F(LinkedDialogsTest, NamingATrackBeyondTheMastersOwnNamesItOnTheSlave) {
  // The frames of one command, each as its data bytes.
  auto Of = [](std::vector<std::vector<unsigned char>> const& frames, int command) {
    std::vector<std::vector<unsigned char>> out;
    for (auto const& f : frames)
      if (f[1] == command) out.emplace_back(f.begin() + 3, f.end() - 1);
    return out;
  };
  using Bytes = std::vector<std::vector<unsigned char>>;
  int const own = controller->NumViewableTracks();
  Key(kNameTrack);
  auto* dialog = dynamic_cast<TrackNameDialog*>(manager->CurDialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->TrackCount(), own + 24);
  auto frames = Sent();
  EXPECT_EQ(Of(frames, mvlink::kTrackEditLights).front(), std::vector<unsigned char>{0});
  EXPECT_TRUE(Of(frames, mvlink::kTrackEditLightOn).empty()) << "a track of the master's own";

  std::string const number = std::to_string(own + 1);
  for (char c : number) Key(109u + static_cast<unsigned>(c - '0'));
  EXPECT_EQ(Of(Sent(), mvlink::kTrackEditLightOn), (Bytes{{1, 0}})) << "unit 1, its track 1";
  Key(Buttons::RIGHT);
  for (char c : std::string("BASS")) Key(Letter(c));
  Key(Buttons::ENTER);
  frames = Sent();
  auto const names = Of(frames, mvlink::kNameTrack);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0][0], 1) << "unit 1";
  EXPECT_EQ(names[0][1], 0) << "its first track";
  EXPECT_NE(std::string(names[0].begin() + 2, names[0].end()).find("bass"), std::string::npos);
  EXPECT_EQ(Of(frames, mvlink::kTrackEditLightOn), (Bytes{{1, 1}})) << "on to the next track";

  Key(Buttons::ENTER);  // on the number: done, the slaves' lamps their own again
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Of(Sent(), mvlink::kTrackEditLights).back(), std::vector<unsigned char>{1});
}

}  // namespace linked_dialogs_test
