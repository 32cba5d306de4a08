// The Kelchip clock and digital-I/O chip of the DSP boards: the sample clock's PLL.
#include "Drivers/sync/Kelchip.h"

#include <atomic>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/KelchipDivider.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTask.h"

// The chip built last. The interrupt hook is a plain function and finds its object through this
// pointer.
Kelchip* thePB9 = nullptr;

namespace {

// Stores 0 as well as failing, because most callers here ignore the status and use the value.
int NoRead(int, int* value, int) {
  *value = 0;
  return -1;
}
int NoWrite(int, int, int) { return -1; }
int OneBoard() { return 1; }

int NoReset() { return -1; }
int NoAccelerator() { return 0; }

// Every slot holds a callable function from the start, so registers can be used before
// SetRegisterAccess is called.
Kelchip::RegisterAccess M_access = {&NoRead, &NoWrite, &OneBoard, &NoReset, &NoAccelerator};

bool Accelerator() { return M_access.isVelmorettaPlus() != 0; }
int M_rephasing = 0;

// Interrupts that arrive while no chip exists are answered with 0.
int SPCInterrupt(unsigned char flags, long long time, unsigned long status, unsigned char* data) {
  return thePB9 != nullptr ? thePB9->HandleInterrupt(flags, time, status, data) : 0;
}

// These stand in for callbacks not yet installed, so the call sites need no null checks.
int Nothing() { return 0; }
int NothingSMPTE(SMPTE*) { return 0; }
int NothingByte(unsigned char) { return 0; }
int NothingInt(int) { return 0; }
long long NothingTime() { return 0; }
long NothingCount() { return 0; }
int NothingTime4(unsigned char, unsigned char, unsigned char, unsigned char, unsigned short) {
  return 0;
}

// A null entry leaves the slot as it was, so a caller can install part of a set and a slot never
// turns null.
template <class F>
void Keep(F& slot, F given) {
  if (given != nullptr) slot = given;
}

// Returns 0 for an unknown type, 3 among them; callers take 0 as a refusal.
double VideoReference(int type) {
  switch (type) {
    case 0: return kelchipVideoRefNTSC;
    case 1: return kelchipVideoRefNTSC60;
    case 2: return kelchipVideoRefPAL;
    case 4: return kelchipVideoRefSlowPAL;
    default: return 0;
  }
}

}  // namespace

// Whether a rephase window is open (the digital routing keeps its bits then).
int KelchipRephasing() { return M_rephasing; }
int KelchipAccelerator() { return Accelerator() ? 1 : 0; }

// The whole table is replaced. Unlike the callback installers, a null entry here goes back to the
// default instead of keeping the former function.
void Kelchip::SetRegisterAccess(RegisterAccess const& access) {
  M_access = access;
  if (M_access.read == nullptr) M_access.read = &NoRead;
  if (M_access.write == nullptr) M_access.write = &NoWrite;
  if (M_access.boards == nullptr) M_access.boards = &OneBoard;
  if (M_access.resetAndHold == nullptr) M_access.resetAndHold = &NoReset;
  if (M_access.isVelmorettaPlus == nullptr) M_access.isVelmorettaPlus = &NoAccelerator;
}

// The caller owns the chip. The sync processor is made here too, but its registers are first
// touched in Initialize.
Kelchip* Kelchip::Create() {
  auto* chip = new Kelchip();
  SyncProcInterface::Create();
  return chip;
}

Kelchip::Kelchip()
    : rx{&NothingSMPTE, &NothingSMPTE, &Nothing,    &Nothing, &NothingByte,  &NothingByte, &Nothing,
         &NothingTime,  &NothingTime,  &NothingInt, &Nothing, &NothingCount, &Nothing},
      tx{&NothingInt, &Nothing, &Nothing, &NothingByte, &NothingTime4, &Nothing},
      update(&Nothing),
      smpteIn(new SMPTEIn()),
      smpteOut(new SMPTEOut()),
      parser(new MIDIParser(384)) {
  aesSem = new RTXSemaphore("Kelchip::AES");
  smpteIn->Init();
  thePB9 = this;
  SyncProcInterface::SetInterruptHandler(&SPCInterrupt);
}

// The interrupt handler is unhooked before the SMPTE objects go, since HandleInterrupt uses
// smpteIn. The global is cleared only if it still points here, so a newer chip stays reachable.
Kelchip::~Kelchip() {
  SyncProcInterface::SetInterruptHandler(nullptr);
  delete aesSem;
  delete parser;
  delete smpteOut;
  delete smpteIn;
  if (thePB9 == this) thePB9 = nullptr;
}

// Clamps the reported count to 1 or 2: 0 gives 1 and 5 gives 2. Loops over boards rely on this to
// stay within the two shadow sets.
int Kelchip::Boards() const {
  int const n = M_access.boards != nullptr ? M_access.boards() : 1;
  return n > 1 ? 2 : 1;
}

// Board -1 means each installed board in turn, and the status is that of the last one. Other
// numbers are cut to their lowest bit, so 3 addresses board 1.
template <class F>
int Kelchip::ForBoards(int board, F f) {
  int st = 0;
  if (board == -1) {
    for (int b = 0; b < Boards(); ++b) st = f(b);
  } else {
    st = f(board & 1);
  }
  return st;
}

void Kelchip::InstallCallbackFunctionsRX(CallbacksRX const& c) {
  Keep(rx.getCurrentTime, c.getCurrentTime);
  Keep(rx.getLatchTime, c.getLatchTime);
  Keep(rx.isForward, c.isForward);
  Keep(rx.isPlaying, c.isPlaying);
  Keep(rx.setTrigState, c.setTrigState);
  Keep(rx.setTrigHit, c.setTrigHit);
  Keep(rx.getTrigHit, c.getTrigHit);
  Keep(rx.timeStamp, c.timeStamp);
  Keep(rx.prevTimeStamp, c.prevTimeStamp);
  Keep(rx.setRate, c.setRate);
  Keep(rx.resetConsecutive, c.resetConsecutive);
  Keep(rx.consecutiveCount, c.consecutiveCount);
  Keep(rx.consecutiveErrors, c.consecutiveErrors);
}

void Kelchip::InstallCallbackFunctionsTX(CallbacksTX const& c) {
  Keep(tx.setStep, c.setStep);
  Keep(tx.setForward, c.setForward);
  Keep(tx.setReverse, c.setReverse);
  Keep(tx.setRate, c.setRate);
  Keep(tx.setTime, c.setTime);
  Keep(tx.sendQuarterFrame, c.sendQuarterFrame);
}

