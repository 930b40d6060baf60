// Network parts for tests of network links, all on 127.0.0.1: a listener that accepts, one that
// never completes a connect (its backlog is full), and a serial device server in raw TCP mode that
// relays a connection to a terminal (the simulator's pseudo-terminal).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kt9m_test {

// A socket listening on 127.0.0.1: the given port, or one the system picks (0).
inline int ListenLoopback(int port, int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  return fd;
}

inline int PortOf(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// A port on 127.0.0.1 where nothing listens: a connect is refused.
inline int RefusingPort() {
  const int fd = ListenLoopback(0, 1);
  const int port = PortOf(fd);
  close(fd);
  return port;
}

// Accepts connections and keeps them open, saying nothing: a connect succeeds at once.
class QuietListener {
 public:
  QuietListener() : fd_(ListenLoopback(0, 16)) {}
  ~QuietListener() { close(fd_); }
  QuietListener(const QuietListener&) = delete;
  QuietListener& operator=(const QuietListener&) = delete;
  int port() const { return PortOf(fd_); }

 private:
  int fd_;
};

// A listener whose queue of connections is full and which never accepts: the kernel drops every
// further connect request, so a connect to it never completes (the loopback stand-in for a server
// that does not answer).
class DeadListener {
 public:
  DeadListener() : fd_(ListenLoopback(0, 0)) {
    filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port()));
    if (connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("filler connect failed");
  }
  ~DeadListener() {
    close(filler_);
    close(fd_);
  }
  DeadListener(const DeadListener&) = delete;
  DeadListener& operator=(const DeadListener&) = delete;
  int port() const { return PortOf(fd_); }

 private:
  int fd_;
  int filler_ = -1;
};

// How many sockets of this machine are now waiting for their connect to one of `ports` on
// 127.0.0.1 to be answered (state SYN_SENT in /proc/net/tcp).
inline int ConnectsPending(const std::set<int>& ports) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // header
  int count = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const std::size_t colon = remote.find(':');
    if (colon == std::string::npos || state != "02") continue;
    if (remote.substr(0, colon) != "0100007F") continue;
    if (ports.count(std::stoi(remote.substr(colon + 1), nullptr, 16)) != 0) count++;
  }
  return count;
}

// A serial device server in raw TCP mode: accepts one connection at a time on 127.0.0.1 and
// relays its bytes to and from a terminal set to 9600 8N1 raw. Drop() closes the connection and
// stops listening (connects are refused), as a server that restarts; Resume() listens again on
// the same port.
class TcpRelay {
 public:
  explicit TcpRelay(const std::string& device) {
    tty_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty_ < 0) throw std::runtime_error("cannot open " + device);
    termios t{};
    tcgetattr(tty_, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(tty_, TCSANOW, &t);
    if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    listen_ = ListenLoopback(0, 4);
    port_ = PortOf(listen_);
    thread_ = std::thread([this] { Run(); });
  }
  ~TcpRelay() {
    Command('q');
    thread_.join();
    for (int fd : {listen_, conn_, tty_, wake_[0], wake_[1]})
      if (fd >= 0) close(fd);
  }
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  int port() const { return port_; }
  int accepted() const { return accepted_; }
  void Drop() { Command('d'); }
  void Resume() { Command('r'); }

 private:
  // Hands a command to the relay's thread and waits until it has been carried out.
  void Command(char c) {
    std::unique_lock<std::mutex> lock(mutex_);
    const unsigned long target = done_ + 1;
    if (write(wake_[1], &c, 1) != 1) return;
    cv_.wait(lock, [&] { return done_ >= target; });
  }
  void Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    done_++;
    cv_.notify_all();
  }
  void CloseConn() {
    if (conn_ < 0) return;
    shutdown(conn_, SHUT_RDWR);
    close(conn_);
    conn_ = -1;
    tcflush(tty_, TCIOFLUSH);
  }
  void Run() {
    char buffer[512];
    for (;;) {
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
      if (listen_ >= 0) fds.push_back({listen_, POLLIN, 0});
      if (conn_ >= 0) {
        fds.push_back({conn_, POLLIN, 0});
        fds.push_back({tty_, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      for (const pollfd& p : fds) {
        if (p.revents == 0) continue;
        if (p.fd == wake_[0]) {
          char c = 0;
          if (read(wake_[0], &c, 1) != 1) continue;
          if (c == 'q') {
            Done();
            return;
          }
          if (c == 'd') {
            CloseConn();
            close(listen_);
            listen_ = -1;
          } else if (c == 'r' && listen_ < 0) {
            listen_ = ListenLoopback(port_, 4);
          }
          Done();
          break;  // the set of sockets changed
        }
        if (p.fd == listen_) {
          const int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
          if (c < 0) continue;
          CloseConn();  // a client that reconnects has given up its old connection
          conn_ = c;
          accepted_++;
          break;
        }
        if (p.fd == conn_) {
          const ssize_t n = read(conn_, buffer, sizeof buffer);
          if (n <= 0) {
            CloseConn();
            break;
          }
          if (write(tty_, buffer, static_cast<size_t>(n)) != n) continue;
        } else if (p.fd == tty_) {
          const ssize_t n = read(tty_, buffer, sizeof buffer);
          if (n > 0 && conn_ >= 0 && send(conn_, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) continue;
        }
      }
    }
  }

  int tty_ = -1;
  int listen_ = -1;
  int conn_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  unsigned long done_ = 0;
};

}  // namespace kt9m_test
