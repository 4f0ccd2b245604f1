// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icons: drawn on first use, yet pixel for pixel what the SVG
// icon engine draws from the same file.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>

#include "app/icons.h"

namespace snapvane {
namespace {

// Compares the icons handed out by AppIcon, WindowIcon and TabIcon with a QIcon loaded directly
// from the matching SVG resource, pixel by pixel. Both sides are asked in the same way, through
// pixmap() for sizes, modes and pixel ratios, and for the deferred icon also through a painter.
// Painted() covers that second way, since an icon engine may draw there by other code than for a
// pixmap.
QImage Painted(const QIcon& icon, QSize size, QIcon::Mode mode) {
  // For a 16 x 16 icon the image is 22 x 20 and the target 20 x 18 at (1, 1), so a wrongly centred
  // icon shows.
  QImage image(size + QSize(6, 4), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, which would make the comparison random.
  image.fill(Qt::transparent);
  QPainter p(&image);
  icon.paint(&p, QRect(QPoint(1, 1), size + QSize(4, 2)), Qt::AlignCenter, mode);
  return image;
}

TEST(Icons, DeferredIconDrawsExactlyWhatTheSvgEngineDraws) {
  for (const char* name : {"app", "open", "save", "desktop", "selrect"}) {
    const QIcon ours = AppIcon(name);
    const QIcon svg(QStringLiteral(":/icons/%1.svg").arg(name));
    ASSERT_FALSE(svg.isNull()) << name;
    EXPECT_FALSE(ours.isNull()) << name;
    for (const QSize size : {QSize(16, 16), QSize(18, 18), QSize(40, 40), QSize(128, 128)}) {
      for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
        SCOPED_TRACE(testing::Message() << name << " " << size.width() << " mode " << mode);
        EXPECT_EQ(ours.actualSize(size, mode), svg.actualSize(size, mode));
        EXPECT_EQ(ours.pixmap(size, mode).toImage(), svg.pixmap(size, mode).toImage());
        EXPECT_EQ(Painted(ours, size, mode), Painted(svg, size, mode));
      }
    }
    EXPECT_EQ(ours.availableSizes(), svg.availableSizes());
    // A copy (as a QAction keeps it) draws the same.
    const QIcon copy = ours;
    // 24 is not among the loop's sizes, so the copy is asked for a fresh one.
    EXPECT_EQ(copy.pixmap(24, QIcon::Disabled).toImage(), svg.pixmap(24, QIcon::Disabled).toImage());
  }
}

TEST(Icons, HiDpiPixmapsMatchTheSvgEngine) {
  const QIcon ours = AppIcon("crop");
  const QIcon svg(QStringLiteral(":/icons/crop.svg"));
  for (const qreal dpr : {1.5, 2.0}) {
    // 20 x 20 at 1.5 means 30 x 30 device pixels, at 2.0 it means 40 x 40.
    const QPixmap a = ours.pixmap(QSize(20, 20), dpr);
    const QPixmap b = svg.pixmap(QSize(20, 20), dpr);
    EXPECT_EQ(a.size(), b.size()) << dpr;
    EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio()) << dpr;
    EXPECT_EQ(a.toImage(), b.toImage()) << dpr;
  }
}

TEST(Icons, WindowIconHoldsTheAppPictureAtTheWindowManagersSizes) {
  const QIcon icon = WindowIcon();
  const QList<QSize> sizes{{16, 16}, {32, 32}, {64, 64}, {128, 128}};
  EXPECT_EQ(icon.availableSizes(), sizes);
  const QIcon svg(QStringLiteral(":/icons/app.svg"));
  for (const QSize& size : sizes) {
    SCOPED_TRACE(size.width());
    // QImage equality includes the format, so both sides are brought to one format first.
    const QImage ours = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(ours.size(), size);
    EXPECT_EQ(ours, svg.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32));
  }
}

TEST(Icons, TabIconsByImageIndex) {
  const struct {
    int index;
    const char* name;
  } cases[] = {{0, "desktop"}, {1, "window"}, {2, "area"}, {3, "object"}, {5, "file"}, {6, "new"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const QIcon tab = TabIcon(c.index);
    ASSERT_FALSE(tab.isNull());
    // The same picture as the named icon, and the same shared icon.
    EXPECT_EQ(tab.cacheKey(), AppIcon(c.name).cacheKey());
    EXPECT_EQ(tab.pixmap(16).toImage(),
              QIcon(QStringLiteral(":/icons/%1.svg").arg(c.name)).pixmap(16).toImage());
  }
  // 4 is the gap in the table; -1 and 7 lie just outside it.
  for (const int index : {-1, 4, 7}) EXPECT_TRUE(TabIcon(index).isNull()) << index;
}

}  // namespace
}  // namespace snapvane
