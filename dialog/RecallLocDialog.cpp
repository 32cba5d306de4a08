#include "dialog/RecallLocDialog.h"

#include "control/inc/Controller.h"
#include "dialog/NumericField.h"
#include "dialog/StaticField.h"
#include "model/LocatePoint.h"
#include "model/Song.h"

RecallLocDialog::RecallLocDialog(int popLevels, char const* t, int cancelCode)
    : FieldDialog(popLevels, static_cast<unsigned>(cancelCode), 0),
      title(t != nullptr ? t : "RECALL LOC") {}

void RecallLocDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, title));
  id = new NumericField(1, 0, 1, 3, 0, 0, 99, 1, 0);
  AddField(id);
}

int RecallLocDialog::Accept() {
  ::Song* song = theController != nullptr ? theController->Song() : nullptr;
  LocatePoint* point = song != nullptr ? song->Point(static_cast<int>(id->Value())) : nullptr;
  if (point == nullptr) return Continue();
  SampleNumber at = point->SongOffset();
  theController->GotoSample(&at, 0);
  return Complete();
}
