// Operation codes of the background task manager, as kept in a
// file-management entry's Operation. 0 means merely listed.
#pragma once

enum BackgroundOperation : int {
  kOpNone = 0,
  kOpImg = 9,
  kOpBurn = 10,
  kOpCopy = 25,
  kOpMove = 26,
  kOpDelete = 28,
  kOpImage = 32,
  kOpExport = 33,
  kOpImport = 34,
  kOpBurnFile = 35,  // the burn list's marking of its files
  kOpSave = 36,
  kOpZip = 37,
  kOpConvert = 38,
  kOpFormat = 39,
};
