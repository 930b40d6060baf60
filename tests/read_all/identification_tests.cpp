// Identification through register 0x1F00, and the register names and unit labels.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "globals.h"
#include "handles_kt9m.h"
#include "identification.h"
#include "read_all_fixture.h"
#include "register_map.h"
#include "ui.h"

using namespace read_all_test;

namespace {

// This is the menu bar item whose name shows the firmware version; FwMenuText reads it back.
constexpr int kFwItem = 16;

std::string FwMenuText() {
  char text[256] = "";
  GetMenuBarAttribute(gvMenu, kFwItem, ATTR_ITEM_NAME, text);
  return text;
}

// Each case pairs one identification word with what the panel should show after reading it.
// Options splits reg: its high byte is the hardware code and its low byte the firmware.
struct Id_case {
  int reg;
  int result;
  const char* menu;
  int baudItems;
  int optionVisible;
  const char* file;
};

// Among the 0x61 codes, only firmware 0x03 keeps a fifth baud item, and only 0x05 and 0x1A show
// the N.Hi/N.Lo option. Hardware 0x62 gets -1 and also leaves five items.
const Id_case kIdCases[] = {
    {0x6105, 1, "V05", 4, 1,
     "Mcode is KT9M\nMcode address:0x1F00\nMcode:0x6105\nKT9M HW Code:0x61\nKT9M FW Version:0x05\n"},
    {0x6104, 1, "V04", 4, 0,
     "Mcode is KT9M\nMcode address:0x1F00\nMcode:0x6104\nKT9M HW Code:0x61\nKT9M FW Version:0x04\n"},
    {0x6103, 1, "V03", 5, 0,
     "Mcode is KT9M\nMcode address:0x1F00\nMcode:0x6103\nKT9M HW Code:0x61\nKT9M FW Version:0x03\n"},
    {0x611A, 1, "V1A", 4, 1,
     "Mcode is KT9M\nMcode address:0x1F00\nMcode:0x611A\nKT9M HW Code:0x61\nKT9M FW Version:0x1A\n"},
    // Another instrument: only gvHW and the file change.
    {0x6205, -1, "V--", 5, 0, "Mcode is not KT9M\nMcode address:0x1F00\nMcode:0x6205\n"},
};

// Lets gtest print a failing case by its register in hex rather than as raw bytes.
void PrintTo(const Id_case& c, std::ostream* os) { *os << "register 0x" << std::hex << c.reg; }

class ReadAllIdentification : public Configurator, public ::testing::WithParamInterface<Id_case> {
 protected:
  // The simulated instrument answers with the case's word: 0x6105 gives hardware 0x61 and firmware
  // 0x05.
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o;
    o.config.hardware = GetParam().reg >> 8;
    o.config.firmware = GetParam().reg & 0xFF;
    return o;
  }
};

}  // namespace

TEST_P(ReadAllIdentification, AdaptsThePanelToTheFirmware) {
  const Id_case& c = GetParam();
  // No case carries 0x33, so for the refused code the check below shows that gvFW was left as it
  // was.
  gvFW = 0x33;  // as the link settings file gave it
  gvHW = 0;
  // Twice: the BAUD ring loses its item once, and the second answer changes nothing more.
  for (int call = 1; call <= 2; call++) {
    SCOPED_TRACE("call " + std::to_string(call));
    EXPECT_EQ(Read_KT9M_HW_FW(), c.result);
    EXPECT_EQ(gvHW, c.reg >> 8);
    EXPECT_EQ(gvFW, c.result == 1 ? (c.reg & 0xFF) : 0x33);
    EXPECT_EQ(FwMenuText(), c.menu);
    EXPECT_EQ(Count(gvPage1, page0::kBaud), c.baudItems);
    EXPECT_EQ(ItemLabel(gvPage1, page0::kBaud, 3), "57600");
    EXPECT_EQ(ItemLabel(gvPage1, page0::kBaud, 4), c.baudItems == 5 ? "115200" : "<none>");
    EXPECT_EQ(Attr(gvPage3, page2::kNHiNLo, ATTR_VISIBLE), c.optionVisible);
    EXPECT_EQ(ReadFile(MCODE_INFO_FILE), c.file);
  }
  // Each of the two calls sends one request: a function 3 read of one register at 0x1F00.
  ASSERT_EQ(log().Size(), 2u);
  EXPECT_EQ(log().Entries()[0].request->address, 0x1F00);
  EXPECT_EQ(log().Entries()[0].request->value, 1);
  EXPECT_EQ(log().Entries()[0].request->function, 3);
}

INSTANTIATE_TEST_SUITE_P(Codes, ReadAllIdentification, ::testing::ValuesIn(kIdCases),
                         [](const auto& info) {
                           char name[16];
                           // Each instance is named after its register, for example x6105.
                           std::snprintf(name, sizeof name, "x%04X", info.param.reg);
                           return std::string(name);
                         });

