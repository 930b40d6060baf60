// Failure reasons shared by the utility library's files.
#pragma once

#include <string>
#include <string_view>

namespace util::detail {
std::string& LastError();                         // this thread's last failure reason
int Fail(int status, std::string reason);         // keeps the reason, returns the status
int FailErrno(std::string_view what, int err);    // -1 with the errno text
// -1, errno EINVAL and "<path>: not a regular file (a FIFO)" for a file of that st_mode.
int RefuseNotRegular(const std::string& path, unsigned mode);
}  // namespace util::detail
