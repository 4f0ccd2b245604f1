// TFormMain: the main window. The frame (picture buttons, tool bar, tab
// workspace, progress bar, six-panel status bar), every command as a named
// QAction, the pages with their image views, the status texts, and the
// settings it reads at start-up and writes on the way out.
//
// Commands are bound by name: BindCommand("FileSave1", handler). An action
// without a handler stays disabled, so nothing on screen ever silently does
// nothing. Every handler runs through one error handler: a thrown
// std::exception reaches the error box, TAbort ends the command silently.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/appsettings.h"
#include "app/clipboardbridge.h"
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

// Ends a command without a message (a Cancel answer).
struct TAbort : std::exception {
  const char* what() const noexcept override { return "Operation aborted"; }
};

enum class TAnswer { Yes, No, Cancel, Ok };

// What the status bar shows of an opened file's parameters.
struct TFileStatusInfo {
  int ColorMapCount = 0;
  int BitsPerSample = 0;
  int SamplesPerPixel = 0;
  std::string FileTypeDescription;
};

// A tab sheet of the workspace: one view filling it.
class TPage : public QWidget {
  Q_OBJECT
 public:
  explicit TPage(QWidget* parent = nullptr);
  TImageView* View = nullptr;
  int ImageIndex = -1;  // tab icon: 0 desktop, 1 window, 2 region, 3 object, 5 file, 6 new
};

