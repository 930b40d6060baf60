// A throw-away working folder laid out as installed (bin/ beside ui/), entered for one test.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

class WorkFolder {
 public:
  // Copies the real panel files into ui/ unless told not to, and makes bin/ the working folder.
  explicit WorkFolder(bool withPanelFiles = true)
  {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kt9m_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "ui");
    if (withPanelFiles) {
      for (const char* name : {"KT9M.uir", "UART.uir"}) {
        fs::copy_file(fs::path(KT9M_UI_DIR) / name, root_ / "ui" / name);
      }
    }
    previous_ = fs::current_path();
    fs::current_path(root_ / "bin");
  }
  ~WorkFolder()
  {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  bool exists(const std::string& name) const { return std::filesystem::exists(root_ / "bin" / name); }
  std::string read(const std::string& name) const
  {
    std::ifstream in(root_ / "bin" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path root_;
  std::filesystem::path previous_;
};
