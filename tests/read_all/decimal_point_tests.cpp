// Decimal points: conversions, moving one channel's decimal point, and the effects of one value.
#include <gtest/gtest.h>

#include <string>

#include "decimal_point.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "identification.h"
#include "read_all_fixture.h"
#include "ui.h"

using namespace read_all_test;

// Reg_to_shown reads the register as a signed 16-bit integer and divides it by ten to the power
// dp. 0xFFFB is -5, so dp 1 gives -0.5 and dp 3 gives -0.005. Dp 7 and -1 leave -5 unscaled, and
// 0x18000 shows as -32768 because only the low 16 bits count.
TEST(ReadAllConversions, RegistersAndShownValuesBothWays) {
  struct Case {
    int reg;
    int dp;
    float shown;
  } cases[] = {
      {0xFFFB, 1, -0.5f}, {0xFFFB, 0, -5.0f},   {0xFFFB, 2, -0.05f}, {0xFFFB, 3, -0.005f},
      {0xFFFB, 7, -5.0f}, {0xFFFB, -1, -5.0f},  {123, 2, 1.23f},     {7, 1, 0.7f},
      {0x7FFF, 0, 32767}, {0x8000, 0, -32768},  {0x18000, 0, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("reg " + std::to_string(c.reg) + " dp " + std::to_string(c.dp));
    EXPECT_FLOAT_EQ(Reg_to_shown(c.reg, c.dp), c.shown);
    // Shown_to_reg returns a signed int (-5 for -0.05 at dp 2, as checked below), so both sides
    // are masked to 16 bits before they are compared.
    EXPECT_EQ(Shown_to_reg(c.shown, c.dp) & 0xFFFF, c.reg & 0xFFFF);
  }
  EXPECT_EQ(Shown_to_reg(-0.05f, 2), -5);
  EXPECT_EQ(Shown_to_reg(0.7f, 1), 7);
  // Dp 4 scales by 1, as the out-of-range 7 and -1 do above.
  EXPECT_FLOAT_EQ(DP_scale(4), 1.0f);
}

class ReadAllDecimalPoint : public Configurator {};

TEST_F(ReadAllDecimalPoint, MovingOneChannelKeepsItsRegisterIntegers) {
  // Channel 3's five controls: PV offset, A1, A2 set values on page 0, linear low/high on page 1.
  const int panels[5] = {gvPage1, gvPage1, gvPage1, gvPage2, gvPage2};
  // Index 2 is channel 3, while change_one_CH_DP_Precision takes the channel number 3: these
  // arrays are zero-based and channel numbers are one-based.
  const int ids[5] = {page0::kPvOffset[2], page0::kA1Set[2], page0::kA2Set[2], page1::kLinLo[2], page1::kLinHi[2]};
  const double start[5] = {12.3, -0.7, 3276.7, 0.1, -12.3};
  // Every control starts at one decimal, so its register integer is the start value times ten:
  // 12.3 is 123 and 3276.7 is 32767.
  for (int i = 0; i < 5; i++) {
    SetCtrlAttribute(panels[i], ids[i], ATTR_PRECISION, 1);
    SetCtrlVal(panels[i], ids[i], start[i]);
  }
  // Channel 2's PV offset is a bystander, checked after the calls for channels that do not exist.
  SetCtrlAttribute(gvPage1, page0::kPvOffset[1], ATTR_PRECISION, 1);
  SetCtrlVal(gvPage1, page0::kPvOffset[1], 4.5);

  // Each step rescales from the previous dp, not from 1, so any drift would build up. The PV
  // offset's 123 reads 1.23, then 123, 0.123, 12.3 and 1.23 again.
  for (int dp : {2, 0, 3, 1, 2}) {
    SCOPED_TRACE("dp " + std::to_string(dp));
    change_one_CH_DP_Precision(dp, 3);
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(Attr(panels[i], ids[i], ATTR_PRECISION), dp);
      float shown = (float)Num(panels[i], ids[i]);
      EXPECT_EQ(Shown_to_reg(shown, dp), Shown_to_reg((float)start[i], 1)) << "control " << ids[i];
    }
  }
  // After the last step (dp 2), the integer 123 reads 1.23.
  EXPECT_NEAR(Num(gvPage1, page0::kPvOffset[2]), 1.23, 1e-6);
  // Other channels and channels that do not exist change nothing.
  change_one_CH_DP_Precision(3, 0);
  change_one_CH_DP_Precision(3, 6);
  EXPECT_EQ(Attr(gvPage1, page0::kPvOffset[1], ATTR_PRECISION), 1);
  EXPECT_DOUBLE_EQ(Num(gvPage1, page0::kPvOffset[1]), 4.5);
  // Channel 3 still holds the precision 2 from the loop's last step after the calls for channels 0
  // and 6.
  EXPECT_EQ(Attr(gvPage1, page0::kPvOffset[2], ATTR_PRECISION), 2);
}

