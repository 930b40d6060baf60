// Draws report documents with Qt's own PDF writer and printer: the same layout for both.
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "model.h"
#include "report.h"
#include "report_model.h"

namespace report {
namespace {

// A program without a window system (tests, the headless driver) still has Qt's font database
// and painter once a GUI application exists; the offscreen platform needs no display.
bool EnsureGui() {
  // An existing GUI application is reused. A plain core application cannot be replaced, because a
  // process holds only one.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
  if (QCoreApplication::instance()) {
    SetReportError("the program runs without Qt's GUI part, which draws documents");
    return false;
  }
  // The argument count and strings are static because Qt keeps references to them for the
  // application's whole life.
  static int argc = 3;
  static char name[] = "kt9m";
  static char option[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  // Made once and never deleted; every later call takes the first branch above.
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return app != nullptr;
}

// Families in order of preference. Latin, Greek and symbols come from DejaVu: a CJK font's Latin
// digits are drawn with glyphs its character map does not name, so a reader's copy of them
// would lose them. Chinese falls back to a CJK font, the Traditional Chinese cut first.
constexpr const char* kFamilies[] = {
    "DejaVu Sans", "Noto Sans CJK TC", "Noto Sans CJK HK", "Noto Sans CJK SC", "Noto Sans CJK JP", "Source Han Sans TC",
    "WenQuanYi Zen Hei", "AR PL UMing TW", "Droid Sans Fallback",
};

QStringList Families() {
  // Computed on first use only. It keeps the installed families in the order of kFamilies, so
  // fonts installed later in the run are not seen.
  static const QStringList families = [] {
    QStringList found;
    const QStringList installed = QFontDatabase::families();
    for (const char* name : kFamilies) {
      if (installed.contains(QString::fromLatin1(name))) found << QString::fromLatin1(name);
    }
    return found;
  }();
  return families;
}

// A ligature ("fi") is one glyph that a reader's search and copy do not find as its letters;
// Qt shapes without ligatures once the letters are spaced, and a spacing this small shows not.
void NoLigatures(QFont& font) { font.setLetterSpacing(QFont::AbsoluteSpacing, 0.05); }

// Sizes are in device units: points times unit. For example, 9.5 pt at 10 units per point gives a
// 95-unit pixel size, never below 1.
QFont Font(double points, double unit, bool bold = false) {
  QFont font;
  // With none of the preferred families installed, Qt's default font is used.
  if (!Families().isEmpty()) font.setFamilies(Families());
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * unit))));
  font.setBold(bold);
  NoLigatures(font);
  return font;
}

// The explicit length converts the whole byte string, embedded NULs included.
QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Only the low 24 bits count. For example, 0x1F3A5F gives (31, 58, 95).
QColor Rgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Lays the document out page by page. A counting pass (no painter) finds the page count that
// "Page n of m" needs; the drawing pass then puts the same pages on the device.
class Pages {
 public:
  // A null painter makes this the counting pass, where nothing is drawn and only positions and
  // page breaks are worked out.
  Pages(const Document& document, QPagedPaintDevice* device, QPainter* painter, int pageCount)
      : doc_(document), device_(device), p_(painter), pageCount_(pageCount) {
    // Device units per point. At the PDF writer's 720 dpi this is 10.
    unit_ = device->logicalDpiX() / 72.0;
    // Every position is measured from the paint rectangle inside the page margins, so left_ and
    // top_ are 0.
    const QRectF paint = device->pageLayout().paintRectPixels(device->logicalDpiX());
    left_ = 0;
    width_ = paint.width();
    top_ = 0;
    // Content stops 28 pt above the paint rectangle's foot. The footer rule sits at 20 pt and the
    // footer text at 16 pt, which leaves an 8 pt gap.
    bottom_ = paint.height() - 28 * unit_;  // the footer's band
    footerY_ = paint.height() - 16 * unit_;
    y_ = top_;
  }

  int run() {
    Title();
    // Blocks are laid out in insertion order, and overload resolution picks the Draw for each
    // variant alternative.
    for (const Block& block : doc_.blocks) std::visit([this](const auto& b) { Draw(b); }, block);
    // Closes the last page. page_ then equals the number of pages used, which the counting pass
    // returns.
    Footer();
    return page_;
  }

 private:
  double Pt(double points) const { return points * unit_; }

  // Every page break closes the current page with its footer first. The device gets a new page
  // only when drawing, but the count goes up in both passes.
  void NewPage() {
    Footer();
    if (p_) device_->newPage();
    page_++;
    y_ = top_;
  }
  // Room for h more on this page, else a new one (unless the page is still empty).
  void Need(double h) {
    // The y_ > top_ test stops a block taller than a page from breaking page after page forever:
    // it is placed on the fresh page and runs past the foot.
    if (y_ + h > bottom_ && y_ > top_) NewPage();
  }

