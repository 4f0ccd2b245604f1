#include "app/formmain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/clipboardbridge.h"
#include "app/frmaboutsoft.h"
#include "app/frmsetting.h"
#include "app/icons.h"
#include "formats/lzwcodecs.h"
#include "formats/metafile.h"
#include "metafile/metafileplayer.h"

namespace snapvane {

namespace {

// Short part of a hint (before the bar) and long part (after it, or all).
QString ShortHint(const QString& hint) { return hint.section('|', 0, 0); }
QString LongHint(const QString& hint) { return hint.contains('|') ? hint.section('|', 1) : hint; }

}  // namespace

TPage::TPage(QWidget* parent) : QWidget(parent) {}

TFormMain::TFormMain(TSettingsStore store, QWidget* parent) : QMainWindow(parent), m_store(std::move(store)) {
  setObjectName("FormMain");
  setWindowTitle("Snapvane");
  setWindowIcon(WindowIcon());
  resize(729, 534);  // designed size
  // The capture component as the window is designed: the settings read at
  // start-up replace these.
  ScreenCapture1.Delay = 10;
  ScreenCapture1.DrawCursor = true;
  ScreenCapture1.Minimize = true;
  ScreenCapture1.Auto = false;

  Ask = [this](const QString& text, bool withCancel) {
    const auto buttons = withCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                    : QMessageBox::Yes | QMessageBox::No;
    switch (QMessageBox::question(this, "Confirm", text, buttons)) {
      case QMessageBox::Yes:
        return TAnswer::Yes;
      case QMessageBox::No:
        return TAnswer::No;
      default:
        return TAnswer::Cancel;
    }
  };
  ShowError = [this](const QString& text) { QMessageBox::critical(this, "Snapvane", text); };
  ShowInfo = [this](const QString& text) { QMessageBox::information(this, "Snapvane", text); };

  BuildActions();
  BuildFrame();
  BuildMenus();
  BindOwnCommands();
}

TFormMain::~TFormMain() {
  // Views go before the components that may be attached to them.
  ImageProc1.SetAttachedView(nullptr);
  ImageIO1.SetAttachedView(nullptr);
  while (PageControl1 && PageControl1->count() > 0) {
    QWidget* w = PageControl1->widget(0);
    PageControl1->removeTab(0);
    delete w;
  }
}

void TFormMain::CreateForm() {
  // Tray icon and hot keys come first; the tray layer plugs in through
  // these hooks.
  if (AddTrayIcon) AddTrayIcon();
  if (RegisterHotKeys) RegisterHotKeys();
  InstallLZWCodecs();
  InstallMetafilePlayer(&LinkedMetafileRenderer);
  MouseInSelection = false;
  // Asking the clipboard's owner what it holds costs round trips to the X
  // server (and to that program): the first sample is taken once the event
  // loop runs, after the window is up; until then the paste commands stay
  // disabled.
  m_sampleClipboard = false;
  RefreshCommands();
  m_sampleClipboard = true;
  QTimer::singleShot(0, this, [this] { RefreshCommands(); });
  ReadMainSettings();
  ApplyCaptureSettings();
}

void TFormMain::RunCommand(const std::function<void()>& f) {
  try {
    f();
  } catch (const TAbort&) {
    // A Cancel answer ends the command silently.
  } catch (const std::exception& e) {
    if (ShowError) ShowError(QString::fromUtf8(e.what()));
  }
}

bool TFormMain::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // Panel 0 shows the long part of every non-empty hint; the status bar's
    // own temporary message would cover the panels.
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    if (!tip.isEmpty()) SetPanelText(0, tip);
    return true;
  }
  if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
    // The tray menu's Show Window is usable exactly while the window is hidden.
    const bool result = QMainWindow::event(event);
    SetCommandEnabled("pop_Showwindow", !isVisible());
    return result;
  }
  return QMainWindow::event(event);
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (m_closing) {
    event->accept();
    return;
  }
  bool go = false;
  RunCommand([&] { go = CloseQuery(); });
  if (!go) {
    event->ignore();
    return;
  }
  RunCommand([&] {
    if (ClipboardHoldsPicture() &&
        Ask(" The clipboard contains an image. Remove image from Clipboard?", false) == TAnswer::Yes)
      QGuiApplication::clipboard()->clear();
  });
  RefreshCommands();
  WriteMainSettings();
  if (UnregisterHotKeys) UnregisterHotKeys();
  if (RemoveTrayIcon) RemoveTrayIcon();
  m_closing = true;
  event->accept();
  emit Closed();
}

