// The sync processor card driver against the simulated card: boot of both
// generations, the FPGA load and its refusals, register shadows, machine-link
// wiring, the MADI card, and the interrupt thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Drivers/sync/ConfigureXilinx.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "platform/devfs/Drivers.h"
#include "platform/kernel/Clock.h"
#include "sim/spc/SyncCard.h"
#include "tests/support/SimCardMachine.h"

namespace sync_proc_interface_test {
using sim::spc::InstalledMadiCard;
using sim::spc::InstalledSyncCard;
using sim::spc::SyncCardConfig;

namespace {

std::mutex gIrqLock;
struct Irq {
  unsigned flags;
  unsigned long status;
  std::vector<unsigned char> data;
};
std::vector<Irq> gIrqs;

int RecordInterrupt(unsigned char flags, long long, unsigned long status, unsigned char* data) {
  std::lock_guard<std::mutex> lk(gIrqLock);
  gIrqs.push_back({flags, status, std::vector<unsigned char>(data, data + 10)});
  return 0;
}

class SyncCardTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(machine.Make("spc", 64)); }

  void TearDown() override {
    if (spc != nullptr) {
      spc->Shutdown();
      delete spc;
    }
    SyncProcInterface::SetInterruptHandler(nullptr);
    machine.Restore();
  }

  std::string Drivers() const { return machine.Drivers(); }

  // Installs the card and boots it; the initialisation status.
  int Boot(SyncCardConfig const& config) {
    EXPECT_EQ(sim::spc::InstallSyncCard(config), B_OK);
    spc = SyncProcInterface::Create();
    return spc->Initialize();
  }

  void Unboot() {
    spc->Shutdown();
    delete spc;
    spc = nullptr;
    sim::spc::RemoveSyncCard();
  }

  testsupport::SimCardMachine machine;
  SyncProcInterface* spc = nullptr;
};

int Count(std::vector<std::pair<uint32_t, uint8_t>> const& writes, uint32_t address) {
  int n = 0;
  for (auto const& w : writes) n += w.first == address;
  return n;
}

}  // namespace

TEST_F(SyncCardTest, FirstGenerationBootsFromTheFpgaImage) {
  ASSERT_EQ(Boot({}), 0);
  auto card = InstalledSyncCard();
  EXPECT_TRUE(card->Configured());
  EXPECT_EQ(spc->IsSPC_Installed(), SyncProcInterface::kSPC);
  EXPECT_EQ(spc->RuvipType(), 2);
  EXPECT_TRUE(spc->IsSMPTEIn_Installed() && spc->IsSMPTEOut_Installed() &&
              spc->IsMTCIn_Installed() && spc->IsBiPhaseInFree_Installed() &&
              spc->IsMIDIUART_Installed());
  EXPECT_FALSE(spc->IsMultiConfig_Enabled());
  EXPECT_TRUE(spc->IsSMPTEInFreewheel_Enabled());
  EXPECT_FALSE(spc->IsMTCInFreewheel_Enabled());
  // The interrupt thread logs its start on its own time.
  platform::Clock::Get().WaitIdle();
  for (char const* line :
       {"SPC: Found Sync Processor Card\n", "SPC: RUVIP type XC5215-6PQ208C\n", "XLNX: Loading '",
        "XLNX: Downloading 0040H words ...\n", "XLNX: Xilinx Chip is now configured.\n",
        "SPC: Starting SPCHandleInterrupt thread\n"})
    EXPECT_TRUE(Log()->Has(line)) << line;
  EXPECT_FALSE(Log()->Has("MADI"));
  // Freewheel on timecode, interrupt and frame pulse on, reset released; the
  // quad UART out of reset; the machine link in its MORVU1 configuration mode.
  struct {
    unsigned address;
    int value;
  } const expect[] = {{288, 0x63}, {289, 0x35}, {296, 0x0B}, {297, 0xA8}, {298, 0x0B},
                      {299, 0x68}, {300, 0x07}, {301, 0x80}, {302, 0x04}, {303, 0x59}};
  for (auto const& e : expect) {
    EXPECT_EQ(spc->Shadow(e.address), e.value) << e.address;
    EXPECT_EQ(card->Register(e.address), e.value) << e.address;
  }
  auto const writes = card->Writes();
  EXPECT_EQ(Count(writes, 304), 1024);  // the dual port cleared for the timecode reader
  // The stream goes out bit 0 first: after the fill bytes the preamble 20 is 04 on the wire.
  size_t i = 0;
  while (i < writes.size() && !(writes[i].first == 288 && writes[i].second != 0xFF)) ++i;
  ASSERT_LT(i, writes.size());
  EXPECT_EQ(writes[i].second, 0x04);
  EXPECT_EQ(writes[i - 1].second, 0xFF);
}

