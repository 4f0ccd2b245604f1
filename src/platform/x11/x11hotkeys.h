// SPDX-License-Identifier: GPL-3.0-or-later
// Hot keys on X11: passive key grabs on the root window, made on a given
// xcb connection. The owner of the connection feeds every event it reads to
// HandleEvent (the application does it from a native event filter, see
// platform/qt/apphotkeys.h), so the presses arrive on the connection's own
// thread.
//
// A key is grabbed for each of its key codes (read from the keyboard
// mapping: one symbol may sit on several keys) and for every combination of
// the lock modifiers (Caps Lock, and Num Lock and Scroll Lock on whatever
// modifiers the modifier mapping puts them, if any), so the key works
// whatever locks are on. Grabs are checked: when the server refuses one
// (another client holds it), the grabs already made for that key are given
// back and the registration fails. Unregister gives back exactly the grabs
// that succeeded. A change of the keyboard or modifier mapping grabs again
// under the new mapping. No X error reaches the connection's event queue
// from here.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/hotkeys.h"

namespace snapvane {

class TX11HotKeys : public THotKeys {
 public:
  // Works on connection (not owned) and the root window of screen root.
  TX11HotKeys(xcb_connection_t* connection, xcb_window_t root);
  ~TX11HotKeys() override;
  TX11HotKeys(const TX11HotKeys&) = delete;
  TX11HotKeys& operator=(const TX11HotKeys&) = delete;

  std::string Name() const override { return "x11"; }
  bool Register(const std::string& name, const std::string& key) override;
  void Unregister(const std::string& name) override;
  bool IsRegistered(const std::string& name) const override;
  std::vector<std::string> Registered() const override;

  // Looks at one event read from the connection: a press of a grabbed key
  // calls OnHotKey; a mapping change grabs again. True when the event was a
  // press or release of one of our keys (nobody else needs it); mapping
  // events are never swallowed.
  bool HandleEvent(const xcb_generic_event_t* event);

  // The lock masks found in the modifier mapping, and every combination of
  // them that is grabbed.
  std::uint16_t NumLockMask() const { return m_numLock; }
  std::uint16_t ScrollLockMask() const { return m_scrollLock; }
  std::vector<std::uint16_t> LockCombinations() const;
  // The key codes of a key symbol in the keyboard mapping now.
  std::vector<xcb_keycode_t> KeyCodes(xcb_keysym_t sym) const;
  // Grabs held now (key code, modifiers), all registrations together.
  std::size_t GrabCount() const;

 private:
  struct TGrab {
    xcb_keycode_t code;
    std::uint16_t modifiers;
    friend bool operator==(const TGrab&, const TGrab&) = default;
  };
  struct TEntry {
    std::string name;
    std::string key;
    std::vector<TGrab> grabs;  // those the server accepted
  };

  void ReadMapping();
  // Grabs every code and combination of sym; false (and nothing held) when
  // one was refused.
  bool Grab(xcb_keysym_t sym, std::vector<TGrab>& held);
  void Release(const std::vector<TGrab>& grabs);
  void Regrab();
  void MappingChanged();

  xcb_connection_t* m_conn;
  xcb_window_t m_root;
  std::uint8_t m_xkbEvent = 0;  // first event number of XKEYBOARD, 0 when absent
  xcb_keycode_t m_minCode = 0;
  int m_symsPerCode = 0;
  std::vector<xcb_keysym_t> m_syms;  // keyboard mapping, m_symsPerCode a code
  std::uint16_t m_numLock = 0;
  std::uint16_t m_scrollLock = 0;
  std::vector<TEntry> m_entries;
};

}  // namespace snapvane
