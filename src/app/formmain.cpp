// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/formmain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/annotationeditor.h"
#include "app/clipboardbridge.h"
#include "app/commandfamilies.h"
#include "app/dragout.h"
#include "app/icons.h"
#include "app/imagecommands.h"
#include "formats/lzwcodecs.h"
#include "formats/metafile.h"
#include "metafile/metafileplayer.h"

namespace snapvane {

namespace {

// Runs a function when Return or Enter is pressed in the watched widget.
// A filter sees each key press once: a line edit's own returnPressed comes
// twice in an editable combo box, which passes the ignored key on to it
// again.
class TReturnFilter : public QObject {
 public:
  TReturnFilter(QObject* parent, std::function<void()> onReturn)
      : QObject(parent), m_onReturn(std::move(onReturn)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) m_onReturn();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_onReturn;
};

// Short part of a hint (before the bar) and long part (after it, or all).
QString ShortHint(const QString& hint) { return hint.section('|', 0, 0); }
QString LongHint(const QString& hint) { return hint.contains('|') ? hint.section('|', 1) : hint; }

}  // namespace

TFormMain::TFormMain(TSettingsStore store, QWidget* parent) : QMainWindow(parent), m_store(std::move(store)) {
  setObjectName("FormMain");
  setWindowTitle("Snapvane");
  setAcceptDrops(true);
  setWindowIcon(WindowIcon());
  resize(729, 534);  // designed size
  // The capture component as the window is designed: the settings read at
  // start-up replace these.
  m_screenCapture.Delay = 10;
  m_screenCapture.DrawCursor = true;
  m_screenCapture.Minimize = true;
  m_screenCapture.Auto = false;
  m_imageProc.SetClipboard(&m_clipboard);
  m_screenCapture.SetClipboard(&m_clipboard);

  m_session.ProgramFolder = QCoreApplication::applicationDirPath();

  BuildFrame();
  BuildCommands();
}

TFormMain::~TFormMain() {
  // A tray host living as the window's child goes first, while the window
  // it gives its keys and icon back to is still whole.
  if (auto* tray = dynamic_cast<QObject*>(m_tray); tray && tray->parent() == this) delete tray;
  // Views go before the components that may be attached to them.
  m_imageProc.SetAttachedView(nullptr);
  m_imageIO.SetAttachedView(nullptr);
  while (m_pages && m_pages->count() > 0) {
    QWidget* w = m_pages->widget(0);
    m_pages->removeTab(0);
    delete w;
  }
}

void TFormMain::CreateForm() {
  // Tray icon and hot keys come first.
  Tray().AddTrayIcon();
  Tray().RegisterHotKeys();
  InstallLZWCodecs();
  InstallMetafilePlayer(&LinkedMetafileRenderer);
  m_session.MouseInSelection = false;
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

void TFormMain::SetDialogs(TUserDialogs* dialogs) { m_dialogs = dialogs ? dialogs : &m_messageBoxes; }
void TFormMain::SetTray(TTrayHost* tray) {
  m_tray = tray ? tray : &m_noTray;
  ApplyRules(State());
}

void TFormMain::RunCommand(const std::function<void()>& f) {
  // A hot key or a timer while an image operation works on a page's buffer
  // on another thread: the command is dropped.
  if (ImageOperationRunning()) return;
  try {
    f();
  } catch (const TAbort&) {
    // A Cancel answer ends the command silently.
  } catch (const std::exception& e) {
    Dialogs().ShowError(QString::fromUtf8(e.what()));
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
    // Rules may follow the window's visibility (the tray menu's Show Window).
    const bool result = QMainWindow::event(event);
    ApplyRules(State());
    return result;
  }
  return QMainWindow::event(event);
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // The pages stay until an image operation running on one of them is done.
  if (ImageOperationRunning() && !m_closing) {
    event->ignore();
    return;
  }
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
        Dialogs().Ask(" The clipboard contains an image. Remove image from Clipboard?", false) ==
            TAnswer::Yes)
      QGuiApplication::clipboard()->clear();
  });
  RefreshCommands();
  WriteMainSettings();
  Tray().UnregisterHotKeys();
  Tray().RemoveTrayIcon();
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

  // The picture buttons: a white band with raised and lowered bevels.
  m_buttons = new QFrame(m_central);
  m_buttons->setObjectName("Panel1");
  m_buttons->setFixedHeight(62);
  m_buttons->setFrameStyle(QFrame::Panel | QFrame::Raised);
  m_buttons->setAutoFillBackground(true);
  // The window may be narrower than the eleven buttons; they are cut off.
  m_buttons->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  QPalette pal = m_buttons->palette();
  pal.setColor(QPalette::Window, Qt::white);
  m_buttons->setPalette(pal);
  auto* row = new QHBoxLayout(m_buttons);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(0);
  column->addWidget(m_buttons);

  m_toolBar = new QToolBar(m_central);
  m_toolBar->setObjectName("ToolBar2");
  m_toolBar->setFixedHeight(30);
  m_toolBar->setIconSize(QSize(18, 18));
  m_toolBar->setMovable(false);
  m_toolBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  column->addWidget(m_toolBar);

  m_annotateBar = new QToolBar(m_central);
  m_annotateBar->setObjectName(place::kAnnotateBar);
  m_annotateBar->setFixedHeight(30);
  m_annotateBar->setIconSize(QSize(18, 18));
  m_annotateBar->setMovable(false);
  m_annotateBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  // The zoom box ends the tool bar, after the commands' buttons.
  m_zoom = new QComboBox(m_toolBar);
  m_zoom->setObjectName("ZoomCombo");
  m_zoom->setEditable(true);
  m_zoom->setInsertPolicy(QComboBox::NoInsert);
  m_zoom->setMaxVisibleItems(13);
  m_zoom->setToolTip("Zoom");
  m_zoom->setStatusTip("Zoom");
  m_zoom->addItems({"FIT",  "10%",  "20%",  "25%",  "30%",  "40%",  "50%",  "60%",  "70%",
                    "75%",  "80%",  "90%",  "100%", "125%", "150%", "175%", "200%", "250%",
                    "300%", "400%", "500%", "600%", "700%", "800%", "900%", "1000%"});
  m_zoom->setCurrentText("100%");
  m_zoom->setMinimumWidth(80);
  // The zoom follows a chosen line or a text confirmed with Return, not
  // every keystroke (a half-typed "1" would be a failed conversion). What
  // is typed stays as typed: no completion from the list ("15" is not
  // "150%").
  m_zoom->setCompleter(nullptr);
  connect(m_zoom, &QComboBox::textActivated, this,
          [this](const QString& text) { RunCommand([&] { ZoomBoxChange(text); }); });
  // The box hands over only texts of its list on Return; any other text
  // goes to the zoom from here.
  m_zoom->lineEdit()->installEventFilter(new TReturnFilter(m_zoom, [this] {
    const QString text = m_zoom->lineEdit()->text();
    if (m_zoom->findText(text) < 0) RunCommand([&] { ZoomBoxChange(text); });
  }));

  // The workspace keeps its room while the tab control is hidden.
  auto* workspace = new QWidget(m_central);
  workspace->setObjectName("Workspace");
  auto* holder = new QVBoxLayout(workspace);
  holder->setContentsMargins(0, 0, 0, 0);
  m_pages = new QTabWidget(workspace);
  m_pages->setObjectName("PageControl1");
  m_pages->setDocumentMode(true);  // flat, button-like tabs
  m_pages->tabBar()->setDrawBase(false);
  m_pages->setIconSize(QSize(16, 16));
  // A drag from a page's tab carries the page's output picture out.
  new TTabDragOut(m_pages->tabBar(), [this](int index) {
    TPage* page = Page(index);
    return page ? page->View : nullptr;
  });
  holder->addWidget(m_pages);
  column->addWidget(workspace, 1);
  // The annotation tools sit below the pages, so the bars and tabs above
  // keep their places.
  column->addWidget(m_annotateBar);
  connect(m_pages, &QTabWidget::currentChanged, this, [this](int) {
    if (!m_closing) RunCommand([this] { OnPageChange(); });
  });

  m_progress = new QProgressBar(m_central);
  m_progress->setObjectName("ProgressBar1");
  m_progress->setFixedHeight(8);
  m_progress->setRange(0, 100);
  m_progress->setTextVisible(false);
  m_progress->hide();
  column->addWidget(m_progress);
  m_imageProc.OnProgress = [this](void*, int percent) { m_progress->setValue(std::clamp(percent, 0, 100)); };

  setCentralWidget(m_central);
  BuildStatusBar();

  auto* popup = new QMenu(this);
  popup->setObjectName(place::kContextMenu);
  m_menus.insert(place::kContextMenu, popup);
  auto* tray = new QMenu(this);
  tray->setObjectName(place::kTrayMenu);
  m_menus.insert(place::kTrayMenu, tray);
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
    m_panelWidths[i] = kWidths[i];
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
void TFormMain::SetPanelText(int index, const QString& text) {
  m_panels[index]->setText(text);
  FitPanel(index);
}
int TFormMain::PanelWidth(int index) const { return m_panels[index]->width(); }
void TFormMain::SetPanelWidth(int index, int width) {
  m_panelWidths[index] = width;
  FitPanel(index);
}

