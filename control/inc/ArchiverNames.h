// The bodies of the archiver interface's name builders (DeviseDirName,
// DeviseFileName, StampText, CleanText of iface/Archiver.h): the controller
// installs them with its name source; a test that names without a
// controller installs them itself.
#pragma once

void InstallArchiverNameBuilders(bool on);
