// SPDX-License-Identifier: GPL-3.0-or-later
// Root-window key grabs for the hot keys.
#include "platform/x11/x11hotkeys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace snapvane {

namespace {

template <class T>
struct TFreeReply {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFreeReply<T>>;

constexpr xcb_keysym_t kNumLockSym = 0xff7f;
constexpr xcb_keysym_t kScrollLockSym = 0xff14;
// Only the key modifiers take part in grabs and in a press's state.
constexpr std::uint16_t kKeyModifiers = 0xff;
// XKEYBOARD events of a mapping change: NewKeyboardNotify and MapNotify.
constexpr std::uint8_t kXkbNewKeyboardNotify = 0;
constexpr std::uint8_t kXkbMapNotify = 1;

}  // namespace

TX11HotKeys::TX11HotKeys(xcb_connection_t* connection, xcb_window_t root) : m_conn(connection), m_root(root) {
  // Clients that use the keyboard extension (as GUI toolkits do) are told of
  // mapping changes by its events instead of the core MappingNotify.
  static const char kXkb[] = "XKEYBOARD";
  TReply<xcb_query_extension_reply_t> ext(
      xcb_query_extension_reply(m_conn, xcb_query_extension(m_conn, sizeof kXkb - 1, kXkb), nullptr));
  if (ext && ext->present) m_xkbEvent = ext->first_event;
  ReadMapping();
}

TX11HotKeys::~TX11HotKeys() {
  for (const TEntry& e : m_entries) Release(e.grabs);
  xcb_flush(m_conn);
}

void TX11HotKeys::ReadMapping() {
  m_syms.clear();
  m_symsPerCode = 0;
  m_numLock = m_scrollLock = 0;
  const xcb_setup_t* setup = xcb_get_setup(m_conn);
  m_minCode = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto kc = xcb_get_keyboard_mapping(m_conn, setup->min_keycode, static_cast<std::uint8_t>(count));
  auto mc = xcb_get_modifier_mapping(m_conn);
  TReply<xcb_get_keyboard_mapping_reply_t> keys(xcb_get_keyboard_mapping_reply(m_conn, kc, nullptr));
  TReply<xcb_get_modifier_mapping_reply_t> mods(xcb_get_modifier_mapping_reply(m_conn, mc, nullptr));
  if (keys) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keys.get());
    const int n = xcb_get_keyboard_mapping_keysyms_length(keys.get());
    m_symsPerCode = keys->keysyms_per_keycode;
    m_syms.assign(syms, syms + n);
  }
  if (mods) {
    // Eight modifiers, keycodes_per_modifier codes each (0 is no key). Num
    // Lock and Scroll Lock are whichever modifiers hold their keys; Lock
    // (Caps Lock) is always the Lock bit.
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
    const int per = mods->keycodes_per_modifier;
    const std::vector<xcb_keycode_t> num = KeyCodes(kNumLockSym), scroll = KeyCodes(kScrollLockSym);
    for (int m = 0; m < 8; ++m)
      for (int i = 0; i < per; ++i) {
        const xcb_keycode_t c = codes[m * per + i];
        if (!c) continue;
        const auto bit = static_cast<std::uint16_t>(1u << m);
        if (bit == XCB_MOD_MASK_LOCK) continue;
        if (std::find(num.begin(), num.end(), c) != num.end()) m_numLock |= bit;
        if (std::find(scroll.begin(), scroll.end(), c) != scroll.end()) m_scrollLock |= bit;
      }
  }
}

std::vector<xcb_keycode_t> TX11HotKeys::KeyCodes(xcb_keysym_t sym) const {
  // The symbol a key gives without Shift, in either of the first two
  // groups' columns (0 and 2), is the key that produces it.
  std::vector<xcb_keycode_t> codes;
  if (m_symsPerCode <= 0 || sym == 0) return codes;
  const std::size_t keys = m_syms.size() / static_cast<std::size_t>(m_symsPerCode);
  for (std::size_t k = 0; k < keys; ++k) {
    const xcb_keysym_t* row = &m_syms[k * static_cast<std::size_t>(m_symsPerCode)];
    const bool hit = row[0] == sym || (m_symsPerCode > 2 && row[2] == sym && row[0] == 0);
    if (hit) codes.push_back(static_cast<xcb_keycode_t>(m_minCode + k));
  }
  return codes;
}

std::vector<std::uint16_t> TX11HotKeys::LockCombinations() const {
  // Every subset of the distinct lock bits (Num Lock and Scroll Lock may be
  // absent or share a modifier).
  std::vector<std::uint16_t> bits = {XCB_MOD_MASK_LOCK};
  for (std::uint16_t b : {m_numLock, m_scrollLock})
    if (b && std::find(bits.begin(), bits.end(), b) == bits.end()) bits.push_back(b);
  std::vector<std::uint16_t> combos;
  for (unsigned set = 0; set < (1u << bits.size()); ++set) {
    std::uint16_t m = 0;
    for (std::size_t i = 0; i < bits.size(); ++i)
      if (set & (1u << i)) m |= bits[i];
    if (std::find(combos.begin(), combos.end(), m) == combos.end()) combos.push_back(m);
  }
  return combos;
}

