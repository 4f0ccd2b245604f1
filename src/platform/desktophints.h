// SPDX-License-Identifier: GPL-3.0-or-later
// What the user is told where the desktop does not allow a capture (a
// Wayland session through the portal), shared by the GUI and the
// command-line front end. No Qt.
#pragma once

namespace snapvane {

inline constexpr const char* kNoOtherWindowsHint =
    "Not available on this desktop: Wayland does not let programs see other windows. Capture the Desktop or "
    "an Area instead.";
inline constexpr const char* kNoPointerHint =
    "Not available on this desktop: Wayland does not tell programs where the mouse is. Capture the Desktop "
    "or "
    "an Area instead.";

}  // namespace snapvane
