// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the shell's tests.
#pragma once

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "../qt_wait.h"

namespace snapvane::test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// Runs another program to its end (killed after timeoutMs); its output.
inline QString RunTool(const QString& program, const QStringList& args, int timeoutMs = 10000) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
  }
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline QString Xdotool(const QStringList& args) { return RunTool("xdotool", args); }

// Starts the real program over a settings file of its own (errors go to the
// test's output).
inline void StartProgram(QProcess& p, const std::string& settingsPath, const QStringList& args = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("SNAPVANE_CONFIG", QString::fromStdString(settingsPath));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(SNAPVANE_BINARY_DIR "/src/app/snapvane", args);
}

// Kills a program that is still running and waits for its end.
inline void StopProgram(QProcess& p) {
  if (p.state() == QProcess::NotRunning) return;
  p.kill();
  p.waitForFinished(5000);
}

// The visible windows of a process whose name matches the pattern
// (--all: both conditions must hold).
inline QStringList ProgramWindows(const QProcess& p, const QString& namePattern = ".") {
  return Xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(p.processId()), "--name",
                  namePattern})
      .split('\n', Qt::SkipEmptyParts);
}

// The clipboard holders (snapvane-cli in its holder mode) serving this
// test's display; other tests on other displays run theirs.
inline int ClipboardHolders() {
  const QString holder = QStringLiteral(SNAPVANE_BINARY_DIR "/src/cli/snapvane-cli --clipboard-holder");
  const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
  int n = 0;
  for (const QString& pid : RunTool("pgrep", {"-f", "-x", holder}).split('\n', Qt::SkipEmptyParts)) {
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(display)) ++n;
  }
  return n;
}

// Runs the event loop until done() or timeoutMs passed.
inline bool Until(const std::function<bool()>& done, int timeoutMs = 8000) {
  return test::WaitFor(done, timeoutMs);
}

// A picture the real program left on the clipboard outlives it in a
// holder; the next test starts without it (taking the clipboard ends
// every holder of the display).
inline void ReleaseClipboardHolders() {
  if (ClipboardHolders() == 0) return;
  QGuiApplication::clipboard()->setText(QStringLiteral("released"));
  Until([] { return ClipboardHolders() == 0; }, 3000);
  QGuiApplication::clipboard()->clear();
}

// Counts the events of one type an object receives while it lives.
class TEventCounter : public QObject {
 public:
  TEventCounter(QObject* target, QEvent::Type type, int& count)
      : m_target(target), m_type(type), m_count(count) {
    target->installEventFilter(this);
  }
  ~TEventCounter() override {
    if (m_target) m_target->removeEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_target && event->type() == m_type) ++m_count;
    return false;
  }

 private:
  QPointer<QObject> m_target;
  QEvent::Type m_type;
  int& m_count;
};

}  // namespace snapvane::test