TEST_F(SyncCardTest, SecondGenerationNeedsNoLoadAndSitsLower) {
  ASSERT_EQ(Boot({.kind = 2}), 0);
  auto card = InstalledSyncCard();
  EXPECT_TRUE(Log()->Has("SPC: Found Sync Processor 2 Card (HN5)\n"));
  EXPECT_FALSE(Log()->Has("XLNX"));
  EXPECT_TRUE(spc->IsSMPTEIn_Installed());
  EXPECT_FALSE(spc->IsBiPhaseInFree_Installed());
  // 288 is address 0; the dual port above 4095 keeps its address.
  EXPECT_EQ(card->Register(0), spc->Shadow(288));
  EXPECT_EQ(card->Register(8), 0x4F);  // divider 2127 low byte
  EXPECT_EQ(card->Register(9), 0xA8);
  EXPECT_EQ(card->Register(13), 0x84);
  EXPECT_EQ(card->Register(14), 0xF2);  // pull-ups on, slave mode
  EXPECT_EQ(card->Register(15), 0x1F);
  auto writes = card->Writes();
  EXPECT_EQ(Count(writes, 4096), 1);
  EXPECT_EQ(Count(writes, 5119), 1);
  EXPECT_EQ(Count(writes, 304), 0);
  card->ClearWrites();
  spc->writeSPC(289, 7);
  spc->writeSPC(4100, 0);
  spc->EndOfChain();  // 302 (pull-ups) and 303 (terminations) only
  writes = card->Writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[0].first, 1u);
  EXPECT_EQ(writes[1].first, 4100u);
  for (size_t k = 2; k < writes.size(); ++k)
    EXPECT_TRUE(writes[k].first == 14 || writes[k].first == 15) << writes[k].first;
}

// Every refusal: the load's status, no chip configured, no feature claimed.
TEST_F(SyncCardTest, BadImagesAndChipsLeaveNothingConfigured) {
  std::vector<uint8_t> good = sim::spc::MakeRuvipImage(64);
  std::vector<uint8_t> shortCount = good;
  shortCount[0] = 65;  // one word more announced than the file holds
  std::vector<uint8_t> badPreamble = good;
  badPreamble[2] = 0x30;
  std::vector<uint8_t> huge = sim::spc::MakeRuvipImage(0x8100);  // cut by the load
  std::vector<uint8_t> const empty;
  std::vector<uint8_t> odd = good;
  odd.push_back(0xAB);  // a trailing odd byte is no word
  struct Case {
    char const* name;
    std::vector<uint8_t> const* image;  // null: no file
    int ruvip;
    int status;
    char const* log;
  } const cases[] = {
      {"missing", nullptr, 2, 23, "XLNX: Can't load"},
      {"empty", &empty, 2, 1, "XLNX: Can't load"},
      {"count", &shortCount, 2, 1, "XLNX: Invalid Xilinx word stream\n"},
      {"preamble", &badPreamble, 2, 1, "XLNX: !INIT is low during download, must be an error\n"},
      {"huge", &huge, 2, 1, "XLNX: Invalid Xilinx word stream\n"},
      {"no chip", &good, 3, 1, "SPC: RUVIP is not installed!\n"},
      {"old chip", &good, 1, 1, "SPC: RUVIP type XC5210-6PQ208C\n"},
      {"odd byte", &odd, 2, 0, "XLNX: Xilinx Chip is now configured.\n"},
  };
  for (auto const& c : cases) {
    std::filesystem::remove(Drivers() + "/ruvip.bin");
    if (c.image != nullptr) {
      ASSERT_TRUE(sim::spc::WriteFile(Drivers() + "/ruvip.bin", *c.image));
    }
    Log()->Clear();
    SyncCardConfig config;
    config.ruvipType = c.ruvip;
    EXPECT_EQ(Boot(config), c.status) << c.name;
    EXPECT_TRUE(Log()->Has(c.log)) << c.name << "\n" << Log()->Text();
    bool const ok = c.status == 0;
    EXPECT_EQ(InstalledSyncCard()->Configured(), ok) << c.name;
    EXPECT_EQ(spc->IsSMPTEIn_Installed() != 0, ok) << c.name;
    EXPECT_EQ(spc->IsMIDIUART_Installed() != 0, ok) << c.name;
    Unboot();
  }
}