bool TX11HotKeys::Grab(xcb_keysym_t sym, std::vector<TGrab>& held) {
  held.clear();
  const std::vector<xcb_keycode_t> codes = KeyCodes(sym);
  if (codes.empty()) return false;
  struct TPending {
    TGrab grab;
    xcb_void_cookie_t cookie;
  };
  std::vector<TPending> pending;
  for (xcb_keycode_t code : codes)
    for (std::uint16_t mods : LockCombinations())
      // Not owner events: every press goes to the root window, also when one
      // of our own windows has the focus, so a key never runs twice.
      pending.push_back(
          {{code, mods},
           xcb_grab_key_checked(m_conn, 0, m_root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
  bool ok = true;
  for (const TPending& p : pending) {
    // A refused grab (BadAccess: another client has it) comes back here,
    // never as an event.
    if (xcb_generic_error_t* error = xcb_request_check(m_conn, p.cookie)) {
      std::free(error);
      ok = false;
    } else {
      held.push_back(p.grab);
    }
  }
  if (!ok) {
    Release(held);
    held.clear();
  }
  return ok;
}

void TX11HotKeys::Release(const std::vector<TGrab>& grabs) {
  std::vector<xcb_void_cookie_t> cookies;
  for (const TGrab& g : grabs) cookies.push_back(xcb_ungrab_key_checked(m_conn, g.code, m_root, g.modifiers));
  for (xcb_void_cookie_t c : cookies) std::free(xcb_request_check(m_conn, c));
}

bool TX11HotKeys::Register(const std::string& name, const std::string& key) {
  Unregister(name);
  const xcb_keysym_t sym = FunctionKeySym(key);
  if (!sym) return false;
  TEntry e{name, key, {}};
  if (!Grab(sym, e.grabs)) return false;
  m_entries.push_back(std::move(e));
  return true;
}

void TX11HotKeys::Unregister(const std::string& name) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const TEntry& e) { return e.name == name; });
  if (it == m_entries.end()) return;
  Release(it->grabs);
  m_entries.erase(it);
}

bool TX11HotKeys::IsRegistered(const std::string& name) const {
  return std::any_of(m_entries.begin(), m_entries.end(), [&](const TEntry& e) { return e.name == name; });
}

std::vector<std::string> TX11HotKeys::Registered() const {
  std::vector<std::string> names;
  for (const TEntry& e : m_entries) names.push_back(e.name);
  return names;
}

std::size_t TX11HotKeys::GrabCount() const {
  std::size_t n = 0;
  for (const TEntry& e : m_entries) n += e.grabs.size();
  return n;
}

void TX11HotKeys::Regrab() {
  // Every grab is given back by the codes it was made with, then the keys
  // are taken again under the mapping read now. A key the new mapping cannot
  // give us is dropped, as a refused registration would be.
  std::vector<TEntry> old;
  old.swap(m_entries);
  for (const TEntry& e : old) Release(e.grabs);
  for (TEntry& e : old)
    if (Grab(FunctionKeySym(e.key), e.grabs)) m_entries.push_back(std::move(e));
  xcb_flush(m_conn);
}

void TX11HotKeys::MappingChanged() {
  // The same change may be told twice (core and keyboard-extension events),
  // and the extension also tells of changes the grabs do not depend on.
  const xcb_keycode_t oldMin = m_minCode;
  const std::vector<xcb_keysym_t> oldSyms = m_syms;
  const std::uint16_t oldNum = m_numLock, oldScroll = m_scrollLock;
  ReadMapping();
  if (m_syms != oldSyms || m_minCode != oldMin || m_numLock != oldNum || m_scrollLock != oldScroll) Regrab();
}

bool TX11HotKeys::HandleEvent(const xcb_generic_event_t* event) {
  const std::uint8_t type = event->response_type & 0x7f;
  if (type == XCB_MAPPING_NOTIFY) {
    const auto* m = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
    if (m->request == XCB_MAPPING_KEYBOARD || m->request == XCB_MAPPING_MODIFIER) MappingChanged();
    return false;
  }
  if (m_xkbEvent && type == m_xkbEvent) {
    // The second byte of every keyboard-extension event is its kind.
    const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(event)[1];
    if (kind == kXkbNewKeyboardNotify || kind == kXkbMapNotify) MappingChanged();
    return false;
  }
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(event);
  if (k->event != m_root) return false;
  std::uint16_t locks = 0;
  for (std::uint16_t c : LockCombinations()) locks |= c;
  if ((k->state & kKeyModifiers & ~locks) != 0) return false;
  for (const TEntry& e : m_entries) {
    for (const TGrab& g : e.grabs) {
      if (g.code != k->detail) continue;
      if (type == XCB_KEY_PRESS && OnHotKey) {
        const std::string name = e.name;  // OnHotKey may unregister it
        OnHotKey(name);
      }
      return true;
    }
  }
  return false;
}

}  // namespace snapvane
