// Storage facade: a node (file, folder or link target) with its attributes.
#include "platform/storage/Node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/storage/Entry.h"
#include "platform/storage/NodeType.h"
#include "platform/storage/StoragePrivate.h"

using namespace platform;
using namespace platform::storage_detail;

namespace {

// Opens a host file or folder and reads, writes, lists and removes its extended attributes,
// translating between the names and typed values a caller sees and the raw form the host stores.
// SetTo has to succeed first; until then the calls hand back the status kept in fInit. An
// attribute call turns the name into a host name with XattrName, then goes through NodeXattr,
// which uses the descriptor or the path as fPathOnly says. BNodeInfo sits on a borrowed BNode and
// handles just the MIME attribute, while get_node_type reads that same value without a BNode.
constexpr const char kMimeAttr[] = "BEOS:TYPE";
constexpr const char kMimeXattr[] = "user.mime_type";
constexpr type_code kMimeStringType = 0x4D494D53;  // 'MIMS'
constexpr size_t kXattrNameMax = 255;

// ENODATA has to stay distinct as B_ENTRY_NOT_FOUND: WriteAttr takes it as an empty old value, and
// SetType takes it as success when removing a type.
status_t XattrStatus(int err) {
  if (err == ENODATA) return B_ENTRY_NOT_FOUND;
  if (err == ENOTSUP) return B_UNSUPPORTED;
  if (err == ERANGE || err == E2BIG) return B_BAD_VALUE;
  return ErrnoStatus(err);
}

// Writes *out on success only. The MIME attribute gets its fixed host name; other names get the
// "user." prefix, and the limit counts that prefix: a name of 250 bytes makes 255 and passes, one
// of 251 is B_NAME_TOO_LONG.
status_t XattrName(const char* name, std::string* out) {
  if (name == nullptr || name[0] == '\0') return B_BAD_VALUE;
  if (strcmp(name, kMimeAttr) == 0) {
    *out = kMimeXattr;
    return B_OK;
  }
  std::string x = std::string("user.") + name;
  if (x.size() > kXattrNameMax) return B_NAME_TOO_LONG;
  *out = std::move(x);
  return B_OK;
}

// Lowest byte first whatever the host's byte order, so 0x4D494D53 is stored as 53 4D 49 4D. The
// value must already hold four bytes to overwrite, or data behind a shorter front would be lost.
void PutType(std::string* value, type_code type) {
  unsigned char b[4] = {(unsigned char)type, (unsigned char)(type >> 8),
                        (unsigned char)(type >> 16), (unsigned char)(type >> 24)};
  value->replace(0, 4, reinterpret_cast<const char*>(b), 4);
}

// Reads four bytes without checking; the caller makes sure the value is that long, as ReadDecoded
// does.
type_code GetType(const std::string& value) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(value.data());
  return (type_code)b[0] | (type_code)b[1] << 8 | (type_code)b[2] << 16 | (type_code)b[3] << 24;
}

}  // namespace

// The attribute calls work on the descriptor, or on the path when the node
// could only be opened for its path (no read permission).
struct NodeXattr {
  // Not owned: the struct is a short-lived view of a node's descriptor and path, and must not
  // outlive either.
  int fd;
  const std::string& path;
  // Needed because the host refuses attribute calls on an O_PATH descriptor with EBADF.
  bool byPath;

  ssize_t Get(const std::string& name, void* buffer, size_t size) const {
    return byPath ? getxattr(path.c_str(), name.c_str(), buffer, size)
                  : fgetxattr(fd, name.c_str(), buffer, size);
  }
  int Set(const std::string& name, const void* buffer, size_t size) const {
    return byPath ? setxattr(path.c_str(), name.c_str(), buffer, size, 0)
                  : fsetxattr(fd, name.c_str(), buffer, size, 0);
  }
  int Remove(const std::string& name) const {
    return byPath ? removexattr(path.c_str(), name.c_str()) : fremovexattr(fd, name.c_str());
  }
  ssize_t List(char* buffer, size_t size) const {
    return byPath ? listxattr(path.c_str(), buffer, size) : flistxattr(fd, buffer, size);
  }

  // The whole raw value.
  status_t Read(const std::string& name, std::string* value) const {
    // The size is asked for first and the value read second, so another process can enlarge the
    // value in between. The read then fails with ERANGE and the pair is repeated; after eight such
    // rounds the answer is B_BUSY.
    for (int attempt = 0; attempt < 8; ++attempt) {
      ssize_t size = Get(name, nullptr, 0);
      if (size < 0) return XattrStatus(errno);
      value->assign((size_t)size, '\0');
      ssize_t got = Get(name, value->data(), value->size());
      if (got >= 0) {
        // The value may also have shrunk since its size was asked, so the length really read
        // counts.
        value->resize((size_t)got);
        return B_OK;
      }
      if (errno != ERANGE) return XattrStatus(errno);
    }
    return B_BUSY;
  }
};