TEST_F(ReadAllDecimalPoint, ChannelCountDimsThePvDisplaysAbove) {
  for (int count : {3, 0, 5, 7, 1}) {
    SCOPED_TRACE(count);
    Paras_single_W_change_Attribute(28, count);
    // Count 3 dims kPv[3] and kPv[4]. Count 0 dims all five, and 7 dims none.
    for (int i = 0; i < 5; i++) EXPECT_EQ(Attr(gvPanel, main_ids::kPv[i], ATTR_DIMMED), i + 1 > count ? 1 : 0) << i + 1;
  }
}

TEST_F(ReadAllDecimalPoint, InputTypeSetsItsChannelsControls) {
  struct Case {
    const char* what;
    int type;
    int unit;
    int rspDimmed;
    int linearDimmed;
    int frame;
  } cases[] = {
      {"RSP input type", 6, 0, 0, 0, 0xECE9D8},
      {"linear", 5, 6, 1, 0, 0xECE9D8},
      {"temperature without a temperature unit", 3, 0, 1, 1, 0xFF0000},
      {"temperature in percent", 0, 3, 1, 1, 0xFF0000},
      {"temperature in °F", 3, 2, 1, 1, 0xECE9D8},
      {"temperature in °C", 4, 1, 1, 1, 0xECE9D8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The unit is set before the type is written because, for the same type, the frame colour
    // checked below changes with the unit (type 3 with unit 0 or unit 2).
    SetCtrlVal(gvPage2, page1::kUnit[1], c.unit);
    Paras_single_W_change_Attribute(35, c.type);  // channel 2
    EXPECT_EQ(Attr(gvPage2, page1::kRsp[1], ATTR_DIMMED), c.rspDimmed);
    EXPECT_EQ(Attr(gvPage2, page1::kLinLo[1], ATTR_DIMMED), c.linearDimmed);
    EXPECT_EQ(Attr(gvPage2, page1::kLinHi[1], ATTR_DIMMED), c.linearDimmed);
    EXPECT_EQ(Attr(gvPage2, page1::kUnit[1], ATTR_FRAME_COLOR), c.frame);
    // Channel 1 is not touched.
    EXPECT_EQ(Attr(gvPage2, page1::kUnit[0], ATTR_FRAME_COLOR), Attr(gvPage2, page1::kUnit[2], ATTR_FRAME_COLOR));
  }
}

TEST_F(ReadAllDecimalPoint, DecimalPointAndDeviceIdTakeEffect) {
  // At precision 0 the register integer is 250. Moving channel 5's decimal point to 2 keeps that
  // integer, so the control shows 2.5.
  SetCtrlAttribute(gvPage2, page1::kLinHi[4], ATTR_PRECISION, 0);
  SetCtrlVal(gvPage2, page1::kLinHi[4], 250.0);
  Paras_single_W_change_Attribute(48, 2);
  EXPECT_EQ(Attr(gvPage2, page1::kLinHi[4], ATTR_PRECISION), 2);
  EXPECT_NEAR(Num(gvPage2, page1::kLinHi[4]), 2.5, 1e-6);
  Paras_single_W_change_Attribute(30, 7);
  EXPECT_EQ(gvID, 7);
  // Writing register 29 must leave gvID as register 30 set it.
  Paras_single_W_change_Attribute(29, 3);  // no dependent controls
  EXPECT_EQ(gvID, 7);
}

TEST_F(ReadAllDecimalPoint, NHiNLoOptionAddsItsItemsOnceAndRemovesThem) {
  for (int round = 1; round <= 2; round++) {
    SCOPED_TRACE("value 1, round " + std::to_string(round));
    // Round 2 repeats the write to show that the items are not added a second time and that the
    // choice made in round 1 survives.
    Paras_single_W_change_Attribute(0x1102, 1);
    for (int ring : {page0::kA1Fu, page0::kA2Fu}) {
      ASSERT_EQ(Count(gvPage1, ring), 5);
      EXPECT_EQ(ItemLabel(gvPage1, ring, 3), "N.Hi");
      EXPECT_EQ(ItemValue(gvPage1, ring, 3), 3);
      EXPECT_EQ(ItemLabel(gvPage1, ring, 4), "N.Lo");
      EXPECT_EQ(ItemValue(gvPage1, ring, 4), 4);
    }
    if (round == 1) SetCtrlIndex(gvPage1, page0::kA1Fu, 4);
  }
  EXPECT_EQ(Index(gvPage1, page0::kA1Fu), 4) << "an option already on keeps the choice";
  SetCtrlIndex(gvPage1, page0::kA2Fu, 3);
  // Turning the option off removes indices 3 and 4. Both rings had one of those chosen, so each
  // falls back to index 0.
  Paras_single_W_change_Attribute(0x1102, 0);
  for (int ring : {page0::kA1Fu, page0::kA2Fu}) {
    SCOPED_TRACE(ring);
    EXPECT_EQ(Count(gvPage1, ring), 3);
    EXPECT_EQ(ItemLabel(gvPage1, ring, 2), "Lo");
    EXPECT_EQ(Index(gvPage1, ring), 0);
  }
}

TEST_F(ReadAllDecimalPoint, LinkCodesReopenThePortWithBothRings) {
  // The instrument moves to 19200 8E1; the rings show the new codes.
  instrument().Poke(0x1F, 1);
  instrument().Poke(0x20, 3);
  SetCtrlIndex(gvPage1, page0::kBaud, 1);
  SetCtrlIndex(gvPage1, page0::kRtu, 3);
  Paras_single_W_change_Attribute(31, 1);
  EXPECT_EQ(gvBaud, 1);
  EXPECT_EQ(gvRTU, 3);
  EXPECT_EQ(session().simulator().CurrentLine().baud, 19200);
  log().Clear();
  // The identification read goes out as one exchange on a 19200 line, so the reopened port carries
  // it.
  EXPECT_EQ(Read_KT9M_HW_FW(), 1) << "the instrument answers at its new settings";
  ASSERT_EQ(log().Size(), 1u);
  EXPECT_EQ(log().Entries()[0].line.baud, 19200);
  // Register 32 alone also reads the baud ring.
  instrument().Poke(0x1F, 3);
  instrument().Poke(0x20, 0);
  SetCtrlIndex(gvPage1, page0::kBaud, 3);
  SetCtrlIndex(gvPage1, page0::kRtu, 0);
  // Index 3 of the baud ring opens the port at 57600.
  Paras_single_W_change_Attribute(32, 0);
  EXPECT_EQ(gvBaud, 3);
  EXPECT_EQ(gvRTU, 0);
  EXPECT_EQ(session().simulator().CurrentLine().baud, 57600);
  EXPECT_EQ(Read_KT9M_HW_FW(), 1);
}
