// SPDX-License-Identifier: GPL-3.0-or-later
// TFormMain: the main window as a frame. It holds the picture buttons, the
// tool bar, the tab workspace with its pages, the progress bar and the
// six-panel status bar, and it builds every action, menu and button from
// the command entries that the families declare (commands.h); RefreshCommands
// evaluates their rules. The commands themselves live in their families
// (commands_*.cpp), which reach the window through TCommandContext only.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

#include "app/appsettings.h"
#include "app/clipboardbridge.h"
#include "app/commandcontext.h"
#include "app/commands.h"
#include "app/imageview.h"
#include "app/printing.h"
#include "capture/screencapture.h"
#include "formats/imageio.h"
#include "imaging/imageproc.h"
#include "platform/eventsound.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace snapvane {

class TFormMain : public QMainWindow, public TCommandContext {
  Q_OBJECT

 public:
  explicit TFormMain(TSettingsStore store, QWidget* parent = nullptr);
  ~TFormMain() override;

  // The creation steps that run before the window is first shown: hot keys,
  // the LZW codecs, RefreshCommands, ReadMainSettings and the capture options.
  void CreateForm();

  // --- commands ---------------------------------------------------------
  const TCommandTable& Commands() const { return m_table; }
  QAction* Action(const QString& name) const override;
  QMenu* Menu(const QString& name) const;
  // Runs a command by its object name, as its menu item would.
  void Trigger(const QString& name);
  // Replaces the handler of a declared command (tests put their own in;
  // the program's handlers are all in their families' entries).
  void BindCommand(const QString& name, std::function<void()> run);
  // Runs f through the central error handler.
  void RunCommand(const std::function<void()>& f);
  // Where the message boxes and dialogs go; null restores the real ones.
  void SetDialogs(TUserDialogs* dialogs);
  // The hot keys and the tray icon; null: none.
  void SetTray(TTrayHost* tray);

  // --- the page list (TCommandContext) ---------------------------------
  int PageCount() const override;
  TPage* Page(int index) const override;
  TPage* ActivePage() const override;
  TImageView* ActiveView() const override;
  int ActivePageIndex() const override;
  int PageIndex(const TPage* page) const override;
  TPage* CreatePage() override;
  void ClosePage() override;
  QString PageCaption(int index) const override;
  void SetPageCaption(TPage* page, const QString& caption) override;
  void SetPageIcon(TPage* page, int imageIndex) override;
  void RefreshCommands() override;
  void SetActivePage(int index);
  TPage* NewestPage() const { return m_newestPage; }
  TImageView* NewestView() const { return m_newestPage ? m_newestPage->View : nullptr; }
  bool AskToSave(TPage* page, bool& keep) override;
  // The close query: false when the user cancelled.
  bool CloseQuery();

  // --- status bar and progress bar ---------------------------------------
  QString PanelText(int index) const;
  void SetPanelText(int index, const QString& text) override;
  int PanelWidth(int index) const;
  void SetPanelWidth(int index, int width);
  void ShowFileStatus(const TFileStatusInfo& params) override;
  void ShowProgress(bool on) override;

  // --- components, settings, session (TCommandContext) -------------------
  TImageProc& ImageProc1() override { return m_imageProc; }
  TImageIO& ImageIO1() override { return m_imageIO; }
  TScreenCapture& ScreenCapture1() override { return m_screenCapture; }
  TClipboardBridge& ClipboardBridge1() override { return m_clipboard; }
  TPrinting& Printing1() override { return m_printing; }
  TEventSound& CaptureSound() override { return m_captureSound; }
  TSettingsStore& Settings() override { return m_store; }
  TSession& Session() override { return m_session; }
  TUserDialogs& Dialogs() override { return *m_dialogs; }
  TTrayHost& Tray() override { return *m_tray; }
  QWidget* Window() override { return this; }

  void ReadMainSettings();
  void WriteMainSettings() override;
  // Default of defaultsaveingpath: the user's Pictures folder + MyCaptures/.
  void SetDefaultCaptureFolder(const std::string& folder) { m_session.DefaultCaptureFolder = folder; }
  // Delay and DrawCursor from AppSettings; a delay that is not a number
  // reaches the error box and leaves both as they were.
  void ApplyCaptureSettings();
  // A second instance asked this one to come forward.
  void InstanceActivate();
  // Opens each file as a page, as File > Open does (files named on the
  // command line, handed over by a second start, or dropped on the
  // window). A file that cannot be opened is reported in the error box and
  // the rest still open.
  void OpenFiles(const QStringList& paths);
  // One of the capture commands into a new page: 0 desktop, 1 active
  // window, 2 region, 3 window object.
  void CapturePage(int kind);

 signals:
  // The close went through: the program may end. A hidden window (in the
  // tray) closes without being the last visible one, so the application
  // ends on this rather than on its last window closing.
  void Closed();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Files and pictures dropped on the window open as pages.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildFrame();
  void BuildCommands();
  void BuildContainer(const QString& name, QWidget* container);
  void BuildStatusBar();
  void LayoutPanels();
  void FitPanel(int index);
  QAction* NewAction(const TCommand& command);
  QAction* MenuItem(QMenu* menu, const TPlace& place, QAction* target);
  void AddPictureButton(const TPlace& place, QAction* action);
  QToolButton* NewDropDown(const TMenuEntry& entry, QMenu* menu);
  TCommandState State() const;
  void ApplyRules(const TCommandState& state);
  void OnPageChange();
  void RemovePage(int index, bool refresh);
  void ConnectView(TImageView* view);
  void OnViewMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint globalPos);
  void OnViewMouseMove(int x, int y);
  void OnViewMouseUp();
  void ZoomBoxChange(const QString& text);

  TSettingsStore m_store;
  TSession m_session;
  TImageProc m_imageProc;
  TImageIO m_imageIO;
  TScreenCapture m_screenCapture;
  TClipboardBridge m_clipboard;
  TPrinting m_printing;
  TEventSound m_captureSound;
  TMessageBoxDialogs m_messageBoxes{this};
  TUserDialogs* m_dialogs = &m_messageBoxes;
  TNoTrayHost m_noTray;
  TTrayHost* m_tray = &m_noTray;

  TCommandTable m_table;
  std::vector<std::unique_ptr<TCommandFamily>> m_families;
  QHash<QString, QAction*> m_actions;  // commands and the lines of their own (twins)
  QHash<QString, QMenu*> m_menus;
  QHash<QString, QWidget*> m_dropDowns;  // drop-down buttons without a default command

  TPage* m_newestPage = nullptr;
  QTabWidget* m_pages = nullptr;      // PageControl1
  QToolBar* m_toolBar = nullptr;      // ToolBar2
  QToolBar* m_annotateBar = nullptr;  // AnnotateToolBar
  QFrame* m_buttons = nullptr;        // Panel1
  QProgressBar* m_progress = nullptr;
  QComboBox* m_zoom = nullptr;
  QLabel* m_panels[6] = {};
  int m_panelWidths[6] = {};  // designed widths: the least each panel gets
  QWidget* m_panelHolder = nullptr;
  QWidget* m_central = nullptr;
  bool m_closing = false;
  bool m_clipboardPicture = false;  // as sampled by the last RefreshCommands
  bool m_sampleClipboard = true;    // false while RefreshCommands keeps the last sample
};

}  // namespace snapvane
