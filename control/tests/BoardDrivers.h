// The board and storage drivers over the simulated boards a fixture has
// installed, started as the engine starts them, and stopped again: the
// drivers go before the boards they drive.
#pragma once

#include <gtest/gtest.h>

#include "Drivers/storage/Storage.h"
#include "Drivers/t31lib/T31.h"
#include "sim/t31/Board.h"

namespace controltest {

// Callers check HasFatalFailure() after it.
inline void StartBoardDrivers() {
  T31::Create();
  ASSERT_EQ(theJR37->Initialize(), 0);
  Storage::Create(0);
  ASSERT_EQ(theStorage->Initialize(), 0);
}

inline void StopBoardDrivers() {
  delete theStorage;
  if (theJR37 != nullptr) {
    theJR37->Shutdown();
    delete theJR37;
  }
  sim::t31::UninstallBoards();
  cardCount = 0;
}

}  // namespace controltest
