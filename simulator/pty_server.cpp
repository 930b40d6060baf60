// The pseudo-terminal the instrument sits behind: the programs open its slave side as a serial
// port; a thread serves the master side, frames requests and answers them through a Device.
#include "pty_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {
struct SpeedEntry {
  speed_t code;
  long baud;
};
constexpr SpeedEntry kSpeeds[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},   {B9600, 9600},
                                  {B19200, 19200},   {B38400, 38400},   {B57600, 57600}, {B115200, 115200},
                                  {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};

long BaudOf(speed_t code) {
  for (const auto& s : kSpeeds)
    if (s.code == code) return s.baud;
  return 0;
}

std::runtime_error Failure(const std::string& what) {
  return std::runtime_error("simulator pseudo-terminal: " + what + ": " + std::strerror(errno));
}

// A frame whose length the function code cannot tell ends when the line falls silent. Modbus
// asks for 3.5 characters; a pseudo-terminal delivers a write in one piece, so a few
// milliseconds are plenty and keep slow machines from splitting a frame.
constexpr auto kSilence = std::chrono::milliseconds(20);
constexpr auto kSettleAgainFor = std::chrono::seconds(2);
constexpr int kSettleAgainEveryMs = 50;
}  // namespace

PtyServer::PtyServer(Device& device, ServerOptions options) : device_(device), options_(options) {
  echo_ = options_.echo;
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) throw Failure("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    close(master_);
    throw Failure("grantpt/unlockpt");
  }
  char name[PATH_MAX];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    close(master_);
    throw Failure("ptsname");
  }
  slave_path_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    close(master_);
    throw Failure("open " + slave_path_);
  }
  // Raw from the start: with the default echo the instrument would hear its own replies before
  // a program has set the line up.
  termios tio{};
  tcgetattr(slave_, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tcsetattr(slave_, TCSANOW, &tio);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    close(slave_);
    close(master_);
    throw Failure("eventfd");
  }
  // A program that set the exclusive mark and ended without clearing it (killed) leaves the port
  // refused to every other ordinary user while we keep the terminal alive: so we watch for the
  // slave side being closed and clear the mark when nobody else has it open any more. Without the
  // watch the simulator still serves; only that clean-up is missing.
  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ >= 0 && inotify_add_watch(watch_, slave_path_.c_str(), IN_CLOSE) < 0) {
    close(watch_);
    watch_ = -1;
  }
  thread_ = std::thread([this] { Serve(); });
}

// Whether a descriptor other than our own keeps the slave side open, in any process we may look
// into. Processes of other users are not readable; they do not count.
bool PtyServer::SlaveHeldElsewhere() const {
  struct stat slave {};
  if (fstat(slave_, &slave) != 0) return false;
  const std::string self = std::to_string(getpid());
  const std::string ours = std::to_string(slave_);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool held = false;
  while (const dirent* p = readdir(proc)) {
    if (p->d_name[0] < '0' || p->d_name[0] > '9') continue;
    const std::string fds = std::string("/proc/") + p->d_name + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) continue;
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.' || (self == p->d_name && ours == e->d_name)) continue;
      struct stat st {};
      if (stat((fds + "/" + e->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == slave.st_rdev) {
        held = true;
        break;
      }
    }
    closedir(dir);
    if (held) break;
  }
  closedir(proc);
  return held;
}

void PtyServer::SettlePeers() {
  std::lock_guard lock(peers_mutex_);
  if (watch_ < 0) return;
  alignas(inotify_event) char buf[4096];
  bool closed = false;
  for (;;) {
    const ssize_t n = read(watch_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    closed = true;  // only closes are watched; the kernel merges repeats, so they are not counted
  }
  const auto now = std::chrono::steady_clock::now();
  if (!closed && now.time_since_epoch().count() >= settle_again_until_) return;
  int exclusive = 0;
  if (ioctl(slave_, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) {
    settle_again_until_ = 0;
  } else if (!SlaveHeldElsewhere()) {
    ioctl(slave_, TIOCNXCL);
    settle_again_until_ = 0;
  } else if (closed) {
    // The close event of a program that is ending can come while its process still lists the
    // port (a killed program, a forked child with a copy of it): look again for a while, or the
    // mark would stay until the next close. A program that really holds the port keeps it.
    settle_again_until_ = (now + kSettleAgainFor).time_since_epoch().count();
  }
}

PtyServer::~PtyServer() {
  Stop();
  if (watch_ >= 0) close(watch_);
  close(wake_);
  close(slave_);
  close(master_);
}

void PtyServer::Stop() {
  if (stopping_.exchange(true)) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
}

LineSettings PtyServer::CurrentLine() const {
  // On the master side tcgetattr reports the slave's terminal settings: what the program set.
  termios tio{};
  LineSettings line;
  if (tcgetattr(master_, &tio) != 0) return line;
  line.baud = BaudOf(cfgetospeed(&tio));
  line.stop_bits = (tio.c_cflag & CSTOPB) ? 2 : 1;
  line.parity.reset();  // cleared by the kernel on a pseudo-terminal: cannot be seen
  if (options_.parity_of_line) line.parity = options_.parity_of_line();
  return line;
}

bool PtyServer::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    timespec ts{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    pollfd pfd{wake_, POLLIN, 0};
    const int r = ppoll(&pfd, 1, &ts, nullptr);
    if (r > 0 || stopping_) return false;
  }
}

void PtyServer::WriteAll(std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size() && !stopping_) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd pfds[2] = {{master_, POLLOUT, 0}, {wake_, POLLIN, 0}};
      poll(pfds, 2, 100);
    } else {
      return;  // the other side is gone; the reply is lost as on a cut line
    }
  }
}

