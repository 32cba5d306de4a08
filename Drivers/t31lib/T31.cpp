// Host side of the T31 DSP boards: boots each board with its firmware.
#include "T31.h"

#include <cstdlib>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXDriver.h"
#include "RTXSystem.h"
#include "RTXTask.h"

T31* theJR37 = nullptr;
int cardCount = 0;
RTXSimpleThread* t31InterruptThread[T31::kMaxBoards] = {nullptr, nullptr};
volatile int t31InterruptQuitRequested = 0;
long burstScsiArea = -1;
long burstSenseArea = -1;
unsigned long T31_adatLinkType = 0;
int T31_overlapDebugFlag = 0;

namespace {

constexpr unsigned long kDspImageMagic = 0x00030000;
constexpr unsigned long kDspImageMax = 0x20000;
constexpr unsigned long kKelchipImageMax = 0x100000;
constexpr unsigned long kScsiAreaSize = 0x40000;
constexpr unsigned long kSenseAreaSize = 4096;

// Download records of four DSP instructions each, run before the
// configuration program: PLL control, then the external SRAM's wait states.
uint32_t kPllRecord[6] = {4, 0, 0x08F4BD, 0x050000, 0x0AF080, 0xFF0000};
uint32_t kSramRecord[6] = {4, 0, 0x08F4B7, 0x000719, 0x0AF080, 0xFF0000};

char const* ModelName(int model) { return model == 1 ? "Velmoretta Plus" : "Velmoretta"; }

uint32_t Word32(unsigned char const* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The interrupt threads are created but never started: messages reach the
// system through ReadCommandBuffer alone.
long T31HandleInterrupt(void* argument) {
  long const board = reinterpret_cast<long>(argument);
  Printf("T31: Starting T31HandleInterrupt thread %ld\n", board);
  while (!t31InterruptQuitRequested) RTXTask::Sleepus(1000);
  Printf("T31: Exiting T31HandleInterrupt thread %ld\n", board);
  return 0;
}

// A DSP image holds its magic, the program length N and N words; the file may
// be longer.
bool CheckDspImage(unsigned char const* image, unsigned long length, unsigned long* words) {
  if (length < 8 || Word32(image) != kDspImageMagic) {
    Printf("T31 ERROR: Code format incorrect\n");
    return false;
  }
  unsigned long const n = Word32(image + 4);
  if (static_cast<unsigned long long>(n) * 4 > length - 8) {
    Printf("T31 ERROR: Code size incorrect\n");
    return false;
  }
  *words = n;
  return true;
}

// [N][0][N program words], as the download control takes it.
uint32_t* DownloadRecord(unsigned char const* image, unsigned long n) {
  auto* record = static_cast<uint32_t*>(std::malloc((n + 2) * sizeof(uint32_t)));
  if (record == nullptr) return nullptr;
  record[0] = static_cast<uint32_t>(n);
  record[1] = 0;
  for (unsigned long i = 0; i < n; ++i) record[2 + i] = Word32(image + 8 + 4 * i);
  return record;
}

}  // namespace

T31::T31() {
  for (int& g : trackGroups) g = -1;
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
    thresholdSamples[t].MakeInvalid();
    candidateSamples[t].MakeInvalid();
  }
}

T31* T31::Create() {
  theJR37 = new T31();
  InstallKelchipAccess(true);
  return theJR37;
}

bool T31BoardsFound(int* status) {
  if (theJR37 != nullptr) return cardCount > 0;
  if (T31::Create() == nullptr) return false;
  *status = theJR37->Initialize();
  return *status == 0;
}

T31::~T31() {
  delete[] copyBuffer;
  if (theJR37 == this) {
    theJR37 = nullptr;
    InstallKelchipAccess(false);
  }
}

int T31::Control(int board, unsigned long code, void* buffer, int size) {
  return RTXDriver::Control(handles[board], code, buffer, size);
}

