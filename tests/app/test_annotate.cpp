// SPDX-License-Identifier: GPL-3.0-or-later
// The annotation tools on a real window: objects drawn with the mouse at a
// zoom, then moved, resized, restyled, undone and redone; text typed in
// place; step numbers; pixel commands merging the layer first; the tool
// settings in softinit.ini.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <map>

#include "annotate/render.h"
#include "app/annotationeditor.h"
#include "app/imageview.h"
#include "edittesting.h"
#include "imaging/imageproc.h"

namespace snapvane {
namespace {

using test::Pattern;

class AnnotateTest : public test::EditFixture {
 protected:
  TImageView* View() { return form->ActiveView(); }
  TAnnotationEditor& Editor() { return View()->Annotator(); }
  QWidget* Port() { return View()->viewport(); }
  QPoint At(QPointF image) { return View()->ImageToView(image).toPoint(); }

  // A page at 200 %, so every image pixel is two view pixels.
  void Start(const TBitmap& picture) {
    AddPage(picture);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The window's keys (Ctrl+Z ...) reach only the active window.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    View()->SetZoom(200);
    View()->setFocus();
  }
  void Drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(Port(), Qt::LeftButton, mods, At(from));
    const QPointF mid = (from + to) / 2;
    QTest::mouseMove(Port(), At(mid));
    QTest::mouseMove(Port(), At(to));
    QTest::mouseRelease(Port(), Qt::LeftButton, mods, At(to));
  }
  void Click(QPointF at) { QTest::mouseClick(Port(), Qt::LeftButton, {}, At(at)); }
  void Key(int key, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(View(), static_cast<Qt::Key>(key), mods);
  }
  const TAnnotation& Only() {
    EXPECT_EQ(Editor().Layer().Objects().size(), 1u);
    return Editor().Layer().Objects().front();
  }
  // The output against the same objects painted by the layer code directly.
  void ExpectOutputIs(const std::vector<TAnnotation>& objects) {
    TAnnotationLayer reference;
    for (const TAnnotation& a : objects) reference.Add(a);
    EXPECT_TRUE(View()->OutputImage() == Composite(View()->Bitmap(), reference));
  }
};

TEST_F(AnnotateTest, EachToolDrawsWithTheMouseAndTheObjectIsEditedAfterwards) {
  const struct {
    const char* command;
    TAnnotKind kind;
  } tools[] = {
      {"AnnotArrow1", TAnnotKind::Arrow},
      {"AnnotLine1", TAnnotKind::Line},
      {"AnnotRectangle1", TAnnotKind::Rectangle},
      {"AnnotEllipse1", TAnnotKind::Ellipse},
      {"AnnotSpotlight1", TAnnotKind::Spotlight},
      {"AnnotRedact1", TAnnotKind::RedactBox},
      {"AnnotPixelate1", TAnnotKind::Pixelate},
      {"AnnotBlur1", TAnnotKind::Blur},
      {"AnnotPen1", TAnnotKind::Pen},
      {"AnnotHighlighter1", TAnnotKind::Highlighter},
  };
  Start(Pattern(160, 120));
  const TBitmap picture = View()->Bitmap();
  for (const auto& t : tools) {
    SCOPED_TRACE(t.command);
    Editor().Layer().Clear();
    Editor().History().Clear();
    form->Trigger(t.command);
    EXPECT_TRUE(form->Action(t.command)->isChecked());
    EXPECT_EQ(View()->MouseInteraction(), TMouseInteraction::miAnnotate);
    Drag({20, 30}, {80, 70});
    ASSERT_EQ(Editor().Layer().Objects().size(), 1u);
    TAnnotation drawn = Only();
    EXPECT_EQ(drawn.Kind, t.kind);
    if (t.kind == TAnnotKind::Pen || t.kind == TAnnotKind::Highlighter) {
      EXPECT_EQ(drawn.Points.front(), QPointF(20, 30));
      EXPECT_EQ(drawn.Points.back(), QPointF(80, 70));
    } else {
      EXPECT_EQ(drawn.P1, QPointF(20, 30));
      EXPECT_EQ(drawn.P2, QPointF(80, 70));
    }
    ExpectOutputIs({drawn});
    // The picture itself is untouched: the object lives on the layer.
    EXPECT_TRUE(View()->Bitmap() == picture);

    // Select, then move it by dragging a point on it, then by the arrow keys.
    form->Trigger("AnnotSelect1");
    const QPointF on = t.kind == TAnnotKind::Pen || t.kind == TAnnotKind::Highlighter ||
                               t.kind == TAnnotKind::Arrow || t.kind == TAnnotKind::Line
                           ? QPointF(50, 50)
                       : t.kind == TAnnotKind::Rectangle ? QPointF(20, 40)
                       : t.kind == TAnnotKind::Ellipse   ? QPointF(71.2, 64.1)
                                                         : QPointF(50, 50);
    Drag(on, on + QPointF(10, 5));
    ASSERT_EQ(Editor().Selected(), std::vector<int>{drawn.Id});
    Key(Qt::Key_Right);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    TAnnotation moved = drawn;
    const QPointF delta(11, 15);
    moved.P1 += delta, moved.P2 += delta;
    for (QPointF& p : moved.Points) p += delta;
    EXPECT_EQ(Only(), moved);
    ExpectOutputIs({moved});

    // Restyle through the width control; undo and redo with the keys.
    auto* width = form->findChild<QSpinBox*>("AnnotWidthSpin");
    ASSERT_NE(width, nullptr);
    width->setValue(7);
    EXPECT_EQ(Only().Style.Width, 7);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Only(), moved);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Only().Style.Width, 7);
    // Three moves and the draw undo back to an empty layer, redo to the end.
    for (int i = 0; i < 5; ++i) Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Editor().Layer().Empty());
    for (int i = 0; i < 5; ++i) Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Only().Style.Width, 7);
    EXPECT_EQ(Only().P1, moved.P1);
  }
}

