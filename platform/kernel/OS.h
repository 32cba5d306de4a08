// Kernel facade: the thread, port, semaphore, area and time calls the recorder
// makes, over pthreads and our own primitives. All time-outs and sleeps go
// through platform::Clock, so tests can run them in Virtual time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "platform/kernel/Errors.h"

typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int8_t int8;
typedef uint8_t uint8;
typedef int64_t bigtime_t;

typedef int32_t thread_id;
typedef int32_t team_id;
typedef int32_t sem_id;
typedef int32_t port_id;
typedef int32_t area_id;
typedef int32_t image_id;

#define B_OS_NAME_LENGTH 32
#define B_INFINITE_TIMEOUT ((bigtime_t)INT64_MAX)
#define B_PAGE_SIZE 4096

// Priorities (0 to 120).
enum {
  B_IDLE_PRIORITY = 0,
  B_LOWEST_ACTIVE_PRIORITY = 1,
  B_LOW_PRIORITY = 5,
  B_NORMAL_PRIORITY = 10,
  B_DISPLAY_PRIORITY = 15,
  B_URGENT_DISPLAY_PRIORITY = 20,
  B_REAL_TIME_DISPLAY_PRIORITY = 100,
  B_URGENT_PRIORITY = 110,
  B_REAL_TIME_PRIORITY = 120,
};

// Flags of the _etc calls.
enum {
  B_CAN_INTERRUPT = 0x01,
  B_DO_NOT_RESCHEDULE = 0x02,
  B_CHECK_PERMISSION = 0x04,
  B_TIMEOUT = 0x08,
  B_RELATIVE_TIMEOUT = 0x08,
  B_ABSOLUTE_TIMEOUT = 0x10,
};

// ---- threads ---------------------------------------------------------------
typedef status_t (*thread_func)(void*);

typedef enum {
  B_THREAD_RUNNING = 1,
  B_THREAD_READY,
  B_THREAD_RECEIVING,
  B_THREAD_ASLEEP,
  B_THREAD_SUSPENDED,
  B_THREAD_WAITING,
} thread_state;

struct thread_info {
  thread_id thread;
  team_id team;
  char name[B_OS_NAME_LENGTH];
  thread_state state;
  int32 priority;
  sem_id sem;
  bigtime_t user_time;
  bigtime_t kernel_time;
  void* stack_base;
  void* stack_end;
};

// Creates a suspended thread; negative status on failure. Suspension and
// kill_thread act at the target's next platform call (see Threads.cpp).
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
status_t suspend_thread(thread_id thread);
// Waits for the end of the thread (resuming it first when suspended).
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// Returns the previous priority, or a negative status.
status_t set_thread_priority(thread_id thread, int32 newPriority);
status_t rename_thread(thread_id thread, const char* newName);
status_t get_thread_info(thread_id thread, thread_info* info);
// With a null name: the calling thread's id (threads not spawned here get one too).
thread_id find_thread(const char* name);
status_t kill_thread(thread_id thread);
[[noreturn]] void exit_thread(status_t status);
status_t snooze(bigtime_t microseconds);
enum { B_SYSTEM_TIMEBASE = 0 };
status_t snooze_until(bigtime_t time, int timeBase);
status_t on_exit_thread(void (*callback)(void*), void* data);

// ---- teams -----------------------------------------------------------------
team_id current_team();
status_t kill_team(team_id team);

// ---- ports -----------------------------------------------------------------
struct port_info {
  port_id port;
  team_id team;
  char name[B_OS_NAME_LENGTH];
  int32 capacity;
  int32 queue_count;
  int32 total_count;
};

port_id create_port(int32 capacity, const char* name);
port_id find_port(const char* name);
status_t write_port(port_id port, int32 code, const void* buffer, size_t size);
status_t write_port_etc(port_id port, int32 code, const void* buffer, size_t size, uint32 flags,
                        bigtime_t timeout);
ssize_t read_port(port_id port, int32* code, void* buffer, size_t size);
ssize_t read_port_etc(port_id port, int32* code, void* buffer, size_t size, uint32 flags,
                      bigtime_t timeout);
ssize_t port_buffer_size(port_id port);
ssize_t port_buffer_size_etc(port_id port, uint32 flags, bigtime_t timeout);
ssize_t port_count(port_id port);
status_t get_port_info(port_id port, port_info* info);
status_t close_port(port_id port);
status_t delete_port(port_id port);

// ---- semaphores --------------------------------------------------------------
struct sem_info {
  sem_id sem;
  team_id team;
  char name[B_OS_NAME_LENGTH];
  int32 count;
  thread_id latest_holder;
};

sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* threadCount);
status_t get_sem_info(sem_id sem, sem_info* info);

// ---- areas -----------------------------------------------------------------
enum {
  B_ANY_ADDRESS = 1,
  B_EXACT_ADDRESS = 2,
  B_BASE_ADDRESS = 3,
};
enum {
  B_NO_LOCK = 0,
  B_LAZY_LOCK = 1,
  B_FULL_LOCK = 2,
  B_CONTIGUOUS = 3,
  B_LOMEM = 4,
};
enum {
  B_READ_AREA = 1,
  B_WRITE_AREA = 2,
};

struct area_info {
  area_id area;
  char name[B_OS_NAME_LENGTH];
  size_t size;
  uint32 lock;
  uint32 protection;
  team_id team;
  void* address;
};

// size must be a multiple of B_PAGE_SIZE.
area_id create_area(const char* name, void** startAddress, uint32 addressSpec, size_t size,
                    uint32 lock, uint32 protection);
area_id area_for(void* address);
status_t delete_area(area_id area);
status_t get_area_info(area_id area, area_info* info);

// ---- system ----------------------------------------------------------------
struct system_info {
  bigtime_t boot_time;
  int32 cpu_count;
  int64 cpu_clock_speed;
  int32 max_pages;
  int32 used_pages;
  int32 max_sems;
  int32 used_sems;
  int32 max_ports;
  int32 used_ports;
  int32 max_threads;
  int32 used_threads;
  char kernel_name[B_OS_NAME_LENGTH];
  char kernel_build_date[B_OS_NAME_LENGTH];
  char kernel_build_time[B_OS_NAME_LENGTH];
  int64 kernel_version;
};

status_t get_system_info(system_info* info);
int32 atomic_add(int32* value, int32 addValue);
int32 atomic_or(int32* value, int32 orValue);
int32 atomic_and(int32* value, int32 andValue);

// ---- time ------------------------------------------------------------------
// Microseconds since the platform clock started (Real, Scaled or Virtual).
bigtime_t system_time();
uint32 real_time_clock();
bigtime_t real_time_clock_usecs();
void set_real_time_clock(uint32 secsSinceJan1st1970);
