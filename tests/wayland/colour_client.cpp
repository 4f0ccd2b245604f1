// SPDX-License-Identifier: GPL-3.0-or-later
// A Wayland client with known colours, the capture target of the Wayland
// desktop tests: a full-screen window of four coloured quarters, a grey
// ramp across the middle (one level per column, so a shifted or scaled
// capture shows) and a one-pixel checkerboard in the top-left corner.
// Prints "shown WxH" on standard output once the first frame has been
// drawn, then runs until it is ended, printing the pointer's presses and
// releases ("press X Y BUTTONS") and keys ("key NAME") it receives, so the
// desktop's input tools can be checked against it.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <cstdio>

namespace {

void Report(const char* what, const QMouseEvent* e) {
  std::printf("%s %d %d %d\n", what, qRound(e->position().x()), qRound(e->position().y()),
              static_cast<int>(e->buttons()));
  std::fflush(stdout);
}

class TColourWindow : public QRasterWindow {
 protected:
  void mousePressEvent(QMouseEvent* e) override { Report("press", e); }
  void mouseReleaseEvent(QMouseEvent* e) override { Report("release", e); }
  void keyPressEvent(QKeyEvent* e) override {
    std::printf("key %s\n", qPrintable(QKeySequence(e->key()).toString()));
    std::fflush(stdout);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(0, 0, w / 2, h / 2, QColor(200, 30, 40));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(30, 160, 60));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(40, 60, 200));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(230, 200, 40));
    for (int x = 0; x < w; ++x) {
      const int v = x % 256;
      p.fillRect(x, h / 2 - 8, 1, 16, QColor(v, v, 255 - v));
    }
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        p.fillRect(x, y, 1, 1, (x + y) % 2 ? Qt::white : Qt::black);
      }
    }
    // The first frame may come before the compositor has made the window
    // full-screen; announce the first one of the output's size.
    if (!announced_ && screen() && size() == screen()->size()) {
      announced_ = true;
      std::printf("shown %dx%d\n", w, h);
      std::fflush(stdout);
    }
  }

 private:
  bool announced_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("snapvane-colour-client"));
  TColourWindow window;
  window.setTitle(QStringLiteral("snapvane colour client"));
  window.showFullScreen();
  return app.exec();
}
