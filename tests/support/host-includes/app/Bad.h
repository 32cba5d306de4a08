// A file of the system that goes past the platform layer: both lines are
// refused.
#pragma once

#include <sys/socket.h>

#include "platform/kernel/Files.h"
#include "platform/storage/HostPaths.h"