// --- frame ----------------------------------------------------------------

void TFormMain::BuildFrame() {
  m_central = new QWidget(this);
  m_central->setObjectName("ClientArea");
  m_central->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(m_central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  BuildPictureButtons();
  column->addWidget(Panel1);
  BuildToolBar();
  column->addWidget(ToolBar2);

  // The workspace keeps its room while the tab control is hidden.
  auto* workspace = new QWidget(m_central);
  workspace->setObjectName("Workspace");
  auto* holder = new QVBoxLayout(workspace);
  holder->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(workspace);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setDocumentMode(true);  // flat, button-like tabs
  PageControl1->tabBar()->setDrawBase(false);
  PageControl1->setIconSize(QSize(16, 16));
  holder->addWidget(PageControl1);
  column->addWidget(workspace, 1);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (!m_closing) RunCommand([this] { OnPageChange(); });
  });

  ProgressBar1 = new QProgressBar(m_central);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setFixedHeight(8);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();
  column->addWidget(ProgressBar1);
  ImageProc1.OnProgress = [this](void*, int percent) { ProgressBar1->setValue(std::clamp(percent, 0, 100)); };

  setCentralWidget(m_central);
  BuildStatusBar();
}

void TFormMain::BuildPictureButtons() {
  Panel1 = new QFrame(m_central);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(62);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setAutoFillBackground(true);
  // The window may be narrower than the eleven buttons; they are cut off.
  Panel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  QPalette pal = Panel1->palette();
  pal.setColor(QPalette::Window, Qt::white);
  Panel1->setPalette(pal);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(0);
  struct TButton {
    const char* name;
    const char* hint;
    const char* icon;
    const char* action;
    bool separatorAfter;
  };
  static const TButton kButtons[] = {
      {"btn_open", "Open (Ctrl+O)", "open", "FileOpen1", false},
      {"btn_save", "Save|Save current file  (Ctrl+S)", "save", "FileSave1", true},
      {"btn_desktop", "Capture full screen", "desktop", "CaptureDesktop1", false},
      {"btn_window", "Capture active window", "window", "CaptureActive1", false},
      {"btn_area", "Capture region", "area", "CaptureArea1", false},
      {"btn_object", "Capture window object", "object", "CaptureObject1", true},
      {"btn_tray", "Run as system tray icon", "tray", "RunAsTrayIcon1", true},
      {"btn_options", "Settings", "settings", "Settings1", true},
      {"btn_help", "Help", "help", "HelpContents1", false},
      {"btn_homepage", "Homepage", "homepage", "VisitHomepage1", false},
      {"btn_exit", "Exit Snapvane", "exit", "FileExit1", false},
  };
  for (const TButton& b : kButtons) {
    auto* button = new QToolButton(Panel1);
    button->setObjectName(b.name);
    button->setFixedSize(57, 57);
    button->setAutoRaise(true);
    button->setIcon(AppIcon(b.icon));
    button->setIconSize(QSize(40, 40));
    button->setToolTip(ShortHint(b.hint));
    button->setStatusTip(LongHint(b.hint));
    QAction* action = Action(b.action);
    // The button runs its action and is usable exactly when the action is.
    button->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    connect(button, &QToolButton::clicked, action, [action] {
      if (action->isEnabled()) action->trigger();
    });
    row->addWidget(button);
    if (b.separatorAfter) {
      auto* bevel = new QFrame(Panel1);
      bevel->setFrameStyle(QFrame::VLine | QFrame::Sunken);
      bevel->setFixedWidth(6);
      row->addWidget(bevel);
    }
  }
  row->addStretch(1);
}

