// The key log and the macros as the controller files them: the record files
// in the system volume's application folder. The managers that keep the
// events read and write the records themselves through the open stream.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerRecorders.h"
#include "control/inc/ProjectFiles.h"
#include "engine/QD6.h"
#include "file/filelib/host/BeDirectory.h"
#include "file/filelib/records/BinaryFileStream.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/TextFileStream.h"

extern int32_t MORVU_majorVer;
extern int32_t MORVU_minorVer;

namespace {

// Without managers nothing is kept, so nothing is written.
class IdleRecorders : public ControllerRecorders {
 public:
  int AppendKeylog() override { return 0; }
  int SaveMacros(int) override { return 0; }
};

IdleRecorders idle;
ControllerRecorders* installedRecorders = nullptr;

constexpr char kKeylogName[] = "KEYLOG.TXT";

FileVolume* OpSysVolume() { return theQD6 != nullptr ? theQD6->OpSysVolume() : nullptr; }

void InAppDir(FileVolume* volume, char const* name, char* path) {
  BeDirectory* app = volume != nullptr ? volume->AppDir() : nullptr;
  char const* folder = app != nullptr ? static_cast<char const*>(app->GetDirectory()) : "\\";
  std::snprintf(path, kPathSize, "%s%s", folder, name);
}

bool Exists(FileVolume* volume, char const* path) {
  return volume != nullptr && volume->IsMounted() && volume->IsFile(path, 0);
}

char Letter(FileVolume* volume) { return volume != nullptr ? volume->DriveLetter() : '?'; }

// The macro files' names. Not through the controller's shared name buffers:
// the macro recorder runs on its own task, and a fill of those between the
// controller's fill and its use made a start-up look for the preferences
// under the macros' name, and save the defaults over them.
constexpr char kMacrosTxt[] = "MACROS.TXT";
constexpr char kMacrosBin[] = "MACROS.BIN";

// One macro file of one form: loaded is set when the manager read it.
int LoadMacroForm(FileVolume* volume, char const* path, bool text, bool* loaded) {
  std::unique_ptr<FileStream> stream(
      text ? static_cast<FileStream*>(new (std::nothrow) TextFileStream(
                 volume, path, ControllerRecorders::kMacroFileVersion, 0))
           : new (std::nothrow)
                 BinaryFileStream(volume, path, ControllerRecorders::kMacroFileVersion, 0));
  if (!stream) {
    Printf(text ? "Controller::LoadMacros:NULL FILE!" : "Controller::LoadMacros:NULL BINARY FILE!");
    return ERR_FILE_NOT_FOUND;
  }
  int status = stream->Open();
  if (status == 0 && stream->FileVersion() == ControllerRecorders::kMacroFileVersion) {
    status = ControllerRecorders::Get().ReadMacros(stream.get());
    if (text && status == ERR_END_OF_FILE) status = 0;
    if (status == 0) {
      *loaded = true;
      Printf("Loaded %c:%s", Letter(volume), path);
    }
  } else if (status == 0) {
    Printf("Different version of software, Macros not loaded!!\n");
  }
  int const closed = stream->Close();
  if (status == 0) status = closed;
  if (status != 0) Printf("Controller::LoadMacros:Could not load macros! %s\n", ErrorText(status));
  return status;
}

}  // namespace

ControllerRecorders& ControllerRecorders::Get() {
  return installedRecorders != nullptr ? *installedRecorders : idle;
}
void ControllerRecorders::Install(ControllerRecorders* recorders) {
  installedRecorders = recorders;
}
ControllerRecorders* ControllerRecorders::Installed() { return installedRecorders; }

int ControllerRecorders::ReadMacros(FileStream*) { return 0; }
int ControllerRecorders::WriteMacros(FileStream*) { return 0; }
int ControllerRecorders::StampKeylog(FileStream*) { return 0; }
int ControllerRecorders::WriteKeylog(FileStream*) { return 0; }

unsigned long ControllerRecorders::KeylogVersion() {
  return static_cast<unsigned long>(MORVU_majorVer) * 100 +
         static_cast<unsigned long>(MORVU_minorVer);
}

int ControllerRecorders::LoadMacrosFile() {
  FileVolume* volume = OpSysVolume();
  char txt[kPathSize], bin[kPathSize];
  InAppDir(volume, kMacrosTxt, txt);
  InAppDir(volume, kMacrosBin, bin);
  int status = 0;
  bool loaded = false;
  if (Exists(volume, bin)) status = LoadMacroForm(volume, bin, false, &loaded);
  if (status == 0 && !loaded && Exists(volume, txt))
    status = LoadMacroForm(volume, txt, true, &loaded);
  if (!loaded) {
    if (status == ERR_FILE_NOT_FOUND)
      Printf("No macros found.\n");
    else
      Printf("Can't load %c:%s [%s]. No macros loaded.\n", Letter(volume), txt, ErrorText(status));
  }
  return status;
}

