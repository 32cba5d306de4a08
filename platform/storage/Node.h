// Storage facade: a node (file, folder or link target) with its attributes,
// and the MIME type of a file.
//
// Attributes are host extended attributes "user.<name>": the value is the
// attribute's 4-byte type code (little-endian) followed by its data. The
// attribute "BEOS:TYPE" is the file's MIME type and lives in "user.mime_type"
// as the bare text (the common convention of the host's desktop tools); it
// reads back as the text with its terminator, type 'MIMS'.
// On a host file system without user attributes the calls answer B_UNSUPPORTED.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/storage/StorageDefs.h"

typedef uint32 type_code;

struct entry_ref;
class BEntry;

struct node_ref {
  dev_t device = (dev_t)-1;
  ino_t node = (ino_t)-1;

  node_ref() = default;
  node_ref(dev_t d, ino_t n) : device(d), node(n) {}
  bool operator==(const node_ref& o) const { return device == o.device && node == o.node; }
  bool operator!=(const node_ref& o) const { return !(*this == o); }
  bool operator<(const node_ref& o) const {
    return device != o.device ? device < o.device : node < o.node;
  }
};

struct attr_info {
  uint32 type;
  off_t size;
};

class BNode {
 public:
  BNode();
  // Opens the node at the path, following a link at its end.
  explicit BNode(const char* path);
  explicit BNode(const entry_ref* ref);
  explicit BNode(const BEntry* entry);
  BNode(const BNode&) = delete;
  BNode& operator=(const BNode&) = delete;
  virtual ~BNode();

  status_t SetTo(const char* path);
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  virtual void Unset();
  status_t InitCheck() const;

  status_t GetStat(struct stat* st) const;
  status_t GetNodeRef(node_ref* ref) const;
  status_t GetModificationTime(time_t* mtime) const;
  status_t SetModificationTime(time_t mtime);
  status_t GetSize(off_t* size) const;

  // Offset 0 replaces the attribute (type and data); a larger offset writes
  // into the existing value, zero-filling any gap. Returns the bytes written.
  ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                    size_t length);
  // Returns the bytes read from the offset on (0 past the end);
  // B_ENTRY_NOT_FOUND when the attribute is missing. The type is not checked.
  ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
                   size_t length) const;
  status_t RemoveAttr(const char* name);
  status_t GetAttrInfo(const char* name, attr_info* info) const;
  // Attribute names in turn (buffer of B_ATTR_NAME_LENGTH bytes);
  // B_ENTRY_NOT_FOUND after the last.
  status_t GetNextAttrName(char* buffer);
  status_t RewindAttrs();

  // The host path and descriptor behind the node (platform code only).
  const std::string& HostPath() const { return fHostPath; }
  int HostFD() const { return fFD; }

 protected:
  // Adopts an open descriptor (BFile, BDirectory); the node owns it afterwards.
  void AdoptFD(int fd, std::string hostPath, std::string systemPath);
  const std::string& SystemPath() const { return fSystemPath; }

  int fFD = -1;
  status_t fInit = B_NO_INIT;
  std::string fHostPath;
  std::string fSystemPath;
  bool fPathOnly = false;  // opened for its path only (no read permission)

 private:
  std::vector<std::string> fAttrNames;
  size_t fAttrIndex = 0;
  bool fAttrsListed = false;
};

class BNodeInfo {
 public:
  BNodeInfo();
  explicit BNodeInfo(BNode* node);
  status_t SetTo(BNode* node);
  status_t InitCheck() const;

  // The MIME type (buffer of B_MIME_TYPE_LENGTH bytes); B_ENTRY_NOT_FOUND
  // when the node has none.
  status_t GetType(char* type) const;
  // An empty or null type removes it; a type of B_MIME_TYPE_LENGTH bytes or
  // more is B_BAD_VALUE.
  status_t SetType(const char* type);

 private:
  BNode* fNode = nullptr;
};
