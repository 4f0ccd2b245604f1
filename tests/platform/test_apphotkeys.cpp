// SPDX-License-Identifier: GPL-3.0-or-later
// The hot keys of the running Qt application: grabs on Qt's own xcb
// connection, presses through the native event filter and the event loop,
// and the keyboard-extension mapping events a toolkit's connection gets in
// place of the core ones. Runs on the shared test display: every grab and
// mapping change is given back before the test ends.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <string>
#include <vector>

#include "../qt_wait.h"
#include "mappingchange.h"
#include "platform/qt/apphotkeys.h"
#include "platform/x11/x11hotkeys.h"

namespace snapvane {
namespace {

class AppHotKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    mapping = std::make_unique<TX11HotKeys>(other, root);  // grabs nothing: reads the mappings
  }
  void TearDown() override {
    mapping.reset();
    if (other) xcb_disconnect(other);
  }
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

  xcb_connection_t* other = nullptr;
  xcb_window_t root = 0;
  std::unique_ptr<TX11HotKeys> mapping;
};

TEST_F(AppHotKeys, PressesArriveThroughTheEventLoopAndMappingChangesAreFollowed) {
  auto keys = CreateAppHotKeys();
  ASSERT_EQ(keys->Name(), "x11");
  std::vector<std::string> pressed;
  keys->OnHotKey = [&](const std::string& name) { pressed.push_back(name); };
  ASSERT_TRUE(keys->Register("MyHotkeyF5", "F5"));
  const xcb_keycode_t f5 = mapping->KeyCodes(FunctionKeySym("F5")).at(0);
  EXPECT_FALSE(OtherCanGrab(f5, 0));
  ASSERT_EQ(std::system("xdotool key F5"), 0);
  EXPECT_TRUE(test::WaitFor([&] { return !pressed.empty(); }, 3000));
  EXPECT_EQ(pressed, std::vector<std::string>{"MyHotkeyF5"});
  xcb_keycode_t spare = 0;
  {
    test::MappingChange change(other);
    spare = change.FreeCode();
    ASSERT_NE(spare, 0);
    ASSERT_TRUE(OtherCanGrab(spare, 0));
    change.PutSym(spare, FunctionKeySym("F5"));
    // Qt's connection hears of it (a keyboard-extension event) and the key
    // is grabbed on the spare code too.
    EXPECT_TRUE(test::WaitFor([&] { return !OtherCanGrab(spare, 0); }, 3000));
  }
  // Back to the old mapping: the spare code is given back.
  EXPECT_TRUE(test::WaitFor([&] { return OtherCanGrab(spare, 0); }, 3000));
  keys->Unregister("MyHotkeyF5");
  EXPECT_TRUE(OtherCanGrab(f5, 0));
  EXPECT_TRUE(OtherCanGrab(f5, XCB_MOD_MASK_LOCK));
  // A press queued after the key went reaches nobody.
  pressed.clear();
  ASSERT_TRUE(keys->Register("MyHotkeyF6", "F6"));
  ASSERT_EQ(std::system("xdotool key F6"), 0);
  keys.reset();
  test::Pump(200);
  EXPECT_TRUE(pressed.empty());
  EXPECT_TRUE(OtherCanGrab(mapping->KeyCodes(FunctionKeySym("F6")).at(0), 0));
}

}  // namespace
}  // namespace snapvane