int ControllerRecorders::SaveMacrosFile(int text) {
  FileVolume* volume = OpSysVolume();
  char txt[kPathSize], bin[kPathSize];
  InAppDir(volume, kMacrosTxt, txt);
  InAppDir(volume, kMacrosBin, bin);
  char const* target = text != 0 ? txt : bin;
  char const* other = text != 0 ? bin : txt;
  Printf("Saving %c:%s ...", Letter(volume), target);
  std::unique_ptr<FileStream> stream(
      text != 0 ? static_cast<FileStream*>(new (std::nothrow)
                                               TextFileStream(volume, target, kMacroFileVersion, 1))
                : new (std::nothrow) BinaryFileStream(volume, target, kMacroFileVersion, 1));
  int status = 0;
  if (!stream) {
    Printf(text != 0 ? "Controller::SaveMacros:NULL FILE!"
                     : "Controller::SaveMacros:NULL BINARY FILE!");
    status = ERR_FILE_NOT_FOUND;
  } else {
    status = stream->Open();
    if (status == 0)
      status = Get().WriteMacros(stream.get());
    else
      Printf("Controller::SaveMacros:Couldn't open file! %s\n", ErrorText(status));
    int const closed = stream->Close();
    if (closed != 0) Printf("Controller::SaveMacros:Couldn't close file! %s\n", ErrorText(closed));
    if (status == 0) status = closed;
  }
  if (status != 0) {
    Printf("Controller::SaveMacros:Could not save macros! %s\n", ErrorText(status));
    return status;
  }
  if (Exists(volume, other)) status = volume->RemoveFile(other);
  if (FILESYS_DebugFlag != 0) Printf("Saved %c:%s", Letter(volume), target);
  return status;
}

int ControllerRecorders::NewKeylogFile() {
  FileVolume* volume = OpSysVolume();
  if (volume == nullptr || !volume->IsMounted()) {
    Printf("Controller::NewKeylog:Create file failed! %s\n", ErrorText(ERR_NO_VOLUME));
    return ERR_NO_VOLUME;
  }
  char path[kPathSize];
  InAppDir(volume, kKeylogName, path);
  if (!Exists(volume, path)) {
    FileBuffer* buffer = nullptr;
    int status = volume->FileOpen(&buffer, path, 1, false, false);
    if (status == 0 && buffer != nullptr) status = volume->FileClose(buffer);
    if (status != 0) {
      delete buffer;  // a failed close leaves it to us
      Printf("Controller::NewKeylog:Create file failed! %s\n", ErrorText(status));
      return status;
    }
  }
  std::unique_ptr<TextFileStream> stream(new (std::nothrow)
                                             TextFileStream(volume, path, KeylogVersion(), 1));
  if (!stream) {
    Printf("Controller::NewKeylog:NULL FILE!");
    return ERR_FILE_NOT_FOUND;
  }
  int status = stream->Open();
  if (status != 0) {
    Printf("Controller::NewKeylog:Open file failed! %s\n", ErrorText(status));
    return status;
  }
  status = stream->Close();
  if (status != 0) Printf("Controller::NewKeylog:Close file failed! %s\n", ErrorText(status));
  return status;
}

int ControllerRecorders::TimeStampKeylogFile() {
  FileVolume* volume = OpSysVolume();
  char path[kPathSize];
  InAppDir(volume, kKeylogName, path);
  if (!Exists(volume, path)) {
    int const made = NewKeylogFile();
    if (made != 0) return made;
  }
  std::unique_ptr<TextFileStream> stream(new (std::nothrow)
                                             TextFileStream(volume, path, KeylogVersion(), 2));
  int status = 0;
  if (!stream) {
    Printf("Controller::TimeStampKeylog:NULL FILE!");
    status = ERR_FILE_NOT_FOUND;
  } else {
    status = stream->Open();
    if (status == 0) {
      // At the end, with the version record read dropped from the fields.
      status = stream->SeekToEnd();
      if (status == 0) status = stream->ResetRecord();
      if (status == 0) status = Get().StampKeylog(stream.get());
      if (status != 0)
        Printf("Controller::TimeStampKeylog:Error time stamping keylog! %s\n", ErrorText(status));
    } else {
      Printf("Controller::TimeStampKeylog:Couldn't open file! %s\n", ErrorText(status));
      Get().DisableKeylog();
    }
    stream->Close();
  }
  if (status != 0)
    Printf("Controller::TimeStampKeylog:Could not time stamp keylog! %s\n", ErrorText(status));
  return status;
}

