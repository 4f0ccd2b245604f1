// SPDX-License-Identifier: GPL-3.0-or-later
// The image view: pixel-exact drawing of both page formats, zoom and
// scrolling, the selection tools and the mouse modes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cstring>

#include "app/imageview.h"
#include "imaging/imageproc.h"

namespace snapvane {
namespace {

// Turns a bitmap colour into the type that QImage::pixelColor returns, so the two can be compared
// directly.
QColor C(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

class ImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The centring and Fit arithmetic in the tests counts on this size.
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  // grab() paints the viewport on the spot, so a shot shows the current state without waiting for
  // a repaint. The fixed format drops any alpha, leaving plain colours to compare.
  QImage Shot() { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QWidget* vp() { return view.viewport(); }
  // Mouse events in viewport coordinates with modifiers held.
  void Press(QPoint p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(vp(), b, m, p);
  }
  // The event is built by hand because QTest::mouseMove takes no modifiers. A move has no button
  // of its own, hence NoButton, but the left button is listed as held, which makes it a drag.
  void Drag(QPoint p, Qt::KeyboardModifiers m = {}) {
    QMouseEvent e(QEvent::MouseMove, p, vp()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, m);
    QApplication::sendEvent(vp(), &e);
  }
  void Release(QPoint p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(vp(), b, m, p);
  }
  // Takes image pixels and gives viewport coordinates for the current zoom and scroll position, so
  // it must be called again after either changes.
  QPoint At(int x, int y) { return view.ImageToView(QPointF(x, y)).toPoint(); }

  TImageView view;
};

// Neighbouring pixels differ in colour, so a picture drawn one pixel off is noticed: (1, 0) is
// RGB(7, 0, 1) and (0, 1) is RGB(0, 5, 1).
TBitmap Pattern24(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x * 7 % 256, y * 5 % 256, (x + y) % 256));
  return b;
}

TEST_F(ImageViewTest, Draws24BitImageCentredAndPixelExact) {
  view.SetBackground(RGB(10, 20, 30));
  view.AssignImage(Pattern24(37, 23));
  const QImage shot = Shot();
  const QPoint o = At(0, 0);
  // Odd margins round down: 263 / 2 is 131 and 177 / 2 is 88.
  EXPECT_EQ(o, QPoint((300 - 37) / 2, (200 - 23) / 2));
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      ASSERT_EQ(shot.pixelColor(o + QPoint(x, y)), C(view.Bitmap().Pixel(x, y))) << x << "," << y;
  // One pixel diagonally outside the first and last corner must already be background, so the
  // picture is neither shifted nor enlarged.
  EXPECT_EQ(shot.pixelColor(o - QPoint(1, 1)), QColor(10, 20, 30));
  EXPECT_EQ(shot.pixelColor(o + QPoint(37, 23)), QColor(10, 20, 30));
}

TEST_F(ImageViewTest, Draws1BitImageAtEveryScrollPosition) {
  TBitmap b(500, 300, TPixelFormat::pf1bit);
  // The pattern repeats every 7 pixels along a row, which never lines up with the 8 pixels in a
  // byte, so a wrong bit offset shows up. Scroll 13 starts 5 bits into a byte, as does 101.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 500; ++x) b.SetPixel(x, y, ((x * 3 + y) % 7 < 3) ? kWhite : kBlack);
  view.AssignImage(b);
  EXPECT_EQ(view.Bitmap().PixelFormat(), TPixelFormat::pf1bit);
  // Scroll positions that do not fall on a byte boundary of the rows.
  for (QPoint scroll : {QPoint(0, 0), QPoint(13, 7), QPoint(101, 55)}) {
    view.horizontalScrollBar()->setValue(scroll.x());
    view.verticalScrollBar()->setValue(scroll.y());
    const QImage shot = Shot();
    for (int y = 0; y < 50; y += 3)
      for (int x = 0; x < 120; x += 5) {
        const QPoint ip = view.ViewToImage(QPoint(x, y));
        // At 100 percent with the image larger than the view, the scroll value is simply the image
        // pixel at the top left.
        ASSERT_EQ(ip, QPoint(x, y) + scroll);
        ASSERT_EQ(shot.pixelColor(x, y), C(b.Pixel(ip.x(), ip.y()))) << ip.x() << "," << ip.y();
      }
  }
}

TEST_F(ImageViewTest, LargeImageScrollsToItsFarCorner) {
  view.AssignImage(Pattern24(3000, 2500));
  view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  const QImage shot = Shot();
  // Measured after scrolling, because visible scroll bars take room from the viewport and the far
  // corner depends on what is left.
  const QSize s = vp()->size();
  EXPECT_EQ(view.ViewToImage(QPoint(s.width() - 1, s.height() - 1)), QPoint(2999, 2499));
  EXPECT_EQ(shot.pixelColor(s.width() - 1, s.height() - 1), C(view.Bitmap().Pixel(2999, 2499)));
  EXPECT_EQ(shot.pixelColor(0, 0), C(view.Bitmap().Pixel(3000 - s.width(), 2500 - s.height())));
}

TEST_F(ImageViewTest, HugeImageDrawsItsVisiblePartAtAnyZoom) {
  // 8000 x 8000: rows of a byte pattern, so any pixel can be predicted.
  TBitmap& b = view.Bitmap();
  b = TBitmap(8000, 8000);
  // All bytes of a row are equal, so the colour depends on neither the column nor the channel
  // order. Row 7777 holds 7777 - 30 * 256 = 97 and appears as that grey.
  for (int y = 0; y < 8000; ++y)
    std::memset(b.ScanLine(y), y & 0xFF, static_cast<std::size_t>(b.RowLength()));
  view.Update();
  view.horizontalScrollBar()->setValue(7000);
  view.verticalScrollBar()->setValue(7777);
  QImage shot = Shot();
  EXPECT_EQ(view.ViewToImage(QPoint(0, 0)), QPoint(7000, 7777));
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(7777 & 0xFF, 7777 & 0xFF, 7777 & 0xFF));
  view.Fit();
  QTest::qWait(20);
  shot = Shot();
  const QPoint p = view.ImageToView(QPointF(4000, 4000)).toPoint() + QPoint(1, 1);
  // One screen pixel covers about 40 rows; it shows one of them.
  const int grey = shot.pixelColor(p).red();
  bool fromItsRows = false;
  // The rows under one screen pixel run from its own image row up to, but without, that of the
  // next pixel. About 40 rows in sequence all have different bytes, so the grey can match just one
  // of them.
  for (int y = view.ViewToImage(p).y(); y < view.ViewToImage(p + QPoint(1, 1)).y(); ++y)
    fromItsRows = fromItsRows || (y & 0xFF) == grey;
  EXPECT_TRUE(fromItsRows) << grey;
}

