// An FTP server played by the test: it accepts control connections on
// loopback one after another and hands each to the test's script, which
// reads the client's command lines and answers as it likes (also wrongly, or
// not at all). Every byte the client sent is kept. Reads give up after a few
// seconds, so a script waiting for a line that never comes cannot hang.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class ScriptedPeer {
 public:
  // A socket listening on a loopback port the system chose; the port to *port.
  static int ListenOnLoopback(int backlog, int* port) {
    int const fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, backlog);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
  }

  class Conn {
   public:
    Conn(ScriptedPeer* peer, int fd) : fPeer(peer), fFd(fd) {}
    // The next command line without its Telnet prefix and CR LF; "" at the
    // end of the connection.
    std::string ReadLine() {
      std::string line;
      for (;;) {
        char c = 0;
        if (!ReadByte(&c)) return "";
        line.push_back(c);
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) break;
      }
      std::string plain;
      for (char c : line)
        if (static_cast<unsigned char>(c) < 240) plain.push_back(c);
      plain.resize(plain.size() - 2);
      return plain;
    }
    void Send(const std::string& text) { send(fFd, text.data(), text.size(), MSG_NOSIGNAL); }
    // Answers one command: checks nothing, returns what came.
    std::string Answer(const std::string& reply) {
      std::string const line = ReadLine();
      Send(reply);
      return line;
    }
    // Greets, takes USER and PASS, and the TYPE A that follows a login.
    void Login() {
      Send("220 scripted\r\n");
      Answer("331 password\r\n");
      Answer("230 in\r\n");
      Answer("200 type\r\n");
    }
    // Opens a passive data port and answers PASV with it, naming the host
    // given (the port is this peer's).
    void Passive(std::string const& host = "127,0,0,1") {
      ReadLine();
      int port = 0;
      fData = ListenOnLoopback(1, &port);
      Send("227 Entering Passive Mode (" + host + "," + std::to_string(port >> 8) + "," +
           std::to_string(port & 255) + ")\r\n");
    }
    // The client's data connection (after Passive).
    int AcceptData() {
      pollfd p = {fData, POLLIN, 0};
      int s = poll(&p, 1, 5000) > 0 ? accept(fData, nullptr, nullptr) : -1;
      close(fData);
      fData = -1;
      return s;
    }
    bool ReadByte(char* c) {
      pollfd p = {fFd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0 || recv(fFd, c, 1, 0) != 1) return false;
      fPeer->Keep(*c);
      return true;
    }
    int Fd() const { return fFd; }

   private:
    ScriptedPeer* fPeer;
    int fFd;
    int fData = -1;
  };

  typedef std::function<void(Conn&, int index)> Script;

  // Serves `connections` control connections with the script.
  explicit ScriptedPeer(Script script, int connections = 1) : fScript(std::move(script)) {
    fListen = ListenOnLoopback(4, &fPort);
    fThread = std::thread([this, connections] {
      for (int i = 0; i < connections; ++i) {
        pollfd p = {fListen, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        int const fd = accept(fListen, nullptr, nullptr);
        if (fd < 0) break;
        Conn conn(this, fd);
        fScript(conn, i);
        close(fd);
      }
    });
  }
  ~ScriptedPeer() {
    Finish();
    close(fListen);
  }
  // Waits for the scripts to end.
  void Finish() {
    if (fThread.joinable()) fThread.join();
  }
  int Port() const { return fPort; }
  std::string Received() {
    std::lock_guard<std::mutex> g(fMutex);
    return fReceived;
  }
  void Keep(char c) {
    std::lock_guard<std::mutex> g(fMutex);
    fReceived.push_back(c);
  }

 private:
  Script fScript;
  int fListen = -1;
  int fPort = 0;
  std::thread fThread;
  std::mutex fMutex;
  std::string fReceived;
};
