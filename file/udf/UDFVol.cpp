// Recognition of optical media by their sectors.
#include "file/udf/UDFVol.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/scsi/SCSI.h"
#include "platform/devfs/Drivers.h"
#include "platform/kernel/Files.h"

// Decides whether a medium carries UDF by reading its recognition sequence through the SCSI layer,
// and collects the volume descriptors from a sequence read through a file descriptor. The global
// record below holds the first failure found in a descriptor: CheckTag skips its tests while a
// code is set, so ReadVDS clears the record before each sector. ReadVDS copies the prevailing
// descriptor of each kind into a slot the caller provides. VerifyVRS leaves the NSR version in the
// volume object and records the sectors it has read through TrackVolSpace, which keeps its table
// ordered and reports overlaps.
UDFError Error;

namespace {

// The tag's bytes; a descriptor is read from a byte buffer, so its fields
// are always decoded from bytes (any alignment, any host byte order).
unsigned char* Bytes(tag* t) { return reinterpret_cast<unsigned char*>(t); }

// Narrows the values to the 32-bit fields of the record and overwrites what was there; keeping the
// first failure is up to the caller.
void SetError(UDFError& record, int32_t code, unsigned long location, unsigned long expected,
              unsigned long found) {
  record.code = code;
  record.location = static_cast<uint32_t>(location);
  record.expected = static_cast<uint32_t>(expected);
  record.found = static_cast<uint32_t>(found);
}

// Descriptor sequences of a medium are short; a chain of pointers longer
// than this one loops (a pointer to itself or to an earlier extent).
constexpr int kMaxRedirections = 64;

// The recognition sequence lies between 32 KiB and the anchor at sector 256;
// a medium repeating descriptors beyond this many must not keep the walk
// going to its end.
constexpr int kMaxVRSDescriptors = 256;

// Sector sizes a descriptor sequence can be walked with: a tag and the
// longest CRC range (16 + 496 bytes) and every field read lie in 512 bytes.
constexpr unsigned long kMinVDSSector = 512;
constexpr unsigned long kMaxVDSSector = 65536;

// Reads one whole sector. A short read counts as a failure, so the caller never decodes a partly
// filled buffer.
bool ReadDeviceSector(long descriptor, unsigned long sector, unsigned long sectorSize,
                      unsigned char* buffer) {
  // The product is formed in 64 bits; in 32 bits, sector 0x200000 of 2048 bytes would already wrap
  // to offset 0.
  off_t const offset = static_cast<off_t>(static_cast<unsigned long long>(sector) * sectorSize);
  ssize_t const n = read_pos(static_cast<int>(descriptor), offset, buffer, sectorSize);
  return n >= 0 && static_cast<unsigned long>(n) == sectorSize;
}

// Tells a blank sector from a damaged one. Zeros pass the checksum and CRC tests of CheckTag but
// fail its location test on any sector other than 0.
bool AllZero(unsigned char const* data, unsigned long length) {
  for (unsigned long i = 0; i < length; ++i)
    if (data[i] != 0) return false;
  return true;
}

// Where a descriptor occurs more than once, the higher number prevails.
uint32_t SequenceNumber(unsigned char const* descriptor) {
  return UDFRead32(descriptor + kVDSequenceNumber);
}

// Both descriptors must hold at least offset + size bytes; the comparison is on raw bytes, padding
// included.
bool SameField(unsigned char const* a, unsigned char const* b, int offset, int size) {
  return std::memcmp(a + offset, b + offset, static_cast<size_t>(size)) == 0;
}

}  // namespace

// ---- tags and CRC --------------------------------------------------------------------------

