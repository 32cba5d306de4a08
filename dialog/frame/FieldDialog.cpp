// A screen of up to ten fields on the two LCD rows.
#include "dialog/frame/FieldDialog.h"

#include "RTXDebug.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/Field.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {}  // namespace

FieldDialog::~FieldDialog() {
  for (::Field* f : fields) delete f;
}

void FieldDialog::AddField(::Field* field) {
  if (field == nullptr || count >= kFields) {
    Printf("NULL FIELD!");
    return;
  }
  fields[count++] = field;
}

ValueField* FieldDialog::AddChoice(char const* title, char const* options, int first) {
  if (title != nullptr) AddField(new StaticField(0, 0, 0, title));
  auto* choice = new ValueField(1, 0, 1, 16, options, first, 1);
  AddField(choice);
  return choice;
}

ValueField* FieldDialog::AddNoYesQuestion(char const* line0, char const* line1) {
  AddField(new StaticField(0, 0, 0, line0));
  AddField(new StaticField(0, 0, 1, line1));
  auto* answer = new ValueField(1, 9, 1, 3, "&NO&YES", 0, 1);
  AddField(answer);
  return answer;
}

ScrollingStaticField* FieldDialog::AddNameRow(char const* title, int id) {
  AddField(new StaticField(0, 0, 0, title));
  auto* name = new ScrollingStaticField(id, 0, 1, 16, ".               ", 0);
  AddField(name);
  return name;
}

::Field* FieldDialog::Field(int id) const {
  for (int i = 0; i < count; i++)
    if (fields[i]->ID() == id) return fields[i];
  return nullptr;
}

void FieldDialog::Initialize() {
  CursorDialog::Initialize();
  if (LCD* lcd = Screen()) lcd->Clear();
  AddFields();
  for (int i = 0; i < count; i++) {
    fields[i]->Initialize(this);
    fields[i]->Show();
  }
  for (int i = 0; i < count; i++)
    if (fields[i]->EditFlag() != 0) {
      SetFocus(i);
      break;
    }
  ShowCursor();
}

void FieldDialog::SetFocus(int index) {
  Unfocus();
  focus = index;
  if (::Field* f = CurField()) f->SetFocus();
}

void FieldDialog::SetField(int id) {
  for (int i = 0; i < count; i++)
    if (fields[i]->ID() == id) {
      SetFocus(i);
      return;
    }
}

void FieldDialog::Unfocus() {
  if (::Field* f = CurField()) f->LoseFocus();
}

void FieldDialog::Move(int direction) {
  if (focus < 0 || direction == 0) return;
  int const step = direction < 0 ? -1 : 1;
  for (int i = focus + step; i >= 0 && i < count; i += step)
    if (fields[i]->EditFlag() != 0) {
      fields[focus]->CursorX(0);
      SetFocus(i);
      return;
    }
}

void FieldDialog::ShowCursor() {
  CursorOn();
  if (::Field* f = CurField()) SetCursor(f->X() + f->CursorX(), f->Y());
}

void FieldDialog::Refresh() {
  Dialog::Refresh();
  if (LCD* lcd = Screen()) lcd->Clear();
  for (int i = 0; i < count; i++) fields[i]->Show();
  ShowCursor();
}

int FieldDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::STOP_FP:
    case Buttons::ENTER: Unfocus(); return Accept();
    case Buttons::REWIND_FP:
      Move(-1);
      ShowCursor();
      return Continue();
    case Buttons::FASTFWD_FP:
      Move(1);
      ShowCursor();
      return Continue();
    case Buttons::MENUESC_FP:
    case Buttons::CANCEL: Unfocus(); return Cancel();
    default: break;
  }
  // Without a focused field the key still gets the default handling.
  if (::Field* f = CurField()) {
    int const m = f->ButtonPress(code);
    if (m != 0) {
      Move(m);
      ShowCursor();
    } else if (theDialogManager == nullptr || theDialogManager->RepeatFlag() == 0) {
      ShowCursor();
    } else {
      CursorOff();
    }
  }
  return Dialog::ButtonPress(code);
}

int FieldDialog::ButtonRelease(unsigned code) {
  if (CursorFlag() == 0) ShowCursor();
  return Dialog::ButtonRelease(code);
}

int FieldDialog::Wheel(int movement, unsigned) {
  if (::Field* f = CurField()) f->Wheel(movement);
  return Continue();
}

int FieldDialog::Strip(unsigned event, unsigned position) {
  if (::Field* f = CurField()) f->Strip(event, position);
  return Continue();
}
