// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one page of a TIFF file: the header and the chain of
// directories, the page's layout and parameters from its tags, then its
// strips or tiles decoded row by row into the image.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "formats/limits.h"
#include "formats/tiff.h"
#include "formats/tiffifd.h"
#include "formats/tifflzw.h"
#include "formats/tiffrows.h"
#include "imaging/parallel.h"

namespace snapvane {

namespace {

// Largest tile side accepted.
constexpr std::int32_t kMaxTileSide = 65536;

// --- Layout and parameters ------------------------------------------------------

// The page's layout from its tags; false (and Aborting) when the samples
// differ in size.
bool ReadPageLayout(TIFD& ifd, TTIFFVars& v, std::uint32_t& rowsPerStrip, TProgressRec& progress) {
  v.big = ifd.BigEndian();
  v.width = static_cast<int>(std::min<std::uint32_t>(ifd.Number(kTagImageWidth, 0), 0x7FFFFFFF));
  v.height = static_cast<int>(std::min<std::uint32_t>(ifd.Number(kTagImageLength, 0), 0x7FFFFFFF));
  const auto bitsList = ifd.Numbers(kTagBitsPerSample);
  v.bits = bitsList.empty() ? 1 : static_cast<int>(bitsList[0]);
  for (auto b : bitsList)
    if (static_cast<int>(b) != v.bits) {
      progress.Abort(TIOError::ieUnsupported, "TIFF samples of different sizes");
      return false;
    }
  v.compression = static_cast<int>(ifd.Number(kTagCompression, kCompressNone));
  v.photometric = static_cast<int>(ifd.Number(kTagPhotometric, kPhotoRGB));
  v.fillOrder = static_cast<int>(ifd.Number(kTagFillOrder, kFillMSBFirst));
  v.samples = static_cast<int>(std::min<std::uint32_t>(ifd.Number(kTagSamplesPerPixel, 1), 16));
  rowsPerStrip = ifd.Number(kTagRowsPerStrip, static_cast<std::uint32_t>(v.height));
  if (rowsPerStrip == 0xFFFFFFFFu || rowsPerStrip == 0) rowsPerStrip = static_cast<std::uint32_t>(v.height);
  v.planar = static_cast<int>(ifd.Number(kTagPlanarConfig, kPlanarChunky));
  v.t4TwoD = (ifd.Number(kTagT4Options, 0) & 1) != 0;
  v.predictor = static_cast<int>(ifd.Number(kTagPredictor, kPredictorNone));
  // One writer stored 16-bit grey with 12 significant bits.
  if (ifd.Has(kTagSoftware)) v.tessaravin = ifd.Text(kTagSoftware).rfind("Tessaravin v1.1", 0) == 0;
  // A bilevel page that claims RGB is read as WhiteIsZero.
  if (v.samples == 1 && v.bits == 1 && v.compression >= kCompressNone && v.compression <= kCompressGroup4 &&
      v.photometric == kPhotoRGB)
    v.photometric = kPhotoWhiteIsZero;
  return true;
}

TTIFFCompression CompressionParam(const TTIFFVars& v, TTIFFCompression current) {
  switch (v.compression) {
    case kCompressNone:
      return tcUncompressed;
    case kCompressCCITT1D:
      return tcCCITT1D;
    case kCompressGroup3:
      return v.t4TwoD ? tcG3Fax2D : tcG3Fax1D;
    case kCompressGroup4:
      return tcG4Fax;
    case kCompressLZW:
      return tcLZW;
    case kCompressOldJPEG:
      return tcOldJPEG;
    case kCompressJPEG:
      return tcJPEG;
    case kCompressPackBits:
      return tcPackBits;
    default:
      return current;
  }
}

// Values beyond the range of the fields are cut to it.
int TruncInt(double d) { return static_cast<int>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0)); }

