// SPDX-License-Identifier: GPL-3.0-or-later
// Settings of the main window: ReadMainSettings, WriteMainSettings, the
// capture options taken from them, and the activation by a second instance.
#include <QAction>
#include <QDir>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>

#include "app/commandfamilies.h"
#include "app/formmain.h"

namespace snapvane {

// Moves the main window's settings between the store, AppSettings, the checkable actions and the
// window itself. Reading fills AppSettings first, then the actions, and then sets the bars, hot
// keys and capture options from the actions, so that order matters. Writing goes the other way,
// taking the actions and the window's placement as the truth. ApplyCaptureSettings hands the delay
// and cursor choice to the capture object, and InstanceActivate brings the window to the front.
void TFormMain::ReadMainSettings() {
  std::string& folder = m_session.DefaultCaptureFolder;
  // Worked out only while the session has no folder yet. filePath adds no closing slash, so one is
  // appended, giving for example Pictures/MyCaptures/.
  if (folder.empty()) {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) pictures = QDir::homePath();
    folder = QDir(pictures).filePath("MyCaptures").toStdString() + "/";
  }
  m_store.ReadAll(AppSettings, DefaultAppSettings(folder));
  const TAppSettings& s = AppSettings;

  Action("EnableHot1")->setChecked(s.enablehotkeys);
  Action("Toolbar1")->setChecked(s.showtoolbar);
  Action("Statusbar2")->setChecked(s.showstatusbar);
  Action("Minimize1")->setChecked(s.minimize);
  Action("Automatic1")->setChecked(s.automatic);
  Action("IncludeMouse1")->setChecked(s.includemouseimage);

  // Position and size are restored for state 3 alone; the numbers match those WriteMainSettings
  // stores.
  switch (s.softmainwindowstate) {
    case 1:
      setWindowState(Qt::WindowMaximized);
      break;
    case 2:
      setWindowState(Qt::WindowMinimized);
      break;
    case 3:
      setWindowState(Qt::WindowNoState);
      move(s.softmainwindowleft, s.softmainwindowtop);
      resize(s.softmainwindowwidth, s.softmainwindowheight);
      break;
    default:
      break;  // the designed placement
  }

  m_toolBar->setVisible(Action("Toolbar1")->isChecked());
  statusBar()->setVisible(Action("Statusbar2")->isChecked());

  // Only the off case needs work here; nothing in this method registers hot keys.
  if (!Action("EnableHot1")->isChecked()) {
    SetCaptureShortcuts(*this, false);
    Tray().UnregisterHotKeys();
  }
  m_screenCapture.Minimize = Action("Minimize1")->isChecked();
  m_screenCapture.Auto = Action("Automatic1")->isChecked();
}

void TFormMain::WriteMainSettings() {
  TAppSettings& s = AppSettings;
  s.enablehotkeys = Action("EnableHot1")->isChecked();
  s.showtoolbar = Action("Toolbar1")->isChecked();
  s.showstatusbar = Action("Statusbar2")->isChecked();
  s.minimize = Action("Minimize1")->isChecked();
  s.automatic = Action("Automatic1")->isChecked();
  s.includemouseimage = Action("IncludeMouse1")->isChecked();
  // Maximized is tested first, so a maximized window that is now minimized is stored as 1 and
  // comes back maximized.
  s.softmainwindowstate = isMaximized() ? 1 : (isMinimized() ? 2 : 3);
  s.softmainwindowleft = pos().x();
  s.softmainwindowtop = pos().y();
  s.softmainwindowwidth = width();
  s.softmainwindowheight = height();

  // Writes just the values this window owns; the other fields of AppSettings are not stored here.
  m_store.WriteBool("enablehotkeys", s.enablehotkeys);
  m_store.WriteBool("showtoolbar", s.showtoolbar);
  m_store.WriteBool("showstatusbar", s.showstatusbar);
  m_store.WriteBool("minimize", s.minimize);
  m_store.WriteBool("automatic", s.automatic);
  m_store.WriteBool("includemouseimage", s.includemouseimage);
  m_store.WriteInt("softmainwindowstate", s.softmainwindowstate);
  m_store.WriteInt("softmainwindowleft", s.softmainwindowleft);
  m_store.WriteInt("softmainwindowtop", s.softmainwindowtop);
  m_store.WriteInt("softmainwindowwidth", s.softmainwindowwidth);
  m_store.WriteInt("softmainwindowheight", s.softmainwindowheight);
}

// A delay text that cannot be read shows the error and leaves both capture options at their
// earlier values.
void TFormMain::ApplyCaptureSettings() {
  int delay = 0;
  std::string error;
  if (!CaptureDelayFromText(AppSettings.delaybeforecapturing, delay, error)) {
    Dialogs().ShowError(QString::fromStdString(error));
    return;
  }
  // A negative wait would be taken as an endless one by the sleep.
  m_screenCapture.Delay = delay < 0 ? 0 : delay;
  m_screenCapture.DrawCursor = AppSettings.includemouseimage;
}

void TFormMain::InstanceActivate() {
  if (isMinimized()) {
    // Clears only the minimized bit, so a window that was maximized before returns maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    return;
  }
  raise();
  activateWindow();
  // A hidden window gets past this point. Raising it before show() is not enough, so both calls
  // are repeated once it is visible.
  if (isVisible()) return;
  show();
  raise();
  activateWindow();
  m_screenCapture.Minimize = Action("Minimize1")->isChecked();
}

}  // namespace snapvane
