// SPDX-License-Identifier: GPL-3.0-or-later
// The file component: the single door between an image in memory and image
// files or streams. Attached to one image at a time (a TImageHost or a bare
// TBitmap), it keeps the parameters record of the last image read or the
// next one to write, detects formats by content and hands the work to the
// format's reader or writer.
#pragma once

#include <cstdint>
#include <string>

#include "formats/dispatch.h"
#include "formats/ioparams.h"
#include "formats/registry.h"
#include "formats/stream.h"
#include "imaging/bitmap.h"
#include "imaging/imagehost.h"

namespace snapvane {

// A host that also keeps a resolution (the image view) implements this as
// well; the file component tells it the resolution of an image read.
class TResolutionHost {
 public:
  virtual ~TResolutionHost() = default;
  virtual void SetHostResolution(int dpiX, int dpiY) = 0;
  virtual int HostDpiX() const = 0;
  virtual int HostDpiY() const = 0;
};

// Content detection. FindStreamFormat returns the file type at the stream's
// position (0 when none is recognised) and leaves the stream where it was.
// FindFileFormat opens the file read-only (0 when it cannot be opened); with
// verifyExtension the result is 0 unless the registry record of the file's
// extension has the detected type.
TIOFileType FindStreamFormat(TStream& stream);
TIOFileType FindFileFormat(const std::string& fileName, bool verifyExtension);

// The 12-byte block header before a JPEG, TIFF or PCX image in a stream:
// 5 bytes signature ("JFIF", "TIFF" or "PCX2" + zero), 3 reserved zero
// bytes, 32-bit little-endian length of the data that follows.
constexpr int kStreamBlockHeaderSize = 12;

// Pages the save-parameter dialog shows for a page set (1 all, 2 the page
// of fileType, 4 JPEG, 8 TIFF, 16 GIF, 32 BMP, 64 PCX, 128 PNG, 256 TGA):
// element 2 adds the page of fileType; 0 when only 2 remains (the dialog is
// then not shown).
int SaveParametersPageSet(int pageSet, TIOFileType fileType);

// Language of the save-parameter dialog's texts, and its options (the
// dialog itself belongs to the shell; it reads these).
enum class TMsgLanguage : std::uint8_t {
  msSystem,
  msEnglish,
  msItalian,
  msGerman,
  msSpanish,
  msFrench,
  msPortuguese,
  msGreek,
  msRussian,
  msUser
};
using TSaveDialogOptions = std::uint8_t;
constexpr TSaveDialogOptions sdoLockPreview = 1;  // the dialog opens with "Lock preview" down

class TImageIO : public THostListener {
 public:
  TImageIO();
  ~TImageIO();
  TImageIO(const TImageIO&) = delete;
  TImageIO& operator=(const TImageIO&) = delete;

  // --- Attachment -------------------------------------------------------
  // Works on the host's image; null detaches. A host destroyed while
  // attached detaches the component.
  void SetAttachedView(TImageHost* host);
  TImageHost* AttachedView() const { return m_host; }
  // Works on a bare bitmap (detaches from any host). Null while a host is
  // attached does nothing.
  void SetAttachedBitmap(TBitmap* bitmap);
  // The image worked on (host's buffer or bare bitmap), or null.
  TBitmap* AttachedBitmap() const;
  // A host being destroyed: the component forgets it (the host calls it).
  void HostDestroyed(TImageHost* host) override;

  // The attached host's background, else the component's own value.
  TColor Background() const;
  void SetBackground(TColor color);

  // --- Properties -------------------------------------------------------
  TProgressEvent OnProgress;
  // Stream reads and writes of JPEG, TIFF and PCX use the block header.
  bool StreamHeaders = false;
  TMsgLanguage MsgLanguage = TMsgLanguage::msSystem;
  TSaveDialogOptions DialogOptions = 0;
  // Set by a failed operation, cleared at the start of the next one.
  bool Aborting = false;
  // Reason of the last failure: its code and its text ("truncated LZW
  // data"), which snapvane-cli prints and the error box shows.
  std::string AbortReason;
  TIOError AbortError = TIOError::ieNone;

  TIOParams& Params() { return m_params; }
  const TIOParams& Params() const { return m_params; }

  // --- Whole-image operations ---------------------------------------------
  // Open/create failures throw EFileError; every other failure sets
  // Aborting (and AbortReason) and returns.
  void LoadFromFile(const std::string& fileName);
  void LoadFromFileFormat(const std::string& fileName, TIOFileType fileType);
  // Saves by the extension. The data goes to a temporary file in the
  // target's folder that replaces the target only when the writer finished
  // without Aborting: a failed save leaves an existing file untouched.
  void SaveToFile(const std::string& fileName);
  void SaveToFileFormat(const std::string& fileName, TIOFileType fileType);
  void LoadFromStream(TStream& stream);
  void LoadFromStreamFormat(TStream& stream, TIOFileType fileType);
  void SaveToStream(TStream& stream, TIOFileType fileType);
  void ParamsFromFile(const std::string& fileName);
  void ParamsFromFileFormat(const std::string& fileName, TIOFileType fileType);
  void ParamsFromStream(TStream& stream);
  void ParamsFromStreamFormat(TStream& stream, TIOFileType fileType);
  // Metafile load; -1, -1 keeps the metafile's own size.
  void LoadFromFileMetafile(const std::string& fileName, int width, int height);
  void AssignParams(const TImageIO& other) { m_params.Assign(other.m_params); }
  void AssignParams(const TIOParams& params) { m_params.Assign(params); }

 private:
  void BeginOperation();
  void Fail(TIOError error, std::string_view detail = {});
  TProgressRec MakeProgress(bool withHandler);
  void TellResolution();
  void Refresh();
  void ClearLists();
  void ParseIPTC();
  void StoreIPTC();
  void PrepareImageForWrite();
  void CallReader(TStream& stream, TBitmap& bitmap, TIOFileType type, bool paramsOnly,
                  const TReadContext& context, bool withHandler);
  bool CallWriter(TStream& stream, const TBitmap& bitmap, TIOFileType type, TWriteFunction registryWriter);
  void AfterRead(TIOFileType type, bool fromFile);
  void ReadFileTyped(const std::string& fileName, TIOFileType type);
  void ReadFileRegistry(const std::string& fileName, const TFileFormatInfo& info, TBitmap& image);
  void ReadStreamTyped(TStream& stream, TBitmap& bitmap, TIOFileType type, bool paramsOnly);
  void WriteFileTyped(const std::string& fileName, TIOFileType type, TWriteFunction registryWriter);
  void WriteStreamTyped(TStream& stream, const TBitmap& bitmap, TIOFileType type);
  void ParamsTyped(TStream& stream, TIOFileType fileType, bool fromFile);

  // The attachment comes first: constructing m_params asks for it.
  TImageHost* m_host = nullptr;
  TBitmap* m_bitmap = nullptr;
  TColor m_background = kBlack;
  TIOParams m_params;
};

}  // namespace snapvane
