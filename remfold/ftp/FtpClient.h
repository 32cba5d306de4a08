// remfold_server's own FTP client: one control connection per mounted
// volume, login (kept password for logging in again), the commands the file
// system needs, replies with their multi-line form, passive or active data
// connections, and every data transfer through a DataTransferThread, on the
// calling thread or on a thread of its own. Calls into one client are
// serialised by its users; the client takes no lock.
//
// Local names are UTF-8 with three escapes: ':' is "\c", '@' is "\a" and a
// backslash is two backslashes; Encode and Decode convert to and from the
// server's names.
#pragma once

#include <memory>
#include <string>

#include "platform/net/NetEndpoint.h"

enum TransferMode : int32 { kTransferBinary = 0, kTransferASCII = 1, kTransferUnknown = 2 };
enum Direction : int32 { kReceive = 0, kSend = 1 };
enum HostType : int32 { kOrdinaryHost = 0, kAmigaHost = 1 };
enum AbortResult : int32 { kNotAborted = 0, kAborted = 1 };

extern const char kEOL[];

class FtpClient;
class DirectoryListener;
class DirectoryEntryNameListener;

// One data transfer. Handed to the client, it belongs to the client: it is
// deleted when its transfer ends or cannot be started.
class DataTransferThread {
 public:
  DataTransferThread() = default;
  virtual ~DataTransferThread() = default;
  DataTransferThread(const DataTransferThread&) = delete;
  DataTransferThread& operator=(const DataTransferThread&) = delete;

  virtual void Begin() {}
  // Bytes taken; anything but size stops a receiving transfer with an error.
  virtual ssize_t Write(const void* /*data*/, size_t size) { return ssize_t(size); }
  // Bytes supplied; 0 or less ends a sending transfer.
  virtual ssize_t Read(void* /*buffer*/, size_t /*size*/) { return 0; }
  // 0 success, -1 failure.
  virtual void End(long /*status*/) {}

  // Moves the data, ends and deletes this object, closes the data
  // connection; 0 or -1.
  status_t Transfer();
  int32 SendWithTimeout(const void* data, size_t size, int flags);
  int32 ReceiveWithTimeout(void* buffer, size_t size, int flags);

  BNetEndpoint* fEndpoint = nullptr;
  Direction fDirection = kReceive;
};

class FtpClient {
 public:
  FtpClient(const char* host, int port, const char* user, const char* password, bool rfcConform,
            int verbose);
  FtpClient();
  ~FtpClient();
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  // 0 logged in; 1 not connected; 2 connection lost while logging in; 3
  // login refused. A client that was logged in once dials again by itself
  // at the next command after its connection was dropped.
  int32 GetStatus() const { return fStatus; }

  status_t ControlConnect(const char* host, int port, const char* user, const char* password);
  status_t ControlReconnect();
  status_t Reconnect();

  void SetPassive(int32 passive) { fPassive = passive; }
  void SetEncoding(uint32 encoding) { fEncoding = encoding; }
  uint32 GetEncoding() const { return fEncoding; }
  HostType GetHostType() const { return fHostType; }
  TransferMode GetTransferMode() const { return fTransferMode; }

  status_t SetTransferMode(TransferMode mode);
  status_t ChangeWD(const char* path);
  status_t MkDir(const char* path);
  status_t RmDir(const char* path);
  status_t Delete(const char* path);
  status_t Rename(const char* from, const char* to);
  status_t Restart(long long offset);
  status_t Noop();
  status_t GetWD(std::string* dir);
  status_t List(DirectoryListener* listener, const char* path);
  status_t NameList(DirectoryEntryNameListener* listener, const char* path);
  status_t Retrieve(const char* remotePath, DataTransferThread* t, long long offset, bool async,
                    thread_id* thread);
  status_t Store(DataTransferThread* t, const char* remotePath, long long offset, bool async,
                 thread_id* thread);
  status_t DataTransfer(Direction d, const char* remotePath, DataTransferThread* t,
                        long long offset, bool async, thread_id* thread);
  status_t Retrieve(const char* remotePath, const char* localPath, long long offset, bool async,
                    thread_id* thread);
  status_t Store(const char* localPath, const char* remotePath, long long offset, bool async,
                 thread_id* thread);
  status_t Abort(AbortResult* result);
  status_t AbortAsync();
  status_t WaitForAbort(AbortResult* result);

