// A settings file holding one flattened message, in the common settings folder.
#include "remfold/server/Preferences.h"

#include "platform/kernel/Files.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "platform/storage/SystemPaths.h"

// Keeps one message in a file and uses it to carry a volume's root attributes from one mount to
// the next. The constructor finds the settings folder, makes the file's parent folder and opens
// the file, creating it if needed; the first step that fails leaves its error in fStatus, and Read
// and Write then return that error without touching fFile. LoadMountState and StoreMountState each
// open the file for one transfer and close it on return.
Preferences::Preferences(const char* name) : fStatus(B_ERROR), fFile(nullptr) {
  BPath path;
  fStatus = find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true);
  if (fStatus != B_OK) return;
  fStatus = path.Append(name);
  BPath parent;
  if (fStatus == B_OK) fStatus = path.GetParent(&parent);
  if (fStatus != B_OK) return;
  platform::files::MakeFolder(platform::SystemPaths::ToHost(parent.Path()), 0777);
  fFile = new (std::nothrow) BFile(path.Path(), B_READ_WRITE | B_CREATE_FILE);
  fStatus = fFile != nullptr ? fFile->InitCheck() : B_ERROR;
}

Preferences::~Preferences() { delete fFile; }

// The status test also guards the pointer: fFile can be null when the constructor did not succeed.
status_t Preferences::Read(BMessage* message) {
  if (fStatus != B_OK) return fStatus;
  return message->Unflatten(fFile);
}

status_t Preferences::Write(BMessage* message) {
  if (fStatus != B_OK) return fStatus;
  fFile->SetSize(0);
  return message->Flatten(fFile);
}

// For host "a/b" and user "c" the leaf "a/b_c" becomes "a_b_c" and the result "remfold/a_b_c". The
// one slash left is the one that puts the file into its sub-folder.
std::string MountStateName(const std::string& host, const std::string& user) {
  std::string leaf = host + "_" + user;
  for (char& c : leaf)
    if (c == '/') c = '_';
  if (leaf == "." || leaf == "..") leaf = "_" + leaf;
  return "remfold/" + leaf;
}

void LoadMountState(const std::string& host, const std::string& user,
                    std::vector<Attribute>* rootAttributes) {
  Preferences prefs(MountStateName(host, user).c_str());
  if (prefs.InitCheck() != B_OK) return;
  BMessage message;
  prefs.Read(&message);
  char* name = nullptr;
  uint32 type = 0;
  // Steps through the message's names by index until GetInfo finds no more.
  for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type) == B_OK; ++i) {
    if (strncmp(name, "_trk/", 5) != 0) continue;
    const void* data = nullptr;
    ssize_t size = 0;
    // Index 0 takes the first value stored under the name.
    if (message.FindData(name, type, 0, &data, &size) != B_OK) continue;
    Attribute attribute(name, long(type));
    // data points into the message, which dies with this function, so the attribute has to take
    // its own copy.
    attribute.SetData(data, size_t(size));
    rootAttributes->push_back(std::move(attribute));
  }
}

void StoreMountState(const std::string& host, const std::string& user,
                     const std::vector<Attribute>& rootAttributes) {
  Preferences prefs(MountStateName(host, user).c_str());
  if (prefs.InitCheck() != B_OK) return;
  BMessage message;
  // Names are not filtered here, but LoadMountState takes back just those that begin with "_trk/".
  for (const Attribute& a : rootAttributes)
    message.AddData(a.GetName(), uint32(a.GetType()), a.GetData(), ssize_t(a.GetSize()), true, 1);
  prefs.Write(&message);
}
