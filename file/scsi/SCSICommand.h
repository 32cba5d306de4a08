// One command to a SCSI device: its command block, data buffer, transfer
// count (bit 19 marks data sent to the device), 32-byte sense buffer and
// time-out in seconds.
#pragma once

#include <cstdint>

unsigned short Swap16(unsigned short value);
unsigned long Swap24(unsigned long value);
unsigned long Swap32(unsigned long value);

// The log name of an opcode.
char const* CommandName(unsigned char opcode);

class SCSICommand {
 public:
  static constexpr unsigned long kWriteBit = 0x80000;

  SCSICommand(unsigned char* buffer = nullptr, unsigned short count = 0);
  virtual ~SCSICommand();
  SCSICommand(SCSICommand const&) = delete;
  SCSICommand& operator=(SCSICommand const&) = delete;

  int Timeout() const { return timeout; }
  void Timeout(int seconds) { timeout = seconds; }
  unsigned char* DataBuffer() const { return data; }
  void DataBuffer(unsigned char* buffer) { data = buffer; }
  void ReadCount(unsigned long n) { count = n & (kWriteBit - 1); }
  void WriteCount(unsigned long n) { count = (n & (kWriteBit - 1)) | kWriteBit; }
  unsigned long ReadCount() const { return count & ~kWriteBit; }
  unsigned long WriteCount() const { return count & ~kWriteBit; }
  bool IsWrite() const { return (count & kWriteBit) != 0; }
  unsigned long DataCount() const { return count; }

  unsigned char* SenseBuffer() { return sense; }
  unsigned char const* SenseBuffer() const { return sense; }
  int SenseKey() const { return sense[2] & 0x0F; }
  bool IsFilemark() const { return (sense[2] & 0x80) != 0; }
  bool IsEndOfMedium() const { return (sense[2] & 0x40) != 0; }
  bool IsIllegalLength() const { return (sense[2] & 0x20) != 0; }
  unsigned long SenseInfo() const;
  unsigned long SenseLBA() const { return SenseInfo(); }
  unsigned char SenseCode() const { return sense[12]; }
  unsigned char SenseQualifier() const { return sense[13]; }

  unsigned char* CDB() { return CmdDescBlock(); }
  // The block's length as it is sent: 6, 10 or 12.
  virtual int CDBLength() const = 0;

  virtual void DumpData();
  virtual void DumpCmd() = 0;
  virtual unsigned char* CmdDescBlock() = 0;
  virtual unsigned char Opcode() const = 0;
  virtual unsigned char LogicalUnitNumber() const = 0;
  virtual unsigned long LogicalBlockAddress() const = 0;
  virtual unsigned short TransferLength() const = 0;
  virtual unsigned char Control() const = 0;
  virtual unsigned char ReservedA() const = 0;
  virtual unsigned char ReservedB() const = 0;
  virtual void Opcode(unsigned char) = 0;
  virtual void LogicalUnitNumber(unsigned char) = 0;
  virtual void LogicalBlockAddress(unsigned long) = 0;
  virtual void TransferLength(unsigned short) = 0;
  virtual void Control(unsigned char) = 0;
  virtual void ReservedA(unsigned char) = 0;
  virtual void ReservedB(unsigned char) = 0;

 protected:
  // Owned buffers are zeroed heap blocks; null when allocation failed.
  static unsigned char* NewBuffer(unsigned long size);

 private:
  int timeout = 45;
  unsigned char* data;
  unsigned long count = 0;
  unsigned char sense[32] = {};
};

class SCSICommand6 : public SCSICommand {
 public:
  SCSICommand6() = default;
  SCSICommand6(unsigned char opcode, unsigned long lba, unsigned char length);
  int CDBLength() const override { return 6; }
  void DumpCmd() override;
  unsigned char* CmdDescBlock() override { return cdb; }
  unsigned char Opcode() const override { return cdb[0]; }
  unsigned char LogicalUnitNumber() const override { return cdb[1] >> 5; }
  unsigned long LogicalBlockAddress() const override;
  unsigned short TransferLength() const override { return cdb[4]; }
  unsigned char Control() const override { return cdb[5]; }
  unsigned char ReservedA() const override { return 0; }
  unsigned char ReservedB() const override { return 0; }
  void Opcode(unsigned char v) override { cdb[0] = v; }
  void LogicalUnitNumber(unsigned char v) override;
  void LogicalBlockAddress(unsigned long v) override;
  void TransferLength(unsigned short v) override { cdb[4] = static_cast<unsigned char>(v); }
  void Control(unsigned char v) override { cdb[5] = v; }
  void ReservedA(unsigned char) override {}
  void ReservedB(unsigned char) override {}