unsigned short DoCRC(unsigned char* data, int length) {
  // 2032 is a 2048-byte descriptor less its 16-byte tag. A longer range yields 0xFFFF without the
  // data being read.
  if (length > 2032) return 0xFFFF;
  unsigned short crc = 0;
  for (int i = 0; i < length; ++i) {
    crc = static_cast<unsigned short>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<unsigned short>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Tests checksum, identifier, CRC and location in that order, stopping at the first failure, which
// goes into Error. Call ClearError first: with a code already set, nothing is tested and the
// result is 0. The buffer must hold 16 + maxCrcLength bytes, since the CRC length comes from the
// medium and is limited by that argument alone.
int CheckTag(tag* descriptorTag, unsigned long location, unsigned short expectedId,
             int minCrcLength, int maxCrcLength) {
  unsigned char* p = Bytes(descriptorTag);
  int result = 0;
  if (Error.code == 0) {
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i)
      if (i != 4) sum += p[i];
    sum &= 0xFF;
    if (sum != p[4]) {
      SetError(Error, kUDFErrTagChecksum, location, sum, p[4]);
      result = 12;
    }
  }
  unsigned short const id = UDFRead16(p);
  if (Error.code == 0 && expectedId != kTagAny && id != expectedId) {
    SetError(Error, kUDFErrTagIdent, location, expectedId, id);
    result = 11;
  }
  if (Error.code == 0) {
    int const crcLength = UDFRead16(p + 10);
    if (crcLength < minCrcLength || crcLength > maxCrcLength) {
      SetError(Error, kUDFErrCRCLength, location, static_cast<unsigned long>(minCrcLength),
               static_cast<unsigned long>(crcLength));
      result = 1;
    } else {
      unsigned short const crc = DoCRC(p + 16, crcLength);
      unsigned short const stored = UDFRead16(p + 8);
      if (crc != stored) {
        SetError(Error, kUDFErrDescCRC, location, crc, stored);
        result = 12;
      }
    }
  }
  if (Error.code == 0) {
    // The tag stores the sector it was written for, so a descriptor with valid checksums that sits
    // in the wrong place is still refused.
    uint32_t const found = UDFRead32(p + 12);
    if (found != location) {
      SetError(Error, kUDFErrTagLocation, location, location, found);
      result = 1;
    }
  }
  return result;
}

void ClearError() { Error = UDFError{}; }

// Prints the pending failure and clears it, so a second call prints nothing. The number shown is
// one below the code stored in the record.
void DumpError() {
  if (Error.code == 0) return;
  Printf("**[%08x] VSD Error Code %d Expected %d Found %d.\n", Error.location, Error.code - 1,
         static_cast<int>(Error.expected), static_cast<int>(Error.found));
  ClearError();
}

// ---- character sets --------------------------------------------------------------------------

void convertDchars(char* /*label*/, char* data, unsigned char length, char* out) {
  unsigned char const* in = reinterpret_cast<unsigned char const*>(data);
  int produced = 0;
  if (length > 0 && in[0] == 16) {
    // The bound i + 1 < length drops an odd last byte instead of reading past the data.
    for (int i = 1; i + 1 < length; i += 2) {
      unsigned const c = (static_cast<unsigned>(in[i]) << 8) | in[i + 1];
      if (c >= 0x20 && c <= 0x7E)
        out[produced++] = static_cast<char>(c);
      else
        out[produced++] = c == 0 ? 0 : '.';
    }
  } else {
    int const from = length > 0 && in[0] == 8 ? 1 : 0;
    for (int i = from; i < length; ++i) out[produced++] = static_cast<char>(in[i]);
  }
  out[produced] = 0;
}

// The last byte of a fixed-size field says how many bytes are in use, counted from the field's
// start with the form byte included. In a 32-byte field a stored 200 is cut to 31. An out buffer
// as long as the field is enough, with one byte needed for an empty field.
void convertDstring(char* label, char* field, unsigned char fieldLength, char* out) {
  if (fieldLength == 0) {
    out[0] = 0;
    return;
  }
  unsigned char used = static_cast<unsigned char>(field[fieldLength - 1]);
  // The length byte comes from the medium: never past the field's own bytes.
  if (used > fieldLength - 1) used = static_cast<unsigned char>(fieldLength - 1);
  convertDchars(label, field, used, out);
}

// ---- volume descriptor sequence ------------------------------------------------------------

int ReadVDS(long descriptor, unsigned char* slots, char* sequenceName, unsigned long location,
            unsigned long length, unsigned long sectorSize) {
  Printf("--Reading the %s Volume Descriptor Sequence.\n", sequenceName);
  ClearError();
  bool const usable = sectorSize >= kMinVDSSector && sectorSize <= kMaxVDSSector;
  // An unusable size must not reach the allocator, so one byte is requested in its place and
  // released just below.
  unsigned char* buffer = new (std::nothrow) unsigned char[usable ? sectorSize : 1];
  if (buffer == nullptr) {
    Error.code = kUDFErrNoMemory;
    return kUDFErrNoMemory;
  }
  if (!usable) {
    delete[] buffer;
    return 0;
  }
  // Zeroed slots read as kTagNone, which is how the empty test below recognises a kind not seen
  // yet.
  std::memset(slots, 0, kNumSlots * sectorSize);
  unsigned char* pvd = slots + kSlotPVD * sectorSize;
  unsigned char* lvd = slots + kSlotLVD * sectorSize;
  unsigned char* iuvd = slots + kSlotIUVD * sectorSize;
  unsigned char* usd = slots + kSlotUSD * sectorSize;
  unsigned char* pd = slots + kSlotPD * sectorSize;
  auto const empty = [](unsigned char const* slot) { return UDFRead16(slot) == kTagNone; };

  char line[UDFVol::kLineSize];
  int redirections = 0;
  bool stop = false;
  unsigned long i = 0;
  // The division drops an incomplete last sector: 32768 bytes in 2048-byte sectors allow 16 steps.
  // Both location and length can change inside the loop.
  while (!stop && i < length / sectorSize) {
    unsigned long const sector = location + i;
    ClearError();
    if (!ReadDeviceSector(descriptor, sector, sectorSize, buffer)) break;
    // The return value is not needed because Error carries the outcome. The limit of 496 keeps the
    // CRC range within the smallest sector accepted, 16 + 496 = 512 bytes.
    CheckTag(reinterpret_cast<tag*>(buffer), sector, kTagAny, 0, 496);
    // A blank sector has just failed the location test; clearing that failure lets it reach the
    // kTagNone case, where it ends the sequence instead of being skipped as damaged.
    if (AllZero(buffer, sectorSize)) ClearError();
    if (Error.code != 0) {
      DumpError();
      // A damaged descriptor is passed over and the walk goes on, so one bad sector does not hide
      // those after it.
      ++i;
      continue;
    }
    int const prefix = std::snprintf(line, sizeof line, "  %s VDS (%08lx): ", sequenceName, sector);
    // The message is written behind the prefix in the same line; should the prefix not have
    // fitted, text starts at the beginning and room is again the full size.
    char* text = line + (prefix > 0 && prefix < static_cast<int>(sizeof line) ? prefix : 0);
    size_t const room = sizeof line - static_cast<size_t>(text - line);
    uint32_t const seq = SequenceNumber(buffer);
    unsigned short const id = UDFRead16(buffer);
    bool logged = true;
    switch (id) {
      case kTagNone:
        std::snprintf(text, room, "terminated by blank or zeroed sector.\n");
        stop = true;
        break;
      case kTagPVD:
        // The first descriptor is kept as it is. A later one has to agree in volume name, volume
        // set and character set before its sequence number counts, and an equal number leaves the
        // earlier copy in place.
        if (empty(pvd)) {
          std::memcpy(pvd, buffer, sectorSize);
          std::snprintf(text, room, "Found first PVD.\n");
        } else if (!SameField(pvd, buffer, kPVDVolumeId, 32) ||
                   !SameField(pvd, buffer, kPVDVolumeSetId, 128) ||
                   !SameField(pvd, buffer, kPVDCharSet, 64)) {
          std::snprintf(text, room, "**A PVD that doesn't match the previous one was found.\n");
        } else if (seq > SequenceNumber(pvd)) {
          std::snprintf(text, room, "Replaced PVD seq. %ld with %ld.\n",
                        static_cast<long>(SequenceNumber(pvd)), static_cast<long>(seq));
          std::memcpy(pvd, buffer, sectorSize);
        } else {
          std::snprintf(text, room, "Not replacing PVD seq. %ld with %ld.\n",
                        static_cast<long>(SequenceNumber(pvd)), static_cast<long>(seq));
        }
        break;
      case kTagVDP: {
        unsigned long const nextLocation = UDFRead32(buffer + kVDPNextLocation);
        unsigned long const nextLength = UDFRead32(buffer + kVDPNextLength);
        std::snprintf(text, room, "Redirecting to 0x%08lx (%lx bytes).\n", nextLocation,
                      nextLength);
        Printf("%s", line);
        // The line is already printed; without this, the path that stops for too many pointers
        // would print it again after the switch.
        logged = false;
        // Up to 64 pointers are followed and the 65th ends the walk. Descriptors collected until
        // then stay in their slots.
        if (++redirections > kMaxRedirections) {
          Printf("**Too many Volume Descriptor Pointers in the %s sequence.\n", sequenceName);
          stop = true;
          break;
        }
        location = nextLocation;
        length = nextLength;
        i = 0;
        // Continues the while loop, not the switch, and so skips the ++i below, which would miss
        // the first sector of the new extent. A next length below one sector ends the walk here.
        continue;
      }
      case kTagIUVD:
        // No identity fields are compared for this kind; the sequence number alone decides.
        if (empty(iuvd)) {
          std::memcpy(iuvd, buffer, sectorSize);
          std::snprintf(text, room, "Found first IUVD.\n");
        } else if (seq > SequenceNumber(iuvd)) {
          std::snprintf(text, room, "Replaced IUVD seq. %ld with %ld.\n",
                        static_cast<long>(SequenceNumber(iuvd)), static_cast<long>(seq));
          std::memcpy(iuvd, buffer, sectorSize);
        } else {
          std::snprintf(text, room, "Not replacing IUVD seq. %ld with %ld.\n",
                        static_cast<long>(SequenceNumber(iuvd)), static_cast<long>(seq));
        }
        break;
      case kTagPD:
        if (empty(pd)) {
          std::memcpy(pd, buffer, sectorSize);
          std::snprintf(text, room, "Found first PD.\n");
        } else if (!SameField(pd, buffer, kPDNumber, 2)) {
          std::snprintf(text, room,
                        "**A PD that doesn't match the previous one was found.\n"
                        "                 Only one partition allowed per volume.\n");
        } else if (seq > SequenceNumber(pd)) {
          std::snprintf(text, room, "Replaced PD seq. %ld with %ld.\n",
                        static_cast<long>(SequenceNumber(pd)), static_cast<long>(seq));
          std::memcpy(pd, buffer, sectorSize);
        } else {
          std::snprintf(text, room, "Not replacing PD seq. %ld with %ld.\n",
                        static_cast<long>(SequenceNumber(pd)), static_cast<long>(seq));
        }
        break;
      case kTagLVD:
        if (empty(lvd)) {
          std::memcpy(lvd, buffer, sectorSize);
          std::snprintf(text, room, "Found first LVD.\n");
        } else if (!SameField(lvd, buffer, kLVDVolumeId, 128) ||
                   !SameField(lvd, buffer, kLVDCharSet, 64)) {
          std::snprintf(text, room, "\n**A LVD that doesn't match the previous one was found.\n");
        } else if (seq > SequenceNumber(lvd)) {
          std::snprintf(text, room, "Replaced LVD seq. %ld with %ld.\n",
                        static_cast<long>(SequenceNumber(lvd)), static_cast<long>(seq));
          std::memcpy(lvd, buffer, sectorSize);
        } else {
          std::snprintf(text, room, "Not replacing LVD seq. %ld with %ld.\n",
                        static_cast<long>(SequenceNumber(lvd)), static_cast<long>(seq));
        }
        break;
      case kTagUSD:
        if (empty(usd)) {
          std::memcpy(usd, buffer, sectorSize);
          std::snprintf(text, room, "Found first USD.\n");
        } else {
          // Later copies are taken or dropped by sequence number without a message.
          if (seq > SequenceNumber(usd)) std::memcpy(usd, buffer, sectorSize);
          logged = false;
        }
        break;
      case kTagTD:
        std::snprintf(text, room, "terminated by a Terminating Descriptor.\n");
        stop = true;
        break;
      // An unknown tag does not end the sequence; the walk moves on to the next sector.
      default: std::snprintf(text, room, "**Unknown Tag (%d) found in VDS!\n", id); break;
    }
    if (logged) Printf("%s", line);
    ++i;
  }
  delete[] buffer;
  return 0;
}

// ---- the volume ------------------------------------------------------------------------------

UDFVol::UDFVol(FileVolume* volume, unsigned short sectorSize, unsigned long sectorCount)
    : volume(volume),
      sectorShift(0),
      sectorSize(sectorSize),
      blockSize(sectorSize),
      lastSector(static_cast<uint32_t>(sectorCount - 1)) {
  // Counts the halvings down to 1: 2048 gives a shift of 11 and 512 gives 9. The shift matches the
  // sector size exactly just for powers of two.
  for (unsigned size = sectorSize; size > 1; size >>= 1) ++sectorShift;
}

UDFVol::~UDFVol() = default;

// Recognition descriptors are 2048 bytes apart, or one sector apart where sectors are larger: 4
// sectors at 512 bytes, 1 at 2048 or 4096. The result is at least 1 for sizes up to 2048, so it
// can be used as a step.
unsigned long UDFVol::SectorsPerDescriptor() const {
  if (sectorSize == 0 || sectorSize >= 2048) return 1;
  return 2048u / sectorSize;
}

// The sequence starts 32 KiB into the session: sector 64 at 512 bytes, sector 16 at 2048, plus the
// session's first sector.
unsigned long UDFVol::FirstVRSSector() const {
  return (sectorSize == 0 ? 0 : 32768u / sectorSize) + sessionStart;
}

// Large enough for one descriptor as ReadVRD reads it and for the single sector 0 read in
// VerifyVRS. The minimum of 2048 also covers sizes that do not divide 2048, such as 768, where two
// sectors make 1536.
unsigned long UDFVol::BufferSize() const {
  unsigned long const descriptor = SectorsPerDescriptor() * sectorSize;
  return descriptor > 2048 ? descriptor : 2048;
}

// Not a pure query: the check reads the medium, prints its findings and updates the NSR fields and
// the extent table.
bool UDFVol::IsMediaUDF(int scsiId) { return VerifyVRS(scsiId) == 0; }

// Reads descriptor number index. At 512 bytes per sector and session start 0, index 1 is sector 64
// + 4 = 68. The line must have kLineSize bytes and is filled in before any failure, since callers
// print it afterwards too.
int UDFVol::ReadVRD(int scsiId, char* line, unsigned char* buffer, int index) {
  unsigned long const perDescriptor = SectorsPerDescriptor();
  unsigned long const sector = FirstVRSSector() + static_cast<unsigned long>(index) * perDescriptor;
  std::snprintf(line, kLineSize, "  VRS %d (sector %ld): ", index, static_cast<long>(sector));
  // This limit is what ends both loops in VerifyVRS on a medium whose descriptors never stop; they
  // treat it like a failed read.
  if (index < 0 || index >= kMaxVRSDescriptors) return ERR_DATA_CORRUPTED;
  return SCSI::ReadSectors(static_cast<unsigned>(scsiId), buffer, sector, sectorSize,
                           static_cast<int>(perDescriptor));
}

// Returns 0 when BEA01 and a later TEA01 were read, 1 when the medium is ruled out, and otherwise
// the error that ended the walk. The presence of an NSR descriptor does not change the result; it
// is kept in nsrFound.
int UDFVol::VerifyVRS(int scsiId) {
  if (sectorSize == 0) return 1;
  unsigned long const size = BufferSize();
  unsigned char* buffer = new (std::nothrow) unsigned char[size];
  if (buffer == nullptr) return ERR_NO_MEMORY;
  std::memset(buffer, 0, size);

  // A partitioned disk (its boot code at sector 0) is never a UDF medium.
  if (SCSI::ReadSectors(static_cast<unsigned>(scsiId), buffer, 0, sectorSize, 1) == 0 &&
      buffer[0] == 0xFA && buffer[1] == 0x33) {
    delete[] buffer;
    return 1;
  }

  Printf("--Verifying the Volume Recognition Sequence.\n");
  char line[kLineSize];
  int index = 0;
  long isoCount = 0;
  long readCount = 0;  // descriptors read successfully
  bool terminated = false;
  int status = 0;
  for (;;) {
    status = ReadVRD(scsiId, line, buffer, index);
    if (status != 0) break;
    ++readCount;
    // The descriptor that ends this loop stays in the buffer, where the BEA01 test below examines
    // it without reading again.
    if (std::memcmp(buffer + 1, "CD001", 5) != 0) break;
    char const* text = nullptr;
    switch (buffer[0]) {
      case 0: text = "ISO 9660 Boot Record\n"; break;
      case 1: text = "ISO 9660 Primary Volume Descriptor\n"; break;
      case 2: text = "ISO 9660 Supplementary Volume Descriptor\n"; break;
      case 3: text = "ISO 9660 Volume Partition Descriptor\n"; break;
      case 255:
        text = "ISO 9660 Volume Descriptor Set Terminator\n";
        // The terminator is noted but does not end the loop, because the extended area follows the
        // ISO 9660 descriptors.
        terminated = true;
        break;
      default: break;
    }
    if (text != nullptr)
      Printf("%s%s", line, text);
    else
      Printf("%s9660 VRS (code %u)\n", line, static_cast<unsigned>(buffer[0]));
    ++isoCount;
    ++index;
  }
  if (isoCount > 0) {
    Printf("%s %ld ISO 9660 descriptors found.\n", line, isoCount);
    if (!terminated) Printf("**However, it was not terminated!\n");
  } else {
    Printf("%s No ISO 9660 descriptors found.\n", line);
  }

  bool extended = false;
  bool endSeen = false;
  if (status == 0) {
    std::snprintf(line, sizeof line, "  VRS %ld            : ", isoCount);
    if (std::memcmp(buffer + 1, "BEA01", 5) != 0) {
      // A medium without an extended area leaves here, before any extent is recorded.
      delete[] buffer;
      return 1;
    }
    Printf("%sBeginning Extended Area descriptor found.\n", line);
    extended = true;
    // Index still points at the BEA01 descriptor, so the loop steps past it first. Descriptors
    // other than NSR0x and TEA01 are passed over silently.
    for (++index;; ++index) {
      status = ReadVRD(scsiId, line, buffer, index);
      if (status != 0) break;
      ++readCount;
      if (std::memcmp(buffer + 1, "TEA01", 5) == 0) {
        endSeen = true;
        break;
      }
      if (std::memcmp(buffer + 1, "NSR0", 4) == 0) {
        if (!nsrFound) {
          nsrFound = true;
          // Byte 5 is the last character of the identifier, an ASCII digit: '2' is 0x32, and its
          // low four bits give 2.
          nsrVersion = buffer[5] & 0x0F;
          Printf("%sNSR0%d descriptor found.\n", line, nsrVersion);
        } else {
          Printf("%s**Found an extra NSR descriptor.\n", line);
        }
      }
    }
  }

  if (extended && !nsrFound) Printf("**NSR0x is not present in the VRS!\n");
  if (extended)
    Printf(endSeen ? "VRS sequence was terminated.\n" : "**TEA01 is not present in the VRS!\n");
  else
    Printf("**No Extended VRS found.\n");

  if (readCount > 0) {
    char name[] = "Volume Recognition Sequence";
    // The extent covers the descriptors that were read, including the one that ended the ISO 9660
    // part. With two ISO descriptors, BEA01, NSR02 and TEA01 on 2048-byte sectors, it is five
    // sectors from 16.
    TrackVolSpace(FirstVRSSector(), static_cast<unsigned long>(readCount) * SectorsPerDescriptor(),
                  name);
  }
  delete[] buffer;
  return status;
}

// Records an extent in order of first sector and tells whether it overlaps one already there.
// After 16 with length 5, an extent starting at 20 overlaps, since 16 + 5 = 21 > 20, while one
// starting at 21 does not. Length 0 is ignored.
bool UDFVol::TrackVolSpace(unsigned long firstSector, unsigned long length, char* name) {
  if (length == 0) return false;
  int at = 0;
  while (at < extentCount && extents[at].first <= firstSector) ++at;
  unsigned long long const start = firstSector;
  // Added in 64 bits so that an extent near the top of the 32-bit range does not wrap to a small
  // end and miss an overlap.
  unsigned long long const end = start + length;
  bool overlap = false;
  // Any extent before may reach past the start, not only the nearest: the
  // extents recorded may overlap one another already.
  for (int i = 0; i < at; ++i)
    if (static_cast<unsigned long long>(extents[i].first) + extents[i].length > start)
      overlap = true;
  // Checking the next extent is enough on this side: the table is sorted, so if that one starts at
  // or after the end, the later ones do too.
  if (at < extentCount && end > extents[at].first) overlap = true;
  // Goes into the volume's own record, not the global Error that CheckTag depends on.
  if (overlap) SetError(error, kUDFErrExtentOverlap, firstSector, 0, 0);
  if (extentCount >= kMaxExtents) {
    Printf("**Too many volume extents.\n");
    // A full table still gives the right answer for this extent, but the extent is not kept, so
    // later calls are not compared with it.
    return overlap;
  }
  // Moves from the end downwards so that no entry is overwritten before it has been copied.
  for (int i = extentCount; i > at; --i) extents[i] = extents[i - 1];
  Extent& slot = extents[at];
  slot.first = static_cast<uint32_t>(firstSector);
  slot.length = static_cast<uint32_t>(length);
  std::snprintf(slot.name, sizeof slot.name, "%s", name != nullptr ? name : "");
  ++extentCount;
  return overlap;
}