  // Text wrapped at words, or anywhere in a word longer than the width (a path): its height.
  double TextAt(const QString& text, const QFont& font, double x, double y, double w, QColor colour = Qt::black,
                Qt::Alignment align = Qt::AlignLeft) {
    double h = 0;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
      // An empty line is laid out as a space so that a blank line still takes one line's height.
      QTextLayout layout(para.isEmpty() ? QStringLiteral(" ") : para, font, device_);
      QTextOption option(align);
      // A word wider than w, such as a long path, is broken mid-word instead of running past the
      // column.
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(option);
      layout.beginLayout();
      double ph = 0;
      // Lines are stacked from the top of this paragraph, and their heights sum to ph. The
      // paragraph is drawn below the ones before it by adding h.
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(w);
        line.setPosition(QPointF(0, ph));
        ph += line.height();
      }
      layout.endLayout();
      if (p_) {
        p_->setPen(colour);
        layout.draw(p_, QPointF(x, y + h));
      }
      h += ph;
    }
    return h;
  }
  double TextHeight(const QString& text, const QFont& font, double w) {
    // Measuring reuses TextAt with the painter removed, so that measuring and drawing wrap the
    // text identically.
    QPainter* keep = p_;
    p_ = nullptr;
    const double h = TextAt(text, font, 0, 0, w);
    p_ = keep;
    return h;
  }

  void Footer() {
    // The counting pass draws no footer, because only the drawing pass knows the page count.
    if (!p_) return;
    const QFont font = Font(8, unit_);
    p_->setPen(QPen(QColor(0x99, 0x99, 0x99), Pt(0.5)));
    p_->drawLine(QPointF(left_, footerY_ - Pt(4)), QPointF(left_ + width_, footerY_ - Pt(4)));
    QString number = Q(doc_.pageFormat);
    // The first %d gets the page and the second gets the page count; any others stay as written.
    // For example, "Page %d of %d" on page 2 of 5 gives "Page 2 of 5".
    const int first = number.indexOf(QStringLiteral("%d"));
    if (first >= 0) number.replace(first, 2, QString::number(page_));
    const int second = number.indexOf(QStringLiteral("%d"));
    if (second >= 0) number.replace(second, 2, QString::number(pageCount_));
    // The footer text takes the left 70 % of the width and the page number the right 30 %,
    // right-aligned.
    TextAt(Q(doc_.footer), font, left_, footerY_, width_ * 0.7, QColor(0x44, 0x44, 0x44));
    TextAt(number, font, left_ + width_ * 0.7, footerY_, width_ * 0.3, QColor(0x44, 0x44, 0x44), Qt::AlignRight);
  }

  // Drawn only at the top of the first page and never repeated. The rule sits 4 pt under the
  // title, and content starts 8 pt below the rule.
  void Title() {
    const QFont font = Font(16, unit_, true);
    y_ += TextAt(Q(doc_.title), font, left_, y_, width_);
    y_ += Pt(4);
    if (p_) {
      p_->setPen(QPen(QColor(0x33, 0x33, 0x33), Pt(1)));
      p_->drawLine(QPointF(left_, y_), QPointF(left_ + width_, y_));
    }
    y_ += Pt(8);
  }

  void Draw(const Heading& h) {
    const QFont font = Font(12, unit_, true);
    const double height = TextHeight(Q(h.text), font, width_);
    // The 40 pt beyond the heading's own height reserves room for what follows it. Without it, a
    // heading could end a page with its content on the next.
    Need(height + Pt(6) + Pt(40));  // a heading is not left alone at the foot of a page
    y_ += Pt(6);
    y_ += TextAt(Q(h.text), font, left_, y_, width_, QColor(0x1F, 0x3A, 0x5F));
    y_ += Pt(4);
  }

  void Draw(const Paragraph& para) {
    const QFont font = Font(9.5, unit_);
    const double height = TextHeight(Q(para.text), font, width_);
    // A paragraph taller than the room left moves whole to a new page; it is never split between
    // pages.
    Need(height);
    y_ += TextAt(Q(para.text), font, left_, y_, width_) + Pt(4);
  }

  void Draw(const Fields& fields) {
    const QFont label = Font(9.5, unit_, true);
    const QFont value = Font(9.5, unit_);
    double labelWidth = 0;
    const QFontMetricsF metrics(label, device_);
    // Labels are measured in the bold font they are drawn in, so the widest label sets the column.
    for (const auto& line : fields.lines) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(Q(line.first)));
    // For example, a 60 pt widest label gives a 70 pt column, but never more than 40 % of the
    // width. Labels wrap 6 pt short of the column, which leaves a gap before the values.
    labelWidth = std::min(labelWidth + Pt(10), width_ * 0.4);
    for (const auto& line : fields.lines) {
      // The taller of label and value sets the line's height, so wrapped values push the next line
      // down.
      const double h = std::max(TextHeight(Q(line.first), label, labelWidth - Pt(6)),
                                TextHeight(Q(line.second), value, width_ - labelWidth));
      Need(h);
      TextAt(Q(line.first), label, left_, y_, labelWidth - Pt(6));
      TextAt(Q(line.second), value, left_ + labelWidth, y_, width_ - labelWidth);
      y_ += h + Pt(1.5);
    }
    y_ += Pt(4);
  }

  std::vector<double> Columns(const Table& t) const {
    double sum = 0;
    for (double w : t.widths) sum += w;
    std::vector<double> cols;
    // Widths are shares of the page width. For example, {2, 1, 1} on a 500 pt width gives 250, 125
    // and 125 pt.
    for (double w : t.widths) cols.push_back(width_ * w / sum);
    return cols;
  }

  double Row(const std::vector<std::string>& cells, const std::vector<double>& cols, const QFont& font,
             QColor background, bool measureOnly) {
    const double pad = Pt(2.5);
    double h = 0;
    // A row is as tall as its tallest wrapped cell plus 2.5 pt of padding above and below.
    for (std::size_t c = 0; c < cols.size(); c++) h = std::max(h, TextHeight(Q(cells[c]), font, cols[c] - 2 * pad));
    h += 2 * pad;
    // The measuring call stops here, so it neither draws nor moves anything.
    if (measureOnly) return h;
    if (p_) {
      // An invalid QColor, the default, leaves the row unfilled. Only the header and marked rows
      // get a background.
      if (background.isValid()) p_->fillRect(QRectF(left_, y_, width_, h), background);
      p_->setPen(QPen(QColor(0xBB, 0xBB, 0xBB), Pt(0.4)));
      p_->drawLine(QPointF(left_, y_ + h), QPointF(left_ + width_, y_ + h));
    }
    double x = left_;
    for (std::size_t c = 0; c < cols.size(); c++) {
      TextAt(Q(cells[c]), font, x + pad, y_ + pad, cols[c] - 2 * pad);
      x += cols[c];
    }
    return h;
  }

  void Draw(const Table& t) {
    const std::vector<double> cols = Columns(t);
    const QFont head = Font(8.5, unit_, true);
    const QFont body = Font(8.5, unit_);
    const QColor headBack(0xE4, 0xE9, 0xF0);
    const QColor markBack(0xFF, 0xEB, 0x9C);
    const double headHeight = Row(t.headers, cols, head, headBack, true);
    // Header and first row must fit together, so a header is never left alone at the foot of a
    // page.
    const double firstRow = t.rows.empty() ? 0 : Row(t.rows.front().cells, cols, body, QColor(), true);
    Need(headHeight + firstRow);
    y_ += Row(t.headers, cols, head, headBack, false);
    for (const auto& row : t.rows) {
      const double h = Row(row.cells, cols, body, QColor(), true);
      // A row that no longer fits starts a new page, and the header row is drawn again at its top.
      if (y_ + h > bottom_) {
        NewPage();
        y_ += Row(t.headers, cols, head, headBack, false);
      }
      y_ += Row(row.cells, cols, body, row.marked ? markBack : QColor(), false);
    }
    y_ += Pt(6);
  }

  // The chart is a picture: drawn into an image at twice the page's point size, then placed.
  void Draw(const Chart& chart) {
    // A fixed 200 pt tall picture, kept on one page together with its caption.
    const double height = Pt(200);
    const QFont captionFont = Font(9.5, unit_, true);
    const double caption = TextHeight(Q(chart.caption), captionFont, width_);
    Need(caption + height + Pt(8));
    y_ += TextAt(Q(chart.caption), captionFont, left_, y_, width_) + Pt(3);
    // The image is made at the chart's size in points and then scaled into its place on the page.
    if (p_) p_->drawImage(QRectF(left_, y_, width_, height), ChartImage(chart, width_ / unit_, height / unit_));
    y_ += height + Pt(8);
  }

  static QImage ChartImage(const Chart& chart, double widthPt, double heightPt) {
    const double s = 2.5;  // image pixels per point
    // At 2.5 pixels per point, a 500 by 200 pt chart becomes a 1250 by 500 pixel image. The scale
    // below lets the drawing use points.
    QImage image(static_cast<int>(widthPt * s), static_cast<int>(heightPt * s), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(s, s);
    QFont font;
    if (!Families().isEmpty()) font.setFamilies(Families());
    font.setPixelSize(8);
    NoLigatures(font);
    p.setFont(font);
    // Inside the chart this leaves 40 pt on the left for value labels, 10 pt on the right and 36
    // pt below for the time labels and legend.
    const QRectF plot(40, 8, widthPt - 50, heightPt - 44);
    // The value range comes from finite values only, across all traces.
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& trace : chart.traces) {
      for (double v : trace.values) {
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
      }
    }
    // With no finite value the axis spans 0 to 1. A flat set widens by 1 each way, so values all
    // equal to 5 give 4 to 6.
    if (!std::isfinite(lo)) lo = 0, hi = 1;
    if (hi - lo < 1e-9) lo -= 1, hi += 1;
    // A 6 % margin keeps lines off the frame. For example, 4 to 6 becomes 3.88 to 6.12.
    const double pad = (hi - lo) * 0.06;
    lo -= pad;
    hi += pad;
    double t0 = chart.times.empty() ? 0 : chart.times.front();
    double t1 = chart.times.empty() ? 1 : chart.times.back();
    // A time span under one second is stretched to one second so that X never divides by zero.
    if (t1 - t0 < 1) t1 = t0 + 1;
    auto X = [&](double t) { return plot.left() + (t - t0) / (t1 - t0) * plot.width(); };
    auto Y = [&](double v) { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); };
    p.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 0.5));
    const double span = hi - lo;
    // The label precision follows the span. For example, a span of 2.24 gives 2 decimals and a
    // span of 80 gives none.
    const int decimals = span >= 50 ? 0 : span >= 5 ? 1 : span >= 0.5 ? 2 : 3;
    // There are five value grid lines: the axis ends and three quarters between them.
    for (int k = 0; k <= 4; k++) {
      const double v = lo + span * k / 4;
      p.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 0.5));
      p.drawLine(QPointF(plot.left(), Y(v)), QPointF(plot.right(), Y(v)));
      p.setPen(Qt::black);
      p.drawText(QRectF(0, Y(v) - 6, plot.left() - 3, 12), Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(v, 'f', decimals));
    }
    for (int k = 0; k <= 5; k++) {
      const double t = t0 + (t1 - t0) * k / 5;
      p.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 0.5));
      p.drawLine(QPointF(X(t), plot.top()), QPointF(X(t), plot.bottom()));
      p.setPen(Qt::black);
      // The times are read as seconds since the epoch and shown as local clock time.
      const QString clock = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(t * 1000)).toString(
          QStringLiteral("HH:mm:ss"));
      // The end labels stay inside the picture and clear of the value axis's labels.
      const QRectF box = k == 0 ? QRectF(X(t), plot.bottom() + 2, 60, 10)
                         : k == 5 ? QRectF(X(t) - 60, plot.bottom() + 2, 60, 10)
                                  : QRectF(X(t) - 30, plot.bottom() + 2, 60, 10);
      p.drawText(box, (k == 0 ? Qt::AlignLeft : k == 5 ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignTop, clock);
    }
    p.setPen(QPen(QColor(0x66, 0x66, 0x66), 0.7));
    p.drawRect(plot);
    double legendX = plot.left();
    for (const auto& trace : chart.traces) {
      QPainterPath path;
      bool open = false;
      // Points are drawn only where both a time and a value exist; extra values are ignored.
      for (std::size_t i = 0; i < trace.values.size() && i < chart.times.size(); i++) {
        const double v = trace.values[i];
        // A NaN or infinite value ends the current line segment, and the next finite value starts
        // a new one, which leaves a gap.
        if (!std::isfinite(v)) {
          open = false;
          continue;
        }
        const QPointF point(X(chart.times[i]), Y(v));
        if (open) {
          path.lineTo(point);
        } else {
          path.moveTo(point);
          open = true;
        }
      }
      // The trace's colour stays on the pen for its legend sample line below.
      p.setPen(QPen(Rgb(trace.colour), 1.0));
      p.drawPath(path);
      const double ly = heightPt - 12;
      p.drawLine(QPointF(legendX, ly + 4), QPointF(legendX + 12, ly + 4));
      p.setPen(Qt::black);
      const QString label = Q(trace.label);
      p.drawText(QPointF(legendX + 15, ly + 7), label);
      // Legend entries run left to right, each advancing by its sample, its label width and a gap,
      // without wrapping.
      legendX += 22 + QFontMetricsF(font).horizontalAdvance(label) + 10;
    }
    if (!chart.timeLabel.empty()) {
      p.drawText(QRectF(plot.left(), heightPt - 14, plot.width(), 12), Qt::AlignRight | Qt::AlignVCenter,
                 Q(chart.timeLabel));
    }
    return image;
  }

  void Draw(const Picture& picture) {
    const QFont captionFont = Font(9.5, unit_, true);
    QImage image(Q(picture.path));
    if (image.isNull()) {
      // An unreadable file is reported in the document itself instead of failing the whole report.
      Draw(Paragraph{picture.caption + " (" + picture.path + ": not a readable picture)"});
      return;
    }
    // Each image pixel is taken as 0.75 pt, and the width is capped at the page width. For
    // example, 800×600 px gives 600×450 pt, which shrinks to 500×375 pt on a 500 pt page.
    const double w = std::min(width_, image.width() * unit_ * 0.75);
    const double h = w * image.height() / image.width();
    const double caption = TextHeight(Q(picture.caption), captionFont, width_);
    Need(caption + h);
    y_ += TextAt(Q(picture.caption), captionFont, left_, y_, width_) + Pt(3);
    if (p_) p_->drawImage(QRectF(left_, y_, w, h), image);
    y_ += h + Pt(8);
  }

  const Document& doc_;
  QPagedPaintDevice* device_;
  QPainter* p_;
  int pageCount_;
  int page_ = 1;
  double unit_ = 1, left_ = 0, width_ = 0, top_ = 0, bottom_ = 0, footerY_ = 0, y_ = 0;
};