void TFormMain::FitPanel(int index) {
  // The designed width is the least; a text wider in the current font
  // widens its panel (the following panels move along).
  QLabel* panel = m_panels[index];
  const int width = std::max(m_panelWidths[index], panel->sizeHint().width());
  if (panel->width() == width) return;
  panel->resize(width, panel->height());
  LayoutPanels();
}

void TFormMain::ShowProgress(bool on) {
  m_progress->setValue(0);
  m_progress->setVisible(on);
}

// --- commands ----------------------------------------------------------------

void TFormMain::BuildCommands() {
  m_families = MakeCommandFamilies(*this);
  for (const auto& family : m_families) family->Declare(m_table);

  QHash<QString, QActionGroup*> groups;
  for (const TCommand& c : m_table.Commands()) {
    QAction* a = NewAction(c);
    if (c.Group) {
      QActionGroup*& group = groups[QString::fromUtf8(c.Group)];
      if (!group) {
        group = new QActionGroup(this);
        group->setExclusive(true);
      }
      group->addAction(a);
    }
  }
  for (const TMenuEntry& m : m_table.Menus()) {
    auto* menu = new QMenu(QString::fromUtf8(m.Caption), this);
    menu->setObjectName(m.Name);
    if (m.Kind == TMenuKind::Menu) {
      menu->setToolTipsVisible(true);
      menu->menuAction()->setStatusTip(QString::fromUtf8(m.Hint));
    }
    m_menus.insert(m.Name, menu);
  }

  // Every container's items in the order of their places.
  struct TItem {
    const TPlace* Place;
    const TCommand* Command;
    const TMenuEntry* Menu;
  };
  QHash<QString, std::vector<TItem>> items;
  QStringList containers;
  auto put = [&](const TPlace& p, const TCommand* c, const TMenuEntry* m) {
    const QString in = QString::fromUtf8(p.In);
    if (!items.contains(in)) containers << in;
    items[in].push_back({&p, c, m});
  };
  for (const TCommand& c : m_table.Commands())
    for (const TPlace& p : c.Places) put(p, &c, nullptr);
  for (const TMenuEntry& m : m_table.Menus()) put(m.Place, nullptr, &m);

  for (const QString& in : containers) {
    std::vector<TItem>& list = items[in];
    std::stable_sort(list.begin(), list.end(),
                     [](const TItem& a, const TItem& b) { return a.Place->At < b.Place->At; });
    const bool bar = in == QLatin1String(place::kMenuBar);
    const bool annotate = in == QLatin1String(place::kAnnotateBar);
    const bool tools = annotate || in == QLatin1String(place::kToolBar);
    QToolBar* toolBar = annotate ? m_annotateBar : m_toolBar;
    const bool buttons = in == QLatin1String(place::kButtons);
    const bool window = in == QLatin1String(place::kWindow);
    QMenu* menu = m_menus.value(in);
    if (!bar && !tools && !buttons && !window && !menu)
      throw std::logic_error("no container " + in.toStdString());
    for (const TItem& item : list) {
      const TPlace& p = *item.Place;
      QAction* action = item.Command ? Action(item.Command->Name) : nullptr;
      if (p.SeparatorBefore) {
        if (menu) menu->addSeparator();
        if (tools) toolBar->addSeparator();
        if (buttons) {
          auto* bevel = new QFrame(m_buttons);
          bevel->setFrameStyle(QFrame::VLine | QFrame::Sunken);
          bevel->setFixedWidth(6);
          m_buttons->layout()->addWidget(bevel);
        }
      }
      if (item.Menu) {
        QMenu* sub = m_menus.value(item.Menu->Name);
        if (item.Menu->Kind == TMenuKind::DropDown) {
          if (!tools)
            throw std::logic_error(std::string("drop-down outside the tool bar: ") + item.Menu->Name);
          toolBar->addWidget(NewDropDown(*item.Menu, sub));
        } else if (bar) {
          menuBar()->addMenu(sub);
          sub->menuAction()->setObjectName(QString::fromUtf8(item.Menu->Name) + "Item");
        } else if (menu) {
          menu->addMenu(sub);
        } else {
          throw std::logic_error(std::string("menu outside a menu: ") + item.Menu->Name);
        }
      } else if (buttons) {
        AddPictureButton(p, action);
      } else if (menu && p.Item) {
        MenuItem(menu, p, action);
      } else if (menu) {
        menu->addAction(action);
      } else if (tools) {
        toolBar->addAction(action);
      } else if (window) {
        addAction(action);
      } else {
        throw std::logic_error(std::string("command in the menu bar: ") + item.Command->Name);
      }
    }
  }
  m_toolBar->addWidget(m_zoom);
  static_cast<QHBoxLayout*>(m_buttons->layout())->addStretch(1);
  for (const auto& family : m_families) family->Built();
  ApplyRules(State());
}

