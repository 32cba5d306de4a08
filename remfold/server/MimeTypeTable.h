// The file types of an FTP volume's files, which carry none of their own:
// extension to type, whether a type is installed, and each type's 32 x 32
// and 16 x 16 icons (8-bit palette indices, 255 transparent). Types and
// extensions are read once from the MIME database; a type's icons are
// fetched the first time they are asked for and kept. Lookups are exact and
// case-sensitive.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/OS.h"

// What the table reads of the MIME database.
class MimeDatabase {
 public:
  virtual ~MimeDatabase() = default;
  // Every installed type, in the database's order, with its extensions.
  virtual std::vector<std::pair<std::string, std::vector<std::string>>> InstalledTypes() const = 0;
  // The type's own icons; false when it has none.
  virtual bool GetIcon(const std::string& type, uint8 (*large)[1024],
                       uint8 (*small)[256]) const = 0;
  // The icons the type's preferred application shows for it; false when none.
  virtual bool GetPreferredAppIcon(const std::string& type, uint8 (*large)[1024],
                                   uint8 (*small)[256]) const = 0;
};

// The host's database: the types and extensions of /etc/mime.types (or the
// file given), which holds no icons.
class HostMimeDatabase : public MimeDatabase {
 public:
  explicit HostMimeDatabase(std::string path = "/etc/mime.types") : fPath(std::move(path)) {}
  std::vector<std::pair<std::string, std::vector<std::string>>> InstalledTypes() const override;
  bool GetIcon(const std::string&, uint8 (*)[1024], uint8 (*)[256]) const override { return false; }
  bool GetPreferredAppIcon(const std::string&, uint8 (*)[1024], uint8 (*)[256]) const override {
    return false;
  }

 private:
  std::string fPath;
};

class MimeTypeTable {
 public:
  struct ExtensionAndType {
    std::string extension;
    std::string type;
  };
  struct Icon {
    Icon(const char* type, uint8 (*large)[1024], uint8 (*small)[256]);
    explicit Icon(const char* type) : type(type) {}
    std::string type;
    uint8 large[1024] = {};
    uint8 small[256] = {};
  };

  // With no database, the host's.
  explicit MimeTypeTable(const MimeDatabase* database = nullptr);
  ~MimeTypeTable();
  MimeTypeTable(const MimeTypeTable&) = delete;
  MimeTypeTable& operator=(const MimeTypeTable&) = delete;

  const char* FindType(const char* extension) const;
  const char* TypeForExtension(const char* extension) const;
  const char* GetUniqueType(const char* type) const;
  const Icon* FindIcon(const char* type);
  bool GetSmallIcon(const char* type, uint8 (*icon)[256]);
  bool GetLargeIcon(const char* type, uint8 (*icon)[1024]);
  // How many times icons were fetched from the database.
  int32 IconFetches() const { return fFetches; }

 private:
  std::vector<ExtensionAndType> fExtensions;  // sorted by extension
  std::vector<std::string> fTypes;            // sorted
  std::vector<Icon*> fIcons;                  // sorted by type
  std::string fDefaultType = "application/octet-stream";
  const MimeDatabase* fDatabase;
  HostMimeDatabase* fOwnDatabase = nullptr;
  int32 fFetches = 0;
};