// The colour map of palette pages of up to 8 bits (16-bit components, the
// high byte kept), when the tag holds all of it.
void ReadColorMap(TIFD& ifd, TTIFFVars& v, TIOParams& params) {
  if (!ifd.Has(kTagColorMap) || v.bits > 8) return;
  const auto m = ifd.Numbers(kTagColorMap);
  const std::size_t n = std::size_t{1} << v.bits;
  if (m.size() < 3 * n) return;
  for (std::size_t i = 0; i < n; ++i)
    v.colorMap.push_back(MakeRGB(static_cast<int>(m[i] >> 8), static_cast<int>(m[n + i] >> 8),
                                 static_cast<int>(m[2 * n + i] >> 8)));
  params.SetColorMap(v.colorMap);
}

void StorePageParams(TIFD& ifd, TTIFFVars& v, int pages, TIOParams& params) {
  params.TIFF_Compression = CompressionParam(v, params.TIFF_Compression);
  if (v.photometric >= kPhotoWhiteIsZero && v.photometric <= 6)
    params.TIFF_PhotometInterpret = static_cast<TTIFFPhotometric>(v.photometric);
  if (v.photometric == kPhotoCIELab) params.TIFF_PhotometInterpret = tpCIELab;
  params.TIFF_PlanarConf = v.planar;
  params.TIFF_DocumentName = ifd.Text(kTagDocumentName);
  params.TIFF_ImageDescription = ifd.Text(kTagImageDescription);
  params.TIFF_PageName = ifd.Text(kTagPageName);
  const auto page = ifd.Numbers(kTagPageNumber);
  params.TIFF_PageNumber = page.size() > 0 ? static_cast<int>(page[0] & 0xFFFF) : 0;
  params.TIFF_PageCount = page.size() > 1 ? static_cast<int>(page[1] & 0xFFFF) : 0;
  // Positions and resolutions per centimetre are stored per inch.
  const double f = ifd.Number(kTagResolutionUnit, kUnitInch) == kUnitCentimetre ? 2.54 : 1;
  params.TIFF_XPos = ifd.Has(kTagXPosition) ? TruncInt(ifd.Rational(kTagXPosition) * f) : 0;
  params.TIFF_YPos = ifd.Has(kTagYPosition) ? TruncInt(ifd.Rational(kTagYPosition) * f) : 0;
  params.BitsPerSample = v.bits;
  params.SamplesPerPixel = v.samples;
  params.Width = v.width;
  params.Height = v.height;
  const int dx = ifd.Has(kTagXResolution) ? TruncInt(ifd.Rational(kTagXResolution) * f) : 0;
  const int dy = ifd.Has(kTagYResolution) ? TruncInt(ifd.Rational(kTagYResolution) * f) : 0;
  params.DpiX = dx ? dx : DefaultDpiX;
  params.DpiY = dy ? dy : DefaultDpiY;
  params.TIFF_ImageCount = pages;
  ReadColorMap(ifd, v, params);
}

// LZW pages need a decoder in the parameters' hook or the default slot.
bool ChooseLZWDecoder(TTIFFVars& v, const TIOParams& params, TProgressRec& progress) {
  if (v.compression != kCompressLZW) return true;
  v.lzw = params.TIFF_LZWDecoder ? params.TIFF_LZWDecoder : DefaultTIFFLZWDecoder;
  if (v.lzw) return true;
  progress.Abort(TIOError::ieNoDecoder, "TIFF LZW");
  return false;
}

// --- Strips and tiles -----------------------------------------------------------

// Decodes the strips or tiles of a page into an image of the page's size.
// Each step answers false when LZW data failed; the other decoders deliver
// what they can.
class TPageDecoder {
 public:
  TPageDecoder(TStream& stream, std::int64_t start, TIFD& ifd, const TTIFFVars& v, std::uint32_t rowsPerStrip,
               TBitmap& image, TProgressRec& progress)
      : m_stream(stream),
        m_start(start),
        m_ifd(ifd),
        m_v(v),
        m_rowsPerStrip(rowsPerStrip),
        m_image(image),
        m_progress(progress) {}