QAction* TFormMain::NewAction(const TCommand& c) {
  const QString name = QString::fromUtf8(c.Name);
  if (m_actions.contains(name)) throw std::logic_error("command declared twice: " + name.toStdString());
  auto* a = new QAction(QString::fromUtf8(c.Caption), this);
  a->setObjectName(name);
  const QString hint = QString::fromUtf8(c.Hint);
  if (!hint.isEmpty()) {
    a->setToolTip(ShortHint(hint));
    a->setStatusTip(LongHint(hint));
  }
  a->setShortcut(QKeySequence(QString::fromUtf8(c.Shortcut)));
  // Keys work only where the action is reachable (menus, buttons or the
  // window itself), so an unlisted action never takes a key.
  a->setShortcutContext(Qt::WindowShortcut);
  if (*c.Icon) a->setIcon(AppIcon(QString::fromUtf8(c.Icon)));
  a->setCheckable(c.Check != TCheck::None);
  a->setChecked(c.Check == TCheck::On);
  a->setEnabled(false);
  connect(a, &QAction::triggered, this, [this, name] {
    const TCommand* command = m_table.Find(name);
    if (command && command->Run) {
      // A copy: the handler may replace itself.
      const std::function<void()> run = command->Run;
      // A pixel command works on the picture with its annotations painted
      // in: the merge comes first (undoable on the annotation history).
      if (MergesAnnotationsFirst(m_table, name))
        RunCommand([this, &run] {
          if (TImageView* view = ActiveView(); view && view->Annotator().Merge()) {
            view->Tag = 1;
            RefreshCommands();
          }
          run();
        });
      else
        RunCommand(run);
    }
  });
  m_actions.insert(name, a);
  return a;
}