void Kelchip::InstallCallbackFunctionsUpdate(int (*u)()) { Keep(update, u); }

// ---- life ---------------------------------------------------------------------------

int Kelchip::Initialize() {
  // The version is read before register 7 is written below; CheckInstalledBoards prints it later.
  Read(7, &hardwareVersion, 0);
  // The higher limits must be in place before SelectVCOFreq below checks its rate against maxVCO
  // and SetFreqWithinRange compares with watchdogLimit.
  if (Accelerator()) {
    max24TrackVCO = 144000;
    maxVCO = 204000;
    scrubMax = 204000;
    watchdogLimit = 208000;
    Write(80, 0x61, -1);
    Write(81, 0x00, -1);
  }
  Write(7, 0, -1);
  int const init27[5] = {0xB7, 0xAB, 0x9F, 0xB5, 0x23};
  for (int i = 0; i < 5; ++i) Write(27 + i, init27[i], -1);
  // Bit 1 of register 10 is raised for one write and dropped by the next.
  Set(10, 0x02, -1);
  Write(10, 0, -1);
  Write(45, 0, -1);
  Write(0, 0, -1);
  Write(1, 0, -1);
  Write(2, 0x40, -1);
  Write(3, 0x10, -1);
  SelectDefaultWatchdog();
  for (int r : {4, 5, 6}) Write(r, 0, -1);
  Write(8, 0x2F, -1);
  for (int r : {9, 10, 24, 25, 26}) Write(r, 0, -1);
  Write(14, 0x80, -1);
  Write(11, 0, -1);
  Write(15, 0, -1);
  for (int r = 33; r <= 38; ++r) Write(r, 0, -1);
  for (int r : {19, 18, 17, 16}) Write(r, 0, -1);
  // Starts the PLL at 48 kHz from the internal reference. The cards have not been identified yet,
  // so the range logic works with the initial card limits and IDs.
  SelectVCOFreq(48000, 1);
  if (Accelerator()) {
    int const routing[4] = {0xFF, 0xFF, 0x0F, 0x00};
    for (int i = 0; i < 4; ++i) Write(64 + i, routing[i], -1);
    // Bit 0x40 of register 80 is the static state that SetFreqWithinRange enters when the low
    // watchdog bit is up; start-up leaves it off.
    Clear(80, 0x40, -1);
  }
  // The second board takes its NMI from the link reset, which must be selected before W48SyncReset
  // sends the pulse.
  if (Boards() > 1) {
    int v = 0;
    Read(7, &v, 1);
    Write(1, 2, 1);
    SetNMISource(4, 1);
    W48SyncReset();
  }
  Write(13, 0, -1);
  // Register 7 was zeroed at the start and gets bit 2 only here, after the other registers have
  // their values.
  Write(7, 4, -1);
  int st = 0;
  // The sync processor comes up before the cards are identified, because CheckInstalledBoards asks
  // it about MADI and its generation. Its status is the one returned; register write results are
  // not collected.
  if (theSPC != nullptr) st = theSPC->Initialize();
  CheckInstalledBoards();
  return st;
}

void Kelchip::Shutdown() {
  // The pointer is held locally so that the delete reaches the same object whatever Shutdown does
  // to the global.
  if (theSPC != nullptr) {
    SyncProcInterface* spc = theSPC;
    spc->Shutdown();
    delete spc;
  }
}

// ---- registers ----------------------------------------------------------------------

int Kelchip::Read(int reg, int* value, int board) {
  return M_access.read(reg, value, board < 0 ? 0 : board);
}

// The low 8 bits are recorded in the shadow first and then sent. Set, Clear and MaskedSet build on
// that shadow, so a write that bypasses this method would be undone by their next change. A
// register out of range gives -1 and stores nothing.
int Kelchip::Write(int reg, int value, int board) {
  if (reg < 0 || reg >= kRegisters) return -1;
  ForBoards(board, [&](int b) {
    shadow[b][reg] = static_cast<uint32_t>(value & 0xFF);
    return 0;
  });
  if (board == -1) {
    int st = 0;
    for (int b = 0; b < Boards(); ++b) st = M_access.write(reg, value & 0xFF, b);
    return st;
  }
  return M_access.write(reg, value & 0xFF, board & 1);
}

// Each board starts from its own shadow, so bits that differ between the boards survive a call for
// both. With 0x41 stored, setting 0x02 writes 0x43.
int Kelchip::Set(int reg, int bits, int board) {
  return ForBoards(board,
                   [&](int b) { return Write(reg, static_cast<int>(shadow[b][reg]) | bits, b); });
}

int Kelchip::Clear(int reg, int bits, int board) {
  return ForBoards(board,
                   [&](int b) { return Write(reg, static_cast<int>(shadow[b][reg]) & ~bits, b); });
}

// Changes a field in one write, so the register holds no half-changed value in between. Shadow
// 0x8F with mask 0xC0 and value 0x40 gives 0x4F; value bits outside the mask are dropped.
int Kelchip::MaskedSet(int reg, int mask, int value, int board) {
  return ForBoards(board, [&](int b) {
    return Write(reg, (static_cast<int>(shadow[b][reg]) & ~mask) | (value & mask), b);
  });
}

// ---- identification -----------------------------------------------------------------

void Kelchip::EnableCardID(CardType type, int board) {
  static int const kCodes[9] = {0x22, 0x26, 0x2A, 0x00, 0x40, 0x80, 0x90, 0xC0, 0xE0};
  if (type < 0 || type > 8) {
    Printf("Kelchip::EnableCardID() - Unrecognized card type! %02x\n", static_cast<int>(type));
    return;
  }
  Write(32, kCodes[type], board);
}

