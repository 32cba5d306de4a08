// What the link task's sources share: the error codes of a slave's answer
// and whether the link is on. Internal to the link library.
#pragma once

#include "Controller.h"

constexpr int kErrTimeout = 38;
constexpr int kErrDuplicate = 39;
constexpr int kErrVersions = 40;
constexpr int kErrNotActive = 41;
constexpr int kErrUnknownCommand = 42;
constexpr int kErrCommandFailed = 43;
constexpr int kErrNoSlaves = 44;

inline bool LinkOn() { return theController != nullptr && theController->MorvuLinkFlag() != 0; }
