// A program for the launch tests: records that it ran, in which session, and with which arguments.
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string text = getsid(0) == getpid() ? "own session\n" : "starter's session\n";
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "\n";
  // Written under another name and renamed, so the test never sees half a record.
  const std::string name = argc > 1 && std::string(argv[0]).find("xdg-open") != std::string::npos ? "opened.txt" : "launched.txt";
  FILE* f = std::fopen((name + ".part").c_str(), "w");
  if (f == nullptr) return 1;
  std::fputs(text.c_str(), f);
  std::fclose(f);
  return std::rename((name + ".part").c_str(), name.c_str()) == 0 ? 0 : 1;
}
