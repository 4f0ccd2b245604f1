// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a single-page, single-strip little-endian TIFF file: the image
// in the form the parameters ask for, the leading tags, the strip coded row
// by row, the trailing tags, then the directory and the header.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "formats/codecio.h"
#include "formats/packbits.h"
#include "formats/safesave.h"
#include "formats/tiff.h"
#include "formats/tiffccitt.h"
#include "formats/tiffifd.h"
#include "imaging/bw.h"
#include "imaging/palette.h"
#include "imaging/parallel.h"

namespace snapvane {

namespace {

enum class TSampleKind { Grey, CMYK, RGB, Fax };

// How the page is coded, from the parameters.
struct TWriteCoding {
  bool bilevel = false;
  TSampleKind kind = TSampleKind::RGB;
  int compression = kCompressNone;
  bool t4TwoD = false;
  bool predictor = false;
  int samples = 3;
  TTIFFLZWEncoder lzw = nullptr;
  // A bilevel page of two colours other than black and white: a palette
  // page of the two, darker first (its bits are the indices).
  std::vector<TRGB24> palette;

  bool Fax() const {
    return compression == kCompressCCITT1D || compression == kCompressGroup3 ||
           compression == kCompressGroup4;
  }
};

TWriteCoding ChooseCoding(const TIOParams& params) {
  TWriteCoding c;
  c.bilevel = params.BitsPerSample == 1 && params.SamplesPerPixel == 1;
  if (params.TIFF_PhotometInterpret == tpWhiteIsZero || params.TIFF_PhotometInterpret == tpBlackIsZero)
    c.kind = TSampleKind::Grey;
  if (params.TIFF_PhotometInterpret == tpCMYK) c.kind = TSampleKind::CMYK;
  switch (params.TIFF_Compression) {
    case tcCCITT1D:
      c.compression = kCompressCCITT1D;
      break;
    case tcG3Fax1D:
      c.compression = kCompressGroup3;
      break;
    case tcG3Fax2D:
      c.compression = kCompressGroup3, c.t4TwoD = true;
      break;
    case tcG4Fax:
      c.compression = kCompressGroup4;
      break;
    case tcLZW:
      // Without an encoder the page is written uncompressed.
      c.lzw = params.TIFF_LZWEncoder ? params.TIFF_LZWEncoder : DefaultTIFFLZWEncoder;
      c.compression = c.lzw ? kCompressLZW : kCompressNone;
      break;
    case tcPackBits:
      c.compression = kCompressPackBits;
      break;
    default:
      break;
  }
  // Fax coding is for bilevel pages only; others go uncompressed as RGB.
  if (c.Fax()) {
    if (c.bilevel) {
      c.kind = TSampleKind::Fax;
    } else {
      c.compression = kCompressNone;
      c.kind = TSampleKind::RGB;
      c.t4TwoD = false;
    }
  }
  c.predictor = c.compression == kCompressLZW && params.BitsPerSample == 8 &&
                (params.SamplesPerPixel == 1 || params.SamplesPerPixel == 3) && !c.bilevel;
  c.samples = c.bilevel ? 1 : c.kind == TSampleKind::CMYK ? 4 : 3;
  return c;
}

// The image in the pixel format the coding needs: 1 bit (two colours kept,
// others dithered) or 24 bits. Two colours other than black and white make
// the page a palette page, which is not fax coded (fax pages are black and
// white) but written uncompressed, as a colour page would be. Fax data has
// white as 0, so a fax page is an inverted copy. The result is the bitmap
// itself or temp.
const TBitmap& PrepareImage(const TBitmap& bitmap, TWriteCoding& c, TBitmap& temp) {
  const TBitmap* image = &bitmap;
  if (c.bilevel) {
    if (bitmap.PixelFormat() != TPixelFormat::pf1bit) {
      if (std::optional<TTwoColorImage> two = DetectTwoColors(bitmap)) {
        temp = std::move(two->image);
        if (!two->BlackAndWhite()) {
          c.palette = {two->colors[0], two->colors[1]};
          if (c.Fax()) {
            c.compression = kCompressNone;
            c.kind = TSampleKind::RGB;
            c.t4TwoD = false;
          }
        }
      } else {
        CopyBitmap(bitmap, temp);
        BlackWhiteDither(temp);
      }
      image = &temp;
    }
  } else if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    CopyBitmap(bitmap, temp);
    temp.SetPixelFormat(TPixelFormat::pf24bit);
    image = &temp;
  }
  if (c.kind == TSampleKind::Fax) {
    if (image != &temp) {
      CopyBitmap(*image, temp);
      image = &temp;
    }
    for (int y = 0; y < temp.Height(); ++y) {
      std::uint8_t* row = temp.ScanLine(y);
      for (int i = 0; i < temp.RowLength(); ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
    }
  }
  return *image;
}

// One image row src (w pixels) as the file's samples in line; the result is
// the number of bytes.
int PackRow(const TWriteCoding& c, const std::uint8_t* src, int w, std::uint8_t* line) {
  if (c.bilevel) {
    const int n = (w + 7) / 8;
    std::memcpy(line, src, static_cast<std::size_t>(n));
    return n;
  }
  if (c.predictor && c.kind != TSampleKind::CMYK && c.samples == 3) {
    // RGB order and horizontal differences in one pass.
    std::uint8_t* d = line;
    std::uint8_t pr = 0, pg = 0, pb = 0;
    for (int x = 0; x < w; ++x, src += 3, d += 3) {
      const std::uint8_t b = src[0], g = src[1], r = src[2];
      d[0] = static_cast<std::uint8_t>(r - pr);
      d[1] = static_cast<std::uint8_t>(g - pg);
      d[2] = static_cast<std::uint8_t>(b - pb);
      pr = r;
      pg = g;
      pb = b;
    }
    return w * 3;
  }
  const int samples = c.samples;
  for (int x = 0; x < w; ++x) {
    const int b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
    std::uint8_t* d = line + samples * x;
    if (c.kind == TSampleKind::CMYK) {
      int m = std::max({r, g, b});
      if (m == 0) m = 1;
      d[0] = static_cast<std::uint8_t>(255 - r * 255 / m);
      d[1] = static_cast<std::uint8_t>(255 - g * 255 / m);
      d[2] = static_cast<std::uint8_t>(255 - b * 255 / m);
      d[3] = static_cast<std::uint8_t>(255 - m);
    } else {
      d[0] = static_cast<std::uint8_t>(r);
      d[1] = static_cast<std::uint8_t>(g);
      d[2] = static_cast<std::uint8_t>(b);
    }
  }
  if (c.predictor)
    for (int x = w - 1; x > 0; --x)
      for (int k = 0; k < samples; ++k) {
        std::uint8_t& s = line[static_cast<std::size_t>(samples * x + k)];
        s = static_cast<std::uint8_t>(s - line[static_cast<std::size_t>(samples * (x - 1) + k)]);
      }
  return w * samples;
}

// Codes the strip's rows one by one and writes the coded bytes in pieces.
class TStripEncoder {
 public:
  TStripEncoder(const TWriteCoding& c, int width, TIFDWriter& ifd)
      : m_c(c), m_width(width), m_ifd(ifd), m_ref(static_cast<std::size_t>((width + 7) / 8), 0) {}
  ~TStripEncoder() {
    if (m_lzwState) m_c.lzw(nullptr, 0, m_lzwOut, m_lzwState);  // an aborted strip
  }
  TStripEncoder(const TStripEncoder&) = delete;
  TStripEncoder& operator=(const TStripEncoder&) = delete;

