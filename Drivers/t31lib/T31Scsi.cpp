// The audio disks hang on the board's SCSI channel: generic commands with
// their data phase, sector reads and writes, and cluster operations that the
// board performs by itself.
#include <cstdlib>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "T31.h"
#include "Drivers/SectorCommand.h"

namespace {

// Bit 19 of a transfer length marks a write, so the byte count has the 19 bits below it: at most
// 0x7FFFF bytes, which is 1023 sectors of 512.
constexpr unsigned long kWriteFlag = 0x80000;

// Turns a board result into an error code. The low byte is the SCSI status, and the byte above it
// is a second status that counts only when the first matches none of the special values. 0x0102
// gives a check condition whatever the second byte says, while 0x0100 has a good low byte but
// still ends as ERR_SCSI.
int MapStatus(uint32_t result) {
  uint32_t const status = result & 0xFF;
  uint32_t const second = (result >> 8) & 0xFF;
  if (status == 2) return ERR_SCSI_CHECK_CONDITION;
  if (status == 255) return ERR_NO_SCSI_DEVICE;
  if (status == 8) return ERR_SCSI_BUSY;
  if (status != 0 || second != 0) return ERR_SCSI;
  return 0;
}

// Cluster IDs as the board takes them: the low word, then the high word.
void PutClusters(uint32_t* words, ClusterID const* clusters, int count) {
  // Writes two words per cluster, so the caller's array must have 2 * count words free from
  // `words` on.
  for (int i = 0; i < count; ++i) {
    words[2 * i] = static_cast<uint32_t>(T31::ClusterIDLo(clusters[i]));
    words[2 * i + 1] = static_cast<uint32_t>(T31::ClusterIDHi(clusters[i]));
  }
}

// The clusters one tape command moves: one where the top bit is set, at most 32.
int TapeCount(unsigned short n) {
  // 0x8005 gives 1, 40 gives 32 and 0 stays 0, which TapeClusters() takes as nothing to do. The
  // cap matches the 32 clusters that TapeTransfer() has room for in its command.
  int const k = (n & 0x8000) ? 1 : n;
  return k > 32 ? 32 : k;
}

}  // namespace

// With two boards the disks alternate: even numbers are on board 0, odd ones on board 1, so disk 5
// is on board 1. With any other board count everything goes to board 0.
int T31::BoardOfDisk(unsigned long disk) const {
  return boardCount == 2 ? static_cast<int>(disk % boardCount) : 0;
}

// Runs one SCSI command as an exchange of up to four steps: write data out, command, sense in,
// read data in. `length` carries kWriteFlag besides the byte count. An error from a transfer or
// from SendCommand() is returned at once; the SCSI status is mapped only when all steps went
// through.
int T31::DoSCSI(unsigned char device, unsigned char const* cdb, unsigned long length,
                unsigned char* data, unsigned char* sense, int senseLength, int timeout,
                int extra) {
  // Declared before the first transfer so that its scope covers the whole exchange. Data, command
  // and sense belong together, and another command between them would mix up two exchanges.
  RTXSemaphoreBlock exchange(&commandLock);
  int const board = BoardOfDisk(device);
  bool const write = (length & kWriteFlag) != 0;
  unsigned long const bytes = length & (kWriteFlag - 1);
  // Opcodes below 0x20 are six-byte commands. For those cdb[6] to cdb[9] are not read, so the
  // caller may pass an array of just six bytes.
  bool const tenByte = cdb[0] >= 0x20;
  // Command words carry 24 bits, so the CDB is packed three bytes to a word, first byte lowest.
  // The third word holds the device in its low four bits and the length with its write flag above
  // them: a 512-byte write to device 3 gives 0x802003. A device above 15 would run into the
  // length.
  uint32_t cmd[8] = {8,
                     kScsiCommand,
                     static_cast<uint32_t>(((length << 4) + device) & 0xFFFFFF),
                     static_cast<uint32_t>(extra) & 0xFFFFFF,
                     static_cast<uint32_t>(cdb[0] | cdb[1] << 8 | cdb[2] << 16),
                     static_cast<uint32_t>(cdb[3] | cdb[4] << 8 | cdb[5] << 16),
                     tenByte ? static_cast<uint32_t>(cdb[6] | cdb[7] << 8 | cdb[8] << 16) : 0u,
                     tenByte ? static_cast<uint32_t>(cdb[9]) : 0u};
  // Write data must be on the board before the command that uses it is sent.
  if (write && bytes != 0) {
    int const rc = TransmitWords(data, bytes, 0, board);
    if (rc != 0) return rc;
  }
  uint32_t result = 0;
  int status = SendCommand(cmd, &result, board, timeout);
  if (status != 0) return status;
  // Sense is fetched only after a check condition and only when the caller gave a buffer for it.
  // It comes before the read data, and with 1 as third argument where the data phases pass 0.
  if ((result & 0xFF) == 2 && sense != nullptr && senseLength > 0) {
    status = ReceiveWords(sense, static_cast<unsigned long>(senseLength), 1, board);
    if (status != 0) return status;
  }
  // The data phase of a read also runs after a bad SCSI status, so `data` may have been written
  // even when an error is returned.
  if (!write && bytes != 0) {
    status = ReceiveWords(data, bytes, 0, board);
    if (status != 0) return status;
  }
  return MapStatus(result);
}