TEST_F(AnnotateTest, HandlesResizeAndRotateAndTheRubberBandSelects) {
  Start(Pattern(200, 150));
  form->Trigger("AnnotRectangle1");
  Drag({20, 20}, {60, 50});
  form->Trigger("AnnotEllipse1");
  Drag({100, 20}, {140, 60});
  form->Trigger("AnnotSelect1");
  const std::vector<TAnnotation> objects = Editor().Layer().Objects();
  ASSERT_EQ(objects.size(), 2u);
  // The bottom-right handle of the selected rectangle.
  Click({20, 35});
  ASSERT_EQ(Editor().Selected(), std::vector<int>{objects[0].Id});
  Drag({60, 50}, {90, 80});
  EXPECT_EQ(Editor().Layer().Find(objects[0].Id)->P2, QPointF(90, 80));
  EXPECT_EQ(Editor().Layer().Find(objects[0].Id)->P1, QPointF(20, 20));
  // The rotation handle sits above the top edge's middle.
  const QPointF top(55, 20 - 24 / 2.0);
  Drag(top, QPointF(150, 50));  // to the right of the centre (55, 50): a quarter turn
  EXPECT_NEAR(Editor().Layer().Find(objects[0].Id)->Rotation, 90, 1);
  // The rubber band takes what lies inside it; Shift-click adds one.
  Drag({95, 5}, {160, 75});
  EXPECT_EQ(Editor().Selected(), std::vector<int>{objects[1].Id});
  QTest::mouseClick(Port(), Qt::LeftButton, Qt::ShiftModifier, At({25, 50}));  // the turned rectangle's edge
  EXPECT_EQ(Editor().Selected().size(), 2u);
  // Duplicate, raise, lower and delete work on the selection.
  form->Trigger("AnnotDuplicate1");
  EXPECT_EQ(Editor().Layer().Objects().size(), 4u);
  form->Trigger("AnnotDelete1");
  EXPECT_EQ(Editor().Layer().Objects().size(), 2u);
  Click({140, 40});  // the ellipse's outline
  form->Trigger("AnnotLower1");
  EXPECT_EQ(Editor().Layer().Objects().front().Id, objects[1].Id);
  form->Trigger("AnnotRaise1");
  EXPECT_EQ(Editor().Layer().Objects().back().Id, objects[1].Id);
}