// Finds the cards by selecting each type and reading its reply, then derives the channel counts
// and rate limits that the capability checks and range switching depend on. It needs the sync
// processor initialized.
void Kelchip::CheckInstalledBoards() {
  auto answer = [&](CardType t, int board) {
    EnableCardID(t, board);
    int v = 0;
    Read(1, &v, board);
    return v;
  };
  // Bits 4 and 5 hold the size code. For AES, 0x00 is a 16-channel card and 0x30 is the code for
  // none, so a reply of zero does not mean absent.
  int c = answer(AES, 0) & 0x30;
  aesChannels = c == 0x10 ? 8 : c == 0x20 ? 24 : c == 0x00 ? 16 : 0;
  aesMax = aesChannels ? 96000 : 0;
  tdifChannels = 0;
  // TDIF needs a separate presence check first; its size code is read only if that check answers
  // 0x20.
  if ((answer(TDIFPresence, 0) & 0x30) == 0x20) {
    c = answer(TDIF, 0) & 0x30;
    tdifChannels = c == 0x20 ? 24 : c == 0x10 ? 8 : 0;
  }
  tdifMax = tdifChannels ? 48000 : 0;
  if (Boards() > 1) {
    // The second board is asked only when the first is full, so 24 + 24 gives 48 channels, while a
    // first board with 8 stays at 8.
    if (aesChannels == 24) {
      c = answer(AES, 1) & 0x30;
      aesChannels += c == 0x10 ? 8 : c == 0x20 ? 24 : c == 0x00 ? 16 : 0;
    }
    if (tdifChannels == 24) {
      c = answer(TDIF, 1) & 0x30;
      tdifChannels += c == 0x20 ? 24 : c == 0x10 ? 8 : 0;
    }
  }
  adatChannels = (answer(ADAT, 0) & 0x30) == 0x20 ? 24 : 0;
  if (adatChannels && Boards() > 1 && (answer(ADAT, 1) & 0x30) == 0x20) adatChannels += 24;
  adatMax = adatChannels ? 48000 : 0;
  if (theSPC != nullptr) {
    theSPC->IsMADI_Installed(&madiChannels, &madiMax);
  } else {
    madiChannels = 0;
    madiMax = 48000;
  }
  // A limit without channels must be 0, or Is96kHzCapable and Is192kHzCapable would count a card
  // that is not there.
  if (madiChannels == 0) madiMax = 0;
  Printf("\n***ANALOG BOARD TEST***\n");
  // Three analog slots per board: i = 4 is slot 1 on board 1.
  for (int i = 0; i < 3 * Boards(); ++i) {
    analogCardID[i] = answer(static_cast<CardType>(i % 3), i / 3) & 0x30;
    Printf("   %d. Card ID = %d\n", i + 1, analogCardID[i]);
  }
  // The first slot alone decides the analog limits: 0x20 gives 192 kHz, 0x10 gives 96 kHz, and
  // other codes give 48 kHz.
  c = analogCardID[0];
  analogMaxIn = analogMaxOut = c == 0x20 ? 192000 : c == 0x10 ? 96000 : 48000;
  analogBits = 24;
  if (c == 0x20)
    Set(10, 0x10, -1);
  else
    Clear(10, 0x10, -1);
  int const sync = answer(SyncIO, 0);
  syncIOInstalled = (sync & 0x30) == 0x20;
  // With bit 6 clear it is generation 1; with it set the sync processor is asked, or 0 is used if
  // there is none. Biphase is present when bit 7 is clear.
  syncProcGeneration = (sync & 0x40) == 0 ? 1 : (theSPC != nullptr ? theSPC->IsSPC_Installed() : 0);
  biphaseInstalled = (sync & 0x80) == 0;
  static char const* const kProc[3] = {"Not Installed", "Installed (I)", "Installed (II)"};
  Printf("KEL-CHIP (ver%02xh): Installed Cards:\n", hardwareVersion);
  Printf("  AES  : %d channels\n", aesChannels);
  Printf("  TDIF : %d channels\n", tdifChannels);
  Printf("  ADAT : %d channels\n", adatChannels);
  Printf("  MADI : %d channels\n", madiChannels);
  Printf("  Analog : %d bits, %d kHz\n", analogBits, analogMaxIn / 1000);
  Printf("  Sync I/O : %s\n", syncIOInstalled ? "Installed" : "Not Installed");
  Printf("  SyncProc : %s\n",
         kProc[syncProcGeneration >= 0 && syncProcGeneration <= 2 ? syncProcGeneration : 0]);
}

// One interface that reaches the rate is enough, even if the others are slower.
bool Kelchip::Is96kHzCapable() const {
  for (int r : {aesMax, tdifMax, adatMax, madiMax, analogMaxIn, analogMaxOut})
    if (r > 95999) return true;
  return false;
}

bool Kelchip::Is192kHzCapable() const {
  for (int r : {aesMax, tdifMax, adatMax, madiMax, analogMaxIn, analogMaxOut})
    if (r > 191999) return true;
  return false;
}

// Video and word clock sources have ceilings of their own; the other sources share the VCO's.
long Kelchip::GetMaximumVCOFreq() const {
  if (currentSource == 6) return videoMax;
  if (currentSource == 4) return wdclkMax;
  return maxVCO;
}

long Kelchip::GetMaximum24TrackVCOFreq() const {
  if (currentSource == 6) return videoMax;
  if (currentSource == 4) return wdclkMax;
  return max24TrackVCO;
}

// ---- PLL status and watchdog --------------------------------------------------------

int Kelchip::DidPLLGlitch() {
  int const n = glitchCount;
  glitchCount = 0;
  return n;
}

// Lock is declared after five good polls in a row, and one bad poll starts the count again.
// GetPLLStatus advances the same counter, so calling both makes lock appear in fewer rounds.
int Kelchip::PLLIsLocked() {
  int v = 0;
  Read(0, &v, 0);
  // While bit 6 shows unlock the glitch count is not read, so a pending glitch still spoils the
  // first poll after the bit clears.
  bool const unlock = (v & 0x40) != 0 || DidPLLGlitch() != 0;
  lockCount = unlock ? 0 : (lockCount < 5 ? lockCount + 1 : 5);
  return lockCount == 5;
}

int Kelchip::GetPLLStatus(int* locked, int* dropout) {
  int v = 0;
  Read(0, &v, 0);
  bool const unlock = (v & 0x40) != 0 || DidPLLGlitch() != 0;
  lockCount = unlock ? 0 : (lockCount < 5 ? lockCount + 1 : 5);
  // Each poll halves the filter and adds 500 if bit 7 is set: 0, 500, 750, 875. The threshold of
  // 750 therefore needs two set polls in a row, and one clear poll drops the value below it.
  dropoutFilter = dropoutFilter / 2 + 500 * ((v >> 7) & 1);
  *locked = lockCount == 5;
  *dropout = dropoutFilter >= 750;
  return 0;
}

// The two bits work in reverse: setting them turns the watchdog off, and SetWatchdog clears them
// to turn it on.
void Kelchip::ClearWatchdog() { Set(0, 0xC0, 0); }
void Kelchip::SetWatchdog() { Clear(0, 0xC0, 0); }

// Returns the two watchdog bits, bit 0 being the low one. The text is printed on a change of state
// only, so polling does not flood the log.
int Kelchip::IsWatchdogActive() {
  int v = 0;
  Read(1, &v, 0);
  int const dog = v & 3;
  if (dog != lastDog) {
    static char const* const kDogs[4] = {"No dog.", "little dog!", "BIG DOG!", "MUTANT DOG!"};
    Printf("%s\n", kDogs[dog]);
    lastDog = dog;
  }
  return dog;
}

