// Runs test code as an ordinary user: exclusive opening and permissions mean nothing to root (the
// kernel lets root open a port marked exclusive), so tests of them also run this way.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace kt9m_test {

// The account a test running as root drops to: nobody / nogroup.
inline constexpr uid_t kOrdinaryUid = 65534;
inline constexpr gid_t kOrdinaryGid = 65534;

// Why no ordinary user can be had, empty when one can: a test running as an ordinary user is one
// already; as root it drops to 65534.
std::string OrdinaryUserUnavailable();

// Lets the ordinary user reach `path` (a pseudo-terminal, a working folder and its files): as
// root the path is given to 65534; otherwise it is the user's own already.
void GrantToOrdinaryUser(const std::filesystem::path& path);

struct OrdinaryRun {
  int status = -1;     // what the body returned, 128 + signal when killed, -1 at the deadline
  std::string output;  // what the body put into `out`
};

// Runs `body` in a forked child as the ordinary user, in the current working folder. Keep the body
// to the code under test: the child of a threaded process must not wait for locks held by other
// threads.
OrdinaryRun RunAsOrdinaryUser(const std::function<int(std::string& out)>& body,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

// In a child between fork and exec: drops to the ordinary user when running as root. Only
// async-signal-safe calls; false when the system refused.
bool BecomeOrdinaryUser();

}  // namespace kt9m_test
