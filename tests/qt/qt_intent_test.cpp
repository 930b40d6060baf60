// Nothing reaches the instrument without intent: no wheel over an unfocused input, no stale input after a long operation, questions default to No.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

#include "qt_fixture.h"

namespace qttest {
namespace {

Event Commit(int panel, int control) { return {Event::Control, panel, control, EVENT_COMMIT, 0, 0}; }

// One notch of the wheel over the middle of the widget, as the window system delivers it.
void Wheel(QWidget* widget, int notches) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

// A click queued for the button, as a click given while the loop was blocked waits in the queue.
void PostClick(QWidget* button) {
  const QPointF at(button->width() / 2.0, button->height() / 2.0);
  const QPointF global = button->mapToGlobal(at);
  QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
}

void PostKey(QWidget* window, Qt::Key key) {
  QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
  QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

// Lets the loop hand out everything already queued.
void Drain() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

TEST_F(QtView, WheelOverAnUnfocusedNumericOrRingCommitsNothing) {
  SetCtrlVal(panel, ADDR, 5);
  SetCtrlIndex(panel, BAUD, 1);
  auto* addr = widget<QDoubleSpinBox>(ADDR);
  auto* baud = widget<QComboBox>(BAUD);
  window->setFocus();
  ASSERT_FALSE(addr->hasFocus());
  ASSERT_FALSE(baud->hasFocus());
  Wheel(addr, 1);
  Wheel(baud, 1);
  Drain();
  EXPECT_TRUE(g_events.empty());
  int value = 0, index = 0;
  GetCtrlVal(panel, ADDR, &value);
  GetCtrlIndex(panel, BAUD, &index);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(addr->value(), 5.0);
  EXPECT_EQ(baud->currentIndex(), 1);
}

// The wheel still works on the control the user chose, so the filter is what kept it out above.
TEST_F(QtView, WheelOverTheFocusedNumericStillSteps) {
  SetCtrlVal(panel, ADDR, 5);
  auto* addr = widget<QDoubleSpinBox>(ADDR);
  window->activateWindow();
  addr->setFocus();
  QTRY_VERIFY_WITH_TIMEOUT(addr->hasFocus(), 5000);
  Wheel(addr, 1);
  Drain();
  int value = 0;
  GetCtrlVal(panel, ADDR, &value);
  EXPECT_EQ(value, 6);
  EXPECT_GE(CountOf(Commit(panel, ADDR)), 1);
}

TEST_F(QtView, ClicksAndKeysQueuedDuringALongOperationAreDropped) {
  auto* readAll = widget<QPushButton>(READ_ALL);
  int readAllDuring = -1;
  g_onLong = [&](int, int) {
    SetWaitCursor(1);
    PostClick(readAll);
    PostKey(window, Qt::Key_F4);
    readAllDuring = CountOf(Commit(panel, READ_ALL));
    SetWaitCursor(0);
  };
  QTest::mouseClick(widget(PAGE0_LONG, page0), Qt::LeftButton);
  Drain();
  EXPECT_EQ(readAllDuring, 0);
  EXPECT_EQ(CountOf(Commit(panel, READ_ALL)), 0) << "neither the click nor F4 ran after the operation";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is gone";
  // The same click queued afterwards is delivered: only the operation's input was dropped.
  PostClick(readAll);
  QTRY_COMPARE_WITH_TIMEOUT(CountOf(Commit(panel, READ_ALL)), 1, 5000);
}

// A monitor tick is short: a key pressed meanwhile still does its work once the tick returns.
TEST_F(QtView, AKeyPressedDuringATimerTickIsDeliveredAfterIt) {
  int ticks = 0;
  g_onTick = [&](int, int) {
    if (++ticks == 1) PostKey(window, Qt::Key_F4);
    SetCtrlAttribute(panel, TIMER, ATTR_ENABLED, 0);
  };
  ASSERT_EQ(SetCtrlAttribute(panel, TIMER, ATTR_ENABLED, 1), UIE_OK);
  QTRY_COMPARE_WITH_TIMEOUT(CountOf(Commit(panel, READ_ALL)), 1, 5000);
  EXPECT_EQ(ticks, 1);
}

TEST_F(QtView, AQuestionAnswersYesOnlyWhenYesIsChosen) {
  struct Case {
    const char* what;
    QMessageBox::StandardButton press;  // NoButton: Escape
    int expected;
  } cases[] = {{"Yes", QMessageBox::Yes, 1}, {"No", QMessageBox::No, 0}, {"Escape", QMessageBox::NoButton, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      shown = box->text();
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
      if (c.press == QMessageBox::NoButton) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        box->button(c.press)->click();
      }
    });
    answer.start(10);
    EXPECT_EQ(ConfirmPopup("KT9M", "Every setting returns to its factory value. Continue?"), c.expected);
    answer.stop();
    EXPECT_EQ(shown, "Every setting returns to its factory value. Continue?");
  }
}

// A question the user has just asked for: Enter answers Yes, Escape and No answer No.
TEST_F(QtView, AYesDefaultQuestionTakesEnterAsYesAndEscapeAsNo) {
  struct Case {
    const char* what;
    Qt::Key key;  // Qt::Key_unknown: click No
    int expected;
  } cases[] = {{"Enter", Qt::Key_Return, 1}, {"Escape", Qt::Key_Escape, 0}, {"No", Qt::Key_unknown, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      asked = true;
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
      if (c.key == Qt::Key_unknown) {
        box->button(QMessageBox::No)->click();
      } else {
        QTest::keyClick(box, c.key);
      }
    });
    answer.start(10);
    EXPECT_EQ(ConfirmPopupYesDefault("Write all", "Write all 62 settings to device ID 1 on COM3?"), c.expected);
    answer.stop();
    EXPECT_TRUE(asked);
  }
}

}  // namespace
}  // namespace qttest
