// SPDX-License-Identifier: GPL-3.0-or-later
// snapvane: the screen-capture workspace.
#include <dlfcn.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <thread>

#include "app/appsettings.h"
#include "app/formmain.h"
#include "app/icons.h"
#include "app/instance.h"
#include "app/trayhotkeys.h"
#include "capture/capturecommand.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kForkSafeAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kForkSafeAllocator = false;
#else
constexpr bool kForkSafeAllocator = true;
#endif
#else
constexpr bool kForkSafeAllocator = true;
#endif

// SNAPVANE_STARTUP_TRACE=1 prints how long each start-up step took, in
// milliseconds since main() began, on the error output.
class TStartupTrace {
 public:
  TStartupTrace() : m_on(qEnvironmentVariableIsSet("SNAPVANE_STARTUP_TRACE")) { m_clock.start(); }
  void Step(const char* what) const {
    if (m_on) std::fprintf(stderr, "startup %7.2f ms %s\n", m_clock.nsecsElapsed() / 1e6, what);
  }

 private:
  bool m_on;
  QElapsedTimer m_clock;
};

// Reads the font configuration (some sixty files and the font caches) while
// the main thread connects to the X server: the first laid-out text needs
// it. The font library is the one the GUI library already loaded.
void LoadFontConfiguration() {
  using TInit = int (*)();
  if (auto init = reinterpret_cast<TInit>(::dlsym(RTLD_DEFAULT, "FcInit"))) init();
}

}  // namespace

int main(int argc, char** argv) {
  const TStartupTrace trace;
  // Start-up work on helper threads, joined before what it prepares is needed.
  std::jthread fonts(LoadFontConfiguration);
  QApplication app(argc, argv);
  app.setApplicationName("Snapvane");
  // The program ends when its main window closes (Closed below), also
  // from the tray while the window is hidden, and not when a capture window
  // closes while the main window is in the tray.
  app.setQuitOnLastWindowClosed(false);
  fonts.join();
  trace.Step("application");

  // "snapvane --capture KIND ... -o FILE": one capture without the window,
  // independent of a running instance.
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 1 && args[1] == "--capture") return snapvane::RunCaptureCommand(args.mid(2));

  // One instance per user: a second start hands over before any window.
  const QString name = snapvane::TSingleInstance::ServerName();
  if (snapvane::TSingleInstance::HandOver(name)) return 0;
  snapvane::TSingleInstance instance;
  instance.Listen(name);
  trace.Step("single instance");

  // On X11 the first widget made connects the accessibility bridge to the
  // session bus, and the main thread waits for that connection (an attempt
  // to start a bus where there is none). Opening it here lets that wait
  // overlap with building the window; the bridge then finds it open.
  //
  // Where no bus runs, the library forks to try to start one. With
  // AddressSanitizer's allocator (not fork-safe) a fork while the main
  // thread allocates can leave the child stuck, so sanitizer builds keep
  // the connection on the main thread as the bridge makes it.
  const bool early = kForkSafeAllocator && QGuiApplication::platformName() == QLatin1String("xcb");
  std::jthread bus([early] {
    if (early) QDBusConnection::sessionBus();
  });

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
  QObject::connect(&form, &snapvane::TFormMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  new snapvane::TTrayHotKeys(form);  // owned by the window
  trace.Step("window built");
  form.CreateForm();
  trace.Step("creation steps");
  bus.join();
  form.show();
  trace.Step("shown");
  QTimer::singleShot(0, &form, [&trace] { trace.Step("event loop running"); });
  return app.exec();
}