QAction* TFormMain::MenuItem(QMenu* menu, const TPlace& place, QAction* target) {
  // A menu line with its own caption that runs target and follows its state.
  auto* item = new QAction(QString::fromUtf8(place.Caption ? place.Caption : ""), menu);
  item->setObjectName(place.Item);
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
  if (m_actions.contains(place.Item))
    throw std::logic_error(std::string("line declared twice: ") + place.Item);
  m_actions.insert(place.Item, item);
  return item;
}

void TFormMain::AddPictureButton(const TPlace& place, QAction* action) {
  if (!place.Item)
    throw std::logic_error("a picture button needs its own name: " + action->objectName().toStdString());
  auto* button = new QToolButton(m_buttons);
  button->setObjectName(place.Item);
  button->setFixedSize(57, 57);
  button->setAutoRaise(true);
  button->setIcon(action->icon());
  button->setIconSize(QSize(40, 40));
  const QString hint = QString::fromUtf8(place.Hint ? place.Hint : "");
  button->setToolTip(ShortHint(hint));
  button->setStatusTip(LongHint(hint));
  // The button runs its action and is usable exactly when the action is.
  button->setEnabled(action->isEnabled());
  connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
  connect(button, &QToolButton::clicked, action, [action] {
    if (action->isEnabled()) action->trigger();
  });
  m_buttons->layout()->addWidget(button);
}