void T31::InstallCallbackFunctions(DoneFn done, MoreListsFn moreLists, MoreClustersFn moreClusters,
                                   RecordedFn recorded, ErrorFn error) {
  BoardCallbacks::Install({done, moreLists, moreClusters, recorded, error});
}

void T31::InitCopyBufferClusters(ClusterID const* clusters, int count) {
  delete[] copyBuffer;
  copyBuffer = nullptr;
  copyBufferCount = 0;
  if (clusters == nullptr || count <= 0) return;
  copyBuffer = new ClusterID[count];
  std::memcpy(static_cast<void*>(copyBuffer), clusters, sizeof(ClusterID) * count);
  copyBufferCount = count;
}

int T31::Initialize() {
  int status = 0;
  for (int n = 1; n <= kMaxBoards; ++n) {
    int const fd = RTXDriver::Open("/dev/misc/morvu/t31/#", 2, n);
    if (fd < 0) {
      if (boardCount == 0) status = fd;
      break;
    }
    handles[n - 1] = fd;
    ++boardCount;
  }
  Printf("T31: Found %d T31s\n", boardCount);
  cardCount = boardCount;
  if (status != 0) return status;

  t31InterruptQuitRequested = 0;
  for (int b = 0; b < boardCount; ++b) {
    t31InterruptThread[b] = new RTXSimpleThread(&T31HandleInterrupt, "T31HandleInterrupt", 120,
                                                reinterpret_cast<void*>(static_cast<long>(b)));
  }
  return Load(1);
}

int T31::ReadFirmware(char const* file, unsigned long limit, unsigned char** image,
                      unsigned long* length) {
  char name[RTXSystem::kMaxPath + 1];
  std::strncpy(name, file, sizeof name - 1);
  name[sizeof name - 1] = 0;
  Printf("T31: Loading '%s' ...\n", name);
  *length = limit;
  int const status = RTXSystem::LoadFile(name, image, length);
  if (status != 0) {
    PrintError(status, "T31 Error");
    return status;
  }
  Printf("T31: Loaded '%s' (%d bytes)\n", name, static_cast<int>(*length));
  return 0;
}

int T31::ConfigureBoard(unsigned char const* image, unsigned long length, int reset, int board,
                        int* answerModel) {
  *answerModel = 0;
  unsigned long n = 0;
  if (!CheckDspImage(image, length, &n)) return kDspBootFailed;
  Printf("T31: Initializing 56301 [%d]...\n", board);
  uint32_t value = static_cast<uint32_t>(reset);
  if (Control(board, kCtlReset, &value, 4) < 0) return kDspBootFailed;
  Printf("T31: Configuring PLL...\n");
  if (Control(board, kCtlDownload, kPllRecord, 6) < 0) {
    Printf("T31: Error configuring PLL\n");
    return kDspBootFailed;
  }
  Printf("T31: Configuring SRAM...\n");
  if (Control(board, kCtlDownload, kSramRecord, 6) < 0) {
    Printf("T31: Error configuring AAR\n");
    return kDspBootFailed;
  }
  uint32_t answer = 0;
  if (LoadCode(image, n, board, &answer) != 0) return kDspBootFailed;
  *answerModel = answer == 1 ? 1 : 0;
  Printf("T31: 56301 configured [%d]\n", board);
  return 0;
}

int T31::LoadCode(unsigned char const* image, unsigned long n, int board, uint32_t* answer) {
  Printf("T31: Loading %ld words...\n", static_cast<long>(n));
  uint32_t* record = DownloadRecord(image, n);
  if (record == nullptr) return kDspBootFailed;
  int const rc = Control(board, kCtlDownload, record, static_cast<int>(n + 2));
  std::free(record);
  if (rc < 0) {
    Printf("T31: Error downloading code\n");
    return kDspBootFailed;
  }
  if (Control(board, kCtlStart, answer, 4) < 0) {
    Printf("T31: Error initializing 56301\n");
    return kDspBootFailed;
  }
  Printf("***Received %08lx\n", static_cast<unsigned long>(*answer));
  return 0;
}

