// A file of the system that goes past the platform layer: the host headers
// (a POSIX-only one among them), the bundle of raw host calls and the path
// mapper are refused, the facade is not.
#pragma once

#include <strings.h>
#include <sys/socket.h>

#include "platform/kernel/Files.h"
#include "platform/kernel/HostSocketCalls.h"
#include "platform/storage/HostPaths.h"