// Both passes share the device, so the fonts, metrics and page breaks match, and the drawing pass
// knows the page count the footers show.
bool Draw(const Document& document, QPagedPaintDevice* device, const QString& what) {
  const int pages = Pages(document, device, nullptr, 0).run();
  QPainter painter;
  if (!painter.begin(device)) {
    SetReportError("cannot write " + what.toStdString());
    return false;
  }
  Pages(document, device, &painter, pages).run();
  // The painter's end result decides success, since it completes the output on the device.
  return painter.end();
}


// Qt names each glyph in the PDF's ToUnicode map by the lowest code point the font maps to it.
// CJK fonts draw a Kangxi radical and its ideograph with one glyph, so a copied or extracted
// "高" would read as the radical "⾼". The maps are plain text of fixed width: each such name
// is put back to the ideograph in place, leaving every length and offset of the file as it is.
struct Radical {
  unsigned short radical;
  unsigned short ideograph;
};
// A lookup table scanned linearly; a value that is not in it is left unchanged.
constexpr Radical kRadicals[] = {
    {0x2E9F, 0x6BCD}, {0x2EF3, 0x9F9F}, {0x2F00, 0x4E00}, {0x2F01, 0x4E28}, {0x2F02, 0x4E36}, {0x2F03, 0x4E3F},
    {0x2F04, 0x4E59}, {0x2F05, 0x4E85}, {0x2F06, 0x4E8C}, {0x2F07, 0x4EA0}, {0x2F08, 0x4EBA}, {0x2F09, 0x513F},
    {0x2F0A, 0x5165}, {0x2F0B, 0x516B}, {0x2F0C, 0x5182}, {0x2F0D, 0x5196}, {0x2F0E, 0x51AB}, {0x2F0F, 0x51E0},
    {0x2F10, 0x51F5}, {0x2F11, 0x5200}, {0x2F12, 0x529B}, {0x2F13, 0x52F9}, {0x2F14, 0x5315}, {0x2F15, 0x531A},
    {0x2F16, 0x5338}, {0x2F17, 0x5341}, {0x2F18, 0x535C}, {0x2F19, 0x5369}, {0x2F1A, 0x5382}, {0x2F1B, 0x53B6},
    {0x2F1C, 0x53C8}, {0x2F1D, 0x53E3}, {0x2F1E, 0x56D7}, {0x2F1F, 0x571F}, {0x2F20, 0x58EB}, {0x2F21, 0x5902},
    {0x2F22, 0x590A}, {0x2F23, 0x5915}, {0x2F24, 0x5927}, {0x2F25, 0x5973}, {0x2F26, 0x5B50}, {0x2F27, 0x5B80},
    {0x2F28, 0x5BF8}, {0x2F29, 0x5C0F}, {0x2F2A, 0x5C22}, {0x2F2B, 0x5C38}, {0x2F2C, 0x5C6E}, {0x2F2D, 0x5C71},
    {0x2F2E, 0x5DDB}, {0x2F2F, 0x5DE5}, {0x2F30, 0x5DF1}, {0x2F31, 0x5DFE}, {0x2F32, 0x5E72}, {0x2F33, 0x5E7A},
    {0x2F34, 0x5E7F}, {0x2F35, 0x5EF4}, {0x2F36, 0x5EFE}, {0x2F37, 0x5F0B}, {0x2F38, 0x5F13}, {0x2F39, 0x5F50},
    {0x2F3A, 0x5F61}, {0x2F3B, 0x5F73}, {0x2F3C, 0x5FC3}, {0x2F3D, 0x6208}, {0x2F3E, 0x6236}, {0x2F3F, 0x624B},
    {0x2F40, 0x652F}, {0x2F41, 0x6534}, {0x2F42, 0x6587}, {0x2F43, 0x6597}, {0x2F44, 0x65A4}, {0x2F45, 0x65B9},
    {0x2F46, 0x65E0}, {0x2F47, 0x65E5}, {0x2F48, 0x66F0}, {0x2F49, 0x6708}, {0x2F4A, 0x6728}, {0x2F4B, 0x6B20},
    {0x2F4C, 0x6B62}, {0x2F4D, 0x6B79}, {0x2F4E, 0x6BB3}, {0x2F4F, 0x6BCB}, {0x2F50, 0x6BD4}, {0x2F51, 0x6BDB},
    {0x2F52, 0x6C0F}, {0x2F53, 0x6C14}, {0x2F54, 0x6C34}, {0x2F55, 0x706B}, {0x2F56, 0x722A}, {0x2F57, 0x7236},
    {0x2F58, 0x723B}, {0x2F59, 0x723F}, {0x2F5A, 0x7247}, {0x2F5B, 0x7259}, {0x2F5C, 0x725B}, {0x2F5D, 0x72AC},
    {0x2F5E, 0x7384}, {0x2F5F, 0x7389}, {0x2F60, 0x74DC}, {0x2F61, 0x74E6}, {0x2F62, 0x7518}, {0x2F63, 0x751F},
    {0x2F64, 0x7528}, {0x2F65, 0x7530}, {0x2F66, 0x758B}, {0x2F67, 0x7592}, {0x2F68, 0x7676}, {0x2F69, 0x767D},
    {0x2F6A, 0x76AE}, {0x2F6B, 0x76BF}, {0x2F6C, 0x76EE}, {0x2F6D, 0x77DB}, {0x2F6E, 0x77E2}, {0x2F6F, 0x77F3},
    {0x2F70, 0x793A}, {0x2F71, 0x79B8}, {0x2F72, 0x79BE}, {0x2F73, 0x7A74}, {0x2F74, 0x7ACB}, {0x2F75, 0x7AF9},
    {0x2F76, 0x7C73}, {0x2F77, 0x7CF8}, {0x2F78, 0x7F36}, {0x2F79, 0x7F51}, {0x2F7A, 0x7F8A}, {0x2F7B, 0x7FBD},
    {0x2F7C, 0x8001}, {0x2F7D, 0x800C}, {0x2F7E, 0x8012}, {0x2F7F, 0x8033}, {0x2F80, 0x807F}, {0x2F81, 0x8089},
    {0x2F82, 0x81E3}, {0x2F83, 0x81EA}, {0x2F84, 0x81F3}, {0x2F85, 0x81FC}, {0x2F86, 0x820C}, {0x2F87, 0x821B},
    {0x2F88, 0x821F}, {0x2F89, 0x826E}, {0x2F8A, 0x8272}, {0x2F8B, 0x8278}, {0x2F8C, 0x864D}, {0x2F8D, 0x866B},
    {0x2F8E, 0x8840}, {0x2F8F, 0x884C}, {0x2F90, 0x8863}, {0x2F91, 0x897E}, {0x2F92, 0x898B}, {0x2F93, 0x89D2},
    {0x2F94, 0x8A00}, {0x2F95, 0x8C37}, {0x2F96, 0x8C46}, {0x2F97, 0x8C55}, {0x2F98, 0x8C78}, {0x2F99, 0x8C9D},
    {0x2F9A, 0x8D64}, {0x2F9B, 0x8D70}, {0x2F9C, 0x8DB3}, {0x2F9D, 0x8EAB}, {0x2F9E, 0x8ECA}, {0x2F9F, 0x8F9B},
    {0x2FA0, 0x8FB0}, {0x2FA1, 0x8FB5}, {0x2FA2, 0x9091}, {0x2FA3, 0x9149}, {0x2FA4, 0x91C6}, {0x2FA5, 0x91CC},
    {0x2FA6, 0x91D1}, {0x2FA7, 0x9577}, {0x2FA8, 0x9580}, {0x2FA9, 0x961C}, {0x2FAA, 0x96B6}, {0x2FAB, 0x96B9},
    {0x2FAC, 0x96E8}, {0x2FAD, 0x9751}, {0x2FAE, 0x975E}, {0x2FAF, 0x9762}, {0x2FB0, 0x9769}, {0x2FB1, 0x97CB},
    {0x2FB2, 0x97ED}, {0x2FB3, 0x97F3}, {0x2FB4, 0x9801}, {0x2FB5, 0x98A8}, {0x2FB6, 0x98DB}, {0x2FB7, 0x98DF},
    {0x2FB8, 0x9996}, {0x2FB9, 0x9999}, {0x2FBA, 0x99AC}, {0x2FBB, 0x9AA8}, {0x2FBC, 0x9AD8}, {0x2FBD, 0x9ADF},
    {0x2FBE, 0x9B25}, {0x2FBF, 0x9B2F}, {0x2FC0, 0x9B32}, {0x2FC1, 0x9B3C}, {0x2FC2, 0x9B5A}, {0x2FC3, 0x9CE5},
    {0x2FC4, 0x9E75}, {0x2FC5, 0x9E7F}, {0x2FC6, 0x9EA5}, {0x2FC7, 0x9EBB}, {0x2FC8, 0x9EC3}, {0x2FC9, 0x9ECD},
    {0x2FCA, 0x9ED1}, {0x2FCB, 0x9EF9}, {0x2FCC, 0x9EFD}, {0x2FCD, 0x9F0E}, {0x2FCE, 0x9F13}, {0x2FCF, 0x9F20},
    {0x2FD0, 0x9F3B}, {0x2FD1, 0x9F4A}, {0x2FD2, 0x9F52}, {0x2FD3, 0x9F8D}, {0x2FD4, 0x9F9C}, {0x2FD5, 0x9FA0},
};