void Kelchip::DebugKelchipRegisters(int first, int count) {
  // Shows the shadow, that is the last values written, without reading the chip.
  for (int r = first; r < first + count && r < 32; ++r) {
    if (Boards() > 1)
      Printf("KELCHIP Write Reg  addr=%03x dataCard1=%02x dataCard2=%02x\n", r,
             static_cast<int>(shadow[0][r]), static_cast<int>(shadow[1][r]));
    else
      Printf("KELCHIP Write Reg  addr=%03x data=%02x\n", r, static_cast<int>(shadow[0][r]));
  }
  // The second block starts 32 above the first and runs for up to 14 registers whatever count
  // says, for board 0.
  for (int r = first + 32; r < first + 32 + 14 && r < 96; ++r)
    Printf("BRANO Write Reg  addr=%03x data=%02x\n", r, static_cast<int>(shadow[0][r]));
}

// Clears the upper four bits of register 0 on board 0 and leaves the clock source in the lower
// four. This undoes ClearWatchdog, so a caller wanting the watchdog off must call that afterwards.
void Kelchip::SelectDefaultWatchdog() {
  Clear(0, 0xF0, 0);
  Write(1, 3, -1);
}

// ---- NMI ------------------------------------------------------------------------------

int Kelchip::GetNMISource(int board) {
  return static_cast<int>(shadow[board < 0 ? 0 : board & 1][5] & 7);
}

// Bit 2 enables the NMI and the bits below it choose the source. The enable is dropped, the index
// written without it, and then both written together, so the source does not change while enabled.
// Source 6 writes 2 and then 6. Source 0 stops after disabling, and a source already selected
// causes no write.
void Kelchip::SetNMISource(unsigned char source, int board) {
  ForBoards(board, [&](int b) {
    if ((shadow[b][5] & 7) == source) return 0;
    if (shadow[b][5] & 4) Write(5, static_cast<int>(shadow[b][5] & ~4u), b);
    if (source != 0) {
      Write(5, static_cast<int>((shadow[b][5] & ~7u) | ((source - 4) & 7)), b);
      Write(5, static_cast<int>((shadow[b][5] & ~7u) | source), b);
      Printf(MORVU_pb9DebugFlag, "KEL-CHIP: SetNMISource() with NMI source=%d index=%d\n", source,
             source - 4);
    }
    return 0;
  });
}

void Kelchip::SelectNMISource(int code) {
  unsigned char s;
  switch (code) {
    // Clock source 2 is shared by free-running biphase, SMPTE and MTC. The flag tells them apart,
    // so callers set it before StartSync.
    case 2: s = freeBiphase ? 6 : 5; break;
    case 6:
      Printf("Select NMI_VSYNC\n");
      s = 7;
      break;
    case 7: s = 7; break;
    case 10: s = 4; break;
    default: s = 5;
  }
  defaultNMISource = s;
  // Chasing uses 5 in place of the video source 7.
  chaseNMISource = s == 7 ? 5 : s;
  // Source 5 is only remembered here; the NMI in use stays as it is.
  if (s != 5) SetNMISource(s, 0);
}

// ---- sample rate and PLL ----------------------------------------------------------------

int Kelchip::StartSync(double reference, double rate, int source, int speed, int loop, int range) {
  bool const refChanged = reference != referenceFrequency || source != currentSource;
  if (refChanged) {
    Printf("***Changing in freq from %lf to %lf (first = %d, last = %d)\n", referenceFrequency,
           reference, 1, 0);
    currentSource = source;
    // The range is taken over only together with a new reference or source.
    rangeArgument = range;
    referenceFrequency = reference;
    SelectNMISource(source);
  }
  bool const speedChanged = speed != lockSpeed;
  // Going to a lower speed number, the time constant is set before the frequency; going to a
  // higher one, after it.
  bool const first = speed <= lockSpeed;
  if (speedChanged) {
    Printf("***Changing lock speed from %d to %d (first = %d, last = %d)\n", lockSpeed, speed,
           first ? 1 : 0, first ? 0 : 1);
    lockSpeed = speed;
  }
  if (speedChanged && first) SetPLLTimeConstant(speed, loop);
  if (refChanged) SetPLLReference(source);
  int const result = SetFrequency(reference, rate);
  if (speedChanged && !first) SetPLLTimeConstant(speed, loop);
  return result;
}

// Writes nothing itself: SetFreqWithinRange puts the source into register 0 later. The former
// source comes from the shadow, and without the accelerator a change is counted as a glitch, so
// lock has to be proved again.
void Kelchip::SetPLLReference(int source) {
  previousSource = static_cast<int>(shadow[0][0] & 0x0F);
  newSource = source;
  if (!Accelerator() && previousSource != newSource) PLLGlitched();
}

// Speeds 1, 2 and 3 give 0x40, 0x00 and 0x80, and others give 0xC0. The loop value is used with
// the accelerator only; its mask leaves the static bit 0x40 of register 80 alone.
void Kelchip::SetPLLTimeConstant(int speed, int loop) {
  int const bits = speed == 1 ? 0x40 : speed == 2 ? 0x00 : speed == 3 ? 0x80 : 0xC0;
  MaskedSet(2, 0xC0, bits, 0);
  if (Accelerator()) MaskedSet(80, 0x3F, loop, 0);
}

