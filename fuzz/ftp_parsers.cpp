// Feeds bytes to the FTP client's parsers of what a server sends: as the
// control connection's replies, read by the requests that interpret them
// (PASV, PWD, SIZE, MDTM, MLST, FEAT and plain replies) until the
// connection ends; and as a directory listing, split into lines as a
// listing is read and parsed as long-listing, DOS style and MLSD lines,
// then sorted.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "file/ftp/FtpLibrary.h"

namespace {

size_t M_Sink = 0;

// Touch every byte of a debug or error line so one running past its end
// is seen.
void Drop(FtpConnectionRecord*, char const* text) { M_Sink += std::strlen(text); }

void Check(bool ok, char const* what) {
  if (!ok) {
    std::fprintf(stderr, "ftp_parsers: %s\n", what);
    std::abort();
  }
}

void CheckList(TextLineList const& list) {
  int n = 0;
  TextLine const* prev = nullptr;
  for (TextLine const* node = list.first; node != nullptr; node = node->next, ++n) {
    Check(node->prev == prev, "line list links");
    M_Sink += std::strlen(node->line);
    prev = node;
  }
  Check(list.last == prev && list.lineCount == n, "line list count");
}

// A socket pair whose far end has sent the input and nothing more; what
// the client sends stays unread in it.
bool Feed(uint8_t const* data, size_t size, int fd[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fd) != 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd[1], data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  shutdown(fd[1], SHUT_WR);
  return true;
}

void Replies(uint8_t const* data, size_t size) {
  int fd[2];
  if (!Feed(data, size, fd)) return;
  FtpLibraryRecord library;
  FtpConnectionRecord c;
  FTPInitLibrary(&library);
  FTPInitConnectionInfo(&library, &c, 4096);
  c.debugHandler = Drop;
  c.errorHandler = Drop;
  c.controlTimeout = 1;
  FTPAllocateHost(&c);
  c.controlReadSocket = c.controlWriteSocket = fd[0];
  c.serverControlAddress.sin_family = AF_INET;
  c.serverControlAddress.sin_addr.s_addr = htonl(0x7F000001);
  InitSReadlineInfo(&c.controlLineReader, fd[0], c.controlLineBuffer, sizeof c.controlLineBuffer, 1,
                    1);
  c.connected = 1;
  for (int i = 0; i < 256 && c.controlReadSocket >= 0; ++i) {
    switch (i % 8) {
      case 0: {
        FtpReply* reply = InitResponse();
        if (GetResponse(&c, reply) == 0) {
          CheckList(reply->lines);
          Check(reply->replyClass >= 0 && reply->replyClass <= 9, "reply class");
        }
        DoneWithResponse(&c, reply);
        break;
      }
      case 1: {
        sockaddr_in address;
        int bogus = 0;
        if (FTPSendPassive(&c, &address, &bogus) == 0)
          Check(address.sin_addr.s_addr == c.serverControlAddress.sin_addr.s_addr,
                "PASV to another host");
        break;
      }
      case 2: {
        char directory[64];
        directory[0] = '\0';
        FTPGetCWD(&c, directory, sizeof directory);
        Check(std::strlen(directory) < sizeof directory, "PWD length");
        break;
      }
      case 3: {
        long long bytes;
        c.canSize = 1;
        c.currentTypeCode = 'I';
        FTPFileSize(&c, "f", &bytes, 'I');
        break;
      }
      case 4: {
        time_t when;
        c.canMdtm = 1;
        FTPFileModificationTime(&c, "f", &when);
        break;
      }
      case 5: {
        MlstFactSet item;
        c.canMlst = 1;
        c.mlstOptsDone = 1;
        if (FTPMListOneFile(&c, "f", &item) == 0)
          Check(std::strlen(item.name) < sizeof item.name, "MLST name");
        break;
      }
      case 6:
        c.canFeat = 1;
        c.canHelpSite = 1;
        FTPQueryFeatures(&c);
        break;
      default: FTPCmd(&c, "NOOP"); break;
    }
    CheckList(c.lastReplyLines);
    Check(std::strlen(c.lastReplyText) < sizeof c.lastReplyText, "last reply text");
    // The server's side takes the commands, so a command never waits for
    // room.
    char sent[4096];
    while (recv(fd[1], sent, sizeof sent, MSG_DONTWAIT) > 0) {
    }
  }
  FTPShutdownHost(&c);
  close(fd[1]);
}

void Listing(uint8_t const* data, size_t size) {
  int fd[2];
  if (!Feed(data, size, fd)) return;
  SocketLineReader reader;
  char buffer[768];
  TextLineList lines;
  InitLineList(&lines);
  if (InitSReadlineInfo(&reader, fd[0], buffer, sizeof buffer, 1, 1) == 0) {
    char line[512];
    for (int n; (n = SReadline(&reader, line, sizeof line)) > 0;) {
      if (line[n - 1] == '\n') line[--n] = '\0';
      AddLine(&lines, line);
      MlstFactSet item;
      if (UnMlsT(nullptr, line, &item) == 0)
        Check(std::strlen(item.name) < sizeof item.name, "fact line name");
      UnMDTMDate(line);
    }
    DisposeSReadlineInfo(&reader);
  }
  CheckList(lines);
  for (int parser = 0; parser < 3; ++parser) {
    RemoteFileList list;
    int const n = parser == 0   ? UnLslR(nullptr, &list, &lines, kServerTypeUnknown)
                  : parser == 1 ? UnLslR(nullptr, &list, &lines, kServerTypeMicrosoftFTP)
                                : UnMlsD(nullptr, &list, &lines);
    Check(n == -1 || n == list.entryCount, "entry count");
    for (int key : {'n', 't', 's', 'b'})
      for (int order : {'a', 'd'}) SortFileInfoList(&list, key, order);
    int count = 0;
    for (RemoteFileEntry* e = list.first; e != nullptr; e = e->next, ++count)
      M_Sink += std::strlen(e->relativeName);
    Check(count == list.entryCount, "sorted list count");
    DisposeFileInfoListContents(&list);
  }
  DisposeLineListContents(&lines);
  close(fd[0]);
  close(fd[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  if (size > 65536) return 0;  // what a socket pair holds unread
  Replies(data, size);
  Listing(data, size);
  return 0;
}