// Reads exactly four hex digits in either case. It returns -1 if any of them is not hex, which
// matches no table entry.
int Hex4(const char* p) {
  int v = 0;
  for (int i = 0; i < 4; i++) {
    const char c = p[i];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

void PutIdeograph(char* p) {
  const int v = Hex4(p);
  for (const Radical& r : kRadicals) {
    if (r.radical != v) continue;
    char hex[5];
    // The replacement is written as four upper-case digits over the old four, so the file's length
    // and every byte offset stay the same.
    std::snprintf(hex, sizeof hex, "%04X", r.ideograph);
    std::memcpy(p, hex, 4);
    return;
  }
}

// The code points a map gives: in "<src> <dst>" lines, in "<lo> <hi> <dst>" lines with lo = hi
// (a longer range counts on from dst, so it is left alone) and in "<lo> <hi> [<dst> ...]" lists.
void FixToUnicodeMaps(QByteArray& pdf) {
  // The bytes are edited in place and never resized, so this pointer stays valid for the whole
  // scan.
  char* data = pdf.data();
  for (const char* begin : {"beginbfchar", "beginbfrange"}) {
    const bool range = std::strcmp(begin, "beginbfrange") == 0;
    const QByteArray end = range ? "endbfrange" : "endbfchar";
    // Each block is scanned from the line after its begin keyword up to its end keyword. The
    // search then continues past that block.
    for (qsizetype at = pdf.indexOf(begin); at >= 0; at = pdf.indexOf(begin, at + 1)) {
      const qsizetype stop = pdf.indexOf(end, at);
      if (stop < 0) break;
      qsizetype line = pdf.indexOf('\n', at) + 1;
      while (line > 0 && line < stop) {
        qsizetype eol = pdf.indexOf('\n', line);
        if (eol < 0 || eol > stop) eol = stop;
        std::vector<qsizetype> tokens;  // offsets of the 4-digit names on the line
        bool list = false;
        // Only tokens of exactly four hex digits inside angle brackets are collected; longer names
        // are skipped.
        for (qsizetype i = line; i + 5 < eol; i++) {
          if (data[i] == '[') list = true;
          if (data[i] == '<' && data[i + 5] == '>' && Hex4(data + i + 1) >= 0) tokens.push_back(i + 1);
        }
        // In a bfchar line of two names, the second is the code point and the first the glyph.
        if (!range && tokens.size() == 2) PutIdeograph(data + tokens[1]);
        // In a list form, the entries from the third name on are the code points, one per glyph.
        if (range && list) {
          for (std::size_t k = 2; k < tokens.size(); k++) PutIdeograph(data + tokens[k]);
        } else if (range && tokens.size() == 3 && Hex4(data + tokens[0]) == Hex4(data + tokens[1])) {
          PutIdeograph(data + tokens[2]);
        }
        line = eol + 1;
      }
      at = stop;
    }
  }
}

// The page is A4 portrait with margins of 18 mm left and right, 16 mm at the top and 14 mm at the
// foot.
QPageLayout A4() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 16, 18, 14),
                     QPageLayout::Millimeter);
}

}  // namespace

