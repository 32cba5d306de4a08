// Runtime exceptions: thrown only by string allocation, the socket layer, the
// host file-entry layer and mutex creation. Everything else returns statuses.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class RTXEvent;

// The runtime's own exception codes (grouped by their high digit).
enum : long {
  RTX_ERR_NONE = 0,
  RTX_ERR_ANY = -1,

  RTX_ERR_INVALID_ARGUMENT = 0x2000,
  RTX_ERR_OUT_OF_MEMORY = 0x2001,
  RTX_ERR_OUT_OF_RESOURCES = 0x2002,
  RTX_ERR_NOT_INITIALIZED = 0x2003,
  RTX_ERR_CANT_PERFORM = 0x2004,
  RTX_ERR_INVALID_ID = 0x2005,
  RTX_ERR_INVALID_INDEX = 0x2006,
  RTX_ERR_UNSUPPORTED_OS = 0x2007,
  RTX_ERR_BUFFER_TOO_SMALL = 0x2008,
  RTX_ERR_TIMEOUT = 0x2009,

  RTX_ERR_ILLEGAL_FILE_OP = 0x3000,
  RTX_ERR_NAME_TOO_LONG = 0x3001,
  RTX_ERR_ENTRY_NOT_FOUND = 0x3002,
  RTX_ERR_ENTRY_EXISTS = 0x3003,
  RTX_ERR_DISK_FULL = 0x3004,
  RTX_ERR_INVALID_DIRECTORY = 0x3005,
  RTX_ERR_IS_DIRECTORY = 0x3006,
  RTX_ERR_SEEK_BEFORE_START = 0x3007,
  RTX_ERR_EOF = 0x3008,
  RTX_ERR_LINK = 0x3009,
  RTX_ERR_LOCKED = 0x300A,
  RTX_ERR_FILE_CORRUPTED = 0x300B,
  RTX_ERR_INVALID_NAME = 0x300C,
  RTX_ERR_INVALID_ACCESS_MODE = 0x300D,

  RTX_ERR_ACCESS_DENIED = 0x4000,

  RTX_ERR_SOCKET_INTERRUPTED = 0x5000,
  RTX_ERR_SOCKET_WOULD_BLOCK = 0x5001,
  RTX_ERR_SOCKET_CLOSED = 0x5002,
  RTX_ERR_NETWORK_BUSY = 0x5003,
  RTX_ERR_SOCKET_CONNECTED = 0x5004,
  RTX_ERR_CONNECTION_REJECTED = 0x5005,
};

class RTXException : public std::exception {
 public:
  // Code and its text from the code table (empty for a code not in it).
  explicit RTXException(long code);
  RTXException(RTXException const&) = default;
  RTXException& operator=(RTXException const&) = default;
  ~RTXException() override;

  char const* what() const noexcept override;

  // Installs the termination handler; called once by the runtime's start-up.
  static void Init();

  int32_t code;
  std::string message;
};

// Bad index or value: the message gets " (%f)" of the value.
class RTXBoundsException : public RTXException {
 public:
  RTXBoundsException(long code, double value);
  RTXBoundsException(RTXBoundsException const&) = default;
  ~RTXBoundsException() override;
  double value;
};

// A failed host file operation: the message gets " ('<name>')".
class RTXFileException : public RTXException {
 public:
  RTXFileException(long code, std::string fileName);
  RTXFileException(RTXFileException const&) = default;
  ~RTXFileException() override;
  std::string fileName;
};

// A wait cancelled by a registered event's signal; code -1.
class RTXEventException : public RTXException {
 public:
  explicit RTXEventException(RTXEvent* event);
  RTXEventException(RTXEventException const&) = default;
  ~RTXEventException() override;
  RTXEvent* event;  // not owned
};

#define RTX_PLAIN_EXCEPTION(Name)    \
  class Name : public RTXException { \
   public:                           \
    explicit Name(long code);        \
    Name(Name const&) = default;     \
    ~Name() override;                \
  }

RTX_PLAIN_EXCEPTION(RTXKeyException);
RTX_PLAIN_EXCEPTION(RTXMemoryException);
RTX_PLAIN_EXCEPTION(RTXResourceException);
RTX_PLAIN_EXCEPTION(RTXSoundException);
RTX_PLAIN_EXCEPTION(RTXSystemException);
RTX_PLAIN_EXCEPTION(RTXNetworkException);
RTX_PLAIN_EXCEPTION(RTXUserException);

#undef RTX_PLAIN_EXCEPTION

// The termination handler: logs that an exception went uncaught, then ends
// the program.
[[noreturn]] void RTXException_Terminate();

// A platform status to an exception code (RTX_ERR_ANY for any status without
// one). Takes the platform's 32-bit statuses zero- or sign-extended, and also
// Linux errno values (positive), mapped by meaning.
long ConvertOSError(unsigned long status);