class ReadAllSilent : public Configurator {};

TEST_F(ReadAllSilent, ASilentInstrumentChangesNothing) {
  // The first read writes the info file and sets the menu to V05, so the silent read that follows
  // has something to leave unchanged.
  ASSERT_EQ(Read_KT9M_HW_FW(), 1);
  const std::string before = ReadFile(MCODE_INFO_FILE);
  ASSERT_FALSE(before.empty());
  // These are values no answer would produce, so they show that the failed read sets neither.
  gvHW = 0x11;
  gvFW = 0x22;
  faults().SetUnplugged(true);
  EXPECT_EQ(Read_KT9M_HW_FW(), 0);
  EXPECT_EQ(gvHW, 0x11);
  EXPECT_EQ(gvFW, 0x22);
  EXPECT_EQ(ReadFile(MCODE_INFO_FILE), before);
  EXPECT_EQ(FwMenuText(), "V05");
}

TEST_F(ReadAllSilent, AnInfoFileThatCannotBeCreatedChangesNothingElse) {
  // A directory at the file's path makes creating the file fail. Identification still returns 1
  // and applies firmware 5 to the menu and the option.
  std::filesystem::create_directory(MCODE_INFO_FILE);
  EXPECT_EQ(Read_KT9M_HW_FW(), 1);
  EXPECT_EQ(gvFW, 5);
  EXPECT_EQ(FwMenuText(), "V05");
  EXPECT_EQ(Attr(gvPage3, page2::kNHiNLo, ATTR_VISIBLE), 1);
}

class ReadAllNames : public Configurator {};

TEST_F(ReadAllNames, NamedAddressesGiveTheirReportNames) {
  struct Case {
    int address;
    const char* name;
  } cases[] = {
      {0, "LED Flag"},
      {1, "CH 1 PV"},
      {10, "CH 5 PV offset"},
      {15, "AL1 of CH 5 Set point"},
      {16, "AL2 of CH 1 Set point"},
      {23, "AL1 HY"},
      {27, "Alarm timer unit"},
      {33, "Some function lock"},
      {34, "Input type of Ch 01"},
      {43, "Input unit of Ch 05"},
      {46, "Dot point of Ch 03"},
      {49, "Linear Low of Ch 01"},
      {58, "Linear High of Ch 05"},
      {59, "Linear CUT Ch 01"},
      {64, "The right side LED 8"},
      {0x1100, "Welcome type display select"},
      {0x1101, "Alarm just follow CH1"},
      {0x1102, "Alarm N.Hi\xA1\x42N.Lo show on ALFU"},
      {0x1700, "I2C communication flag (read only)"},
      {0x1703, "I2C ADC data get Filt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    char text[PARA_NAME_SIZE];
    // Filling the buffer with 'x' makes STREQ fail unless the name's terminator is written.
    std::memset(text, 'x', sizeof text);
    address_search_Paras_name(c.address, text);
    EXPECT_STREQ(text, c.name);
  }
  char text[PARA_NAME_SIZE];
  address_search_Paras_name(0x1102, text);
  // The whole 29-byte name of 0x1102, including its two non-ASCII bytes, is written.
  EXPECT_EQ(std::strlen(text), 29u);
  // Named addresses raise no popup.
  EXPECT_TRUE(driver_->popups().empty());
}

TEST_F(ReadAllNames, AddressesWithoutANameShowTheErrorAndLeaveTheBuffer) {
  // Most of these sit just outside a named block: 65 after 64, 0x10FF and 0x1103 around 0x1100 to
  // 0x1102, and 0x16FF and 0x1704 around 0x1700 to 0x1703. The list also includes -1, 0x1005 and
  // 0x1F00.
  for (int address : {-1, 65, 0x10FF, 0x1005, 0x1103, 0x16FF, 0x1704, 0x1F00}) {
    SCOPED_TRACE(address);
    driver_->clearPopups();
    char text[PARA_NAME_SIZE] = "untouched";
    address_search_Paras_name(address, text);
    EXPECT_STREQ(text, "untouched");
    ASSERT_EQ(driver_->popups().size(), 1u);
    // The title ends in a space and is matched exactly.
    EXPECT_EQ(driver_->popups()[0].title, "address_search_Paras_name() ");
    EXPECT_EQ(driver_->popups()[0].message, "address error");
  }
}

TEST(ReadAllUnitLabel, EveryCodeHasItsLabel) {
  // Codes 0 and 8 give an empty label and code 7 a single space. Codes outside 0 to 8 also give an
  // empty label.
  const char* expected[] = {"", "°C", "°F", "%", "RH", "%RH", "ppm", " ", ""};
  for (int code = 0; code <= 8; code++) EXPECT_STREQ(Unit_label(code), expected[code]) << code;
  EXPECT_STREQ(Unit_label(-1), "");
  EXPECT_STREQ(Unit_label(65535), "");
}