// At 100 % a frame paints the objects being edited over the picture with the
// objects below them already painted in (made on a worker thread). What
// reaches the screen after a series of such partial frames must be what
// painting everything from scratch gives.
TEST_F(AnnotateTest, AtFullSizeTheScreenAfterDragFramesIsTheFromScratchPainting) {
  Start(Pattern(240, 160));
  View()->SetZoom(100);
  View()->SetShowHint(false);
  auto make = [](TAnnotKind kind, QPointF p1, QPointF p2) {
    TAnnotation a;
    a.Kind = kind;
    a.P1 = p1;
    a.P2 = p2;
    a.Style.Strength = kind == TAnnotKind::Spotlight ? 50 : 6;
    if (kind == TAnnotKind::Highlighter) a.Points = {p1, (p1 + p2) / 2 + QPointF(0, 9), p2};
    return a;
  };
  int middle = 0, spotlight = 0;
  Editor().Edit("objects", [&](TAnnotationLayer& layer) {
    layer.Add(make(TAnnotKind::Pixelate, {10, 10}, {70, 60}));
    middle = layer.Add(make(TAnnotKind::Ellipse, {30, 40}, {110, 100}));
    spotlight = layer.Add(make(TAnnotKind::Spotlight, {120, 20}, {200, 90}));
    layer.Add(make(TAnnotKind::Highlighter, {20, 120}, {220, 130}));
    layer.Add(make(TAnnotKind::Spotlight, {5, 100}, {60, 150}));
    layer.Add(make(TAnnotKind::Arrow, {200, 150}, {100, 50}));
  });
  form->Trigger("AnnotSelect1");
  // The viewport as the screen shows it, and as painting every object now
  // draws it (picture, layer, selection marks).
  auto screen = [&] {
    QApplication::processEvents();
    const QRect r = View()->ImageRectInView().toRect();
    const QPoint g = Port()->mapToGlobal(r.topLeft());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, g.x(), g.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  auto fromScratch = [&] {
    const QRect r = View()->ImageRectInView().toRect();
    QImage image(Port()->size(), QImage::Format_RGB32);
    QPainter p(&image);
    p.drawImage(r.topLeft(), View()->DisplayPicture());
    Editor().Paint(p, QRectF(0, 0, 240, 160));
    p.end();
    return image.copy(r);
  };
  auto waitComposed = [&] {
    for (int i = 0; i < 500 && Editor().Composed() == nullptr; ++i) QTest::qWait(10);
  };
  const struct {
    const char* what;
    QPointF from, to;
    const char* tool;
  } drags[] = {
      {"an object under others", {70, 40}, {150, 70}, "AnnotSelect1"},
      {"a spotlight over the picture", {199, 55}, {140, 110}, "AnnotSelect1"},
      {"a new rectangle on top", {15, 15}, {180, 140}, "AnnotRectangle1"},
  };
  for (const auto& d : drags) {
    SCOPED_TRACE(d.what);
    form->Trigger(d.tool);
    QTest::mousePress(Port(), Qt::LeftButton, {}, At(d.from));
    for (int i = 1; i <= 6; ++i) {
      QTest::mouseMove(Port(), At(d.from + (d.to - d.from) * i / 6.0));
      if (i == 1) {
        waitComposed();
        // The frames from here on paint over the kept picture.
        const QImage* composed = Editor().Composed();
        ASSERT_NE(composed, nullptr);
        if (d.tool == std::string("AnnotSelect1")) {
          EXPECT_NE(composed, &View()->DisplayPicture());
        }
      }
      EXPECT_TRUE(screen() == fromScratch()) << "frame " << i;
    }
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, At(d.to));
    EXPECT_TRUE(screen() == fromScratch()) << "after the release";
  }
  EXPECT_EQ(Editor().Layer().Find(middle)->P1, QPointF(110, 70));
  EXPECT_EQ(Editor().Layer().Find(spotlight)->P1, QPointF(61, 75));
  // Undone, the spotlight's hole goes back to where it was.
  form->Trigger("AnnotSelect1");
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(screen() == fromScratch());
  // An edit that keeps the number of objects (arrow keys) while the kept
  // picture holds them all: the frame must not show them where they were.
  Click({110, 100});  // the moved ellipse's left end
  ASSERT_EQ(Editor().Selected(), std::vector<int>{middle});
  waitComposed();
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_TRUE(screen() == fromScratch());
  waitComposed();
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_TRUE(screen() == fromScratch());
}

