// A headless configurator installation (bin/ and ui/) on the simulator's pseudo-terminal, with
// the real panel loaded and the port open, and small readers of what the user sees.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "configurator_fixture.h"

namespace read_all_test {

// Control IDs by page, as the panel file and the registry have them.
namespace main_ids {
constexpr int kProgress = 18;
constexpr int kPv[5] = {13, 10, 9, 8, 7};
}  // namespace main_ids
namespace page0 {
constexpr int kPvOffset[5] = {27, 25, 24, 21, 20};
constexpr int kChNo = 3, kScanTime = 2, kLock = 14;
constexpr int kA1Fu = 36, kA1Md = 39, kA1Hy = 38, kA2Fu = 19, kA2Md = 26, kA2Hy = 22;
constexpr int kA1Set[5] = {28, 23, 15, 9, 8};
constexpr int kA2Set[5] = {10, 7, 6, 5, 4};
constexpr int kAddr = 13, kBaud = 12, kRtu = 11;
}  // namespace page0
namespace page1 {
constexpr int kType[5] = {40, 35, 34, 33, 32};
constexpr int kUnit[5] = {30, 29, 28, 26, 25};
constexpr int kDp[5] = {42, 36, 31, 24, 22};
constexpr int kLinLo[5] = {11, 10, 8, 6, 4};
constexpr int kLinHi[5] = {9, 7, 5, 3, 2};
constexpr int kCut[5] = {41, 39, 37, 27, 21};
constexpr int kRsp[5] = {38, 23, 19, 15, 12};
}  // namespace page1
namespace page2 {
constexpr int kWelcome = 12, kFollow = 13, kLed8 = 11, kNHiNLo = 14;
constexpr int kI2c[4] = {7, 10, 9, 8};
}  // namespace page2

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& text);

double Num(int panel, int id);
int Int(int panel, int id);
int Index(int panel, int id);
int Count(int panel, int id);
std::string ItemLabel(int panel, int id, int index);
int ItemValue(int panel, int id, int index);
int Attr(int panel, int id, int attribute);
double AttrD(int panel, int id, int attribute);
std::string LabelText(int panel, int id);

class Configurator : public kt9m_test::ConfiguratorTest {
 protected:
  void SetUp() override;
  // The read-all report without its date and time line.
  static std::string ReportWithoutDate(const std::string& report);
};

}  // namespace read_all_test