 protected:
  unsigned char cdb[6] = {};
};

class SCSICommand10 : public SCSICommand {
 public:
  SCSICommand10() = default;
  SCSICommand10(unsigned char opcode, unsigned long lba, unsigned short length);
  int CDBLength() const override { return 10; }
  void DumpCmd() override;
  unsigned char* CmdDescBlock() override { return cdb; }
  unsigned char Opcode() const override { return cdb[0]; }
  unsigned char LogicalUnitNumber() const override { return cdb[1] >> 5; }
  unsigned long LogicalBlockAddress() const override;
  unsigned short TransferLength() const override;
  unsigned char Control() const override { return cdb[9]; }
  unsigned char ReservedA() const override { return cdb[1] & 0x1F; }
  unsigned char ReservedB() const override { return cdb[6]; }
  void Opcode(unsigned char v) override { cdb[0] = v; }
  void LogicalUnitNumber(unsigned char v) override;
  void LogicalBlockAddress(unsigned long v) override;
  void TransferLength(unsigned short v) override;
  void Control(unsigned char v) override { cdb[9] = v; }
  void ReservedA(unsigned char v) override;
  void ReservedB(unsigned char v) override { cdb[6] = v; }

 protected:
  unsigned char cdb[10] = {};
};

class SCSICommand12 : public SCSICommand {
 public:
  SCSICommand12() = default;
  SCSICommand12(unsigned char opcode, unsigned char control, unsigned short length);
  int CDBLength() const override { return 12; }
  void DumpCmd() override;
  unsigned char* CmdDescBlock() override { return cdb; }
  unsigned char Opcode() const override { return cdb[0]; }
  unsigned char LogicalUnitNumber() const override { return cdb[1] >> 5; }
  unsigned long LogicalBlockAddress() const override;
  unsigned short TransferLength() const override;
  unsigned char Control() const override { return cdb[7]; }
  unsigned char ReservedA() const override { return cdb[10]; }
  unsigned char ReservedB() const override { return cdb[11]; }
  void Opcode(unsigned char v) override { cdb[0] = v; }
  void LogicalUnitNumber(unsigned char v) override;
  void LogicalBlockAddress(unsigned long v) override;
  void TransferLength(unsigned short v) override;
  void Control(unsigned char v) override { cdb[7] = v; }
  void ReservedA(unsigned char v) override { cdb[10] = v; }
  void ReservedB(unsigned char v) override { cdb[11] = v; }

 protected:
  unsigned char cdb[12] = {};
};

// Tape commands wait longer: positioning a tape takes minutes.
class SCSITapeCommand6 : public SCSICommand6 {
 public:
  SCSITapeCommand6() { Timeout(600); }
  SCSITapeCommand6(unsigned char opcode, unsigned long lba, unsigned char length)
      : SCSICommand6(opcode, lba, length) {
    Timeout(600);
  }
};

class SCSITapeCommand10 : public SCSICommand10 {
 public:
  SCSITapeCommand10() { Timeout(600); }
  SCSITapeCommand10(unsigned char opcode, unsigned long lba, unsigned short length)
      : SCSICommand10(opcode, lba, length) {
    Timeout(600);
  }
};

// ---- the mode parameter header of MODE SENSE(6) with one block descriptor --