int ControllerRecorders::AppendKeylogFile() {
  FileVolume* volume = OpSysVolume();
  char path[kPathSize];
  InAppDir(volume, kKeylogName, path);
  if (FILESYS_DebugFlag != 0) Printf("Appending %c:%s ...", Letter(volume), path);
  std::unique_ptr<TextFileStream> stream(new (std::nothrow)
                                             TextFileStream(volume, path, KeylogVersion(), 2));
  if (!stream) {
    Printf("Controller::AppendKeylog:NULL FILE!");
    Printf("Controller::AppendKeylog:Could not append keylog! %s\n", ErrorText(ERR_FILE_NOT_FOUND));
    return ERR_FILE_NOT_FOUND;
  }
  int status = stream->Open();
  if (status != 0 && NewKeylogFile() == 0) status = stream->Open();
  if (status == 0) {
    // At the end, with the version record read dropped from the fields.
    status = stream->SeekToEnd();
    if (status == 0) status = stream->ResetRecord();
    if (status == 0) status = Get().WriteKeylog(stream.get());
    if (status != 0)
      Printf("Controller::AppendKeylog:Error appending buffer! %s\n", ErrorText(status));
  } else {
    Printf("Controller::AppendKeylog:Couldn't open file! %s\n", ErrorText(status));
    Get().DisableKeylog();
  }
  int const closed = stream->Close();
  if (closed != 0) {
    Printf("Controller::AppendKeylog::Couldn't close file! %s\n", ErrorText(closed));
    if (status == 0) status = closed;
  }
  if (status != 0)
    Printf("Controller::AppendKeylog:Could not append keylog! %s\n", ErrorText(status));
  return status;
}

int ControllerRecorders::DumpKeylogFile() {
  FileVolume* volume = OpSysVolume();
  char path[kPathSize];
  InAppDir(volume, kKeylogName, path);
  std::unique_ptr<TextFileStream> stream(new (std::nothrow)
                                             TextFileStream(volume, path, KeylogVersion(), 0));
  if (!stream) {
    Printf("Controller::DumpKeylog:NULL FILE!");
    return ERR_FILE_NOT_FOUND;
  }
  int status = stream->Open();
  if (status == 0) {
    status = stream->DumpFile();
    if (status != 0) Printf("Controller::DumpKeylog:Error with DumpFile! %s\n", ErrorText(status));
  } else {
    Printf("Controller::DumpKeylog:Couldn't open file! %s\n", ErrorText(status));
  }
  int const closed = stream->Close();
  if (closed != 0) {
    Printf("Controller::DumpKeylog::Couldn't close file! %s\n", ErrorText(closed));
    if (status == 0) status = closed;
  }
  if (status != 0) Printf("Controller::DumpKeylog:Could not dump keylog! %s\n", ErrorText(status));
  return status;
}

int ControllerRecorders::CopyKeylogToFloppyFile(char const* name) {
  FileVolume* volume = OpSysVolume();
  char path[kPathSize];
  InAppDir(volume, kKeylogName, path);
  TextFileStream check(volume, path, KeylogVersion(), 0);
  int const opened = check.Open();
  int const closed = check.Close();
  FileVolume* floppy =
      theFileSystem != nullptr ? theFileSystem->Volume(FileSystem::kFloppyID) : nullptr;
  if (opened != 0) {
    Printf("Controller::CopyKeylogToFloppy:Could not open file! %s\n", ErrorText(opened));
    return opened;
  }
  if (closed != 0) {
    Printf("Controller::CopyKeylogToFloppy:Could not close file! %s\n", ErrorText(closed));
    return closed;
  }
  // A disk put in since the last look is mounted first.
  if (floppy != nullptr && !floppy->IsMounted()) floppy->Mount(0);
  if (volume == nullptr || floppy == nullptr || !floppy->IsMounted()) {
    Printf("Controller::CopyKeylogToFloppy:Invalid volume!\n");
    return ERR_NO_VOLUME;
  }
  // Byte for byte, so the copy is the same record file.
  FileBuffer* from = nullptr;
  FileBuffer* to = nullptr;
  int status = volume->FileOpen(&from, path, 0, false, false);
  if (status == 0)
    status = floppy->FileOpen(&to, name != nullptr ? name : kKeylogName, 1, false, false);
  char block[4096];
  while (status == 0) {
    int got = 0;
    status = from->Read(block, sizeof block, &got);
    if (status != 0 || got <= 0) break;
    int written = 0;
    status = to->Write(block, got, &written);
    if (status == 0 && written != got) status = -1;
  }
  if (from != nullptr && volume->FileClose(from) != 0) delete from;
  if (to != nullptr) {
    int const shut = floppy->FileClose(to);
    if (shut != 0) {
      delete to;
      if (status == 0) status = shut;
    }
  }
  if (status != 0) Printf("Controller::CopyKeylogToFloppy:Copy failed! %s\n", ErrorText(status));
  return status;
}

int Controller::AppendKeylog() { return ControllerRecorders::Get().AppendKeylog(); }
int Controller::SaveMacros(int text) { return ControllerRecorders::Get().SaveMacros(text); }
int Controller::LoadMacros() { return ControllerRecorders::LoadMacrosFile(); }
int Controller::NewKeylog() { return ControllerRecorders::NewKeylogFile(); }
int Controller::TimeStampKeylog() { return ControllerRecorders::TimeStampKeylogFile(); }
int Controller::DumpKeylog() { return ControllerRecorders::DumpKeylogFile(); }
int Controller::CopyKeylogToFloppy(char const* name) {
  return ControllerRecorders::CopyKeylogToFloppyFile(name);
}
