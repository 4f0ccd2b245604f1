// SPDX-License-Identifier: GPL-3.0-or-later
// The Equalization page: the channel check list, the two rulers with their
// grips, the histogram box and the Equalize toggle.
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/effectspages.h"
#include "imaging/adjust.h"

namespace snapvane {

namespace {
// Lets the user set a low and a high bound per colour channel, for levels and for thresholds, over
// a histogram of the source. The page's four arrays hold the real values; a ruler shows just one
// channel's pair. A grip move emits Moved, RulerMoved stores the pair in each checked channel and
// emits Changed. Checking a channel goes the other way: ChannelsChanged loads the rulers through
// SetRange, which emits nothing, so the two paths can't feed each other.
constexpr int kRulerMargin = 8;  // room for half a grip at either end
// Each bit is 1 shifted by the row in the channel list, and the histogram's count tables use the
// same order. A reordered list would need all three changed together.
enum : int { chRed = 1, chGreen = 2, chBlue = 4, chGray = 8 };
}  // namespace

// --- ruler -----------------------------------------------------------------

TRangeRuler::TRangeRuler(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 22);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setToolTip("Drag a grip; Left/Right move the low grip, Shift+Left/Right the high one");
}

// At this width, 272, the track is 256 pixels wide and the span 255, so one pixel stands for one
// level.
QSize TRangeRuler::sizeHint() const { return {256 + 2 * kRulerMargin, 22}; }

// Takes the bounds in either order and clamps them: (300, 20) becomes low 20, high 255. It doesn't
// emit Moved, and ChannelsChanged relies on that; otherwise showing one channel's values would
// write them into the other checked ones.
void TRangeRuler::SetRange(int low, int high) {
  m_low = std::clamp(std::min(low, high), 0, 255);
  m_high = std::clamp(std::max(low, high), 0, 255);
  update();
}

// Keeps 0 <= low <= high <= 255 by pushing the other grip along: with 100 and 150, MoveLow(180)
// leaves both at 180.
void TRangeRuler::MoveLow(int value) {
  m_low = std::clamp(value, 0, 255);
  m_high = std::max(m_high, m_low);
  update();
  emit Moved(m_low, m_high);
}

// The mirror case: with low at 100, MoveHigh(60) pulls both to 60.
void TRangeRuler::MoveHigh(int value) {
  m_high = std::clamp(value, 0, 255);
  m_low = std::min(m_low, m_high);
  update();
  emit Moved(m_low, m_high);
}

int TRangeRuler::PositionOf(int value) const {
  // The floor of 1 keeps the span positive in a very narrow widget; ValueAt divides by the same
  // expression, so the two must stay alike.
  const int span = std::max(1, width() - 2 * kRulerMargin - 1);
  return kRulerMargin + value * span / 255;
}

int TRangeRuler::ValueAt(int x) const {
  const int span = std::max(1, width() - 2 * kRulerMargin - 1);
  // Adding half the span rounds to the nearest level instead of down. At width 272, x = 136 gives
  // (128 * 255 + 127) / 255 = 128. Positions beyond the track clamp to 0 or 255, so a drag may
  // leave the widget.
  return std::clamp(((x - kRulerMargin) * 255 + span / 2) / span, 0, 255);
}

void TRangeRuler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int y = height() / 2 - 2;
  const QRect track(kRulerMargin, y, width() - 2 * kRulerMargin, 4);
  p.fillRect(track, palette().color(QPalette::Mid));
  // A QRect built from two points includes both corners, so y to y + 3 is four pixels, the height
  // of the track, and equal bounds still paint one column.
  p.fillRect(QRect(QPoint(PositionOf(m_low), y), QPoint(PositionOf(m_high), y + 3)),
             palette().color(QPalette::Highlight));
  for (int value : {m_low, m_high}) {
    const int x = PositionOf(value);
    QPainterPath grip;
    grip.moveTo(x, y + 2);
    // The grip reaches 6 pixels to each side, which fits inside the 8-pixel margin even at levels
    // 0 and 255.
    grip.lineTo(x - 6, height() - 2);
    grip.lineTo(x + 6, height() - 2);
    grip.closeSubpath();
    p.fillPath(grip, palette().color(hasFocus() ? QPalette::Highlight : QPalette::ButtonText));
  }
}

void TRangeRuler::mousePressEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  // m_dragging is 1 for the low grip and 2 for the high one; at equal distance the low grip wins.
  const int toLow = std::abs(x - PositionOf(m_low)), toHigh = std::abs(x - PositionOf(m_high));
  // Grips on one spot: the side of the press decides which one moves.
  if (m_low == m_high)
    m_dragging = ValueAt(x) <= m_low ? 1 : 2;
  else
    m_dragging = toLow <= toHigh ? 1 : 2;
  // Handling the press as a move makes the chosen grip jump to the pointer at once, without
  // waiting for a drag.
  mouseMoveEvent(event);
}

