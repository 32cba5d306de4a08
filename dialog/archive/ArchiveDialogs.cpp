#include "dialog/archive/ArchiveDialogs.h"

#include <cstdio>
#include <cstring>

#include "control/inc/Controller.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "file/filelib/records/FileSystem.h"

// ---- export file name -------------------------------------------------------------------

NameExportFileDialog::NameExportFileDialog(char* buffer, int length, int popLevels)
    : FieldDialog(popLevels, 0, 0), buffer(buffer), length(length) {}

void NameExportFileDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "FILE NAME:"));
  text = new ScrollingTextField(1, 0, 1, 16, length - 1, buffer, 0, 0, 0);
  AddField(text);
}

int NameExportFileDialog::Accept() {
  std::snprintf(buffer, static_cast<size_t>(length), "%s", text->Text());
  FileSystem::StripBlanks(buffer, static_cast<int>(std::strlen(buffer)));
  if (buffer[0] == 0) std::snprintf(buffer, static_cast<size_t>(length), "untitled-stereo.wav");
  theController->ArchiveFileName(buffer);
  theDialogManager->PushDialog(new ExportDialog("EXPORT:", PopLevels() + 1));
  return Continue();
}
