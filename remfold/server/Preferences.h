// A settings file holding one flattened message, in the common settings
// folder; and the per-mount state built on it: the Tracker's attributes of
// a volume's root folder ("_trk/..."), kept from one mount to the next in
// "remfold/<host>_<user>".
#pragma once

#include <string>
#include <vector>

#include "platform/app/Message.h"
#include "platform/storage/File.h"
#include "remfold/server/NodeTree.h"

class Preferences {
 public:
  // name: a path relative to the settings folder.
  explicit Preferences(const char* name);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  status_t InitCheck() const { return fStatus; }
  status_t Read(BMessage* message);
  // Empties the file first, so what was removed stays removed.
  status_t Write(BMessage* message);

 private:
  status_t fStatus;
  BFile* fFile;
};

// "remfold/" + host + "_" + user. The host and user are the mount's, as
// given: a name that would leave the settings folder (a "/" or "..") has its
// separators replaced, so one server and user keep one file there.
std::string MountStateName(const std::string& host, const std::string& user);
// Appends the stored attributes whose names begin with "_trk/" (a first
// mount creates the empty file and restores nothing).
void LoadMountState(const std::string& host, const std::string& user,
                    std::vector<Attribute>* rootAttributes);
// Writes every attribute of the root folder, in order.
void StoreMountState(const std::string& host, const std::string& user,
                     const std::vector<Attribute>& rootAttributes);
