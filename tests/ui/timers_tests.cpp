// Timers on the headless clock: regular ticks, none while disabled or under a popup, no backlog.
#include <tuple>

#include "ui_fixture.h"

namespace uitest {
namespace {

class UiTimers : public UiTest {
 protected:
  void SetUp() override
  {
    UiTest::SetUp();
    loadMain();
  }

  void enable(int control, int on = 1) { ASSERT_EQ(SetCtrlAttribute(panel, control, ATTR_ENABLED, on), UIE_OK); }

  static void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected)
  {
    ASSERT_EQ(actual.size(), expected.size()) << testing::PrintToString(actual);
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "tick " << i;
  }
};

TEST_F(UiTimers, TicksEveryIntervalAndNeverWhileDisabled)
{
  for (double interval : {0.25, 0.5, 1.0, 3.0}) {
    SCOPED_TRACE(interval);
    log().calls.clear();
    ASSERT_EQ(SetCtrlAttribute(panel, TIMER_1S, ATTR_INTERVAL, interval), UIE_OK);
    const double start = driver.now();
    enable(TIMER_1S);
    driver.advance(4 * interval);
    expectTimes(tickTimes(TIMER_1S), {start + interval, start + 2 * interval, start + 3 * interval, start + 4 * interval});
    EXPECT_EQ(log().calls.back(), (Call{"tick", panel, TIMER_1S, EVENT_TIMER_TICK, 0, 0, true, start + 4 * interval, false}));

    enable(TIMER_1S, 0);
    driver.advance(5 * interval);
    EXPECT_EQ(tickTimes(TIMER_1S).size(), 4u);
  }
}

TEST_F(UiTimers, EnablingStartsAFreshInterval)
{
  driver.advance(0.3);
  enable(TIMER_1S);
  driver.advance(1.5);
  expectTimes(tickTimes(TIMER_1S), {1.3});
  // Enabling an enabled timer does not restart it.
  enable(TIMER_1S);
  driver.advance(0.6);
  expectTimes(tickTimes(TIMER_1S), {1.3, 2.3});
  // A new interval counts from the moment it is set.
  ASSERT_EQ(SetCtrlAttribute(panel, TIMER_1S, ATTR_INTERVAL, 2.0), UIE_OK);
  driver.advance(2.0);
  expectTimes(tickTimes(TIMER_1S), {1.3, 2.3, 4.4});
  EXPECT_EQ(SetCtrlAttribute(panel, TIMER_1S, ATTR_INTERVAL, 0.0), UIE_BAD_VALUE);
  // Past a day the view's timers could not count it: refused, not wrapped to a tight loop.
  EXPECT_EQ(SetCtrlAttribute(panel, TIMER_1S, ATTR_INTERVAL, 1e20), UIE_BAD_VALUE);
  double interval = 0.0;
  GetCtrlAttribute(panel, TIMER_1S, ATTR_INTERVAL, &interval);
  EXPECT_EQ(interval, 2.0);
}

TEST_F(UiTimers, ACallbackThatDisablesItsOwnTimerTicksOnce)
{
  log().onTick = [](const Call& tick) { SetCtrlAttribute(tick.handle, tick.id, ATTR_ENABLED, 0); };
  enable(TIMER_HALF);
  driver.advance(5.0);
  expectTimes(tickTimes(TIMER_HALF), {0.5});
  int enabled = 1;
  GetCtrlAttribute(panel, TIMER_HALF, ATTR_ENABLED, &enabled);
  EXPECT_EQ(enabled, 0);
}

TEST_F(UiTimers, ATickLongerThanItsIntervalDoesNotPileUp)
{
  log().onTick = [this](const Call&) { driver.spend(2.5); };
  enable(TIMER_1S);
  driver.advance(10.0);
  // Each next tick comes one interval after the previous one returned.
  expectTimes(tickTimes(TIMER_1S), {1.0, 4.5, 8.0});
  EXPECT_NEAR(driver.now(), 10.5, 1e-9);
}

TEST_F(UiTimers, NoTickWhileAPopupIsOpen)
{
  // The half-second timer fires once and opens a popup that stays open for 5 s.
  log().onTick = [this](const Call& tick) {
    if (tick.id != TIMER_HALF) return;
    SetCtrlAttribute(panel, TIMER_HALF, ATTR_ENABLED, 0);
    MessagePopup("T_RW_Paras_F", "busy");
  };
  driver.onPopup([this](const ui::HeadlessDriver::Popup&) {
    driver.spend(3.0);
    driver.advance(2.0);                     // the clock moves, nothing ticks
    ui::DispatchTimerTick(panel, TIMER_1S);  // held back, not run
  });
  enable(TIMER_HALF);
  enable(TIMER_1S);
  driver.advance(7.6);
  // The one-second timer fell due at 1.0 under the popup; it ticks once when the popup closes.
  expectTimes(tickTimes(TIMER_1S), {5.5, 6.5, 7.5});
  for (const Call& call : log().calls) EXPECT_FALSE(call.duringPopup) << "tick at " << call.at;
  EXPECT_EQ(driver.popups().size(), 1u);
}

TEST_F(UiTimers, ATickHeldBackByAPopupIsAnnouncedWhenItCloses)
{
  struct View : ui::HeadlessDriver {
    void changed(int panel, int control, ui::Change what) override
    {
      if (what == ui::Change::Timer) timers.emplace_back(panel, control, ui::ModalOpen());
    }
    std::vector<std::tuple<int, int, bool>> timers;
  } view;
  enable(TIMER_1S);
  view.onPopup([&](const ui::HeadlessDriver::Popup&) {
    view.spend(2.0);
    ui::DispatchTimerTick(panel, TIMER_1S);
  });
  view.timers.clear();
  MessagePopup("", "no COM port available");
  ASSERT_EQ(view.timers.size(), 1u);
  EXPECT_EQ(view.timers[0], std::make_tuple(panel, TIMER_1S, false));
  EXPECT_TRUE(tickTimes(TIMER_1S).empty());
  view.advance(0.0);
  expectTimes(tickTimes(TIMER_1S), {2.0});
}

TEST_F(UiTimers, DueTimersRunOnceAPassEarliestFirst)
{
  enable(TIMER_1S);
  enable(TIMER_HALF);
  driver.spend(10.0);  // the loop was busy: both are overdue, neither has ticked
  EXPECT_TRUE(log().calls.empty());
  EXPECT_EQ(ui::DispatchDueTimers(), 2);
  ASSERT_EQ(log().calls.size(), 2u);
  EXPECT_EQ(log().calls[0].id, TIMER_HALF);
  EXPECT_EQ(log().calls[1].id, TIMER_1S);
  EXPECT_NEAR(ui::NextTimerDue().value(), 10.5, 1e-9);
  enable(TIMER_1S, 0);
  enable(TIMER_HALF, 0);
  EXPECT_FALSE(ui::NextTimerDue().has_value());
}

TEST_F(UiTimers, TimersOnTabPagesTickAndDiscardingInsideATickStopsThem)
{
  const int cali = page(3);
  ASSERT_EQ(SetCtrlAttribute(cali, CALI_TIMER, ATTR_ENABLED, 1), UIE_OK);
  driver.advance(0.45);
  ASSERT_EQ(tickTimes(CALI_TIMER).size(), 2u);
  EXPECT_EQ(log().calls[0].handle, cali);

  // The second panel's timer starts enabled; its tick discards the panel holding it.
  const int second = LoadPanel(0, dataFile("panels.uir").c_str(), SECOND);
  ASSERT_GT(second, 0);
  log().onTick = [second](const Call& tick) {
    if (tick.handle == second) DiscardPanel(second);
  };
  log().calls.clear();
  SetCtrlAttribute(cali, CALI_TIMER, ATTR_ENABLED, 0);
  driver.advance(10.0);
  EXPECT_EQ(tickTimes(3).size(), 1u);
  EXPECT_EQ(ui::FindPanel(second), nullptr);
}

}  // namespace
}  // namespace uitest