void TRangeRuler::mouseMoveEvent(QMouseEvent* event) {
  // A press with another button also sets m_dragging, but nothing moves unless the left button is
  // down.
  if (!(event->buttons() & Qt::LeftButton) || m_dragging == 0) return;
  const int v = ValueAt(event->position().toPoint().x());
  if (m_dragging == 1)
    MoveLow(v);
  else
    MoveHigh(v);
}

void TRangeRuler::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Left:
      step = -1;
      break;
    case Qt::Key_Right:
      step = 1;
      break;
    case Qt::Key_PageDown:
      step = -16;
      break;
    case Qt::Key_PageUp:
      step = 16;
      break;
    default:
      // The base handler leaves the event ignored, so keys such as Escape go on to the parent
      // widget.
      QWidget::keyPressEvent(event);
      return;
  }
  // The steps need no range check here because both methods clamp: Page Up from 250 asks for 266
  // and gets 255.
  if (event->modifiers() & Qt::ShiftModifier)
    MoveHigh(m_high + step);
  else
    MoveLow(m_low + step);
}

// --- histogram ---------------------------------------------------------------

THistogramBox::THistogramBox(QWidget* parent) : QWidget(parent) {
  setObjectName("Histogram");
  setMinimumSize(200, 80);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize THistogramBox::sizeHint() const { return {256 + 2 * kRulerMargin, 120}; }

// Counts are cleared first, so a picture that isn't 24-bit leaves an empty histogram, not the
// previous one. The bytes of a pixel lie in the order blue, green, red, while the tables run red,
// green, blue, luminance.
void THistogramBox::SetImage(const TBitmap& image) {
  m_counts = {};
  if (image.PixelFormat() == TPixelFormat::pf24bit) {
    for (int y = 0; y < image.Height(); ++y) {
      const std::uint8_t* p = image.ScanLine(y);
      for (int x = 0; x < image.Width(); ++x, p += 3) {
        ++m_counts[0][p[2]];
        ++m_counts[1][p[1]];
        ++m_counts[2][p[0]];
        ++m_counts[3][Luminance(p[2], p[1], p[0])];
      }
    }
  }
  update();
}

void THistogramBox::SetChannels(int channels) {
  m_channels = channels;
  update();
}

void THistogramBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect box = rect().adjusted(kRulerMargin, 2, -kRulerMargin, -2);
  p.fillRect(box, palette().color(QPalette::Base));
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(box.adjusted(0, 0, -1, -1));
  const QColor colours[4] = {QColor(220, 40, 40, 160), QColor(40, 170, 40, 160), QColor(40, 80, 220, 160),
                             QColor(90, 90, 90, 200)};
  for (int c = 0; c < 4; ++c) {
    if (!(m_channels & (1 << c))) continue;
    // Each channel is scaled to its own peak, so the heights of two curves can't be compared with
    // each other.
    const std::uint64_t top = *std::max_element(m_counts[c].begin(), m_counts[c].end());
    // An empty table has a peak of 0, and the height calculation below divides by it.
    if (top == 0) continue;
    QPainterPath path;
    path.moveTo(box.left(), box.bottom());
    for (int v = 0; v < 256; ++v) {
      // The half step puts each level in the middle of its slot; with the rulers' margin and an
      // equal width, a level stands above or below its grip.
      const double x = box.left() + (v + 0.5) * box.width() / 256.0;
      // Taking 2 off the height puts the tallest point one pixel below the top of the box, inside
      // the frame.
      const double h = static_cast<double>(m_counts[c][v]) / top * (box.height() - 2);
      path.lineTo(x, box.bottom() - h);
    }
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    p.fillPath(path, colours[c]);
  }
}

// --- page ------------------------------------------------------------------------