// A turned box resized by a handle keeps the opposite corner (or edge) where
// it is on the page, and the dragged handle follows the pointer.
TEST_F(AnnotateTest, ATurnedBoxResizedByAHandleKeepsTheOppositeSideInPlace) {
  Start(Pattern(200, 160));
  const struct {
    int handle;  // 0 top left, clockwise; 1, 3, 5, 7 the edges' middles
    int fixed;   // the handle that must stay in place
    QPointF by;  // how far the pointer drags it
  } cases[] = {
      {4, 0, {12, 8}},
      {0, 4, {-6, 10}},
      {3, 7, {10, -4}},
      {5, 1, {-3, 9}},
  };
  for (const double angle : {30.0, 90.0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << angle << " degrees, handle " << c.handle);
      Editor().Layer().Clear();
      TAnnotation box;
      box.Kind = TAnnotKind::Rectangle;
      box.P1 = {70, 50};
      box.P2 = {130, 100};
      box.Rotation = angle;
      int id = 0;
      Editor().Edit("box", [&](TAnnotationLayer& layer) { id = layer.Add(box); });
      form->Trigger("AnnotSelect1");
      Editor().SetSelected({id});
      // Where the handles are on the page: the box's points turned about
      // its centre.
      auto handles = [&](const TAnnotation& a) {
        const QRectF b = a.Box();
        QTransform t;
        t.translate(b.center().x(), b.center().y())
            .rotate(a.Rotation)
            .translate(-b.center().x(), -b.center().y());
        const QPointF m = b.center();
        std::vector<QPointF> h;
        for (QPointF p :
             {b.topLeft(), QPointF(m.x(), b.top()), b.topRight(), QPointF(b.right(), m.y()), b.bottomRight(),
              QPointF(m.x(), b.bottom()), b.bottomLeft(), QPointF(b.left(), m.y())})
          h.push_back(t.map(p));
        return h;
      };
      const std::vector<QPointF> before = handles(box);
      // At 200 % whole view pixels are half image pixels: start on one.
      const QPointF from(std::round(before[c.handle].x() * 2) / 2, std::round(before[c.handle].y() * 2) / 2);
      Drag(from, from + c.by);
      const TAnnotation& after = *Editor().Layer().Find(id);
      EXPECT_EQ(after.Rotation, angle);
      const std::vector<QPointF> now = handles(after);
      EXPECT_NEAR(now[c.fixed].x(), before[c.fixed].x(), 1e-6);
      EXPECT_NEAR(now[c.fixed].y(), before[c.fixed].y(), 1e-6);
      if (c.handle % 2 == 0) {
        // A corner ends under the pointer (less the half pixel it started off).
        EXPECT_NEAR(now[c.handle].x(), before[c.handle].x() + c.by.x(), 0.75);
        EXPECT_NEAR(now[c.handle].y(), before[c.handle].y() + c.by.y(), 0.75);
      }
      ExpectOutputIs({after});
    }
  }
}