class SenseHeader {
 public:
  explicit SenseHeader(unsigned char* bytes) : h(bytes) {}
  unsigned char ModeDataLength() const { return h[0]; }
  unsigned char MediumType() const { return h[1]; }
  unsigned char Device() const { return h[2]; }
  void Device(unsigned char v) { h[2] = v; }
  bool IsWriteProtected() const { return (h[2] & 0x80) != 0; }
  unsigned char BufferedMode() const { return h[2] & 0x70; }
  void BufferedMode(unsigned char v) {
    h[2] = static_cast<unsigned char>((h[2] & ~0x70) | (v & 0x70));
  }
  unsigned char Density() const { return h[4]; }
  void Density(unsigned char v) { h[4] = v; }
  unsigned long BlockLength() const;
  void BlockLength(unsigned long v);
  // Fields a MODE SELECT must send as zero; a tape keeps its buffered mode
  // and speed.
  void InitSelect(int tape);

 private:
  unsigned char* h;
};

// The 8-byte mode parameter header of MODE SENSE(10).
class SenseHeader_MMC2 {
 public:
  explicit SenseHeader_MMC2(unsigned char* bytes) : h(bytes) {}
  unsigned short ModeDataLength() const { return static_cast<unsigned short>((h[0] << 8) | h[1]); }
  unsigned char MediumType() const { return h[2]; }

 private:
  unsigned char* h;
};

// One mode page of a device with the mode header it came with.
class SensePage {
 public:
  SensePage(unsigned char pageCode, int pageSize, int tape = 0);
  virtual ~SensePage();
  SensePage(SensePage const&) = delete;
  SensePage& operator=(SensePage const&) = delete;

  unsigned char* Data() { return page; }
  unsigned char const* Data() const { return page; }
  unsigned char* Header() { return header; }
  int HeaderLength() const { return headerLength; }
  int Length() const { return page != nullptr ? page[1] : 0; }
  int PageSize() const { return Length() + 2; }
  int Number() const { return page != nullptr ? page[0] & 0x3F : 0; }
  int TapeFlag() const { return tape; }
  void Timeout(int seconds) { timeout = seconds; }

  // MODE SENSE of the page (the 10-byte form for id 8 over ATAPI MMC-2); the
  // status of SCSI::Do. On failure page and header stay as they were.
  int Read(unsigned int id);
  // MODE SELECT of the stored header and the page; saved only when asked
  // and the medium is not write-protected.
  int Write(unsigned int id, int save);

 private:
  unsigned char* page;
  unsigned char* header = nullptr;
  int headerLength = 0;
  int timeout = 0;
  int tape;
  int size;
};

// The SSC medium partition page (11h).
class MediumPartitionPage : public SensePage {
 public:
  MediumPartitionPage() : SensePage(0x11, 136, 1) {}
  unsigned char MaxPartitions() const { return Data()[2]; }
  unsigned char DefinedPartitions() const { return Data()[3]; }
  void DefinedPartitions(unsigned char n) { Data()[3] = n; }
  // Bits 5-7 of byte 4, given shifted (0x20: initiator-defined partitions).
  void FormatMode(unsigned char mode);
  // 0 bytes, 0x08 kilobytes, 0x10 megabytes.
  unsigned char SizeUnits() const { return Data()[4] & 0x18; }
  void SizeUnits(unsigned char units);
  unsigned char Recognition() const { return Data()[5]; }
  // Partition 1's size: at byte 10, or at byte 8 on a page shorter than 10.
  unsigned short PartitionSize() const;
  void PartitionSize(unsigned short size);

 private:
  int SizeOffset() const { return Length() < 10 ? 8 : 10; }
};

// The FORMAT UNIT parameter list: header and one descriptor.
class FormatListHeader {
 public:
  FormatListHeader() { DescriptorLength(8); }
  void Options(unsigned char v) { bytes[1] = v; }
  void DescriptorLength(unsigned short v);
  static constexpr int Size() { return 4; }
  unsigned char const* Bytes() const { return bytes; }

 private:
  unsigned char bytes[4] = {};
};

class FormatDescriptor {
 public:
  void NumberOfBlocks(unsigned long v);
  void FormatType(unsigned int v) { bytes[4] = static_cast<unsigned char>(v); }
  void BlockLength(unsigned long v);
  static constexpr int Size() { return 8; }
  unsigned char const* Bytes() const { return bytes; }

 private:
  unsigned char bytes[8] = {};
};

// ---- command classes -------------------------------------------------------

class TestUnitReadySCSI : public SCSICommand6 {
 public:
  TestUnitReadySCSI() : SCSICommand6(0x00, 0, 0) {}
};

