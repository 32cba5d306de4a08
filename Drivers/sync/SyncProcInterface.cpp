// The sync processor card: timecode reader and generator with its freewheel.
#include "Drivers/sync/SyncProcInterface.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Drivers/sync/ConfigureXilinx.h"
#include "Drivers/uart/RTXUART.h"
#include "RTXCommPort.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXDriver.h"
#include "RTXSystem.h"
#include "RTXTask.h"

// The constructor points this at the newest object, and the destructor clears it only if it still
// points at the dying one. It owns nothing.
SyncProcInterface* theSPC = nullptr;
// Read where the link's transmit divider is chosen, and there just for a card that is not an HN5.
// A change takes effect at the next link mode call, not at once.
int32_t MORVU_mvlinkFastFlag = 0;

namespace {

constexpr char const* kSpcPath = "/dev/misc/morvu/spc/1";
constexpr char const* kHn5Path = "/dev/misc/morvu/hn5/1";
constexpr char const* kMadiPath = "/dev/misc/morvu/madi/1";
// Serves twice: as the size limit handed to the file loader and as the bound for the image
// together with its count word.
constexpr unsigned long kMaxMadiImage = 0x800000;

// Shared by the whole program rather than held per object. It is atomic because a caller stores it
// while the interrupt thread loads it afresh for each event.
std::atomic<SyncProcInterface::InterruptHandler> M_interruptHandler{nullptr};
std::atomic<bool> M_quitInterrupts{false};

// Packs two decimal digits into one byte: 59 becomes 5 << 4 | 9 = 0x59. The argument has to be 0
// to 99, since from 100 on the tens no longer fit a decimal digit.
uint8_t Bcd(unsigned char v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

}  // namespace

// A null handler is allowed: events are then fetched from the card and dropped. After a swap the
// old handler may still be finishing a call on the interrupt thread.
void SyncProcInterface::SetInterruptHandler(InterruptHandler handler) {
  M_interruptHandler.store(handler);
}

SyncProcInterface* SyncProcInterface::Create() { return new SyncProcInterface(); }

SyncProcInterface::SyncProcInterface() { theSPC = this; }

SyncProcInterface::~SyncProcInterface() {
  if (theSPC == this) theSPC = nullptr;
}

// ---- life ---------------------------------------------------------------------------

int SyncProcInterface::Initialize() {
  // The MADI card is optional and independent of the sync card. When it is absent the handle
  // becomes -1 and the search goes on.
  madiHandle = RTXDriver::Open(kMadiPath, 2);
  if (madiHandle < 0) {
    madiHandle = -1;
  } else {
    // The version word carries the type in its top byte and three version parts below: 0x02010305
    // prints as type 02h, version 1.03.05. A failed read prints zeros.
    unsigned long v = 0;
    GetMADIVersion(&v);
    Printf("SPC: Found MADI Card (Type: %02xh Version: %d.%02d.%02d)\n",
           static_cast<unsigned>((v >> 24) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
           static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
  }
  // The HN5 is tried first and the SPC only if that open fails. kind has to be set before the boot
  // below, because RestartFreewheel claims no freewheel while it is kNone.
  cardHandle = RTXDriver::Open(kHn5Path, 2);
  if (cardHandle >= 0) {
    kind = kHN5;
    Printf("SPC: Found Sync Processor 2 Card (HN5)\n");
  } else {
    cardHandle = RTXDriver::Open(kSpcPath, 2);
    if (cardHandle >= 0) {
      kind = kSPC;
      Printf("SPC: Found Sync Processor Card\n");
    } else {
      cardHandle = -1;
      Printf("SPC: No SPC found\n");
      // Having no card counts as success: no thread is started, nothing is booted and no ports are
      // installed. PortService and ReceiveNotice then answer -1.
      return 0;
    }
  }
  // Shutdown leaves this flag true, so without the reset a thread started by a later Initialize
  // would leave its loop at once.
  M_quitInterrupts.store(false);
  // The handle travels by value inside the pointer argument, so the thread works on its own copy
  // and does not read the object.
  thread = new RTXSimpleThread(&SyncProcInterface::SPCHandleInterrupt, "SPCHandleInterrupt", 110,
                               reinterpret_cast<void*>(static_cast<intptr_t>(cardHandle)));
  thread->Start();
  // If the boot fails, its status is returned with the interrupt thread still running and the
  // ports not installed. Shutdown ends the thread.
  int st = BootSyncProcessor(1, 1);
  if (st != 0) return st;
  // Ports come last because their UARTs are reached through the booted card. On an SPC the boot
  // also holds the quad UART in reset and then releases it.
  for (int port = 4; port <= 7; ++port)
    RTXCommPort::InstallPort(port,
                             HN5() ? &RTXBufferedPort::NewBuffered : &RTX16550Port::New16550Fast);
  return 0;
}

// The thread goes before the handles because it waits on the card handle. Pointers and handles are
// reset on the way, so a second call finds nothing to stop or close.
void SyncProcInterface::Shutdown() {
  if (thread != nullptr) {
    thread->Stop();
    M_quitInterrupts.store(true);
    delete thread;  // resumes it and waits: its card wait returns within 100 ms
    thread = nullptr;
  }
  if (cardHandle >= 0) RTXDriver::Close(cardHandle);
  if (madiHandle >= 0) RTXDriver::Close(madiHandle);
  cardHandle = -1;
  madiHandle = -1;
  Printf("SPC: Driver closed\n");
}

// Thread body: each pass waits in the driver for one event and passes it to the handler on this
// thread. The time is built from two words, w[2] high and w[1] low: w[2] = 1 and w[1] = 5 give
// 4294967301. The data pointer handed over refers to the local w, so it is valid only during the
// call.
long SyncProcInterface::SPCHandleInterrupt(void* arg) {
  int const handle = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  Printf("SPC: Starting SPCHandleInterrupt thread\n");
  while (!M_quitInterrupts.load()) {
    uint32_t w[6] = {};
    int st = RTXDriver::Control(handle, 18, w, sizeof w);
    // This test has to precede the error test: the timeout is itself a negative status and would
    // otherwise end the thread in the first quiet period. The next pass rereads the quit flag.
    if (st == B_TIMED_OUT) continue;
    if (st < 0) break;  // the card was closed
    InterruptHandler handler = M_interruptHandler.load();
    long long const time = static_cast<long long>((uint64_t(w[2]) << 32) | w[1]);
    if (handler != nullptr)
      handler(static_cast<unsigned char>(w[0]), time, w[5] >> 16,
              reinterpret_cast<unsigned char*>(&w[3]));
  }
  Printf("SPC: Exiting SPCHandleInterrupt thread\n");
  return 0;
}

// Brings the card to its start state and returns 0 on success. An HN5 needs no image and ignores
// both arguments. An SPC must report a usable RUVIP type and then goes through LoadConfiguration.
int SyncProcInterface::BootSyncProcessor(int configuration, int load) {
  int st = 0;
  if (HN5()) {
    InitializeAllInternalRegisters();
    smpteIn = smpteOut = mtcIn = midiUart = config1 = config2 = quadUart = 1;
    biphaseIn = cleared1 = cleared2 = multiConfig = 0;
    InitializeAllSPCRegisters();
    RestartFreewheel(0, 0);
  } else {
    // The mask keeps the type within 0 to 3, which makes it a valid index into the four messages.
    ruvipType = readSPC(311) & 3;
    static char const* const kTypes[4] = {
        "SPC: Undefined RUVIP Type\n", "SPC: RUVIP type XC5210-6PQ208C\n",
        "SPC: RUVIP type XC5215-6PQ208C\n", "SPC: RUVIP is not installed!\n"};
    Printf("%s", kTypes[ruvipType]);
    InitializeAllInternalRegisters();
    // Any type but 2 ends the boot here with 1, before the machine link is set up, and Initialize
    // passes that on.
    if (ruvipType != 2) return 1;
    st = LoadConfiguration(configuration, load);
  }
  // Runs even when LoadConfiguration failed, whose status is still what the caller gets.
  SetMORVULinkToConfigurationForMORVU1();
  return st;
}

// Configurations 1 and 2 are treated alike; another number returns 0 and changes nothing. With
// load 0 the programming is skipped, but registers, freewheel and quad UART are still set up
// again.
int SyncProcInterface::LoadConfiguration(int configuration, int load) {
  if (configuration != 1 && configuration != 2) return 0;
  // Only a quad UART already in service is put into reset. The flags are then cleared before
  // programming, so a failed load leaves them at 0 and ResetDualPort skips the SPC's memory.
  if (quadUart) EnableQuadUartReset();
  smpteIn = smpteOut = mtcIn = biphaseIn = midiUart = config1 = config2 = cleared1 = cleared2 =
      multiConfig = quadUart = 0;
  int st = 0;
  if (load) {
    ConfigureXilinx xilinx(cardHandle);
    st = xilinx.ProgramXilinx("ruvip.bin", 319, 288, 319, 319);
  }
  if (st == 0) {
    smpteIn = smpteOut = mtcIn = biphaseIn = midiUart = config1 = config2 = quadUart = 1;
    cleared1 = cleared2 = 0;
    InitializeAllSPCRegisters();
    RestartFreewheel(0, 0);
    // The reset is asserted, written a second time with the same value, and then released. The
    // release clears bit 7 of the wiring shadow, which starts set on an SPC (0x90) and so keeps
    // the UART in reset until this point.
    EnableQuadUartReset();
    EnableQuadUartReset();
    DisableQuadUartReset();
    readSPC(291);
  }
  return st;
}

// Fills the shadows only and sends nothing, so InitializeAllSPCRegisters has to follow. Read
// through the setters below, 0x33 is source 0 with reset held and SMPTFRM on, and 0x35 is muted,
// forward, at the 30 rate.
void SyncProcInterface::InitializeAllInternalRegisters() {
  freewheelControl = 0x33;
  smpteOutControl = 0x35;
  autoTx[0] = 0xFF;
  autoTx[1] = 0x40;
  autoTx[2] = 0xFF;
  autoTx[3] = 0x40;
  midiControl = 0x07;
  midiDivider = HN5() ? 0x84 : 0x80;
  transceiver = HN5() ? 0xF3 : 0x00;
  wiring = HN5() ? 0x1F : 0x90;
  std::memset(madi, 0, sizeof madi);
  madi[8] = (1u << 0) | (1u << 18);
}

// Sends the shadows to the card. Addresses 296 to 303 all have one, so ShadowOf cannot return null
// in the loop. The result is the status of the last MADI write alone, and both callers here ignore
// it.
int SyncProcInterface::InitializeAllSPCRegisters() {
  writeSPC(288, freewheelControl);
  writeSPC(289, smpteOutControl);
  SetTimeBoundaryReset(0, 0, 0, 0);
  for (unsigned a = 296; a <= 303; ++a) writeSPC(a, static_cast<unsigned char>(*ShadowOf(a)));
  int st = 0;
  for (int r = 0; r < 14; ++r) st = WriteMADI(r, static_cast<int>(madi[r]));
  return st;
}

// ---- register access --------------------------------------------------------------

int SyncProcInterface::readSPC(unsigned address) {
  // Callers use the SPC's numbers on either card. An HN5 counts its registers from 0, so 288
  // becomes 0 and 303 becomes 15. Addresses from 4096 up are its dual port memory and pass
  // unchanged, and a register address below 288 would wrap.
  if (HN5() && address <= 4095) address -= 288;
  int v = 0;
  ReadSPC(static_cast<int>(address), &v);
  return v;
}

int SyncProcInterface::writeSPC(unsigned address, unsigned char value) {
  if (HN5() && address <= 4095) address -= 288;
  return WriteSPC(static_cast<int>(address), value);
}

// Takes an address already translated by readSPC. The driver puts its answer in the first word,
// over the address. A failure gives 0 in value, so only the returned status tells it from a
// register that holds 0.
int SyncProcInterface::ReadSPC(int address, int* value) {
  uint32_t w[2] = {static_cast<uint32_t>(address), 0};
  int st = RTXDriver::Control(cardHandle, 16, w, sizeof w);
  *value = st < 0 ? 0 : static_cast<int>(w[0] & 0xFF);
  Printf("***ReadSPC: addr = %x, value = %x\n", address, *value);
  return st;
}

int SyncProcInterface::WriteSPC(int address, int value) {
  uint32_t w[2] = {static_cast<uint32_t>(address), static_cast<uint32_t>(value & 0xFF)};
  return RTXDriver::Control(cardHandle, 17, w, sizeof w);
}

// Finds the remembered value of a register. Null means no shadow is kept, as for the time
// registers 291 to 295, the dual port register 304 and the type register 311.
uint8_t* SyncProcInterface::ShadowOf(unsigned address) {
  switch (address) {
    case 288: return &freewheelControl;
    case 289: return &smpteOutControl;
    case 296:
    case 297:
    case 298:
    case 299: return &autoTx[address - 296];
    case 300: return &midiControl;
    case 301: return &midiDivider;
    case 302: return &transceiver;
    case 303: return &wiring;
    default: return nullptr;
  }
}

// Gives -1 for a register without a shadow, which cannot be confused with a stored 0 to 255. The
// cast only lets ShadowOf be shared; nothing is changed.
int SyncProcInterface::Shadow(unsigned address) const {
  uint8_t* p = const_cast<SyncProcInterface*>(this)->ShadowOf(address);
  return p != nullptr ? *p : -1;
}

unsigned long SyncProcInterface::MadiShadow(int reg) const {
  return reg >= 0 && reg < 14 ? madi[reg] : 0;
}

// Changes some bits and keeps the others by working on the shadow, without reading the card.
// Clearing comes before setting, so a bit named in both masks ends up set: 0x35 with clear 0x30
// and set 0x10 gives 0x05, then 0x15. The address must be one that ShadowOf knows. The shadow
// changes even if the write fails.
void SyncProcInterface::Update(unsigned address, uint8_t clear, uint8_t set) {
  uint8_t* p = ShadowOf(address);
  *p = static_cast<uint8_t>((*p & ~clear) | set);
  writeSPC(address, *p);
}

// ---- freewheel ----------------------------------------------------------------------

void SyncProcInterface::SetFreewheelSource(int s) {
  // The field does not follow the argument's numbering: source 0 writes 3, source 2 writes 2, and
  // 1 or anything else writes 0.
  Update(288, 0x03, s == 0 ? 3 : s == 2 ? 2 : 0);
}

// Type 2 is type 1 with fast start added. Fast start is written in each case so that it cannot
// linger from an earlier type. An unknown type leaves both bits as they were.
void SyncProcInterface::SetFreewheelType(int t) {
  if (t == 0) {
    Update(288, 0x04, 0);
    DisableFastStart();
  } else if (t == 1) {
    Update(288, 0, 0x04);
    DisableFastStart();
  } else if (t == 2) {
    Update(288, 0, 0x04);
    EnableFastStart();
  }
}

void SyncProcInterface::EnableFastStart() { Update(288, 0, 0x08); }
void SyncProcInterface::DisableFastStart() { Update(288, 0x08, 0); }
void SyncProcInterface::EnableFreewheelReset() { Update(288, 0, 0x10); }
void SyncProcInterface::DisableFreewheelReset() { Update(288, 0x10, 0); }
void SyncProcInterface::EnableSMPTFRM() { Update(288, 0, 0x20); }
void SyncProcInterface::DisableSMPTFRM() { Update(288, 0x20, 0); }
void SyncProcInterface::EnableSMPTEInInterrupt() { Update(288, 0, 0x40); }
void SyncProcInterface::DisableSMPTEInInterrupt() { Update(288, 0x40, 0); }

// Works on the MIDI FRM field in register 300, not on the SMPTFRM bit in 288. The field goes to 2
// and then 3, so it always ends disabled, whatever it was before.
void SyncProcInterface::ToggleSMPTFRM() {
  SetMIDIFRMtoForcedLow();
  SetMIDIFRMtoDisabled();
}

// Changes the freewheel's source while its reset is held. Interrupts and frame signals go off
// first, and only those of the new source come back on before the release. The caller is blocked
// for the length of the reset.
void SyncProcInterface::RestartFreewheel(int source, int type) {
  EnableFreewheelReset();
  DisableSMPTEInInterrupt();
  DisableMIDIStatusInterrupt();
  DisableSMPTFRM();
  SetMIDIFRMtoDisabled();
  // Clearing all three first means that at most one is set afterwards. With no card, or with a
  // source other than 0 to 2, none is.
  smpteFreewheel = mtcFreewheel = biphaseFreewheel = 0;
  SetFreewheelSource(source);
  SetFreewheelType(type);
  ResetDualPort(source);
  // Without a card nothing freewheels: claiming it would let a sync
  // selection report success on hardware that is not there.
  if (kind != kNone && source == 0) {
    EnableSMPTFRM();
    EnableSMPTEInInterrupt();
    smpteFreewheel = 1;
  } else if (kind != kNone && source == 1) {
    SetMIDIFRMtoDisabled();
    UseMTCForMIDIFRM();
    DisableMIDIStatusInterrupt();
    mtcFreewheel = 1;
  } else if (kind != kNone && source == 2) {
    biphaseFreewheel = 1;
  }
  // The reset is held 15 ms; a card that follows each write at once has
  // restarted its freewheel already.
  if (!RTXDriver::SettlesAtOnce(cardHandle)) {
    // Time counts microseconds: the loop goes on through 14999 and ends at 15000 or later.
    // Sleeping in 1 ms steps leaves the processor to other threads.
    int64_t const start = RTXSystem::Time();
    while (RTXSystem::Time() - start <= 14999) RTXTask::Sleepus(1000);
  }
  DisableFreewheelReset();
}

// Clears 1024 bytes in either case. The HN5 has them at addresses 4096 to 5119, while the SPC
// takes them one after another through register 304.
void SyncProcInterface::ResetDualPort(int source) {
  if (HN5()) {
    for (unsigned a = 4096; a <= 5119; ++a) writeSPC(a, 0);
    return;
  }
  // Any source but 0, biphase included, is judged by the MTC reader's flag. The HN5 branch above
  // does not look at the source at all.
  bool const installed = source == 0 ? smpteIn != 0 : mtcIn != 0;
  if (!installed) return;
  for (int i = 0; i < 1024; ++i) writeSPC(304, 0);
}

// ---- SMPTE out ----------------------------------------------------------------------

void SyncProcInterface::EnableSMPTEOutMUTE() { Update(289, 0, 0x01); }
void SyncProcInterface::DisableSMPTEOutMUTE() { Update(289, 0x01, 0); }
void SyncProcInterface::EnableSMPTEOutSTATIC() { Update(289, 0, 0x02); }
void SyncProcInterface::DisableSMPTEOutSTATIC() { Update(289, 0x02, 0); }
void SyncProcInterface::SetSMPTEOutFWD() { Update(289, 0, 0x04); }
void SyncProcInterface::SetSMPTEOutREV() { Update(289, 0x04, 0); }
void SyncProcInterface::SetSMPTEOutCOLOR() { Update(289, 0, 0x08); }
void SyncProcInterface::ResetSMPTEOutCOLOR() { Update(289, 0x08, 0); }
// The rate is a two-bit field in bits 4 and 5, counting 0 to 3 for 24, 25, 29 and 30. Each setter
// clears both bits first; otherwise going from 30 to 25 would leave 30 in place.
void SyncProcInterface::SetSMPTEOut24RATE() { Update(289, 0x30, 0x00); }
void SyncProcInterface::SetSMPTEOut25RATE() { Update(289, 0x30, 0x10); }
void SyncProcInterface::SetSMPTEOut29RATE() { Update(289, 0x30, 0x20); }
void SyncProcInterface::SetSMPTEOut30RATE() { Update(289, 0x30, 0x30); }
void SyncProcInterface::EnableSMPTEDividedInterrupt() { Update(289, 0, 0x80); }
void SyncProcInterface::DisableSMPTEDividedInterrupt() { Update(289, 0x80, 0); }

// Minutes and seconds are converted to BCD here, but hours and frames go out as passed: 10, 59,
// 30, 12 writes 10, 0x59, 0x30, 12. SetTimeBoundaryReset uses the same three upper registers and
// differs only in its last one, so each call overwrites the other's hours, minutes and seconds.
int SyncProcInterface::SetTimeBuffered(unsigned char h, unsigned char m, unsigned char s,
                                       unsigned char f) {
  writeSPC(295, h);
  writeSPC(294, Bcd(m));
  writeSPC(293, Bcd(s));
  return writeSPC(292, f);
}

int SyncProcInterface::SetTimeBoundaryReset(unsigned char h, unsigned char m, unsigned char s,
                                            unsigned char f) {
  writeSPC(295, h);
  writeSPC(294, Bcd(m));
  writeSPC(293, Bcd(s));
  return writeSPC(291, f);
}

// ---- MTC and MIDI -------------------------------------------------------------------

void SyncProcInterface::EnableMTCQFrameInterrupt() {
  Printf("SPC: Enable MTC QFRAME Interrupts\n");
  // This enable sits in register 289 among the SMPTE output bits, not in 300 with the other MIDI
  // controls.
  Update(289, 0, 0x40);
}

void SyncProcInterface::DisableMTCQFrameInterrupt() {
  Printf("SPC: Disable MTC QFRAME Interrupts\n");
  Update(289, 0x40, 0);
}

void SyncProcInterface::EnableMIDIStatusInterrupt() { Update(300, 0, 0x10); }
void SyncProcInterface::DisableMIDIStatusInterrupt() { Update(300, 0x10, 0); }
// These three setters share one two-bit field: 0 is byte triggered, 2 forced low and 3 disabled.
// Bit 2, which picks MTC or MIDI sync, is separate and keeps its value.
void SyncProcInterface::SetMIDIFRMtoDisabled() { Update(300, 0x03, 0x03); }
void SyncProcInterface::SetMIDIFRMtoByteTriggered() { Update(300, 0x03, 0x00); }
void SyncProcInterface::SetMIDIFRMtoForcedLow() { Update(300, 0x03, 0x02); }
void SyncProcInterface::UseMTCForMIDIFRM() { Update(300, 0, 0x04); }
void SyncProcInterface::UseMIDISyncForMIDIFRM() { Update(300, 0x04, 0); }
void SyncProcInterface::SetMIDIDividerValue(unsigned char v) { Update(301, 0xFF, v); }

// ---- ports --------------------------------------------------------------------------

void SyncProcInterface::SetSonyPins2and7toOutput() { Update(303, 0, 0x10); }
void SyncProcInterface::SetSonyPins2and7toInput() { Update(303, 0x10, 0); }
void SyncProcInterface::SetSonyPins3and8toOutput() { Update(303, 0, 0x20); }
void SyncProcInterface::SetSonyPins3and8toInput() { Update(303, 0x20, 0); }
// Register 303 also holds the Sony pin directions and the link's terminators. Going through the
// shadow leaves those alone while the reset changes.
void SyncProcInterface::EnableQuadUartReset() { Update(303, 0, 0x80); }
void SyncProcInterface::DisableQuadUartReset() { Update(303, 0x80, 0); }

// The answer replaces the port number in the first word. A failed call returns 0, which looks the
// same as a register that reads 0.
int SyncProcInterface::readUart(int port, unsigned reg) {
  uint32_t w[3] = {static_cast<uint32_t>(port), reg, 0};
  if (RTXDriver::Control(cardHandle, 33, w, sizeof w) < 0) return 0;
  return static_cast<int>(w[0] & 0xFF);
}

int SyncProcInterface::writeUart(int port, unsigned reg, unsigned char value) {
  uint32_t w[3] = {static_cast<uint32_t>(port), reg, value};
  return RTXDriver::Control(cardHandle, 34, w, sizeof w);
}

// Passes a port request straight to the driver. The count is in words but the driver gets bytes,
// so 3 words are announced as 12. A missing card, a null array or a count below 1 gives -1 without
// a call.
int SyncProcInterface::PortService(unsigned long code, uint32_t* words, int count) {
  if (cardHandle < 0 || words == nullptr || count <= 0) return -1;
  return RTXDriver::Control(cardHandle, code, words, count * static_cast<int>(sizeof *words));
}

int SyncProcInterface::ReceiveNotice(int port, void (*arrived)(int)) {
  if (cardHandle < 0 || port < 0) return -1;
  // The driver's layout of the request: the port, then the function.
  struct {
    // The order and types of these fields are part of the driver's interface. Where pointers take
    // 8 bytes, the compiler pads after the port, and the size passed below includes that padding.
    uint32_t port;
    void (*arrived)(int);
  } notice{static_cast<uint32_t>(port), arrived};
  return RTXDriver::Control(cardHandle, 39, &notice, static_cast<int>(sizeof notice));
}

// ---- machine link -------------------------------------------------------------------

void SyncProcInterface::SetMORVULinkToConfigurationForMORVU1() {
  // The order matters: both UARTs first leave automatic mode, then wiring, routing and dividers
  // change, and UART A returns to automatic only when these are in place.
  TurnOffDrivers();
  MiddleOfChainForMORVU1();
  SetMORVULinkTransToSlaveMode();
  SetMORVULinkAutoTX();
  SetMORVULinkTxUartADriversToAuto();
  SetMORVULinkTxUartBDriversToOff();
}

void SyncProcInterface::SetMORVULinkToMasterForMORVU1() {
  TurnOffDrivers();
  MiddleOfChainForMORVU1();
  // The one step that differs from the configuration mode above: 7 instead of 4 in the transceiver
  // field, or 0x0D instead of 0x02 on an HN5.
  SetMORVULinkTransToMasterMode();
  SetMORVULinkAutoTX();
  SetMORVULinkTxUartADriversToAuto();
  SetMORVULinkTxUartBDriversToOff();
}

void SyncProcInterface::SetMORVULinkToSlaveForMORVU1() { SetMORVULinkToConfigurationForMORVU1(); }

// The chain modes differ in wiring, routing and UART B's drivers.
#define MORVU_LINK_MODE(name, endOfChain, routing, bAutomatic) \
  void SyncProcInterface::name() {                             \
    TurnOffDrivers();                                          \
    if (endOfChain)                                            \
      EndOfChain();                                            \
    else                                                       \
      MiddleOfChain();                                         \
    routing();                                                 \
    SetMORVULinkAutoTX();                                      \
    SetMORVULinkTxUartADriversToAuto();                        \
    if (bAutomatic)                                            \
      SetMORVULinkTxUartBDriversToAuto();                      \
    else                                                       \
      SetMORVULinkTxUartBDriversToOff();                       \
  }

// The arguments are the name, whether the unit ends the chain, the routing, and whether UART B
// drives automatically. Configuration, master first and slave last come out identical. The two
// middle modes leave UART B off.
MORVU_LINK_MODE(SetMORVULinkToConfiguration, true, SetMORVULinkTransTo_RxAD_TxBC, true)
MORVU_LINK_MODE(SetMORVULinkToMasterFirstInChain, true, SetMORVULinkTransTo_RxAD_TxBC, true)
MORVU_LINK_MODE(SetMORVULinkToMasterMiddleOfChain, false, SetMORVULinkTransTo_RxBD_TxAC, false)
MORVU_LINK_MODE(SetMORVULinkToMasterLastInChain, true, SetMORVULinkTransTo_RxBD_TxAC, true)
MORVU_LINK_MODE(SetMORVULinkToSlaveFirstInChain, true, SetMORVULinkTransTo_RxAC_TxBD, true)
MORVU_LINK_MODE(SetMORVULinkToSlaveMiddleOfChain, false, SetMORVULinkTransTo_RxAC_TxBD, false)
MORVU_LINK_MODE(SetMORVULinkToSlaveLastInChain, true, SetMORVULinkTransTo_RxAD_TxBC, true)
#undef MORVU_LINK_MODE

void SyncProcInterface::TurnOffDrivers() {
  // On an HN5 this clears all four routing bits. The chain modes rely on it, because their own
  // routing calls write only the lower three.
  SetMORVULinkTransToOff();
  SetMORVULinkTxUartADriversToOff();
  SetMORVULinkTxUartBDriversToOff();
}

// An end unit terminates the bus and ties its out pins to transceiver C. A middle unit instead
// passes the out pins through to the in pins and leaves the lines unterminated.
void SyncProcInterface::EndOfChain() {
  EnablePullupsPulldowns();
  ConnectMLOutPins1and2toTransceiverC();
  ConnectMLOutPins4and5toTransceiverC();
  TerminateMLTransceiverAB();
  TerminateMLTransceiverCLKandRST();
}

void SyncProcInterface::MiddleOfChain() {
  DisablePullupsPulldowns();
  ConnectMLOutPins1and2toInPins1and2();
  ConnectMLOutPins4and5toInPins4and5();
  UnterminateMLTransceiverAB();
  UnterminateMLTransceiverCLKandRST();
}

// A mixture of the other two: the pins pass through as in the middle of a chain, yet pull-ups and
// terminators are on as at its end. On an HN5 the pin calls do nothing, so there it has the same
// effect as EndOfChain.
void SyncProcInterface::MiddleOfChainForMORVU1() {
  EnablePullupsPulldowns();
  ConnectMLOutPins1and2toInPins1and2();
  ConnectMLOutPins4and5toInPins4and5();
  TerminateMLTransceiverAB();
  TerminateMLTransceiverCLKandRST();
}

void SyncProcInterface::SetMORVULinkAutoTX() {
  // The HN5 test comes first, so the fast flag has no influence on that card.
  SetMORVULinkAutoTX(HN5() ? 2127 : MORVU_mvlinkFastFlag ? 1425 : 2059);
}

void SyncProcInterface::SetMORVULinkAutoTX(unsigned short d) {
  SetMORVULinkAutoTxUartADivider(d);
  SetMORVULinkAutoTxUartBDivider(d);
  EnableMORVULinkAutoTxUartAPipeline();
  EnableMORVULinkAutoTxUartBPipeline();
}

// The divider has 12 bits spread over two registers: 2127 is 0x84F, so 296 gets 0x4F and the low
// half of 297 gets 8. Bits above the twelfth are dropped. The upper half of 297 holds the pipeline
// and driver bits and has to survive.
void SyncProcInterface::SetMORVULinkAutoTxUartADivider(unsigned short d) {
  Update(296, 0xFF, static_cast<uint8_t>(d));
  Update(297, 0x0F, static_cast<uint8_t>((d >> 8) & 0x0F));
}

void SyncProcInterface::SetMORVULinkAutoTxUartBDivider(unsigned short d) {
  Update(298, 0xFF, static_cast<uint8_t>(d));
  Update(299, 0x0F, static_cast<uint8_t>((d >> 8) & 0x0F));
}

void SyncProcInterface::EnableMORVULinkAutoTxUartAPipeline() { Update(297, 0, 0x20); }
void SyncProcInterface::DisableMORVULinkAutoTxUartAPipeline() { Update(297, 0x20, 0); }
void SyncProcInterface::EnableMORVULinkAutoTxUartBPipeline() { Update(299, 0, 0x20); }
void SyncProcInterface::DisableMORVULinkAutoTxUartBPipeline() { Update(299, 0x20, 0); }

// The driver mode is bits 6 and 7 of the same register that holds the divider's upper part and the
// pipeline bit. Both are cleared first so that automatic and on are never set together.
void SyncProcInterface::SetAutoTxDrivers(unsigned address, uint8_t mode) {
  Update(address, 0xC0, mode);
}

// "Off" has no mode bits of its own: it writes those of "on".
void SyncProcInterface::SetMORVULinkTxUartADriversToAuto() { SetAutoTxDrivers(297, 0x80); }
void SyncProcInterface::SetMORVULinkTxUartADriversToOn() { SetAutoTxDrivers(297, 0x40); }
void SyncProcInterface::SetMORVULinkTxUartADriversToOff() { SetAutoTxDrivers(297, 0x40); }
void SyncProcInterface::SetMORVULinkTxUartBDriversToAuto() { SetAutoTxDrivers(299, 0x80); }
void SyncProcInterface::SetMORVULinkTxUartBDriversToOn() { SetAutoTxDrivers(299, 0x40); }
void SyncProcInterface::SetMORVULinkTxUartBDriversToOff() { SetAutoTxDrivers(299, 0x40); }

// Replaces three bits only. An HN5 has a fourth, which its master mode sets: after 0x0D, code 1
// alone would leave 9. Call SetMORVULinkTransToOff first when changing modes there.
void SyncProcInterface::SetTransceiver(uint8_t code) { Update(302, 0x07, code & 7); }

void SyncProcInterface::SetMORVULinkTransToOff() {
  if (HN5())
    Update(302, 0x0F, 0x00);
  else
    SetTransceiver(0);
}

void SyncProcInterface::SetMORVULinkTransToSlaveMode() {
  if (HN5())
    Update(302, 0x0F, 0x02);
  else
    SetTransceiver(4);
}

void SyncProcInterface::SetMORVULinkTransToMasterMode() {
  if (HN5())
    Update(302, 0x0F, 0x0D);
  else
    SetTransceiver(7);
}

// The code is made of three choices: bit 0 receives on B instead of A, bit 1 on D instead of C,
// and bit 2 turns transmitting on over the remaining pair. So 6 is receive A and D, transmit B and
// C.
void SyncProcInterface::SetMORVULinkTransTo_RxAC_Tx0() { SetTransceiver(0); }
void SyncProcInterface::SetMORVULinkTransTo_RxBC_Tx0() { SetTransceiver(1); }
void SyncProcInterface::SetMORVULinkTransTo_RxAD_Tx0() { SetTransceiver(2); }
void SyncProcInterface::SetMORVULinkTransTo_RxBD_Tx0() { SetTransceiver(3); }
void SyncProcInterface::SetMORVULinkTransTo_RxAC_TxBD() { SetTransceiver(4); }
void SyncProcInterface::SetMORVULinkTransTo_RxBC_TxAD() { SetTransceiver(5); }
void SyncProcInterface::SetMORVULinkTransTo_RxAD_TxBC() { SetTransceiver(6); }
void SyncProcInterface::SetMORVULinkTransTo_RxBD_TxAC() { SetTransceiver(7); }

// On an HN5 the pull-up calls write the whole upper half of register 302, including this bit and
// the clock driver's. Each link mode call makes one of them and so overrides what was set here.
void SyncProcInterface::EnableMORVULinkRESET() { Update(302, 0, 0x10); }
void SyncProcInterface::DisableMORVULinkRESET() { Update(302, 0x10, 0); }
void SyncProcInterface::EnableMORVULinkRstClkDriver() { Update(302, 0, 0x20); }
void SyncProcInterface::DisableMORVULinkRstClkDriver() { Update(302, 0x20, 0); }

// The HN5 uses two bits for each terminator and the SPC one. The mask used to remove a terminator
// has to match the one used to set it.
void SyncProcInterface::TerminateMLTransceiverAB() { Update(303, 0, HN5() ? 0x03 : 0x01); }
void SyncProcInterface::UnterminateMLTransceiverAB() { Update(303, HN5() ? 0x03 : 0x01, 0); }
void SyncProcInterface::TerminateMLTransceiverCLKandRST() { Update(303, 0, HN5() ? 0x0C : 0x08); }
void SyncProcInterface::UnterminateMLTransceiverCLKandRST() { Update(303, HN5() ? 0x0C : 0x08, 0); }

// Skipped on an HN5, as are the three pin calls after it: bits 0x02 and 0x04 belong to the
// terminators on that card, so writing them would change the termination.
void SyncProcInterface::ConnectMLOutPins1and2toTransceiverC() {
  if (!HN5()) Update(303, 0, 0x02);
}
void SyncProcInterface::ConnectMLOutPins1and2toInPins1and2() {
  if (!HN5()) Update(303, 0x02, 0);
}
void SyncProcInterface::ConnectMLOutPins4and5toTransceiverC() {
  if (!HN5()) Update(303, 0, 0x04);
}
void SyncProcInterface::ConnectMLOutPins4and5toInPins4and5() {
  if (!HN5()) Update(303, 0x04, 0);
}

// The two cards keep this in different registers: the HN5 in the upper half of 302, the SPC in one
// bit of 303.
void SyncProcInterface::EnablePullupsPulldowns() {
  if (HN5())
    Update(302, 0xF0, 0xF0);
  else
    Update(303, 0, 0x40);
}

void SyncProcInterface::DisablePullupsPulldowns() {
  if (HN5())
    Update(302, 0xF0, 0x00);
  else
    Update(303, 0x40, 0);
}

// ---- MADI ---------------------------------------------------------------------------

int SyncProcInterface::IsMADI_Installed(int* channels, int* maxRate) {
  // Both outputs are filled in even without a card, so the caller gets 0 channels and a usable
  // rate of 48000.
  if (madiHandle < 0) {
    *channels = 0;
    *maxRate = 48000;
    return 0;
  }
  *channels = 24;
  *maxRate = 96000;
  return 1;
}

// Unlike ReadSPC this keeps the full 32-bit word. A failure, such as a missing card, gives 0 in
// value and a negative status.
int SyncProcInterface::ReadMADI(int reg, int* value) {
  uint32_t w[2] = {static_cast<uint32_t>(reg), 0};
  int st = RTXDriver::Control(madiHandle, 16, w, sizeof w);
  *value = st < 0 ? 0 : static_cast<int>(w[0]);
  Printf("***ReadMADI: addr = %x, value = %x\n", reg, *value);
  return st;
}

int SyncProcInterface::WriteMADI(int reg, int value) {
  uint32_t w[2] = {static_cast<uint32_t>(reg), static_cast<uint32_t>(value)};
  return RTXDriver::Control(madiHandle, 17, w, sizeof w);
}

// The MADI counterpart of Update, with the same order of clearing before setting. The register
// indexes the 14 shadows directly, so it must be 0 to 13.
void SyncProcInterface::UpdateMADI(int reg, uint32_t clear, uint32_t set) {
  madi[reg] = (madi[reg] & ~clear) | set;
  WriteMADI(reg, static_cast<int>(madi[reg]));
}

void SyncProcInterface::EnableMADIOut() { UpdateMADI(0, 0, 1u << 8); }
void SyncProcInterface::DisableMADIOut() { UpdateMADI(0, 1u << 8, 0); }
void SyncProcInterface::EnableMADIIn() { UpdateMADI(0, 0, 1u << 24); }
void SyncProcInterface::DisableMADIIn() { UpdateMADI(0, 1u << 24, 0); }

// Bits 0 and 16 select the rate, and legacy adds 1 and 17: 0x00010001 without it, 0x00030003 with
// it. All four are cleared first, so switching off also removes a legacy setting, whatever the
// second argument says.
void SyncProcInterface::SetMADI96kHz(int on, int legacy) {
  uint32_t set = 0;
  if (on) {
    set = (1u << 0) | (1u << 16);
    if (legacy) set |= (1u << 1) | (1u << 17);
  }
  UpdateMADI(0, 0x00030003u, set);
}

// The channel takes six bits and wraps: 64 selects 0. The mask keeps a large number from spilling
// into the MADI input enable at bit 24.
void SyncProcInterface::SetMADIUserStatusChannel(int channel) {
  UpdateMADI(0, 0x3Fu << 18, (static_cast<uint32_t>(channel) & 0x3F) << 18);
}

// The second argument counts only when interlace is on. Bit 2 of this register is the optical
// choice and stays untouched.
void SyncProcInterface::SetMADIInterlace(int on, int second) {
  UpdateMADI(1, 0x03, on ? (second ? 0x03 : 0x01) : 0);
}

void SyncProcInterface::SetMADIOpticalIO(int optical) { UpdateMADI(1, 0x04, optical ? 0x04 : 0); }

// The pulled-down rates 44056 and 47952 share the codes of 44100 and 48000. Any other rate, 96000
// included, writes 0, which GetMADISampleRate reports as rate 0.
void SyncProcInterface::SetMADISampleRate(unsigned long rate) {
  uint32_t bits = 0;
  if (rate == 32000)
    bits = 0xC0;
  else if (rate == 44100 || rate == 44056)
    bits = 0x40;
  else if (rate == 48000 || rate == 47952)
    bits = 0x80;
  UpdateMADI(8, 0xC0, bits);
}

// Codes 0 to 2 pick a pattern; any other clears the field, and GetMADIEmphasis reads that back as
// 3.
void SyncProcInterface::SetMADIEmphasis(int code) {
  static uint32_t const kBits[3] = {0x1C, 0x0C, 0x04};
  UpdateMADI(8, 0x1C, code >= 0 && code < 3 ? kBits[code] : 0);
}

// Asks the card, not the shadow. As the pulled-down rates have no code of their own, a card set to
// 44056 answers 44100. A failed read gives rate 0 with a negative status.
int SyncProcInterface::GetMADISampleRate(unsigned long* rate) {
  int v = 0;
  int st = ReadMADI(8, &v);
  switch (v & 0xC0) {
    case 0x80: *rate = 48000; break;
    case 0xC0: *rate = 32000; break;
    case 0x40: *rate = 44100; break;
    default: *rate = 0;
  }
  return st;
}

// The patterns overlap, so the whole field is compared instead of single bits. A code of 3 means
// no known pattern or a failed read, and the status tells which.
int SyncProcInterface::GetMADIEmphasis(int* code) {
  int v = 0;
  int st = ReadMADI(8, &v);
  switch (v & 0x1C) {
    case 0x04: *code = 2; break;
    case 0x0C: *code = 1; break;
    case 0x1C: *code = 0; break;
    default: *code = 3;
  }
  return st;
}

// Register 15 lies beyond the 14 shadowed ones, so it is read directly and cannot be had from
// MadiShadow.
int SyncProcInterface::GetMADIVersion(unsigned long* version) {
  int v = 0;
  int st = ReadMADI(15, &v);
  *version = static_cast<uint32_t>(v);
  return st;
}

// Loads an image from the drivers directory and sends it to the card behind a count word. Returns
// 0 on success, 1 for an empty or oversized image, 3 when memory runs out, and otherwise the
// status of the loader or the driver. Both buffers are freed on each path.
int SyncProcInterface::ProgramMADICard(char const* file) {
  char name[RTXSystem::kMaxPath + 1];
  std::snprintf(name, sizeof name, "drivers/%s", file != nullptr ? file : "");
  Printf("MADI: Loading '%s' ...\n", name);
  unsigned char* image = nullptr;
  // Goes in as the limit and comes back as the size loaded.
  unsigned long size = kMaxMadiImage;
  int st = RTXSystem::LoadFile(name, &image, &size);
  if (st != 0) {
    PrintError(st, "MADI Error");
    std::free(image);
    return st;
  }
  Printf("MADI: Loaded '%s' (%d bytes)\n", name, static_cast<int>(size));
  // The count word goes before the image: one that fills the whole load
  // leaves no room and is refused rather than cut.
  if (size + 4 > kMaxMadiImage || size == 0) {
    Printf("MADI: Error loading code (rc = %d)\n", 1);
    std::free(image);
    return 1;
  }
  // Rounds up to whole words: 10 bytes make 3 words, and the buffer gets 4 with the count. It is
  // allocated zeroed, so the last 2 bytes of the final word are 0.
  unsigned long const words = (size + 3) / 4;
  Printf("MADI: Loading %ld words...\n", words);
  auto* buffer = static_cast<uint32_t*>(std::calloc(words + 1, sizeof(uint32_t)));
  if (buffer == nullptr) {
    std::free(image);
    return 3;
  }
  std::memcpy(buffer + 1, image, size);
  buffer[0] = static_cast<uint32_t>(words);
  std::free(image);
  // The length given here is in words and leaves out the count word, unlike the register calls,
  // which pass bytes.
  st = RTXDriver::Control(madiHandle, 20, buffer, static_cast<int>(words));
  std::free(buffer);
  if (st != 0)
    Printf("MADI: Error loading code (rc = %d)\n", st);
  else
    Printf("MADI: Code loaded\n");
  return st;
}

// Returns the register as it stands, or -5 if it cannot be read.
int SyncProcInterface::ProgramMADIStatus() {
  int v = 0;
  if (ReadMADI(1911, &v) < 0) return -5;
  return v;
}

// The reverse of ProgramMADICard with the same layout: the first word tells the driver how many to
// deliver, and the data is taken from the second word on. Returns 3 when memory runs out.
int SyncProcInterface::ReadMADIData(char const* file, unsigned long size) {
  unsigned long const words = (size + 3) / 4;
  auto* buffer = static_cast<uint32_t*>(std::calloc(words + 1, sizeof(uint32_t)));
  if (buffer == nullptr) return 3;
  buffer[0] = static_cast<uint32_t>(words);
  Printf("MADI: Reading %ld words...\n", words);
  int st = RTXDriver::Control(madiHandle, 19, buffer, static_cast<int>(words));
  if (st == 0) {
    char name[RTXSystem::kMaxPath + 1];
    std::snprintf(name, sizeof name, "drivers/%s", file != nullptr ? file : "");
    Printf("MADI: Saving '%s' ...\n", name);
    // Saves the size asked for, not the rounded one: for 10 bytes 3 words are read and 10 bytes
    // written. The copy is there because SaveFile takes a pointer to the size.
    unsigned long n = size;
    st = RTXSystem::SaveFile(name, reinterpret_cast<unsigned char*>(buffer + 1), &n);
    if (st == 0)
      Printf("MADI: Saved '%s' (%d bytes)\n", name, static_cast<int>(n));
    else
      PrintError(st, "MADI Error");
  }
  std::free(buffer);
  // Covers reading and saving together, so a failed save prints its own error first and then this
  // message.
  if (st != 0)
    Printf("MADI: Error reading data (rc = %d)\n", st);
  else
    Printf("MADI: Data saved\n");
  return st;
}
