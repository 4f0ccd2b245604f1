// SPDX-License-Identifier: GPL-3.0-or-later
// The hot keys of a running Qt application.
#pragma once

#include <memory>

#include "platform/hotkeys.h"

namespace snapvane {

// SNAPVANE_PLATFORM=null gives the null backend (a TNullHotKeys); a
// Wayland session the shortcuts portal (TPortalHotKeys, unavailable with a
// reason where the desktop lacks it). On the
// xcb platform the keys are grabbed on Qt's own connection and read by a
// native event filter: a grab made on a connection of its own would deliver
// the presses to that connection instead. Presses reach OnHotKey from the
// event loop, after the event that carried them has been handled, so a
// capture they start may run event loops of its own. Any other platform
// gets the null backend.
std::unique_ptr<THotKeys> CreateAppHotKeys();

}  // namespace snapvane
