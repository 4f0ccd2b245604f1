// SPDX-License-Identifier: GPL-3.0-or-later
// A drop target in a process of its own, so a drag reaches it through the
// X server's drag-and-drop protocol as it reaches any other program: a
// window at the geometry given that takes any drop and writes every format
// offered into the folder, one file per format ('/' in its name as '_').
// Prints "ready X Y W H" (the window's place on the screen) once shown and
// "dropped N" (the number of formats) after a drop.
//   snapvane_drop_target FOLDER X Y W H
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class TTarget : public QWidget {
 public:
  explicit TTarget(QString folder) : m_folder(std::move(folder)) { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override { e->acceptProposedAction(); }
  void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
  void dropEvent(QDropEvent* e) override {
    const QStringList formats = e->mimeData()->formats();
    for (const QString& f : formats) {
      QFile out(QDir(m_folder).filePath(QString(f).replace('/', '_')));
      if (out.open(QIODevice::WriteOnly)) out.write(e->mimeData()->data(f));
    }
    e->acceptProposedAction();
    std::printf("dropped %lld\n", static_cast<long long>(formats.size()));
    std::fflush(stdout);
  }

 private:
  QString m_folder;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 6) return 2;
  TTarget target(QString::fromLocal8Bit(argv[1]));
  target.setWindowTitle("snapvane drop target");
  target.setGeometry(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  target.show();
  QTimer::singleShot(300, &target, [&] {
    const QPoint g = target.mapToGlobal(QPoint(0, 0));
    std::printf("ready %d %d %d %d\n", g.x(), g.y(), target.width(), target.height());
    std::fflush(stdout);
  });
  return app.exec();
}
