// Waits that span several objects at once: host descriptors (sockets) and
// semaphores together. A semaphore lends a descriptor that polls readable
// while it holds a count, so one poll covers sockets and semaphores alike;
// PollFds waits on descriptors with a Clock deadline.
#pragma once

#include <poll.h>

#include <atomic>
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

// The Clock-time wait under PollFds, for callers that poll themselves first:
// blocks on a Condition until the process's watcher thread sees one of the
// descriptors ready for its events, the deadline passes, or *cancel (may be
// null) becomes true. In Real mode the caller sleeps in poll itself (with a
// wake-up descriptor of its thread for the cancel), so a ready descriptor
// wakes it without the watcher thread in between. Negative descriptors are skipped. Returns B_OK
// when a descriptor got ready, B_TIMED_OUT, B_CANCELED, or a status if the watch could not be set
// up. Counts as blocked for Clock::WaitIdle.
status_t WaitFdsOnClock(pollfd const* fds, int count, bigtime_t deadline,
                        std::atomic<bool> const* cancel);

// Makes every WaitFdsOnClock waiter re-check its cancel flag.
void WakeFdWaiters();

}  // namespace platform