TEST_F(AnnotateTest, TextIsTypedInPlaceOnSeveralLinesAndEditedByDoubleClick) {
  Start(Pattern(200, 100));
  form->Trigger("AnnotText1");
  Click({30, 20});
  auto* edit = Port()->findChild<QPlainTextEdit*>("AnnotTextEdit");
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "Hello");
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClicks(edit, "World");
  QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
  const TAnnotation text = Only();
  EXPECT_EQ(text.Kind, TAnnotKind::Text);
  EXPECT_EQ(text.Text, "Hello\nWorld");
  EXPECT_EQ(text.P1, QPointF(30, 20));
  ExpectOutputIs({text});
  // Bold through the tool bar, then a double click edits it again.
  form->Trigger("AnnotSelect1");
  Click(ObjectBox(text).center());
  form->findChild<QToolButton*>("AnnotBoldButton")->click();
  EXPECT_TRUE(Only().Style.Bold);
  QTest::mouseDClick(Port(), Qt::LeftButton, {}, At(ObjectBox(Only()).center()));
  edit = Editor().TextEditor();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->toPlainText(), "Hello\nWorld");
  QTest::keyClicks(edit, "!");
  QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Only().Text, "Hello\nWorld!");
  // Escape abandons an edit.
  QTest::mouseDClick(Port(), Qt::LeftButton, {}, At(ObjectBox(Only()).center()));
  edit = Editor().TextEditor();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "???");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(Only().Text, "Hello\nWorld!");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Only().Text, "Hello\nWorld");
}

TEST_F(AnnotateTest, StepMarkersCountUpAndRenumberWhenOneIsDeleted) {
  Start(Pattern(200, 100));
  form->Trigger("AnnotStep1");
  for (int x : {30, 80, 130}) Click({static_cast<double>(x), 50});
  std::vector<int> numbers;
  for (const TAnnotation& a : Editor().Layer().Objects()) numbers.push_back(a.Number);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
  form->Trigger("AnnotSelect1");
  Click({80, 50});
  Key(Qt::Key_Delete);
  numbers.clear();
  for (const TAnnotation& a : Editor().Layer().Objects()) numbers.push_back(a.Number);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
  // A number set by hand; the next marker counts on from it.
  Click({130, 50});
  runDialog = [](QDialog& d) {
    d.findChild<QSpinBox*>()->setValue(7);
    return true;
  };
  form->Trigger("AnnotStepNumber1");
  EXPECT_EQ(Editor().Layer().Objects().back().Number, 7);
  form->Trigger("AnnotStep1");
  Click({170, 50});
  EXPECT_EQ(Editor().Layer().Objects().back().Number, 8);
}

TEST_F(AnnotateTest, APixelCommandMergesTheLayerFirstAndUndoBringsTheObjectsBack) {
  Start(Pattern(120, 90));
  const TBitmap picture = View()->Bitmap();
  form->Trigger("AnnotRectangle1");
  Drag({10, 10}, {60, 50});
  form->Trigger("AnnotPixelate1");
  Drag({50, 40}, {110, 80});
  const TAnnotationLayer::TState objects = Editor().Layer().State();
  // What cropping the saved composite gives.
  const TBitmap expected = test::Area(View()->OutputImage(), 30, 20, 100, 70);

  SelectBox(30, 20, 100, 70);
  form->Trigger("EditCrop1");
  EXPECT_TRUE(Editor().Layer().Empty());
  EXPECT_TRUE(View()->Bitmap() == expected);
  EXPECT_EQ(View()->Tag, 1);
  // The annotation undo takes back the merge: the picture before it and the
  // objects, editable again; redo gives the cropped picture back.
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(View()->Bitmap() == picture);
  EXPECT_EQ(Editor().Layer().State(), objects);
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(View()->Bitmap() == expected);
  EXPECT_TRUE(Editor().Layer().Empty());

  // Every command of the Image and Colors menus changes pixels but the
  // colour count; of the others, Cut and Crop.
  const struct {
    const char* name;
    bool merges;
  } commands[] = {
      {"ImageGrayScale1", true}, {"ImageRotate1", true},     {"ImageEffects1", true},
      {"ImageResample1", true},  {"ImageBrightness1", true}, {"ImageVertFlip1", true},
      {"EditCut1", true},        {"EditCrop1", true},        {"ImageCalcColors1", false},
      {"EditCopy1", false},      {"FileSave1", false},       {"EditUndo1", false},
      {"AnnotMerge1", false},
  };
  for (const auto& c : commands)
    EXPECT_EQ(MergesAnnotationsFirst(form->Commands(), c.name), c.merges) << c.name;
}