// Keeps the PLL in the base range and reaches higher rates through the dividers. 192000 selects
// range 4 and 96000 range 2, and both run the PLL at 48000. The limits 51000 and 102000 are a
// quarter and a half of 204000.
int Kelchip::SetFrequencyAccelerator(double reference, double rate) {
  int const speedMode = speedMultiplier == 4 ? 2 : speedMultiplier == 2 ? 1 : 0;
  Printf("***Sample Rate = %lf SpeedMode = %02x (SDQ = %d)\n", rate, speedMode, speedMultiplier);
  if (rate > 204000) {
    Printf("KEL-CHIP: SetFrequency() freq too fast ( %ld )\n", static_cast<long>(rate));
    return 0;
  }
  int range, value, mode, conv, extra, sel1 = 0x08, sel2 = 0x20;
  if (rate > 102000) {
    range = 4, value = 4, mode = 1, extra = 0x80;
    conv = (speedMultiplier == 4 ? 0x30 : 0x20) | 0x0C | 0x03;
  } else if (rate > 51000) {
    range = 2, value = 8, mode = 2, extra = 0x40;
    conv = (speedMultiplier == 2 ? 0x20 : 0x10) | 0x08 | 0x02;
  } else {
    range = 1, value = 0, mode = 0, extra = 0x00, conv = 0x10 | 0x04 | 0x01;
    if (analogMaxIn < 96000 || analogMaxOut < 96000) {
      Printf("***Limiting watchdog to 13 MHz for tandril cards\n");
      sel1 = sel2 = 0;
    }
  }
  // Within the same range the converter dividers and oversampling already fit, so just the extra
  // divider and the PLL change.
  if (range == speedRange) {
    MaskedSet(22, 0xC0, extra, 0);
    return SetFreqWithinRange(reference, rate / speedRange);
  }
  Printf("KEL-CHIP: Switching sample rate range from %dx to %dx\n", speedRange, range);
  MaskedSet(11, 0x3F, speedMode | sel1 | sel2, -1);
  MaskedSet(15, 0xC0, 0, 0);
  int result;
  // Going up, the converter dividers change before the PLL; going down, after it. The two branches
  // differ in that order alone.
  if (range > speedRange) {
    Printf("***PLL: Setting ADDA divs to %02xh\n", conv);
    MaskedSet(15, 0x3F, conv, 0);
    Printf("***PLL: Setting extra div to %d\n", extra);
    MaskedSet(22, 0xC0, extra, 0);
    result = SetFreqWithinRange(reference, rate / range);
  } else {
    Printf("***PLL: Setting extra div to %d\n", extra);
    MaskedSet(22, 0xC0, extra, 0);
    result = SetFreqWithinRange(reference, rate / range);
    Printf("***PLL: Setting ADDA divs to %02xh\n", conv);
    MaskedSet(15, 0x3F, conv, 0);
  }
  SetOversampling(mode, value);
  MaskedSet(18, 0xC0, extra, 0);
  // Sends the stored value again, so that register 16 is written after the change to 18, the order
  // StartTRATE also keeps.
  Write(16, static_cast<int>(shadow[0][16]), 0);
  if (lastRawDivide != 0 || speedMode != lastSpeedMode) rangeChanged = 1;
  lastRawDivide = 0;
  lastSpeedMode = speedMode;
  speedRange = range;
  return result;
}

// Mode and value combine to 0x05 for 4x, 0x0A for 2x and 0 for 1x. A card with ID 0x10 gets the 2x
// setting in 4x mode, since it stops at 96 kHz, and one with ID 0x00 gets 0. The first three cards
// decide for both boards.
void Kelchip::SetOversampling(int mode, int value) {
  value |= mode;
  Printf("***PLL: Setting Brano Oversample to %02xh\n", value);
  for (int card = 0; card < 3; ++card) {
    int const id = analogCardID[card];
    int const v = id == 0x00 ? 0 : (id == 0x10 && mode == 1) ? 0x0A : value;
    MaskedSet(40 + card, 0x0F, v, -1);
  }
}

int Kelchip::SetFrequency(double reference, double rate) {
  if (Accelerator()) return SetFrequencyAccelerator(reference, rate);
  // The current range and the speed multiplier correct the rate before it is classed. At range 2
  // and multiplier 2 they cancel, so 96000 stays in 2x; at range 1 and multiplier 2 it counts as
  // 48000. A zero factor is taken as 1.
  double const deciding =
      rate * (speedRange ? speedRange : 1) / (speedMultiplier ? speedMultiplier : 1);
  if (deciding > 204000) {
    Printf("KEL-CHIP: SetFrequency() freq too fast ( %ld )\n", static_cast<long>(rate));
    return 0;
  }
  int extra = rangeArgument == 1 ? 0x40 : 0x00;
  int range, value, mode, conv, rangeDiv, raw = 0, clk2;
  if (deciding > 102000) {
    // Refused before a register is written, so the running clock is left as it was.
    if (!Is192kHzCapable()) {
      Printf("KEL-CHIP: Can't configure for 4x mode!\n");
      return 0;
    }
    if (rangeArgument == 1 && currentSource != 0) extra = 0x80;
    range = 4, value = 4, mode = 1, conv = 0x20 | 0x0C | 0x03, rangeDiv = 0x80, clk2 = 0x10;
  } else if (deciding > 51000) {
    if (!Is96kHzCapable()) {
      Printf("KEL-CHIP: Can't configure for 2x mode!\n");
      return 0;
    }
    range = 2, value = 8, mode = 2, conv = 0x10 | 0x08 | 0x02, rangeDiv = 0x40, clk2 = 0x10;
  } else {
    range = 1, value = 0, mode = 0, conv = 0x10 | 0x04 | 0x01, rangeDiv = 0x00, raw = 0x80,
    clk2 = 0x00;
  }
  if (range == speedRange) {
    MaskedSet(22, 0xC0, extra, 0);
    // The full rate goes to the PLL here, whereas the accelerator path divides it by the range
    // first.
    return SetFreqWithinRange(reference, rate);
  }
  Printf("KEL-CHIP: Switching sample rate range from %dx to %dx\n", speedRange, range);
  int const speedMode = range == 4 ? 2 : range - 1;
  // The raw divider bit is set before the other dividers change and cleared after them; exactly
  // one of the two tests on lastRawDivide holds.
  if (raw >= lastRawDivide) MaskedSet(15, 0xC0, raw, 0);
  SetOversampling(mode, value);
  // The converter field is shifted down to 8, 4 or 0, so register 11 gets 0x1A for 4x, 0x15 for 2x
  // and 0x00 for 1x.
  MaskedSet(11, 0x3F, speedMode | ((conv & 0x0C) - 0x04) | clk2, -1);
  MaskedSet(15, 0x3F, conv, -1);
  MaskedSet(18, 0xC0, rangeDiv, 0);
  Write(16, static_cast<int>(shadow[0][16]), 0);
  if (raw < lastRawDivide) MaskedSet(15, 0xC0, raw, 0);
  MaskedSet(22, 0xC0, extra, 0);
  int const result = SetFreqWithinRange(reference, rate);
  if (raw != lastRawDivide || speedMode != lastSpeedMode) rangeChanged = 1;
  lastRawDivide = raw;
  lastSpeedMode = speedMode;
  speedRange = range;
  return result;
}

