// The remote bus on a linked machine, on a real pseudo-terminal: a slave's
// keys answer the master, a soloing master hands keys and wheel to the
// soloed unit and shows that unit's surfaces.
#include <array>
#include <memory>

#include "rembus/RemoteBusLink.h"
#include "rembus/tests/RemoteBusFixture.h"

namespace remote_bus_link_test {

using rbustest::Event;
using rbustest::RemoteBusTest;

namespace {

struct Sent {
  int delta, average, total;
  bool operator==(Sent const& o) const {
    return delta == o.delta && average == o.average && total == o.total;
  }
};

// What the link was given, and the soloed unit's model.
struct FakeLink {
  RemoteBusLink::Role role = RemoteBusLink::kAlone;
  std::vector<std::pair<unsigned, unsigned>> buttons;
  std::vector<Sent> wheel;
  std::unique_ptr<LED> soloLed;
  std::unique_ptr<LCD> soloLcd;
  std::unique_ptr<TrackMeters> soloMeters;
  std::array<std::unique_ptr<LED>, RemoteBusLink::kUnits> units;
};
FakeLink* fake = nullptr;

RemoteBusLink const kHooks = [] {
  RemoteBusLink link;
  link.role = [] { return fake->role; };
  link.sendButton = [](unsigned type, unsigned button) { fake->buttons.push_back({type, button}); };
  link.sendWheel = [](signed char delta, signed char average, int total) {
    fake->wheel.push_back({delta, average, total});
  };
  link.soloLed = [] { return fake->soloLed.get(); };
  link.soloLcd = [] { return fake->soloLcd.get(); };
  link.soloMeters = [] { return fake->soloMeters.get(); };
  link.unitLed = [](int unit) { return fake->units[static_cast<size_t>(unit)].get(); };
  return link;
}();

class LinkedBusTest : public RemoteBusTest {
 protected:
  void SetUp() override {
    RemoteBusTest::SetUp();
    fake = &link;
    REMBUS_LinkHook(&kHooks);
    WheelDecoder::pairCount.store(0);
    WheelDecoder::pairDelta.store(0);
  }
  void TearDown() override {
    REMBUS_LinkHook(nullptr);
    fake = nullptr;
    RemoteBusTest::TearDown();
  }
  // A KP-4II key by its byte and bit, pressed for one cycle and released.
  void Tap(int byte, int bit) {
    panel->SetKey(0x90, byte, bit, true);
    Cycle();
    panel->SetKey(0x90, byte, bit, false);
    Cycle();
  }
  FakeLink link;
};

Event Press(unsigned code) { return {1, code, 0, 0, 0}; }
Event Release(unsigned code) { return {2, code, 0, 0, 0}; }

TEST_F(LinkedBusTest, SlaveKeysBecomeAnswersToTheMaster) {
  link.role = RemoteBusLink::kSlave;
  OpenPanel();
  Cycle();
  TakeEvents();
  struct Case {
    unsigned panelCode;  // a front-panel key, or 0 for the KP-4II key below
    int byte, bit;
    unsigned arrives;
  };
  Case const cases[] = {
      {58, 0, 0, 174},  // STOP (FP): LINK ACCEPT
      {59, 0, 0, 173},  // REWIND (FP): LINK NO
      {60, 0, 0, 172},  // FASTFWD (FP): LINK YES
      {61, 0, 0, 171},  // MENU/ESC (FP): LINK CANCEL
      {63, 0, 0, 173},  // DOWN: LINK NO
      {5, 0, 0, 5},     // track keys keep their meaning
      {0, 11, 3, 174},  // ENTER
      {0, 17, 2, 171},  // CANCEL
      {0, 19, 0, 82},   // REC SAFE
      {0, 19, 5, 103},  // SHIFT
      {0, 10, 6, 47},   // TRACK 47
      {0, 2, 2, 0},     // PLAY: nothing the master asks for
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.panelCode != 0 ? c.panelCode : static_cast<unsigned>(c.byte * 10 + c.bit));
    if (c.panelCode != 0) {
      ASSERT_TRUE(panel->Press(c.panelCode));
      Cycle();
      ASSERT_TRUE(panel->Release(c.panelCode));
      Cycle();
    } else {
      Tap(c.byte, c.bit);
    }
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{Press(c.arrives), Release(c.arrives)}));
  }
  // The slave's wheel moves nothing: the master's drives it.
  panel->Wheel(4);
  Cycle();
  Cycle();
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_TRUE(link.wheel.empty());
  EXPECT_TRUE(link.buttons.empty());
}

TEST_F(LinkedBusTest, SoloingMasterHandsKeysAndWheelToTheLink) {
  link.role = RemoteBusLink::kMasterSolo;
  OpenPanel();
  Cycle();
  TakeEvents();
  Tap(2, 2);  // PLAY
  ASSERT_TRUE(panel->Press(58));
  Cycle();
  EXPECT_EQ(link.buttons, (std::vector<std::pair<unsigned, unsigned>>{{1, 49}, {2, 49}, {1, 58}}));
  EXPECT_TRUE(TakeEvents().empty()) << "nothing is queued here";

  // Several remote answers come in one cycle; whatever the pairing, every
  // tick reaches the soloed unit once and the messages stop at rest.
  panel->Wheel(3);
  Cycle();
  panel->Wheel(3);
  Cycle();
  for (int i = 0; i < 8; ++i) Cycle();
  size_t const settled = link.wheel.size();
  ASSERT_GT(settled, 0u);
  EXPECT_EQ(link.wheel.back().delta, 0);
  EXPECT_EQ(link.wheel.back().average, 0);
  for (int i = 0; i < 4; ++i) Cycle();
  EXPECT_EQ(link.wheel.size(), settled);
  int sum = 0;
  for (Sent const& s : link.wheel) sum += s.delta;
  EXPECT_EQ(sum, 6);
  EXPECT_TRUE(TakeEvents().empty());
}

