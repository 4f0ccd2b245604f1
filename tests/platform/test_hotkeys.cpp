// SPDX-License-Identifier: GPL-3.0-or-later
// Hot keys: key names, the null backend, and the X11 backend's root-window
// grabs on a server of the tests' own (so changing its keyboard and
// modifier mappings disturbs nobody), with xdotool pressing the keys as
// another program and a second X client checking which grabs are held.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mappingchange.h"
#include "platform/hotkeys.h"
#include "platform/x11/x11hotkeys.h"
#include "xtestclient.h"

namespace snapvane {
namespace {

using test::MappingChange;
using test::RunWithDisplay;
using test::SleepMs;
using test::TXvfb;

const char* const kNames[] = {"MyHotkeyF5", "MyHotkeyF6", "MyHotkeyF7", "MyHotkeyF8"};
const char* const kKeys[] = {"F5", "F6", "F7", "F8"};

TEST(FunctionKeySym, NamesOfTheFunctionKeysOnly) {
  const struct {
    const char* name;
    unsigned sym;
  } cases[] = {
      {"F1", 0xffbe}, {"F5", 0xffc2}, {"F8", 0xffc5}, {"F12", 0xffc9}, {"F35", 0xffe0},
      {"F0", 0},      {"F36", 0},     {"F05", 0},     {"f5", 0},       {"G5", 0},
      {"F", 0},       {"", 0},        {"F5 ", 0},     {"F123", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FunctionKeySym(c.name), c.sym) << '"' << c.name << '"';
}

TEST(NullHotKeys, RecordsRegistrationsAndReportsPressesOfRegisteredKeysOnly) {
  TNullHotKeys keys;
  std::vector<std::string> pressed;
  keys.OnHotKey = [&](const std::string& name) { pressed.push_back(name); };
  keys.Refuse("F6");
  EXPECT_TRUE(keys.Register("MyHotkeyF5", "F5"));
  EXPECT_FALSE(keys.Register("MyHotkeyF6", "F6"));  // held by "another program"
  EXPECT_FALSE(keys.Register("Other", "F5"));       // one owner a key
  EXPECT_FALSE(keys.Register("Bad", "Return"));     // not a function key
  EXPECT_EQ(keys.Registered(), std::vector<std::string>{"MyHotkeyF5"});
  EXPECT_TRUE(keys.Press("MyHotkeyF5"));
  EXPECT_FALSE(keys.Press("MyHotkeyF6"));
  keys.Unregister("MyHotkeyF5");
  keys.Unregister("MyHotkeyF5");  // twice is harmless
  EXPECT_FALSE(keys.Press("MyHotkeyF5"));
  EXPECT_EQ(pressed, std::vector<std::string>{"MyHotkeyF5"});
  EXPECT_TRUE(keys.Registered().empty());
}

// One private server for every X11 test here; each test leaves no grab
// behind and restores the mappings it changed.
class X11HotKeysTest : public ::testing::Test {
 protected:
  static TXvfb& Server() {
    static TXvfb server(320, 240, 24);
    return server;
  }
  void SetUp() override {
    if (!Server().Running()) GTEST_SKIP() << "no Xvfb";
    ours = xcb_connect(Server().Name().c_str(), nullptr);
    other = xcb_connect(Server().Name().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(ours));
    ASSERT_FALSE(xcb_connection_has_error(other));
    root = xcb_setup_roots_iterator(xcb_get_setup(ours)).data->root;
    keys = std::make_unique<TX11HotKeys>(ours, root);
    keys->OnHotKey = [this](const std::string& name) { pressed.push_back(name); };
  }
  void TearDown() override {
    keys.reset();
    if (other) xcb_disconnect(other);
    if (ours) xcb_disconnect(ours);
  }

  // Reads our connection's events into the backend until done() or timeout.
  bool Pump(const std::function<bool()>& done, int timeoutMs = 2000) {
    for (int waited = 0;; waited += 5) {
      xcb_flush(ours);
      while (xcb_generic_event_t* e = xcb_poll_for_event(ours)) {
        if (e->response_type == 0) ++errors;  // an X error reached the queue
        keys->HandleEvent(e);
        std::free(e);
      }
      if (done() || waited >= timeoutMs) return done();
      SleepMs(5);
    }
  }
  void Settle() {
    std::free(xcb_get_input_focus_reply(ours, xcb_get_input_focus(ours), nullptr));
    Pump([] { return false; }, 50);
  }

  // Whether the other client may grab the key (then gives it back at once).
  bool OtherCanGrab(xcb_keycode_t code, std::uint16_t mods) {
    xcb_generic_error_t* e = xcb_request_check(
        other, xcb_grab_key_checked(other, 0, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (e) {
      std::free(e);
      return false;
    }
    xcb_ungrab_key(other, code, root, mods);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    return true;
  }
  // How many (code, lock combination) pairs of key the other client may grab.
  int OtherGrabbable(const std::string& key, int* total = nullptr) {
    int n = 0, all = 0;
    for (xcb_keycode_t code : keys->KeyCodes(FunctionKeySym(key)))
      for (std::uint16_t mods : keys->LockCombinations()) {
        ++all;
        n += OtherCanGrab(code, mods) ? 1 : 0;
      }
    if (total) *total = all;
    return n;
  }

  void Press(const std::string& xdotoolKeys) {
    ASSERT_EQ(RunWithDisplay(Server().Name(), "xdotool key " + xdotoolKeys), 0);
  }

  xcb_connection_t* ours = nullptr;
  xcb_connection_t* other = nullptr;
  xcb_window_t root = 0;
  std::unique_ptr<TX11HotKeys> keys;
  std::vector<std::string> pressed;
  int errors = 0;
};

TEST_F(X11HotKeysTest, LockMasksComeFromTheModifierMapping) {
  // Xvfb's keymap puts Num Lock on a modifier of its own and Scroll Lock on
  // none: Lock and Num Lock give four combinations.
  ASSERT_NE(keys->NumLockMask(), 0);
  EXPECT_NE(keys->NumLockMask(), XCB_MOD_MASK_LOCK);
  EXPECT_EQ(keys->ScrollLockMask(), 0);
  const std::vector<std::uint16_t> combos = keys->LockCombinations();
  EXPECT_EQ(combos.size(), 4u);
  for (std::uint16_t m : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), keys->NumLockMask(),
                          std::uint16_t(XCB_MOD_MASK_LOCK | keys->NumLockMask())})
    EXPECT_NE(std::find(combos.begin(), combos.end(), m), combos.end()) << m;
}

TEST_F(X11HotKeysTest, RegisteredKeysAreHeldInEveryLockCombinationAndGivenBackExactly) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(keys->Register(kNames[i], kKeys[i]));
  for (const char* key : kKeys) {
    int total = 0;
    EXPECT_EQ(OtherGrabbable(key, &total), 0) << key;
    EXPECT_GE(total, 4) << key;
  }
  // F9 is nobody's.
  EXPECT_GT(OtherGrabbable("F9"), 0);
  for (const char* name : kNames) keys->Unregister(name);
  for (const char* key : kKeys) {
    int total = 0;
    EXPECT_EQ(OtherGrabbable(key, &total), total) << key;
  }
  Settle();
  EXPECT_EQ(errors, 0);
}

TEST_F(X11HotKeysTest, PressesReachUsWhateverLocksAreOn) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(keys->Register(kNames[i], kKeys[i]));
  const struct {
    const char* before;
    const char* after;
  } locks[] = {{"", ""},
               {"Caps_Lock", "Caps_Lock"},
               {"Num_Lock", "Num_Lock"},
               {"Caps_Lock Num_Lock", "Num_Lock Caps_Lock"}};
  for (const auto& l : locks) {
    pressed.clear();
    Press(std::string(l.before) + " F5 F8 " + l.after);
    EXPECT_TRUE(Pump([&] { return pressed.size() >= 2; })) << "locks: " << l.before;
    EXPECT_EQ(pressed, (std::vector<std::string>{"MyHotkeyF5", "MyHotkeyF8"})) << "locks: " << l.before;
  }
  // With Shift (not a lock) the key is not ours.
  pressed.clear();
  Press("shift+F6");
  Pump([] { return false; }, 100);
  EXPECT_TRUE(pressed.empty());
  for (const char* name : kNames) keys->Unregister(name);
  pressed.clear();
  Press("F5");
  Pump([] { return false; }, 100);
  EXPECT_TRUE(pressed.empty());
  EXPECT_EQ(errors, 0);
}

TEST_F(X11HotKeysTest, KeyHeldByAnotherClientFailsQuietlyAndLeavesNothingOfOursOnIt) {
  // The other client holds F6 only with Num Lock on: our grabs of F6 with
  // the other combinations succeed at first and must be given back.
  const xcb_keycode_t f6 = keys->KeyCodes(FunctionKeySym("F6")).at(0);
  xcb_generic_error_t* e =
      xcb_request_check(other, xcb_grab_key_checked(other, 0, root, keys->NumLockMask(), f6,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_EQ(e, nullptr);
  EXPECT_TRUE(keys->Register("MyHotkeyF5", "F5"));
  EXPECT_FALSE(keys->Register("MyHotkeyF6", "F6"));
  EXPECT_TRUE(keys->Register("MyHotkeyF7", "F7"));
  EXPECT_TRUE(keys->Register("MyHotkeyF8", "F8"));
  EXPECT_FALSE(keys->IsRegistered("MyHotkeyF6"));
  EXPECT_EQ(keys->Registered(), (std::vector<std::string>{"MyHotkeyF5", "MyHotkeyF7", "MyHotkeyF8"}));
  EXPECT_EQ(keys->GrabCount(), 3 * keys->LockCombinations().size());
  // A third client can take every other combination of F6: none is ours.
  xcb_connection_t* third = xcb_connect(Server().Name().c_str(), nullptr);
  for (std::uint16_t mods : keys->LockCombinations()) {
    if (mods == keys->NumLockMask()) continue;
    xcb_generic_error_t* err = xcb_request_check(
        third, xcb_grab_key_checked(third, 0, root, mods, f6, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    EXPECT_EQ(err, nullptr) << "F6 with " << mods << " still grabbed";
    std::free(err);
  }
  xcb_disconnect(third);
  // The other keys work; F6 is not ours.
  Press("F6 F7");
  EXPECT_TRUE(Pump([&] { return !pressed.empty(); }));
  EXPECT_EQ(pressed, std::vector<std::string>{"MyHotkeyF7"});
  Settle();
  EXPECT_EQ(errors, 0);
  xcb_ungrab_key(other, f6, root, keys->NumLockMask());
  for (const char* name : kNames) keys->Unregister(name);
}

TEST_F(X11HotKeysTest, HundredToggleRoundsLeaveExactlyTheFourKeys) {
  for (int round = 0; round < 100; ++round) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(keys->Register(kNames[i], kKeys[i])) << round;
    for (const char* name : kNames) keys->Unregister(name);
  }
  EXPECT_EQ(keys->GrabCount(), 0u);
  for (const char* key : kKeys) {
    int total = 0;
    EXPECT_EQ(OtherGrabbable(key, &total), total) << key;
  }
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(keys->Register(kNames[i], kKeys[i]));
  // Registering a name again replaces its grabs, it does not add to them.
  ASSERT_TRUE(keys->Register(kNames[0], kKeys[0]));
  EXPECT_EQ(keys->GrabCount(), 4 * keys->LockCombinations().size());
  for (const char* key : kKeys) EXPECT_EQ(OtherGrabbable(key), 0) << key;
  for (const char* name : kNames) keys->Unregister(name);
  Settle();
  EXPECT_EQ(errors, 0);
}

TEST_F(X11HotKeysTest, UnknownKeysAndUnknownNamesTakeNothing) {
  EXPECT_FALSE(keys->Register("A", "Return"));
  EXPECT_FALSE(keys->Register("B", "F99"));
  keys->Unregister("never registered");
  EXPECT_EQ(keys->GrabCount(), 0u);
  EXPECT_TRUE(keys->Registered().empty());
}

int ModifierIndex(std::uint16_t mask) {
  for (int i = 0; i < 8; ++i)
    if (mask == (1u << i)) return i;
  return -1;
}

TEST_F(X11HotKeysTest, MappingChangesAreFollowedByNewGrabs) {
  ASSERT_TRUE(keys->Register("MyHotkeyF5", "F5"));
  const std::uint16_t oldNum = keys->NumLockMask();
  {
    MappingChange change(other);
    const xcb_keycode_t spare = change.FreeCode();
    ASSERT_NE(spare, 0);
    ASSERT_TRUE(OtherCanGrab(spare, 0));
    // F5 now also sits on a spare key: that key is grabbed too.
    change.PutSym(spare, FunctionKeySym("F5"));
    ASSERT_TRUE(Pump([&] { return keys->KeyCodes(FunctionKeySym("F5")).size() == 2; }));
    EXPECT_FALSE(OtherCanGrab(spare, 0));
    EXPECT_FALSE(OtherCanGrab(spare, XCB_MOD_MASK_LOCK));
    // Num Lock moves to a free modifier (Mod3 on this keymap, else Mod5).
    const int from = ModifierIndex(oldNum);
    ASSERT_GE(from, 3);
    const int to = from == 5 ? 7 : 5;
    change.MoveModifier(from, to);
    ASSERT_TRUE(Pump([&] { return keys->NumLockMask() == (1u << to); }));
    EXPECT_FALSE(OtherCanGrab(spare, static_cast<std::uint16_t>(1u << to)));
    const xcb_keycode_t f5 = keys->KeyCodes(FunctionKeySym("F5")).at(0);
    EXPECT_FALSE(OtherCanGrab(f5, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | (1u << to))));
    // The old Num Lock combination is given back.
    EXPECT_TRUE(OtherCanGrab(f5, oldNum));
    Press("Num_Lock F5 Num_Lock");
    EXPECT_TRUE(Pump([&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed, std::vector<std::string>{"MyHotkeyF5"});
  }
  // Back to the server's own mapping: the spare key is free again.
  ASSERT_TRUE(Pump([&] { return keys->NumLockMask() == oldNum; }));
  keys->Unregister("MyHotkeyF5");
  EXPECT_EQ(keys->GrabCount(), 0u);
  Settle();
  EXPECT_EQ(errors, 0);
}

TEST_F(X11HotKeysTest, ScrollLockOnAModifierDoublesTheCombinations) {
  ASSERT_EQ(keys->ScrollLockMask(), 0);
  const std::vector<xcb_keycode_t> scroll = keys->KeyCodes(0xff14);
  ASSERT_FALSE(scroll.empty()) << "no Scroll_Lock key in the keymap";
  ASSERT_TRUE(keys->Register("MyHotkeyF8", "F8"));
  {
    MappingChange change(other);
    // Mod5 is free on this keymap unless Num Lock sits there.
    const int mod = keys->NumLockMask() == (1u << 7) ? 5 : 7;
    change.AddToModifier(mod, scroll[0]);
    ASSERT_TRUE(Pump([&] { return keys->ScrollLockMask() == (1u << mod); }));
    EXPECT_EQ(keys->LockCombinations().size(), 8u);
    EXPECT_EQ(keys->GrabCount(), 8u * keys->KeyCodes(FunctionKeySym("F8")).size());
    const xcb_keycode_t f8 = keys->KeyCodes(FunctionKeySym("F8")).at(0);
    EXPECT_FALSE(OtherCanGrab(
        f8, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | keys->NumLockMask() | keys->ScrollLockMask())));
    Press("Scroll_Lock F8 Scroll_Lock");
    EXPECT_TRUE(Pump([&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed, std::vector<std::string>{"MyHotkeyF8"});
  }
  ASSERT_TRUE(Pump([&] { return keys->ScrollLockMask() == 0; }));
  EXPECT_EQ(keys->GrabCount(), 4u * keys->KeyCodes(FunctionKeySym("F8")).size());
  keys->Unregister("MyHotkeyF8");
  Settle();
  EXPECT_EQ(errors, 0);
}

}  // namespace
}  // namespace snapvane