// Finds divider settings for 256 times the rate, 12.288 MHz for 48000, and loads them. A rate
// below minVCO or one without a divider returns 0 before anything is written here, though the
// callers may already have switched ranges.
int Kelchip::SetFreqWithinRange(double r, double f) {
  if (f < minVCO) {
    Printf("KEL-CHIP: SetFreq() freq too slow ( %ld )\n", static_cast<long>(f));
    return 0;
  }
  KelchipDivider d;
  if (!d.CreateSettings(r, 256.0 * f, 1)) {
    Printf("KEL-CHIP: SetFreq() Invalid Freq = %ld\n", static_cast<long>(f));
    return 0;
  }
  // The watchdog is touched only when the rate crosses the limit, so the previous frequency must
  // be compared before it is overwritten below.
  long const p = static_cast<long>(outputFrequency);
  long const fl = static_cast<long>(f);
  if (p <= watchdogLimit && fl > watchdogLimit) {
    Printf("***Disable watchdog over 50 kHz\n");
    ClearWatchdog();
  } else if (p > watchdogLimit && fl <= watchdogLimit) {
    Printf("***Set watchdog below 50 kHz\n");
    SetWatchdog();
  }
  outputFrequency = f;
  if (Accelerator()) {
    // The new source's clock settles before the watchdog is read (real boards).
    if (newSource != previousSource) Audio::Settle(200000);
    int dog = 0;
    Read(1, &dog, 0);
    // If the clock has dropped out, the chip is put on source 0 and held static while the dividers
    // are loaded. The block at the end brings it back.
    if (dog & 1) {
      Printf("   ***Low watchdog is active--switching to static");
      Clear(0, 0x0F, 0);
      Set(80, 0x40, -1);
    }
  }
  if (d.IsValid()) {
    // A source of -1, meaning none chosen yet, is written as 0.
    MaskedSet(0, 0x0F, currentSource < 0 ? 0 : currentSource, 0);
    Write(23, d.Ignorance1Value() & 0xFF, 0);
    // Register 22 shares three fields: divider bits 8 to 11 at the bottom, two upper bits of the
    // first ignorance value above them, and the extra divider in the top two, which the mask
    // keeps. A divider of 0x5A3 puts 5 here and 0xA3 in register 21.
    MaskedSet(22, 0x3F, ((d.Ignorance1Value() >> 8) & 3) << 4 | ((d.DividerValue() >> 8) & 0x0F),
              0);
    Write(21, d.DividerValue() & 0xFF, 0);
    Write(20,
          d.Ignorance1Enable() | d.Stage1Enable() << 1 | d.Ignorance2Enable() << 2 |
              d.Div16Enable() << 3 | (d.Ignorance2Value() & 0x0F) << 4,
          0);
    Printf(MORVU_pb9DebugFlag, "KEL-CHIP: PLL Divider Regs = %02x %02x %02x %02x\n",
           static_cast<int>(shadow[0][20]), static_cast<int>(shadow[0][21]),
           static_cast<int>(shadow[0][22]), static_cast<int>(shadow[0][23]));
  }
  // Leaves the static state once the new dividers are in, restoring the source before the hold is
  // released.
  if (Accelerator() && (shadow[0][80] & 0x40)) {
    Printf("   ***Ensuring not static");
    MaskedSet(0, 0x0F, currentSource < 0 ? 0 : currentSource, 0);
    Clear(80, 0x40, -1);
  }
  return 1;
}

// Programs the SMPTE output divider from the sample clock. With the accelerator the rate is first
// brought to the base range, as the PLL runs there: 96000 becomes 48000.
int Kelchip::StartTRATE(double c, double rate) {
  if (Accelerator()) {
    if (rate > 204000) {
      Printf("KEL-CHIP: StartTRATE() freq too fast ( %ld )\n", static_cast<long>(rate));
      return 0;
    }
    if (rate > 102000)
      rate /= 4;
    else if (rate > 51000)
      rate /= 2;
  }
  KelchipDivider d;
  if (!d.CreateSettings(80.0 * c, 256.0 * rate, 1)) {
    Printf("KEL-CHIP: StartTRATE() Invalid Freq = %ld\n", static_cast<long>(rate));
    return 0;
  }
  // The output divider has no bit for the divide-by-16 stage, so settings that need it are not
  // loaded; the result is still 1.
  if (d.IsValid() && !d.Div16Enable()) {
    Write(19, d.Ignorance1Value() & 0xFF, 0);
    // The mask spares the top two bits of register 18, which hold the divider set on a range
    // switch.
    MaskedSet(18, 0x3F, ((d.Ignorance1Value() >> 8) & 3) << 4 | ((d.DividerValue() >> 8) & 0x0F),
              0);
    Write(17, d.DividerValue() & 0xFF, 0);
    Write(16,
          d.Ignorance1Enable() | d.Stage1Enable() << 1 | d.Ignorance2Enable() << 2 |
              (d.Ignorance2Value() & 0x0F) << 4,
          0);
    Printf(MORVU_pb9DebugFlag, "KEL-CHIP: SMPTE Out freqs = %ld %ld\n", static_cast<long>(c),
           static_cast<long>(rate));
  }
  return 1;
}

// Runs from the internal varispeed reference as source 0. A rate above maxVCO returns 0 and
// changes nothing.
int Kelchip::SelectVCOFreq(unsigned long rate, int speed) {
  if (static_cast<long>(rate) > maxVCO) {
    Printf("KEL-CHIP: SelectVCOFreq() freq >= %lu (%lu)\n", static_cast<unsigned long>(maxVCO),
           rate);
    return 0;
  }
  return StartSync(kelchipVarispeedReference, static_cast<double>(rate), 0, speed, 0x21, 1);
}

int Kelchip::SelectVideoVCOFreq(unsigned long rate, int type, int allowed, int speed) {
  if (static_cast<long>(rate) > videoMax) {
    Printf("KEL-CHIP: SelectVideoVarispeed() freq >= %lu (%lu)\n",
           static_cast<unsigned long>(videoMax), rate);
    return 0;
  }
  // If varispeed is not allowed the clock still moves to the internal reference at this rate, so a
  // 0 from here does not mean that nothing changed.
  if (!allowed) {
    SelectVCOFreq(rate, speed);
    Printf("KEL-CHIP: Cannot varispeed video!\n");
    return 0;
  }
  double const ref = VideoReference(type);
  if (ref == 0) {
    Printf("KEL-CHIP: Illegal video frame-rate requested\n");
    return 0;
  }
  return StartSync(ref, static_cast<double>(rate), 6, speed, 0x11, 1);
}

// Follows the same pattern as the video version: when not allowed it falls back to the internal
// reference and returns 0.
int Kelchip::SelectWordclockVCOFreq(unsigned long rate, int wordclock, int allowed, int speed) {
  if (static_cast<long>(rate) > wdclkMax) {
    Printf("KEL-CHIP: SelectWordclockVarispeed() freq >= %lu (%lu)\n",
           static_cast<unsigned long>(wdclkMax), rate);
    return 0;
  }
  if (allowed)
    return StartSync(static_cast<double>(wordclock), static_cast<double>(rate), 4, speed, 0x1B, 1);
  SelectVCOFreq(rate, speed);
  Printf("KEL-CHIP: Cannot varispeed wordclock!\n");
  return 0;
}

