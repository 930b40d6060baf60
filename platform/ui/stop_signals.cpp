// Ending the loop on SIGTERM, SIGINT and SIGHUP: a self-pipe from the signal handler into the view.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "stop_signals.h"
#include "ui.h"

namespace {

// Read end and write end of the self-pipe; -1 until the signals are caught.
int gStopPipe[2] = {-1, -1};
// The signal that ended the loop, 0 while none did. Set on the loop's side, never in the handler.
int gStopSignal = 0;

constexpr std::array<int, 3> kStopSignals{SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe work here: the signal number goes into the pipe, and the loop reads it.
extern "C" void On_stop_signal(int signal)
{
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = write(gStopPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

namespace ui {

int CatchStopSignals()
{
  if (gStopPipe[0] >= 0) return gStopPipe[0];
  if (pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gStopPipe[0] = gStopPipe[1] = -1;
    return -1;
  }
  struct sigaction action {};
  action.sa_handler = On_stop_signal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes of the serial layer wait again by themselves.
  action.sa_flags = SA_RESTART;
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
  return gStopPipe[0];
}

int TakeStopSignal()
{
  if (gStopPipe[0] < 0) return 0;
  unsigned char byte = 0;
  int taken = 0;
  while (read(gStopPipe[0], &byte, 1) == 1) taken = byte;  // a repeated signal asks the same
  if (taken == 0 || gStopSignal != 0) return 0;
  gStopSignal = taken;
  // The loop ends as if the program had asked, and no popup waits for an answer any more: a
  // question is answered No, so nothing is written to the instrument on the way out.
  QuitUserInterface(128 + taken);
  return taken;
}

void ForgetStopSignals()
{
  gStopSignal = 0;
  if (gStopPipe[0] < 0) return;
  for (int signal : kStopSignals) ::signal(signal, SIG_DFL);
  close(gStopPipe[0]);
  close(gStopPipe[1]);
  gStopPipe[0] = gStopPipe[1] = -1;
}

}  // namespace ui

int GetStopSignal(void) { return gStopSignal; }
