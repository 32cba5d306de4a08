// The second row the drive screens show while the multi drive works on a
// disc: its state from the drive's status, between marks that blink.
#include <gtest/gtest.h>

#include <string>

#include "dialog/frame/Dialog.h"
#include "iface/DVDStatus.h"
#include "platform/kernel/Errors.h"

namespace dvd_busy_row_test {
namespace {

TEST(DvdBusyRow, NamesWhatTheDriveDoes) {
  struct Case {
    int32_t status;
    bool marks;
    char const* row;
  };
  Case const cases[] = {
      {B_DEV_NOT_READY, true, "+   LOADING    +"},
      {B_DEV_NOT_READY, false, "    LOADING     "},
      {B_DEV_DOOR_OPEN, true, "+  UNLOADING   +"},
      {B_DEV_MEDIA_CHANGED, false, "    WORKING     "},
  };
  int32_t const saved = DVD_status.load();
  for (Case const& c : cases) {
    DVD_status = c.status;
    char line[20];
    DVD_BusyRow(line, c.marks);
    EXPECT_EQ(std::string(line), c.row) << c.status;
  }
  DVD_status = saved;
}

}  // namespace
}  // namespace dvd_busy_row_test