int T31::DownloadBoard(unsigned char const* image, unsigned long length, int board) {
  unsigned long n = 0;
  if (!CheckDspImage(image, length, &n)) return kDspBootFailed;
  uint32_t answer = 0;
  if (LoadCode(image, n, board, &answer) != 0) return kDspBootFailed;
  Printf("T31: Code loaded [%d]\n", board);
  return 0;
}

int T31::Load(int reset) {
  uint32_t running = 0;
  if (Control(0, kCtlRunning, &running, 4) >= 0 && running != 0) {
    model = running & 0xFF;
    Printf("T31: SIM running, firmware already loaded\n");
    Printf("T31: Detected %s\n", ModelName(model));
    return 0;
  }

  unsigned char* image = nullptr;
  unsigned long length = 0;
  int status = ReadFirmware("drivers/t31cfg.bin", kDspImageMax, &image, &length);
  if (status != 0) return status;
  for (int b = 0; b < boardCount && status == 0; ++b) {
    int answer = 0;
    status = ConfigureBoard(image, length, reset, b, &answer);
    Printf("T31: Detected %s [%d]\n", ModelName(answer), b);
    model = answer;
  }
  std::free(image);
  image = nullptr;

  if (status == 0) {
    int const rs = ReadFirmware(IsVelmorettaPlus() ? "drivers/velmp.bin" : "drivers/t31.bin",
                                kDspImageMax, &image, &length);
    if (rs != 0) return rs;
    for (int b = 0; b < boardCount && status == 0; ++b) status = DownloadBoard(image, length, b);
    std::free(image);
  }
  if (status == 0) status = SetBurstBuffers();
  if (status == 0) {
    int const flags = T31_adatLinkType == kAltAdatLink ? 2 : 0;
    status = ProgramKelchip(flags);
    if (status == kKelchipReportedError) {
      Printf("T31: Failed to program Kel-Chip; trying again...\n");
      status = ProgramKelchip(flags | 1);
    }
  }
  if (status != 0) {
    boardCount = 0;
    cardCount = 0;
  }

  if (boardCount == 2) {
    bool carries[2] = {false, false};
    for (int b = 0; b < 2; ++b) {
      int value = 0;
      if (WriteKelchip(9, 12, b) == 0 && ReadKelchip(1, &value, b) == 0 && !(value & 0x40)) {
        carries[b] = true;
        Printf("T31: Board %d has sync processor\n", b);
      }
    }
    if (!carries[0] && carries[1]) {
      int const h = handles[0];
      handles[0] = handles[1];
      handles[1] = h;
      Printf("T31: Swapped order of boards\n");
    }
  }
  return status;
}