class TFormMain : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kInstanceActivate = 0x1400;  // WM_INSTANCE_ACTIVATE

  explicit TFormMain(TSettingsStore store, QWidget* parent = nullptr);
  ~TFormMain() override;

  // The creation steps that run before the window is first shown: hot keys,
  // the LZW codecs, RefreshCommands, ReadMainSettings and the capture options.
  void CreateForm();

  // --- commands ---------------------------------------------------------
  QAction* Action(const QString& name) const;
  void BindCommand(const QString& name, std::function<void()> run);
  bool IsBound(const QString& name) const { return m_commands.contains(name); }
  // Runs f through the central error handler.
  void RunCommand(const std::function<void()>& f);
  QMenu* Menu(const QString& name) const;
  QMenu* PopupMenu1() const { return m_popup; }
  QMenu* PopupMenuTray() const { return m_trayMenu; }

  // --- workspace --------------------------------------------------------
  TPage* CreatePage();
  void ClosePage();
  void RefreshCommands();
  int PageCount() const;
  TPage* Page(int index) const;
  TPage* ActivePage() const;
  TImageView* ActiveView() const;
  int ActivePageIndex() const;
  void SetActivePage(int index);
  QString PageCaption(int index) const;
  void SetPageCaption(TPage* page, const QString& caption);
  void SetPageIcon(TPage* page, int imageIndex);
  void ShowFileStatus(const TFileStatusInfo& params);

  // The commands of this window's own.
  void FileNew();
  void FileClose();
  void FileCloseAll();
  // The close query: false when the user cancelled.
  bool CloseQuery();

  TPage* NewestPage = nullptr;
  TImageView* NewestView = nullptr;
  QString CurrentFilePath;
  QString CurrentFileName;
  bool MouseInSelection = false;

  TImageProc ImageProc1;
  TImageIO ImageIO1;
  TScreenCapture ScreenCapture1;

  // --- status bar -------------------------------------------------------
  QString PanelText(int index) const;
  void SetPanelText(int index, const QString& text);
  int PanelWidth(int index) const;
  void SetPanelWidth(int index, int width);

  // --- settings -----------------------------------------------------------
  void ReadMainSettings();
  void WriteMainSettings();
  TSettingsStore& Settings() { return m_store; }
  // Default of defaultsaveingpath: the user's Pictures folder + MyCaptures/.
  std::string DefaultCaptureFolder;
  // Delay and DrawCursor from AppSettings; a delay that is not a number
  // reaches the error box and leaves both as they were.
  void ApplyCaptureSettings();
  // A second instance asked this one to come forward.
  void InstanceActivate();

  // --- hooks (tests and later commands replace them) -------------------
  // Confirmation box with Yes/No/Cancel or Yes/No.
  std::function<TAnswer(const QString& text, bool withCancel)> Ask;
  // The application's error box.
  std::function<void(const QString& text)> ShowError;
  // Information box with an OK button.
  std::function<void(const QString& text)> ShowInfo;
  // Replaces Save As of the active page in the close questions when set;
  // true when the image was saved.
  std::function<bool()> SaveAsHook;
  // Registers / unregisters the global hot keys F5-F8.
  std::function<void()> RegisterHotKeys;
  std::function<void()> UnregisterHotKeys;
  // Adds / removes the notification-area icon.
  std::function<void()> AddTrayIcon;
  std::function<void()> RemoveTrayIcon;

  // --- edit, view and capture commands (formmain_edit.cpp, formmain_capture.cpp) ---
  void BindEditCommands();
  void BindCaptureCommands();
  void EditUndo();
  void EditCut();
  void EditCopy();
  void EditPaste();
  void EditPasteSelection();
  void EditPasteNew();
  void EditCrop();
  void OptionsBackground();
  // Which capture operation a capture command runs.
  enum class TCaptureKind { Desktop, ActiveWindow, Region, Object };
  // The capture command: a new page filled by ScreenCapture1. Returns the page.
  TPage* RunCapture(TCaptureKind kind);
  // The folder of the region command's CurrentFilePath, with its trailing
  // "/": the open dialog's last file's folder, else ExeFolder (the file
  // commands provide it; without it the folder is empty).
  std::function<QString()> CaptureFileFolder;
  // The colour dialog: false when cancelled, else color is the choice.
  std::function<bool(TColor& color)> ChooseColor;
  // The system clipboard of ImageProc1 and ScreenCapture1.
  TClipboardBridge ClipboardBridge1;

  // --- file commands (formmain_file.cpp) ---------------------------------
  void BindFileCommands();
  void FileOpen();
  void FileSave();
  // Save As of the active page: true when the image was saved.
  bool FileSaveAs();
  void FileProperties();
  // Folder of the executable with a trailing "/", recorded by Save As.
  QString ExeFolder;
  // Default extension handed to the save dialog; nothing sets it.
  QString SaveDefaultExt;
  // Set by the first confirmed Save As. The name a later Save writes is
  // kept per page: a page saved with Save As keeps its own file name, the
  // others keep the automatic names.
  bool SaveAsChosen = false;
  std::shared_ptr<class TImageFileDialog> OpenImageDialog1;
  std::shared_ptr<class TImageFileDialog> SaveImageDialog1;
  // Called with the save-parameter dialog before it is shown; an answer
  // stands for the user's and the dialog is not shown (tests, scripts).
  std::function<std::optional<bool>(class TSaveParamsDialog&)> SaveParamsHook;
  // Called with the filled properties dialog instead of showing it.
  std::function<void(class TPropertiesDlg&)> PropertiesHook;

  // --- settings dialog, printing, help and about (formmain_help.cpp) -----
  void BindHelpCommands();
  // The dialogs that live for the whole run, made once (soon after start).
  void CreateDialogs();
  class TfrmSettings* frmSettings() {
    return CreateDialogs(), m_frmSettings.get();
  }
  class TfrmAbout* frmAbout() {
    return CreateDialogs(), m_frmAbout.get();
  }
  // Options > Settings: the dialog, then the capture component's Delay
  // (strictly converted) and DrawCursor from AppSettings.
  void OptionsSettings();
  void FilePrint();
  void FilePrintSetup();
  void HelpContents();
  void VisitHomepage();
  void Support();
  void HelpAbout();
  // The printer of Print and Print Setup.
  TPrinting Printing1;
  // Where Help Contents looks for the manual: the executable's folder.
  QString ProgramFolder;
  // Plays the capture sound after each capture while "Play sound when
  // capturing" is on (the desktop theme's "screen-capture" event).
  std::function<void()> PlayCaptureSound;
  TEventSound CaptureSound;

  // The widgets tests and later commands work with.
  QTabWidget* PageControl1 = nullptr;
  QToolBar* ToolBar2 = nullptr;
  QFrame* Panel1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QComboBox* ZoomCombo = nullptr;
  QToolButton* ToggleSelect = nullptr;

 signals:
  // The close went through: the program may end. A hidden window (in the
  // tray) closes without being the last visible one, so the application
  // ends on this rather than on its last window closing.
  void Closed();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildFrame();
  void BuildToolBar();
  void BuildPictureButtons();
  void BuildStatusBar();
  void LayoutPanels();
  void BindOwnCommands();
  QAction* NewAction(const QString& name, const QString& caption, const QString& hint,
                     const QKeySequence& shortcut = {}, const QString& icon = {}, bool checkable = false,
                     bool checked = false);
  QAction* MenuItem(QMenu* menu, const QString& name, const QString& caption, QAction* target);
  void SetCommandEnabled(const QString& name, bool enabled);
  bool CommandAllowed(const QString& name, bool hasPage, bool picture) const;
  void SetCaptureShortcuts(bool on);
  void OnPageChange();
  void RemovePage(int index, bool refresh);
  bool AskToSave(TPage* page, bool& keep);
  bool SaveActivePage();
  void ConnectView(TImageView* view);
  void OnViewMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint imagePos,
                       QPoint globalPos);
  void OnViewMouseMove(int x, int y);
  void OnViewMouseUp();
  void SetSelectMode(const QString& action, TMouseInteraction mode);
  void ZoomBoxChange(const QString& text);

  TSettingsStore m_store;
  std::unique_ptr<class TfrmSettings> m_frmSettings;
  std::unique_ptr<class TfrmAbout> m_frmAbout;
  QHash<QString, QAction*> m_actions;
  QHash<QString, std::function<void()>> m_commands;
  QHash<QString, QMenu*> m_menus;
  QSet<QString> m_twins;  // menu lines that mirror an action
  QMenu* m_popup = nullptr;
  QMenu* m_trayMenu = nullptr;
  QLabel* m_panels[6] = {};
  QWidget* m_panelHolder = nullptr;
  QWidget* m_central = nullptr;
  bool m_closing = false;
  bool m_clipboardPicture = false;  // as sampled by the last RefreshCommands
  bool m_sampleClipboard = true;    // false while RefreshCommands keeps the last sample
  bool m_closeAccepted = false;
};

}  // namespace snapvane