void PtyServer::Answer(const Bytes& frame, std::chrono::steady_clock::time_point received) {
  if (echo_) {
    Bytes echo = frame;
    // The byte in the middle changed: the echo's head still names the request, so only a
    // comparison of every byte finds it.
    if (spoil_echoes_.load() > 0 && !echo.empty()) {
      --spoil_echoes_;
      echo[echo.size() / 2] ^= 0x01;
    }
    WriteAll(echo);
  }
  const Exchange ex = device_.OnFrame(frame, CurrentLine());
  if (!ex.reply) return;
  const std::span<const uint8_t> reply(*ex.reply);
  const size_t first = ex.timing.split_at > 0 && ex.timing.split_at < reply.size() ? ex.timing.split_at : reply.size();
  auto deadline = received + ex.timing.extra_delay + ex.turnaround;
  if (options_.pace_replies && ex.turnaround.count() > 0 && first > 1) {
    // After a turnaround the reply's start can be seen on its own: its first character arrives
    // one character time after the instrument begins, the rest when the whole has crossed.
    if (!WaitUntil(deadline + ex.request_time + ex.char_time)) return;
    WriteAll(reply.first(1));
    if (!WaitUntil(deadline + ex.wire_time)) return;
    WriteAll(reply.subspan(1, first - 1));
  } else {
    if (options_.pace_replies) deadline += ex.wire_time;
    if (!WaitUntil(deadline)) return;
    WriteAll(reply.first(first));
  }
  if (first == reply.size()) return;
  if (!WaitUntil(std::chrono::steady_clock::now() + ex.timing.split_gap)) return;
  WriteAll(reply.subspan(first));
}

void PtyServer::Serve() {
  // Replies are timed to the wire time of the line; the default 50 us timer slack would
  // be a visible share of it at 115200 bit/s.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  Bytes pending;
  auto last_byte = std::chrono::steady_clock::now();
  while (!stopping_) {
    int timeout_ms = -1;
    if (!pending.empty()) {
      const auto waited = std::chrono::steady_clock::now() - last_byte;
      timeout_ms = static_cast<int>(std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(kSilence - waited).count() + 1));
    }
    const bool settle_again = std::chrono::steady_clock::now().time_since_epoch().count() < settle_again_until_;
    if (settle_again && (timeout_ms < 0 || timeout_ms > kSettleAgainEveryMs)) timeout_ms = kSettleAgainEveryMs;
    pollfd pfds[3] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}, {watch_, POLLIN, 0}};
    const int r = poll(pfds, watch_ >= 0 ? 3 : 2, timeout_ms);
    if (stopping_ || (r > 0 && (pfds[1].revents & POLLIN))) return;
    if ((r > 0 && (pfds[2].revents & POLLIN)) || (r == 0 && settle_again)) SettlePeers();
    if (r > 0 && (pfds[0].revents & POLLIN)) {
      uint8_t buf[512];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        pending.insert(pending.end(), buf, buf + n);
        last_byte = std::chrono::steady_clock::now();
      }
    } else if (r > 0 && (pfds[0].revents & (POLLHUP | POLLERR))) {
      // Cannot happen while we hold the slave open; avoid spinning if it does.
      WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
      continue;
    }
    // Cut complete frames off the front; what is left waits for more bytes or the silence.
    while (!pending.empty()) {
      const size_t take = NextFrameLength(pending, std::chrono::steady_clock::now() - last_byte >= kSilence);
      if (take == 0) break;
      Bytes frame(pending.begin(), pending.begin() + static_cast<long>(take));
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(take));
      Answer(frame, last_byte);
    }
  }
}

}  // namespace sim