TEST_F(AnnotateTest, ToolAndStyleAreKeptInTheSettingsFile) {
  Start(Pattern(60, 40));
  form->Trigger("AnnotPixelate1");
  form->findChild<QSpinBox*>("AnnotStrengthSpin")->setValue(24);
  form->findChild<QSpinBox*>("AnnotWidthSpin")->setValue(9);
  chooseColor = [](TColor& c) {
    c = RGB(1, 2, 3);
    return true;
  };
  form->Trigger("AnnotRectangle1");
  form->findChild<QToolButton*>("AnnotColorButton")->click();
  const std::string ini = test::ReadFile(path);
  for (const char* line : {"annotpixelblock=24", "annotwidth=9", "annottool=3", "annotcolor=197121"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
  // A new window starts with them.
  Make("");
  EXPECT_EQ(AnnotToolSettings().PixelateBlock, 24);
  EXPECT_EQ(AnnotToolSettings().Style.Width, 9);
  EXPECT_EQ(AnnotToolSettings().Style.Color, QColor(1, 2, 3));
  EXPECT_EQ(AnnotToolSettings().Tool, TAnnotTool::Rectangle);
}

// Another program (xdotool) works every tool on the real window, as a user
// would with the mouse and the keys. With SNAPVANE_SCREENSHOT_DIR set the
// window is kept after each tool (tests/app/make_annotate_screenshots.sh).
TEST_F(AnnotateTest, XdotoolDrawsWithEveryToolOnTheRealWindow) {
  QImage page(480, 300, QImage::Format_RGB32);
  page.fill(QColor(245, 245, 240));
  {
    QPainter p(&page);
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(Qt::black);
    const char* lines[] = {"Account settings", "User name: j.smith", "Password: hunter2",
                           "Card: 4111 1111 1111 1111", "Click Save to keep the changes."};
    for (int i = 0; i < 5; ++i) p.drawText(20, 40 + i * 50, lines[i]);
  }
  AddPage(test::FromQImage(page));
  form->resize(900, 600);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  View()->SetZoom(100);
  View()->setFocus();
  test::Pump(100);
  const QString shots = qEnvironmentVariable("SNAPVANE_SCREENSHOT_DIR");
  auto global = [&](QPointF image) { return Port()->mapToGlobal(At(image)); };
  auto drag = [&](QPointF a, QPointF b) {
    const QPoint g1 = global(a), g2 = global(b), mid = (g1 + g2) / 2;
    test::Xdotool({"mousemove", QString::number(g1.x()), QString::number(g1.y()), "mousedown", "1",
                   "mousemove", QString::number(mid.x()), QString::number(mid.y() + 6), "mousemove",
                   QString::number(g2.x()), QString::number(g2.y()), "mouseup", "1"});
    test::Pump(150);
  };
  auto click = [&](QPointF a) {
    const QPoint g = global(a);
    test::Xdotool({"mousemove", QString::number(g.x()), QString::number(g.y()), "click", "1"});
    test::Pump(150);
  };
  auto key = [&](const QString& k) {
    test::Xdotool({"key", k});
    test::Pump(100);
  };
  // A tool's key, then the wait until the window has taken it (a slow build
  // may still be activating the window).
  const std::map<QString, const char*> tools = {
      {"a", "AnnotArrow1"},       {"r", "AnnotRectangle1"}, {"e", "AnnotEllipse1"},   {"p", "AnnotPen1"},
      {"h", "AnnotHighlighter1"}, {"n", "AnnotStep1"},      {"t", "AnnotText1"},      {"b", "AnnotRedact1"},
      {"x", "AnnotPixelate1"},    {"u", "AnnotBlur1"},      {"o", "AnnotSpotlight1"}, {"v", "AnnotSelect1"}};
  auto tool = [&](const QString& k) {
    const char* name = tools.at(k);
    for (int attempt = 0; attempt < 3 && !form->Action(name)->isChecked(); ++attempt) {
      key(k);
      test::Until([&] { return form->Action(name)->isChecked(); }, 3000);
    }
    ASSERT_TRUE(form->Action(name)->isChecked()) << name;
  };
  int shot = 0;
  auto keep = [&](const QString& name) {
    if (!shots.isEmpty())
      form->grab().save(QDir(shots).filePath(
          QStringLiteral("annotate-%1-%2.png").arg(++shot, 2, 10, QChar('0')).arg(name)));
  };
  // Each tool chosen by its key, then used.
  tool("a");
  drag({300, 30}, {200, 28});
  keep("arrow");
  tool("r");
  drag({14, 20}, {170, 48});
  keep("rectangle");
  tool("e");
  drag({330, 100}, {460, 160});
  keep("ellipse");
  tool("p");
  drag({250, 180}, {300, 215});
  tool("h");
  drag({18, 185}, {230, 185});
  keep("pen-and-highlighter");
  tool("n");
  for (double y : {34.0, 84.0, 234.0}) click({6, y});
  keep("step-numbers");
  tool("t");
  click({300, 250});
  test::Xdotool({"type", "Saved here"});
  key("ctrl+Return");
  keep("text");
  tool("b");
  drag({105, 120}, {200, 148});
  tool("x");
  drag({60, 170}, {300, 198});
  tool("u");
  drag({100, 70}, {230, 98});
  keep("redaction");
  tool("o");
  drag({10, 225}, {300, 255});
  keep("spotlight");

  std::map<TAnnotKind, int> kinds;
  for (const TAnnotation& a : Editor().Layer().Objects()) ++kinds[a.Kind];
  const std::map<TAnnotKind, int> want = {
      {TAnnotKind::Arrow, 1}, {TAnnotKind::Rectangle, 1},   {TAnnotKind::Ellipse, 1},
      {TAnnotKind::Pen, 1},   {TAnnotKind::Highlighter, 1}, {TAnnotKind::Step, 3},
      {TAnnotKind::Text, 1},  {TAnnotKind::RedactBox, 1},   {TAnnotKind::Pixelate, 1},
      {TAnnotKind::Blur, 1},  {TAnnotKind::Spotlight, 1},
  };
  EXPECT_EQ(kinds, want);
  for (const TAnnotation& a : Editor().Layer().Objects())
    if (a.Kind == TAnnotKind::Text) {
      EXPECT_EQ(a.Text, "Saved here");
    }
  // The black box covers the password line in the output.
  const TBitmap out = View()->OutputImage();
  for (int y = 121; y < 147; y += 5)
    for (int x = 106; x < 199; x += 7) ASSERT_EQ(out.Pixel(x, y), kBlack) << x << "," << y;
  // The select tool moves the box with the mouse; Ctrl+Z moves it back.
  tool("v");
  const TAnnotation box = *std::find_if(Editor().Layer().Objects().begin(), Editor().Layer().Objects().end(),
                                        [](const TAnnotation& a) { return a.Kind == TAnnotKind::RedactBox; });
  drag({150, 134}, {170, 144});
  EXPECT_EQ(Editor().Layer().Find(box.Id)->P1, box.P1 + QPointF(20, 10));
  keep("moved");
  key("ctrl+z");
  EXPECT_EQ(Editor().Layer().Find(box.Id)->P1, box.P1);
}

}  // namespace
}  // namespace snapvane
