// What the playlist check shows for a count of a kind: the eight columns of
// the second row, per track and for the whole project.
#include <gtest/gtest.h>

#include <string>

#include "dialog/disk/PlaylistCheckDialogs.h"

namespace {

std::string Shown(ProjectErrors const& e, int track, int scope) {
  char text[24];
  CheckPlaylistsDialog::ScopeText(e, track, scope, text, sizeof text);
  return text;
}

TEST(PlaylistCheckText, CountsShowByKindWithTheirWidthsAndTheMissingDiskForms) {
  ProjectErrors none;
  ProjectErrors lengths;
  lengths.AddLengthErrors(0, 120);  // track 1
  lengths.AddLengthErrors(1, 7);
  lengths.AddLengthErrors(2, 1200);
  ProjectErrors disks;
  disks.AddDiskErrors(0, 1);
  disks.AddDiskErrors(3, 1);
  disks.AddDiskErrors(5, 1);
  struct Case {
    ProjectErrors const* errors;
    int track, scope;
    char const* shown;
  } const cases[] = {
      {&none, 0, 0, "OK      "},    {&none, 0, 1, "OK LEN  "},    {&none, 4, 3, "OK XFADE"},
      {&lengths, 1, 1, "120LEN  "}, {&lengths, 2, 1, "07 LEN  "}, {&lengths, 3, 1, "999LEN  "},
      {&lengths, 2, 0, "07 ERRS "}, {&lengths, 2, 2, "OK FILE "}, {&disks, 0, 4, "-3 TRAX "},
      {&disks, 0, 0, "-3 TRAX "},   {&disks, 4, 4, "NO DISK "},   {&disks, 4, 1, "OK LEN  "},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.track) + "/" + std::to_string(c.scope));
    EXPECT_EQ(Shown(*c.errors, c.track, c.scope), c.shown);
  }
}

}  // namespace
