// The project selection screen the backup and the flatten share.
#include "dialog/frame/SelectedProjectsDialog.h"

#include <cstdio>

#include "control/inc/Controller.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "model/Project.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

constexpr int kProjects = 999;

bool IsBlank(char const* text) {
  for (char const* c = text; c != nullptr && *c != 0; c++)
    if (*c != ' ') return false;
  return true;
}

Project* Numbered(int n) { return n >= 1 && n <= kProjects ? ProjectEntry(n) : nullptr; }

}  // namespace

void SelectedProjectsDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "PROJ:xxx #SEL:xx"));
  project = new DefinedProjectIDField(1, 5, 0, 3);
  project->FuncPtr(static_cast<FieldCallback>(&SelectedProjectsDialog::SetProjectID));
  AddField(project);
}

void SelectedProjectsDialog::Refresh() {
  FieldDialog::Refresh();
  SetProjectID(ShownNumber());
}

int SelectedProjectsDialog::ShownNumber() const { return static_cast<int>(project->Value()); }

Project* SelectedProjectsDialog::ShownProject() const { return Numbered(ShownNumber()); }

void SelectedProjectsDialog::SetProjectID(int n) {
  if (theDisplay == nullptr) return;
  Project const* p = Numbered(n);
  char const* name = p == nullptr || !p->IsDefined() ? "UNUSED"
                     : IsBlank(p->Name())            ? "UNTITLED"
                                                     : p->Name();
  char line[24];
  std::snprintf(line, sizeof line, "%-16.16s", name);
  theDisplay->Lcd()->WriteString(0, 1, line, 1);
  theDisplay->Lcd()->WriteString(8, 0, p != nullptr && p->SelectedFlag() != 0 ? "+" : " ", 1);
  char count[8];
  std::snprintf(count, sizeof count, "%02d", Projects()->SelectedCount() % 100);
  theDisplay->Lcd()->WriteString(14, 0, count, 1);
}