  bool Tiles(std::int32_t tileW, std::int32_t tileH);
  bool ChunkyStrips();
  bool PlanarRGBStrips();

 private:
  // Block i of offsets/counts, clamped to the stream (no count: to its end).
  std::vector<std::uint8_t> Block(const std::vector<std::uint32_t>& offsets,
                                  const std::vector<std::uint32_t>& counts, std::size_t i);
  // Counts a finished row; false once the caller aborts.
  bool AfterRow() {
    ++m_rowsDone;
    m_progress.Report(m_rowsDone);
    return !m_progress.IsAborting();
  }
  bool LZWPredicted() const {
    return m_v.predictor == kPredictorHorizontal && m_v.compression == kCompressLZW;
  }
  // Decodes up to rows rows of one chunky strip into target from row y0;
  // afterRow runs after each row and stops the strip when it answers false.
  // Returns false when the strip stopped that way; failed is set when LZW
  // data failed (other decoders deliver what they can).
  template <class AfterRowFn>
  bool ChunkyStrip(const std::vector<std::uint8_t>& data, int rows, TBitmap& target, int y0, bool& failed,
                   AfterRowFn&& afterRow);
  bool ChunkyStripsInParallel(const std::vector<std::uint32_t>& offsets,
                              const std::vector<std::uint32_t>& counts);
  int StripRows(std::int64_t y0) const {
    return static_cast<int>(std::min<std::int64_t>(m_rowsPerStrip, m_v.height - y0));
  }

  TStream& m_stream;
  std::int64_t m_start;
  TIFD& m_ifd;
  const TTIFFVars& m_v;
  std::uint32_t m_rowsPerStrip;
  TBitmap& m_image;
  TProgressRec& m_progress;
  int m_rowsDone = 0;
};

std::vector<std::uint8_t> TPageDecoder::Block(const std::vector<std::uint32_t>& offsets,
                                              const std::vector<std::uint32_t>& counts, std::size_t i) {
  const std::int64_t at = m_start + offsets[i];
  const std::int64_t avail = std::max<std::int64_t>(0, m_stream.Size() - at);
  const std::uint32_t count = i < counts.size() ? counts[i] : 0;
  const std::int64_t n = count == 0 ? avail : std::min<std::int64_t>(count, avail);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(n));
  m_stream.SetPosition(at);
  data.resize(m_stream.Read(data.data(), data.size()));
  return data;
}

// Tiles left to right, top to bottom, into an image with room for whole
// edge tiles (cut back to the page afterwards).
bool TPageDecoder::Tiles(std::int32_t tileW, std::int32_t tileH) {
  const auto offsets = m_ifd.Numbers(kTagTileOffsets);
  const auto counts = m_ifd.Numbers(kTagTileByteCounts);
  m_image.SetSize(m_v.width + tileW, m_v.height + tileH);
  bool failed = false;
  int col = 0, row = 0;
  for (std::size_t t = 0; t < offsets.size() && row < m_v.height && !failed; ++t) {
    const auto data = Block(offsets, counts, t);
    TRowDecoder dec(m_v, data, tileW);
    for (int y = 0; y < tileH; ++y) {
      const std::uint8_t* src = dec.Next();
      if (!src) {
        failed = m_v.compression == kCompressLZW;
        break;
      }
      std::vector<std::uint8_t> tmp(src, src + dec.RowBytes() + 8);
      if (LZWPredicted()) UndoPredictor(m_v, tmp.data(), tileW);
      ConvertRow(m_v, tmp.data(), dec.RowBytes(), m_image, row + y, col, tileW);
    }
    col += tileW;
    if (col >= m_v.width) {
      col = 0;
      row += tileH;
      for (int k = 0; k < tileH && m_rowsDone < m_v.height; ++k)
        if (!AfterRow()) break;
    }
    if (m_progress.IsAborting()) break;
  }
  m_image.SetSize(m_v.width, m_v.height);
  return !failed;
}

