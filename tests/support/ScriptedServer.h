// A scripted FTP peer on loopback: one control connection, answered by the
// test's own script on a thread of its own. It shows what real servers do
// not do on request: odd greetings and replies, silence, PASV replies that
// name another host, connections closed in the middle of a transfer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ftptest {

// A socket listening on a kernel-chosen loopback port; *port gets it.
inline int ListenOnLoopback(int* port, int backlog = 1) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(s, backlog);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return s;
}

// A loopback port where nothing listens.
inline int ClosedPort() {
  int port = 0;
  close(ListenOnLoopback(&port));
  return port;
}

class Peer {
 public:
  explicit Peer(int fd) : fd(fd) {}
  ~Peer() {
    if (data >= 0) close(data);
    if (dataListener >= 0) close(dataListener);
  }

  void Send(std::string const& text) { SendAll(fd, text); }
  void Reply(std::string const& line) { Send(line + "\r\n"); }

  // The next command line without its line end; "" when the client closed
  // or nothing came within ten seconds.
  std::string Read() {
    std::string line;
    for (;;) {
      size_t const end = pending.find("\r\n");
      if (end != std::string::npos) {
        line = pending.substr(0, end);
        pending.erase(0, end + 2);
        // Telnet interrupt bytes before ABOR are not part of the command.
        while (!line.empty() && static_cast<unsigned char>(line[0]) == 255) line.erase(0, 2);
        Record(line);
        return line;
      }
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return "";
      char buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return "";
      pending.append(buffer, static_cast<size_t>(n));
    }
  }

  // Answers the usual login and feature questions until `until` (a command
  // prefix) arrives; that command's line is returned.
  std::string LogIn(std::string const& until = "", std::string const& feat = "211 No features") {
    for (;;) {
      std::string const command = Read();
      if (command.empty()) return "";
      if (!until.empty() && command.rfind(until, 0) == 0) return command;
      if (command.rfind("USER", 0) == 0)
        Reply("331 Password required");
      else if (command.rfind("PASS", 0) == 0)
        Reply("230 Logged in");
      else if (command == "PWD")
        Reply("257 \"/\" is the current directory");
      else if (command == "FEAT")
        Send(feat + "\r\n");
      else if (command.rfind("TYPE", 0) == 0)
        Reply("200 Type set");
      else if (command.rfind("REST", 0) == 0)
        Reply("350 Restarting");
      else
        Reply("502 Not implemented");
      if (until.empty() && command.rfind("HELP", 0) == 0) return command;
    }
  }

  // A passive data port on this host; its PASV reply text.
  std::string PassiveReply(std::string const& address = "127,0,0,1") {
    int port = 0;
    dataListener = ListenOnLoopback(&port);
    return "227 Entering Passive Mode (" + address + "," + std::to_string(port / 256) + "," +
           std::to_string(port % 256) + ")";
  }
  bool AcceptData() {
    pollfd p = {dataListener, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    data = accept(dataListener, nullptr, nullptr);
    return data >= 0;
  }
  // Connects to the address of a "PORT h1,h2,h3,h4,p1,p2" command, from
  // another loopback address when one is given.
  bool ConnectData(std::string const& portCommand, char const* from = nullptr) {
    unsigned h[4], p[2];
    if (std::sscanf(portCommand.c_str(), "PORT %u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3],
                    &p[0], &p[1]) != 6)
      return false;
    data = socket(AF_INET, SOCK_STREAM, 0);
    if (from != nullptr) {
      sockaddr_in source = {};
      source.sin_family = AF_INET;
      inet_pton(AF_INET, from, &source.sin_addr);
      if (bind(data, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) return false;
    }
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(h[0] << 24 | h[1] << 16 | h[2] << 8 | h[3]);
    a.sin_port = htons(static_cast<uint16_t>(p[0] * 256 + p[1]));
    return connect(data, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void SendData(std::string const& bytes) { SendAll(data, bytes); }
  void CloseData() {
    if (data >= 0) close(data);
    data = -1;
  }
  void CloseControl() { shutdown(fd, SHUT_RDWR); }

  // Every command line received so far.
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(m);
    return commands;
  }

 private:
  // All of the bytes, or up to the first send that fails.
  static void SendAll(int to, std::string const& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = send(to, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void Record(std::string const& line) {
    std::lock_guard<std::mutex> lock(m);
    commands.push_back(line);
  }

  int fd;
  int data = -1;
  int dataListener = -1;
  std::string pending;
  std::mutex m;
  std::vector<std::string> commands;
};

class ScriptedServer {
 public:
  using Script = std::function<void(Peer&)>;

  // Listens at once; the script runs on the first connection.
  explicit ScriptedServer(Script script) {
    listener = ListenOnLoopback(&port, 4);
    thread = std::thread([this, script] {
      pollfd p = {listener, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return;
      int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      {
        Peer peer(fd);
        script(peer);
        std::lock_guard<std::mutex> lock(m);
        commands = peer.Commands();
      }
      close(fd);
    });
  }
  ~ScriptedServer() { Join(); }

  // Waits for the script to end.
  void Join() {
    if (thread.joinable()) thread.join();
    if (listener >= 0) close(listener);
    listener = -1;
  }
  int Port() const { return port; }
  // The commands the script received (after Join).
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(m);
    return commands;
  }

 private:
  int listener = -1;
  int port = 0;
  std::thread thread;
  std::mutex m;
  std::vector<std::string> commands;
};

}  // namespace ftptest