int T31::SetBurstBuffers() {
  burstScsiArea = RTXMemory::CreateArea("t31_pci_scsi_area", &scsiBuffer, kScsiAreaSize);
  if (burstScsiArea < 0) {
    scsiBuffer = nullptr;
    return static_cast<int>(burstScsiArea);
  }
  burstSenseArea = RTXMemory::CreateArea("t31_pci_sense_area", &senseBuffer, kSenseAreaSize);
  if (burstSenseArea < 0) {
    senseBuffer = nullptr;
    return static_cast<int>(burstSenseArea);
  }
  // Addresses travel pointer-sized; the board answers what it will use.
  uint64_t buffers[6] = {};
  for (int b = 0; b < boardCount; ++b) {
    buffers[0] = reinterpret_cast<uintptr_t>(scsiBuffer);
    buffers[1] = kScsiAreaSize;
    buffers[2] = reinterpret_cast<uintptr_t>(senseBuffer);
    buffers[3] = kSenseAreaSize;
    buffers[4] = 0;
    buffers[5] = 0;
    int const rc = Control(b, kCtlBurstBuffers, buffers, 6);
    Printf("***SCSI Buffer:   Addr [%d] = %08x, Size = %06x\n", b,
           static_cast<unsigned>(buffers[0]), static_cast<unsigned>(buffers[1]));
    Printf("***Sense Buffer:  Addr [%d] = %08x, Size = %06x\n", b,
           static_cast<unsigned>(buffers[2]), static_cast<unsigned>(buffers[3]));
    Printf("***Status Buffer: Addr [%d] = %08x, Size = %06x\n", b,
           static_cast<unsigned>(buffers[4]), static_cast<unsigned>(buffers[5]));
    if (rc < 0 || static_cast<int64_t>(buffers[1]) == -1 ||
        static_cast<int64_t>(buffers[3]) == -1) {
      Printf("T31 ERROR: Not enough contiguous memory for burst buffers\n");
      return ERR_NO_MEMORY;
    }
  }
  uint32_t cmd[12] = {12,
                      kSetParameter,
                      48,
                      static_cast<uint32_t>(buffers[0] & 0xFFFFFF),
                      static_cast<uint32_t>((buffers[0] >> 24) & 0xFF),
                      static_cast<uint32_t>(buffers[1] & 0xFFFFFF),
                      static_cast<uint32_t>(buffers[2] & 0xFFFFFF),
                      static_cast<uint32_t>((buffers[2] >> 24) & 0xFF),
                      static_cast<uint32_t>(buffers[3] & 0xFFFFFF),
                      static_cast<uint32_t>(buffers[4] & 0xFFFFFF),
                      static_cast<uint32_t>((buffers[4] >> 24) & 0xFF),
                      static_cast<uint32_t>(buffers[5] & 0xFFFFFF)};
  uint32_t result = 0;
  return SendCommand(cmd, &result, -1, kTimeout);
}

int T31::ProgramKelchip(int flags) {
  int status = 0;
  if (!(flags & 1)) {
    uint32_t cmd[3] = {3, kQuery, 7};
    uint32_t result = 0;
    status = SendCommand(cmd, &result, -1, kTimeout);
    if (status == 0) kelchipVersion = static_cast<int>(result);
    Printf("KEL-CHIP: Hardware version = %ld%s\n", static_cast<long>(kelchipVersion),
           status != 0 ? " (ERROR)" : "");
  }
  char const* file;
  if (flags & 2)
    file = IsVelmorettaPlus() ? "drivers/orvan2.bin" : "drivers/kelchipa2.bin";
  else if (IsVelmorettaPlus())
    file = "drivers/orvane.bin";
  else
    file = kelchipVersion != 0 ? "drivers/kelchip2.bin" : "drivers/kelchip.bin";

  unsigned char* image = nullptr;
  unsigned long length = 0;
  uint32_t* cmd = nullptr;
  uint32_t programError = 0;
  if (status == 0) status = ReadFirmware(file, kKelchipImageMax, &image, &length);
  if (status == 0) {
    unsigned long const words = length / 2;
    auto word = [&](unsigned long i) {
      return static_cast<uint32_t>(image[2 * i] | image[2 * i + 1] << 8);
    };
    unsigned long count = 0;
    unsigned long first = 0;
    if (words == 0) {
      Printf("KEL-CHIP ERROR: No Length Word\n");
      status = kKelchipImageFailed;
    } else if (words < 2 || word(1) == 0xFFF2 || word(1) == 0xFFFF) {
      count = word(0);
      first = 1;
    } else {
      count = word(1) << 16 | word(0);
      first = 2;
    }
    if (status == 0 && count > words - first) {
      Printf("KEL-CHIP ERROR: Code incomplete\n");
      status = kKelchipImageFailed;
    }
    if (status == 0) {
      cmd = static_cast<uint32_t*>(std::malloc((count + 3) * sizeof(uint32_t)));
      if (cmd == nullptr) status = ERR_NO_MEMORY;
    }
    if (status == 0) {
      cmd[0] = static_cast<uint32_t>(count + 3);
      cmd[1] = kLoadKelchip;
      cmd[2] = static_cast<uint32_t>(count);
      for (unsigned long i = 0; i < count; ++i) cmd[3 + i] = word(first + i) << 8;
      Printf("KEL-CHIP: Loading %ld words...\n", static_cast<long>(count));
      status = SendCommand(cmd, &programError, -1, kTimeout);
    }
  }
  std::free(cmd);
  std::free(image);
  if (status != 0 || programError != 0) {
    Printf("KEL-CHIP: Error loading code (rc = %d, programErrorCode = %d\n", status,
           static_cast<int>(programError));
    return programError != 0 ? kKelchipReportedError : kKelchipImageFailed;
  }
  Printf("KEL-CHIP: Code loaded\n");
  return 0;
}