// ---- sync sources -------------------------------------------------------------------

void Kelchip::StartSMPTEIn() {
  Printf("Kelchip:: StartSMPTEIn\n");
  if (theSPC == nullptr) return;
  if (!theSPC->IsSMPTEIn_Installed()) SwitchSyncProcConfigToSMPTEIn();
  if (!theSPC->IsSMPTEInFreewheel_Enabled()) theSPC->RestartFreewheel(0, 0);
}

void Kelchip::SwitchSyncProcConfigToSMPTEIn() {
  if (theSPC == nullptr || theSPC->IsSMPTEIn_Installed()) return;
  // The configuration can be changed only if bit 0 reports support for several; otherwise the one
  // loaded stays.
  if (theSPC->IsMultiConfig_Enabled() & 1) {
    theSPC->LoadConfiguration(2, 1);
    theSPC->RestartFreewheel(0, 0);
  }
}

int Kelchip::SelectSMPTESync(unsigned long rate, int smpteRate, int speed) {
  StartSMPTEIn();
  if (theSPC == nullptr || !theSPC->IsSMPTEInFreewheel_Enabled()) {
    Printf("Kelchip:: Hardware cannot sync to SMPTE\n");
    return 0;
  }
  // The reference is 80 times the frame frequency, as a SMPTE frame has 80 bits: 30 frames give
  // 2400 Hz. The result of StartSync is not passed on, so 1 means that the hardware could follow
  // SMPTE.
  StartSync(80.0 * GetCoarseSMPTEFrequency(smpteRate), static_cast<double>(rate), 1, speed,
            speed == 3 ? 0x14 : 0x11, 1);
  return 1;
}

int Kelchip::SelectSMPTEFreeSync(unsigned long rate, int smpteRate, int speed) {
  StartSMPTEIn();
  if (theSPC == nullptr || !theSPC->IsSMPTEInFreewheel_Enabled()) {
    Printf("Kelchip:: Hardware cannot sync to SMPTE\n");
    return 0;
  }
  // Must be cleared before StartSync, which reads it through SelectNMISource to tell SMPTE from
  // biphase on source 2.
  freeBiphase = 0;
  StartSync(80.0 * GetCoarseSMPTEFrequency(smpteRate), static_cast<double>(rate), 2, speed,
            speed == 3 ? 0x14 : 0x11, 1);
  return 1;
}

int Kelchip::SelectVideoVSync(unsigned long rate, int type) {
  double const ref = VideoReference(type);
  if (ref == 0) {
    Printf("KEL-CHIP: Illegal video frame-rate requested\n");
    return 0;
  }
  StartSync(ref, static_cast<double>(rate), 6, 1, 0x11, 1);
  return 1;
}

// A rate beyond what the cards can do is logged but not refused; it goes on with range 1.
int Kelchip::SelectWordClockSync(unsigned long rate) {
  int range = 1;
  if (rate <= 48000) {
    Printf("Kelchip::SelectWordClockSync 48k\n");
  } else if (!Is96kHzCapable()) {
    Printf("Kelchip::SelectWordClockSync 96k analog not available\n");
  } else if (rate <= 96000) {
    Printf("Kelchip::SelectWordClockSync 96k\n");
    range = 2;
  } else if (!Is192kHzCapable()) {
    Printf("Kelchip::SelectWordClockSync 192k analog not available\n");
  } else if (rate <= 192000) {
    Printf("Kelchip::SelectWordClockSync 192k\n");
    range = 4;
  }
  unsigned long programmed = rate;
  if (Accelerator()) {
    // With the accelerator the argument is the incoming word clock and the sample rate is a
    // multiple of it: 48000 with multiplier 2 programs 96000.
    programmed = rate * static_cast<unsigned long>(speedMultiplier);
    Printf("***Expected Wordclock In Rate = %ld for Sample Rate = %d\n", static_cast<long>(rate),
           static_cast<int>(programmed));
  }
  StartSync(static_cast<double>(rate), static_cast<double>(programmed), 4, 2, 0x1B, range);
  return 1;
}

// A reference of 3255 selects the varispeed constant instead of the number itself. Speed -1 picks
// the speed from the reference: below 200 gives 0, up to 9999 gives 1, up to 69999 gives 2 and
// above that 3, so 48000 uses 2.
int Kelchip::SelectVariableWordClockSync(unsigned long rate, unsigned long reference, int speed) {
  double const ref = reference == 3255 ? kelchipVarispeedReference : static_cast<double>(reference);
  if (speed == -1) speed = reference < 200 ? 0 : reference <= 9999 ? 1 : reference <= 69999 ? 2 : 3;
  StartSync(ref, static_cast<double>(rate), 4, speed, 0x1B, 1);
  return 1;
}

void Kelchip::StartBiphaseInFree() {
  if (theSPC == nullptr) return;
  theSPC->IsBiPhaseInFree_Installed();
  if (!theSPC->IsBiPhaseInFreewheel_Enabled()) RestartBiphaseAveraging();
}

void Kelchip::RestartBiphaseAveraging() {
  if (theSPC != nullptr) theSPC->RestartFreewheel(2, 2);
}

// Speed -1 chooses 1 from 500 Hz up and 0 below.
int Kelchip::SelectBiphaseSync(unsigned long rate, unsigned long frequency, int speed) {
  if (speed == -1) speed = frequency >= 500 ? 1 : 0;
  StartSync(static_cast<double>(frequency), static_cast<double>(rate), 9, speed, 0, 1);
  return 1;
}

int Kelchip::SelectBiphaseFreeSync(unsigned long rate, unsigned long frequency, int speed) {
  StartBiphaseInFree();
  if (theSPC == nullptr || !theSPC->IsBiPhaseInFreewheel_Enabled()) {
    Printf("Kelchip:: Hardware cannot sync to Biphase\n");
    return 0;
  }
  // Makes SelectNMISource choose 6 rather than 5 for source 2.
  freeBiphase = 1;
  if (speed == -1) speed = frequency >= 500 ? 1 : 0;
  StartSync(static_cast<double>(frequency), static_cast<double>(rate), 2, speed, 0, 1);
  return 1;
}

