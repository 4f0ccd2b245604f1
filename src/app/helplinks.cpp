// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/helplinks.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

namespace snapvane {

// Finds the manual on disk and turns configured addresses into URLs for the desktop. HomepageUrl
// and SupportUrl do their checks before returning and throw on a mismatch, while OpenUrl checks
// nothing itself.
QString HelpFilePath(const QString& exeFolder) {
  const QDir dir(exeFolder);
  for (const QString& candidate :
       {dir.filePath("Help/index.html"), dir.filePath("../share/snapvane/Help/index.html")}) {
    const QFileInfo info(candidate);
    if (info.isFile()) return info.absoluteFilePath();
  }
  return {};
}

QUrl HomepageUrl(const std::string& address) {
  const QUrl url(QString::fromStdString(address).trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
    throw std::runtime_error("The home page address is not a web address: " + address);
  return url;
}

QUrl SupportUrl(const std::string& address) {
  QString mail = QString::fromStdString(address).trimmed();
  // "mailto:" is seven characters long, so mid(7) leaves the bare address for the pattern.
  if (mail.startsWith("mailto:", Qt::CaseInsensitive)) mail = mail.mid(7);
  // One plain address: no query (which could attach files), no spaces.
  static const QRegularExpression kAddress(
      R"(^[A-Za-z0-9.!#$%&'*+/=^_`{|}~-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*$)");
  if (!kAddress.match(mail).hasMatch())
    throw std::runtime_error("The support address is not a mail address: " + address);
  // Setting the path directly keeps a "#", which the pattern allows, inside the address; parsing a
  // whole string would start a fragment there.
  QUrl url;
  url.setScheme("mailto");
  url.setPath(mail);
  return url;
}

void OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace snapvane