template <class AfterRowFn>
bool TPageDecoder::ChunkyStrip(const std::vector<std::uint8_t>& data, int rows, TBitmap& target, int y0,
                               bool& failed, AfterRowFn&& afterRow) {
  TRowDecoder dec(m_v, data, m_v.width);
  const bool rgb8 = m_v.photometric == kPhotoRGB && m_v.samples == 3 && m_v.bits == 8 &&
                    target.PixelFormat() != TPixelFormat::pf1bit;
  for (int y = 0; y < rows; ++y) {
    const int row = y0 + y;
    if (LZWPredicted() && rgb8) {
      // The common screenshot case: straight from the decoder's bytes into
      // the image.
      const std::uint8_t* src = dec.NextView();
      if (!src) return !(failed = true);
      UndoPredictorRGB8(src, target.ScanLine(row), m_v.width);
    } else if (!LZWPredicted()) {
      const std::uint8_t* src = dec.NextView();
      if (!src) {
        failed = m_v.compression == kCompressLZW;
        return !failed;
      }
      ConvertRow(m_v, src, dec.RowBytes(), target, row, 0, m_v.width);
    } else {
      std::uint8_t* src = dec.Next();
      if (!src) return !(failed = true);
      UndoPredictor(m_v, src, m_v.width);
      ConvertRow(m_v, src, dec.RowBytes(), target, row, 0, m_v.width);
    }
    if (!afterRow()) return false;
  }
  return true;
}

bool TPageDecoder::ChunkyStrips() {
  const auto offsets = m_ifd.Numbers(kTagStripOffsets);
  const auto counts = m_ifd.Numbers(kTagStripByteCounts);
  // Strips are independent: a large page of several strips is decoded on
  // every core (only with our own LZW decoder: a decoder put into the
  // parameters' hook need not be safe to call from several threads).
  const bool ownDecoder = m_v.compression != kCompressLZW || m_v.lzw == &DecodeTIFFLZWStrip;
  if (ownDecoder && offsets.size() >= 2 && m_rowsPerStrip < static_cast<std::uint32_t>(m_v.height) &&
      static_cast<std::int64_t>(m_v.width) * m_v.height >= (1 << 20) && WorkerCount() > 1)
    return ChunkyStripsInParallel(offsets, counts);
  bool failed = false;
  std::int64_t y0 = 0;
  for (std::size_t s = 0; s < offsets.size() && y0 < m_v.height && !failed; ++s) {
    if (!ChunkyStrip(Block(offsets, counts, s), StripRows(y0), m_image, static_cast<int>(y0), failed,
                     [this] { return AfterRow(); }) ||
        m_progress.IsAborting())
      break;
    y0 += m_rowsPerStrip;
  }
  return !failed;
}