// Decoded value: type and data as the attribute calls see them.
static status_t ReadDecoded(const NodeXattr& x, const std::string& xname, type_code* type,
                            std::string* data) {
  std::string raw;
  status_t rc = x.Read(xname, &raw);
  if (rc != B_OK) return rc;
  if (xname == kMimeXattr) {
    *type = kMimeStringType;
    *data = raw;
    // The host holds the bare text, but callers expect a C string: "text/plain" is 10 bytes stored
    // and 11 bytes here.
    data->push_back('\0');
    return B_OK;
  }
  // A value another program wrote may be too short for a type code. It is handed out whole with
  // type 0 instead of being cut.
  if (raw.size() < 4) {
    // Not one of ours: no type code in front.
    *type = 0;
    *data = raw;
    return B_OK;
  }
  *type = GetType(raw);
  *data = raw.substr(4);
  return B_OK;
}

// The decoded value of the attribute a caller names.
static status_t ReadNamed(const NodeXattr& x, const char* name, type_code* type,
                          std::string* data) {
  std::string xname;
  status_t rc = XattrName(name, &xname);
  if (rc != B_OK) return rc;
  return ReadDecoded(x, xname, type, data);
}

BNode::BNode() = default;
BNode::BNode(const char* path) { SetTo(path); }
BNode::BNode(const entry_ref* ref) { SetTo(ref); }
BNode::BNode(const BEntry* entry) { SetTo(entry); }
// Qualified because virtual dispatch no longer reaches a derived class here; a derived class has
// to release its own state in its own destructor.
BNode::~BNode() { BNode::Unset(); }

// Closes whatever was open before looking at the new path, so a failed call leaves the node
// uninitialised with the error in fInit, not on its former file.
status_t BNode::SetTo(const char* path) {
  Unset();
  std::string system;
  std::string host;
  if (status_t const rc = MapPath(path, &system, &host); rc != B_OK) return fInit = rc;
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  bool byPath = false;
  if (fd < 0 && (errno == EACCES || errno == EPERM)) {
    // An O_PATH open needs no read permission on the file itself. The descriptor still serves
    // fstat, but attributes and times then have to go by the path.
    fd = open(host.c_str(), O_PATH | O_CLOEXEC);
    byPath = true;
  }
  if (fd < 0) return fInit = ErrnoStatus(errno);
  AdoptFD(fd, std::move(host), std::move(system));
  // Must follow AdoptFD, which resets the flag to false.
  fPathOnly = byPath;
  return fInit;
}

// The temporary string lives until the inner SetTo returns. A null or empty ref becomes an empty
// path, which is refused with B_BAD_VALUE.
status_t BNode::SetTo(const entry_ref* ref) { return SetTo(PathOf(ref).c_str()); }

status_t BNode::SetTo(const BEntry* entry) { return SetTo(PathOf(entry).c_str()); }

void BNode::AdoptFD(int fd, std::string hostPath, std::string systemPath) {
  Unset();
  fFD = fd;
  fHostPath = std::move(hostPath);
  fSystemPath = std::move(systemPath);
  fPathOnly = false;
  fInit = B_OK;
}

// Can be called repeatedly: fFD is set to -1 after the close, so a descriptor is not closed twice.
void BNode::Unset() {
  if (fFD >= 0) close(fFD);
  fFD = -1;
  fInit = B_NO_INIT;
  fHostPath.clear();
  fSystemPath.clear();
  fAttrNames.clear();
  fAttrIndex = 0;
  fAttrsListed = false;
  fPathOnly = false;
}

status_t BNode::InitCheck() const { return fInit; }

status_t BNode::GetStat(struct stat* st) const {
  if (st == nullptr) return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  return fstat(fFD, st) == 0 ? B_OK : ErrnoStatus(errno);
}

// Device and inode come from a single fstat, so they belong together; *ref is left alone on
// failure.
status_t BNode::GetNodeRef(node_ref* ref) const {
  return StatField(*this, ref,
                   [](struct stat const& st) { return node_ref(st.st_dev, st.st_ino); });
}

status_t BNode::GetModificationTime(time_t* mtime) const {
  return StatField(*this, mtime, [](struct stat const& st) { return st.st_mtime; });
}

