// SPDX-License-Identifier: GPL-3.0-or-later
// snapvane: the screen-capture workspace.
#include <dlfcn.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/appsettings.h"
#include "app/clipboardbridge.h"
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

const char kHelp[] =
    "Usage: snapvane [FILE...]\n"
    "       snapvane --capture-page desktop|window|region|object\n"
    "       snapvane --capture desktop|window|region|object [--delay MS] [--cursor] [--no-hide] -o FILE\n"
    "       snapvane --help | --version\n"
    "\n"
    "Starts the screen-capture workspace and opens each FILE as a page. When\n"
    "Snapvane already runs for this user on this display, the files open as\n"
    "pages of that instance, which comes forward, and this start ends.\n"
    "\n"
    "  --capture-page KIND  capture into a new page of the workspace (of the\n"
    "                       running instance when there is one): the desktop,\n"
    "                       the active window, a dragged region or a window\n"
    "                       picked with the mouse\n"
    "  --capture KIND ...   one capture straight into FILE, without the\n"
    "                       workspace (the format follows FILE's extension):\n"
    "    --delay MS         wait MS milliseconds (0 to 600000) first\n"
    "    --cursor           draw the mouse cursor into the picture\n"
    "    --no-hide          leave Snapvane's own windows on the screen\n"
    "  --help               show this help\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 success; 1 failure; 2 bad command line; 3 a capture to a\n"
    "file was cancelled.\n";

// The capture kinds in the order of the capture commands.
const char* const kCaptureKinds[] = {"desktop", "window", "region", "object"};

}  // namespace

int main(int argc, char** argv) {
  // Help and version need no display (the man page is made from the help
  // at build time).
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("snapvane %s\n", SNAPVANE_VERSION);
    return 0;
  }
  const TStartupTrace trace;
  // Start-up work on helper threads, joined before what it prepares is needed.
  std::jthread fonts(LoadFontConfiguration);
  QApplication app(argc, argv);
  app.setApplicationName("Snapvane");
  app.setApplicationVersion(SNAPVANE_VERSION);
  QGuiApplication::setDesktopFileName("org.snapvane.Snapvane");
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

  // The files to open (absolute, so that the running instance finds them
  // from its own folder) or the capture to run.
  snapvane::TSingleInstance::TRequest request;
  bool options = true;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--capture-page" && i + 1 < args.size() && request.Capture < 0) {
      const QString kind = args[++i];
      for (int k = 0; k < 4; ++k)
        if (kind == QLatin1String(kCaptureKinds[k])) request.Capture = k;
      if (request.Capture < 0) {
        std::fprintf(stderr, "snapvane: unknown capture kind \"%s\"\n%s", qPrintable(kind), kHelp);
        return 2;
      }
    } else if (options && a.startsWith('-') && a.size() > 1) {
      std::fprintf(stderr, "snapvane: unknown option \"%s\"\n%s", qPrintable(a), kHelp);
      return 2;
    } else {
      const QUrl url(a);
      const QString path = url.isLocalFile() ? url.toLocalFile() : a;
      request.Files << QFileInfo(path).absoluteFilePath();
    }
  }

  // One instance per user: a second start hands over before any window.
  const QString name = snapvane::TSingleInstance::ServerName();
  snapvane::TSingleInstance instance;
  if (instance.HandOverOrListen(name, request)) return 0;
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
  QObject::connect(&instance, &snapvane::TSingleInstance::OpenFileRequested, &form,
                   [&form](const QString& path) { form.OpenFiles({path}); });
  QObject::connect(&instance, &snapvane::TSingleInstance::CaptureRequested, &form,
                   [&form](int kind) { form.CapturePage(kind); });
  QObject::connect(&form, &snapvane::TFormMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  new snapvane::TTrayHotKeys(form);  // owned by the window
  trace.Step("window built");
  form.CreateForm();
  trace.Step("creation steps");
  bus.join();
  form.show();
  trace.Step("shown");
  QTimer::singleShot(0, &form, [&trace] { trace.Step("event loop running"); });
  // What the command line asked for, once the window is up.
  if (!request.Files.isEmpty() || request.Capture >= 0)
    QTimer::singleShot(0, &form, [&form, request] {
      form.OpenFiles(request.Files);
      if (request.Capture >= 0) form.CapturePage(request.Capture);
    });
  const int status = app.exec();
  // A picture of ours on the clipboard outlives the program in a holder;
  // Qt then has no selection left to hand to a clipboard manager.
  snapvane::HandClipboardToHolder(snapvane::ClipboardHolderProgram(), 1000);
  return status;
}