bool T31::SettlesAtOnce() const {
  if (boardCount <= 0) return false;
  for (int b = 0; b < boardCount && b < kMaxBoards; ++b)
    if (!RTXDriver::SettlesAtOnce(handles[b])) return false;
  return true;
}

int T31::Shutdown() {
  for (int b = 0; b < kMaxBoards; ++b) {
    if (b < boardCount) {
      uint32_t cmd[2] = {2, kStop};
      uint32_t result = 0;
      SendCommand(cmd, &result, b, kTimeout);
      RTXTask::Sleepus(100000);
    }
    t31InterruptQuitRequested = 1;
    if (t31InterruptThread[b] != nullptr) {
      // Never started: release it so that it ends at once.
      t31InterruptThread[b]->Start();
      delete t31InterruptThread[b];
      t31InterruptThread[b] = nullptr;
    }
  }
  if (burstScsiArea >= 0) RTXMemory::DeleteArea(burstScsiArea);
  if (burstSenseArea >= 0) RTXMemory::DeleteArea(burstSenseArea);
  burstScsiArea = burstSenseArea = -1;
  scsiBuffer = senseBuffer = nullptr;
  for (int& h : handles) {
    if (h >= 0) RTXDriver::Close(h);
    h = -1;
  }
  boardCount = 0;
  cardCount = 0;
  Printf("T31: Driver closed\n");
  return 0;
}

int T31::SendCommand(uint32_t* command, uint32_t* result, int board, int timeout) {
  RTXSemaphoreBlock exchange(&commandLock);
  uint32_t const length = command[0];
  uint32_t const code = command[1] & 0xFFFF;
  uint32_t const capped = static_cast<uint32_t>(timeout < 0             ? 0
                                                : timeout > kMaxTimeout ? kMaxTimeout
                                                                        : timeout);
  command[1] = capped << 16 | code;
  Printf(MORVU_debugFlag[5], "***SendCommand %d (len %d)", static_cast<int>(code),
         static_cast<int>(length));
  for (int i = 0; i < boardCount; ++i) {
    if (board != i && board != -1) continue;
    if (Control(i, kCtlSend, command, static_cast<int>(length)) < 0) {
      Printf("T31: Send command %ld (length %ld) failed [%d]\n", static_cast<long>(code),
             static_cast<long>(length), i);
      return ERR_CANT_EXECUTE;
    }
  }
  for (int i = 0; i < boardCount; ++i) {
    if (board != i && board != -1) continue;
    if (Control(i, kCtlResult, result, 1) < 0) {
      Printf("T31: Waiting timeout for command %ld [%d]\n", static_cast<long>(code), i);
      return ERR_COMMAND_TIMEOUT;
    }
  }
  return 0;
}

int T31::TransmitWords(void const* data, unsigned long byteCount, int, int board) {
  RTXSemaphoreBlock exchange(&commandLock);
  if (boardCount == 0) return 0;
  uint64_t record[2] = {reinterpret_cast<uintptr_t>(data), byteCount};
  int const rc = Control(board, kCtlTransmitData, record, 2);
  return rc < 0 ? rc : 0;
}

int T31::ReceiveWords(void* data, unsigned long byteCount, int sense, int board) {
  RTXSemaphoreBlock exchange(&commandLock);
  if (boardCount == 0) return ERR_COMMAND_TIMEOUT;
  uint64_t record[2] = {reinterpret_cast<uintptr_t>(data), byteCount};
  int const rc = Control(board, sense ? kCtlReceiveSense : kCtlReceiveData, record, 2);
  return rc < 0 ? rc : 0;
}