  void Row(const std::uint8_t* line, int n, int y);
  // The end codes and whatever is still held.
  void Finish();

 private:
  void FaxRow(const std::uint8_t* line, int y);

  const TWriteCoding& m_c;
  int m_width;
  TIFDWriter& m_ifd;
  TCCITTEncoder m_fax;
  std::vector<std::uint8_t> m_ref;  // the line before (two-dimensional fax coding)
  TMemoryStream m_lzwOut;
  void* m_lzwState = nullptr;
  std::vector<std::uint8_t> m_packed;
};

void TStripEncoder::FaxRow(const std::uint8_t* line, int y) {
  const int w = m_width;
  switch (m_c.compression) {
    case kCompressCCITT1D:
      m_fax.EncodeMHLine(line, w);
      m_fax.Align();
      break;
    case kCompressGroup3:
      // Group 3 lines start with an end-of-line code: decoders find the
      // lines by them (without, libtiff reads the page as broken).
      m_fax.PutEOL();
      if (!m_c.t4TwoD) {
        m_fax.EncodeMHLine(line, w);
      } else if (y == 0) {
        m_fax.PutBits(1, 1);
        m_fax.EncodeMHLine(line, w);
      } else {
        m_fax.PutBits(0, 1);
        m_fax.EncodeMRLine(line, m_ref.data(), w);
      }
      break;
    case kCompressGroup4:
      m_fax.EncodeMRLine(line, m_ref.data(), w);
      break;
  }
  std::memcpy(m_ref.data(), line, m_ref.size());
  if (m_fax.Bytes().size() > (1u << 16)) {
    const auto bytes = m_fax.TakeFullBytes();
    m_ifd.Put(bytes.data(), bytes.size());
  }
}

void TStripEncoder::Row(const std::uint8_t* line, int n, int y) {
  switch (m_c.compression) {
    case kCompressNone:
      m_ifd.Put(line, static_cast<std::size_t>(n));
      break;
    case kCompressLZW:
      m_c.lzw(line, n, m_lzwOut, m_lzwState);
      if (m_lzwOut.Size() > (1 << 16)) {
        m_ifd.Put(m_lzwOut.Bytes().data(), m_lzwOut.Bytes().size());
        m_lzwOut.Clear();
      }
      break;
    case kCompressPackBits:
      m_packed.clear();
      EncodePackBits(line, n, m_packed);
      m_ifd.Put(m_packed.data(), m_packed.size());
      break;
    default:
      FaxRow(line, y);
      break;
  }
}

void TStripEncoder::Finish() {
  if (m_c.compression == kCompressGroup3 && m_c.t4TwoD) m_fax.PutEOL();
  if (m_c.compression == kCompressGroup4) {
    m_fax.PutEOL();
    m_fax.PutEOL();
  }
  if (m_c.Fax()) {
    m_fax.Align();
    m_ifd.Put(m_fax.Bytes().data(), m_fax.Bytes().size());
  }
  if (m_c.compression == kCompressLZW) {
    m_c.lzw(nullptr, 0, m_lzwOut, m_lzwState);
    m_lzwState = nullptr;
    m_ifd.Put(m_lzwOut.Bytes().data(), m_lzwOut.Bytes().size());
  }
}

// The tags before the strip: size, samples, compression, photometric and
// the texts. The strip offset is patched in once the strip is written.
void WriteLeadingTags(TIFDWriter& ifd, const TWriteCoding& c, int w, int h, const TIOParams& params) {
  ifd.Long(kTagImageWidth, static_cast<std::uint32_t>(w));
  ifd.Long(kTagImageLength, static_cast<std::uint32_t>(h));
  if (c.bilevel)
    ifd.Short(kTagBitsPerSample, {1});
  else
    ifd.Short(kTagBitsPerSample, std::vector<int>(static_cast<std::size_t>(c.samples), 8));
  ifd.Short(kTagCompression, {c.compression});
  if (c.bilevel) {
    // Bits stay 1 = white unless fax coding inverted them. The RGB kind is
    // written as BlackIsZero too: without the tag a bilevel page counts as
    // WhiteIsZero and would read back inverted.
    // A palette page's bits are the indices of its two colours.
    ifd.Short(kTagPhotometric, {!c.palette.empty()           ? kPhotoPalette
                                : c.kind == TSampleKind::Fax ? kPhotoWhiteIsZero
                                                             : kPhotoBlackIsZero});
  } else {
    ifd.Short(kTagPhotometric, {c.kind == TSampleKind::CMYK ? kPhotoSeparated : kPhotoRGB});
  }
  if (!params.TIFF_DocumentName.empty()) ifd.Text(kTagDocumentName, params.TIFF_DocumentName);
  if (!params.TIFF_ImageDescription.empty()) ifd.Text(kTagImageDescription, params.TIFF_ImageDescription);
}

// The tags after the strip; positions are stored in 1/10000 units.
void WriteTrailingTags(TIFDWriter& ifd, const TWriteCoding& c, int h, std::uint32_t stripBytes,
                       const TIOParams& params) {
  ifd.Short(kTagSamplesPerPixel, {c.samples});
  ifd.Long(kTagRowsPerStrip, static_cast<std::uint32_t>(h));
  ifd.Long(kTagStripByteCounts, stripBytes);
  ifd.Rational(kTagXResolution, static_cast<std::uint32_t>(std::max(params.DpiX, 0)), 1);
  ifd.Rational(kTagYResolution, static_cast<std::uint32_t>(std::max(params.DpiY, 0)), 1);
  if (!params.TIFF_PageName.empty()) ifd.Text(kTagPageName, params.TIFF_PageName);
  ifd.Rational(kTagXPosition, static_cast<std::uint32_t>(std::max(params.TIFF_XPos, 0)) * 10000u, 10000);
  ifd.Rational(kTagYPosition, static_cast<std::uint32_t>(std::max(params.TIFF_YPos, 0)) * 10000u, 10000);
  if (c.compression == kCompressGroup3) ifd.Long(kTagT4Options, c.t4TwoD ? 1 : 0);
  ifd.Short(kTagResolutionUnit, {kUnitInch});
  if (params.TIFF_PageNumber != 0 || params.TIFF_PageCount != 0)
    ifd.Short(kTagPageNumber, {params.TIFF_PageNumber, params.TIFF_PageCount});
  if (c.predictor) ifd.Short(kTagPredictor, {kPredictorHorizontal});
  if (!c.palette.empty()) {
    // The red values, then the green, then the blue, 16 bits each.
    std::vector<int> map;
    for (auto channel : {&TRGB24::r, &TRGB24::g, &TRGB24::b})
      for (const TRGB24& colour : c.palette) map.push_back(colour.*channel * 257);
    ifd.Short(kTagColorMap, map);
  }
}

// The strip, row by row with progress; false once aborted. Rows are
// prepared in blocks on every core (the samples packed and, for PackBits,
// each row's runs, which depend on nothing but the row); the encoder then
// takes them in order, so the strip's bytes are those of a row-by-row
// write whatever the number of threads. Fax rows depend on the row before
// and are prepared one at a time.
bool WriteStrip(TIFDWriter& ifd, const TWriteCoding& c, const TBitmap& image, TProgressRec& progress) {
  const int w = image.Width(), h = image.Height();
  TStripEncoder encoder(c, w, ifd);
  const std::size_t lineBytes = static_cast<std::size_t>(w) * 4 + 8;
  const bool packBits = c.compression == kCompressPackBits;
  const int block = c.Fax() ? 1 : std::clamp(static_cast<int>((std::size_t{4} << 20) / lineBytes), 1, h);
  std::vector<std::uint8_t> lines(lineBytes * static_cast<std::size_t>(block));
  std::vector<int> sizes(static_cast<std::size_t>(block));
  std::vector<std::vector<std::uint8_t>> runs(packBits ? static_cast<std::size_t>(block) : 0);
  const double per = 100.0 / h;
  for (int y0 = 0; y0 < h && !progress.IsAborting(); y0 += block) {
    const int rows = std::min(block, h - y0);
    ParallelFor(0, rows, 16, [&](int lo, int hi) {
      for (int i = lo; i < hi; ++i) {
        const auto k = static_cast<std::size_t>(i);
        std::uint8_t* line = lines.data() + lineBytes * k;
        sizes[k] = PackRow(c, image.ScanLine(y0 + i), w, line);
        if (packBits) {
          runs[k].clear();
          EncodePackBits(line, sizes[k], runs[k]);
        }
      }
    });
    for (int i = 0; i < rows; ++i) {
      const int y = y0 + i;
      if (progress.OnProgress) progress.OnProgress(progress.Sender, static_cast<int>(y * per));
      if (progress.IsAborting()) break;
      const auto k = static_cast<std::size_t>(i);
      if (packBits)
        ifd.Put(runs[k].data(), runs[k].size());  // the row's runs, encoded above
      else
        encoder.Row(lines.data() + lineBytes * k, sizes[k], y);
    }
  }
  if (progress.IsAborting()) return false;
  encoder.Finish();
  return !progress.IsAborting();
}

}  // namespace

void WriteTIFFStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  const std::int64_t start = stream.Position();
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0) {
    progress.Abort(TIOError::ieEmptyImage);
    return;
  }
  TWriteCoding coding = ChooseCoding(params);
  TBitmap temp;
  const TBitmap& image = PrepareImage(bitmap, coding, temp);

  TStreamWriter out(stream, progress);
  TIFDWriter ifd(out, start);
  const std::uint8_t header[8] = {};  // written at the end, once the directory's offset is known
  ifd.Put(header, 8);
  WriteLeadingTags(ifd, coding, w, h, params);
  const int stripEntry = ifd.Count();
  ifd.Long(kTagStripOffsets, 0);
  const std::uint32_t stripStart = ifd.Here();
  if (!WriteStrip(ifd, coding, image, progress)) return;
  ifd.Patch(stripEntry, stripStart);
  WriteTrailingTags(ifd, coding, h, ifd.Here() - stripStart, params);
  const std::uint32_t ifdOffset = ifd.WriteDirectory();
  if (progress.IsAborting()) return;
  ifd.WriteHeader(ifdOffset);
}

void WriteTIFFFile(const std::string& fileName, const TBitmap& bitmap, TIOParams& params,
                   TProgressRec& progress) {
  TSafeFileWriter writer(fileName);
  WriteTIFFStream(writer.Stream(), bitmap, params, progress);
  if (progress.IsAborting()) return;
  std::string reason;
  if (!writer.Commit(reason)) progress.Abort(TIOError::ieMessage, reason);
}

}  // namespace snapvane
