// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog's command, Print and Print Setup, Help Contents,
// Visit Homepage, Support and the about box; and the capture sound.
#include <QAction>
#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include "app/formmain.h"
#include "app/frmaboutsoft.h"
#include "app/frmsetting.h"
#include "app/helplinks.h"

namespace snapvane {

void TFormMain::BindHelpCommands() {
  ProgramFolder = QCoreApplication::applicationDirPath();
  PlayCaptureSound = [this] { CaptureSound.Play("screen-capture", "Screen captured"); };
  // After the grab and before the windows come back; the sound is queued
  // to a worker, so the capture never waits for it.
  m_screenCapture.OnCapture = [this](TScreenCapture*) {
    if (AppSettings.playsoundwhencapturing && PlayCaptureSound) PlayCaptureSound();
  };
  BindCommand("Settings1", [this] { OptionsSettings(); });
  BindCommand("Print1", [this] { FilePrint(); });
  BindCommand("PrintSetup1", [this] { FilePrintSetup(); });
  BindCommand("HelpContents1", [this] { HelpContents(); });
  BindCommand("VisitHomepage1", [this] { VisitHomepage(); });
  BindCommand("Support1", [this] { Support(); });
  BindCommand("HelpAbout1", [this] { HelpAbout(); });
  // The two dialogs of the run are made once the window has been drawn, so
  // they cost the start nothing; a command asking earlier makes them at once.
  QTimer::singleShot(300, this, [this] { CreateDialogs(); });
}

void TFormMain::CreateDialogs() {
  if (m_frmSettings) return;
  m_frmAbout = std::make_unique<TfrmAbout>(this);
  m_frmAbout->OnHomepage = [this] { RunCommand([this] { VisitHomepage(); }); };
  m_frmAbout->OnSupport = [this] { RunCommand([this] { Support(); }); };
  m_frmSettings = std::make_unique<TfrmSettings>(
      m_store, [this] { return m_defaultCaptureFolder; }, this);
  m_frmSettings->OnIncludeMouse = [this](bool on) { Action("IncludeMouse1")->setChecked(on); };
}

void TFormMain::OptionsSettings() {
  frmSettings()->exec();
  // Whichever way the dialog closed: a delay that is no integer (empty,
  // too large) reaches the error box and both options stay as they were.
  int delay = 0;
  if (!StrictStrToInt(AppSettings.delaybeforecapturing, delay))
    throw std::runtime_error(InvalidIntegerMessage(AppSettings.delaybeforecapturing));
  // A negative wait (only pasted text can give one) would be endless.
  m_screenCapture.Delay = delay < 0 ? 0 : delay;
  m_screenCapture.DrawCursor = AppSettings.includemouseimage;
}

void TFormMain::FilePrint() {
  TImageView* view = ActiveView();
  if (!view) return;
  Printing1.Print(view->Bitmap());
}

void TFormMain::FilePrintSetup() { Printing1.PrintSetup(this); }

void TFormMain::HelpContents() {
  // A missing manual is ignored.
  const QString path = HelpFilePath(ProgramFolder);
  if (!path.isEmpty()) OpenUrl(QUrl::fromLocalFile(path));
}

void TFormMain::VisitHomepage() { OpenUrl(HomepageUrl(AppSettings.homepageaddress)); }

void TFormMain::Support() { OpenUrl(SupportUrl(AppSettings.supportaddress)); }

void TFormMain::HelpAbout() { frmAbout()->exec(); }

}  // namespace snapvane
