// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/imageio.h"

#include <cstring>
#include <exception>

#include "formats/modules.h"
#include "formats/safesave.h"

namespace snapvane {

namespace {

// Connects an attached view or bitmap with the image formats: it detects a format, loads, saves
// and reads parameters alone, from files or streams. Each request is sent to a built-in format
// module, a function from the format registry, or the metafile player. Codecs work on the shared
// m_params and report through a TProgressRec that points at Aborting, AbortReason and AbortError.
// BeginOperation must therefore clear those before a request, and the first failure recorded by
// Fail is the one kept. Streams may also wrap an image in a block header with its length. The
// constant is the JPEG marker that carries IPTC data.
constexpr std::uint8_t kAPP13 = 237;

// Gives failure messages a name for the format: its first extension when it is known, otherwise
// the number, such as "type 57".
std::string FormatLabel(TIOFileType type) {
  if (type == ftUnknown) return "unknown";
  const TFileFormatInfo* info = GetFileFormatInfo(type);
  if (info) return GetFileExtension(type, 0);
  return "type " + std::to_string(type);
}

// The format a lower-case extension loads / saves as, 0 when it is not built in.
TIOFileType LoadTypeOfExtension(const std::string& ext) {
  const TFormatModule* m = ModuleOfLoadExtension(ext);
  return m ? m->FileType : ftUnknown;
}

// Kept apart from the load lookup because a format can be loadable without being savable; the icon
// module, for example, lists load extensions only.
TIOFileType SaveTypeOfExtension(const std::string& ext) {
  const TFormatModule* m = ModuleOfSaveExtension(ext);
  return m ? m->FileType : ftUnknown;
}

bool IsMetafile(TIOFileType t) {
  const TFormatModule* m = FindFormatModule(t);
  return m && m->Metafile;
}
// False for metafiles, which need a player, and for types without a module, so callers can go on
// to try the registry.
bool StreamReadable(TIOFileType t) {
  const TFormatModule* m = FindFormatModule(t);
  return m && !m->Metafile;
}
bool StreamWritable(TIOFileType t) {
  const TFormatModule* m = FindFormatModule(t);
  return m && m->Write;
}

TBlockHeader BlockHeaderOf(TIOFileType t) {
  const TFormatModule* m = FindFormatModule(t);
  return m ? m->BlockHeader : TBlockHeader::bhNone;
}

// A null result tells WriteStreamTyped to write the image without a block header.
const char* BlockSignature(TIOFileType t) {
  const TFormatModule* m = FindFormatModule(t);
  return m ? m->BlockSignature : nullptr;
}

}  // namespace

// --- Content detection ------------------------------------------------------------

TIOFileType FindStreamFormat(TStream& stream) {
  const std::int64_t p = stream.Position();
  TIOFileType result = ftUnknown;
  try {
    // Registry tests run before the built-in ones and the first match wins, so a registered format
    // can claim content that a built-in test would also accept. The position is reset around each
    // test, whatever the test read.
    for (const TFileFormatInfo& f : FormatRegistry()) {
      if (!f.TryFunction) continue;
      stream.SetPosition(p);
      const bool yes = f.TryFunction(stream);
      stream.SetPosition(p);
      if (yes) return f.FileType;
    }
    // Signature tests first (in list order), the weak tests after them all.
    for (const TDetectStage stage : {TDetectStage::dsSignature, TDetectStage::dsLate})
      for (const TFormatModule* m : BuiltinFormatModules()) {
        if (m->Detect != stage || !m->IsFormat) continue;
        stream.SetPosition(p);
        const bool yes = m->IsFormat(stream);
        stream.SetPosition(p);
        if (yes) return m->FileType;
      }
  } catch (...) {
    // A test that throws ends the search as "unknown"; the tests after it are not tried.
    result = ftUnknown;
  }
  stream.SetPosition(p);
  return result;
}

TIOFileType FindFileFormat(const std::string& fileName, bool verifyExtension) {
  TIOFileType type = ftUnknown;
  try {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    type = FindStreamFormat(file);
  } catch (const EFileError&) {
    // A file that cannot be opened counts as unknown here instead of raising an error.
    return ftUnknown;
  }
  if (verifyExtension) {
    // The extension must belong to the format found in the content, so PNG data in a file named
    // .jpg comes back as ftUnknown.
    const TFileFormatInfo* info = FindFormatByExtension(LowerExtension(fileName));
    if (!info || info->FileType != type) return ftUnknown;
  }
  return type;
}

int SaveParametersPageSet(int pageSet, TIOFileType fileType) {
  // Bit 2 asks for the pages that belong to the file type. If the module adds none and nothing
  // else was asked for, the value is still exactly 2 and becomes 0; a request of 3 stays 3.
  if (pageSet & 2)
    if (const TFormatModule* m = FindFormatModule(fileType)) pageSet |= m->SavePage;
  return pageSet == 2 ? 0 : pageSet;
}

// --- TImageIO ------------------------------------------------------------------------

TImageIO::TImageIO() : m_params(this) {}

TImageIO::~TImageIO() {
  // The host holds a registration for this object and must drop it before the object goes away.
  if (m_host) m_host->UnregisterProc(this);
}

void TImageIO::SetAttachedView(TImageHost* host) {
  // Attaching the same host again must not register twice. The standalone bitmap is dropped in
  // either case, so at most one of m_host and m_bitmap is set, and passing null detaches both.
  if (m_host != host) {
    if (m_host) m_host->UnregisterProc(this);
    if (host) host->RegisterProc(this);
  }
  m_host = host;
  m_bitmap = nullptr;
}

void TImageIO::SetAttachedBitmap(TBitmap* bitmap) {
  if (!bitmap) {
    // Null clears only a standalone bitmap; an attached view stays attached. A real bitmap
    // replaces the view.
    if (!m_host) m_bitmap = nullptr;
    return;
  }
  if (m_host) m_host->UnregisterProc(this);
  m_host = nullptr;
  m_bitmap = bitmap;
}

TBitmap* TImageIO::AttachedBitmap() const { return m_host ? m_host->HostImage() : m_bitmap; }

void TImageIO::HostDestroyed(TImageHost* host) {
  // The host is going away by itself, so it is not asked to unregister. The comparison ignores a
  // notice from a host that is no longer the attached one.
  if (m_host == host) m_host = nullptr;
}

TColor TImageIO::Background() const { return m_host ? m_host->HostBackground() : m_background; }

void TImageIO::SetBackground(TColor color) {
  // With a host attached the colour lives there and m_background keeps its old value, which shows
  // again after detaching.
  if (m_host)
    m_host->SetHostBackground(color);
  else
    m_background = color;
}

void TImageIO::BeginOperation() {
  // Without this reset, Fail would keep the reason of an earlier operation and writers would look
  // aborted from the start.
  Aborting = false;
  AbortReason.clear();
  AbortError = TIOError::ieNone;
}

void TImageIO::Fail(TIOError error, std::string_view detail) {
  // Only the first cause is stored, because later ones are usually its consequences. Aborting is
  // set in any case, so callers may add a general failure after a codec's specific one.
  if (AbortReason.empty() && AbortError == TIOError::ieNone) {
    AbortReason = IOErrorMessage(error, detail);
    AbortError = error;
  }
  Aborting = true;
}

TProgressRec TImageIO::MakeProgress(bool withHandler) {
  // The record points into this object, so an abort inside a codec is visible here at once, and
  // the record must not outlive the object. Without the handler the work runs with no progress
  // events.
  TProgressRec rec;
  if (withHandler) rec.OnProgress = OnProgress;
  rec.Sender = this;
  rec.Aborting = &Aborting;
  rec.Reason = &AbortReason;
  rec.Error = &AbortError;
  return rec;
}

void TImageIO::TellResolution() {
  // The cast yields null both for no host and for a host that takes no resolution, so neither
  // needs its own test.
  if (auto* res = dynamic_cast<TResolutionHost*>(m_host))
    res->SetHostResolution(m_params.DpiX, m_params.DpiY);
}

void TImageIO::Refresh() {
  if (m_host) m_host->HostImageChanged();
}

void TImageIO::ParseIPTC() {
  // Works on the markers the reader has just collected. Without an APP13 marker IPTC_Info is left
  // as ClearLists made it.
  const int i = m_params.JPEG_MarkerList.IndexOf(kAPP13);
  if (i < 0) return;
  const auto& data = m_params.JPEG_MarkerList.MarkerData(i);
  m_params.IPTC_Info.LoadFromAPP13(data.data(), data.size());
}

void TImageIO::PrepareImageForWrite() {
  TBitmap* image = AttachedBitmap();
  if (!image) return;
  const TPixelFormat f = image->PixelFormat();
  // Writers are given 1-bit or 24-bit pixels only. The conversion happens in the attached bitmap
  // itself, so the picture stays in 24-bit form after saving.
  if (f != TPixelFormat::pf1bit && f != TPixelFormat::pf24bit) image->SetPixelFormat(TPixelFormat::pf24bit);
}

void TImageIO::ClearLists() {
  // Called before a read so that metadata of the previous picture cannot be carried over into the
  // new one.
  m_params.IPTC_Info.Clear();
  m_params.JPEG_MarkerList.Clear();
}

// Calls a built-in reader; a format without one fails clearly. Nothing a
// codec throws gets past here.
void TImageIO::CallReader(TStream& stream, TBitmap& bitmap, TIOFileType type, bool paramsOnly,
                          const TReadContext& context, bool withHandler) {
  const TBuiltinReader reader = BuiltinReader(type);
  if (!reader) {
    Fail(TIOError::ieNoReader, FormatLabel(type));
    return;
  }
  // Codec exceptions end up in the same fields as codec aborts. If the codec had already given a
  // reason before throwing, Fail keeps that earlier reason.
  TProgressRec rec = MakeProgress(withHandler);
  try {
    reader(stream, bitmap, m_params, paramsOnly, rec, context);
  } catch (const std::bad_alloc&) {
    Fail(TIOError::ieOutOfMemory);
  } catch (const std::exception& e) {
    Fail(TIOError::ieMessage, e.what());
  }
}

void TImageIO::AfterRead(TIOFileType type, bool fromFile) {
  // Also runs after a failed read, since the callers do not test Aborting first. Refresh comes
  // last so that the host redraws with the new background and resolution in place.
  const TFormatModule* m = FindFormatModule(type);
  if (m && m->ReadBackground) SetBackground(m->ReadBackground(m_params));
  if (m && m->CarriesIPTC) ParseIPTC();
  const bool tellsResolution = m && (fromFile ? m->ResolutionFromFile : m->ResolutionFromStream);
  if (tellsResolution) TellResolution();
  Refresh();
}

// --- Loading files ---------------------------------------------------------------------

void TImageIO::LoadFromFile(const std::string& fileName) {
  const std::string ext = LowerExtension(fileName);
  const TIOFileType type = LoadTypeOfExtension(ext);
  // Metafiles are taken out first because they go to a player, not a reader; -1 for both sides
  // asks for the metafile's own size.
  if (IsMetafile(type)) {
    LoadFromFileMetafile(fileName, -1, -1);
    return;
  }
  if (type != ftUnknown) {
    ReadFileTyped(fileName, type);
    return;
  }
  // The two branches above reset the state themselves; from here on the extension has no built-in
  // loader and only the registry is left.
  BeginOperation();
  TBitmap* image = AttachedBitmap();
  if (!image) return;
  m_params.FileName.clear();
  m_params.FileType = ftUnknown;
  ClearLists();
  const TFileFormatInfo* info = FindFormatByExtension(ext);
  // A registered format without a reader is reported by name, while an extension nobody knows gets
  // a different error.
  if (!info || !info->ReadFunction) {
    if (info)
      Fail(TIOError::ieNoReader, info->FormatName + " files (" + ext + ")");
    else
      Fail(TIOError::ieUnknownExtension, ext);
    return;
  }
  ReadFileRegistry(fileName, *info, *image);
}

void TImageIO::ReadFileRegistry(const std::string& fileName, const TFileFormatInfo& info, TBitmap& image) {
  // Opened outside the try block, so a file that cannot be opened raises to the caller, whereas a
  // failing ReadFunction is recorded through Fail. Name and type are stored even after such a
  // failure.
  TFileStream file(fileName, TFileMode::fmOpenRead);
  TProgressRec rec = MakeProgress(true);
  try {
    info.ReadFunction(file, image, m_params, false, rec);
  } catch (const std::exception& e) {
    Fail(TIOError::ieMessage, e.what());
  }
  m_params.FileName = fileName;
  m_params.FileType = info.FileType;
  Refresh();
}

void TImageIO::LoadFromFileFormat(const std::string& fileName, TIOFileType fileType) {
  // The given type decides alone; the file's extension plays no part in choosing the reader.
  if (IsMetafile(fileType)) {
    LoadFromFileMetafile(fileName, -1, -1);
    return;
  }
  if (StreamReadable(fileType)) {
    ReadFileTyped(fileName, fileType);
    return;
  }
  BeginOperation();
  TBitmap* image = AttachedBitmap();
  if (!image) return;
  m_params.FileName.clear();
  m_params.FileType = ftUnknown;
  ClearLists();
  const TFileFormatInfo* info = GetFileFormatInfo(fileType);
  if (!info || !info->ReadFunction) {
    Fail(TIOError::ieNoReader, FormatLabel(fileType));
    return;
  }
  ReadFileRegistry(fileName, *info, *image);
}

void TImageIO::ReadFileTyped(const std::string& fileName, TIOFileType type) {
  BeginOperation();
  TBitmap* image = AttachedBitmap();
  if (!image) return;
  // The lists are emptied before the file is opened, so a failed open leaves them empty while
  // FileName still names the previous picture.
  ClearLists();
  TFileStream file(fileName, TFileMode::fmOpenRead);
  const TFormatModule* m = FindFormatModule(type);
  // Gives a module the chance to set up the parameters from the file name and current background
  // before its reader runs.
  if (m && m->PrepareFileRead) m->PrepareFileRead(m_params, fileName, Background());
  TReadContext context;
  // The file has just been opened at its start, so its whole size is the length of the image data.
  context.SizeHint = file.Size();
  context.FromFile = true;
  CallReader(file, *image, type, false, context, true);
  // The file is released before AfterRead calls into the host.
  file.Close();
  m_params.FileName = fileName;
  m_params.FileType = type;
  AfterRead(type, true);
}

// --- Metafiles ---------------------------------------------------------------------------

void TImageIO::LoadFromFileMetafile(const std::string& fileName, int width, int height) {
  BeginOperation();
  TBitmap* image = AttachedBitmap();
  if (!image) return;
  // A side of 0 asks for nothing and is no error; a negative side means "work it out".
  if (width == 0 || height == 0) return;
  ClearLists();
  if (!MetafilePlayerFactory) {
    Fail(TIOError::ieNoMetafilePlayer);
    return;
  }
  std::unique_ptr<TMetafilePlayer> player = MetafilePlayerFactory();
  TFileStream file(fileName, TFileMode::fmOpenRead);
  int ownW = 0, ownH = 0;
  bool enhanced = false;
  std::string reason;
  // A factory may return no player at all. That case and a refused file share one path, and the
  // player's own reason is preferred when it gives one.
  if (!player || !player->Load(file, ownW, ownH, enhanced, reason)) {
    if (reason.empty())
      Fail(TIOError::ieBadMetafile);
    else
      Fail(TIOError::ieMessage, reason);
    return;
  }
  // A single given side sets the other by the metafile's proportions: own size 400 x 300 with
  // width 200 gives 200 * 300 / 400 = 150. The 64-bit type keeps these products from overflowing.
  std::int64_t w = width, h = height;
  if (width < 0 && height < 0) {
    w = ownW;
    h = ownH;
  } else if (width < 0) {
    w = ownH != 0 ? h * ownW / ownH : 0;
  } else if (height < 0) {
    h = ownW != 0 ? w * ownH / ownW : 0;
  }
  if (w <= 0 || h <= 0) {
    Fail(TIOError::ieEmptyMetafile);
    return;
  }
  // Very large metafiles are drawn with the longer side at 2800 pixels.
  constexpr std::int64_t kMaxSide = 2800;
  if (w > kMaxSide || h > kMaxSide) {
    // Both sides are scaled by the longer one to keep the proportions: 5600 x 1400 becomes 2800 x
    // 700.
    const std::int64_t longer = w > h ? w : h;
    w = w * kMaxSide / longer;
    h = h * kMaxSide / longer;
  }
  TProgressRec rec = MakeProgress(false);
  // The bitmap is one pixel smaller each way than the size handed to Draw: 200 x 150 is drawn into
  // 199 x 149.
  if (!CheckImageSize(w - 1, h - 1, rec)) return;
  *image = TBitmap(static_cast<int>(w - 1), static_cast<int>(h - 1), TPixelFormat::pf24bit);
  // Name, type and size are stored only once the metafile has loaded and its size is accepted, so
  // a refused one leaves the earlier values.
  m_params.FileName = fileName;
  m_params.FileType = enhanced ? ftEMF : ftWMF;
  m_params.BitsPerSample = 8;
  m_params.SamplesPerPixel = 3;
  m_params.Width = image->Width();
  m_params.Height = image->Height();
  m_params.DpiX = DefaultDpiX;
  m_params.DpiY = DefaultDpiY;
  m_params.FreeColorMap();
  TellResolution();
  // A metafile paints only its own shapes, so the background must be there before Draw.
  image->Fill(Background());
  player->Draw(*image, static_cast<int>(w), static_cast<int>(h));
  Refresh();
}

// --- Saving files ------------------------------------------------------------------------

void TImageIO::SaveToFile(const std::string& fileName) {
  const std::string ext = LowerExtension(fileName);
  const TIOFileType type = SaveTypeOfExtension(ext);
  // Built-in writers take precedence over a registered one for the same extension.
  if (type != ftUnknown) {
    WriteFileTyped(fileName, type, nullptr);
    return;
  }
  const TFileFormatInfo* info = FindFormatByExtension(ext);
  if (info && info->WriteFunction) {
    WriteFileTyped(fileName, info->FileType, info->WriteFunction);
    return;
  }
  BeginOperation();
  // With nothing attached the request ends quietly, before any error about the format is recorded.
  if (!AttachedBitmap()) return;
  if (info)
    Fail(TIOError::ieCannotSave, info->FormatName + " files (" + ext + ")");
  else
    Fail(TIOError::ieUnknownExtension, ext);
}

void TImageIO::SaveToFileFormat(const std::string& fileName, TIOFileType fileType) {
  if (StreamWritable(fileType)) {
    WriteFileTyped(fileName, fileType, nullptr);
    return;
  }
  // The registry is asked only for types without a module, so a built-in format that cannot be
  // written, such as ftICO, ends in ieCannotSave here.
  const TFileFormatInfo* info = FindFormatModule(fileType) ? nullptr : GetFileFormatInfo(fileType);
  if (info && info->WriteFunction) {
    WriteFileTyped(fileName, fileType, info->WriteFunction);
    return;
  }
  BeginOperation();
  if (!AttachedBitmap()) return;
  Fail(TIOError::ieCannotSave, FormatLabel(fileType));
}

void TImageIO::StoreIPTC() {
  // Unchanged IPTC data is not rebuilt, so the APP13 marker that was loaded goes out as it is.
  // Changed data replaces that marker in place, or is added when there is none.
  if (!m_params.IPTC_Info.Changed()) return;
  const std::vector<std::uint8_t> block = m_params.IPTC_Info.SaveToAPP13();
  const int i = m_params.JPEG_MarkerList.IndexOf(kAPP13);
  if (i >= 0)
    m_params.JPEG_MarkerList.SetMarker(i, kAPP13, block.data(), block.size());
  else
    m_params.JPEG_MarkerList.AddMarker(kAPP13, block.data(), block.size());
}

// Runs a writer; true when it finished without Aborting. What a writer
// throws goes to the caller (only the PNG writer raises, by design).
bool TImageIO::CallWriter(TStream& stream, const TBitmap& bitmap, TIOFileType type,
                          TWriteFunction registryWriter) {
  TProgressRec rec = MakeProgress(true);
  // A registry writer gets the parameters as they are; IPTC changes are put into the marker list
  // only on the built-in path below.
  if (registryWriter) {
    registryWriter(stream, bitmap, m_params, rec);
    return !Aborting;
  }
  const TBuiltinWriter writer = BuiltinWriter(type);
  if (!writer) {
    Fail(TIOError::ieNoWriter, FormatLabel(type));
    return false;
  }
  // The marker list has to be up to date before the writer runs, because that is where the edited
  // IPTC block is placed.
  if (const TFormatModule* m = FindFormatModule(type); m && m->CarriesIPTC) StoreIPTC();
  writer(stream, bitmap, m_params, rec);
  return !Aborting;
}

void TImageIO::WriteFileTyped(const std::string& fileName, TIOFileType type, TWriteFunction registryWriter) {
  BeginOperation();
  TBitmap* image = AttachedBitmap();
  if (!image) return;
  PrepareImageForWrite();
  if (!registryWriter && !BuiltinWriter(type)) {
    // Nothing is created for a format that cannot be written.
    Fail(TIOError::ieNoWriter, FormatLabel(type));
    return;
  }
  // The result is kept only through Commit at the end; a failed writer leads to Discard instead.
  TSafeFileWriter out(fileName);
  if (!CallWriter(out.Stream(), *image, type, registryWriter)) {
    // A file that refused data: its cause (a full disk, a size limit)
    // replaces the writer's own words, which differ from format to format.
    if (const std::string cause = out.WriteFailure(); !cause.empty()) {
      // Assigned directly because Fail would keep the reason the writer has already given.
      AbortReason = cause;
      AbortError = TIOError::ieMessage;
    }
    // Supplies a reason only when neither the writer nor the file gave one; otherwise the earlier
    // one stands.
    Fail(TIOError::ieWriteFailed);
    out.Discard();
    return;
  }
  // Committing can fail even though the writer succeeded, and that counts as a failed save.
  std::string reason;
  if (!out.Commit(reason)) Fail(TIOError::ieMessage, reason);
}

// --- Streams -------------------------------------------------------------------------------

void TImageIO::LoadFromStream(TStream& stream) {
  BeginOperation();
  if (!AttachedBitmap()) return;
  const std::int64_t p = stream.Position();
  const TIOFileType type = FindStreamFormat(stream);
  stream.SetPosition(p);
  LoadFromStreamFormat(stream, type);
  // Content that was not recognised should read as an unknown format, not as a format lacking a
  // reader. The fields are set directly, since Fail does not replace a stored error.
  if (type == ftUnknown && Aborting && AbortError == TIOError::ieNoReader) {
    AbortError = TIOError::ieUnknownFormat;
    AbortReason = IOErrorMessage(AbortError);
  }
}

void TImageIO::LoadFromStreamFormat(TStream& stream, TIOFileType fileType) {
  BeginOperation();
  TBitmap* image = AttachedBitmap();
  if (!image) return;
  // Metafiles are loaded by file name only, so a stream holding one is refused before the
  // parameters are touched.
  if (IsMetafile(fileType)) {
    Fail(TIOError::ieMetafileStream);
    return;
  }
  if (StreamReadable(fileType)) {
    ClearLists();
    ReadStreamTyped(stream, *image, fileType, false);
    m_params.FileName.clear();
    m_params.FileType = fileType;
    AfterRead(fileType, false);
    return;
  }
  m_params.FileName.clear();
  m_params.FileType = ftUnknown;
  ClearLists();
  const TFileFormatInfo* info = GetFileFormatInfo(fileType);
  if (!info || !info->ReadFunction) {
    if (fileType == ftUnknown)
      Fail(TIOError::ieUnknownFormat);
    else
      Fail(TIOError::ieNoReader, FormatLabel(fileType));
    return;
  }
  // Registry formats read straight from the current position, with no block header handling. The
  // type is stored and the host told even when the function fails.
  TProgressRec rec = MakeProgress(true);
  try {
    info->ReadFunction(stream, *image, m_params, false, rec);
  } catch (const std::exception& e) {
    Fail(TIOError::ieMessage, e.what());
  }
  m_params.FileType = fileType;
  TellResolution();
  Refresh();
}

// Reads one built-in image from a stream, handling the block headers.
void TImageIO::ReadStreamTyped(TStream& stream, TBitmap& bitmap, TIOFileType type, bool paramsOnly) {
  const bool withHandler = !paramsOnly;
  TReadContext context;
  context.SizeHint = 0;
  const std::int64_t h = stream.Position();
  // Stays at -1 when there is no block, and the stream is then left where the reader stopped.
  std::int64_t blockEnd = -1;  // where the stream goes after a block
  auto blockLength = [](const std::uint8_t* b) {
    // The length is stored low byte first: 0x10 0x27 0 0 is 10000. Widening before the shift keeps
    // a top byte of 0x80 or more from turning negative.
    return std::int64_t{b[8]} | (std::int64_t{b[9]} << 8) | (std::int64_t{b[10]} << 16) |
           (std::int64_t{b[11]} << 24);
  };
  const TBlockHeader header = BlockHeaderOf(type);
  if (header == TBlockHeader::bhOptional) {
    // This block header is recognised whatever StreamHeaders says.
    std::uint8_t b[kStreamBlockHeaderSize] = {};
    // Without a matching signature the bytes belong to the image itself, so the stream goes back
    // and the reader sees them.
    if (stream.Read(b, sizeof b) == sizeof b && std::memcmp(b, BlockSignature(type), 4) == 0 && b[4] == 0)
      blockEnd = h + kStreamBlockHeaderSize + blockLength(b);
    else
      stream.SetPosition(h);
  } else if (header == TBlockHeader::bhRequired && StreamHeaders) {
    std::uint8_t b[kStreamBlockHeaderSize] = {};
    // With StreamHeaders on, data without its block header is an error, not raw image data. With
    // it off, this branch is skipped and the reader starts at the current position.
    if (stream.Read(b, sizeof b) != sizeof b || std::memcmp(b, BlockSignature(type), 4) != 0 || b[4] != 0) {
      Fail(TIOError::ieMissingBlock, std::string(BlockSignature(type), 4));
      return;
    }
    blockEnd = h + kStreamBlockHeaderSize + blockLength(b);
  } else if (header == TBlockHeader::bhSized) {
    // The reader needs the data's length: the rest of the stream, or the
    // block's length.
    context.SizeHint = stream.Size() - h;
    if (StreamHeaders) {
      std::uint8_t b[kStreamBlockHeaderSize] = {};
      const std::size_t got = stream.Read(b, sizeof b);
      const char* signature = BlockSignature(type);
      // Only three letters are compared at first, because the old form differs from the fourth
      // byte on. Reading fewer than twelve bytes is acceptable for that form, so the amount read
      // is tested against 3.
      if (got < 3 || std::memcmp(b, signature, 3) != 0) {
        Fail(TIOError::ieMissingBlock, std::string(signature, 3));
        return;
      }
      if (got == sizeof b && std::memcmp(b, signature, 4) == 0 && b[4] == 0) {
        context.SizeHint = blockLength(b);
        blockEnd = h + kStreamBlockHeaderSize + context.SizeHint;
      } else {
        // Old form: the signature's first three letters and a zero byte,
        // then the data up to the end.
        stream.SetPosition(h + 4);
        // Four bytes of signature are skipped and no block end is set, as this form stores no
        // length.
        context.SizeHint = stream.Size() - (h + 4);
      }
    }
  }
  CallReader(stream, bitmap, type, paramsOnly, context, withHandler);
  // Moves to the end of the block even if the reader stopped early, read too far or failed, so the
  // next block in the stream can be found.
  if (blockEnd >= 0) stream.SetPosition(blockEnd);
}

void TImageIO::SaveToStream(TStream& stream, TIOFileType fileType) {
  BeginOperation();
  TBitmap* image = AttachedBitmap();
  if (!image) return;
  PrepareImageForWrite();
  if (StreamWritable(fileType)) {
    WriteStreamTyped(stream, *image, fileType);
    return;
  }
  const TFileFormatInfo* info = FindFormatModule(fileType) ? nullptr : GetFileFormatInfo(fileType);
  if (info && info->WriteFunction) {
    // Registry formats are written bare, without a block header. The result needs no test because
    // a failure is already held in Aborting.
    CallWriter(stream, *image, fileType, info->WriteFunction);
    return;
  }
  Fail(TIOError::ieNoStreamWriter, FormatLabel(fileType));
}

void TImageIO::WriteStreamTyped(TStream& stream, const TBitmap& bitmap, TIOFileType type) {
  const char* signature = StreamHeaders ? BlockSignature(type) : nullptr;
  const std::int64_t h = stream.Position();
  if (signature) {
    // The length is unknown until the writer has finished, so zeros hold the place and are
    // overwritten at the end.
    const std::uint8_t zeros[kStreamBlockHeaderSize] = {};
    if (!stream.WriteBuffer(zeros, sizeof zeros)) {
      Fail(TIOError::ieShortWrite);
      return;
    }
  }
  CallWriter(stream, bitmap, type, nullptr);
  if (!signature) return;
  // A sized block that failed keeps its zero header: readers of the
  // stream then see an empty block.
  if (BlockHeaderOf(type) == TBlockHeader::bhSized && Aborting) return;
  const std::int64_t end = stream.Position();
  // The header's own size does not count towards the stored length, which has to fit in 32 bits.
  const std::int64_t length = end - h - kStreamBlockHeaderSize;
  if (length < 0 || length > 0xFFFFFFFFll) {
    Fail(TIOError::ieBlockTooLong);
    return;
  }
  std::uint8_t header[kStreamBlockHeaderSize] = {};
  std::memcpy(header, signature, 4);
  // Low byte first, matching the reader: 10000 is stored as 0x10 0x27 0 0.
  for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  stream.SetPosition(h);
  if (!stream.WriteBuffer(header, sizeof header)) Fail(TIOError::ieShortWrite);
  // Returns behind the image so that whatever is written next does not overwrite it.
  stream.SetPosition(end);
}

// --- Parameter-only reads --------------------------------------------------------------------

void TImageIO::ParamsFromFile(const std::string& fileName) {
  try {
    // Content and extension must agree here. If they do not, the type is ftUnknown, nothing is
    // read and FileType reports the mismatch without an error being recorded.
    const TIOFileType type = FindFileFormat(fileName, true);
    ParamsFromFileFormat(fileName, type);
  } catch (const std::exception& e) {
    m_params.FileType = ftUnknown;
    Fail(TIOError::ieMessage, e.what());
  }
}

void TImageIO::ParamsTyped(TStream& stream, TIOFileType fileType, bool fromFile) {
  // Readers require a bitmap even for parameters alone, so a temporary one stands in when nothing
  // is attached. Unlike loading, this works without an attached picture.
  TBitmap scratch;
  TBitmap& bitmap = AttachedBitmap() ? *AttachedBitmap() : scratch;
  if (StreamReadable(fileType)) {
    if (fromFile) {
      // Files: BMP and PCX receive the file size.
      TReadContext context;
      context.SizeHint = stream.Size();
      context.FromFile = true;
      CallReader(stream, bitmap, fileType, true, context, false);
    } else {
      ReadStreamTyped(stream, bitmap, fileType, true);
    }
    if (const TFormatModule* m = FindFormatModule(fileType); m && m->CarriesIPTC) ParseIPTC();
  } else if (!FindFormatModule(fileType)) {
    const TFileFormatInfo* info = GetFileFormatInfo(fileType);
    if (info && info->ReadFunction) {
      // No handler is passed, so reading parameters raises no progress events, as in the built-in
      // case.
      TProgressRec rec = MakeProgress(false);
      try {
        info->ReadFunction(stream, bitmap, m_params, true, rec);
      } catch (const std::exception& e) {
        Fail(TIOError::ieMessage, e.what());
      }
    }
  }
  // After a failure FileType is ftUnknown. A type that has no way to be read, such as a metafile,
  // is no failure and keeps the type that was passed in.
  if (Aborting) m_params.FileType = ftUnknown;
}

void TImageIO::ParamsFromFileFormat(const std::string& fileName, TIOFileType fileType) {
  m_params.FileType = fileType;
  ClearLists();
  BeginOperation();
  try {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    ParamsTyped(file, fileType, true);
  } catch (...) {
    // Both fields are set before rethrowing, so the caller finds the failed file's name with an
    // unknown type.
    m_params.FileType = ftUnknown;
    m_params.FileName = fileName;
    throw;
  }
  m_params.FileName = fileName;
}

void TImageIO::ParamsFromStream(TStream& stream) {
  // Detection restores the position itself; the explicit reset keeps the read starting at the
  // image in any case.
  const std::int64_t p = stream.Position();
  const TIOFileType type = FindStreamFormat(stream);
  stream.SetPosition(p);
  ParamsFromStreamFormat(stream, type);
}

void TImageIO::ParamsFromStreamFormat(TStream& stream, TIOFileType fileType) {
  // FileType is set before reading because ParamsTyped only ever resets it. FileName is not
  // changed here.
  m_params.FileType = fileType;
  ClearLists();
  BeginOperation();
  ParamsTyped(stream, fileType, false);
}

}  // namespace snapvane