int T31::TransferComplete(int board) {
  for (int i = 0; i < boardCount; ++i) {
    if (board != i && board != -1) continue;
    int const rc = Control(i, kCtlTransferComplete, nullptr, 0);
    if (rc < 0) return rc;
  }
  return 0;
}

int T31::ReadCommandBuffer() {
  int status = 0;
  for (int b = 0; b < boardCount && status == 0; ++b) {
    for (;;) {
      uint32_t message[12] = {};
      int rc = Control(b, kCtlMessage, message, 12);
      if (rc == -1) {
        Printf("***T31: Waiting for message parameters\n");
        RTXTask::Sleepus(1000);
        rc = Control(b, kCtlMessage, message, 12);
      }
      if (rc < 0) {
        Printf("***T31: Error reading message words (rc = %d, count = %d)\n", rc,
               static_cast<int>(message[1]));
        status = rc;
        break;
      }
      if (message[0] != 0) {
        BoardCallbacks::Error(ERR_HOST_TOO_SLOW);
        Printf("***%d messages lost\n", static_cast<int>(message[0]));
      }
      int const count = static_cast<int>(message[1] > 10 ? 10 : message[1]);
      if (count == 0) break;
      HandleMessage(b, message + 2, count);
    }
  }
  return status;
}

void T31::HandleMessage(int board, uint32_t const* w, int count) {
  uint32_t const type = (w[0] >> 16) & 0xFF;
  uint32_t const param = w[0] & 0xFF;
  auto word = [&](int i) { return i < count ? w[i] : 0u; };
  int const base = board * tracksPerBoard;
  switch (type) {
    case kMsgDone: {
      if (param < 64 || param > 67) return;
      int& pending = pendingDone[param - 64];
      if (pending == 0) pending = (1 << boardCount) - 1;
      pending &= ~(1 << board);
      if (pending == 0) BoardCallbacks::Done(static_cast<unsigned char>(param));
      return;
    }
    case kMsgMorePlaylists:
      BoardCallbacks::MoreLists(static_cast<unsigned char>(((param & 0x7F) + base) % 256),
                                (param & 0x80) ? 0 : 1);
      return;
    case kMsgMoreClusters: BoardCallbacks::MoreClusters(static_cast<unsigned char>(param)); return;
    case kMsgRecorded: {
      uint32_t const in = word(3), out = word(4);
      Playlist entry(ClusterIDHiLo(word(2), word(1)), in & 0x7FFFFF, out & 0x7FFFFF);
      entry.InFade(in & 0x800000);
      entry.OutFade(out & 0x800000);
      entry.PunchOut((out & 0x7FFFFF) == 0x7FFFFF);
      BoardCallbacks::Recorded(static_cast<unsigned char>(param + base), &entry);
      return;
    }
    case kMsgRecordedSilence: {
      Playlist entry(ClusterID(), word(2), word(1));
      BoardCallbacks::Recorded(static_cast<unsigned char>(param + base), &entry);
      return;
    }
    case kMsgError:
      BoardCallbacks::Error(
          static_cast<unsigned char>(param == 1   ? static_cast<uint32_t>(ERR_SCSI)
                                     : param == 2 ? static_cast<uint32_t>(ERR_SCSI_CHECK_CONDITION)
                                                  : param));
      return;
    case kMsgDebug: Printf("T31 DEBUG: %04lx\n", static_cast<unsigned long>(word(1))); return;
    case kMsgPunchOut: {
      Playlist entry(ClusterID(), 0, word(1) & 0x7FFFFF);
      entry.OutFade(word(1) & 0x800000);
      entry.PunchOut(1);
      BoardCallbacks::Recorded(static_cast<unsigned char>(param + base), &entry);
      return;
    }
    case kMsgFault: BoardCallbacks::Error(kBoardFault); return;
    default:
      Printf("T31 ERROR: Unknown message %06lx\n", static_cast<unsigned long>(w[0]));
      BoardCallbacks::Error(ERR_UNKNOWN);
      return;
  }
}