// Groups of strips are read on this thread and decoded side by side
// straight into the page; then, in order, each decoded row is reported. An
// abort part way through a group puts the group's later rows back as the
// page started (every row of a fresh page is the same), and a failed strip
// ends the page, so the page, the reports, an abort and a failure come out
// exactly as when the strips are decoded one after another.
bool TPageDecoder::ChunkyStripsInParallel(const std::vector<std::uint32_t>& offsets,
                                          const std::vector<std::uint32_t>& counts) {
  struct TDecoded {
    std::vector<std::uint8_t> data;
    int produced = 0;
    bool failed = false;
    std::exception_ptr error;
  };
  const std::size_t strips = std::min<std::size_t>(
      offsets.size(), (static_cast<std::size_t>(m_v.height) + m_rowsPerStrip - 1) / m_rowsPerStrip);
  const std::size_t group = static_cast<std::size_t>(WorkerCount()) * 4;
  const std::size_t rowBytes = static_cast<std::size_t>(m_image.RowLength());
  const std::vector<std::uint8_t> blank(m_image.ScanLine(0), m_image.ScanLine(0) + rowBytes);
  const auto firstRow = [this](std::size_t strip) { return static_cast<int>(strip * m_rowsPerStrip); };
  // Rows from row y to the end of strip `last` back as the page started.
  const auto clearFrom = [&](int y, std::size_t last) {
    const int end = std::min(m_v.height, firstRow(last + 1));
    for (; y < end; ++y) std::memcpy(m_image.ScanLine(y), blank.data(), rowBytes);
  };
  for (std::size_t first = 0; first < strips; first += group) {
    const std::size_t n = std::min(group, strips - first);
    std::vector<TDecoded> out(n);
    for (std::size_t k = 0; k < n; ++k) out[k].data = Block(offsets, counts, first + k);
    ParallelFor(0, static_cast<int>(n), 1, [&](int lo, int hi) {
      for (int k = lo; k < hi; ++k) {
        TDecoded& d = out[static_cast<std::size_t>(k)];
        const int y0 = firstRow(first + static_cast<std::size_t>(k));
        try {
          ChunkyStrip(d.data, StripRows(y0), m_image, y0, d.failed, [&d] {
            ++d.produced;
            return true;
          });
        } catch (...) {
          d.error = std::current_exception();
        }
      }
    });
    for (std::size_t k = 0; k < n; ++k) {
      const TDecoded& d = out[k];
      if (d.error) std::rethrow_exception(d.error);
      const int y0 = firstRow(first + k);
      for (int y = 0; y < d.produced; ++y) {
        if (AfterRow()) continue;
        clearFrom(y0 + y + 1, first + n - 1);
        return true;
      }
      if (d.failed) {
        clearFrom(firstRow(first + k + 1), first + n - 1);
        return false;
      }
    }
  }
  return true;
}

// Planar RGB: three equal thirds of strips, decoded side by side.
bool TPageDecoder::PlanarRGBStrips() {
  const auto offsets = m_ifd.Numbers(kTagStripOffsets);
  const auto counts = m_ifd.Numbers(kTagStripByteCounts);
  const std::size_t third = offsets.size() / 3;
  TTIFFVars plane = m_v;
  plane.samples = 1;
  bool failed = false;
  std::int64_t y0 = 0;
  for (std::size_t s = 0; s < third && y0 < m_v.height && !failed; ++s) {
    std::vector<std::uint8_t> data[3];
    for (std::size_t c = 0; c < 3; ++c) data[c] = Block(offsets, counts, c * third + s);
    TRowDecoder dr(plane, data[0], m_v.width), dg(plane, data[1], m_v.width), db(plane, data[2], m_v.width);
    const int rows = static_cast<int>(std::min<std::int64_t>(m_rowsPerStrip, m_v.height - y0));
    for (int y = 0; y < rows; ++y) {
      std::uint8_t* pr = dr.Next();
      std::uint8_t* pg = dg.Next();
      std::uint8_t* pb = db.Next();
      if (!pr || !pg || !pb) {
        failed = m_v.compression == kCompressLZW;
        break;
      }
      if (LZWPredicted()) {
        UndoPredictor(plane, pr, m_v.width);
        UndoPredictor(plane, pg, m_v.width);
        UndoPredictor(plane, pb, m_v.width);
      }
      std::uint8_t* d = m_image.ScanLine(static_cast<int>(y0 + y));
      for (int x = 0; x < m_v.width; ++x) {
        d[3 * x] = pb[x];
        d[3 * x + 1] = pg[x];
        d[3 * x + 2] = pr[x];
      }
      if (!AfterRow()) break;
    }
    y0 += m_rowsPerStrip;
  }
  return !failed;
}