void TFormMain::BuildToolBar() {
  ToolBar2 = new QToolBar(m_central);
  ToolBar2->setObjectName("ToolBar2");
  ToolBar2->setFixedHeight(30);
  ToolBar2->setIconSize(QSize(18, 18));
  ToolBar2->setMovable(false);
  ToolBar2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto add = [this](const char* name) { ToolBar2->addAction(Action(name)); };
  add("FileOpen1");
  add("FileSave1");
  ToolBar2->addSeparator();
  add("EditCut1");
  add("EditCopy1");
  add("EditPaste1");
  add("EditPasteSelection1");
  ToolBar2->addSeparator();
  add("EditUndo1");

  ToggleSelect = new QToolButton(ToolBar2);
  ToggleSelect->setObjectName("ToggleSelect");
  ToggleSelect->setIcon(AppIcon("select"));
  ToggleSelect->setToolTip("Toggle Select");
  ToggleSelect->setPopupMode(QToolButton::InstantPopup);
  auto* selectMenu = new QMenu(ToggleSelect);
  selectMenu->setObjectName("SelectDropDown");
  for (const char* n : {"SelectZoom1", "SelectRect1", "SelectCircle1", "SelectMove1", "SelectPolygon1"})
    selectMenu->addAction(Action(n));
  MenuItem(selectMenu, "SelectNoneDropDown", "Select &None", Action("SelectNone1"));
  ToggleSelect->setMenu(selectMenu);
  ToolBar2->addWidget(ToggleSelect);
  add("EditCrop1");
  ToolBar2->addSeparator();
  add("ViewFullScreen1");
  ToolBar2->addSeparator();
  add("ImageEffects1");

  auto dropDown = [this](const char* name, const char* main, std::initializer_list<const char*> items) {
    auto* button = new QToolButton(ToolBar2);
    button->setObjectName(name);
    button->setDefaultAction(Action(main));
    button->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(button);
    for (const char* i : items) menu->addAction(Action(i));
    button->setMenu(menu);
    ToolBar2->addWidget(button);
  };
  dropDown("RotateButton", "ImageRotate1", {"ImageRotateLeft1", "ImageRotateRight1"});
  dropDown("FlipButton", "ImageVertFlip1", {"ImageVertFlip1", "ImageHorzFlip1"});
  add("ImageResample1");
  add("ImageResize1");

  ZoomCombo = new QComboBox(ToolBar2);
  ZoomCombo->setObjectName("ZoomCombo");
  ZoomCombo->setEditable(true);
  ZoomCombo->setInsertPolicy(QComboBox::NoInsert);
  ZoomCombo->setMaxVisibleItems(13);
  ZoomCombo->setToolTip("Zoom");
  ZoomCombo->setStatusTip("Zoom");
  ZoomCombo->addItems({"FIT",  "10%",  "20%",  "25%",  "30%",  "40%",  "50%",  "60%",  "70%",
                       "75%",  "80%",  "90%",  "100%", "125%", "150%", "175%", "200%", "250%",
                       "300%", "400%", "500%", "600%", "700%", "800%", "900%", "1000%"});
  ZoomCombo->setCurrentText("100%");
  ZoomCombo->setMinimumWidth(80);
  // The zoom follows a chosen line or a text confirmed with Return, not
  // every keystroke (a half-typed "1" would be a failed conversion).
  connect(ZoomCombo, &QComboBox::textActivated, this,
          [this](const QString& text) { RunCommand([&] { ZoomBoxChange(text); }); });
  ToolBar2->addWidget(ZoomCombo);
}

