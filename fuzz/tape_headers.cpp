// The header blocks a restore reads off a tape: a tar header (the current
// layout) and the older layout's header block, each from 512 bytes of the
// input. Every field reader must stay inside its block, a valid tar header
// must carry the checksum it sums to, and fields set again read back.
#include <cstring>

#include "archiver/OldTape.h"
#include "file/filelib/records/TarHeader.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  size_t const block = TarHeader::kBlockSize;
  unsigned char bytes[2 * TarHeader::kBlockSize] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);

  TarHeader tar;
  std::memcpy(tar.Buffer(), bytes, block);
  bool const valid = tar.IsValid();
  (void)tar.IsBlank();
  (void)tar.DateTime();
  (void)tar.BlockCount();
  ZString const name = tar.Name();
  unsigned long const length = tar.Size(), mtime = tar.Mtime();
  if (valid && tar.ComputeCheckSum() != tar.CheckSum()) fuzzsupport::Fail("valid with a wrong sum");
  // Written again from what was read, the fields read back the same.
  TarHeader copy;
  copy.Zero();
  bool const sizeSet = copy.Size(length) == 0, mtimeSet = copy.Mtime(mtime) == 0;
  if (sizeSet && copy.Size() != length) fuzzsupport::Fail("size");
  if (mtimeSet && copy.Mtime() != mtime) fuzzsupport::Fail("mtime");
  // A header needs its size and mtime as octal text to be valid.
  if (sizeSet && mtimeSet && copy.CheckSum(copy.ComputeCheckSum()) == 0 && !copy.IsValid())
    fuzzsupport::Fail("own checksum refused");
  (void)name;

  OldTapeHeader old;
  std::memcpy(old.Buffer(), bytes + block, block);
  (void)old.IsValid();
  (void)old.DateTime();
  (void)old.BlockCount();
  if (std::strlen(old.Name()) > static_cast<size_t>(OldTapeHeader::kNameLength))
    fuzzsupport::Fail("old name longer than its field");
  old.ComputeChecksum();
  if (!old.IsValid()) fuzzsupport::Fail("old header refused after its checksum");
  return 0;
}