// The FPGA load's settling times (PROG, fill bytes, INIT, DONE) pass at once
// on a card that follows each write at once; a card that needs them (as a
// real one does) gets every one in full.
TEST_F(SyncCardTest, TheFpgaLoadWaitsOnlyOnACardThatNeedsTheTime) {
  for (bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "settles at once" : "needs the time");
    ASSERT_EQ(sim::spc::InstallSyncCard({}), B_OK);
    InstalledSyncCard()->SettlesAtOnce(atOnce);
    spc = SyncProcInterface::Create();
    bigtime_t const t0 = platform::Clock::Get().Now();
    ASSERT_EQ(spc->Initialize(), 0);
    bigtime_t const took = platform::Clock::Get().Now() - t0;
    EXPECT_TRUE(InstalledSyncCard()->Configured());
    // 66 ms twice around PROG, 66 ms after each of eight fill bytes, 100 ms
    // after INIT and 33 ms before DONE is looked at.
    if (atOnce) {
      EXPECT_LT(took, 66000);
    } else {
      EXPECT_GE(took, 2 * 66000 + 8 * 66000 + 100000 + 33000);
    }
    Unboot();
  }
}

// The timecode freewheel's reset is held 15 ms on a card that needs it and
// released at once on one that follows each write at once; either way the
// reset ends released and the freewheel runs.
TEST_F(SyncCardTest, TheFreewheelResetIsHeldOnlyOnACardThatNeedsTheTime) {
  for (bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "settles at once" : "needs the time");
    ASSERT_EQ(Boot({}), 0);
    auto card = InstalledSyncCard();
    card->SettlesAtOnce(atOnce);
    card->ClearWrites();
    bigtime_t const t0 = platform::Clock::Get().Now();
    spc->RestartFreewheel(0, 0);
    bigtime_t const took = platform::Clock::Get().Now() - t0;
    if (atOnce) {
      EXPECT_LT(took, 15000);
    } else {
      EXPECT_GE(took, 15000);
    }
    std::vector<uint8_t> reset;
    for (auto const& w : card->Writes()) {
      if (w.first == 288) reset.push_back(w.second & 0x10);
    }
    ASSERT_FALSE(reset.empty());
    EXPECT_EQ(reset.front(), 0x10);
    EXPECT_EQ(reset.back(), 0);
    EXPECT_NE(spc->IsSMPTEInFreewheel_Enabled(), 0);
    Unboot();
  }
}

TEST_F(SyncCardTest, NoCardIsNoError) {
  ASSERT_EQ(Boot({.kind = 0}), 0);
  EXPECT_TRUE(Log()->Has("SPC: No SPC found\n"));
  EXPECT_EQ(spc->IsSPC_Installed(), 0);
  int channels = -1, rate = -1;
  EXPECT_EQ(spc->IsMADI_Installed(&channels, &rate), 0);
  EXPECT_EQ(channels, 0);
  EXPECT_EQ(rate, 48000);
  spc->SetSMPTEOut25RATE();  // writes fail in the driver and are ignored
  EXPECT_EQ(spc->Shadow(289), 0x10);
}

TEST(ConfigureXilinxTest, FixLengthRewritesTheLengthField) {
  std::vector<unsigned short> image(0x1001, 0);
  image[0] = 0x1000;
  ConfigureXilinx x(-1);  // no card: INIT reads low, so nothing is sent
  EXPECT_EQ(x.ProgramChip(image.data(), image.size()), 1);
  EXPECT_EQ(image[2], 0x0100);
  EXPECT_EQ(image[3], 0x10FF);
}