  status_t ControlReceiveReply(int* code, bool checkHostType);
  status_t ControlSend(const char* line);
  status_t ControlRawSend(const void* data, size_t size, int flags);
  status_t ControlReceive(std::string* line, bool checkHostType);
  status_t ControlReadByte(char* c);
  static int DecodeReplyCode(const std::string& line, bool* more);
  bool CheckHostType(const std::string& line);
  status_t ControlSynch();
  status_t ControlIP();
  status_t SendSimpleCommand(const char* line);
  status_t SendSimpleCommand(const char* verb, const char* argument);
  status_t StartDataTransfer(const char* command, Direction direction, DataTransferThread* t,
                             long long offset, bool async, thread_id* thread);
  BNetEndpoint* ConnectPassiveMode(const char* command, long long offset);
  BNetEndpoint* ConnectActiveMode(const char* command, long long offset);
  status_t DataListen();
  BNetEndpoint* DataAccept();
  void DataClose();
  static int32 DataSend(BNetEndpoint* endpoint, const void* data, size_t size);
  static int32 DataReceive(BNetEndpoint* endpoint, void* buffer, size_t size);
  status_t TransferSynchronous(DataTransferThread* t);
  status_t TransferAsynchronous(DataTransferThread* t, thread_id* thread);
  static status_t _data_transfer_thread(void* data);

  static const char* Escape(const char* text, std::string* out);
  static const char* Unescape(const char* text, std::string* out);
  const char* Encode(const char* local, std::string* remote) const;
  const char* Decode(const char* remote, std::string* local) const;

  static int32 SendWithTimeout(BNetEndpoint* endpoint, const void* data, size_t size, int flags);
  static int32 ReceiveWithTimeout(BNetEndpoint* endpoint, void* buffer, size_t size, int flags);
  // Asks whether a timed-out send or receive should be tried again.
  static bool TryAgain();

  // Who answers the time-out question. No one sits at this server to answer
  // an alert, so by default the transfer is stopped.
  typedef bool (*TryAgainQuestion)();
  static void SetTryAgainQuestion(TryAgainQuestion question);
  // The time-out of control and data connections (30 seconds).
  static void SetTimeout(bigtime_t timeout);
  static bigtime_t Timeout();

 private:
  class Sequence;
  void CloseControl();
  // A connection whose reply could not be read (gone, hung, garbled) is
  // out of step with its server: it is closed.
  void DropControl();
  status_t Redial();
  status_t Login();
  status_t LoginAgain(TransferMode restore);
  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  std::string fHost;
  int32 fPort = 21;
  std::string fUser;
  std::string fPassword;
  int32 fStatus = 1;
  TransferMode fTransferMode = kTransferASCII;
  bool fReconnectOn421 = true;
  int32 fPassive = 1;
  bool fRFCConform = true;
  uint32 fEncoding = 0xFFFFFFFF;
  HostType fHostType = kOrdinaryHost;
  int32 fVerbose = 0;
  char fReceiveBuffer[256] = {};
  int32 fBufferedCount = 0;
  int32 fReadIndex = 0;
  std::unique_ptr<BNetEndpoint> fControl;
  std::unique_ptr<BNetEndpoint> fListen;
  // Logins in a row answered with 421 again (bounded, so that a server that
  // always answers 421 cannot hold the caller).
  int32 fLoginsFor421 = 0;
  // Logged in once: a dropped connection is dialled again.
  bool fEverLoggedIn = false;
  // Inside a command sequence (a login, a transfer, a rename): its steps
  // never dial, so no step goes to a new session without the ones before.
  int32 fDepth = 0;
};

const char* Decode(unsigned long encoding, const char* remote, std::string* local);
const char* Encode(unsigned long encoding, const char* local, std::string* remote);
const char* ToUTF8(unsigned long encoding, const char* text, std::string* out);
const char* FromUTF8(unsigned long encoding, const char* text, std::string* out);
