// snapvane: the screen-capture workspace.
#include <QApplication>
#include <QDir>

#include "app/appsettings.h"
#include "app/formmain.h"
#include "app/icons.h"
#include "app/instance.h"
#include "capture/capturecommand.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("Snapvane");
  app.setQuitOnLastWindowClosed(true);

  // "snapvane --capture KIND ... -o FILE": one capture without the window,
  // independent of a running instance.
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 1 && args[1] == "--capture") return snapvane::RunCaptureCommand(args.mid(2));

  // One instance per user: a second start hands over before any window.
  const QString name = snapvane::TSingleInstance::ServerName();
  if (snapvane::TSingleInstance::HandOver(name)) return 0;
  snapvane::TSingleInstance instance;
  instance.Listen(name);

  snapvane::InitAppResources();
  const QByteArray explicitPath = qgetenv("SNAPVANE_CONFIG");
  QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (configHome.isEmpty()) configHome = QDir::home().filePath(".config");
  const snapvane::TSettingsLocation location = snapvane::ResolveSettingsLocation(
      explicitPath.toStdString(), QCoreApplication::applicationDirPath().toStdString(),
      configHome.toStdString());

  snapvane::TFormMain form{snapvane::TSettingsStore(location)};
  QObject::connect(&instance, &snapvane::TSingleInstance::ActivateRequested, &form,
                   [&form] { form.InstanceActivate(); });
  form.CreateForm();
  form.show();
  return app.exec();
}
