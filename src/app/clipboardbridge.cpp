// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/clipboardbridge.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <cstring>

#include "formats/ioparams.h"
#include "formats/pngread.h"
#include "formats/pngwrite.h"
#include "formats/stream.h"
#include "imaging/dib.h"
#include "platform/x11/x11clipholder.h"

namespace snapvane {

namespace {

// Turns bitmap blocks into the clipboard's formats and back, and passes the picture to another
// process when the program ends. On the way out, TPictureMimeData keeps the block and builds a BMP
// or PNG from it when Qt asks. On the way in, GetDIB returns the kept block if the data is ours,
// and otherwise decodes the offered formats in turn and encodes the result as a block. The two
// hand-over functions ask that same mime object for its bytes, so they work only while it is still
// on the clipboard.
constexpr int kFileHeaderSize = 14;

// Lowest byte first, as BMP headers need on any machine. The four bytes from at must already exist
// in out.
void PutLE32(QByteArray& out, int at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t GetLE32(const std::uint8_t* p) {
  // The top byte is widened to unsigned before its shift, because a value of 128 or more moved up
  // 24 bits does not fit a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Where the pixel rows of a block start: after the header, the bit-field
// masks of compression 3 and the colour table. Used for the file header's
// offset field, so readers that trust it find the rows.
std::uint32_t PixelOffsetOfBlock(const std::vector<std::uint8_t>& block) {
  // Too short for the fields read below, which reach up to byte 35 of a 40-byte header.
  if (block.size() < 40) return static_cast<std::uint32_t>(block.size());
  const std::uint32_t headerSize = GetLE32(block.data());
  const int bits = block[14] | (block[15] << 8);
  const std::uint32_t compression = GetLE32(block.data() + 16);
  std::uint32_t colours = GetLE32(block.data() + 32);
  // A colour count of zero means a full table for the depth. An 8-bit block then has 256 entries
  // of 4 bytes, so its rows start at 40 + 1024 = 1064.
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  std::uint64_t offset = headerSize;
  // The three 4-byte masks follow a header of exactly 40 bytes; for a longer header nothing is
  // added.
  if (headerSize == 40 && compression == 3) offset += 12;
  if (bits <= 8) offset += 4ull * colours;
  // The sum is kept in 64 bits and capped at the block's end, so a huge colour count in a damaged
  // header can neither wrap around nor point outside the block.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, block.size()));
}

// A QImage of any format as a 24-bit image (alpha dropped).
bool ImageFromQImage(const QImage& source, TBitmap& image) {
  if (source.isNull()) return false;
  // Checked in 64 bits and before the conversion, so an oversized picture is refused without
  // allocating a second copy of it.
  if (static_cast<std::uint64_t>(source.width()) * static_cast<std::uint64_t>(source.height()) >
      kMaxDIBPixels)
    return false;
  const QImage rgb = source.convertToFormat(QImage::Format_BGR888);
  TBitmap out(rgb.width(), rgb.height());
  const std::size_t rowBytes = static_cast<std::size_t>(rgb.width()) * 3;
  // Copied row by row with only the pixel bytes, since QImage pads its rows to a multiple of 4: a
  // row 5 pixels wide has 15 bytes of colour in 16 bytes of storage.
  for (int y = 0; y < rgb.height(); ++y) std::memcpy(out.ScanLine(y), rgb.constScanLine(y), rowBytes);
  image = std::move(out);
  return true;
}

// A picture type other than ours that Qt's image readers take.
bool IsOtherPictureType(const QString& type) {
  // BMP and PNG are left out because ImageFromMimeData has already tried them with our own
  // decoders.
  if (!type.startsWith(QLatin1String("image/")) || type == QLatin1String(kMimeBmp) ||
      type == QLatin1String(kMimePng))
    return false;
  return QImageReader::supportedMimeTypes().contains(type.toLatin1());
}

}  // namespace

QByteArray BmpFileFromDIB(const std::vector<std::uint8_t>& block) {
  QByteArray file(kFileHeaderSize, '\0');
  file[0] = 'B';
  file[1] = 'M';
  // The size field counts the file header too. Bytes 6 to 9, the reserved fields, keep the zeros
  // the array was filled with.
  PutLE32(file, 2, static_cast<std::uint32_t>(kFileHeaderSize + block.size()));
  PutLE32(file, 10, kFileHeaderSize + PixelOffsetOfBlock(block));
  file.append(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
  return file;
}

bool ImageFromBmpData(const QByteArray& data, TBitmap& image, std::string* error) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
  const std::size_t size = static_cast<std::size_t>(data.size());
  // A bare block starts with its header size, such as 40, so it cannot be taken for a file that
  // starts with the letters BM.
  if (size >= kFileHeaderSize && bytes[0] == 'B' && bytes[1] == 'M') {
    // The file header's offset is honoured when it points inside the data
    // past the info header; otherwise the rows follow the header and table.
    const std::uint32_t offset = GetLE32(bytes + 10);
    std::int64_t pixelOffset = -1;
    // The file counts from its own start but the decoder is given the data after the 14-byte
    // header, so 1078 in the file becomes 1064 here. An offset below 54 or beyond the data leaves
    // the -1.
    if (offset >= kFileHeaderSize + 40 && offset < size) pixelOffset = offset - kFileHeaderSize;
    return DecodeDIB(bytes + kFileHeaderSize, size - kFileHeaderSize, image, error, pixelOffset);
  }
  return DecodeDIB(bytes, size, image, error);
}

bool ImageFromPngData(const QByteArray& data, TBitmap& image, std::string* error) {
  TMemoryStream stream(data.constData(), static_cast<std::size_t>(data.size()));
  if (!IsPNGStream(stream)) {
    if (error) *error = "not a PNG file";
    return false;
  }
  TIOParams params;
  params.PNG_Background = MakeRGB(255, 255, 255);  // transparency shows on white
  TProgressRec progress;
  // Read into a local bitmap, so the caller's image keeps its contents when the read fails.
  TBitmap decoded;
  ReadPNGStream(stream, decoded, params, false, progress);
  // The reader reports failure through progress, not a return value, and an empty bitmap counts as
  // failure too.
  if (progress.IsAborting() || decoded.Empty()) {
    if (error) *error = progress.AbortReason().empty() ? "unreadable PNG file" : progress.AbortReason();
    return false;
  }
  AssignBitmap(decoded, image);
  return true;
}

// A format that is offered but does not decode does not end the search; the next one is tried.
bool ImageFromMimeData(const QMimeData* data, TBitmap& image) {
  if (!data) return false;
  if (data->hasFormat(kMimeBmp) && ImageFromBmpData(data->data(kMimeBmp), image)) return true;
  if (data->hasFormat(kMimePng) && ImageFromPngData(data->data(kMimePng), image)) return true;
  if (data->hasImage() && ImageFromQImage(qvariant_cast<QImage>(data->imageData()), image)) return true;
  // Any other picture type a reader of Qt's knows (JPEG, GIF, PPM...).
  for (const QString& type : data->formats())
    if (IsOtherPictureType(type) && ImageFromQImage(QImage::fromData(data->data(type)), image)) return true;
  return false;
}

// --- mime data -------------------------------------------------------------

TPictureMimeData::TPictureMimeData(std::vector<std::uint8_t> block) : m_block(std::move(block)) {}

QStringList TPictureMimeData::formats() const { return {kMimeBmp, kMimePng}; }

bool TPictureMimeData::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

// The BMP is rebuilt for each request, while the PNG is kept in m_png after the first. A failed
// encoding leaves m_png empty, so the next request tries again.
QVariant TPictureMimeData::retrieveData(const QString& mimeType, QMetaType) const {
  if (mimeType == QLatin1String(kMimeBmp)) return BmpFileFromDIB(m_block);
  if (mimeType == QLatin1String(kMimePng)) {
    if (m_png.isEmpty()) {
      TBitmap image;
      if (!DecodeDIB(m_block, image)) return {};
      TIOParams params;
      const bool mono = image.PixelFormat() == TPixelFormat::pf1bit;
      // A one-bit picture stays one-bit in the PNG; any other depth is written as three 8-bit
      // samples.
      params.BitsPerSample = mono ? 1 : 8;
      params.SamplesPerPixel = mono ? 1 : 3;
      TMemoryStream stream;
      TProgressRec progress;
      try {
        WritePNGStream(stream, image, params, progress);
      } catch (const std::exception&) {
        // Qt calls this method, so an exception from the writer ends here and becomes an empty
        // answer.
        return {};
      }
      if (progress.IsAborting()) return {};
      m_png = QByteArray(reinterpret_cast<const char*>(stream.Bytes().data()),
                         static_cast<qsizetype>(stream.Bytes().size()));
    }
    return m_png;
  }
  return {};
}

// --- the bridge ----------------------------------------------------------------

bool ClipboardHoldsPicture() {
  // Looks only at the offered types and decodes nothing, so GetDIB can still fail after a true
  // answer.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  if (data->hasFormat(kMimeBmp) || data->hasFormat(kMimePng) || data->hasImage()) return true;
  for (const QString& type : data->formats())
    if (IsOtherPictureType(type)) return true;
  return false;
}

void TClipboardBridge::PutDIB(const std::vector<std::uint8_t>& block) {
  // The clipboard takes ownership of the new object and deletes it when it is replaced.
  QGuiApplication::clipboard()->setMimeData(new TPictureMimeData(block));
}

bool TClipboardBridge::GetDIB(std::vector<std::uint8_t>& block) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  // Our own picture goes back as it was put.
  if (const auto* own = qobject_cast<const TPictureMimeData*>(data)) {
    block = own->Block();
    return true;
  }
  TBitmap image;
  if (!ImageFromMimeData(data, image)) return false;
  block = EncodeDIB(image);
  return true;
}

// --- the hand-over at exit --------------------------------------------------------

QString ClipboardHolderProgram() {
  const QDir dir(QCoreApplication::applicationDirPath());
  for (const QString& p :
       {dir.filePath(QStringLiteral("snapvane-cli")), dir.filePath(QStringLiteral("../cli/snapvane-cli"))}) {
    const QFileInfo info(p);
    // The canonical path has symbolic links and the ".." of the second candidate resolved.
    if (info.isFile() && info.isExecutable()) return info.canonicalFilePath();
  }
  return {};
}

bool HandClipboardToWlCopy(int timeoutMs, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const auto* own = qobject_cast<const TPictureMimeData*>(QGuiApplication::clipboard()->mimeData());
  if (!own) return fail("the clipboard holds no picture of ours");
  const QString program = QStandardPaths::findExecutable(QStringLiteral("wl-copy"));
  if (program.isEmpty()) return fail("wl-copy (wl-clipboard) is not installed");
  const QByteArray png = own->data(QLatin1String(kMimePng));
  if (png.isEmpty()) return fail("the picture could not be encoded");
  // wl-copy reads the picture, then leaves a copy of itself serving it
  // until another program takes the clipboard, and ends.
  QProcess copy;
  copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The copy that stays behind inherits this output, so it gets the null device and not a pipe
  // tied to this process.
  copy.setStandardOutputFile(QProcess::nullDevice());
  copy.start(program, {QStringLiteral("--type"), QLatin1String(kMimePng)});
  if (!copy.waitForStarted(timeoutMs)) return fail("cannot start wl-copy");
  copy.write(png);
  // Closing the channel gives wl-copy the end of its input; without it, it would go on waiting for
  // more data.
  copy.closeWriteChannel();
  // Starting and finishing each get the full timeoutMs, so the whole call can last longer than
  // that.
  if (!copy.waitForFinished(timeoutMs)) {
    copy.kill();
    copy.waitForFinished(1000);
    return fail("wl-copy did not take the picture");
  }
  if (copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0) return fail("wl-copy failed");
  return true;
}

bool HandClipboardToHolder(const QString& holderExe, int timeoutMs, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Decided before the ownership test below, which applies to X11 only.
  if (QGuiApplication::platformName() == QLatin1String("wayland"))
    return HandClipboardToWlCopy(timeoutMs, error);
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !clipboard->ownsClipboard())
    return fail("the clipboard is not ours");
  const auto* own = qobject_cast<const TPictureMimeData*>(clipboard->mimeData());
  if (!own) return fail("the clipboard holds no picture of ours");
  if (holderExe.isEmpty()) return fail("no clipboard holder program");
  QElapsedTimer timer;
  // Started before the encoding, so the wait at the end gets only what is left: with 3000 ms
  // allowed and 2900 used, it lasts about 100 ms.
  timer.start();
  std::vector<TClipTarget> targets;
  for (const QString& format : own->formats()) {
    if (format != QLatin1String(kMimeBmp) && format != QLatin1String(kMimePng)) continue;
    const QByteArray bytes = own->data(format);
    // A format that could not be made is skipped; one usable format is enough to go on.
    if (bytes.isEmpty()) continue;
    // The bytes are copied, so targets does not depend on own, which belongs to the clipboard.
    targets.push_back({format.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  }
  if (targets.empty()) return fail("the picture could not be encoded");
  std::string why;
  if (!StartClipboardHolder(holderExe.toStdString(), {"--clipboard-holder"}, targets, timeoutMs, why))
    return fail(why);
  // The holder owns the selection now; Qt forgets its own ownership when it
  // handles the selection-clear event, and only then skips the manager.
  while (clipboard->ownsClipboard() && timer.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (clipboard->ownsClipboard()) return fail("Qt did not see the holder take the clipboard");
  return true;
}

}  // namespace snapvane
