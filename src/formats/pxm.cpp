// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/pxm.h"
#include "formats/codecio.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "formats/bmp.h"

namespace snapvane {

namespace {

// Tokens and comments longer than this are cut (their bytes still read):
// no valid header needs them, and detection must not build a string the
// size of a hostile file.
constexpr std::size_t kMaxTokenLength = 4096;

inline bool IsAlnum(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Trim(const std::string& s) {
  const auto space = [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
  };
  std::size_t a = 0, b = s.size();
  while (a < b && space(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && space(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Sample v of maximum max scaled to 0..255 as Trunc(v / max * 255).
inline std::uint8_t Scale(int v, int max) {
  // Samples above the maximum (damaged files) saturate at 255.
  const double s = static_cast<double>(v) / max * 255.0;
  return static_cast<std::uint8_t>(std::clamp(s, 0.0, 255.0));
}

struct THeader {
  std::string Magic;
  int Width = -1, Height = -1, MaxValue = 1;
};

// Reads the header tokens; comments go to comments when given.
THeader ReadHeader(TPXMTokenizer& tok, std::vector<std::string>* comments, int tokenBudget) {
  THeader h;
  int used = 0;
  auto next = [&]() -> std::string {
    while (used < tokenBudget) {
      ++used;
      std::string t = tok.Next();
      if (!t.empty() && t[0] == '#') {
        if (comments) comments->push_back(t.substr(1));
        continue;
      }
      return t;
    }
    return std::string();
  };
  h.Magic = next();
  h.Width = PXMNumber(next());
  h.Height = PXMNumber(next());
  if (h.Magic != "P1" && h.Magic != "P4") h.MaxValue = PXMNumber(next());
  return h;
}

// Decodes the rows of the six kinds (P1 to P6) into the image. Each step
// answers false when the data ended early: the rows before stand.
class TPXMRowReader {
 public:
  TPXMRowReader(TStreamReader& in, TPXMTokenizer& tok, int kind, int width, int max)
      : m_in(in), m_tok(tok), m_kind(kind), m_width(width), m_max(max) {}

  bool Row(std::uint8_t* d) {
    switch (m_kind) {
      case 1:
        return PlainBits(d);
      case 2:
        return PlainSamples(d, 1);
      case 3:
        return PlainSamples(d, 3);
      case 4:
        return RawBits(d);
      default:
        return RawSamples(d, m_kind == 6 ? 3 : 1);
    }
  }

 private:
  static void Put(std::uint8_t* p, const std::uint8_t (&v)[3], int samples) {
    if (samples == 1)
      p[0] = p[1] = p[2] = v[0];
    else
      p[0] = v[2], p[1] = v[1], p[2] = v[0];
  }

  // "0" and "1" characters, anything between them skipped.
  bool PlainBits(std::uint8_t* d) {
    for (int x = 0; x < m_width; ++x) {
      int c;
      do c = m_in.Get();
      while (c >= 0 && c != '0' && c != '1');
      if (c < 0) return false;
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
      if (c == '0')
        d[x >> 3] |= bit;  // "0" is white: a set bit
      else
        d[x >> 3] &= static_cast<std::uint8_t>(~bit);
    }
    return true;
  }

  // Decimal samples (comments skipped); a pixel cut short stays as it is.
  bool PlainSamples(std::uint8_t* d, int samples) {
    for (int x = 0; x < m_width; ++x) {
      std::uint8_t v[3] = {};
      for (int k = 0; k < samples; ++k) {
        std::string t;
        do t = m_tok.Next();
        while (!t.empty() && t[0] == '#');
        const int n = PXMNumber(t);
        if (n < 0) return false;
        v[k] = Scale(n, m_max);
      }
      Put(d + 3 * static_cast<std::size_t>(x), v, samples);
    }
    return true;
  }

  bool RawBits(std::uint8_t* d) {
    const std::size_t pbmRow = static_cast<std::size_t>((m_width + 7) / 8);
    m_row.resize(pbmRow);
    if (!m_in.ReadBuffer(m_row.data(), pbmRow)) return false;
    for (std::size_t i = 0; i < pbmRow; ++i)
      d[i] = static_cast<std::uint8_t>(~m_row[i]);  // a set PBM bit is black
    return true;
  }

  // Binary samples wider than 8 bits take two bytes, most significant
  // first. PPM samples are scaled like PGM ones: a maximum below 255 must
  // still give the full range.
  bool RawSamples(std::uint8_t* d, int samples) {
    const std::size_t sampleBytes = m_max > 255 ? 2 : 1;
    const std::size_t n = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(samples) * sampleBytes;
    m_row.resize(n);
    if (!m_in.ReadBuffer(m_row.data(), n)) return false;
    if (m_max == 255 && sampleBytes == 1) {  // the common case: bytes as they are
      const std::uint8_t* q = m_row.data();
      std::uint8_t* p = d;
      if (samples == 3) {
        for (int x = 0; x < m_width; ++x, q += 3, p += 3) p[0] = q[2], p[1] = q[1], p[2] = q[0];
      } else {
        for (int x = 0; x < m_width; ++x, ++q, p += 3) p[0] = p[1] = p[2] = *q;
      }
      return true;
    }
    std::uint8_t v[3] = {};
    for (int x = 0; x < m_width; ++x) {
      for (int k = 0; k < samples; ++k) {
        const std::size_t at =
            (static_cast<std::size_t>(x) * static_cast<std::size_t>(samples) + static_cast<std::size_t>(k)) *
            sampleBytes;
        const int s = sampleBytes == 2 ? (m_row[at] << 8) | m_row[at + 1] : m_row[at];
        v[k] = m_max == 255 ? static_cast<std::uint8_t>(s) : Scale(s, m_max);
      }
      Put(d + 3 * static_cast<std::size_t>(x), v, samples);
    }
    return true;
  }

  TStreamReader& m_in;
  TPXMTokenizer& m_tok;
  int m_kind, m_width, m_max;
  std::vector<std::uint8_t> m_row;
};

// The header checked and into the parameters; 0 (and Aborting) when it is
// not usable, else the kind 1 to 6.
int CheckPXMHeader(const THeader& hd, TIOParams& params, TProgressRec& progress) {
  const int w = hd.Width, h = hd.Height, max = hd.MaxValue;
  if (w < 1 || h < 1) {
    progress.Abort(TIOError::ieInvalid, "PBM/PGM/PPM width and height");
    return 0;
  }
  params.FreeColorMap();
  params.Width = w;
  params.Height = h;
  params.DpiX = DefaultDpiX;
  params.DpiY = DefaultDpiY;
  const std::string& m = hd.Magic;
  const int kind = (m.size() == 2 && m[0] == 'P' && m[1] >= '1' && m[1] <= '6') ? m[1] - '0' : 0;
  if (kind == 0) {
    progress.Abort(TIOError::ieNotThisFormat, "PBM/PGM/PPM");
    return 0;
  }
  const bool mono = kind == 1 || kind == 4, colour = kind == 3 || kind == 6;
  params.BitsPerSample = mono ? 1 : 8;
  params.SamplesPerPixel = colour ? 3 : 1;
  // A maximum below 1 would divide by zero; above 65535 is not a valid file.
  if (!mono && (max < 1 || max > 65535)) {
    progress.Abort(TIOError::ieInvalid, "PGM/PPM maximum value");
    return 0;
  }
  return kind;
}

void ReadPXM(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly, TProgressRec& progress) {
  TStreamReader in(stream, 8192);
  TPXMTokenizer tok(in);
  params.PXM_Comments.clear();
  const THeader hd = ReadHeader(tok, &params.PXM_Comments, 1 << 30);
  const int kind = CheckPXMHeader(hd, params, progress);
  const int w = hd.Width, h = hd.Height;
  if (kind == 0 || paramsOnly || !CheckImageSize(w, h, progress)) {
    in.Sync();
    return;
  }
  const bool mono = kind == 1 || kind == 4;
  bitmap.SetSize(1, 1);
  bitmap.SetPixelFormat(mono ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  bitmap.SetSize(w, h);
  progress.Begin(h);
  TPXMRowReader rows(in, tok, kind, w, hd.MaxValue);
  for (int y = 0; y < h; ++y) {
    if (!rows.Row(bitmap.ScanLine(y))) break;
    progress.Report(y + 1);
  }
  in.Sync();
}

// What a 24-bit image's pixels allow a PXM file to hold without a change.
struct TPXMContent {
  bool blackWhite = true;  // every pixel black or white
  bool grey = true;        // every pixel (v, v, v)
};

TPXMContent ExamineContent(const TBitmap& image) {
  TPXMContent c;
  for (int y = 0; y < image.Height() && c.grey; ++y) {
    const std::uint8_t* p = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x, p += 3) {
      if (p[0] != p[1] || p[1] != p[2]) {
        c.grey = c.blackWhite = false;
        break;
      }
      if (p[0] != 0 && p[0] != 255) c.blackWhite = false;
    }
  }
  return c;
}

// The parameters ask for a form (P4 for one bit, P5 for 8-bit grey, P6
// else); a form that would change the picture gives way to the next richer
// one, so P4 holds only black-and-white images and P5 only grey ones.
void WritePXM(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  TStreamWriter out(stream, progress);
  std::string comments;
  for (const std::string& line : params.PXM_Comments) comments += "\n# " + line + "\n";
  const int w = bitmap.Width(), h = bitmap.Height();
  const std::string size = std::to_string(w) + " " + std::to_string(h);
  progress.Begin(h);
  const bool oneBitImage = bitmap.PixelFormat() == TPixelFormat::pf1bit;
  TBitmap converted;
  const TBitmap& src = oneBitImage ? bitmap : As24Bit(bitmap, converted);
  const TPXMContent content = oneBitImage ? TPXMContent{} : ExamineContent(src);
  bool bilevel = oneBitImage || (params.BitsPerSample == 1 && params.SamplesPerPixel == 1);
  bool grey = bilevel || (params.BitsPerSample == 8 && params.SamplesPerPixel == 1);
  if (bilevel && !content.blackWhite) bilevel = false;
  if (grey && !content.grey) grey = false;
  if (bilevel) {
    const std::string header = "P4 " + comments + size + "\n";
    out.Write(header.data(), header.size());
    const std::size_t n = static_cast<std::size_t>((w + 7) / 8);
    // Bits past the width are written as 0.
    const std::uint8_t lastMask = static_cast<std::uint8_t>(0xFF << ((8 - w % 8) % 8));
    std::vector<std::uint8_t> row(n);
    for (int y = 0; y < h; ++y) {
      if (oneBitImage) {
        const std::uint8_t* s = src.ScanLine(y);
        for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(~s[i]);
      } else {
        // A set PBM bit is black.
        std::fill(row.begin(), row.end(), 0);
        const std::uint8_t* s = src.ScanLine(y);
        for (int x = 0; x < w; ++x, s += 3)
          if (s[0] == 0) row[static_cast<std::size_t>(x >> 3)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      }
      if (n) row[n - 1] &= lastMask;
      out.Write(row);
      progress.Report(y + 1);
    }
    return;
  }
  const std::string header = (grey ? "P5 " : "P6 ") + comments + size + " 255\n";
  out.Write(header.data(), header.size());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * (grey ? 1 : 3));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = src.ScanLine(y);
    std::uint8_t* d = row.data();
    for (int x = 0; x < w; ++x, s += 3) {
      if (grey) {
        *d++ = static_cast<std::uint8_t>(Luminance(s[2], s[1], s[0]));
      } else {
        *d++ = s[2];
        *d++ = s[1];
        *d++ = s[0];
      }
    }
    out.Write(row);
    progress.Report(y + 1);
  }
}

}  // namespace

std::string TPXMTokenizer::Next() {
  for (;;) {
    int c = m_in.Get();
    if (c < 0) return std::string();
    if (c == '#') {
      std::string text;
      while ((c = m_in.Get()) >= 0 && c != '\n' && c != '\r')
        if (text.size() < kMaxTokenLength) text.push_back(static_cast<char>(c));
      // Appended rather than "#" + Trim(text), which GCC 12 at -O3 flags
      // as a false overlap (-Wrestrict).
      std::string comment(1, '#');
      comment += Trim(text);
      return comment;
    }
    if (!IsAlnum(c)) continue;
    std::string token(1, static_cast<char>(c));
    while ((c = m_in.Peek()) >= 0 && IsAlnum(c)) {
      m_in.Get();
      if (token.size() < kMaxTokenLength) token.push_back(static_cast<char>(c));
    }
    // Consume the separator, unless it starts a comment.
    if (c >= 0 && c != '#') m_in.Get();
    return token;
  }
}

int PXMNumber(const std::string& token) {
  if (token.empty() || token.size() > 10) return -1;
  std::int64_t v = 0;
  for (char ch : token) {
    if (ch < '0' || ch > '9') return -1;
    v = v * 10 + (ch - '0');
  }
  return v > INT32_MAX ? -1 : static_cast<int>(v);
}

bool IsPXMStream(TStream& stream) {
  const std::int64_t pos = stream.Position();
  bool result = false;
  {
    TStreamReader in(stream, 4096);
    TPXMTokenizer tok(in);
    const THeader h = ReadHeader(tok, nullptr, 501);
    const std::string& m = h.Magic;
    result = m.size() == 2 && m[0] == 'P' && m[1] >= '1' && m[1] <= '6' && h.Width > 0 && h.Height > 0;
  }
  stream.SetPosition(pos);
  return result;
}

void ReadPXMStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress) {
  try {
    ReadPXM(stream, bitmap, params, paramsOnly, progress);
  } catch (const std::bad_alloc&) {  // the image or a buffer
    progress.Abort(TIOError::ieOutOfMemory);
  } catch (const std::exception& e) {
    progress.Abort(TIOError::ieMessage, std::string("PXM: ") + e.what());
  }
}

void WritePXMStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  try {
    WritePXM(stream, bitmap, params, progress);
  } catch (const std::bad_alloc&) {  // the image or a buffer
    progress.Abort(TIOError::ieOutOfMemory);
  } catch (const std::exception& e) {
    progress.Abort(TIOError::ieMessage, std::string("PXM: ") + e.what());
  }
}

// --- Format module ---------------------------------------------------------------

namespace {

void ReadPXMModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, const TReadContext& context) {
  (void)context;
  ReadPXMStream(stream, bitmap, params, paramsOnly, progress);
}

}  // namespace

// The open dialog does not list the portable maps, and the view keeps its
// resolution when one is read (the files carry none).
const TFormatModule kPXMFormat{
    .FileType = ftPXM,
    .FormatName = "Portable Pixmap, GreyMap, BitMap",
    .Extensions = "PXM;PPM;PGM;PBM",
    .LoadExtensions = ".pxm;.ppm;.pgm;.pbm",
    .SaveExtensions = ".pxm;.pbm;.pgm;.ppm",
    .IsFormat = IsPXMStream,
    .Detect = TDetectStage::dsLate,
    .Read = ReadPXMModule,
    .Write = WritePXMStream,
    .ResolutionFromFile = false,
    .InOpenDialog = false,
};

}  // namespace snapvane
