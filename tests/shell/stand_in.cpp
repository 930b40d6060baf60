// Stands in for a program another one starts (the scanner, the file browser): records that it
// ran, with its arguments, in "<name>.ran" in the working folder.
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const char* slash = std::strrchr(argv[0], '/');
  std::string name = slash ? slash + 1 : argv[0];
  std::string tmp = name + ".ran.tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return 1;
  for (int i = 1; i < argc; i++) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  // Renamed whole, so a waiting test never reads a half-written record.
  return std::rename(tmp.c_str(), (name + ".ran").c_str()) == 0 ? 0 : 1;
}
