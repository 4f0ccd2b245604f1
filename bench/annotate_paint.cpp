// SPDX-License-Identifier: GPL-3.0-or-later
// Paint times of the annotation layer on a 3840 x 2160 page holding 200
// objects (lines, arrows, boxes, ellipses, pens, highlighters, texts, step
// markers, two spotlights, black boxes, pixelate and blur boxes) at 100 %
// zoom, the view as large as the screen: each frame of drawing a new
// rectangle, of dragging a rectangle, a pixelate box and a spotlight, and of
// moving it by the arrow keys, and of repainting the whole view, is timed from the mouse event to the end of
// the repaint. Between frames the event loop runs for 8 ms, as it would between two mouse motions (background
// work finishes there). Prints median, 90th percentile and largest frame per scenario; the exit status is 1
// when a drawing or dragging frame takes longer than 16 ms.
//   annotate_paint [frames (120)]
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "app/annotationeditor.h"
#include "app/imageview.h"

using namespace snapvane;

namespace {

TBitmap Page(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB((x * 7) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255));
  return b;
}

void Fill(TAnnotationLayer& layer, int w, int h) {
  std::mt19937 rng(7);
  auto rx = [&](int span) { return static_cast<double>(rng() % static_cast<unsigned>(w - span)); };
  auto ry = [&](int span) { return static_cast<double>(rng() % static_cast<unsigned>(h - span)); };
  const TAnnotKind kinds[] = {TAnnotKind::Arrow,    TAnnotKind::Line, TAnnotKind::Rectangle,
                              TAnnotKind::Ellipse,  TAnnotKind::Pen,  TAnnotKind::Highlighter,
                              TAnnotKind::Text,     TAnnotKind::Step, TAnnotKind::RedactBox,
                              TAnnotKind::Pixelate, TAnnotKind::Blur};
  for (int i = 0; i < 200; ++i) {
    TAnnotation a;
    a.Kind = i < 2 ? TAnnotKind::Spotlight : kinds[static_cast<std::size_t>(i) % std::size(kinds)];
    a.P1 = QPointF(rx(300), ry(200));
    a.P2 = a.P1 + QPointF(40 + rng() % 260, 30 + rng() % 170);
    a.Style.Strength = a.Kind == TAnnotKind::Spotlight ? 50 : 12;
    a.Style.Width = 2 + rng() % 6;
    if (a.Kind == TAnnotKind::Pen || a.Kind == TAnnotKind::Highlighter)
      for (int k = 0; k < 60; ++k) a.Points.push_back(a.P1 + QPointF(k * 4, 20 * std::sin(k / 5.0)));
    if (a.Kind == TAnnotKind::Text) a.Text = "Step one:\nopen the settings";
    layer.Add(a);
  }
}

struct TStats {
  double median, p90, max;
  std::size_t at;    // which frame was the largest (1 = the first)
  double firstFive;  // the largest of the first five frames
};
TStats Summarise(std::vector<double> t) {
  const std::size_t at = static_cast<std::size_t>(std::max_element(t.begin(), t.end()) - t.begin()) + 1;
  const double firstFive = *std::max_element(
      t.begin(), t.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, t.size())));
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], t[t.size() * 9 / 10], t.back(), at, firstFive};
}

void Mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 120;
  const int w = 3840, h = 2160;
  TImageView view;
  view.AssignImage(Page(w, h));
  view.SetCentered(false);
  const QSize screen = QGuiApplication::primaryScreen()->size();
  view.resize(std::min(screen.width(), w), std::min(screen.height(), h));
  view.show();
  // Paints reach the screen only once the window is mapped and exposed.
  QElapsedTimer wait;
  wait.start();
  while ((!view.windowHandle() || !view.windowHandle()->isExposed()) && wait.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::processEvents();
  TAnnotationEditor& editor = view.Annotator();
  Fill(editor.Layer(), w, h);
  view.SetMouseInteraction(TMouseInteraction::miAnnotate);
  QWidget* port = view.viewport();
  // A first frame computes the redaction previews (kept while the picture
  // does not change).
  QElapsedTimer first;
  first.start();
  port->repaint();
  const double firstMs = first.nsecsElapsed() / 1e6;

  QElapsedTimer clock;
  // A frame: the mouse event handled and the areas it made dirty painted
  // and sent to the display (the update the event loop would run next).
  auto idle = [] {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 8) QApplication::processEvents(QEventLoop::AllEvents, 2);
  };
  auto frame = [&](const std::function<void()>& input) {
    idle();
    clock.restart();
    input();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    return clock.nsecsElapsed() / 1e6;
  };
  // For comparison: repainting the whole view (picture and every object).
  std::vector<double> whole;
  for (int i = 0; i < 20; ++i) {
    idle();
    clock.restart();
    port->repaint();
    whole.push_back(clock.nsecsElapsed() / 1e6);
  }
  // Drawing: a rectangle dragged out across the page.
  AnnotToolSettings().Tool = TAnnotTool::Rectangle;
  std::vector<double> drawing;
  Mouse(port, QEvent::MouseButtonPress, QPointF(200, 200), Qt::LeftButton);
  for (int i = 1; i <= frames; ++i)
    drawing.push_back(
        frame([&] { Mouse(port, QEvent::MouseMove, QPointF(200 + i * 12, 200 + i * 7), Qt::LeftButton); }));
  Mouse(port, QEvent::MouseButtonRelease, QPointF(200 + frames * 12, 200 + frames * 7), Qt::NoButton);
  // Dragging: the new rectangle moved around by its edge.
  AnnotToolSettings().Tool = TAnnotTool::Select;
  std::vector<double> dragging;
  QPointF at(200, 300);
  Mouse(port, QEvent::MouseButtonPress, at, Qt::LeftButton);
  for (int i = 1; i <= frames; ++i)
    dragging.push_back(
        frame([&] { Mouse(port, QEvent::MouseMove, at + QPointF(i * 9, i * 5), Qt::LeftButton); }));
  Mouse(port, QEvent::MouseButtonRelease, at + QPointF(frames * 9, frames * 5), Qt::NoButton);
  // Dragging a pixelate box recomputes its preview in every frame.
  std::vector<double> redact;
  int pixelate = 0;
  for (const TAnnotation& a : editor.Layer().Objects())
    if (a.Kind == TAnnotKind::Pixelate) pixelate = a.Id;
  editor.SetSelected({pixelate});
  const QPointF p = view.ImageToView(editor.Layer().Find(pixelate)->Box().center());
  Mouse(port, QEvent::MouseButtonPress, p, Qt::LeftButton);
  for (int i = 1; i <= frames; ++i)
    redact.push_back(
        frame([&] { Mouse(port, QEvent::MouseMove, p + QPointF(i * 3, i * 2), Qt::LeftButton); }));
  Mouse(port, QEvent::MouseButtonRelease, p + QPointF(frames * 3, frames * 2), Qt::NoButton);
  // Dragging a spotlight changes the dimming where its hole was and is.
  std::vector<double> spot;
  int spotlight = 0;
  for (const TAnnotation& a : editor.Layer().Objects())
    if (a.Kind == TAnnotKind::Spotlight) spotlight = a.Id;
  editor.SetSelected({spotlight});
  const QPointF s = view.ImageToView(editor.Layer().Find(spotlight)->Box().center());
  Mouse(port, QEvent::MouseButtonPress, s, Qt::LeftButton);
  for (int i = 1; i <= frames; ++i)
    spot.push_back(frame([&] { Mouse(port, QEvent::MouseMove, s + QPointF(i * 4, i * 2), Qt::LeftButton); }));
  Mouse(port, QEvent::MouseButtonRelease, s + QPointF(frames * 4, frames * 2), Qt::NoButton);
  // The arrow keys move the selected object (the rectangle drawn above)
  // a pixel, Shift ten, each press one step of the history.
  std::vector<double> keys;
  editor.SetSelected({editor.Layer().Objects().back().Id});
  for (int i = 1; i <= frames; ++i)
    keys.push_back(frame([&] {
      QKeyEvent press(QEvent::KeyPress, i % 2 ? Qt::Key_Right : Qt::Key_Down,
                      i % 3 ? Qt::NoModifier : Qt::ShiftModifier);
      QApplication::sendEvent(&view, &press);
    }));

  std::printf("page %d x %d at 100 %%, view %d x %d, %zu objects; first frame %.1f ms\n", w, h, port->width(),
              port->height(), editor.Layer().Objects().size(), firstMs);
  const TStats ws = Summarise(whole);
  std::printf("%-24s frames %zu: median %.1f ms, 90%% %.1f ms, largest %.1f ms (for comparison)\n",
              "whole view repainted", whole.size(), ws.median, ws.p90, ws.max);
  bool ok = true;
  for (const auto& [name, times] :
       {std::pair<const char*, std::vector<double>&>{"drawing a rectangle", drawing},
        {"dragging a rectangle", dragging},
        {"dragging a pixelate box", redact},
        {"dragging a spotlight", spot},
        {"moving by arrow keys", keys}}) {
    const TStats s = Summarise(times);
    std::printf(
        "%-24s frames %zu: median %.1f ms, 90%% %.1f ms, largest %.1f ms (frame %zu; first five up to %.1f "
        "ms)\n",
        name, times.size(), s.median, s.p90, s.max, s.at, s.firstFive);
    ok = ok && s.max <= 16;
  }
  return ok ? 0 : 1;
}
