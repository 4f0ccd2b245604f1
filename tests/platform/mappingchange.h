// SPDX-License-Identifier: GPL-3.0-or-later
// Changes a test client makes to an X server's keyboard and modifier
// mappings, undone when the object goes.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace snapvane::test {

// Reads the server's keyboard and modifier maps when built and keeps them untouched as the
// snapshot to restore. Each edit goes straight to the server and marks its kind as changed, and
// the destructor sends back only the kinds marked. Modifier edits start from the snapshot, so a
// second one replaces the first instead of adding to it. The connection must outlive the object.
class MappingChange {
 public:
  explicit MappingChange(xcb_connection_t* conn) : m_conn(conn) {
    const xcb_setup_t* s = xcb_get_setup(conn);
    m_min = s->min_keycode;
    // Both ends of the range are valid codes: 8 to 255 gives 248.
    m_count = s->max_keycode - s->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* k = xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, m_min, static_cast<std::uint8_t>(m_count)), nullptr);
    m_per = k->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(k);
    // One row of m_per symbols for each key code, copied because the reply is freed next.
    m_syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(k));
    std::free(k);
    xcb_get_modifier_mapping_reply_t* m =
        xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr);
    m_modPer = m->keycodes_per_modifier;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(m);
    m_mods.assign(codes, codes + 8 * m_modPer);
    std::free(m);
  }
  ~MappingChange() {
    if (m_keysChanged)
      xcb_change_keyboard_mapping(m_conn, static_cast<std::uint8_t>(m_count), m_min,
                                  static_cast<std::uint8_t>(m_per), m_syms.data());
    if (m_modsChanged) SetModifiers(m_mods);
    // A round trip: its reply comes after the server has handled the requests above, so the old
    // maps are back once the destructor returns.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
  }
  // A key code no symbol is on.
  xcb_keycode_t FreeCode() const {
    // Searches the snapshot from the highest code down, so a code already filled by PutSym still
    // counts as free.
    for (int k = m_count - 1; k >= 0; --k) {
      bool empty = true;
      for (int c = 0; c < m_per; ++c) empty = empty && m_syms[static_cast<std::size_t>(k * m_per + c)] == 0;
      if (empty) return static_cast<xcb_keycode_t>(m_min + k);
    }
    return 0;
  }
  void PutSym(xcb_keycode_t code, xcb_keysym_t sym) {
    std::vector<xcb_keysym_t> row(static_cast<std::size_t>(m_per), 0);
    row[0] = sym;
    xcb_change_keyboard_mapping(m_conn, 1, code, static_cast<std::uint8_t>(m_per), row.data());
    xcb_flush(m_conn);
    m_keysChanged = true;
  }
  // Puts code on modifier index (in its first free slot).
  void AddToModifier(int index, xcb_keycode_t code) {
    std::vector<xcb_keycode_t> mods = m_mods;
    for (int i = 0; i < m_modPer; ++i) {
      // Each modifier owns m_modPer slots in a row: with 4 a modifier, index 7 has slots 28 to 31.
      xcb_keycode_t& slot = mods[static_cast<std::size_t>(index * m_modPer + i)];
      if (slot == 0) {
        slot = code;
        break;
      }
    }
    SetModifiers(mods);
    m_modsChanged = true;
  }
  // Moves the codes of modifier from to modifier to.
  void MoveModifier(int from, int to) {
    std::vector<xcb_keycode_t> mods = m_mods;
    for (int i = 0; i < m_modPer; ++i) {
      // Overwrites what the target modifier held. The two must differ, or the codes just copied
      // are cleared.
      mods[static_cast<std::size_t>(to * m_modPer + i)] = mods[static_cast<std::size_t>(from * m_modPer + i)];
      mods[static_cast<std::size_t>(from * m_modPer + i)] = 0;
    }
    SetModifiers(mods);
    m_modsChanged = true;
  }

 private:
  void SetModifiers(std::vector<xcb_keycode_t> mods) {
    // The server refuses while a modifier key is down; keys are up here.
    std::free(xcb_set_modifier_mapping_reply(
        m_conn, xcb_set_modifier_mapping(m_conn, static_cast<std::uint8_t>(m_modPer), mods.data()), nullptr));
  }
  xcb_connection_t* m_conn;
  xcb_keycode_t m_min = 0;
  int m_count = 0, m_per = 0, m_modPer = 0;
  std::vector<xcb_keysym_t> m_syms;
  std::vector<xcb_keycode_t> m_mods;
  bool m_keysChanged = false, m_modsChanged = false;
};

}  // namespace snapvane::test