int RenderPdf(const Document& document, const std::string& path) {
  if (!EnsureGui()) return REPORT_NOT_AVAILABLE;
  const QString target = Q(path);
  const QFileInfo info(target);
  // Only the folder is checked; the file itself may be new or may replace an existing one.
  if (!info.dir().exists()) {
    SetReportError("the folder " + info.dir().path().toStdString() + " does not exist");
    return REPORT_FILE_FAILED;
  }
  // Drawn in memory, then written to a temporary file beside the target and renamed over it
  // when complete, so a failure half way leaves no half document under the report's name.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    // The writer lives only in this block, so it has finished with the buffer before the bytes are
    // read below.
    QPdfWriter writer(&buffer);
    // 720 dpi makes 10 device units per point for the layout.
    writer.setResolution(720);
    writer.setPageLayout(A4());
    writer.setTitle(Q(document.title));
    writer.setCreator(QStringLiteral("KT9M"));
    if (!Draw(document, &writer, target)) return REPORT_FILE_FAILED;
  }
  QByteArray pdf = buffer.data();
  // The repair runs before anything reaches the disk, so the saved file holds the repaired text
  // maps.
  FixToUnicodeMaps(pdf);
  // The temporary file sits in the target's folder, so the rename stays within one file system and
  // replaces the target in one step.
  QTemporaryFile temporary(info.dir().filePath(QStringLiteral(".report-XXXXXX.pdf")));
  if (!temporary.open()) {
    SetReportError("cannot create a file in " + info.dir().path().toStdString() + ": " +
                   temporary.errorString().toStdString());
    return REPORT_FILE_FAILED;
  }
  // fsync puts the bytes on disk before the rename makes them the report. On any failure here the
  // temporary file is removed when it goes out of scope.
  if (temporary.write(pdf) != pdf.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0) {
    SetReportError("cannot write " + path + ": " + temporary.errorString().toStdString());
    return REPORT_FILE_FAILED;
  }
  temporary.close();
  if (::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
    SetReportError("cannot write " + path + ": " + std::strerror(errno));
    return REPORT_FILE_FAILED;
  }
  // After the rename the temporary name no longer exists, so it must not be removed when the
  // object is destroyed.
  temporary.setAutoRemove(false);
  // The file is made readable by all and writable by its owner, since a temporary file is created
  // readable by its owner only.
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
  return 0;
}