status_t BNode::SetModificationTime(time_t mtime) {
  if (fInit != B_OK) return fInit;
  auto const times = ModificationOnly(mtime);
  // futimens fails on an O_PATH descriptor, hence the call by path.
  int rc = fPathOnly ? utimensat(AT_FDCWD, fHostPath.c_str(), times.data(), 0)
                     : futimens(fFD, times.data());
  return rc == 0 ? B_OK : ErrnoStatus(errno);
}

status_t BNode::GetSize(off_t* size) const {
  return StatField(*this, size, [](struct stat const& st) { return st.st_size; });
}

// Host attributes can only be replaced whole, so a write at an offset reads the old value, patches
// it and stores it again. The steps are not atomic: a change made by another process in between is
// overwritten. The type passed in replaces the stored one even at a larger offset.
ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                         size_t length) {
  if (fInit != B_OK) return fInit;
  if (offset < 0 || (buffer == nullptr && length > 0)) return B_BAD_VALUE;
  std::string xname;
  status_t rc = XattrName(name, &xname);
  if (rc != B_OK) return rc;
  const NodeXattr x{fFD, fHostPath, fPathOnly};

  std::string data;
  if (offset > 0) {
    type_code oldType = 0;
    rc = ReadDecoded(x, xname, &oldType, &data);
    if (rc != B_OK && rc != B_ENTRY_NOT_FOUND) return rc;
  }
  // With 3 old bytes, offset 5 and length 2, the data grows to 7 bytes and bytes 3 and 4 are zero.
  // Old data reaching past the written range is kept.
  if (data.size() < (size_t)offset + length) data.resize((size_t)offset + length, '\0');
  if (length > 0) memcpy(data.data() + offset, buffer, length);

  std::string raw;
  if (xname == kMimeXattr) {
    // Stored as the bare text: the terminator (and anything after it) goes.
    raw = data.substr(0, strnlen(data.data(), data.size()));
  } else {
    raw.assign(4, '\0');
    PutType(&raw, type);
    raw += data;
  }
  if (x.Set(xname, raw.data(), raw.size()) != 0) return XattrStatus(errno);
  // The next GetNextAttrName lists again and starts from the first name.
  fAttrsListed = false;
  return (ssize_t)length;
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer,
                        size_t length) const {
  if (fInit != B_OK) return fInit;
  if (offset < 0 || (buffer == nullptr && length > 0)) return B_BAD_VALUE;
  type_code type;
  std::string data;
  status_t rc = ReadNamed(NodeXattr{fFD, fHostPath, fPathOnly}, name, &type, &data);
  if (rc != B_OK) return rc;
  if ((size_t)offset >= data.size()) return 0;
  // Cut to what is left: 10 bytes of data read from offset 8 with length 5 give 2.
  size_t n = std::min(length, data.size() - (size_t)offset);
  memcpy(buffer, data.data() + offset, n);
  return (ssize_t)n;
}

status_t BNode::RemoveAttr(const char* name) {
  if (fInit != B_OK) return fInit;
  std::string xname;
  status_t rc = XattrName(name, &xname);
  if (rc != B_OK) return rc;
  if (NodeXattr{fFD, fHostPath, fPathOnly}.Remove(xname) != 0) return XattrStatus(errno);
  fAttrsListed = false;
  return B_OK;
}

// The size is that of the decoded data, without the type code in front, and for the MIME type it
// includes the terminator. The whole value is read to find it.
status_t BNode::GetAttrInfo(const char* name, attr_info* info) const {
  if (info == nullptr) return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  type_code type;
  std::string data;
  status_t rc = ReadNamed(NodeXattr{fFD, fHostPath, fPathOnly}, name, &type, &data);
  if (rc != B_OK) return rc;
  info->type = type;
  info->size = (off_t)data.size();
  return B_OK;
}

status_t BNode::RewindAttrs() {
  if (fInit != B_OK) return fInit;
  fAttrsListed = false;
  fAttrIndex = 0;
  fAttrNames.clear();
  return B_OK;
}