// Builds a READ(10) and leaves the exchange to DoSCSI(). count * sectorSize has to stay below
// kWriteFlag, or the length would be taken for a write.
int T31::ReadSectors(unsigned char device, unsigned long lba, unsigned short count,
                     unsigned char* data, unsigned char* sense, int senseLength,
                     unsigned short sectorSize, int timeout) {
  unsigned char cdb[10];
  sector_command::Build(cdb, 0x28, lba, count);
  return DoSCSI(device, cdb, static_cast<unsigned long>(count) * sectorSize, data, sense,
                senseLength, timeout, 0);
}

int T31::WriteSectors(unsigned char device, unsigned long lba, unsigned short count,
                      unsigned char* data, unsigned char* sense, int senseLength,
                      unsigned short sectorSize, int timeout) {
  unsigned char cdb[10];
  // 0x2E is WRITE AND VERIFY(10) and 0x2A the plain WRITE(10); both take the same block address
  // and count, so only the opcode depends on writeVerify.
  sector_command::Build(cdb, static_cast<unsigned char>(writeVerify ? 0x2E : 0x2A), lba, count);
  return DoSCSI(device, cdb, (static_cast<unsigned long>(count) * sectorSize) | kWriteFlag, data,
                sense, senseLength, timeout, 0);
}

// Sends a ready-made cluster command and judges its result under one lock. `result` must not be
// null, since it is read here, and callers such as TapeTransfer() take further fields from it
// afterwards. Unlike DoSCSI(), busy and absent devices are not told apart: they come back as
// ERR_SCSI.
int T31::ClusterCommand(int board, uint32_t* command, unsigned char* sense, int senseLength,
                        int timeout, uint32_t* result) {
  RTXSemaphoreBlock exchange(&commandLock);
  int const status = SendCommand(command, result, board, timeout);
  if (status != 0) return status;
  if ((*result & 0xFF) == 2) {
    // The outcome of the sense transfer is not looked at; the caller gets the check condition
    // either way.
    if (sense != nullptr && senseLength > 0)
      ReceiveWords(sense, static_cast<unsigned long>(senseLength), 1, board);
    return ERR_SCSI_CHECK_CONDITION;
  }
  if ((*result & 0xFF) != 0 || ((*result >> 8) & 0xFF) != 0) return ERR_SCSI;
  return 0;
}

// Cluster by cluster through the host: the source and destination disks hang
// on different boards.
int T31::CopyAcross(ClusterID const* from, ClusterID const* to, int n, int bufferSize,
                    int sectorsPerCluster, unsigned char* sense, int senseLength) {
  // Each read fills sectorsPerCluster * 512 bytes, so bufferSize must be at least that: 65536 for
  // 128 sectors. A size of zero or less asks for one byte, so that a null pointer can only mean
  // that memory ran out.
  auto* buffer = static_cast<unsigned char*>(std::malloc(bufferSize > 0 ? bufferSize : 1));
  if (buffer == nullptr) return ERR_NO_MEMORY;
  int status = 0;
  // The loop ends at the first failure. Clusters before that point are already copied and stay so.
  for (int i = 0; i < n && status == 0; ++i) {
    // A cluster's first sector is its number times the cluster size: cluster 10 at 128 sectors
    // starts at sector 1280. The lock is taken anew inside each read and each write, so other
    // commands can run between them.
    status = ReadSectors(
        static_cast<unsigned char>(from[i].DiskID()), from[i].RawCluster() * sectorsPerCluster,
        static_cast<unsigned short>(sectorsPerCluster), buffer, sense, senseLength, 512, kTimeout);
    if (status == 0)
      status = WriteSectors(static_cast<unsigned char>(to[i].DiskID()),
                            to[i].RawCluster() * sectorsPerCluster,
                            static_cast<unsigned short>(sectorsPerCluster), buffer, sense,
                            senseLength, 512, kTimeout);
  }
  std::free(buffer);
  return status;
}

