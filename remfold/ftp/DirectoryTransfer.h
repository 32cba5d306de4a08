// The client's own data transfers: a local file copied to or from a data
// connection, and a listing turned into calls on a listener: bare names of
// a name listing (NLST), or entries of a detailed listing (LIST) in the long
// layout of Unix servers. Names may hold blanks, so a detailed listing finds
// where each name begins with the names of the name listing before it.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/storage/File.h"
#include "remfold/ftp/FtpClient.h"

struct DirectoryEntry {
  uint32 mode = 0;
  int32 uid = 0;
  int32 gid = 0;
  int64 size = 0;
  time_t modificationTime = 0;
};

class DirectoryListener {
 public:
  virtual ~DirectoryListener() = default;
};

class DirectoryEntryListener : public DirectoryListener {
 public:
  // name and linkTarget are local names; linkTarget is null but for links.
  // Anything but 0 stops the listing with an error.
  virtual int EntryReceived(DirectoryEntry* entry, const char* name, const char* linkTarget) = 0;
};

class DirectoryEntryNameListener : public DirectoryListener {
 public:
  // The line as the server sent it. Anything but 0 stops the listing.
  virtual int EntryNameReceived(const char* name) = 0;
};

int CompareEntryName(const std::string* a, const std::string* b);

// The names of a name listing, sorted byte-wise; equal names are all kept.
class NameList : public DirectoryEntryNameListener {
 public:
  int EntryNameReceived(const char* name) override;
  bool IsEmpty() const { return fNames.empty(); }
  const std::vector<std::string>& Names() const { return fNames; }

 private:
  std::vector<std::string> fNames;
};

class FileTransferThread : public DataTransferThread {
 public:
  explicit FileTransferThread(const char* path) : fPath(path != nullptr ? path : "") {}
  ~FileTransferThread() override = default;
  // Opens the file: read-only to send, write-only (made when missing) to
  // receive. A file that cannot be opened fails every Read and Write.
  void Begin() override;
  ssize_t Write(const void* data, size_t size) override;
  ssize_t Read(void* buffer, size_t size) override;

 private:
  std::string fPath;
  BFile fFile;
};

class DirectoryTransferThread : public DataTransferThread {
 public:
  explicit DirectoryTransferThread(DirectoryListener* listener);
  void SetEncoding(unsigned long encoding) { fEncoding = uint32(encoding); }
  void SetHostType(HostType type) { fHostType = type; }
  void SetNameList(::NameList* list) { fNameList = list; }

  ssize_t Write(const void* data, size_t size) override;
  int Put(char c);
  int ParseLine();

  static uint32 Mode(const char* text, HostType hostType);
  uint32 Mode(const char* text) const { return Mode(text, fHostType); }
  static int Month(const char* text);
  static int Permissions(const char* text);
  static bool IsSupportedFileType(unsigned int mode);
  static void RemoveFromEnd(char* text, long& length, char c);
  bool FindName(long offset, char*& name, char*& linkTarget, bool isLink);
  bool FindName(char*& name, char*& linkTarget, bool isLink, bool notFound);

  // The year the listing takes for dates given with a time of day (years
  // since 1900); set at construction.
  void SetCurrentYear(int32 year) { fCurrentYear = year; }

 private:
  DirectoryListener* fListener;
  uint32 fEncoding = 0xFFFFFFFF;
  HostType fHostType = kOrdinaryHost;
  ::NameList* fNameList = nullptr;
  bool fDetailed;
  int32 fCurrentYear;
  std::string fLine;
  int32 fNameColumn = -1;
  // The text after the date of the line being parsed.
  char* fNameText = nullptr;
};
