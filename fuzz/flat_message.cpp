// Feeds a flattened message (MFM1) to its reader, as the preferences and
// remfold_server's settings are read from a file and messages from another
// process's bytes. The first input byte says what the harness mends before
// the rest is read (bit 0: the total length field, bit 1: the checksum), so
// the field records behind a sound header are reached; fuzz/corpus/mfm1
// holds messages the writer made.
// A message read flattens to bytes that read back to the same message, the
// file's reader takes what the memory reader takes, and a message refused
// is left as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzTemp.h"
#include "platform/app/Message.h"
#include "platform/storage/File.h"
#include "platform/storage/HostPaths.h"

namespace {

size_t M_Sink = 0;

using platform::app::Crc32;
using platform::app::Message;

void Fail(char const* what) {
  std::fprintf(stderr, "flat message fuzz: %s\n", what);
  std::abort();
}

void PutU32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
}

// Every item of every field read, as a settings reader reads them.
size_t Touch(Message const& m) {
  size_t sum = 0;
  for (int32 i = 0; i < m.CountFields(); ++i) {
    Message::Field const& f = m.FieldAt(i);
    if (f.name.empty() || f.items.empty()) Fail("empty field taken");
    uint32 type = 0;
    int32 count = 0;
    bool fixed = false;
    if (m.FieldInfo(f.name.c_str(), &type, &count, &fixed) != B_OK || type != f.type ||
        count != int32(f.items.size()) || fixed != f.fixedSize)
      Fail("field not found by its name");
    for (int32 k = 0; k < count; ++k) {
      void const* data = nullptr;
      size_t size = 0;
      if (m.FindItem(f.name.c_str(), f.type, k, &data, &size) != B_OK ||
          size != f.items[size_t(k)].size())
        Fail("item not found");
      if (size > 0) sum += static_cast<unsigned char const*>(data)[size - 1];
    }
  }
  return sum;
}

std::string const& FilePath() {
  static std::string const* path = [] {
    setenv("MORVU_BOOT", fuzzsupport::MakeTempFolder("mfm1").c_str(), 1);
    platform::HostPaths::SetRoot("");
    return new std::string("/boot/settings");
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes(reinterpret_cast<char const*>(data + 1), size - 1);
  if ((data[0] & 1) != 0 && bytes.size() >= 8) PutU32(bytes, 4, uint32_t(bytes.size()));
  if ((data[0] & 2) != 0 && bytes.size() >= 12)
    PutU32(bytes, bytes.size() - 4, Crc32(bytes.data(), bytes.size() - 4));

  BMessage message(0x6F6C6421);
  message.AddInt32("kept", 7);
  std::string const before = static_cast<Message const&>(message).Flatten();
  std::string why;
  status_t const status = message.Unflatten(bytes.data(), bytes.size(), &why);
  std::string flat = static_cast<Message const&>(message).Flatten();
  if (status != B_OK) {
    if (why.empty()) Fail("refused without a reason");
    if (flat != before) Fail("a refused message changed what it held");
  } else {
    M_Sink += Touch(message);
    BMessage again;
    if (again.Unflatten(flat.data(), flat.size()) != B_OK) Fail("flattened message not read back");
    if (static_cast<Message const&>(again).Flatten() != flat) Fail("read back differently");
    if (static_cast<size_t>(message.FlattenedSize()) != flat.size()) Fail("flattened size");
  }

  // The same bytes from a file.
  std::string const& path = FilePath();
  {
    BFile out(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    if (out.InitCheck() != B_OK) Fail("settings file not made");
    if (!bytes.empty() &&
        out.Write(bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      Fail("settings file not written");
  }
  BFile in(path.c_str(), B_READ_ONLY);
  BMessage fromFile(0x6F6C6421);
  fromFile.AddInt32("kept", 7);
  status_t const fileStatus = fromFile.Unflatten(&in);
  if ((fileStatus == B_OK) != (status == B_OK)) Fail("the file's reader judged otherwise");
  if (static_cast<Message const&>(fromFile).Flatten() != flat)
    Fail("the file gave another message");
  return 0;
}
