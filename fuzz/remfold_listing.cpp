// Feeds bytes to remfold_server's listing parser as a data connection would:
// the input's first byte picks the host type, the piece size and whether a
// name listing comes first; up to the first zero byte the input is that name
// listing (NLST), the rest the detailed listing (LIST). Every entry handed
// on must be whole: a name, a type the parser delivers, a link target for
// links only.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "remfold/ftp/DirectoryTransfer.h"

namespace {

class Checker : public DirectoryEntryListener {
 public:
  int EntryReceived(DirectoryEntry* entry, const char* name, const char* linkTarget) override {
    if (name == nullptr || name[0] == '\0') abort();
    uint32 const type = entry->mode & 0xF000;
    if (type != 0x4000 && type != 0x8000 && type != 0xA000) abort();
    if ((linkTarget != nullptr) != (type == 0xA000)) abort();
    if (entry->size < INT32_MIN || entry->size > INT32_MAX) abort();
    return 0;
  }
};

void Feed(DirectoryTransferThread& t, const uint8_t* data, size_t size, size_t piece) {
  for (size_t at = 0; at < size; at += piece) {
    size_t const n = size - at < piece ? size - at : piece;
    ssize_t const taken = t.Write(data + at, n);
    if (taken < 0 || size_t(taken) > n) abort();
    if (size_t(taken) != n) return;  // the listing was stopped
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t const control = data[0];
  ++data;
  --size;
  size_t split = 0;
  while (split < size && data[split] != 0) ++split;
  NameList names;
  if ((control & 1) != 0) {
    DirectoryTransferThread nlst(&names);
    Feed(nlst, data, split, 1 + (control >> 4));
  }
  size_t const rest = split < size ? split + 1 : size;
  Checker checker;
  DirectoryTransferThread list(&checker);
  list.SetHostType((control & 2) != 0 ? kAmigaHost : kOrdinaryHost);
  list.SetNameList(&names);
  Feed(list, data + rest, size - rest, 1 + (control >> 4));
  return 0;
}