// The first call takes a snapshot of the names and later calls walk through it. Changes made
// elsewhere show only after RewindAttrs, a write or removal through this node, or a new SetTo.
status_t BNode::GetNextAttrName(char* buffer) {
  if (buffer == nullptr) return B_BAD_VALUE;
  if (fInit != B_OK) return fInit;
  if (!fAttrsListed) {
    fAttrNames.clear();
    fAttrIndex = 0;
    const NodeXattr x{fFD, fHostPath, fPathOnly};
    std::string list;
    for (int attempt = 0; attempt < 8; ++attempt) {
      ssize_t size = x.List(nullptr, 0);
      if (size < 0) {
        if (errno == ENOTSUP) break;  // a file system without attributes has none
        return XattrStatus(errno);
      }
      list.assign((size_t)size, '\0');
      ssize_t got = x.List(list.data(), list.size());
      if (got >= 0) {
        list.resize((size_t)got);
        break;
      }
      if (errno != ERANGE) return XattrStatus(errno);
      list.clear();
    }
    // The host returns names back to back, each with its terminator: for "user.a" and
    // "user.mime_type" the index goes 0, 7, 22. Names outside "user." are skipped, and the MIME
    // one is given back under the name callers use.
    for (size_t i = 0; i < list.size();) {
      std::string one(list.c_str() + i);
      i += one.size() + 1;
      if (one == kMimeXattr) {
        fAttrNames.push_back(kMimeAttr);
      } else if (one.compare(0, 5, "user.") == 0 && one.size() > 5) {
        fAttrNames.push_back(one.substr(5));
      }
    }
    fAttrsListed = true;
  }
  if (fAttrIndex >= fAttrNames.size()) return B_ENTRY_NOT_FOUND;
  const std::string& name = fAttrNames[fAttrIndex++];
  // Room is kept for the terminator, so at most 254 bytes of the name are copied.
  size_t n = std::min(name.size(), (size_t)B_ATTR_NAME_LENGTH - 1);
  memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return B_OK;
}

// ---- BNodeInfo -------------------------------------------------------------

BNodeInfo::BNodeInfo() = default;
BNodeInfo::BNodeInfo(BNode* node) { SetTo(node); }

// The node is borrowed and must outlive this object or the next SetTo. A node that is not open is
// refused and drops the one held before.
status_t BNodeInfo::SetTo(BNode* node) {
  fNode = node != nullptr && node->InitCheck() == B_OK ? node : nullptr;
  return fNode != nullptr ? B_OK : B_BAD_VALUE;
}

status_t BNodeInfo::InitCheck() const { return fNode != nullptr ? B_OK : B_NO_INIT; }

status_t BNodeInfo::GetType(char* type) const {
  if (type == nullptr) return B_BAD_VALUE;
  if (fNode == nullptr) return B_NO_INIT;
  attr_info info;
  status_t rc = fNode->GetAttrInfo(kMimeAttr, &info);
  if (rc != B_OK) return rc;
  // The size counts the terminator, so a text of 255 characters just fits.
  if (info.size > B_MIME_TYPE_LENGTH) return B_NAME_TOO_LONG;
  char buffer[B_MIME_TYPE_LENGTH];
  ssize_t n = fNode->ReadAttr(kMimeAttr, kMimeStringType, 0, buffer, sizeof(buffer));
  if (n < 0) return (status_t)n;
  if (n == 0) return B_ENTRY_NOT_FOUND;
  // The value is read a second time after its size was checked and may have grown since, so the
  // last byte is forced to be a terminator.
  buffer[n - 1] = '\0';
  memcpy(type, buffer, (size_t)n);
  return B_OK;
}

// Writes to type only on success. One byte of the buffer is held back for the terminator, so a
// stored value over 255 bytes fails with ERANGE and becomes B_NAME_TOO_LONG.
status_t get_node_type(int fd, const char* hostPath, char* type) {
  if (type == nullptr || hostPath == nullptr) return B_BAD_VALUE;
  char buffer[B_MIME_TYPE_LENGTH];
  // Without a descriptor (or with one for its path only) by the path.
  ssize_t n = fd >= 0 ? fgetxattr(fd, kMimeXattr, buffer, sizeof buffer - 1) : -1;
  // EBADF is what an O_PATH descriptor gives; other errors are final and are not retried by path.
  if (fd < 0 || (n < 0 && errno == EBADF))
    n = getxattr(hostPath, kMimeXattr, buffer, sizeof buffer - 1);
  if (n < 0) return errno == ERANGE ? B_NAME_TOO_LONG : XattrStatus(errno);
  if (n == 0) return B_ENTRY_NOT_FOUND;
  buffer[n] = '\0';
  // As stored with its terminator, or without.
  std::memcpy(type, buffer, size_t(n) + 1);
  return B_OK;
}

status_t BNodeInfo::SetType(const char* type) {
  if (fNode == nullptr) return B_NO_INIT;
  if (type == nullptr || type[0] == '\0') {
    status_t rc = fNode->RemoveAttr(kMimeAttr);
    // Removing a type that is not there counts as done.
    return rc == B_ENTRY_NOT_FOUND ? B_OK : rc;
  }
  size_t len = strlen(type);
  if (len >= B_MIME_TYPE_LENGTH) return B_BAD_VALUE;
  // The terminator is passed along as part of the attribute's data; WriteAttr strips it before
  // storing.
  ssize_t n = fNode->WriteAttr(kMimeAttr, kMimeStringType, 0, type, len + 1);
  return n < 0 ? (status_t)n : B_OK;
}
