// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/portal/portalpicture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "formats/imageio.h"
#include "formats/pngread.h"
#include "formats/stream.h"

namespace snapvane {

// Turns a file URI into a 24-bit bitmap through a chain of checks: the URI's form, the opened
// file's type and size, the PNG signature, and last the decoding. The first check to fail sets the
// error text and ends the call. The caller's picture is assigned only after all have passed, so a
// failure leaves it as it was.
bool ReadPortalPicture(const QString& uri, TBitmap& picture, std::string& error, std::int64_t maxBytes) {
  const QUrl url(uri);
  if (!url.isValid() || url.scheme() != QLatin1String("file") ||
      !(url.host().isEmpty() || url.host() == QLatin1String("localhost")) || url.hasQuery() ||
      url.hasFragment() || !url.path().startsWith('/')) {
    // The URI is cut to 200 characters to keep the message short.
    error = "the screenshot portal gave no local file (" + uri.left(200).toStdString() + ")";
    return false;
  }
  // The path of file:///p and of file://localhost/p alike.
  const QString path = url.path(QUrl::FullyDecoded);
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read the screenshot " + path.toStdString() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Examines the open descriptor and not the path, so the file checked is the file read even if
  // the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "the screenshot " + path.toStdString() + " is not a regular file";
    return false;
  }
  // A file of exactly maxBytes is still accepted.
  if (st.st_size > maxBytes) {
    ::close(fd);
    error =
        "the screenshot " + path.toStdString() + " is too large (" + std::to_string(st.st_size) + " bytes)";
    return false;
  }
  // Reads block again from here on (O_NONBLOCK only kept the open from
  // waiting on a pipe).
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  TFileStream stream(fd, path.toStdString());
  if (!IsPNGStream(stream)) {
    error = "the screenshot " + path.toStdString() + " is not a PNG file";
    return false;
  }
  TBitmap read;
  TImageIO io;
  io.SetAttachedBitmap(&read);
  io.LoadFromStreamFormat(stream, ftPNG);
  if (io.Aborting || read.Empty()) {
    error = "cannot read the screenshot " + path.toStdString() +
            (io.AbortReason.empty() ? std::string() : ": " + io.AbortReason);
    return false;
  }
  // Crop in the portal desktop copies three bytes a pixel and depends on this conversion.
  if (read.PixelFormat() != TPixelFormat::pf24bit) read.SetPixelFormat(TPixelFormat::pf24bit);
  picture = std::move(read);
  return true;
}

}  // namespace snapvane
