// SPDX-License-Identifier: GPL-3.0-or-later
#include "metafile/metafileplayer.h"

#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "metafile/playerdc.h"

namespace snapvane {

void RenderMetafile(const TMetafileDoc& doc, TBitmap& image, int width, int height) {
  if (image.Empty() || image.PixelFormat() != TPixelFormat::pf24bit) return;
  // Raster operations (xor, not) need a 32-bit target: play into one that
  // holds the background, then copy the pixels back.
  QImage target(image.Width(), image.Height(), QImage::Format_RGB32);
  if (target.isNull()) return;
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* src = image.ScanLine(y);
    auto* dst = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = 0; x < image.Width(); ++x) dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
  }
  {
    metafile::TPlayer player(doc, target, width, height);
    if (doc.Kind == TMetafileKind::EMF)
      metafile::PlayEmf(doc, player);
    else
      metafile::PlayWmf(doc, player);
  }
  for (int y = 0; y < image.Height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(target.constScanLine(y));
    std::uint8_t* dst = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x) {
      dst[3 * x] = static_cast<std::uint8_t>(qBlue(src[x]));
      dst[3 * x + 1] = static_cast<std::uint8_t>(qGreen(src[x]));
      dst[3 * x + 2] = static_cast<std::uint8_t>(qRed(src[x]));
    }
  }
}

TMetafileRenderer LinkedMetafileRenderer(std::string&) { return &RenderMetafile; }

}  // namespace snapvane

namespace snapvane {

void EnsureFontApplication() {
  if (!QGuiApplication::instance()) {
    // A process without a display (the command line): an offscreen
    // application gives the font database. It lives until the process ends.
    static int argc = 3;
    static char arg0[] = "snapvane-cli", arg1[] = "-platform", arg2[] = "offscreen";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    // Qt's start-up notes (no runtime folder, font fallbacks) are not the
    // command's output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
      if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    });
    new QGuiApplication(argc, argv);
  }
}

}  // namespace snapvane

extern "C" __attribute__((visibility("default"))) snapvane::TMetafileRenderer SnapvaneMetafileRenderer() {
  snapvane::EnsureFontApplication();
  return &snapvane::RenderMetafile;
}
