// SPDX-License-Identifier: GPL-3.0-or-later
// Help Contents, Visit Homepage and Support: the user manual beside the
// program and the product's web and mail addresses, handed to the desktop
// (QDesktopServices, never a shell command line).
#pragma once

#include <QString>
#include <QUrl>

namespace snapvane {

// The manual's start page for a program in exeFolder: exeFolder/Help/
// index.html (a portable copy, the build tree), else the installed copy in
// exeFolder/../share/snapvane/Help/. Empty when neither exists.
QString HelpFilePath(const QString& exeFolder);

// The home page: a web address (http or https) only, so a settings file
// cannot make the desktop open a local file or program. Throws
// std::runtime_error otherwise.
QUrl HomepageUrl(const std::string& address);
// The support desk's mail address as a mailto: address ("mailto:" is
// optional in the setting). Throws std::runtime_error when it is not one.
QUrl SupportUrl(const std::string& address);

// Asks the desktop to open the address; its answer is not checked.
void OpenUrl(const QUrl& url);

}  // namespace snapvane