TEST_F(ImageViewTest, ZoomMakesBlocksAndIgnoresNonPositiveValues) {
  view.AssignImage(Pattern24(20, 10));
  view.SetZoom(300);
  const QImage shot = Shot();
  const QPoint o = At(0, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      for (QPoint d : {QPoint(0, 0), QPoint(2, 2)})
        ASSERT_EQ(shot.pixelColor(o + QPoint(x * 3, y * 3) + d), C(view.Bitmap().Pixel(x, y)));
  view.SetZoom(0);
  view.SetZoom(-5);
  EXPECT_DOUBLE_EQ(view.Zoom(), 300);
}

TEST_F(ImageViewTest, FitShowsTheWholeImage) {
  view.resize(600, 400);
  view.AssignImage(TBitmap(3000, 2000));
  view.Fit();
  QTest::qWait(20);
  // Both directions agree: 600 / 3000 and 400 / 2000 are 20 percent.
  EXPECT_DOUBLE_EQ(view.Zoom(), 20);
  const QRectF r = view.ImageRectInView();
  // Half a pixel of tolerance on each side allows for rounding of the drawn rectangle.
  EXPECT_TRUE(QRectF(vp()->rect()).contains(r.adjusted(0.5, 0.5, -0.5, -0.5)));
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
}

TEST_F(ImageViewTest, ChessboardBackgroundAlternates) {
  view.SetBackground(kWhite);
  view.SetBackgroundStyle(TBackgroundStyle::bsChessboard);
  const QImage shot = Shot();
  EXPECT_NE(shot.pixelColor(2, 2), shot.pixelColor(10, 2));
  // Moving by 8 in one direction changes the colour, and moving by 8 in both changes it twice,
  // back to the first.
  EXPECT_EQ(shot.pixelColor(2, 2), shot.pixelColor(10, 10));
}

TEST_F(ImageViewTest, RectangleDragBuildsSelectionAndMask) {
  view.AssignImage(TBitmap(100, 80));
  QSignalSpy inSel(&view, &TImageView::MouseInSelection);
  Press(At(10, 20));
  Drag(At(39, 69));
  EXPECT_GE(inSel.count(), 1);  // drawing counts as working on the selection
  Release(At(39, 69));
  const TSelection& s = view.Selection();
  ASSERT_TRUE(s.HasSelection());
  EXPECT_TRUE(s.Made());
  // X2 and Y2 lie one past the last selected pixel. Dragging from 10 to 39 includes both ends, so
  // X2 is 40 and the width 30.
  EXPECT_EQ(QRect(s.X1(), s.Y1(), s.X2() - s.X1(), s.Y2() - s.Y1()), QRect(10, 20, 30, 50));
  EXPECT_TRUE(view.Mask().IsSet(10, 20));
  EXPECT_TRUE(view.Mask().IsSet(39, 69));
  EXPECT_FALSE(view.Mask().IsSet(40, 69));
  EXPECT_FALSE(view.Mask().IsSet(9, 20));
  // A plain new drag replaces it; with Shift it is added after a marker.
  Press(At(60, 5), Qt::ShiftModifier);
  Drag(At(69, 14), Qt::ShiftModifier);
  Release(At(69, 14), Qt::ShiftModifier);
  EXPECT_EQ(view.Selection().Polygons().size(), 2u);
  EXPECT_TRUE(view.Mask().IsSet(65, 10));
  EXPECT_TRUE(view.Mask().IsSet(15, 30));
  Press(At(0, 0));
  Drag(At(4, 4));
  Release(At(4, 4));
  EXPECT_EQ(view.Selection().Polygons().size(), 1u);
  EXPECT_FALSE(view.Mask().IsSet(65, 10));
  // A drag of no length selects nothing.
  Press(At(50, 50));
  Release(At(50, 50));
  EXPECT_FALSE(view.HasSelection());
}

TEST_F(ImageViewTest, EllipseWithCtrlIsACircle) {
  view.AssignImage(TBitmap(200, 150));
  view.SetMouseInteraction(TMouseInteraction::miSelectCircle);
  // The press sets the centre and the drag gives the two radii. With Ctrl the larger distance
  // serves for both, so (40, 10) makes a circle about 80 across; without it the height is only 2 *
  // 10.
  const QPoint c = At(100, 75);
  Press(c, Qt::ControlModifier);
  Drag(c + QPoint(40, 10), Qt::ControlModifier);
  Release(c + QPoint(40, 10), Qt::ControlModifier);
  const TSelection& s = view.Selection();
  ASSERT_TRUE(s.HasSelection());
  EXPECT_NEAR(s.X2() - s.X1(), s.Y2() - s.Y1(), 1);
  EXPECT_NEAR(s.X2() - s.X1(), 80, 2);
  EXPECT_TRUE(view.Mask().IsSet(100, 75));
  EXPECT_FALSE(view.Mask().IsSet(s.X1() + 1, s.Y1() + 1));  // corners lie outside
  Press(c);
  Drag(c + QPoint(40, 10));
  Release(c + QPoint(40, 10));
  EXPECT_NEAR(view.Selection().Y2() - view.Selection().Y1(), 20, 2);
}

TEST_F(ImageViewTest, PolygonClosesOnDoubleClickOrTheFirstVertex) {
  view.AssignImage(TBitmap(100, 100));
  view.SetMouseInteraction(TMouseInteraction::miSelectPolygon);
  for (QPoint p : {QPoint(10, 10), QPoint(60, 10)}) {
    Press(At(p.x(), p.y()));
    Release(At(p.x(), p.y()));
  }
  // The double click sets the third corner and closes the shape. It also delivers an ordinary
  // press, yet the count must stay 3.
  QTest::mouseDClick(vp(), Qt::LeftButton, {}, At(10, 60));
  const TSelection& s = view.Selection();
  ASSERT_TRUE(s.Made());
  EXPECT_EQ(s.Count(), 3);
  EXPECT_TRUE(view.Mask().IsSet(20, 20));
  // The long side runs along x + y = 70, so (55, 55) is outside although the bounding box contains
  // it. The mask follows the shape and not the box.
  EXPECT_FALSE(view.Mask().IsSet(55, 55));
  // Clicking the first vertex again closes a new polygon too.
  for (QPoint p : {QPoint(50, 50), QPoint(90, 50), QPoint(90, 90), QPoint(50, 50)}) {
    Press(At(p.x(), p.y()));
    Release(At(p.x(), p.y()));
  }
  // Four clicks leave three corners: the last one closes the shape and is not stored as a vertex.
  EXPECT_EQ(view.Selection().Count(), 3);
  EXPECT_TRUE(view.Mask().IsSet(85, 60));
}

TEST_F(ImageViewTest, ScrollModeDragsThePicture) {
  view.AssignImage(TBitmap(1000, 1000));
  view.SetMouseInteraction(TMouseInteraction::miScroll);
  EXPECT_EQ(vp()->cursor().shape(), Qt::OpenHandCursor);
  view.horizontalScrollBar()->setValue(300);
  view.verticalScrollBar()->setValue(300);
  Press(QPoint(100, 100));
  Drag(QPoint(60, 80));
  Release(QPoint(60, 80));
  // The picture follows the mouse, so the scroll values move against it: 40 to the left gives 300
  // + 40, and 20 up gives 300 + 20.
  EXPECT_EQ(view.horizontalScrollBar()->value(), 340);
  EXPECT_EQ(view.verticalScrollBar()->value(), 320);
  EXPECT_FALSE(view.HasSelection());
}

TEST_F(ImageViewTest, ZoomModeLeftClickZoomsInRightClickOut) {
  view.AssignImage(TBitmap(100, 100));
  view.SetMouseInteraction(TMouseInteraction::miZoom);
  EXPECT_EQ(vp()->cursor().shape(), Qt::BitmapCursor);
  QTest::mouseClick(vp(), Qt::LeftButton, {}, At(50, 50));
  EXPECT_DOUBLE_EQ(view.Zoom(), 125);
  // Waits past the double click time so that the next press counts as a click of its own.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mouseClick(vp(), Qt::RightButton, {}, At(50, 50));
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mouseClick(vp(), Qt::RightButton, {}, At(50, 50));
  // Zooming out is not the plain inverse of zooming in: dividing 125 by 1.25 twice would end at
  // 80.
  EXPECT_DOUBLE_EQ(view.Zoom(), 90);
  view.SetMouseInteraction(TMouseInteraction::miSelect);
  EXPECT_EQ(vp()->cursor().shape(), Qt::CrossCursor);
}

TEST_F(ImageViewTest, OutlineMarchesWhileASelectionIsShown) {
  view.AssignImage(TBitmap(100, 100));
  Press(At(10, 10));
  Drag(At(50, 50));
  Release(At(50, 50));
  const int before = view.MarchOffset();
  // qWait keeps the event loop running, without which no timer could move the dashes.
  QTest::qWait(250);
  EXPECT_NE(view.MarchOffset(), before);
  // Red and white dashes lie on the outline.
  const QImage shot = Shot();
  // The dashes move, so no fixed pixel has a known colour; the whole 40 pixel top edge is searched
  // for both.
  bool red = false, white = false;
  const QPoint top = At(10, 10);
  for (int x = top.x(); x < top.x() + 40; ++x) {
    red = red || shot.pixelColor(x, top.y()) == QColor(255, 0, 0);
    white = white || shot.pixelColor(x, top.y()) == QColor(255, 255, 255);
  }
  EXPECT_TRUE(red);
  EXPECT_TRUE(white);
  view.RemoveSelection();
  EXPECT_FALSE(view.HasSelection());
  EXPECT_FALSE(view.Selection().Made());
}

TEST_F(ImageViewTest, ProcessingComponentWorksOnTheViewsBuffer) {
  view.AssignImage(TBitmap(50, 40));
  view.SetBackground(RGB(0, 0, 255));
  view.Tag = 0;
  TImageProc proc;
  proc.SetAttachedView(&view);
  // Connected after the image and background are set, so only the signal from ResizeCanvas is
  // counted.
  QSignalSpy changed(&view, &TImageView::ImageChanged);
  proc.ResizeCanvas(80, 60);
  EXPECT_EQ(view.Bitmap().Width(), 80);
  // The old image ended at 50 x 40, so this corner is new canvas and shows that the fill comes
  // from the attached view's background.
  EXPECT_EQ(view.Bitmap().Pixel(79, 59), RGB(0, 0, 255));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(view.Tag, 0);  // only commands change the modified flag
  // Compares addresses: the component works in place on the view's bitmap and not on a copy.
  EXPECT_EQ(proc.CurrentImage(), &view.Bitmap());
}

}  // namespace
}  // namespace snapvane