TEST_F(SyncCardTest, SettersChangeTheirBitsAndWriteTheWholeRegister) {
  SyncCardConfig config;
  config.ruvipType = 3;  // a card whose features are all off
  ASSERT_EQ(Boot(config), 1);
  auto card = InstalledSyncCard();
  card->ClearWrites();
  spc->ResetDualPort(1);  // no MTC input: nothing written
  spc->ResetDualPort(0);
  EXPECT_TRUE(card->Writes().empty());

  spc->SetTimeBuffered(1, 23, 45, 12);
  auto w = card->Writes();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0], std::make_pair(295u, uint8_t(1)));
  EXPECT_EQ(w[1], std::make_pair(294u, uint8_t(0x23)));
  EXPECT_EQ(w[2], std::make_pair(293u, uint8_t(0x45)));
  EXPECT_EQ(w[3], std::make_pair(292u, uint8_t(12)));
  spc->SetTimeBoundaryReset(0, 0, 0, 7);
  EXPECT_EQ(card->Register(291), 7);

  spc->SetSMPTEOut30RATE();
  spc->SetSMPTEOut29RATE();
  EXPECT_EQ((card->Register(289) >> 4) & 3, 2);
  spc->EnableMTCQFrameInterrupt();
  EXPECT_TRUE(spc->IsMTCQFrameInterrupt_Enabled());
  EXPECT_TRUE(Log()->Has("SPC: Enable MTC QFRAME Interrupts\n"));

  spc->SetMORVULinkTransTo_RxBD_TxAC();
  EXPECT_EQ(card->Register(302) & 7, 7);
  spc->SetMORVULinkTransToOff();
  EXPECT_EQ(card->Register(302) & 7, 0);
  spc->SetMORVULinkTxUartADriversToOff();
  EXPECT_EQ(card->Register(297) & 0xC0, 0x40);
  spc->SetMORVULinkTxUartADriversToOn();
  EXPECT_EQ(card->Register(297) & 0xC0, 0x40);
  spc->SetMORVULinkTxUartADriversToAuto();
  EXPECT_EQ(card->Register(297) & 0xC0, 0x80);
  spc->DisableMORVULinkAutoTxUartAPipeline();
  spc->DisableMORVULinkAutoTxUartBPipeline();
  uint8_t const high297 = card->Register(297) & 0xF0;
  spc->SetMORVULinkAutoTX(2059);
  EXPECT_EQ(card->Register(296), 0x0B);
  EXPECT_EQ(card->Register(297) & 0x0F, 8);
  EXPECT_EQ(card->Register(297) & 0xD0, high297 & 0xD0);
  EXPECT_TRUE(card->Register(297) & 0x20);
  EXPECT_TRUE(card->Register(299) & 0x20);

  spc->SetFreewheelSource(2);
  spc->SetFreewheelType(2);
  EXPECT_EQ(card->Register(288) & 0x0F, 0x0E);
  spc->SetFreewheelType(9);  // unknown: nothing changes
  EXPECT_EQ(card->Register(288) & 0x0F, 0x0E);
  spc->SetSonyPins3and8toOutput();
  EXPECT_TRUE(card->Register(303) & 0x20);
}

// The chain table: routing code, wiring bits of 303 and UART B's drivers.
TEST_F(SyncCardTest, MachineLinkWiringModes) {
  ASSERT_EQ(Boot({}), 0);
  auto card = InstalledSyncCard();
  using M = void (SyncProcInterface::*)();
  struct Case {
    char const* name;
    M mode;
    int route;     // 302 bits 0-2
    int wiring;    // 303 bits 0-3 and 6
    int bDrivers;  // 299 bits 6-7
  } const cases[] = {
      {"config1", &SyncProcInterface::SetMORVULinkToConfigurationForMORVU1, 4, 0x49, 0x40},
      {"master1", &SyncProcInterface::SetMORVULinkToMasterForMORVU1, 7, 0x49, 0x40},
      {"slave1", &SyncProcInterface::SetMORVULinkToSlaveForMORVU1, 4, 0x49, 0x40},
      {"config", &SyncProcInterface::SetMORVULinkToConfiguration, 6, 0x4F, 0x80},
      {"master first", &SyncProcInterface::SetMORVULinkToMasterFirstInChain, 6, 0x4F, 0x80},
      {"master middle", &SyncProcInterface::SetMORVULinkToMasterMiddleOfChain, 7, 0x00, 0x40},
      {"master last", &SyncProcInterface::SetMORVULinkToMasterLastInChain, 7, 0x4F, 0x80},
      {"slave first", &SyncProcInterface::SetMORVULinkToSlaveFirstInChain, 4, 0x4F, 0x80},
      {"slave middle", &SyncProcInterface::SetMORVULinkToSlaveMiddleOfChain, 4, 0x00, 0x40},
      {"slave last", &SyncProcInterface::SetMORVULinkToSlaveLastInChain, 6, 0x4F, 0x80},
  };
  for (auto const& c : cases) {
    // Through a local: GCC's alignment check misreads a member-function
    // pointer called on a member of the fixture.
    SyncProcInterface* const target = spc;
    (target->*c.mode)();
    EXPECT_EQ(card->Register(302) & 7, c.route) << c.name;
    EXPECT_EQ(card->Register(303) & 0x4F, c.wiring) << c.name;
    EXPECT_EQ(card->Register(299) & 0xC0, c.bDrivers) << c.name;
    EXPECT_EQ(card->Register(297) & 0xC0, 0x80) << c.name;  // UART A always automatic
    EXPECT_EQ(card->Register(296), 0x0B) << c.name;
  }
  MORVU_mvlinkFastFlag = 1;
  spc->SetMORVULinkAutoTX();
  MORVU_mvlinkFastFlag = 0;
  EXPECT_EQ(card->Register(296), 1425 & 0xFF);
}

