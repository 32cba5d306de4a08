// Waits that span several objects at once: host descriptors (sockets) and
// semaphores together. A semaphore lends a descriptor that polls readable
// while it holds a count, so one poll covers sockets and semaphores alike;
// PollFds waits on descriptors with a Clock deadline.
#pragma once

#include <poll.h>

#include <cstdint>

#include "platform/kernel/Errors.h"

typedef int32_t sem_id;
typedef int64_t bigtime_t;

namespace platform {

// A new descriptor, which the caller closes, that polls readable while the
// semaphore's count is above zero (an acquire would not wait) and for good
// once the semaphore is deleted. Reading it is not an acquire: the count is
// only looked at. Negative status on failure (B_BAD_SEM_ID).
int SemaphoreReadyFd(sem_id sem);

// Waits until one of the descriptors is ready for its events (or hung up,
// or in error) or the deadline passes. deadline: Clock time in µs, or
// B_INFINITE_TIMEOUT. Fills revents as poll does (negative descriptors are
// skipped); returns the number of ready descriptors, 0 once the deadline
// has passed, or a negative status.
//
// Real mode sleeps in poll itself with the remaining time. Scaled and
// Virtual mode wait on the Clock (Step and auto-advance end the wait, and
// WaitIdle counts the caller as blocked) while one watcher thread of the
// process turns readiness into a wake-up. Neither ever spins.
int PollFds(pollfd* fds, int count, bigtime_t deadline);

}  // namespace platform
