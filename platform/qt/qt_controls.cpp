// Control widgets of the Qt view: one widget per control kind, kept in line with the model, user input sent
// on.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "qt_driver.h"
#include "qt_strip_chart.h"

namespace ui::qtview {
namespace {

// Captions sit in the strip of this height above the control's body.
constexpr int CaptionHeight = 18;

void SetColor(QWidget* widget, QPalette::ColorRole role, int rgb) {
  QPalette palette = widget->palette();
  // Only the enabled groups: a dimmed control keeps the greyed text of the style.
  palette.setColor(QPalette::Active, role, FromRgb(rgb));
  palette.setColor(QPalette::Inactive, role, FromRgb(rgb));
  widget->setPalette(palette);
}

double Finite(double value) { return std::isfinite(value) ? value : 0.0; }

// A wheel turned while the pointer merely passes over a numeric input or a ring would change the
// value and commit it, which writes to the instrument: only a control the user has chosen (it
// has the focus) takes the wheel. The event is swallowed, not handed on, so it changes nothing.
void WheelOnlyWhenFocused(QWidget* widget) {
  widget->installEventFilter(new EventHook(widget, [widget](QObject*, QEvent* event) {
    return event->type() == QEvent::Wheel && !widget->hasFocus();
  }));
}

// ---- numeric --------------------------------------------------------------------------------
// Accepts more digits than it shows: a typed 42.567 reaches the run-time, which rounds it to the
// control's precision as the instrument's software always has; the box shows the precision only.
class NumericBox : public QDoubleSpinBox {
 public:
  static constexpr int TypedDecimals = 9;
  explicit NumericBox(QWidget* parent) : QDoubleSpinBox(parent) { setDecimals(TypedDecimals); }
  void setShownDecimals(int digits) {
    if (digits == shown_) return;
    shown_ = digits;
    lineEdit()->setText(textFromValue(value()));  // the same value in the new format
  }
  QString textFromValue(double value) const override { return locale().toString(value, 'f', shown_); }