TEST_F(SyncCardTest, MadiCardSettingsAndFirmware) {
  SyncCardConfig config;
  config.madi = true;
  ASSERT_EQ(Boot(config), 0);
  auto madi = InstalledMadiCard();
  EXPECT_TRUE(Log()->Has("SPC: Found MADI Card (Type: 05h Version: 1.02.03)\n"));
  int channels = 0, maxRate = 0;
  EXPECT_EQ(spc->IsMADI_Installed(&channels, &maxRate), 1);
  EXPECT_EQ(channels, 24);
  EXPECT_EQ(maxRate, 96000);
  EXPECT_EQ(madi->Register(8), (1u << 0) | (1u << 18));  // written at boot from the shadow

  struct {
    unsigned long set, bits, back;
  } const rates[] = {{32000, 0xC0, 32000}, {44100, 0x40, 44100}, {44056, 0x40, 44100},
                     {48000, 0x80, 48000}, {47952, 0x80, 48000}, {96000, 0x00, 0}};
  for (auto const& r : rates) {
    spc->SetMADISampleRate(r.set);
    EXPECT_EQ(madi->Register(8) & 0xC0, r.bits) << r.set;
    unsigned long back = 1;
    spc->GetMADISampleRate(&back);
    EXPECT_EQ(back, r.back) << r.set;
  }
  for (int code : {0, 1, 2, 3, 7}) {
    spc->SetMADIEmphasis(code);
    int back = -1;
    spc->GetMADIEmphasis(&back);
    EXPECT_EQ(back, code > 3 ? 3 : code) << code;
  }
  EXPECT_EQ(madi->Register(8) & 0x00040001u, 0x00040001u);  // kept through every change
  spc->SetMADI96kHz(1, 1);
  EXPECT_EQ(madi->Register(0) & 0x30003u, 0x30003u);
  spc->SetMADIUserStatusChannel(70);
  EXPECT_EQ((madi->Register(0) >> 18) & 0x3F, 6u);
  EXPECT_EQ(madi->Register(0) & 0x30003u, 0x30003u);
  spc->SetMADI96kHz(0, 1);
  EXPECT_EQ(madi->Register(0) & 0x30003u, 0u);
  spc->EnableMADIOut();
  spc->EnableMADIIn();
  EXPECT_EQ(madi->Register(0) & 0x01000100u, 0x01000100u);
  spc->SetMADIInterlace(1, 1);
  spc->SetMADIOpticalIO(1);
  EXPECT_EQ(madi->Register(1), 7u);

  // Firmware: a good image loads and reads back; a bad one is refused and
  // the running code stays.
  std::vector<uint8_t> const image = sim::spc::MakeMadiImage(100);
  ASSERT_TRUE(sim::spc::WriteFile(Drivers() + "/madi.bin.1.2.3", image));
  EXPECT_EQ(spc->ProgramMADICard("madi.bin.1.2.3"), 0);
  EXPECT_EQ(spc->ProgramMADIStatus(), 100);
  EXPECT_EQ(madi->Code().size(), image.size() / 4);
  EXPECT_EQ(spc->ReadMADIData("readback.bin", image.size()), 0);
  std::ifstream in(Drivers() + "/readback.bin", std::ios::binary);
  std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back, image);

  std::vector<uint8_t> bad = image;
  bad[0] ^= 1;
  ASSERT_TRUE(sim::spc::WriteFile(Drivers() + "/madi.bin.9.9.9", bad));
  EXPECT_NE(spc->ProgramMADICard("madi.bin.9.9.9"), 0);
  EXPECT_TRUE(Log()->Has("MADI: Error loading code (rc = "));
  EXPECT_EQ(spc->ProgramMADIStatus(), static_cast<int>(sim::spc::MadiCard::kBadMagic));
  EXPECT_EQ(madi->Code().size(), image.size() / 4);
  std::vector<uint8_t> badSum = image;
  badSum.back() ^= 1;
  ASSERT_TRUE(sim::spc::WriteFile(Drivers() + "/madi.bin.9.9.8", badSum));
  EXPECT_NE(spc->ProgramMADICard("madi.bin.9.9.8"), 0);
  EXPECT_EQ(spc->ProgramMADIStatus(), static_cast<int>(sim::spc::MadiCard::kBadChecksum));
  EXPECT_EQ(spc->ProgramMADICard("madi.bin.0.0.0"), 23);  // no such file
}

