// SPDX-License-Identifier: GPL-3.0-or-later
// The system clipboard as the processing and capture components see it:
// device-independent bitmap blocks in, the same blocks out.
//
// Writing offers the picture to every program on the desktop as image/bmp
// (a BMP file around the block, exactly as built) and image/png (our PNG
// writer). Both are made only when a program asks for them, so a capture
// copied to the clipboard costs nothing until someone pastes it.
//
// Reading takes image/bmp through our bitmap decoder, else image/png
// through our PNG reader, else any other image Qt can give (its own image
// form, or a picture type one of its readers knows), converted to 24 bits.
// Whatever came in goes back out as a plain block.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/imageproc.h"

namespace snapvane {

// The picture formats the bridge writes, in the order it offers them.
constexpr const char* kMimeBmp = "image/bmp";
constexpr const char* kMimePng = "image/png";

// A BMP file made of a bitmap block: the 14-byte file header in front of it.
QByteArray BmpFileFromDIB(const std::vector<std::uint8_t>& block);
// The picture of a BMP file (or of a bare block, as some programs offer
// it). False with a reason when the data is not a picture.
bool ImageFromBmpData(const QByteArray& data, TBitmap& image, std::string* error = nullptr);
// The picture of a PNG file. False with a reason when it does not read.
bool ImageFromPngData(const QByteArray& data, TBitmap& image, std::string* error = nullptr);
// The first picture of mime data in the order above. False when none reads.
bool ImageFromMimeData(const QMimeData* data, TBitmap& image);

// Mime data holding one picture, its formats made on first request.
class TPictureMimeData : public QMimeData {
  Q_OBJECT
 public:
  explicit TPictureMimeData(std::vector<std::uint8_t> block);
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;
  // The block as it was put (tests, and the bridge's own fast read).
  const std::vector<std::uint8_t>& Block() const { return m_block; }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  std::vector<std::uint8_t> m_block;
  mutable QByteArray m_png;
};

// True when the system clipboard offers a picture the bridge can read:
// image/bmp, image/png or another picture type Qt knows.
bool ClipboardHoldsPicture();

// At the end of the program: when this process owns the clipboard with a
// picture of ours, its image/bmp and image/png go to a clipboard holder
// (holderExe in its holder mode, detached), which keeps them on the
// clipboard after we are gone. Waits up to timeoutMs until the holder owns
// the selection and Qt has seen it go, so Qt's own hand-over to a
// clipboard manager at exit does not run (nor wait). False with nothing
// changed when there is nothing of ours to keep or no holder took it.
// On the Wayland platform the picture (image/png) goes to wl-copy (from
// wl-clipboard, a separate program found on the PATH) instead, which keeps
// serving it after we are gone.
bool HandClipboardToHolder(const QString& holderExe, int timeoutMs, std::string* error = nullptr);
bool HandClipboardToWlCopy(int timeoutMs, std::string* error = nullptr);
// The holder executable of this installation: snapvane-cli beside the
// program (or in the build tree's cli folder); empty when there is none.
QString ClipboardHolderProgram();

class TClipboardBridge : public TClipboardPort {
 public:
  void PutDIB(const std::vector<std::uint8_t>& block) override;
  bool GetDIB(std::vector<std::uint8_t>& block) override;
};

}  // namespace snapvane
