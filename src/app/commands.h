// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands as declared entries. A command is one TCommand
// in its family's file: its object name, caption, hint, shortcut, icon, the
// places it appears in, the rule that enables it and its handler. Menus,
// submenus and tool-bar drop-downs are TMenuEntry records of the family that
// owns them. The main window builds every action, menu, tool-bar button and
// picture button from these records, and RefreshCommands evaluates every
// rule; nothing else names a command's place or its enabling.
#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace snapvane {

class TImageView;

// What the enable rules look at, sampled by RefreshCommands.
struct TCommandState {
  bool HasPage = false;           // at least one page is open
  bool ClipboardPicture = false;  // the clipboard held a picture when last sampled
  const TImageView* ActiveView = nullptr;
  bool WindowVisible = false;  // the main window is shown (not hidden to the tray)
  bool TrayHost = false;       // a tray layer is attached (the tray mode is possible)
  bool HotKeys = true;         // the desktop lets the hot keys be taken
};

using TRule = bool (*)(const TCommandState&);

// The rules most commands use.
namespace rule {
inline bool Always(const TCommandState&) { return true; }
inline bool Never(const TCommandState&) { return false; }
inline bool NeedsPage(const TCommandState& s) { return s.HasPage; }
inline bool NeedsPicture(const TCommandState& s) { return s.ClipboardPicture; }
inline bool NeedsPageAndPicture(const TCommandState& s) { return s.HasPage && s.ClipboardPicture; }
}  // namespace rule

// The containers the window itself provides. Every menu and drop-down of a
// TMenuEntry is a container too, under its own object name.
namespace place {
inline constexpr const char* kMenuBar = "MenuBar";              // the main menu
inline constexpr const char* kContextMenu = "PopupMenu1";       // right click on an image
inline constexpr const char* kTrayMenu = "PopupMenu_Tray";      // the notification-area icon's menu
inline constexpr const char* kToolBar = "ToolBar2";             // the flat tool bar
inline constexpr const char* kAnnotateBar = "AnnotateToolBar";  // the annotation tools' bar
inline constexpr const char* kButtons = "Panel1";               // the picture buttons
inline constexpr const char* kWindow = "FormMain";              // keys only: the window carries the action
}  // namespace place

// One appearance of a command (or of a menu) in a container. Items of a
// container are ordered by At, so families can interleave their entries in
// a shared menu; SeparatorBefore puts a separator line (a bevel among the
// picture buttons) in front of the item.
//
// Item names a line of its own that runs the command and follows its state
// (enabled, checked, shortcut) but has its own object name and caption (a
// menu line) or its own hint (a picture button, which is always an Item).
struct TPlace {
  const char* In = nullptr;
  int At = 0;
  bool SeparatorBefore = false;
  const char* Item = nullptr;
  const char* Caption = nullptr;
  const char* Hint = nullptr;
};

enum class TCheck { None, Off, On };  // not checkable, or checkable with its initial check

struct TCommand {
  const char* Name = nullptr;     // object name of the action
  const char* Caption = nullptr;  // with & before the access key
  const char* Hint = "";          // "short|long"; one text is both
  const char* Shortcut = "";      // key sequence text, e.g. "Ctrl+O", "F5"
  const char* Icon = "";          // name in the icon set (icons/NAME.svg); empty for none
  TCheck Check = TCheck::None;
  const char* Group = nullptr;      // radio group: the commands sharing it are checked one at a time
  std::vector<TPlace> Places = {};  // empty only for a command on no menu, button or key
  TRule Enabled = nullptr;          // while true (and a handler exists) the command is enabled
  // Runs the command through the window's error handler: a thrown
  // std::exception reaches the error box, TAbort ends it silently. A command
  // without a handler is not built yet and stays disabled.
  std::function<void()> Run = {};
};

enum class TMenuKind {
  Menu,      // a menu of the main menu, or a submenu of another menu
  DropDown,  // a tool-bar button with a drop-down menu
};

struct TMenuEntry {
  const char* Name = nullptr;  // object name of the QMenu
  const char* Caption = "";    // menus: the caption; drop-downs: unused
  const char* Hint = "";       // menus: status tip; drop-downs: the button's tooltip
  TMenuKind Kind = TMenuKind::Menu;
  TPlace Place = {};              // where the menu or the drop-down button sits
  TRule Enabled = nullptr;        // menus, and drop-downs without a Default
  const char* Button = nullptr;   // drop-downs: the button's object name
  const char* Default = nullptr;  // drop-downs: the command the button runs; none opens the menu
  const char* Icon = "";          // drop-downs without a Default
};

// Every entry of every family, in declaration order.
class TCommandTable {
 public:
  void Add(TCommand command) { m_commands.push_back(std::move(command)); }
  void AddMenu(TMenuEntry menu) { m_menus.push_back(std::move(menu)); }
  const std::vector<TCommand>& Commands() const { return m_commands; }
  const std::vector<TMenuEntry>& Menus() const { return m_menus; }
  const TCommand* Find(const QString& name) const;
  TCommand* Find(const QString& name);
  const TMenuEntry* FindMenu(const QString& name) const;

 private:
  std::vector<TCommand> m_commands;
  std::vector<TMenuEntry> m_menus;
};

// Whether a command changes the picture's pixels, so the page's annotations
// must be painted into the picture before it runs: every command of the
// Image and Colors menus (and their submenus) but the colour count, and
// Cut and Crop.
bool MergesAnnotationsFirst(const TCommandTable& table, const QString& name);

// A family of commands (file, edit, capture, ...): one object that declares
// its menus and commands, with handlers that are its own member functions.
class TCommandFamily {
 public:
  virtual ~TCommandFamily() = default;
  virtual void Declare(TCommandTable& table) = 0;
  // Called once every action, menu and tool bar exists (a family that adds
  // widgets of its own to a tool bar does it here).
  virtual void Built() {}
};

}  // namespace snapvane
