// One command to a SCSI device: its command block, data buffer.
#include "file/scsi/SCSICommand.h"

#include <cstring>
#include <new>

#include <algorithm>

#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/scsi/SCSI.h"

namespace {

// Device fields are big-endian. Each high byte is widened before its shift, since a byte of 0x80
// or more shifted by 24 would run into the sign bit of an int. The bytes 00 22 21 20 give
// 0x222120.
unsigned long Get32(unsigned char const* p) {
  return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
         (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

// Stores the low 32 bits with the high byte first, so the result does not depend on the host's
// byte order or on the width of unsigned long.
void Put32(unsigned char* p, unsigned long v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// Stores three bytes, high byte first; bits above 0xFFFFFF are dropped without notice.
void Put24(unsigned char* p, unsigned long v) {
  p[0] = static_cast<unsigned char>(v >> 16);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v);
}

void Put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

}  // namespace

unsigned short Swap16(unsigned short v) { return static_cast<unsigned short>((v >> 8) | (v << 8)); }

// Reverses the low three bytes and ignores anything above them: 0x123456 becomes 0x563412.
unsigned long Swap24(unsigned long v) {
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// The mask keeps the work to 32 bits where unsigned long is wider: 0x12345678 becomes 0x78563412
// on either width.
unsigned long Swap32(unsigned long v) {
  v &= 0xFFFFFFFFul;
  return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | ((v >> 24) & 0xFF);
}

// Names for the dump titles. An opcode can serve two command classes here: 0x1B is sent by both
// StartUnitSCSI and LoadTapeSCSI, hence the double name. Opcodes without a case, such as the Jaz
// commands 0x0C and 0x0D, show as "CMD?".
char const* CommandName(unsigned char opcode) {
  switch (opcode) {
    case 0x00: return "TEST_UNIT_READY";
    case 0x01: return "REWIND";
    case 0x03: return "REQUEST_SENSE";
    case 0x04: return "FORMAT_UNIT";
    case 0x08: return "READ(6)";
    case 0x0A: return "WRITE(6)";
    case 0x10: return "WRITE_FILEMARKS";
    case 0x11: return "SPACE";
    case 0x12: return "INQUIRY";
    case 0x15: return "MODE_SELECT(6)";
    case 0x19: return "ERASE_TAPE";
    case 0x1A: return "MODE_SENSE(6)";
    case 0x1B: return "LOAD/START_UNIT";
    case 0x1D: return "SEND_DIAGNOSTIC";
    case 0x1E: return "PREVENT_REMOVAL";
    case 0x23: return "READ_FORMAT_CAP";
    case 0x25: return "READ_CAPACITY";
    case 0x28: return "READ(10)";
    case 0x2A: return "WRITE(10)/CDVD_CAP";
    case 0x2B: return "LOCATE";
    case 0x2C: return "ERASE_DISK";
    case 0x34: return "READ_POSITION";
    case 0x37: return "READ_DEFECTS";
    case 0x38: return "COPY(10)";
    case 0x4D: return "LOG_SENSE";
    case 0x55: return "MODE_SELECT(10)";
    case 0x5A: return "MODE_SENSE(10)";
    case 0xAC: return "GET_PERFORMANCE";
    case 0xAD: return "READ_DISC_STRUCT";
    case 0xB6: return "SET_STREAMING";
    case 0xBB: return "SET_CD_SPEED";
    default: return "CMD?";
  }
}

// ---- base -------------------------------------------------------------------

SCSICommand::SCSICommand(unsigned char* buffer, unsigned short n) : data(buffer) { ReadCount(n); }

SCSICommand::~SCSICommand() = default;

// Bytes 3 to 6 of fixed-format sense data are the information field; what it holds depends on the
// command that failed.
unsigned long SCSICommand::SenseInfo() const { return Get32(sense + 3); }

void SCSICommand::DumpData() {
  if (data != nullptr) SCSI::Dump("??DATA??", data, static_cast<int>(ReadCount()));
}

// Returns zeroed memory, so bytes the device does not fill read as 0, or null when memory is
// short. The caller owns the result and must release it with delete[].
unsigned char* SCSICommand::NewBuffer(unsigned long size) {
  auto* p = new (std::nothrow) unsigned char[size];
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

// ---- the three block forms --------------------------------------------------

SCSICommand6::SCSICommand6(unsigned char opcode, unsigned long lba, unsigned char length) {
  // The address setter keeps the top three bits of byte 1 and writes the rest of bytes 1 to 3.
  // Commands that use those bytes for something else pass 0 here and fill them in afterwards.
  cdb[0] = opcode;
  LogicalBlockAddress(lba);
  cdb[4] = length;
}

void SCSICommand6::DumpCmd() { SCSI::Dump(CommandName(cdb[0]), cdb, 6); }

unsigned long SCSICommand6::LogicalBlockAddress() const {
  return (static_cast<unsigned long>(cdb[1] & 0x1F) << 16) | (cdb[2] << 8) | cdb[3];
}

// The unit number takes the top three bits of byte 1, and the low five are kept because they hold
// address bits or command flags.
void SCSICommand6::LogicalUnitNumber(unsigned char v) {
  cdb[1] = static_cast<unsigned char>((cdb[1] & 0x1F) | (v << 5));
}

// The six-byte form has room for 21 address bits: 0x123456 is stored as 0x12 in the low five bits
// of byte 1, then 0x34 and 0x56. Higher bits are lost, so an address must not exceed 0x1FFFFF.
void SCSICommand6::LogicalBlockAddress(unsigned long v) {
  cdb[1] = static_cast<unsigned char>((cdb[1] & 0xE0) | ((v >> 16) & 0x1F));
  cdb[2] = static_cast<unsigned char>(v >> 8);
  cdb[3] = static_cast<unsigned char>(v);
}

// Address in bytes 2 to 5, length in bytes 7 and 8, both big-endian. Derived commands with another
// layout pass zeros and write their own bytes over these.
SCSICommand10::SCSICommand10(unsigned char opcode, unsigned long lba, unsigned short length) {
  cdb[0] = opcode;
  Put32(cdb + 2, lba);
  Put16(cdb + 7, length);
}

void SCSICommand10::DumpCmd() { SCSI::Dump(CommandName(cdb[0]), cdb, 10); }
unsigned long SCSICommand10::LogicalBlockAddress() const { return Get32(cdb + 2); }
unsigned short SCSICommand10::TransferLength() const {
  return static_cast<unsigned short>((cdb[7] << 8) | cdb[8]);
}
void SCSICommand10::LogicalUnitNumber(unsigned char v) {
  cdb[1] = static_cast<unsigned char>((cdb[1] & 0x1F) | (v << 5));
}
void SCSICommand10::LogicalBlockAddress(unsigned long v) { Put32(cdb + 2, v); }
void SCSICommand10::TransferLength(unsigned short v) { Put16(cdb + 7, v); }
// Sets the low five bits of byte 1 and keeps the unit number above them, so the two setters can be
// called in either order.
void SCSICommand10::ReservedA(unsigned char v) {
  cdb[1] = static_cast<unsigned char>((cdb[1] & 0xE0) | (v & 0x1F));
}

// The length sits in bytes 8 and 9, one byte later than in the ten-byte form, and byte 7 takes the
// control value. ReadDiskStructureSCSI passes its format code through that byte.
SCSICommand12::SCSICommand12(unsigned char opcode, unsigned char control, unsigned short length) {
  cdb[0] = opcode;
  cdb[7] = control;
  Put16(cdb + 8, length);
}

void SCSICommand12::DumpCmd() { SCSI::Dump(CommandName(cdb[0]), cdb, 12); }
unsigned long SCSICommand12::LogicalBlockAddress() const { return Get32(cdb + 2); }
unsigned short SCSICommand12::TransferLength() const {
  return static_cast<unsigned short>((cdb[8] << 8) | cdb[9]);
}
void SCSICommand12::LogicalUnitNumber(unsigned char v) {
  cdb[1] = static_cast<unsigned char>((cdb[1] & 0x1F) | (v << 5));
}
void SCSICommand12::LogicalBlockAddress(unsigned long v) { Put32(cdb + 2, v); }
void SCSICommand12::TransferLength(unsigned short v) { Put16(cdb + 8, v); }

// ---- mode header ---------------------------------------------------------------

unsigned long SenseHeader::BlockLength() const {
  return (static_cast<unsigned long>(h[9]) << 16) | (h[10] << 8) | h[11];
}

void SenseHeader::BlockLength(unsigned long v) { Put24(h + 9, v); }

// Turns a header received from MODE SENSE into one that can be sent back. Byte 3, the descriptor
// length, stays as it was, so a block descriptor behind the header is still announced. For a tape
// the other bits of byte 2 keep the drive's present settings.
void SenseHeader::InitSelect(int tape) {
  h[0] = 0;  // the mode data length is reserved in MODE SELECT
  h[1] = 0;
  if (!tape)
    h[2] = 0;
  else
    h[2] &= 0x7F;  // the write-protect bit cannot be selected
}

// ---- mode pages ------------------------------------------------------------------

SensePage::SensePage(unsigned char pageCode, int pageSize, int tapeFlag)
    : tape(tapeFlag), size(pageSize) {
  // A page needs at least its code and length bytes. A smaller size, like a failed allocation,
  // leaves the page null, and Read then answers ERR_NO_MEMORY.
  page = pageSize >= 2 ? new (std::nothrow) unsigned char[static_cast<size_t>(pageSize)] : nullptr;
  if (page != nullptr) {
    std::memset(page, 0, static_cast<size_t>(pageSize));
    page[0] = pageCode;
    // The length byte does not count the two bytes before the page's contents: a 12-byte page
    // stores 10.
    page[1] = static_cast<unsigned char>(pageSize - 2);
  }
}

SensePage::~SensePage() {
  delete[] page;
  delete[] header;
}

namespace {

// Chooses the ten-byte mode commands. Ids other than 8 get the six-byte form without the storage
// setting being consulted.
bool UseMMC2(unsigned int id) { return id == 8 && Storage::UseATAPI_MMC2(); }

}  // namespace

// Fetches the page and its mode header, and keeps both for a later Write. When the command fails,
// the page and header already held stay unchanged, so the status must be checked before the
// contents are used.
int SensePage::Read(unsigned int id) {
  if (page == nullptr) return ERR_NO_MEMORY;
  unsigned char* returned = nullptr;
  unsigned char* head = nullptr;
  int returnedSize = 0, headSize = 0;
  ModeSenseSCSI_MMC2* ten = nullptr;
  ModeSenseSCSI* six = nullptr;
  SCSICommand* command;
  // The typed pointers ten and six are kept beside the base pointer because the header and page
  // accessors are reached through the concrete command; at most one of them is non-null.
  if (UseMMC2(id))
    command = ten = new ModeSenseSCSI_MMC2(12, this);
  else
    command = six = new ModeSenseSCSI(static_cast<unsigned char>(Number()),
                                      static_cast<unsigned char>(PageSize()));
  if (timeout != 0) command->Timeout(timeout);
  int const status = SCSI::Do(id, command);
  if (status == 0) {
    if (ten != nullptr) {
      head = ten->Header(), headSize = ten->HeaderSize();
      returned = ten->PageData(), returnedSize = ten->PageSize();
    } else {
      head = six->Header(), headSize = six->HeaderSize();
      returned = six->PageData(), returnedSize = six->PageSize();
    }
  }
  if (status == 0 && head != nullptr) {
    // The device's page is cut at the length asked for; its length byte is
    // cut with it, so that a later MODE SELECT never sends bytes past the
    // page buffer.
    std::memcpy(page, returned, static_cast<size_t>(std::min(size, returnedSize)));
    // With a 12-byte page buffer and a drive that claims a longer page, 12 bytes are copied and
    // the length byte becomes 10, so it again agrees with the buffer.
    if (PageSize() > size) page[1] = static_cast<unsigned char>(size - 2);
    page[0] &= 0x3F;  // the parameters-saveable bit is not sent back
    // Each successful read replaces the header. If the new allocation fails, the header is null
    // with length 0, and Write then sends four zero bytes in its place.
    delete[] header;
    header = new (std::nothrow) unsigned char[static_cast<size_t>(headSize)];
    headerLength = header != nullptr ? headSize : 0;
    if (header != nullptr) std::memcpy(header, head, static_cast<size_t>(headSize));
  }
  // Deleted after the copies, not before: the command's destructor frees the buffer that the
  // drive's answer was read into.
  delete command;
  return status;
}

// Sends the page back, normally after Read and a change to its bytes. The header kept by Read goes
// with it, so the drive gets its own block descriptor back.
int SensePage::Write(unsigned int id, int save) {
  // The write-protect bit is taken from the header of the last successful Read. Without a header
  // the medium counts as writable. On a protected medium the save request is dropped and the page
  // is sent as a temporary setting.
  bool const protectedMedium = header != nullptr && headerLength > 2 && (header[2] & 0x80) != 0;
  int const saveBit = save && !protectedMedium ? 1 : 0;
  SCSICommand* command;
  if (UseMMC2(id))
    command = new ModeSelectSCSI_MMC2(this, saveBit, header, headerLength, 0);
  else
    command = new ModeSelectSCSI(this, saveBit, header, headerLength, 0);
  // A mode select gets a time-out of 120 unless the page sets its own; Read leaves the command's
  // default in that case.
  command->Timeout(timeout != 0 ? timeout : 120);
  int const status = SCSI::Do(id, command);
  delete command;
  return status;
}

// Replaces the top three bits of byte 4 and leaves the size units and the lower bits alone. The
// mode is given already in position, for example 0x20, not 1.
void MediumPartitionPage::FormatMode(unsigned char mode) {
  Data()[4] = static_cast<unsigned char>((Data()[4] & 0x1F) | (mode & 0xE0));
}

// Touches bits 3 and 4 alone, so it can be called before or after FormatMode. The units are also
// given in position: 0x10, not 2.
void MediumPartitionPage::SizeUnits(unsigned char units) {
  Data()[4] = static_cast<unsigned char>((Data()[4] & ~0x18) | (units & 0x18));
}

unsigned short MediumPartitionPage::PartitionSize() const {
  int const at = SizeOffset();
  return static_cast<unsigned short>((Data()[at] << 8) | Data()[at + 1]);
}

void MediumPartitionPage::PartitionSize(unsigned short v) { Put16(Data() + SizeOffset(), v); }

void FormatListHeader::DescriptorLength(unsigned short v) { Put16(bytes + 2, v); }
void FormatDescriptor::NumberOfBlocks(unsigned long v) { Put32(bytes, v); }
void FormatDescriptor::BlockLength(unsigned long v) { Put24(bytes + 5, v); }

// ---- commands ------------------------------------------------------------------

RequestSenseSCSI::RequestSenseSCSI() : SCSICommand6(0x03, 0, 32) {
  DataBuffer(SenseBuffer());
  ReadCount(32);
}

void RequestSenseSCSI::DumpData() { SCSI::Dump("RequestSense", SenseBuffer(), 32); }

long RequestSenseSCSI::TapeKBytesLeft() const {
  unsigned char const* s = SenseBuffer();
  // The high byte is sign-extended so that a negative 24-bit count stays negative: FF FF FE gives
  // -2, where an unsigned reading would give 16777214.
  long v = (static_cast<long>(static_cast<signed char>(s[23])) << 16) | (s[24] << 8) | s[25];
  return v;
}

RequestSenseSCSI_MMC2::RequestSenseSCSI_MMC2() : SCSICommand12(0x03, 0, 0) {
  // In the twelve-byte block the allocation length of REQUEST SENSE stays in byte 4. The base
  // class would put it in bytes 8 and 9, so it is passed 0.
  cdb[4] = 32;
  DataBuffer(SenseBuffer());
  ReadCount(32);
}

void RequestSenseSCSI_MMC2::DumpData() { SCSI::Dump("RequestSense", SenseBuffer(), 32); }

FormatUnitSCSI::FormatUnitSCSI() : SCSICommand6(0x04, 0, 0) {
  // Room for one list header and one descriptor, the fixed shape SetList sends.
  buffer = NewBuffer(FormatListHeader::Size() + FormatDescriptor::Size());
}

FormatUnitSCSI::~FormatUnitSCSI() { delete[] buffer; }

void FormatUnitSCSI::DumpData() {
  SCSI::Dump("FormatUnit", buffer, static_cast<int>(WriteCount()));
}

// Both parts are copied, so the caller's header and descriptor may be locals, as they are in the
// two format constructors. They must be complete before the call, because later changes to them do
// not reach the buffer.
void FormatUnitSCSI::SetList(FormatListHeader const& header, FormatDescriptor const& descriptor) {
  int const n = FormatListHeader::Size() + FormatDescriptor::Size();
  if (buffer != nullptr) {
    std::memcpy(buffer, header.Bytes(), FormatListHeader::Size());
    std::memcpy(buffer + FormatListHeader::Size(), descriptor.Bytes(), FormatDescriptor::Size());
  }
  DataBuffer(buffer);
  WriteCount(static_cast<unsigned long>(n));
}

FormatDVDRAMSCSI::FormatDVDRAMSCSI(int quick) {
  FormatCode(quick ? 0x11 : 0x19);
  FormatListHeader header;
  header.Options(quick ? 0x82 : 0xA0);
  FormatDescriptor descriptor;
  // 2236704 blocks of 2048 bytes make 4,580,769,792 bytes. The count is fixed, not asked of the
  // drive.
  descriptor.NumberOfBlocks(2236704);
  descriptor.FormatType(0x00);
  descriptor.BlockLength(2048);
  SetList(header, descriptor);
}

FormatBDRESCSI::FormatBDRESCSI(int quick) {
  FormatCode(0x11);
  FormatListHeader header;
  header.Options(quick ? 0x82 : 0x80);
  FormatDescriptor descriptor;
  descriptor.NumberOfBlocks(11826176);
  // The quick form differs in the format type as well as in the options, and its last field
  // carries 0x3000 instead of the 2048-byte block length. The three values belong together and
  // should be changed together.
  descriptor.FormatType(quick ? 0xC2 : 0x00);
  descriptor.BlockLength(quick ? 0x3000 : 2048);
  SetList(header, descriptor);
}

JazMiscSCSI::JazMiscSCSI(int writeVerify) : SCSICommand6(0x0D, 0, 0) {
  cdb[2] = 0x0D;
  // The two settings differ in bit 0 alone: 3 with write verify, 2 without.
  cdb[3] = writeVerify ? 3 : 2;
}

JazProtectSCSI::JazProtectSCSI(bool protect) : SCSICommand6(0x0C, 0, 0) {
  cdb[1] = protect ? 2 : 0;
}

// The length in the command block and the read count must agree: 36 bytes for the short form,
// otherwise 192. The data lands in an array inside the command, so nothing is allocated and the
// results vanish with the command.
InquirySCSI::InquirySCSI(int evpd, unsigned char pageCode, bool shortForm)
    : SCSICommand6(0x12, 0, shortForm ? 36 : 192) {
  SetEvpd(evpd, pageCode);
  DataBuffer(page);
  ReadCount(shortForm ? 36 : 192);
}

void InquirySCSI::DumpData() { SCSI::Dump("Inquiry", page, 192); }

// Bit 0 of byte 1 asks for a vital product data page instead of the standard inquiry data, and
// byte 2 names that page. The other bits of byte 1 are kept.
void InquirySCSI::SetEvpd(int evpd, unsigned char pageCode) {
  cdb[1] = static_cast<unsigned char>((cdb[1] & ~1) | (evpd ? 1 : 0));
  cdb[2] = pageCode;
}

// The extra 12 bytes are the four-byte mode header and one eight-byte block descriptor ahead of
// the page. A page of 20 bytes therefore asks for 32. The page size includes the page's code and
// length bytes.
ModeSenseSCSI::ModeSenseSCSI(unsigned char pageCode, unsigned char pageSize)
    : SCSICommand6(0x1A, 0, static_cast<unsigned char>(12 + pageSize)) {
  cdb[2] = static_cast<unsigned char>(pageCode & 0x3F);
  size = 12u + pageSize;
  buffer = NewBuffer(size);
  DataBuffer(buffer);
  ReadCount(size);
}

ModeSenseSCSI::~ModeSenseSCSI() { delete[] buffer; }
void ModeSenseSCSI::DumpData() { SCSI::Dump("ModeSense", buffer, static_cast<int>(size)); }

// Builds the parameter list in one buffer, header first and page behind it, and copies both, so
// the caller keeps ownership of its own. Without page bytes the list is the header alone.
ModeSelectSCSI::ModeSelectSCSI(unsigned char const* pageBytes, int pageSize, int save,
                               unsigned char const* header, int headerLength, int tape)
    : SCSICommand6(0x15, 0, 0) {
  // Four zero bytes are a valid mode header with no block descriptor, so the drive's block length
  // is left as it is.
  int const headerSize = header != nullptr ? headerLength : 4;
  size = static_cast<unsigned long>(headerSize + (pageBytes != nullptr ? pageSize : 0));
  buffer = NewBuffer(size);
  if (buffer != nullptr) {
    if (header != nullptr) std::memcpy(buffer, header, static_cast<size_t>(headerSize));
    // InitSelect changes bytes 0 to 2 and runs on the copy, so the header kept by SensePage still
    // shows the write-protect bit.
    if (header != nullptr && headerSize > 3) SenseHeader(buffer).InitSelect(tape);
    if (pageBytes != nullptr)
      std::memcpy(buffer + headerSize, pageBytes, static_cast<size_t>(pageSize));
  }
  cdb[4] = static_cast<unsigned char>(size);
  // Bit 0x10 says that the list follows the standard page format; bit 0x01 asks the drive to keep
  // the values across a power cycle.
  if (pageBytes != nullptr) cdb[1] |= 0x10;
  if (save) cdb[1] |= 0x01;
  DataBuffer(buffer);
  WriteCount(size);
}

ModeSelectSCSI::~ModeSelectSCSI() { delete[] buffer; }
void ModeSelectSCSI::DumpData() { SCSI::Dump("ModeSelect", buffer, static_cast<int>(size)); }

// The page's own tape flag overrides the argument, which counts only when there is no page. That
// is why SensePage::Write can pass 0 for tapes too.
ModeSelectSCSI::ModeSelectSCSI(SensePage* page, int save, unsigned char const* header,
                               int headerLength, int tape)
    : ModeSelectSCSI(page != nullptr ? page->Data() : nullptr,
                     page != nullptr ? page->PageSize() : 0, save, header, headerLength,
                     page != nullptr ? page->TapeFlag() : tape) {}

namespace {

// The MODE SELECT list: the header (or four zero bytes), then the page.
unsigned char* SelectList(SensePage* page, unsigned char const* header, int headerLength, int tape,
                          unsigned long* size) {
  // The ten-byte command's counterpart of the list built in ModeSelectSCSI. The size is set before
  // the allocation, so it is valid even when null is returned. The caller owns the list.
  int const headerSize = header != nullptr ? headerLength : 4;
  if (page != nullptr) tape = page->TapeFlag();
  *size = static_cast<unsigned long>(headerSize + (page != nullptr ? page->PageSize() : 0));
  auto* list = new (std::nothrow) unsigned char[*size];
  if (list == nullptr) return nullptr;
  std::memset(list, 0, *size);
  if (header != nullptr) std::memcpy(list, header, static_cast<size_t>(headerSize));
  if (header != nullptr && headerSize > 3) SenseHeader(list).InitSelect(tape);
  if (page != nullptr)
    std::memcpy(list + headerSize, page->Data(), static_cast<size_t>(page->PageSize()));
  return list;
}

}  // namespace

// With no page given, code 0x3F asks for all pages, but the buffer then has just the base bytes.
// The ten-byte form carries the allocation length in bytes 7 and 8.
ModeSenseSCSI_MMC2::ModeSenseSCSI_MMC2(int base, SensePage* page) : SCSICommand10(0x5A, 0, 0) {
  cdb[2] = page != nullptr ? static_cast<unsigned char>(page->Number()) : 0x3F;
  size = static_cast<unsigned long>(base + (page != nullptr ? page->PageSize() : 0));
  Put16(cdb + 7, static_cast<unsigned>(size));
  buffer = NewBuffer(size);
  DataBuffer(buffer);
  ReadCount(size);
}

ModeSenseSCSI_MMC2::~ModeSenseSCSI_MMC2() { delete[] buffer; }
void ModeSenseSCSI_MMC2::DumpData() { SCSI::Dump("ModeSense", buffer, static_cast<int>(size)); }

ModeSelectSCSI_MMC2::ModeSelectSCSI_MMC2(SensePage* page, int save, unsigned char const* header,
                                         int headerLength, int tape)
    : SCSICommand10(0x55, 0, 0) {
  // The member destructor frees the list with delete[], which matches the array new in SelectList.
  buffer = SelectList(page, header, headerLength, tape, &size);
  Put16(cdb + 7, static_cast<unsigned>(size));
  if (page != nullptr) cdb[1] |= 0x10;
  if (save) cdb[1] |= 0x01;
  DataBuffer(buffer);
  WriteCount(size);
}

ModeSelectSCSI_MMC2::~ModeSelectSCSI_MMC2() { delete[] buffer; }
void ModeSelectSCSI_MMC2::DumpData() { SCSI::Dump("ModeSelect", buffer, static_cast<int>(size)); }

StartUnitSCSI::StartUnitSCSI(int start, int loadEject, int immediate) : SCSICommand6(0x1B, 0, 0) {
  // Start and load/eject are separate bits: StartUnitSCSI(0, 1, 1) gives byte 4 the value 2, which
  // stops the drive and ejects, and sets the immediate bit so the command returns before the
  // motion ends.
  cdb[4] = static_cast<unsigned char>((start ? 1 : 0) | (loadEject ? 2 : 0));
  if (immediate) cdb[1] |= 1;
  Timeout(30);
}

// Same opcode as StartUnitSCSI, but as a tape command: bit 0 loads when set and unloads when
// clear.
LoadTapeSCSI::LoadTapeSCSI(int load, int immediate) : SCSITapeCommand6(0x1B, 0, 0) {
  cdb[4] = load ? 1 : 0;
  if (immediate) cdb[1] |= 1;
}

SendDiagnosticSCSI::SendDiagnosticSCSI() : SCSICommand6(0x1D, 0, 0) {
  // The self-test bit: the drive runs its built-in test, so no parameter list is sent.
  cdb[1] = 0x04;
  Timeout(60);
}

PreventRemovalSCSI::PreventRemovalSCSI(int prevent) : SCSITapeCommand6(0x1E, 0, 0) {
  cdb[4] = prevent ? 1 : 0;
}

ReadCapacitySCSI::ReadCapacitySCSI() : SCSICommand10(0x25, 0, 0) {
  DataBuffer(result);
  ReadCount(8);
}

void ReadCapacitySCSI::DumpData() { SCSI::Dump("ReadCapacity", result, 8); }
// The drive answers with the address of its last block, not a count: 999 here means 1000 blocks.
// Code that needs the capacity has to add 1.
unsigned long ReadCapacitySCSI::BlockCount() const { return Get32(result); }
unsigned long ReadCapacitySCSI::BlockLength() const { return Get32(result + 4); }

RewindSCSI::RewindSCSI(int immediate) : SCSITapeCommand6(0x01, 0, 0) {
  if (immediate) cdb[1] |= 1;
}

// Bit 0 of byte 1 selects fixed-length blocks, so the length field counts blocks, not bytes. Three
// blocks store 00 00 03 in bytes 2 to 4 and set a read count of 1536. The buffer belongs to the
// caller and must hold that many bytes.
ReadTapeSCSI::ReadTapeSCSI(void* buffer, unsigned long blocks) : SCSITapeCommand6(0x08, 0, 0) {
  cdb[1] = 0x01;  // fixed-length blocks
  Put24(cdb + 2, blocks);
  DataBuffer(static_cast<unsigned char*>(buffer));
  ReadCount((blocks & 0x7FFFFF) * 512);
}

void ReadTapeSCSI::DumpData() {
  SCSI::Dump("ReadTape", DataBuffer(), static_cast<int>(BlockCount() * 512));
}

// Read back from the command block, which is why the dump needs no separate count.
unsigned long ReadTapeSCSI::BlockCount() const {
  return (static_cast<unsigned long>(cdb[2]) << 16) | (cdb[3] << 8) | cdb[4];
}

// Laid out like ReadTapeSCSI: a count of fixed 512-byte blocks in the command, the byte count
// beside it. The caller's buffer must outlive the command, because it is not copied.
WriteTapeSCSI::WriteTapeSCSI(void const* buffer, unsigned long blocks)
    : SCSITapeCommand6(0x0A, 0, 0) {
  cdb[1] = 0x01;
  Put24(cdb + 2, blocks);
  // Sent, never written into.
  DataBuffer(const_cast<unsigned char*>(static_cast<unsigned char const*>(buffer)));
  WriteCount((blocks & 0x7FFFFF) * 512);
}

void WriteTapeSCSI::DumpData() {
  SCSI::Dump("WriteTape", DataBuffer(), static_cast<int>(BlockCount() * 512));
}

unsigned long WriteTapeSCSI::BlockCount() const {
  return (static_cast<unsigned long>(cdb[2]) << 16) | (cdb[3] << 8) | cdb[4];
}

WriteFilemarksSCSI::WriteFilemarksSCSI(unsigned long count) : SCSITapeCommand6(0x10, 0, 0) {
  Put24(cdb + 2, count);
}

// The count is a signed 24-bit number in two's complement, and a negative one moves backwards: -1
// is sent as FF FF FF. The code chooses what is counted, such as blocks or filemarks.
SpaceSCSI::SpaceSCSI(long count, unsigned char code) : SCSITapeCommand6(0x11, 0, 0) {
  cdb[1] = code & 0x07;
  Put24(cdb + 2, static_cast<unsigned long>(count) & 0xFFFFFF);
}

EraseTapeSCSI::EraseTapeSCSI(int immediate, int longErase) : SCSITapeCommand6(0x19, 0, 0) {
  cdb[1] = static_cast<unsigned char>((immediate ? 1 : 0) | (longErase ? 2 : 0));
}

LocateSCSI::LocateSCSI(unsigned long block, int changePartition, unsigned char partition,
                       int immediate)
    : SCSITapeCommand10(0x2B, 0, 0) {
  // LOCATE has its address in bytes 3 to 6, one byte later than the ten-byte base class puts it.
  // The base's address accessors therefore do not match this command.
  Put32(cdb + 3, block);
  cdb[2] = 0;
  // The partition byte has meaning only with the change-partition bit, so both are set together.
  // Otherwise the tape stays in its present partition.
  if (changePartition) {
    cdb[1] |= 0x02;
    cdb[8] = partition;
  }
  if (immediate) cdb[1] |= 0x01;
}

ReadPositionSCSI::ReadPositionSCSI() : SCSITapeCommand10(0x34, 0, 0) {
  DataBuffer(result);
  ReadCount(20);
}

void ReadPositionSCSI::DumpData() { SCSI::Dump("ReadPosition", result, 20); }
// Bytes 4 to 7 hold the position of the next block to be transferred, the value LocateSCSI takes
// to return there.
unsigned long ReadPositionSCSI::Position() const { return Get32(result + 4); }

ReadDefectsSCSI::ReadDefectsSCSI(int primary, int grown, int blockFormat, int maxEntries)
    : SCSICommand10(0x37, 0, 0) {
  cdb[2] = static_cast<unsigned char>((primary ? 0x10 : 0) | (grown ? 0x08 : 0) |
                                      (blockFormat ? 0 : 0x05));
  // Four header bytes, then 4 bytes per defect in block form or 8 in the physical form: 100
  // entries need 404 or 804 bytes. A negative maximum counts as 0 and fetches the header alone.
  size = 4u + static_cast<unsigned long>(maxEntries > 0 ? maxEntries : 0) * (blockFormat ? 4 : 8);
  Put16(cdb + 7, static_cast<unsigned>(size));
  buffer = NewBuffer(size);
  DataBuffer(buffer);
  ReadCount(size);
}

ReadDefectsSCSI::~ReadDefectsSCSI() { delete[] buffer; }
void ReadDefectsSCSI::DumpData() { SCSI::Dump("ReadDefects", buffer, static_cast<int>(size)); }

// A length in bytes, not entries: in block form 40 means 10 defects. It is the drive's own figure
// and can exceed what was fetched.
unsigned short ReadDefectsSCSI::DefectLength() const {
  return buffer != nullptr ? static_cast<unsigned short>((buffer[2] << 8) | buffer[3]) : 0;
}

// For lists read in block form. The index is not checked, so the caller must keep it below both
// DefectLength() / 4 and the maximum given to the constructor.
unsigned long ReadDefectsSCSI::LogicalDefect(int i) const {
  return buffer != nullptr ? Get32(buffer + 4 + 4 * i) : 0;
}

CopyRaidSCSI::CopyRaidSCSI(unsigned char code) : SCSICommand10(0x38, 0, 0) { cdb[2] = code; }

LogSenseSCSI::LogSenseSCSI(unsigned char pageCode, unsigned short length)
    : SCSICommand10(0x4D, 0, length) {
  cdb[2] = pageCode & 0x3F;
  buffer = NewBuffer(length);
  DataBuffer(buffer);
  ReadCount(length);
}

LogSenseSCSI::~LogSenseSCSI() { delete[] buffer; }
void LogSenseSCSI::DumpData() { SCSI::Dump("LogSense", buffer, static_cast<int>(ReadCount())); }

// The length of the parameters behind the four-byte page header, as the drive states it.
unsigned short LogSenseSCSI::PageLength() const {
  return buffer != nullptr ? static_cast<unsigned short>((buffer[2] << 8) | buffer[3]) : 0;
}

// Walks the page's parameters, each with a two-byte code, a control byte, a length byte and its
// value. With two four-byte values the page length is 16 and the walk visits offsets 0 and 8. A
// missing parameter gives 0, which cannot be told from a value of zero.
unsigned long LogSenseSCSI::Parameter(unsigned int code) const {
  if (buffer == nullptr) return 0;
  // Never past the buffer, whatever length the device claims.
  unsigned long const end = std::min<unsigned long>(PageLength(), ReadCount() - 4);
  unsigned char const* p = buffer + 4;
  for (unsigned long at = 0; at + 4 <= end;) {
    unsigned const parameter = static_cast<unsigned>((p[at] << 8) | p[at + 1]);
    unsigned const length = p[at + 3];
    unsigned char const* v = p + at + 4;
    if (parameter == code) {
      // The walk checks just the parameter's head, so the value needs its own check: one cut off
      // by the end of the buffer counts as missing.
      if (at + 4 + std::min(length, 4u) > ReadCount() - 4) return 0;
      if (length == 1) return v[0];
      if (length == 2) return static_cast<unsigned long>((v[0] << 8) | v[1]);
      if (length == 3) return (static_cast<unsigned long>(v[0]) << 16) | (v[1] << 8) | v[2];
      // Values longer than four bytes yield their first four, the most significant ones.
      return Get32(v);
    }
    // Moves on by at least the four head bytes, so the loop ends even if the drive reports lengths
    // of zero.
    at += 4u + length;
  }
  return 0;
}

ReadCDVDCapabilitiesSCSI::ReadCDVDCapabilitiesSCSI() : SCSICommand12(0x2A, 0xC0, 24) {
  buffer = NewBuffer(24);
  DataBuffer(buffer);
  ReadCount(24);
}

ReadCDVDCapabilitiesSCSI::~ReadCDVDCapabilitiesSCSI() { delete[] buffer; }
void ReadCDVDCapabilitiesSCSI::DumpData() { SCSI::Dump("CDVDCapabilities", buffer, 24); }

ReadFormatCapacitiesSCSI::ReadFormatCapacitiesSCSI() : SCSICommand12(0x23, 0, 0) {
  cdb[7] = 0;
  // This command has its length in bytes 7 and 8, as in a ten-byte block, although it is sent in a
  // twelve-byte one. The base class's TransferLength accessors use bytes 8 and 9 and do not fit
  // here.
  Put16(cdb + 7, 128);
  buffer = NewBuffer(128);
  DataBuffer(buffer);
  ReadCount(128);
}

ReadFormatCapacitiesSCSI::~ReadFormatCapacitiesSCSI() { delete[] buffer; }
void ReadFormatCapacitiesSCSI::DumpData() { SCSI::Dump("FormatCap", buffer, 128); }

ReadDiskStructureSCSI::ReadDiskStructureSCSI(unsigned char format)
    : SCSICommand12(0xAD, format, 128) {
  buffer = NewBuffer(128);
  DataBuffer(buffer);
  ReadCount(128);
}

ReadDiskStructureSCSI::~ReadDiskStructureSCSI() { delete[] buffer; }
void ReadDiskStructureSCSI::DumpData() { SCSI::Dump("DiskStructure", buffer, 128); }

// The drive's count of the bytes that follow the length field; it may differ from the 128 bytes
// requested. Without a buffer it is 0.
short ReadDiskStructureSCSI::Length() const {
  return buffer != nullptr ? static_cast<short>((buffer[0] << 8) | buffer[1]) : 0;
}

// The switch serves the log alone. The type is returned unchanged, including codes with no name
// here, so callers must handle values outside the list.
int ReadDVDStructureSCSI::DVDBookType() const {
  int const type = BookType();
  switch (type) {
    case 0: Printf(MORVU_ioDebugFlag, "DVD-ROM disk detected\n"); break;
    case 1: Printf(MORVU_ioDebugFlag, "DVD-RAM disk detected\n"); break;
    case 2: Printf(MORVU_ioDebugFlag, "DVD-R disk detected\n"); break;
    case 3: Printf(MORVU_ioDebugFlag, "DVD-RW disk detected\n"); break;
    case 9: Printf(MORVU_ioDebugFlag, "DVD+RW disk detected\n"); break;
    case 10: Printf(MORVU_ioDebugFlag, "DVD+R disk detected\n"); break;
    default: Printf(MORVU_ioDebugFlag, "unknown DVD book type %d detected\n", type);
  }
  return type;
}

ReadBDStructureSCSI::ReadBDStructureSCSI(unsigned char format) : ReadDiskStructureSCSI(format) {
  // Byte 1 selects the media family; left at 0, the same format codes would refer to DVD
  // structures.
  cdb[1] = 1;  // BD media
}

int ReadBDStructureSCSI::IsBD_RE() const {
  if (buffer == nullptr) return 0;
  // The disc type identifier is 8 bytes into the disc information, which follows the 4-byte
  // structure header, hence offset 12. Of the three identifiers "BDW" alone counts as rewritable;
  // the other two are just logged.
  if (std::memcmp(buffer + 12, "BDW", 3) == 0) {
    Printf(MORVU_ioDebugFlag, "BD-RE disk detected\n");
    return 1;
  }
  if (std::memcmp(buffer + 12, "BDR", 3) == 0) Printf(MORVU_ioDebugFlag, "BD-R disk detected\n");
  if (std::memcmp(buffer + 12, "BDO", 3) == 0) Printf(MORVU_ioDebugFlag, "BD-ROM disk detected\n");
  return 0;
}

// Asks for at most 4 descriptors. The 72 bytes are an 8-byte header and 4 descriptors of 16 bytes,
// so the two numbers must change together.
GetPerformanceSCSI::GetPerformanceSCSI(unsigned char type, int writeFlag)
    : SCSICommand12(0xAC, 0, 4), write(writeFlag) {
  cdb[10] = type;
  // Only type 0 tells reading from writing: bit 0x04 asks for write performance. Other types leave
  // byte 1 at 0.
  if (type == 0) cdb[1] = writeFlag ? 0x14 : 0x10;
  buffer = NewBuffer(72);
  DataBuffer(buffer);
  ReadCount(72);
}

GetPerformanceSCSI::~GetPerformanceSCSI() { delete[] buffer; }
void GetPerformanceSCSI::DumpData() { SCSI::Dump("GetPerformance data", buffer, 72); }
unsigned long GetPerformanceSCSI::Word(int at) const {
  return buffer != nullptr ? Get32(buffer + at) : 0;
}

unsigned long GetPerformanceSCSI::GetPerformance() const {
  // Offset 12 is 8 header bytes plus the first descriptor's 4-byte start address, so this is the
  // speed at the start of the first range. Without a buffer the result is 0.
  unsigned long const v = Word(12);
  Printf(MORVU_ioDebugFlag, write ? "Write speed %lx" : "Read speed %lx", v);
  return v;
}

SetStreamingSCSI::SetStreamingSCSI(unsigned long endLBA, unsigned long readSpeed,
                                   unsigned long writeSpeed)
    : SCSICommand12(0xB6, 0, 0) {
  // The parameter list length ends in byte 10 of this command, not in bytes 8 and 9 where the base
  // class writes it. It must match the 28 bytes sent.
  cdb[10] = 28;
  buffer = NewBuffer(28);
  EndLBA(endLBA);
  ReadSpeed(readSpeed);
  WriteSpeed(writeSpeed);
  DataBuffer(buffer);
  WriteCount(28);
}

SetStreamingSCSI::~SetStreamingSCSI() { delete[] buffer; }
void SetStreamingSCSI::DumpData() { SCSI::Dump("SetStreaming data", buffer, 28); }
// Drops the value when there is no buffer, so the buffer has to be allocated before anything is
// stored.
void SetStreamingSCSI::Put(int at, unsigned long v) {
  if (buffer != nullptr) Put32(buffer + at, v);
}

SetCDSpeedSCSI::SetCDSpeedSCSI(unsigned char rotationalControl, unsigned short readSpeed,
                               unsigned short writeSpeed)
    : SCSICommand12(0xBB, 0, 0) {
  RotationalControl(rotationalControl);
  ReadSpeed(readSpeed);
  WriteSpeed(writeSpeed);
}

// The speeds share bytes 2 to 5 with the base class's block address, so setting an address on this
// command would overwrite both. There is no data phase: the command block carries everything.
void SetCDSpeedSCSI::ReadSpeed(unsigned short v) { Put16(cdb + 2, v); }
void SetCDSpeedSCSI::WriteSpeed(unsigned short v) { Put16(cdb + 4, v); }