// Lets the board copy by itself when source and destination are on the same board, and goes
// through host memory otherwise.
int T31::CopyClusters(ClusterID const* sources, ClusterID const* destinations, unsigned short n,
                      int bufferSize, int sectorsPerCluster, unsigned char* sense, int senseLength,
                      int timeout) {
  if (n == 0) return 0;
  // The first pair decides for the whole call, so all sources must be on one board and all
  // destinations on one board.
  int const from = BoardOfDisk(sources[0].DiskID());
  int const to = BoardOfDisk(destinations[0].DiskID());
  if (from != to) {
    Printf("T31: CopyClusters() is COPYING ACROSS T31s!\n");
    // This path takes all n clusters, without the limit of 32, and uses kTimeout for its sector
    // commands instead of the caller's timeout.
    return CopyAcross(sources, destinations, n, bufferSize, sectorsPerCluster, sense, senseLength);
  }
  // The command array has room for 32 pairs, so one call moves no more than that on a single
  // board.
  int const count = n > 32 ? 32 : n;
  // Four header words, then all sources, then all destinations, with two words per cluster. Three
  // pairs make 4 + 12 = 16 words, and the destinations start at word 10.
  uint32_t cmd[4 + 4 * 32] = {static_cast<uint32_t>(4 + 4 * count), kClusterOp, 0,
                              static_cast<uint32_t>(count)};
  PutClusters(cmd + 4, sources, count);
  PutClusters(cmd + 4 + 2 * count, destinations, count);
  uint32_t result = 0;
  return ClusterCommand(from, cmd, sense, senseLength, timeout, &result);
}

// `n` goes to the board as the caller gave it, top bit included, while `k` is the number of
// clusters that follow. With n = 0x8005 and k = 1 the command is 7 words long and still carries
// 0x8005. `k` must not exceed 32.
int T31::TapeTransfer(uint32_t op, unsigned char device, unsigned short n, ClusterID const* sent,
                      int k, unsigned short* count, unsigned char* sense, int senseLength,
                      int timeout) {
  uint32_t cmd[5 + 2 * 32] = {static_cast<uint32_t>(5 + 2 * k), kClusterOp, op, n, device};
  PutClusters(cmd + 5, sent, k);
  uint32_t result = 0;
  // The tape device picks the board, so the clusters in `sent` have to be on disks of that same
  // board. TapeClusters() sees to it.
  int const status = ClusterCommand(BoardOfDisk(device), cmd, sense, senseLength, timeout, &result);
  // The board reports a count in bits 16 to 23 of the result. The caller's variable is left alone
  // on failure.
  if (status == 0 && count != nullptr) *count = static_cast<unsigned short>((result >> 16) & 0xFF);
  return status;
}

// A disk on another board than the tape has its clusters carried through the copy buffer:
// before the tape command for a backup, after it for a restore.
int T31::TapeClusters(uint32_t op, unsigned char device, ClusterID const* clusters,
                      unsigned short n, int bufferSize, int sectorsPerCluster,
                      unsigned short* count, unsigned char* sense, int senseLength, int timeout) {
  int const k = TapeCount(n);
  if (k == 0) return 0;
  // The disk of the first cluster stands for all of them, so a call must not mix disks of
  // different boards.
  if (BoardOfDisk(clusters[0].DiskID()) == BoardOfDisk(device))
    return TapeTransfer(op, device, n, clusters, k, count, sense, senseLength, timeout);
  bool const backup = op == kTapeBackup;
  if (backup) Printf("T31: BackupClusters() is COPYING ACROSS T31s! (%d clusters)\n", k);
  // copyBuffer is a list of clusters, not memory. It is checked before the first transfer, so a
  // shortage leaves both tape and disks untouched.
  if (copyBuffer == nullptr || copyBufferCount < k) return ERR_NO_MEMORY;
  if (backup) {
    int const status =
        CopyAcross(clusters, copyBuffer, k, bufferSize, sectorsPerCluster, sense, senseLength);
    if (status != 0) return status;
  }
  // The tape command names the clusters of copyBuffer here: a backup has just filled them, and a
  // restore fills them now and empties them below.
  int status = TapeTransfer(op, device, n, copyBuffer, k, count, sense, senseLength, timeout);
  if (status == 0 && !backup) {
    Printf("T31: RestoreClusters() is COPYING ACROSS T31s!\n");
    status = CopyAcross(copyBuffer, clusters, k, bufferSize, sectorsPerCluster, sense, senseLength);
  }
  return status;
}