class RequestSenseSCSI : public SCSICommand6 {
 public:
  RequestSenseSCSI();
  void DumpData() override;
  // Sense bytes 23-25 (the tape's kilobytes left), byte 23 signed.
  long TapeKBytesLeft() const;
};

class RequestSenseSCSI_MMC2 : public SCSICommand12 {
 public:
  RequestSenseSCSI_MMC2();
  void DumpData() override;
  bool IsValid() const { return (SenseBuffer()[0] & 0x80) != 0; }
  bool SenseKeySpecificValid() const { return (SenseBuffer()[15] & 0x80) != 0; }
  // A format's progress in 1/65536.
  unsigned short ProgressIndicator() const {
    return static_cast<unsigned short>((SenseBuffer()[16] << 8) | SenseBuffer()[17]);
  }
};

class FormatUnitSCSI : public SCSICommand6 {
 public:
  FormatUnitSCSI();
  ~FormatUnitSCSI() override;
  void DumpData() override;
  void FormatCode(unsigned char v) { cdb[1] = v; }
  // Sends the header and the descriptor as the parameter list.
  void SetList(FormatListHeader const& header, FormatDescriptor const& descriptor);

 private:
  unsigned char* buffer;
};

// The DVD-RAM and BD-RE format lists; quick: immediate, or the quick
// certification format of BD-RE.
class FormatDVDRAMSCSI : public FormatUnitSCSI {
 public:
  explicit FormatDVDRAMSCSI(int quick);
};

class FormatBDRESCSI : public FormatUnitSCSI {
 public:
  explicit FormatBDRESCSI(int quick);
};

class JazMiscSCSI : public SCSICommand6 {
 public:
  explicit JazMiscSCSI(int writeVerify);
};

// The Jaz drive's vendor command that write-protects (protect) or
// unprotects its cartridge.
class JazProtectSCSI : public SCSICommand6 {
 public:
  explicit JazProtectSCSI(bool protect);
};

class InquirySCSI : public SCSICommand6 {
 public:
  InquirySCSI(int evpd = 0, unsigned char page = 0, bool shortForm = false);
  void DumpData() override;
  void SetEvpd(int evpd, unsigned char page);
  int DeviceType() const { return page[0] & 0x1F; }
  bool RemovableFlag() const { return (page[1] & 0x80) != 0; }
  char const* VendorID() const { return reinterpret_cast<char const*>(page + 8); }
  char const* ProductID() const { return reinterpret_cast<char const*>(page + 16); }
  char const* ProductRev() const { return reinterpret_cast<char const*>(page + 32); }
  unsigned char const* PageBytes() const { return page; }
  unsigned char PageLen() const { return page[3]; }
  unsigned char SupportedPage(int i) const { return page[4 + i]; }
  char const* SerialData() const { return reinterpret_cast<char const*>(page + 4); }

 private:
  unsigned char page[192] = {};
};

class ModeSenseSCSI : public SCSICommand6 {
 public:
  // Page 0 with size 0 asks for the header and block descriptor only.
  explicit ModeSenseSCSI(unsigned char pageCode = 0, unsigned char pageSize = 0);
  ~ModeSenseSCSI() override;
  void DumpData() override;
  unsigned char* Header() { return buffer; }
  unsigned char* HeaderData() { return buffer; }
  static constexpr int HeaderSize() { return 12; }
  unsigned char* PageData() { return buffer != nullptr ? buffer + 12 : nullptr; }
  int PageSize() const { return buffer != nullptr ? buffer[13] + 2 : 0; }

 private:
  unsigned char* buffer;
  unsigned long size;
};

class ModeSelectSCSI : public SCSICommand6 {
 public:
  // A list of the given header (or four zero bytes) followed by the page bytes.
  ModeSelectSCSI(unsigned char const* pageBytes, int pageSize, int save,
                 unsigned char const* header, int headerLength, int tape);
  // The same with a page object, whose own tape flag applies.
  ModeSelectSCSI(SensePage* page, int save, unsigned char const* header, int headerLength,
                 int tape);
  ~ModeSelectSCSI() override;
  void DumpData() override;
  unsigned char* Header() { return buffer; }

