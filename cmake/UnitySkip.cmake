# Files kept out of the unity batches (cmake/Morvu.cmake), from the tree's
# root: what truly cannot share a batch. A helper several files repeat has
# one home (docs/architecture.md) and a file-local name that means
# something else elsewhere says what it is, so nothing is listed for a
# clash of names. The batches are formed in file order: a file added to a
# library lands among new batch-mates, and a clash it brings is fixed in
# the code, not here.
set(MORVU_UNITY_SKIP
  # Calls what only a program's higher layer defines: it stays an object
  # that only the programs using it pull in.
  Utilities/VersionStampVantle.cpp
  # The kernel's termios (asm/termbits.h) where a batch-mate includes the C
  # library's, or the other way round: the two define one struct.
  Utilities/tests/RTXCommPortSimpleTest.cpp
  platform/serial/Terminal.cpp
  platform/serial/TtyLine.cpp
  platform/serial/tests/TerminalTest.cpp
)