QToolButton* TFormMain::NewDropDown(const TMenuEntry& entry, QMenu* menu) {
  auto* button = new QToolButton(m_toolBar);
  button->setObjectName(entry.Button ? entry.Button : entry.Name);
  if (entry.Default) {
    // The button is the default command's, enabled with it.
    button->setDefaultAction(Action(entry.Default));
    button->setPopupMode(QToolButton::MenuButtonPopup);
  } else {
    if (*entry.Icon) button->setIcon(AppIcon(QString::fromUtf8(entry.Icon)));
    button->setToolTip(QString::fromUtf8(entry.Hint));
    button->setPopupMode(QToolButton::InstantPopup);
    m_dropDowns.insert(entry.Name, button);
  }
  button->setMenu(menu);
  return button;
}

QAction* TFormMain::Action(const QString& name) const {
  QAction* a = m_actions.value(name);
  if (!a) throw std::logic_error("no action " + name.toStdString());
  return a;
}

QMenu* TFormMain::Menu(const QString& name) const { return m_menus.value(name); }

void TFormMain::Trigger(const QString& name) { Action(name)->trigger(); }

void TFormMain::BindCommand(const QString& name, std::function<void()> run) {
  TCommand* command = m_table.Find(name);
  if (!command) throw std::logic_error("no command " + name.toStdString());
  command->Run = std::move(run);
  ApplyRules(State());
}

TCommandState TFormMain::State() const {
  return {PageCount() > 0, m_clipboardPicture,  ActiveView(),
          isVisible(),     m_tray != &m_noTray, m_tray->HotKeysUnavailable().empty()};
}

void TFormMain::ApplyRules(const TCommandState& state) {
  for (const TCommand& c : m_table.Commands())
    Action(c.Name)->setEnabled(c.Run && c.Enabled && c.Enabled(state));
  for (const TMenuEntry& m : m_table.Menus()) {
    if (!m.Enabled) continue;
    const bool on = m.Enabled(state);
    if (QWidget* button = m_dropDowns.value(m.Name))
      button->setEnabled(on);
    else
      m_menus.value(m.Name)->menuAction()->setEnabled(on);
  }
}

}  // namespace snapvane