TEqualizationPage::TEqualizationPage(QWidget* parent) : TEffectsPage(epEqualization, "Equalization", parent) {
  setObjectName("EqualizationPage");
  auto* grid = new QGridLayout(this);
  Channels = new QListWidget(this);
  Channels->setObjectName("Channels");
  for (const char* name : {"Red", "Green", "Blue", "Gray"}) {
    auto* item = new QListWidgetItem(name, Channels);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    // An item shows no check box until a check state has been set, so the unchecked state must be
    // given too.
    item->setCheckState(Qt::Unchecked);
  }
  Channels->setMaximumWidth(110);
  LevelRuler = new TRangeRuler("LevelRuler", this);
  ThresholdRuler = new TRangeRuler("ThresholdRuler", this);
  Histogram = new THistogramBox(this);
  Equalize = new QPushButton("E&qualize", this);
  Equalize->setObjectName("Equalize");
  Equalize->setCheckable(true);
  auto* levelLabel = new QLabel("&Equalization", this);
  levelLabel->setBuddy(LevelRuler);
  auto* thresholdLabel = new QLabel("&Threshold", this);
  thresholdLabel->setBuddy(ThresholdRuler);
  auto* channelsLabel = new QLabel("C&hannels", this);
  channelsLabel->setBuddy(Channels);
  grid->addWidget(channelsLabel, 0, 0);
  grid->addWidget(Channels, 1, 0, 5, 1);
  grid->addWidget(Equalize, 6, 0);
  grid->addWidget(levelLabel, 0, 1);
  grid->addWidget(LevelRuler, 1, 1);
  grid->addWidget(Histogram, 2, 1);
  grid->addWidget(ThresholdRuler, 3, 1);
  grid->addWidget(thresholdLabel, 4, 1);
  grid->setRowStretch(2, 1);
  setTabOrder(Channels, LevelRuler);
  setTabOrder(LevelRuler, ThresholdRuler);
  setTabOrder(ThresholdRuler, Equalize);

  connect(LevelRuler, &TRangeRuler::Moved, this, [this](int lo, int hi) { RulerMoved(false, lo, hi); });
  connect(ThresholdRuler, &TRangeRuler::Moved, this, [this](int lo, int hi) { RulerMoved(true, lo, hi); });
  // Checking a channel only changes which values are shown and edited, not the result, so this
  // doesn't lead to Changed.
  connect(Channels, &QListWidget::itemChanged, this, [this] { ChannelsChanged(); });
  connect(Equalize, &QPushButton::toggled, this, &TEffectsPage::Changed);
}

int TEqualizationPage::CheckedChannels() const {
  int bits = 0;
  for (int i = 0; i < 4; ++i)
    if (Channels->item(i)->checkState() == Qt::Checked) bits |= 1 << i;
  return bits;
}

void TEqualizationPage::Reset(const TBitmap& source) {
  {
    // Unblocked, each changed item would run ChannelsChanged on a half-set list; it runs once at
    // the end instead, after the arrays hold their defaults. Nothing in this Reset emits Changed.
    const QSignalBlocker block(Channels);
    for (int i = 0; i < 4; ++i) Channels->item(i)->setCheckState(i == 3 ? Qt::Checked : Qt::Unchecked);
  }
  ThresholdLow = LevelLow = {0, 0, 0};
  ThresholdHigh = LevelHigh = {255, 255, 255};
  {
    const QSignalBlocker block(Equalize);
    Equalize->setChecked(false);
  }
  Histogram->SetImage(source);
  ChannelsChanged();
}

void TEqualizationPage::RulerMoved(bool threshold, int low, int high) {
  int bits = CheckedChannels();
  // Gray stands for all three colours: it has no bounds of its own, so its moves are written to
  // red, green and blue.
  if (bits & chGray) bits |= chRed | chGreen | chBlue;
  auto& lows = threshold ? ThresholdLow : LevelLow;
  auto& highs = threshold ? ThresholdHigh : LevelHigh;
  for (int c = 0; c < 3; ++c)
    if (bits & (1 << c)) {
      lows[static_cast<std::size_t>(c)] = low;
      highs[static_cast<std::size_t>(c)] = high;
    }
  // Sent even when no channel is checked and nothing was stored.
  emit Changed();
}

void TEqualizationPage::ChannelsChanged() {
  const int bits = CheckedChannels();
  Histogram->SetChannels(bits);
  // The rulers show the values of the first channel they set.
  int first = 0;
  while (first < 3 && !(bits & (1 << first)) && !(bits & chGray)) ++first;
  // With nothing checked the search ends at 3 and falls back to red. Only Blue checked gives index
  // 2; Gray stops the search at 0.
  if (first > 2) first = 0;
  const auto c = static_cast<std::size_t>(first);
  LevelRuler->SetRange(LevelLow[c], LevelHigh[c]);
  ThresholdRuler->SetRange(ThresholdLow[c], ThresholdHigh[c]);
}

TEffectFn TEqualizationPage::EffectAt(double, double) const {
  const TColor tl = RGB(ThresholdLow[0], ThresholdLow[1], ThresholdLow[2]);
  const TColor th = RGB(ThresholdHigh[0], ThresholdHigh[1], ThresholdHigh[2]);
  const TColor ll = RGB(LevelLow[0], LevelLow[1], LevelLow[2]);
  const TColor lh = RGB(LevelHigh[0], LevelHigh[1], LevelHigh[2]);
  // The copied colours and the equalize flag are all locals of the callable. Reading a member
  // inside the body would make [=] capture this and tie the work to the live page.
  return [=, equalize = Equalize->isChecked()](TBitmap& area, const TProgressFn& progress) {
    // Thresholds come before levels, low before high; all four are TColor, so a swapped pair would
    // still compile.
    EqualizationPage(area, tl, th, ll, lh, equalize, progress);
  };
}

QWidget* TEqualizationPage::FirstControl() const { return Channels; }

}  // namespace snapvane
