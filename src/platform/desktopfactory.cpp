// SPDX-License-Identifier: GPL-3.0-or-later
// Choice of the desktop backend.
#include <cstdlib>
#include <cstring>

#include "platform/desktop.h"
#include "platform/nulldesktop.h"
#include "platform/x11/x11desktop.h"

namespace snapvane {

std::unique_ptr<TDesktop> CreateDesktop() {
  const char* choice = std::getenv("SNAPVANE_PLATFORM");
  if (choice && std::strcmp(choice, "null") == 0) return std::make_unique<TNullDesktop>();
  return TX11Desktop::Open();
}

}  // namespace snapvane