int Kelchip::SelectMorvuLinkSync(unsigned long rate) {
  // The reference is twice the base rate, so 48000, 96000 and 192000 all give 96000.
  double ref = 2.0 * rate;
  if (rate > 96000)
    ref /= 4;
  else if (rate > 48000)
    ref /= 2;
  StartSync(ref, static_cast<double>(rate), 10, 2, 0x1B, 1);
  return 1;
}

void Kelchip::StartMTCIn() {
  if (theSPC != nullptr && !theSPC->IsMTCInFreewheel_Enabled()) theSPC->RestartFreewheel(1, 1);
}

int Kelchip::SelectMTCSync(unsigned long rate, int smpteRate) {
  Printf(MORVU_pb9DebugFlag, "Kelchip:: StartMTCIn\n");
  StartMTCIn();
  if (theSPC == nullptr || !theSPC->IsMTCIn_Installed()) {
    Printf("Kelchip:: Hardware cannot sync to MTC\n");
    return 0;
  }
  freeBiphase = 0;
  // MIDI time code sends four quarter-frame messages per frame, so 30 frames give a 120 Hz
  // reference.
  StartSync(4.0 * GetCoarseSMPTEFrequency(smpteRate), static_cast<double>(rate), 2, 0, 0x20, 1);
  return 1;
}

// Opens or closes one rephase window. While it is open another request to open is ignored, even
// for a different type, so it must be closed first. An unknown type opens nothing, and closing
// ignores the type.
void Kelchip::RephaseSync(int on, int type) {
  int source = -1, window = 0x23;
  switch (type) {
    case 4: source = 0x08; break;
    case 7: source = 0x00; break;
    case 9:
    case 10: source = 0x04; break;
    case 14:
      source = 0x0C;
      window = 0x63;
      break;
  }
  if (on && source >= 0 && !M_rephasing) {
    // The window value is written before bit 0 of register 4 starts the rephase.
    Write(31, window, -1);
    MaskedSet(4, 0x0D, source | 1, 0);
    M_rephasing = 1;
    Printf("***RephaseSync to %d\n", type);
  } else if (!on && M_rephasing) {
    Clear(4, 0x0D, 0);
    M_rephasing = 0;
    Printf("***RephaseSync Off\n");
  }
}

// ---- MorvuLink ------------------------------------------------------------------------

void Kelchip::SelectMorvuLinkMasterMode() {
  Set(6, 0x01, 0);
  Clear(6, 0x02, 0);
  if (Boards() > 1) Set(6, 0x02, 1);
  if (theSPC != nullptr) theSPC->SetMORVULinkToMasterForMORVU1();
}

void Kelchip::SelectMorvuLinkSlaveMode() {
  SelectDefaultWatchdog();
  // Has to follow SelectDefaultWatchdog, which clears the same two bits.
  ClearWatchdog();
  Clear(6, 0x01, 0);
  Set(6, 0x02, -1);
  if (theSPC != nullptr) theSPC->SetMORVULinkToSlaveForMORVU1();
}

void Kelchip::DisableMorvuLink() {
  SetWatchdog();
  Clear(6, 0x01, 0);
  Clear(6, 0x02, -1);
  if (theSPC != nullptr) theSPC->SetMORVULinkToConfigurationForMORVU1();
}

// The reset bit is raised and dropped at once; the pause comes after the pulse.
void Kelchip::PulseMorvuLinkReset() {
  Set(7, 0x10, 0);
  Clear(7, 0x10, 0);
  Audio::Settle(6000);
}

// Puts back the NMI source saved by EnableMorvuLinkResetNMI, so that method must have run first.
void Kelchip::ResetMorvuLinkSlaves() {
  PulseMorvuLinkReset();
  SetNMISource(savedNMISource, 0);
}

void Kelchip::EnableMorvuLinkResetNMI() {
  savedNMISource = static_cast<unsigned char>(GetNMISource(0));
  SetNMISource(4, 0);
  Printf(MORVU_pb9DebugFlag,
         "KEL-CHIP: EnableMorvuLinkResetNMI() with NMI source = MorvuLinkReset\n");
}

int Kelchip::MorvuLinkResetAndHold() { return M_access.resetAndHold(); }

// Joins the boards as master and slave, holds the link in reset, pulses it and then drops the link
// bits in reverse order. The NMI source of board 0 is switched to the link reset meanwhile and
// restored by ResetMorvuLinkSlaves.
void Kelchip::W48SyncReset() {
  Set(6, 0x01, 0);
  Set(6, 0x02, 1);
  EnableMorvuLinkResetNMI();
  MorvuLinkResetAndHold();
  // The reset is held while real boards' links settle; simulated ones follow at once.
  Audio::Settle(66000);
  ResetMorvuLinkSlaves();
  Clear(6, 0x02, 1);
  Clear(6, 0x01, 0);
}

// Levels -10 and 4 switch one bit in register 10. Levels 18 to 24 write a two-bit code three times
// over: 0x2A is 10 10 10 and 0x15 is 01 01 01. Other levels change nothing.
void Kelchip::SetLevel(int level, int bit, int reg) {
  switch (level) {
    case -10: Set(10, bit, -1); break;
    case 4: Clear(10, bit, -1); break;
    case 18: MaskedSet(reg, 0x3F, 0x2A, -1); break;
    case 20: MaskedSet(reg, 0x3F, 0x00, -1); break;
    case 22: MaskedSet(reg, 0x3F, 0x15, -1); break;
    case 24: MaskedSet(reg, 0x3F, 0x3F, -1); break;
    default: break;
  }
}

void Kelchip::SetAnalogInputLevel(int level) { SetLevel(level, 0x01, 43); }
void Kelchip::SetAnalogOutputLevel(int level) { SetLevel(level, 0x02, 44); }

// ---- interrupts ---------------------------------------------------------------------

int Kelchip::HandleInterrupt(unsigned char flags, long long time, unsigned long status,
                             unsigned char* data) {
  int result = 0;
  if (flags & 0x20) result = smpteIn->HandleFrameInterrupt(time, status, data);
  if (flags & 0x40) {
    // Every fourth quarter, from 0, stamps the frame's output time, and the update callback runs
    // two quarters later. The count rises after the send, so the callbacks run before it moves on.
    // Relaxed order keeps each value whole but promises readers no order between the time and the
    // count.
    long const quarter = quarterFrameCount.load(std::memory_order_relaxed);
    if (quarter % 4 == 0) lastFrameOutTime.store(time, std::memory_order_relaxed);
    if (quarter % 4 == 2) update();
    result = tx.sendQuarterFrame();
    quarterFrameCount.fetch_add(1, std::memory_order_relaxed);
  }
  return result;
}
