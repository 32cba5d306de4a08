// Runtime exceptions: thrown only by string allocation, the socket layer.
#include "RTXException.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "RTXDebug.h"
#include "platform/kernel/Errors.h"

namespace {

struct CodeText {
  long code;
  char const* text;
};

// A constant table: exceptions thrown before the runtime's start-up (or on
// any thread during it) get their texts too, and nothing races on it.
constexpr CodeText rtxerrs[] = {
    {RTX_ERR_NONE, "No error"},
    {RTX_ERR_ANY, "Any error"},
    {RTX_ERR_INVALID_ARGUMENT, "Invalid argument passed to function"},
    {RTX_ERR_OUT_OF_MEMORY, "Out of memory"},
    {RTX_ERR_OUT_OF_RESOURCES, "Out of resources"},
    {RTX_ERR_NOT_INITIALIZED, "Can't perform the operation. Missing proper initialization"},
    {RTX_ERR_CANT_PERFORM, "Can't perform the operation"},
    {RTX_ERR_INVALID_ID, "Invalid identifier"},
    {RTX_ERR_INVALID_INDEX, "Invalid index value"},
    {RTX_ERR_UNSUPPORTED_OS, "Unsupported operative system"},
    {RTX_ERR_BUFFER_TOO_SMALL, "The data buffer passed to a function is too small"},
    {RTX_ERR_TIMEOUT, "The operation created a timeout error"},
    {RTX_ERR_ILLEGAL_FILE_OP, "Illegal file operation"},
    {RTX_ERR_NAME_TOO_LONG, "File or directory name too long"},
    {RTX_ERR_ENTRY_NOT_FOUND, "Entry could not be found"},
    {RTX_ERR_ENTRY_EXISTS, "Entry does already exists"},
    {RTX_ERR_DISK_FULL, "There is not enough space on the disk"},
    {RTX_ERR_INVALID_DIRECTORY, "The directory is invalid"},
    {RTX_ERR_IS_DIRECTORY, "File operation on a directory"},
    {RTX_ERR_SEEK_BEFORE_START,
     "An attempt was made to move the file pointer before the beginning of the file"},
    {RTX_ERR_EOF, "EOF was reached"},
    {RTX_ERR_LINK, "Link error in the file system"},
    {RTX_ERR_LOCKED, "File or directory is locked"},
    {RTX_ERR_FILE_CORRUPTED, "File is corrupted"},
    {RTX_ERR_INVALID_NAME, "Entry name is invalid"},
    {RTX_ERR_INVALID_ACCESS_MODE, "Invalid access mode"},
    {RTX_ERR_ACCESS_DENIED, "Access denied"},
    {RTX_ERR_SOCKET_INTERRUPTED, "The Socket was interrupted"},
    {RTX_ERR_SOCKET_WOULD_BLOCK, "The Socket would block"},
    {RTX_ERR_SOCKET_CLOSED, "Socket is closed"},
    {RTX_ERR_NETWORK_BUSY, "Network interface is busy"},
    {RTX_ERR_SOCKET_CONNECTED, "The socket is already connected"},
    {RTX_ERR_CONNECTION_REJECTED, "The listener rejected the connection"},
};
// Adding or removing a table entry means changing this number too, so an entry lost by accident
// stops the build.
static_assert(sizeof(rtxerrs) / sizeof(rtxerrs[0]) == 33);

// Formats in two passes: the first only measures, the second writes. The format must take exactly
// one double.
std::string M_Format(char const* format, double value) {
  int n = std::snprintf(nullptr, 0, format, value);
  if (n <= 0) return std::string();
  // One byte more than the text, because snprintf also writes a terminator, which the resize below
  // cuts off. For " (%f)" and 2.5 the text has 11 characters and the buffer 12.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), format, value);
  s.resize(static_cast<size_t>(n));
  return s;
}

// Linux error numbers, by the meaning of the platform status they stand for.
long M_ConvertErrno(uint32_t err) {
  // Several numbers may share one runtime code, so the conversion cannot be reversed. The switch
  // in ConvertOSError pairs the same meanings with the same codes, and the two should be changed
  // together.
  switch (err) {
    case ENOMEM: return RTX_ERR_OUT_OF_MEMORY;
    case EACCES: return RTX_ERR_ACCESS_DENIED;
    case EINVAL: return RTX_ERR_INVALID_ARGUMENT;
    case EINTR: return RTX_ERR_SOCKET_INTERRUPTED;
    case EAGAIN: return RTX_ERR_SOCKET_WOULD_BLOCK;  // EWOULDBLOCK too
    case EBUSY: return RTX_ERR_LOCKED;
    case EPERM: return RTX_ERR_CANT_PERFORM;
    case EEXIST: return RTX_ERR_ENTRY_EXISTS;
    case ENOENT: return RTX_ERR_ENTRY_NOT_FOUND;
    case ENAMETOOLONG: return RTX_ERR_NAME_TOO_LONG;
    case ENOTDIR: return RTX_ERR_INVALID_DIRECTORY;
    case ENOSPC: return RTX_ERR_DISK_FULL;
    case EMFILE: return RTX_ERR_OUT_OF_RESOURCES;
    case ELOOP: return RTX_ERR_LINK;
    case EADDRINUSE: return RTX_ERR_NETWORK_BUSY;
    case ENETUNREACH: return RTX_ERR_NETWORK_BUSY;
    case ECONNRESET: return RTX_ERR_SOCKET_CLOSED;
    case EISCONN: return RTX_ERR_SOCKET_CONNECTED;
    case ENOTCONN: return RTX_ERR_SOCKET_CLOSED;
    case ECONNREFUSED: return RTX_ERR_CONNECTION_REJECTED;
    // A number without a case still yields an error code, never RTX_ERR_NONE.
    default: return RTX_ERR_ANY;
  }
}

// A linear search that returns the first match. An unlisted code gives an empty text rather than
// null, because the exception's constructor builds its message straight from the result.
char const* M_Text(long code) {
  for (CodeText const& e : rtxerrs)
    if (e.code == code) return e.text;
  return "";
}

}  // namespace

