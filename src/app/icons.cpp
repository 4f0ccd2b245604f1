#include "app/icons.h"

static void InitIconsResource() { Q_INIT_RESOURCE(icons); }

namespace snapvane {

void InitAppResources() { InitIconsResource(); }

QIcon AppIcon(const QString& name) { return QIcon(QStringLiteral(":/icons/%1.svg").arg(name)); }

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
