// records_bench: the peak memory of the record-file reader that the CSV export and the trend
// share, against the size of the file it reads.
//
// Each case runs in a child process of its own, so its peak resident size (getrusage's maximum)
// is its own; the floor is the peak of a child that reads nothing. Printed per case: the file's
// size, the peak above the floor, and their ratio. The reader holds a line at a time, so the
// export's ratio is about the CSV text it builds (somewhat more than the file) and the trend's
// about its points; a file over the size bound, or /dev/zero in a record file's place, is refused
// at once and its ratio is near 0 however large the file claims to be. The last columns hold the
// same files read whole as text and turned into rows and CSV in memory, for comparison.
//
// Usage: records_bench [full hours of one line a second in the big case, default 4]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "records_csv.h"
#include "trend.h"

namespace fs = std::filesystem;

namespace {

// Peak resident size of a child that runs `work`, in bytes; -1 when the child failed.
long long Peak_of(const std::function<bool()>& work) {
  const pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

// A PV record file of `lines` lines, one a second, five channels with one digit.
void Write_pv_file(const fs::path& path, long lines) {
  std::ofstream out(path, std::ios::binary);
  out << "TIME\tPV 1\tPV 2\tPV 3\tPV 4\tPV 5\t\n";
  char line[128];
  for (long i = 0; i < lines; i++) {
    const long s = i % 86400;
    std::snprintf(line, sizeof line, "%02ld:%02ld:%02ld\t%ld.%ld\t-12.5\t100.0\t32767.0\t%ld\tOK\t\n", s / 3600,
                  s / 60 % 60, s % 60, 200 + i % 50, i % 10, i % 1000);
    out << line;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long hours = argc > 1 ? std::atol(argv[1]) : 4;
  char tmpl[] = "/tmp/kt9m_records_bench_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const fs::path root = tmpl;
  struct Case {
    const char* what;
    fs::path path;
  };
  // All named as the hour's file: the reader knows the kind from the name.
  std::vector<Case> cases;
  const auto add = [&](const char* what, const std::string& hour) {
    const fs::path folder = root / ("case" + std::to_string(cases.size()));
    fs::create_directories(folder);
    cases.push_back({what, folder / ("PV_2024-03-05_" + hour + ".txt")});
  };
  add("one hour", "10");
  Write_pv_file(cases.back().path, 3600);
  add("hours of lines", "11");
  Write_pv_file(cases.back().path, 3600 * hours);
  add("just under the bound", "12");
  Write_pv_file(cases.back().path, static_cast<long>(kRecordFileMaxBytes / 40));
  if (fs::file_size(cases.back().path) > kRecordFileMaxBytes) fs::resize_file(cases.back().path, kRecordFileMaxBytes);
  add("300 MB (sparse)", "13");
  {
    std::ofstream(cases.back().path) << "TIME\tPV 1\tPV 2\tPV 3\tPV 4\tPV 5\t\n";
  }
  fs::resize_file(cases.back().path, 300ull * 1000 * 1000);
  add("/dev/zero", "14");
  fs::create_symlink("/dev/zero", cases.back().path);

  const long long floor = Peak_of([] { return true; });
  std::printf("%-22s %12s %14s %8s %14s %8s %14s %8s\n", "file", "bytes", "export peak", "ratio", "trend peak", "ratio",
              "whole peak", "ratio");
  for (const Case& c : cases) {
    const long long bytes = fs::is_regular_file(c.path) ? static_cast<long long>(fs::file_size(c.path)) : 0;
    const fs::path csv = c.path.parent_path() / "out.csv";
    // Refused files count as done: their cost is what is measured.
    const long long exportPeak = Peak_of([&] {
      int rows = 0;
      std::string reason;
      Export_records_csv({c.path.string()}, csv.string(), &rows, &reason);
      return true;
    });
    const long long trendPeak = Peak_of([&] {
      std::vector<Trend_point> points;
      std::string reason;
      Trend_read_record_file(c.path.string(), &points, &reason);
      return true;
    });
    // For comparison: the files held whole as text, then all rows, then the CSV text.
    const long long wholePeak = Peak_of([&] {
      std::vector<Record_file_text> files;
      std::string reason, text;
      if (Read_record_files({c.path.string()}, &files, &reason)) Records_to_csv(std::move(files), &text, &reason);
      return true;
    });
    const auto ratio = [&](long long peak) {
      char text[32] = "-";
      if (bytes > 0) std::snprintf(text, sizeof text, "%.3f", static_cast<double>(peak - floor) / static_cast<double>(bytes));
      return std::string(text);
    };
    std::printf("%-22s %12lld %14lld %8s %14lld %8s %14lld %8s\n", c.what, bytes, exportPeak - floor,
                ratio(exportPeak).c_str(), trendPeak - floor, ratio(trendPeak).c_str(), wholePeak - floor,
                ratio(wholePeak).c_str());
  }
  fs::remove_all(root);
  return 0;
}