// The text is looked up with the stored 32-bit code, not with the argument, so code has to be
// declared ahead of message in the class for it to be initialised first.
RTXException::RTXException(long c) : code(static_cast<int32_t>(c)), message(M_Text(code)) {}
RTXException::~RTXException() = default;

// The pointer belongs to message and is good only as long as the exception object lives.
char const* RTXException::what() const noexcept { return message.c_str(); }

// The handler is process-wide: it replaces whichever terminate handler was set before, for all
// threads.
void RTXException::Init() { std::set_terminate(RTXException_Terminate); }

// The value is appended after the base text, so an index error for 12 reads "Invalid index value
// (12.000000)".
RTXBoundsException::RTXBoundsException(long c, double v) : RTXException(c), value(v) {
  message += M_Format(" (%f)", v);
}
RTXBoundsException::~RTXBoundsException() = default;

RTXFileException::RTXFileException(long c, std::string name)
    : RTXException(c), fileName(std::move(name)) {
  message += " ('";
  // Uses the member, since the name parameter has been moved from by now. A missing a.txt reads
  // "Entry could not be found ('a.txt')".
  message += fileName;
  message += "')";
}
RTXFileException::~RTXFileException() = default;

// The code is the general one for every event, so a catcher has to look at the event pointer to
// learn which one fired. The event is not deleted here.
RTXEventException::RTXEventException(RTXEvent* e) : RTXException(RTX_ERR_ANY), event(e) {}
RTXEventException::~RTXEventException() = default;

// Supplies the constructor and destructor of classes that differ from the base only in type, so
// that they can be caught separately. The expansion ends in its own semicolon, which is why the
// uses below have none.
#define RTX_PLAIN_EXCEPTION_BODY(Name)    \
  Name::Name(long c) : RTXException(c) {} \
  Name::~Name() = default;

RTX_PLAIN_EXCEPTION_BODY(RTXKeyException)
RTX_PLAIN_EXCEPTION_BODY(RTXMemoryException)
RTX_PLAIN_EXCEPTION_BODY(RTXResourceException)
RTX_PLAIN_EXCEPTION_BODY(RTXSoundException)
RTX_PLAIN_EXCEPTION_BODY(RTXSystemException)
RTX_PLAIN_EXCEPTION_BODY(RTXNetworkException)
RTX_PLAIN_EXCEPTION_BODY(RTXUserException)

