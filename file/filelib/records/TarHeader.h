// One 512-byte tar header block, the block that precedes a file's data in the
// tar entries of the archive media.
//
// The fields lie where the POSIX ustar layout puts them; the numbers are
// octal text. We fill name, mode, uid, gid, size, mtime, chksum and
// typeflag and leave everything else zero (magic and version included), so
// our headers are of the older pre-POSIX kind that every tar reads.
//
//   offset length field        offset length field
//   0      100    name         257    6      magic
//   100    8      mode         263    2      version
//   108    8      uid          265    32     uname
//   116    8      gid          297    32     gname
//   124    12     size         329    8      devmajor
//   136    12     mtime        337    8      devminor
//   148    8      chksum       345    155    prefix
//   156    1      typeflag     500    12     (fill)
//   157    100    linkname
//
// Numbers are written zero-padded to the field's width less one (less two
// for the 8-byte fields) and followed by a blank. A setter whose value needs
// more digits than that refuses it with B_BAD_VALUE and leaves the field as
// it was, so a header never carries a number cut short.
//
// A header read from a medium is only as good as Check() says: the stored
// checksum must be the computed one, and size, mtime and chksum must be octal
// digits (blanks before and blanks or zero bytes after them). The readers
// never go past a field's end, whatever the block holds.
#pragma once

#include <cstdint>

#include "ZString.h"

class DirEntry;

class TarHeader {
 public:
  static constexpr int kBlockSize = 512;
  static constexpr int kNameLength = 100;
  // File modes of the entries we write: every permission and the sticky bit.
  static constexpr unsigned long kMode = 01777;

  TarHeader();
  ~TarHeader();

  unsigned char* Buffer() { return block; }
  unsigned char const* Buffer() const { return block; }
  void Zero();

  // Fills the header for an entry of the audio volume: its 8.3 name
  // (lower-cased when lowerCase is set, else upper-cased), size and date,
  // mode 1777, owner and group 0, a regular file, and the checksum.
  void Update(DirEntry const* entry, int lowerCase);

  // The name field (at most 100 bytes, which need no terminator).
  ZString Name() const;
  // 0, or B_NAME_TOO_LONG for a name of more than 100 bytes (B_BAD_VALUE for
  // none); a refused name leaves the field as it was.
  int Name(char const* name);

  // Readers give the leading octal digits of the field, 0 for none.
  unsigned long Size() const;
  unsigned long Mtime() const;
  unsigned long CheckSum() const;
  // Setters give 0, or B_BAD_VALUE when the value needs too many digits.
  int Size(unsigned long bytes);
  int Mtime(unsigned long seconds);
  int CheckSum(unsigned long sum);
  int Mode(unsigned long mode);
  int Uid(unsigned long uid);
  int Gid(unsigned long gid);
  int Typeflag(unsigned long type);  // one octal digit

  // The mtime as local time in the DOS date (high half) and time (low half)
  // of a directory entry; times outside the DOS years 1980 to 2107 give the
  // nearest time inside them.
  unsigned long DateTime() const;
  // The 512-byte blocks of the data.
  unsigned long BlockCount() const;

  // The sum of all 512 bytes.
  unsigned long Sum() const;
  // The same with the 8 checksum bytes counted as blanks.
  unsigned long ComputeCheckSum() const;
  // 0, or 5 "Data is corrupted" for a wrong checksum or a size, mtime or
  // checksum field that is not octal text.
  int Check() const;
  bool IsValid() const { return Check() == 0; }
  // An all-zero block: the end of an archive.
  bool IsBlank() const { return Sum() == 0; }

  // Reads the next tape block of the SCSI tape at that id into the header:
  // 0, 27 at a file mark or the end of the recorded data, else the tape's
  // status (the block is then all zero).
  int Read(int device);

  // Logs every field, one line each.
  void Dump() const;

 private:
  bool ReadOctal(int offset, int length, unsigned long* value) const;
  int WriteOctal(int offset, int length, unsigned long value);

  unsigned char block[kBlockSize];
};

static_assert(sizeof(TarHeader) == TarHeader::kBlockSize, "the header is the block itself");