 private:
  int shown_ = 0;
};

QWidget* MakeNumeric(QWidget* parent) {
  auto* box = new NumericBox(parent);
  box->setLocale(QLocale::c());     // the instrument's values always use a decimal point
  box->setKeyboardTracking(false);  // typed digits commit on Enter or when the focus leaves
  box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  WheelOnlyWhenFocused(box);
  return box;
}

void SyncNumeric(QWidget* body, const Control& c) {
  auto* box = static_cast<NumericBox*>(body);
  const QSignalBlocker block(box);
  box->setShownDecimals(c.isInteger ? 0 : std::clamp(c.precision, 0, NumericBox::TypedDecimals));
  const double value = Finite(c.value);
  // The limits bound what a user may type; a value the program sets is shown as it is.
  double low = std::min(Finite(c.minValue), value);
  double high = std::max(Finite(c.maxValue), value);
  if (low > high) std::swap(low, high);
  box->setRange(low, high);
  box->setValue(value);
  box->setReadOnly(c.indicator);
  box->setButtonSymbols(c.indicator ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
  box->setFocusPolicy(c.indicator ? Qt::NoFocus : Qt::StrongFocus);
  SetColor(box, QPalette::Text, c.textColor);
}

// ---- string ---------------------------------------------------------------------------------
QWidget* MakeString(QWidget* parent) { return new QLineEdit(parent); }

void SyncString(QWidget* body, const Control& c) {
  auto* edit = static_cast<QLineEdit*>(body);
  const QSignalBlocker block(edit);
  edit->setMaxLength(c.maxEntryLength > 0 ? c.maxEntryLength : 32767);
  const QString text = FromUtf8(c.text);
  if (edit->text() != text) edit->setText(text);
  edit->setModified(false);
  edit->setReadOnly(c.indicator);
  edit->setFocusPolicy(c.indicator ? Qt::NoFocus : Qt::StrongFocus);
  SetColor(edit, QPalette::Text, c.textColor);
}

// ---- text message ---------------------------------------------------------------------------
QWidget* MakeText(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

void SyncText(QWidget* body, const Control& c) {
  auto* label = static_cast<QLabel*>(body);
  label->setText(FromUtf8(c.text));
  SetColor(label, QPalette::WindowText, c.textColor);
  const bool filled = c.backgroundColor != UI_TRANSPARENT;
  label->setAutoFillBackground(filled);
  if (filled) SetColor(label, QPalette::Window, c.backgroundColor);
}

// ---- progress bar ---------------------------------------------------------------------------
QWidget* MakeProgress(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setTextVisible(true);
  return bar;
}

void SyncProgress(QWidget* body, const Control& c) {
  auto* bar = static_cast<QProgressBar*>(body);
  bar->setRange(0, static_cast<int>(c.maxValue));
  bar->setValue(static_cast<int>(c.value));
}

// ---- LED ------------------------------------------------------------------------------------
QWidget* MakeLed(QWidget* parent) { return new LedWidget(parent); }

void SyncLed(QWidget* body, const Control& c) {
  static_cast<LedWidget*>(body)->setLamp(c.state != 0, FromRgb(c.onColor));
}

// ---- toggle button, binary switch, command button --------------------------------------------
QString OnOffText(const Control& c) {
  const std::string& text = c.state != 0 ? c.onText : c.offText;
  return WithoutMnemonics(text.empty() && c.onText.empty() && c.offText.empty() ? c.label : text);
}

QWidget* MakeToggle(QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setCheckable(true);
  return button;
}

void SyncToggle(QWidget* body, const Control& c) {
  auto* button = static_cast<QPushButton*>(body);
  const QSignalBlocker block(button);
  button->setChecked(c.state != 0);
  button->setText(OnOffText(c));
  SetColor(button, QPalette::Button, c.buttonColor);
  SetColor(button, QPalette::ButtonText, c.textColor);
}

QWidget* MakeSwitch(QWidget* parent) { return new QCheckBox(parent); }

void SyncSwitch(QWidget* body, const Control& c) {
  auto* box = static_cast<QCheckBox*>(body);
  const QSignalBlocker block(box);
  box->setChecked(c.state != 0);
  box->setText(FromUtf8(c.state != 0 ? c.onText : c.offText));
  SetColor(box, QPalette::WindowText, c.textColor);
}

QWidget* MakeButton(QWidget* parent) { return new QPushButton(parent); }

void SyncButton(QWidget* body, const Control& c) {
  auto* button = static_cast<QPushButton*>(body);
  button->setText(WithoutMnemonics(c.label));
  SetColor(button, QPalette::Button, c.buttonColor);
  SetColor(button, QPalette::ButtonText, c.textColor);
}

// ---- ring, list box -------------------------------------------------------------------------
QWidget* MakeRing(QWidget* parent) {
  auto* ring = new QComboBox(parent);
  WheelOnlyWhenFocused(ring);
  return ring;
}

void SyncRing(QWidget* body, const Control& c) {
  auto* ring = static_cast<QComboBox*>(body);
  const QSignalBlocker block(ring);
  bool same = ring->count() == static_cast<int>(c.items.size());
  for (int i = 0; same && i < ring->count(); ++i) same = ring->itemText(i) == FromUtf8(c.items[i].label);
  if (!same) {
    ring->clear();
    for (const ListItem& item : c.items) ring->addItem(FromUtf8(item.label), item.value);
  }
  ring->setCurrentIndex(c.selected < static_cast<int>(c.items.size()) ? c.selected : -1);
  // An indicator ring shows its choice but takes none.
  ring->setAttribute(Qt::WA_TransparentForMouseEvents, c.indicator);
  ring->setFocusPolicy(c.indicator ? Qt::NoFocus : Qt::StrongFocus);
  SetColor(ring, QPalette::ButtonText, c.textColor);
  SetColor(ring, QPalette::Text, c.textColor);
}

QWidget* MakeList(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

void SyncList(QWidget* body, const Control& c) {
  auto* list = static_cast<QListWidget*>(body);
  const QSignalBlocker block(list);
  bool same = list->count() == static_cast<int>(c.items.size());
  for (int i = 0; same && i < list->count(); ++i) same = list->item(i)->text() == FromUtf8(c.items[i].label);
  if (!same) {
    list->clear();
    for (const ListItem& item : c.items) list->addItem(FromUtf8(item.label));
  }
  list->setCurrentRow(c.selected < list->count() ? c.selected : -1);
  list->setAttribute(Qt::WA_TransparentForMouseEvents, c.indicator);
  SetColor(list, QPalette::Text, c.textColor);
}

// ---- tab control, table, group frame ---------------------------------------------------------
QWidget* MakeTab(QWidget* parent) { return new QTabWidget(parent); }
void SyncTab(QWidget*, const Control&) {}  // pages need the driver: QtDriver::syncTabPages

QWidget* MakeTable(QWidget* parent) {
  auto* table = new QTableWidget(parent);
  // Cells show what the program put there; only the program changes them.
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->setVisible(false);
  table->horizontalHeader()->setStretchLastSection(true);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return table;
}

// One row of the view from the model (row 0 is the model's row 1).
void DrawTableRow(QTableWidget* table, const Control& c, int row) {
  for (int column = 0; column < c.columns; ++column) {
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(c.columns) + column;
    const bool isText = at < c.cellHoldsText.size() && c.cellHoldsText[at] != 0;
    const double value = at < c.cells.size() ? c.cells[at] : 0.0;
    const QString text = isText              ? FromUtf8(c.cellTexts[at])
                         : c.precision > 0 ? QString::number(value, 'f', std::min(c.precision, 15))
                                           : QString::number(value, 'g', 12);
    QTableWidgetItem* item = table->item(row, column);
    if (!item) table->setItem(row, column, item = new QTableWidgetItem);
    item->setText(text);
    // Words read from the left, numbers line up on their last digit.
    item->setTextAlignment((isText ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    item->setForeground(FromRgb(at < c.cellTextColors.size() ? c.cellTextColors[at] : c.textColor));
    const bool dimmed = at < c.cellDimmed.size() && c.cellDimmed[at] != 0;
    item->setFlags(dimmed ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
}

// What the view last drew of a table, to catch up from.
struct DrawnTable {
  bool drawn = false;
  qlonglong firstSerial = 0;
  qlonglong reshapes = 0;
  qlonglong editSeq = 0;
  int columns = 0;
  int precision = 0;
};

DrawnTable Drawn(const QTableWidget* table) {
  DrawnTable d;
  d.drawn = table->property("kt9mDrawn").toBool();
  d.firstSerial = table->property("kt9mFirstSerial").toLongLong();
  d.reshapes = table->property("kt9mReshapes").toLongLong();
  d.editSeq = table->property("kt9mEditSeq").toLongLong();
  d.columns = table->property("kt9mColumns").toInt();
  d.precision = table->property("kt9mPrecision").toInt();
  return d;
}

// Brings the rows of the view to the model's. A log that appends rows and drops its oldest costs
// the rows that came and went, whatever its length: the rows the view already shows are moved
// up, not drawn again, unless an edit was logged for them. Anything else draws the table afresh.
void SyncTableRows(QTableWidget* table, const Control& c) {
  const DrawnTable d = Drawn(table);
  const int shown = table->rowCount();
  const long long dropped = c.firstRowSerial - d.firstSerial;
  const long long unseenEdits = c.cellEditSeq - d.editSeq;
  const bool followable = d.drawn && d.reshapes == c.reshapes && d.columns == c.columns &&
                          d.precision == c.precision && dropped >= 0 && unseenEdits >= 0 &&
                          unseenEdits <= static_cast<long long>(c.cellEdits.size());
  const int kept = followable ? static_cast<int>(std::max(0LL, shown - std::min<long long>(dropped, shown))) : 0;
  if (!followable || kept > c.rows) {
    table->setRowCount(std::max(0, c.rows));
    for (int row = 0; row < c.rows; ++row) DrawTableRow(table, c, row);
  } else {
    if (shown > kept) table->model()->removeRows(0, shown - kept);
    table->setRowCount(std::max(0, c.rows));
    for (int row = kept; row < c.rows; ++row) DrawTableRow(table, c, row);
    // Edits of rows already shown, newest last; those of new or dropped rows need nothing more.
    for (auto it = c.cellEdits.rbegin(); it != c.cellEdits.rend() && it->first > d.editSeq; ++it) {
      const long long row = it->second - c.firstRowSerial;
      if (row >= 0 && row < kept) DrawTableRow(table, c, static_cast<int>(row));
    }
  }
  table->setProperty("kt9mDrawn", true);
  table->setProperty("kt9mFirstSerial", static_cast<qlonglong>(c.firstRowSerial));
  table->setProperty("kt9mReshapes", static_cast<qlonglong>(c.reshapes));
  table->setProperty("kt9mEditSeq", static_cast<qlonglong>(c.cellEditSeq));
  table->setProperty("kt9mColumns", c.columns);
  table->setProperty("kt9mPrecision", c.precision);
}

void SyncTable(QWidget* body, const Control& c) {
  auto* table = static_cast<QTableWidget*>(body);
  const QSignalBlocker block(table);
  table->setColumnCount(std::max(0, c.columns));
  for (int column = 0; column < c.columns; ++column) {
    const std::size_t at = static_cast<std::size_t>(column);
    const QString label = at < c.columnLabels.size() && !c.columnLabels[at].empty() ? FromUtf8(c.columnLabels[at])
                                                                                    : QString::number(column + 1);
    QTableWidgetItem* header = table->horizontalHeaderItem(column);
    if (!header) table->setHorizontalHeaderItem(column, header = new QTableWidgetItem);
    header->setText(label);
  }
  // Rows dropped at the front move the rest up under the same active cell number.
  const bool moved = Drawn(table).firstSerial != c.firstRowSerial;
  SyncTableRows(table, c);
  // Measuring every cell of a long table on each change would stall the window; a long one keeps
  // the widths its first rows gave it.
  constexpr int kMeasuredRows = 200;
  if (c.rows <= kMeasuredRows) table->resizeColumnsToContents();
  // The program's active cell is shown when it moves; in between the user may scroll freely.
  const QPoint active(c.activeColumn, c.activeRow);
  if (moved || table->property("activeCell").toPoint() != active) {
    table->setProperty("activeCell", active);
    if (active.y() >= 1 && active.y() <= c.rows && active.x() >= 1 && active.x() <= c.columns) {
      table->setCurrentCell(active.y() - 1, active.x() - 1);
      table->scrollToItem(table->item(active.y() - 1, active.x() - 1));
    }
  }
}

QWidget* MakeFrame(QWidget* parent) {
  auto* frame = new QGroupBox(parent);
  frame->setAttribute(Qt::WA_TransparentForMouseEvents);
  return frame;
}

void SyncFrame(QWidget* body, const Control& c) {
  static_cast<QGroupBox*>(body)->setTitle(FromUtf8(c.label));
}

// How each kind looks: its widget, whether a caption sits above it, whether a frame colour
// surrounds it.
struct KindLook {
  UIControlKind kind;
  QWidget* (*make)(QWidget* parent);
  void (*sync)(QWidget* body, const Control& control);
  bool caption;
  bool framed;
};

constexpr KindLook Looks[] = {
    {CTRL_NUMERIC, MakeNumeric, SyncNumeric, true, true},
    {CTRL_STRING, MakeString, SyncString, true, true},
    {CTRL_TEXT_MSG, MakeText, SyncText, true, false},
    {CTRL_LED, MakeLed, SyncLed, true, false},
    {CTRL_TOGGLE, MakeToggle, SyncToggle, true, false},
    {CTRL_BINARY_SWITCH, MakeSwitch, SyncSwitch, true, false},
    {CTRL_COMMAND_BUTTON, MakeButton, SyncButton, false, false},
    {CTRL_RING, MakeRing, SyncRing, true, true},
    {CTRL_LIST_BOX, MakeList, SyncList, true, true},
    {CTRL_TAB, MakeTab, SyncTab, false, false},
    {CTRL_TABLE, MakeTable, SyncTable, true, false},
    {CTRL_DECORATION, MakeFrame, SyncFrame, false, false},
    {CTRL_STRIP_CHART, MakeStripChart, SyncStripChart, true, false},
    {CTRL_PROGRESS, MakeProgress, SyncProgress, true, false},
};

const KindLook* LookOf(UIControlKind kind) {
  for (const KindLook& look : Looks) {
    if (look.kind == kind) return &look;
  }
  return nullptr;  // timers have no widget
}

bool ShowsCaption(const Control& c) {
  const KindLook* look = LookOf(c.kind);
  if (!look || !look->caption || c.label.empty()) return false;
  // A toggle without on/off texts carries its label on the button itself.
  return !(c.kind == CTRL_TOGGLE && c.onText.empty() && c.offText.empty());
}

}  // namespace

void QtDriver::createControl(PanelView& v, const Control& c) {
  ControlView& cv = v.controls[c.id];
  cv.id = c.id;
  cv.kind = c.kind;
  if (c.kind == CTRL_TIMER) {
    cv.timer = new QTimer(v.canvas);
    cv.timer->setSingleShot(true);  // re-armed one interval after each tick returns
    cv.timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(cv.timer, &QTimer::timeout,
                     [this, panel = v.handle, id = c.id] { timerDue(panel, id); });
    return;
  }
  const KindLook* look = LookOf(c.kind);
  if (!look) return;
  QWidget* parent = c.docked && v.dock ? v.dock.data() : v.canvas.data();
  if (look->framed) cv.band = new FrameBand(parent);
  cv.body = look->make(parent);
  cv.docked = c.docked && v.dock;
  if (cv.docked) {
    // As wide as the window, whatever the text: a long reason must not widen the window.
    cv.body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    cv.body->setMinimumWidth(0);
  }
  if (look->caption) {
    cv.caption = new QLabel(parent);
    cv.caption->setTextFormat(Qt::PlainText);
    cv.caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    cv.caption->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  }
  connectUserActions(v.handle, cv);
}

void QtDriver::syncControl(ControlView& cv, const Control& c) {
  if (cv.kind == CTRL_TIMER) {
    syncTimer(cv, c);
    return;
  }
  const KindLook* look = LookOf(cv.kind);
  if (!look || !cv.body) return;
  QWidget* body = cv.body;
  if (c.fontSize > 0) body->setFont(PanelFont(PixelsFromPoints(c.fontSize)));
  look->sync(body, c);
  if (cv.kind == CTRL_TAB) syncTabPages(cv, c);

  const Geometry& g = c.geometry;
  QSize size(g.width, g.height);
  if (size.width() <= 0) size.setWidth(body->sizeHint().width());
  if (size.height() <= 0) size.setHeight(body->sizeHint().height());
  // Text messages grow to their text, as a label would: a longer caption must not be cut off.
  if (cv.kind == CTRL_TEXT_MSG && !cv.docked) size.setWidth(std::max(size.width(), body->sizeHint().width()));
  if (cv.docked) {
    // The strip's layout places it; the panel file gives its height and how far its text is indented.
    body->setFixedHeight(size.height());
    body->setContentsMargins(std::max(0, g.left), 0, std::max(0, g.left), 0);
  } else {
    body->setGeometry(g.left, g.top, size.width(), size.height());
  }
  body->setVisible(c.visible);
  body->setEnabled(!c.dimmed);
  // Qt shows tooltips on disabled widgets too, so a dimmed control can say why it is dimmed.
  const QString tip = FromUtf8(c.tooltip);
  if (body->toolTip() != tip) body->setToolTip(tip);

  if (cv.band) {
    const int w = FrameBand::FrameWidth;
    cv.band->setGeometry(body->geometry().adjusted(-w, -w, w, w));
    cv.band->setColor(FromRgb(c.frameColor));
    cv.band->setVisible(c.visible);
    cv.band->stackUnder(body);
  }
  placeCaption(cv, c);
}

void QtDriver::placeCaption(ControlView& cv, const Control& c) {
  if (!cv.caption) return;
  QLabel& caption = *cv.caption;
  const bool shown = ShowsCaption(c) && !cv.docked;
  caption.setText(shown ? FromUtf8(c.label) : QString());
  if (c.fontSize > 0) caption.setFont(PanelFont(PixelsFromPoints(c.fontSize)));
  // As wide as the body, or wider when the text needs it.
  const int textWidth = caption.fontMetrics().horizontalAdvance(caption.text()) + 4;
  const int width = std::max(cv.body->width(), textWidth);
  caption.setGeometry(cv.body->x(), cv.body->y() - CaptionHeight, width, CaptionHeight);
  caption.setVisible(shown && c.visible);
  caption.setEnabled(!c.dimmed);
}

void QtDriver::syncTabPages(ControlView& cv, const Control& c) {
  auto* tabs = static_cast<QTabWidget*>(cv.body.data());
  // Only the tab widget's own signal is blocked: it switches its page stack on its tab bar's
  // signal, so blocking the bar would change the header but keep showing the old page.
  const QSignalBlocker block(tabs);
  const int pages = static_cast<int>(c.pages.size());
  while (tabs->count() > pages) {
    QWidget* page = tabs->widget(tabs->count() - 1);
    tabs->removeTab(tabs->count() - 1);
    page->deleteLater();
  }
  while (tabs->count() < pages) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabPage"));
    const int index = tabs->addTab(page, QString());
    const int handle = c.pages[index].panel;
    const PanelView* built = view(handle);
    if (const Panel* model = FindPanel(handle); model && (!built || built->canvas != page))
      buildPage(*model, page);
  }
  for (int i = 0; i < pages; ++i) {
    const TabPage& page = c.pages[i];
    tabs->setTabText(i, WithoutMnemonics(page.label));
    tabs->setTabVisible(i, page.visible);
    tabs->setTabEnabled(i, !page.dimmed);
  }
  if (c.activePage >= 0 && c.activePage < pages) tabs->setCurrentIndex(c.activePage);
}

void QtDriver::connectUserActions(int panel, ControlView& cv) {
  const int id = cv.id;
  QWidget* body = cv.body;
  switch (cv.kind) {
    case CTRL_NUMERIC:
      QObject::connect(
          static_cast<QDoubleSpinBox*>(body), &QDoubleSpinBox::valueChanged,
          [this, panel, id](double typed) { deliver(panel, id, [&] { UserSetNumeric(panel, id, typed); }); });
      break;
    case CTRL_STRING: {
      auto* edit = static_cast<QLineEdit*>(body);
      QObject::connect(edit, &QLineEdit::editingFinished, [this, panel, id, edit] {
        if (!edit->isModified()) return;  // leaving the field without typing commits nothing
        edit->setModified(false);
        const QByteArray typed = edit->text().toUtf8();
        deliver(panel, id, [&] { UserSetText(panel, id, typed.toStdString()); });
      });
      break;
    }
    case CTRL_RING:
      QObject::connect(static_cast<QComboBox*>(body), &QComboBox::activated, [this, panel, id](int index) {
        deliver(panel, id, [&] { UserSelectIndex(panel, id, index); });
      });
      break;
    case CTRL_LIST_BOX: {
      auto* list = static_cast<QListWidget*>(body);
      QObject::connect(list, &QListWidget::currentRowChanged, [this, panel, id](int row) {
        if (row < 0) return;
        if (ControlView* v = controlView(panel, id)) v->clickCommitted = true;
        deliver(panel, id, [&] { UserSelectIndex(panel, id, row); });
      });
      // One click, one action: a click that picks another item has committed it above; a click on
      // the item already chosen commits it again (the port list acts on every click); a click
      // beside the items (an empty list) reports the release of the button.
      auto* hook = new EventHook(list->viewport(), [this, panel, id, list](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) {
          if (ControlView* v = controlView(panel, id)) v->clickCommitted = false;
          return false;
        }
        if (event->type() != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        ControlView* v = controlView(panel, id);
        if (mouse->button() != Qt::LeftButton || !v || v->clickCommitted) return false;
        const int row = list->indexAt(mouse->position().toPoint()).row();
        if (row >= 0) {
          deliver(panel, id, [&] { UserSelectIndex(panel, id, row); });
        } else {
          deliver(panel, id, [&] { return DispatchControlEvent(panel, id, EVENT_LEFT_CLICK_UP); });
        }
        return false;
      });
      list->viewport()->installEventFilter(hook);
      break;
    }
    case CTRL_TOGGLE:
    case CTRL_BINARY_SWITCH:
    case CTRL_COMMAND_BUTTON:
      // Qt has already flipped a checkable button; the run-time flips the model, and the resync
      // after the callback shows whatever state the callback left.
      QObject::connect(static_cast<QAbstractButton*>(body), &QAbstractButton::clicked,
                       [this, panel, id] { deliver(panel, id, [&] { return UserPress(panel, id); }); });
      break;
    case CTRL_TAB: {
      auto* tabs = static_cast<QTabWidget*>(body);
      QObject::connect(tabs, &QTabWidget::currentChanged, [this, panel, id](int page) {
        if (page >= 0) deliver(panel, id, [&] { UserSelectTabPage(panel, id, page); });
      });
      QTabBar* bar = tabs->tabBar();
      auto* hook = new EventHook(bar, [this, panel, id, bar](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonRelease) {
          const auto* mouse = static_cast<QMouseEvent*>(event);
          if (mouse->button() == Qt::LeftButton && bar->tabAt(mouse->position().toPoint()) >= 0)
            deliver(panel, id, [&] { return DispatchControlEvent(panel, id, EVENT_LEFT_CLICK_UP); });
        }
        return false;
      });
      bar->installEventFilter(hook);
      break;
    }
    case CTRL_TABLE: {
      auto* table = static_cast<QTableWidget*>(body);
      QObject::connect(table, &QTableWidget::currentCellChanged, [this, panel, id](int row, int column, int, int) {
        if (row >= 0 && column >= 0) deliver(panel, id, [&] { UserSelectTableCell(panel, id, row + 1, column + 1); });
      });
      // The double click itself, wherever the view's own handling of the first click left it.
      auto* hook = new EventHook(table->viewport(), [this, panel, id, table](QObject*, QEvent* event) {
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex at = table->indexAt(mouse->position().toPoint());
        if (mouse->button() != Qt::LeftButton || !at.isValid()) return false;
        deliver(panel, id, [&] { UserOpenTableCell(panel, id, at.row() + 1, at.column() + 1); });
        return true;
      });
      table->viewport()->installEventFilter(hook);
      break;
    }
    default:
      break;
  }
}

}  // namespace ui::qtview