// The page's pixels. False (and Aborting) when the page cannot be decoded;
// a page the caller aborted keeps the rows decoded so far.
bool DecodePage(TStream& stream, std::int64_t start, TIFD& ifd, const TTIFFVars& v,
                std::uint32_t rowsPerStrip, TBitmap& image, TProgressRec& progress) {
  if (v.width <= 0 || v.height <= 0) {
    progress.Abort(TIOError::ieInvalid, "TIFF page: no pixels");
    return false;
  }
  if (!CheckImageSize(v.width, v.height, progress)) return false;
  if (v.bits < 1 || v.bits > 16 ||
      static_cast<std::int64_t>(v.samples) * v.width * v.bits / 8 >= kMaxTIFFRowBytes) {
    progress.Abort(TIOError::ieUnsupported, "TIFF sample layout");
    return false;
  }
  // Palette pages of one bit go through 24 bits with their two colours.
  const bool oneBit = v.samples == 1 && v.bits == 1 && v.photometric != kPhotoPalette;
  image.SetSize(1, 1);
  image.SetPixelFormat(oneBit ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  image.SetSize(v.width, v.height);
  progress.Begin(v.height);

  TPageDecoder decoder(stream, start, ifd, v, rowsPerStrip, image, progress);
  const std::int32_t tileW =
      ifd.Has(kTagTileWidth) ? static_cast<std::int32_t>(ifd.Number(kTagTileWidth, 0)) : -1;
  const std::int32_t tileH =
      ifd.Has(kTagTileLength) ? static_cast<std::int32_t>(ifd.Number(kTagTileLength, 0)) : -1;
  bool decoded = true;
  if (tileW > 0 || tileH > 0) {
    if (v.planar == kPlanarSeparate) {
      progress.Abort(TIOError::ieUnsupported, "planar TIFF tiles");
      return false;
    }
    if (tileW <= 0 || tileH <= 0 || tileW > kMaxTileSide || tileH > kMaxTileSide ||
        !ImageSizeAllowed(static_cast<std::int64_t>(v.width) + tileW,
                          static_cast<std::int64_t>(v.height) + tileH)) {
      progress.Abort(TIOError::ieInvalid, "TIFF tile size");
      return false;
    }
    decoded = decoder.Tiles(tileW, tileH);
  } else if (ifd.Has(kTagStripOffsets)) {
    if (v.planar == kPlanarChunky)
      decoded = decoder.ChunkyStrips();
    else if (v.photometric == kPhotoRGB && v.samples == 3 && v.bits == 8)
      decoded = decoder.PlanarRGBStrips();
  }
  if (!decoded) {
    progress.Abort(TIOError::ieCorrupt, "TIFF LZW data");
    return false;
  }
  return true;
}

}  // namespace

int ReadTIFFStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress) {
  const std::int64_t start = stream.Position();
  TTIFFHeader header;
  if (!ReadTIFFHeader(stream, header)) {
    progress.Abort(TIOError::ieNotThisFormat, "TIFF");
    return 0;
  }
  TIFD ifd(stream, start, header.BigEndian);
  bool found = false;
  const int pages = ReadTIFFChain(stream, start, header, params.TIFF_ImageIndex, ifd, found);
  if (!found) {
    // A first directory outside the file is a cut-off file, not one
    // without pages: say so rather than read nothing without a word.
    if (pages == 0 && header.FirstIFD != 0) progress.Abort(TIOError::ieTruncated, "TIFF");
    return pages;
  }

  TTIFFVars v;
  std::uint32_t rowsPerStrip = 0;
  if (!ReadPageLayout(ifd, v, rowsPerStrip, progress)) return pages;
  StorePageParams(ifd, v, pages, params);
  if (!ChooseLZWDecoder(v, params, progress) || paramsOnly) return pages;

  TBitmap image;
  if (DecodePage(stream, start, ifd, v, rowsPerStrip, image, progress)) bitmap = std::move(image);
  return pages;
}

}  // namespace snapvane
