// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandfamilies.h"

namespace snapvane {

// Makes one object per command family, in the order their menus and commands will be declared, all
// on the same context; the caller owns them, and the context must outlive them because a family
// may keep the reference.
std::vector<std::unique_ptr<TCommandFamily>> MakeCommandFamilies(TCommandContext& context) {
  std::vector<std::unique_ptr<TCommandFamily>> families;
  families.push_back(MakeFileCommands(context));
  families.push_back(MakeEditCommands(context));
  families.push_back(MakeCaptureCommands(context));
  families.push_back(MakeImageCommands(context));
  families.push_back(MakeColourCommands(context));
  families.push_back(MakeAnnotateCommands(context));
  families.push_back(MakeViewCommands(context));
  families.push_back(MakeOptionsCommands(context));
  families.push_back(MakeTrayCommands(context));
  families.push_back(MakeHelpCommands(context));
  return families;
}

}  // namespace snapvane
