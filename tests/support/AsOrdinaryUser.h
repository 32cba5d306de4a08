// Runs a block as an ordinary user, so that folder permissions apply even
// when the tests run as root. Ok() is false when that cannot be arranged.
#pragma once

#include <unistd.h>

namespace testsupport {

class AsOrdinaryUser {
 public:
  AsOrdinaryUser() {
    if (geteuid() != 0) {
      ok = true;
      return;
    }
    ok = setegid(65534) == 0 && seteuid(65534) == 0;
    switched = ok;
    if (!ok) setegid(0);
  }
  ~AsOrdinaryUser() {
    if (switched) {
      seteuid(0);
      setegid(0);
    }
  }
  AsOrdinaryUser(AsOrdinaryUser const&) = delete;
  AsOrdinaryUser& operator=(AsOrdinaryUser const&) = delete;
  bool Ok() const { return ok; }

 private:
  bool ok = false;
  bool switched = false;
};

}  // namespace testsupport