 private:
  unsigned char* buffer;
  unsigned long size;
};

class ModeSenseSCSI_MMC2 : public SCSICommand10 {
 public:
  // Without a page: all pages (3Fh).
  ModeSenseSCSI_MMC2(int base, SensePage* page);
  ~ModeSenseSCSI_MMC2() override;
  void DumpData() override;
  unsigned char* Header() { return buffer; }
  static constexpr int HeaderSize() { return 8; }
  unsigned char* PageData() { return buffer != nullptr ? buffer + 8 : nullptr; }
  int PageSize() const { return buffer != nullptr ? buffer[9] + 2 : 0; }

 private:
  unsigned char* buffer;
  unsigned long size;
};

class ModeSelectSCSI_MMC2 : public SCSICommand10 {
 public:
  ModeSelectSCSI_MMC2(SensePage* page, int save, unsigned char const* header, int headerLength,
                      int tape);
  ~ModeSelectSCSI_MMC2() override;
  void DumpData() override;
  unsigned char* Header() { return buffer; }

 private:
  unsigned char* buffer;
  unsigned long size;
};

class StartUnitSCSI : public SCSICommand6 {
 public:
  StartUnitSCSI(int start, int loadEject = 0, int immediate = 0);
};

class LoadTapeSCSI : public SCSITapeCommand6 {
 public:
  LoadTapeSCSI(int load, int immediate);
};

class SendDiagnosticSCSI : public SCSICommand6 {
 public:
  SendDiagnosticSCSI();
};

class PreventRemovalSCSI : public SCSITapeCommand6 {
 public:
  explicit PreventRemovalSCSI(int prevent);
};

class ReadCapacitySCSI : public SCSICommand10 {
 public:
  ReadCapacitySCSI();
  void DumpData() override;
  // The last logical block address, not the count.
  unsigned long BlockCount() const;
  unsigned long BlockLength() const;

 private:
  unsigned char result[8] = {};
};

class RewindSCSI : public SCSITapeCommand6 {
 public:
  explicit RewindSCSI(int immediate);
};

class ReadTapeSCSI : public SCSITapeCommand6 {
 public:
  ReadTapeSCSI(void* buffer, unsigned long blocks);
  void DumpData() override;
  unsigned long BlockCount() const;
};

class WriteTapeSCSI : public SCSITapeCommand6 {
 public:
  WriteTapeSCSI(void const* buffer, unsigned long blocks);
  void DumpData() override;
  unsigned long BlockCount() const;
};

class WriteFilemarksSCSI : public SCSITapeCommand6 {
 public:
  explicit WriteFilemarksSCSI(unsigned long count);
};

class SpaceSCSI : public SCSITapeCommand6 {
 public:
  enum : unsigned char { kBlocks = 0, kFilemarks = 1, kEndOfData = 3 };
  SpaceSCSI(long count, unsigned char code);
};

class EraseTapeSCSI : public SCSITapeCommand6 {
 public:
  EraseTapeSCSI(int immediate, int longErase);
};

class LocateSCSI : public SCSITapeCommand10 {
 public:
  LocateSCSI(unsigned long block, int changePartition, unsigned char partition, int immediate);
};

class ReadPositionSCSI : public SCSITapeCommand10 {
 public:
  ReadPositionSCSI();
  void DumpData() override;
  bool IsEOP() const { return (result[0] & 0x40) != 0; }
  unsigned char Partition() const { return result[1]; }
  unsigned long Position() const;

 private:
  unsigned char result[20] = {};
};

class ReadDefectsSCSI : public SCSICommand10 {
 public:
  ReadDefectsSCSI(int primary, int grown, int blockFormat, int maxEntries);
  ~ReadDefectsSCSI() override;
  void DumpData() override;
  unsigned short DefectLength() const;
  int LogicalDefectCount() const { return DefectLength() / 4; }
  unsigned long LogicalDefect(int i) const;
  unsigned char const* PhysicalDefect(int i) const {
    return buffer != nullptr ? buffer + 4 + 8 * i : nullptr;
  }

 private:
  unsigned char* buffer;
  unsigned long size;
};