// Packet by packet: the link gets every second packet's sum, and one
// message more after the wheel stops.
TEST_F(LinkedBusTest, SoloWheelGoesOutInPairs) {
  link.role = RemoteBusLink::kMasterSolo;
  int32_t const window = MORVU_jogWheelFilter;
  MORVU_jogWheelFilter = 2;
  WheelDecoder wheel;
  int const total = WheelDecoder::tickCount.load();
  int32_t const jog = REMBUS_curWheel;
  struct Step {
    int ticks;
    bool sends;
    Sent sent;
  };
  // The average over two packets rounds half away from zero.
  Step const steps[] = {
      {3, true, {3, 2, total + 3}},
      {2, false, {}},
      {1, true, {3, 2, total + 6}},
      {0, false, {}},
      {0, true, {0, 0, total + 6}},
      {0, false, {}},
      {0, false, {}} /* nothing moves, nothing was sent moving */,
  };
  for (Step const& step : steps) {
    size_t const before = link.wheel.size();
    wheel.Wheel(step.ticks);
    ASSERT_EQ(link.wheel.size(), before + (step.sends ? 1 : 0)) << step.ticks;
    if (step.sends) {
      EXPECT_EQ(link.wheel.back(), step.sent);
    }
  }
  EXPECT_EQ(REMBUS_curWheel, jog) << "the local jog does not move";
  MORVU_jogWheelFilter = window;
}

TEST_F(LinkedBusTest, MasterTurningToSoloSendsTheWheelOnceAtRest) {
  link.role = RemoteBusLink::kMaster;
  OpenPanel();
  Cycle();
  Cycle();
  TakeEvents();
  Tap(2, 2);
  EXPECT_EQ(TakeEvents(), (std::vector<Event>{Press(49), Release(49)})) << "broadcast: local keys";
  link.role = RemoteBusLink::kMasterSolo;
  Cycle();
  ASSERT_EQ(link.wheel.size(), 1u) << "the soloed unit learns the wheel stands";
  EXPECT_EQ(link.wheel[0].delta, 0);
  Cycle();
  Cycle();
  EXPECT_EQ(link.wheel.size(), 1u);
}

TEST_F(LinkedBusTest, SoloingMasterShowsTheSoloedUnit) {
  link.soloLed = std::make_unique<LED>();
  link.soloLcd = std::make_unique<LCD>();
  link.soloMeters = std::make_unique<TrackMeters>();
  OpenPanel(0);
  display->Lcd()->WriteString(0, 0, "LOCAL", 0);
  display->Led()->ButtonLight(2, 1);
  link.soloLcd->WriteString(0, 0, "UNIT 2", 0);
  link.soloLed->ButtonLight(1, 1);
  link.soloMeters->Power(0, 7);
  link.role = RemoteBusLink::kMasterSolo;
  Cycle();
  EXPECT_EQ(panel->LcdLine(0), "UNIT 2          ");
  EXPECT_TRUE(panel->FrontPanelLamp(0, 0));
  EXPECT_FALSE(panel->FrontPanelLamp(0, 1));
  ASSERT_EQ(panel->Packets(0xC3), 1u) << "the unit's meters go as levels";
  EXPECT_EQ(panel->Packets(0xC4), 0u);
  EXPECT_EQ(panel->Packet(0xC3).at(0), 7);

  link.role = RemoteBusLink::kMaster;
  Cycle();
  EXPECT_EQ(panel->LcdLine(0), "LOCAL           ");
  EXPECT_TRUE(panel->FrontPanelLamp(0, 1));
  EXPECT_EQ(panel->Packets(0xC4), 1u);
}

TEST_F(LinkedBusTest, DetectingTheRemoteResetsTheUnitsLampImages) {
  int32_t const manly = MORVU_kp4ManlyFlag;
  MORVU_kp4ManlyFlag = 1;
  for (auto& unit : link.units) unit = std::make_unique<LED>();
  link.units[3]->ButtonLight(49, 1);
  OpenPanel(sim::Panel::kKp4KeyBytes);
  Cycle();
  EXPECT_EQ(MORVU_kp4ManlyFlag, 0);
  for (auto const& unit : link.units) EXPECT_EQ(unit->KP4Size(), LED::kKP4Size);
  EXPECT_EQ(link.units[3]->KP4Light(3 * 7 + 2), 1) << "PLAY at its KP-4 place";
  EXPECT_EQ(display->Led()->KP4Size(), LED::kKP4Size);
  Cycle();
  EXPECT_EQ(panel->Packet(0x91).size(), 9u);
  MORVU_kp4ManlyFlag = manly;
}

}  // namespace

}  // namespace remote_bus_link_test
