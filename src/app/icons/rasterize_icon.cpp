// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: draws one SVG icon at fixed pixel sizes into PNG files, the
// way the SVG icon engine draws it (the picture scaled to the square,
// transparent elsewhere). The window icon is given to the window manager
// from these, so the program need not load the SVG renderer before its
// window is shown.
//   snapvane_rasterize_icon INPUT.svg OUTPUT_PREFIX SIZE...
// writes OUTPUT_PREFIX-SIZE.png for each size.
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s INPUT.svg OUTPUT_PREFIX SIZE...\n", argv[0]);
    return 2;
  }
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "%s: not a valid SVG file\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size > 1024) {
      std::fprintf(stderr, "bad size %s\n", argv[i]);
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    const QString out = QStringLiteral("%1-%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    if (!image.save(out, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
      return 1;
    }
  }
  return 0;
}