void TFormMain::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar1");
  static const int kWidths[6] = {200, 200, 160, 160, 150, 50};
  // The panels sit side by side at their own widths and are cut off at the
  // window's edge, so they never force the window wider.
  m_panelHolder = new QWidget(bar);
  m_panelHolder->setObjectName("StatusPanels");
  m_panelHolder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  const int h = QFontMetrics(font()).height() + 6;
  m_panelHolder->setFixedHeight(h);
  for (int i = 0; i < 6; ++i) {
    m_panels[i] = new QLabel(m_panelHolder);
    m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_panels[i]->setTextFormat(Qt::PlainText);
    m_panels[i]->resize(kWidths[i], h);
  }
  LayoutPanels();
  bar->addWidget(m_panelHolder, 1);
}

void TFormMain::LayoutPanels() {
  int x = 0;
  for (QLabel* panel : m_panels) {
    panel->move(x, 0);
    x += panel->width() + 2;
  }
}

QString TFormMain::PanelText(int index) const { return m_panels[index]->text(); }
void TFormMain::SetPanelText(int index, const QString& text) { m_panels[index]->setText(text); }
int TFormMain::PanelWidth(int index) const { return m_panels[index]->width(); }
void TFormMain::SetPanelWidth(int index, int width) {
  if (m_panels[index]->width() == width) return;
  m_panels[index]->resize(width, m_panels[index]->height());
  LayoutPanels();
}

// --- actions ----------------------------------------------------------------

QAction* TFormMain::NewAction(const QString& name, const QString& caption, const QString& hint,
                              const QKeySequence& shortcut, const QString& icon, bool checkable,
                              bool checked) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  if (!hint.isEmpty()) {
    a->setToolTip(ShortHint(hint));
    a->setStatusTip(LongHint(hint));
  }
  a->setShortcut(shortcut);
  // Keys work only where the action is reachable (menus, buttons or the
  // window itself), so an unlisted action never takes a key.
  a->setShortcutContext(Qt::WindowShortcut);
  if (!icon.isEmpty()) a->setIcon(AppIcon(icon));
  a->setCheckable(checkable);
  a->setChecked(checked);
  a->setEnabled(false);
  connect(a, &QAction::triggered, this, [this, name] {
    auto it = m_commands.find(name);
    if (it != m_commands.end()) {
      std::function<void()> run = it.value();
      RunCommand(run);
    }
  });
  m_actions.insert(name, a);
  return a;
}

QAction* TFormMain::MenuItem(QMenu* menu, const QString& name, const QString& caption, QAction* target) {
  // A menu line with its own caption that runs target and follows its state.
  auto* item = new QAction(caption, menu);
  item->setObjectName(name);
  item->setStatusTip(target->statusTip());
  item->setToolTip(target->toolTip());
  item->setIcon(target->icon());
  item->setCheckable(target->isCheckable());
  // Shows the target's key but never competes with it for the key.
  item->setShortcutContext(Qt::WidgetShortcut);
  auto sync = [item, target] {
    item->setEnabled(target->isEnabled());
    item->setChecked(target->isChecked());
    item->setShortcut(target->shortcut());
  };
  sync();
  connect(target, &QAction::changed, item, sync);
  connect(item, &QAction::triggered, target, [target] { target->trigger(); });
  menu->addAction(item);
  m_actions.insert(name, item);
  m_twins.insert(name);
  return item;
}

QAction* TFormMain::Action(const QString& name) const {
  QAction* a = m_actions.value(name);
  if (!a) throw std::logic_error("no action " + name.toStdString());
  return a;
}

QMenu* TFormMain::Menu(const QString& name) const { return m_menus.value(name); }

void TFormMain::BindCommand(const QString& name, std::function<void()> run) {
  Action(name);  // must exist
  m_commands.insert(name, std::move(run));
  SetCommandEnabled(name, CommandAllowed(name, PageCount() > 0, m_clipboardPicture));
}

void TFormMain::SetCommandEnabled(const QString& name, bool enabled) {
  Action(name)->setEnabled(enabled && m_commands.contains(name));
}

}  // namespace snapvane