TEST_F(SyncCardTest, InterruptThreadHandsFramesOnAndEndsOnShutdown) {
  SyncProcInterface::SetInterruptHandler(&RecordInterrupt);
  {
    std::lock_guard<std::mutex> lk(gIrqLock);
    gIrqs.clear();
  }
  ASSERT_EQ(Boot({}), 0);
  auto card = InstalledSyncCard();
  ASSERT_TRUE(card->FeedTimecodeFrame(1, 2, 3, 4, true, false));
  ASSERT_TRUE(card->FeedTimecodeFrame(23, 59, 58, 27, false, true));
  uint8_t const raw[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  card->RaiseInterrupt(0x40, 0, raw);
  while (card->PendingInterrupts() != 0) platform::Clock::Get().WaitIdle();
  platform::Clock::Get().WaitIdle();
  std::vector<Irq> got;
  {
    std::lock_guard<std::mutex> lk(gIrqLock);
    got = gIrqs;
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].flags, 0x20u);
  EXPECT_EQ(got[0].status & 0x07, 0x03u);                          // valid, forward
  EXPECT_EQ((got[0].status >> 3) & 1, (got[0].status >> 11) & 1);  // both banks agree
  EXPECT_EQ(got[0].data, (std::vector<unsigned char>{4, 0, 3, 0, 2, 0, 1, 0, 0xFC, 0xBF}));
  EXPECT_EQ(got[1].status & 0x07, 0x01u);  // valid, reverse
  EXPECT_EQ(got[1].data, (std::vector<unsigned char>{2, 3, 5, 9, 5, 8, 6, 7, 0xBF, 0xFC}));
  EXPECT_EQ(got[2].flags, 0x40u);
  spc->Shutdown();
  EXPECT_TRUE(Log()->Has("SPC: Exiting SPCHandleInterrupt thread\n"));
  EXPECT_TRUE(Log()->Has("SPC: Driver closed\n"));
  // With the timecode interrupt off the card raises nothing.
  spc->DisableSMPTEInInterrupt();
  delete spc;
  spc = nullptr;
}

// The raw wait: at most 100 ms without an interrupt, and a close ends it.
TEST_F(SyncCardTest, InterruptWaitTimesOutAndFailsOnClose) {
  ASSERT_EQ(sim::spc::InstallSyncCard({}), B_OK);
  int fd = dev_open(sim::spc::SyncCard::kSpcPath, O_RDWR);
  ASSERT_GE(fd, 0);
  uint32_t w[6];
  bigtime_t const t0 = platform::Clock::Get().Now();
  EXPECT_EQ(dev_ioctl(fd, 18, w, sizeof w), B_TIMED_OUT);
  EXPECT_EQ(platform::Clock::Get().Now() - t0, 100000);
  EXPECT_EQ(w[0], 0u);
  EXPECT_FALSE(InstalledSyncCard()->FeedTimecodeFrame(0, 0, 0, 0, true, false));  // interrupt off
  EXPECT_EQ(dev_ioctl(fd, 18, w, 8), B_BAD_VALUE);  // too short for the six words

  platform::Clock::Get().SetAutoAdvance(false);  // only the close can end the wait now
  std::atomic<status_t> st{B_OK};
  std::thread waiter([&] {
    uint32_t v[6];
    st = dev_ioctl(fd, 18, v, sizeof v);
  });
  dev_close(fd);
  waiter.join();
  EXPECT_NE(st.load(), B_OK);
  EXPECT_NE(st.load(), B_TIMED_OUT);
}

}  // namespace sync_proc_interface_test
