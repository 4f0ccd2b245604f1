// SPDX-License-Identifier: GPL-3.0-or-later
// The families of the main window's commands, one file each
// (commands_NAME.cpp). A family declares its menus and commands in its
// Declare and keeps what its handlers need; it reaches the window only
// through the TCommandContext it is made with.
#pragma once

#include <memory>
#include <vector>

#include "app/commandcontext.h"
#include "app/commands.h"

namespace snapvane {

std::unique_ptr<TCommandFamily> MakeFileCommands(TCommandContext& context);
std::unique_ptr<TCommandFamily> MakeEditCommands(TCommandContext& context);
std::unique_ptr<TCommandFamily> MakeCaptureCommands(TCommandContext& context);
std::unique_ptr<TCommandFamily> MakeImageCommands(TCommandContext& context);
std::unique_ptr<TCommandFamily> MakeColourCommands(TCommandContext& context);
std::unique_ptr<TCommandFamily> MakeViewCommands(TCommandContext& context);
std::unique_ptr<TCommandFamily> MakeOptionsCommands(TCommandContext& context);
std::unique_ptr<TCommandFamily> MakeTrayCommands(TCommandContext& context);
std::unique_ptr<TCommandFamily> MakeHelpCommands(TCommandContext& context);
std::unique_ptr<TCommandFamily> MakeAnnotateCommands(TCommandContext& context);

// Every family, in the order the window asks them to declare.
std::vector<std::unique_ptr<TCommandFamily>> MakeCommandFamilies(TCommandContext& context);

// Shared between families.
// The capture commands' shortcuts F5 to F8 on (the hot keys are enabled)
// or off; the tray menu's lines follow them.
void SetCaptureShortcuts(TCommandContext& context, bool on);
// The folder the region capture names its page after: that of the file
// opened last, else the executable's folder recorded by Save As (with its
// trailing "/"; empty before either).
QString RegionCaptureFolder(const TSession& session);
// What File > Open does with the file its dialog chose: a new page that
// loads the file at path (a name with no file behind it leaves the page
// empty and hidden). A damaged file keeps what could be read and throws
// with the reason.
void OpenPage(TCommandContext& context, const QString& path);

}  // namespace snapvane