class CopyRaidSCSI : public SCSICommand10 {
 public:
  explicit CopyRaidSCSI(unsigned char code);
};

class LogSenseSCSI : public SCSICommand10 {
 public:
  LogSenseSCSI(unsigned char pageCode, unsigned short length);
  ~LogSenseSCSI() override;
  void DumpData() override;
  unsigned short PageLength() const;
  unsigned char const* PageData() const { return buffer != nullptr ? buffer + 4 : nullptr; }
  // The value of the first parameter with this code, 0 when none.
  unsigned long Parameter(unsigned int code) const;

 private:
  unsigned char* buffer;
};

class ReadCDVDCapabilitiesSCSI : public SCSICommand12 {
 public:
  ReadCDVDCapabilitiesSCSI();
  ~ReadCDVDCapabilitiesSCSI() override;
  void DumpData() override;

 private:
  unsigned char* buffer;
};

class ReadFormatCapacitiesSCSI : public SCSICommand12 {
 public:
  ReadFormatCapacitiesSCSI();
  ~ReadFormatCapacitiesSCSI() override;
  void DumpData() override;
  bool IsFormatted() const { return buffer != nullptr && (buffer[8] & 3) == 2; }

 private:
  unsigned char* buffer;
};

class ReadDiskStructureSCSI : public SCSICommand12 {
 public:
  explicit ReadDiskStructureSCSI(unsigned char format);
  ~ReadDiskStructureSCSI() override;
  void DumpData() override;
  short Length() const;
  int IsWriteProtected() const { return buffer != nullptr ? buffer[4] & 0x0E : 0; }

 protected:
  unsigned char* buffer;
};

class ReadDVDStructureSCSI : public ReadDiskStructureSCSI {
 public:
  explicit ReadDVDStructureSCSI(unsigned char format) : ReadDiskStructureSCSI(format) {}
  bool WasOutOfCartridge() const { return buffer != nullptr && (buffer[4] & 0x40) != 0; }
  int DVDBookType() const;
  bool IsDVD_RAM() const { return BookType() == 1; }
  bool IsDVD_PLUS_RW() const { return BookType() == 9; }

 private:
  int BookType() const { return buffer != nullptr ? buffer[4] >> 4 : -1; }
};

class ReadBDStructureSCSI : public ReadDiskStructureSCSI {
 public:
  explicit ReadBDStructureSCSI(unsigned char format);
  int IsBD_RE() const;
};

class GetPerformanceSCSI : public SCSICommand12 {
 public:
  GetPerformanceSCSI(unsigned char type, int write);
  ~GetPerformanceSCSI() override;
  void DumpData() override;
  unsigned long GetEndLBA(int i) const { return Word(8 + 16 * i + 4); }
  unsigned long GetReadSpeed(int i) const { return Word(8 + 16 * i + 8); }
  unsigned long GetWriteSpeed(int i) const { return Word(8 + 16 * i + 12); }
  unsigned long GetPerformance() const;
  void SetType(unsigned char type) { cdb[10] = type; }
  void SetDataType(unsigned char type) { cdb[1] = type; }

 private:
  unsigned long Word(int at) const;
  unsigned char* buffer;
  int write;
};

class SetStreamingSCSI : public SCSICommand12 {
 public:
  SetStreamingSCSI(unsigned long endLBA, unsigned long readSpeed, unsigned long writeSpeed);
  ~SetStreamingSCSI() override;
  void DumpData() override;
  void EndLBA(unsigned long v) { Put(8, v); }
  void ReadSpeed(unsigned long v) { Put(12, v); }
  void ReadTime(unsigned long v) { Put(16, v); }
  void WriteSpeed(unsigned long v) { Put(20, v); }
  void WriteTime(unsigned long v) { Put(24, v); }

 private:
  void Put(int at, unsigned long v);
  unsigned char* buffer;
};

class SetCDSpeedSCSI : public SCSICommand12 {
 public:
  SetCDSpeedSCSI(unsigned char rotationalControl, unsigned short readSpeed,
                 unsigned short writeSpeed);
  void RotationalControl(unsigned char v) { cdb[1] = v; }
  void ReadSpeed(unsigned short v);
  void WriteSpeed(unsigned short v);
};
