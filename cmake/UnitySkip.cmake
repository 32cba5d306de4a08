# Files kept out of the unity batches (cmake/Morvu.cmake), from the tree's
# root: each has a file-local name (a helper in an unnamed namespace, a
# constant) that another file of the batch it would land in also defines,
# or a host header that disagrees with one an earlier file of the batch
# includes (termios and the kernel's ioctl headers), or it calls what only a
# program's higher layer defines (VersionStampVantle.cpp), so it stays an
# object that only the programs using it pull in. A library file is listed
# only when it fails in its batch: the batches are formed in file order, so
# a file added to a library can move a clash into a batch and bring a file
# back here (or, giving the repeated helper one home, take one off).
# A test file keeps its helpers in a namespace named after the file, so
# the test files batch whatever names they share; those left here include
# product headers that cannot stand in one file together, or two fixtures
# whose names clash.
set(MORVU_UNITY_SKIP
  Utilities/VersionStampVantle.cpp
  Utilities/tests/RTXCommPortSimpleTest.cpp
  platform/serial/Terminal.cpp
  platform/serial/TtyLine.cpp
  platform/serial/tests/TerminalTest.cpp
)