int T31::BackupClusters(unsigned char device, ClusterID const* clusters, unsigned short n,
                        int bufferSize, int sectorsPerCluster, unsigned short* count,
                        unsigned char* sense, int senseLength, int timeout) {
  return TapeClusters(kTapeBackup, device, clusters, n, bufferSize, sectorsPerCluster, count, sense,
                      senseLength, timeout);
}

int T31::RestoreClusters(unsigned char device, ClusterID const* clusters, unsigned short n,
                         int bufferSize, int sectorsPerCluster, unsigned short* count,
                         unsigned char* sense, int senseLength, int timeout) {
  return TapeClusters(kTapeRestore, device, clusters, n, bufferSize, sectorsPerCluster, count,
                      sense, senseLength, timeout);
}

// Up to 32 clusters go into one command of 4 + 2 * count words, 14 for five clusters. The disk of
// the first cluster picks the board for all.
int T31::ZeroClusters(ClusterID const* clusters, unsigned short n, unsigned char* sense,
                      int senseLength, int timeout) {
  if (n == 0) return 0;
  int const count = n > 32 ? 32 : n;
  uint32_t cmd[4 + 2 * 32] = {static_cast<uint32_t>(4 + 2 * count), kClusterOp, 3,
                              static_cast<uint32_t>(count)};
  PutClusters(cmd + 4, clusters, count);
  uint32_t result = 0;
  return ClusterCommand(BoardOfDisk(clusters[0].DiskID()), cmd, sense, senseLength, timeout,
                        &result);
}

// Fetches sense data outside a command, from board 0 only.
int T31::GetSense(unsigned char* sense, int length) {
  RTXSemaphoreBlock exchange(&commandLock);
  int const status = ReceiveWords(sense, static_cast<unsigned long>(length), 1, 0);
  if (status != 0) return status;
  // Valid sense data starts with a response code that is not zero, so a zero first byte means that
  // there was none to fetch. With a length of 0 the byte is not looked at.
  return (length > 0 && sense[0] == 0) ? ERR_SCSI : 0;
}

// The value is cut to 24 bits, the width of a command word, and the command goes to every board.
int T31::FillMemory(unsigned long value) {
  uint32_t cmd[5] = {5, kSetParameter, 52, static_cast<uint32_t>(value) & 0xFFFFFF, 0};
  uint32_t result = 0;
  return SendCommand(cmd, &result, -1, kTimeout);
}

namespace {

// Packs three bytes into each 24-bit word, first byte lowest: 01 02 03 04 becomes 0x030201 and
// 0x000004. `words` needs (length + 2) / 3 entries, and unused bytes of the last word are zero.
void PackBytes(uint32_t* words, unsigned char const* data, int length) {
  for (int i = 0, w = 0; i < length; i += 3, ++w) {
    uint32_t v = data[i];
    if (i + 1 < length) v |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < length) v |= static_cast<uint32_t>(data[i + 2]) << 16;
    words[w] = v;
  }
}

// Reverses PackBytes(). The top byte of a word is ignored, and nothing is written past `length`
// when the last word is only partly used.
void UnpackBytes(unsigned char* data, uint32_t const* words, int length) {
  for (int i = 0, w = 0; i < length; i += 3, ++w) {
    data[i] = static_cast<unsigned char>(words[w]);
    if (i + 1 < length) data[i + 1] = static_cast<unsigned char>(words[w] >> 8);
    if (i + 2 < length) data[i + 2] = static_cast<unsigned char>(words[w] >> 16);
  }
}

}  // namespace

// Only unpacks what already lies in scsiBuffer; no command is sent. The buffer must hold (length +
// 2) / 3 words, and without one the call fails even for length 0.
int T31::ReadScsi(unsigned char* data, int length, int, int) {
  if (scsiBuffer == nullptr) return ERR_NO_MEMORY;
  if (length > 0) UnpackBytes(data, static_cast<uint32_t const*>(scsiBuffer), length);
  return 0;
}

// Packs the bytes into the same scsiBuffer that ReadScsi() unpacks, so each write replaces what
// was there from the start of the buffer.
int T31::WriteScsi(unsigned char const* data, int length, int, int) {
  if (scsiBuffer == nullptr) return ERR_NO_MEMORY;
  if (length > 0) PackBytes(static_cast<uint32_t*>(scsiBuffer), data, length);
  return 0;
}

int T31::ReadSenseData(unsigned char* data, int length, int) {
  if (senseBuffer == nullptr) return ERR_NO_MEMORY;
  if (length > 0) UnpackBytes(data, static_cast<uint32_t const*>(senseBuffer), length);
  return 0;
}
