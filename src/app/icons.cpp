// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/icons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>

static void InitIconsResource() {
  Q_INIT_RESOURCE(icons);
  Q_INIT_RESOURCE(windowicon);
}

namespace snapvane {

namespace {

// Stands in for an SVG icon until it is first drawn or measured. Building
// an SVG icon parses its file at once, and the window creates some fifty of
// them before it is shown; this engine defers that work (and the loading of
// the SVG icon plugin) to the first paint. Every request goes to the real
// icon, so pictures, sizes and the disabled look are those of the SVG
// engine itself.
class TDeferredIconEngine final : public QIconEngine {
 public:
  explicit TDeferredIconEngine(QString fileName) : m_fileName(std::move(fileName)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    // size is in device pixels here; the icon takes it in logical ones.
    if (scale <= 0) scale = 1.0;
    const QSize logical(qRound(size.width() / scale), qRound(size.height() / scale));
    return Icon().pixmap(logical, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  // The files are compiled in, so the icon is never empty; answering
  // without parsing keeps checks such as QIcon::isNull cheap.
  bool isNull() override { return false; }
  QString key() const override { return QStringLiteral("snapvane-deferred"); }
  QIconEngine* clone() const override { return new TDeferredIconEngine(*this); }

 private:
  TDeferredIconEngine(const TDeferredIconEngine& other) = default;

  const QIcon& Icon() {
    if (!m_loaded) {
      m_icon = QIcon(m_fileName);
      m_loaded = true;
    }
    return m_icon;
  }

  QString m_fileName;
  QIcon m_icon;
  bool m_loaded = false;
};

}  // namespace

void InitAppResources() { InitIconsResource(); }

QIcon AppIcon(const QString& name) {
  // One icon per name: the actions, buttons and tabs that show the same
  // picture share its rendered pixmaps.
  static QHash<QString, QIcon> cache;
  auto it = cache.find(name);
  if (it == cache.end())
    it = cache.insert(name, QIcon(new TDeferredIconEngine(QStringLiteral(":/icons/%1.svg").arg(name))));
  return it.value();
}

QIcon WindowIcon() {
  // Drawn from icons/app.svg at build time, at the sizes the window manager
  // is given: a scalable icon would load the SVG renderer and draw four
  // pictures before the window could be shown.
  QIcon icon;
  for (const int size : {16, 32, 64, 128})
    icon.addFile(QStringLiteral(":/windowicon/app-%1.png").arg(size), QSize(size, size));
  return icon;
}

QIcon TabIcon(int imageIndex) {
  switch (imageIndex) {
    case 0:
      return AppIcon("desktop");
    case 1:
      return AppIcon("window");
    case 2:
      return AppIcon("area");
    case 3:
      return AppIcon("object");
    case 5:
      return AppIcon("file");
    case 6:
      return AppIcon("new");
    default:
      return QIcon();
  }
}

}  // namespace snapvane