int RenderPrint(const Document& document) {
  if (!EnsureGui()) return REPORT_NOT_AVAILABLE;
  // The view chooses the printer, so printing without a current view driver fails.
  ui::Driver* driver = ui::CurrentDriver();
  if (!driver) {
    SetReportError("no view to choose a printer with");
    return REPORT_PRINT_FAILED;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(A4());
  printer.setDocName(Q(document.title));
  printer.setCreator(QStringLiteral("KT9M"));
  ui::PrintRequest request;
  request.title = document.title;
  request.printer = &printer;
  // A false from the chooser means the user cancelled: 0, with no error text set.
  if (!driver->choosePrinter(request)) return 0;
  // Printing into a PDF file (the dialog's "print to file", or a driver without a dialog) makes
  // the same file as SaveReportPDF, its text as searchable.
  if (!request.pdfFile.empty()) return RenderPdf(document, request.pdfFile) < 0 ? REPORT_PRINT_FAILED : 1;
  // PDF output goes through RenderPdf, so it gets the temporary file, rename and text-map repair.
  // Any failure there is returned as REPORT_PRINT_FAILED, with RenderPdf's reason kept.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    return RenderPdf(document, printer.outputFileName().toStdString()) < 0 ? REPORT_PRINT_FAILED : 1;
  }
  // The name for an error message is the printer's, or the output file's when the printer has no
  // name.
  if (!Draw(document, &printer, printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName())) {
    return REPORT_PRINT_FAILED;
  }
  // Qt reports spooling problems through the printer's state, so that state is checked after
  // drawing.
  if (printer.printerState() == QPrinter::Error) {
    SetReportError("the printer reported an error");
    return REPORT_PRINT_FAILED;
  }
  return 1;
}

}  // namespace report