void RTXException_Terminate() {
  // Runs when an exception finds no handler, so it must not return: it prints, flushes and aborts.
  Printf("*****");
  Printf("ERROR: Unexpected Exception!");
  Printf("*****");
  std::fflush(nullptr);  // abort does not flush: keep the lines
  std::abort();
}

// Takes both families of error number: zero and negative values are platform statuses, positive
// ones are Linux error numbers. The argument is split into 32-bit halves first, so that nothing is
// cut off unnoticed.
long ConvertOSError(unsigned long status) {
  // Statuses are 32-bit; a negative one may arrive sign-extended.
  uint64_t const wide = status;
  uint32_t const s = static_cast<uint32_t>(wide);
  uint32_t const high = static_cast<uint32_t>(wide >> 32);
  // The upper half must be empty, or all ones above a set sign bit. Without this test 0x100000000
  // would shrink to 0 and be reported as no error; it gives RTX_ERR_ANY instead.
  // 0xFFFFFFFF80000000 passes, as a sign-extended negative status.
  if (high != 0 && !(high == 0xFFFFFFFFu && (s & 0x80000000u))) return RTX_ERR_ANY;

  status_t const st = static_cast<status_t>(s);
  // Error number 2, ENOENT, leaves here as RTX_ERR_ENTRY_NOT_FOUND, so the switch below sees only
  // zero and negative values.
  if (st > 0) return M_ConvertErrno(s);

  switch (st) {
    // The only way to RTX_ERR_NONE: both default branches and the range test above give an error.
    case B_OK: return RTX_ERR_NONE;
    case B_NO_MEMORY: return RTX_ERR_OUT_OF_MEMORY;
    case B_PERMISSION_DENIED: return RTX_ERR_ACCESS_DENIED;
    case B_BAD_INDEX: return RTX_ERR_INVALID_INDEX;
    case B_BAD_VALUE: return RTX_ERR_INVALID_ARGUMENT;
    case B_INTERRUPTED: return RTX_ERR_SOCKET_INTERRUPTED;
    case B_WOULD_BLOCK: return RTX_ERR_SOCKET_WOULD_BLOCK;
    case B_NO_INIT: return RTX_ERR_NOT_INITIALIZED;
    case B_BUSY: return RTX_ERR_LOCKED;
    case B_NOT_ALLOWED: return RTX_ERR_CANT_PERFORM;
    case B_BAD_THREAD_ID: return RTX_ERR_INVALID_ARGUMENT;
    case B_NO_MORE_THREADS: return RTX_ERR_OUT_OF_RESOURCES;
    case B_BAD_THREAD_STATE: return RTX_ERR_CANT_PERFORM;
    case B_BAD_TEAM_ID: return RTX_ERR_INVALID_ARGUMENT;
    // A bad image id counts as an invalid identifier, whereas bad thread and team ids above are
    // reported as invalid arguments.
    case B_BAD_IMAGE_ID: return RTX_ERR_INVALID_ID;
    case B_FILE_ERROR: return RTX_ERR_ILLEGAL_FILE_OP;
    case B_FILE_EXISTS: return RTX_ERR_ENTRY_EXISTS;
    case B_ENTRY_NOT_FOUND: return RTX_ERR_ENTRY_NOT_FOUND;
    case B_NAME_TOO_LONG: return RTX_ERR_NAME_TOO_LONG;
    case B_NOT_A_DIRECTORY: return RTX_ERR_INVALID_DIRECTORY;
    case B_DEVICE_FULL: return RTX_ERR_DISK_FULL;
    case B_NO_MORE_FDS: return RTX_ERR_OUT_OF_RESOURCES;
    case B_LINK_LIMIT: return RTX_ERR_LINK;
    case B_POSIX_EADDRINUSE: return RTX_ERR_NETWORK_BUSY;
    case B_POSIX_ENETUNREACH: return RTX_ERR_NETWORK_BUSY;
    case B_POSIX_ECONNRESET: return RTX_ERR_SOCKET_CLOSED;
    case B_POSIX_EISCONN: return RTX_ERR_SOCKET_CONNECTED;
    case B_POSIX_ENOTCONN: return RTX_ERR_SOCKET_CLOSED;
    case B_POSIX_ECONNREFUSED: return RTX_ERR_CONNECTION_REJECTED;
    default: return RTX_ERR_ANY;
  }
}
