// SPDX-License-Identifier: GPL-3.0-or-later
// What a command family may reach of the main window: the page list, the
// status bar and progress bar, the components, the settings, the other
// commands and the conversations with the user. The window implements it;
// a family receives it instead of the whole window.
#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <string>

#include "imaging/bitmap.h"

class QAction;
class QDialog;

namespace snapvane {

class TClipboardBridge;
class TEventSound;
class TImageFileDialog;
class TImageIO;
class TImageProc;
class TImageView;
class TPrinting;
class TScreenCapture;
class TSettingsStore;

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

// A tab sheet of the workspace: one view filling it. The view's Tag is the
// page's modified flag (1 unsaved changes, 0 none).
class TPage : public QWidget {
  Q_OBJECT
 public:
  explicit TPage(QWidget* parent = nullptr);
  TImageView* View = nullptr;
  int ImageIndex = -1;  // tab icon: 0 desktop, 1 window, 2 region, 3 object, 5 file, 6 new
};

// Every message box and modal dialog a command shows goes through here, so
// tests answer them from a script (tests/app/scripteddialogs.h) and the
// program asks the user (TMessageBoxDialogs).
class TUserDialogs {
 public:
  virtual ~TUserDialogs() = default;
  // A confirmation box with Yes, No and (withCancel) Cancel.
  virtual TAnswer Ask(const QString& text, bool withCancel) = 0;
  // An information box with an OK button.
  virtual void Inform(const QString& text) = 0;
  // The application's error box.
  virtual void ShowError(const QString& text) = 0;
  // An open or save dialog: true when a file was chosen (dialog.FileName).
  virtual bool ChooseFile(TImageFileDialog& dialog) = 0;
  // The colour dialog: true when a colour was chosen (then color holds it).
  virtual bool ChooseColor(TColor& color) = 0;
  // Any other modal dialog, filled by the command: true when accepted.
  virtual bool RunDialog(QDialog& dialog) = 0;
};

// The program's own dialogs: real message boxes over parent.
class TMessageBoxDialogs : public TUserDialogs {
 public:
  explicit TMessageBoxDialogs(QWidget* parent) : m_parent(parent) {}
  TAnswer Ask(const QString& text, bool withCancel) override;
  void Inform(const QString& text) override;
  void ShowError(const QString& text) override;
  bool ChooseFile(TImageFileDialog& dialog) override;
  bool ChooseColor(TColor& color) override;
  bool RunDialog(QDialog& dialog) override;

 private:
  QWidget* m_parent;
};

// The desktop side of the tray mode: the global hot keys F5 to F8 and the
// notification-area icon (TTrayHotKeys plugs the real ones in).
class TTrayHost {
 public:
  virtual ~TTrayHost() = default;
  virtual void RegisterHotKeys() = 0;
  virtual void UnregisterHotKeys() = 0;
  virtual void AddTrayIcon() = 0;
  virtual void RemoveTrayIcon() = 0;
  // Run As Tray Icon and Show Window: hides the window to the tray or
  // brings it back.
  virtual void ToggleTrayMode() = 0;
  // Why the desktop gives no global hot keys, for the user; empty when it
  // does.
  virtual std::string HotKeysUnavailable() const { return {}; }
};

// No desktop: nothing is grabbed and no icon is shown (the tray-mode
// commands stay disabled).
class TNoTrayHost : public TTrayHost {
 public:
  void RegisterHotKeys() override {}
  void UnregisterHotKeys() override {}
  void AddTrayIcon() override {}
  void RemoveTrayIcon() override {}
  void ToggleTrayMode() override {}
};

// The document state the families share.
struct TSession {
  QString CurrentFilePath;  // the current document's path or name
  QString CurrentFileName;
  bool MouseInSelection = false;
  // Folder of the executable with a trailing "/", recorded by Save As.
  QString ExeFolder;
  // The file chosen in the open dialog last (empty after a cancelled one).
  QString LastOpenedFile;
  // Set by the first confirmed Save As.
  bool SaveAsChosen = false;
  // Where Help Contents looks for the manual: the executable's folder.
  QString ProgramFolder;
  // Default of the capture folder setting (the user's Pictures folder +
  // MyCaptures/), fixed when the settings are first read.
  std::string DefaultCaptureFolder;
};

class TCommandContext {
 public:
  // --- the page list ---
  virtual int PageCount() const = 0;
  virtual TPage* Page(int index) const = 0;
  virtual TPage* ActivePage() const = 0;
  virtual TImageView* ActiveView() const = 0;
  virtual int ActivePageIndex() const = 0;
  virtual int PageIndex(const TPage* page) const = 0;
  // A new page with a hidden view, made active; the command shows the view
  // once its image is in place.
  virtual TPage* CreatePage() = 0;
  // Destroys the active page and activates the one before it.
  virtual void ClosePage() = 0;
  virtual QString PageCaption(int index) const = 0;
  virtual void SetPageCaption(TPage* page, const QString& caption) = 0;
  virtual void SetPageIcon(TPage* page, int imageIndex) = 0;
  // Asks about an unsaved page (Yes runs Save As and keeps it open): false
  // on Cancel; keep tells whether the page stays open.
  virtual bool AskToSave(TPage* page, bool& keep) = 0;
  // The enabling of every command and the size and colour-depth panels.
  virtual void RefreshCommands() = 0;

  // --- status bar and progress bar ---
  virtual void SetPanelText(int index, const QString& text) = 0;
  virtual void ShowFileStatus(const TFileStatusInfo& params) = 0;
  // Shows the progress bar (position 0) while a long operation runs; the
  // components' progress events move it.
  virtual void ShowProgress(bool on) = 0;

  // --- components (the processing and file components follow the active
  // page: every command attaches the one it needs to the view it works on)
  virtual TImageProc& ImageProc1() = 0;
  virtual TImageIO& ImageIO1() = 0;
  virtual TScreenCapture& ScreenCapture1() = 0;
  virtual TClipboardBridge& ClipboardBridge1() = 0;
  // The printer Print and Print Setup share for the whole run.
  virtual TPrinting& Printing1() = 0;
  // Plays the capture sound aside (the desktop theme's event).
  virtual TEventSound& CaptureSound() = 0;

  // --- settings, commands, the user ---
  virtual TSettingsStore& Settings() = 0;
  virtual void WriteMainSettings() = 0;
  virtual TSession& Session() = 0;
  // A command's action (its check, its shortcut); throws for an unknown name.
  virtual QAction* Action(const QString& name) const = 0;
  virtual TUserDialogs& Dialogs() = 0;
  virtual TTrayHost& Tray() = 0;
  // The main window: the parent of dialogs.
  virtual QWidget* Window() = 0;

 protected:
  ~TCommandContext() = default;
};

}  // namespace snapvane
