// SPDX-License-Identifier: GPL-3.0-or-later
// Codecs whose encoder and decoder share a code table (CCITT run lengths,
// LZW, PackBits, run-length codes) checked against independent decoders
// and encoders: a wrong entry in a shared table round-trips through our own
// pair unnoticed, never through libtiff, giflib, Pillow or ImageMagick.
// Every tool used here is installed by scripts/setup-deps.sh; a missing
// tool is a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "formats/gif.h"
#include "formats/giflzw.h"
#include "formats/imageio.h"
#include "formats/pcx.h"
#include "formats/tga.h"
#include "formats/tiff.h"
#include "formats/tifflzw.h"
#include "imaging/imagehost.h"
#include "ppm_reference.h"

namespace snapvane {
namespace {

namespace fs = std::filesystem;

class CodecOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTIFFLZWCodec();
    RegisterGIFLZWCodec();
    dir = fs::temp_directory_path() / ("snapvane_oracle_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  // Runs a shell command of fixed words and file names made here.
  static void Run(const std::string& command) {
    ASSERT_EQ(std::system((command + " 2>&1").c_str()), 0) << command;
  }
  static void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  fs::path dir;
};

// --- Portable any-map files, the common ground of the tools ----------------

// A binary PBM (P4, 1 = black), PGM (P5) or PPM (P6, maxval 255) as a 1-bit
// or 24-bit image; false on anything else.
bool ReadPNM(const std::vector<std::uint8_t>& b, TBitmap& out) {
  std::size_t p = 0;
  auto token = [&]() {
    std::string t;
    while (p < b.size()) {
      if (b[p] == '#') {
        while (p < b.size() && b[p] != '\n') ++p;
      } else if (std::isspace(b[p])) {
        ++p;
      } else {
        break;
      }
    }
    while (p < b.size() && !std::isspace(b[p])) t += static_cast<char>(b[p++]);
    return t;
  };
  const std::string magic = token();
  if (magic != "P4" && magic != "P5" && magic != "P6") return false;
  const int w = std::atoi(token().c_str()), h = std::atoi(token().c_str());
  if (magic != "P4" && token() != "255") return false;
  ++p;  // the single white space before the samples
  if (w <= 0 || h <= 0) return false;
  if (magic == "P4") {
    const std::size_t row = (static_cast<std::size_t>(w) + 7) / 8;
    if (b.size() < p + row * static_cast<std::size_t>(h)) return false;
    out = TBitmap(w, h, TPixelFormat::pf1bit);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool black =
            b[p + row * static_cast<std::size_t>(y) + static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8));
        out.SetPixel(x, y, black ? kBlack : kWhite);
      }
    return true;
  }
  const std::size_t n = magic == "P6" ? 3 : 1;
  if (b.size() < p + n * static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return false;
  out = TBitmap(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += n) out.SetPixel(x, y, RGB(b[p], b[p + n / 2], b[p + n - 1]));
  return true;
}

std::vector<std::uint8_t> PNMBytes(const TBitmap& image) {
  const int w = image.Width(), h = image.Height();
  const bool bilevel = image.PixelFormat() == TPixelFormat::pf1bit;
  const std::string head = (bilevel ? "P4\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) +
                           (bilevel ? "\n" : "\n255\n");
  std::vector<std::uint8_t> b(head.begin(), head.end());
  for (int y = 0; y < h; ++y) {
    if (bilevel) {
      std::vector<std::uint8_t> row((static_cast<std::size_t>(w) + 7) / 8, 0);
      for (int x = 0; x < w; ++x)
        if (image.Pixel(x, y) == kBlack) row[static_cast<std::size_t>(x / 8)] |= 0x80 >> (x % 8);
      b.insert(b.end(), row.begin(), row.end());
    } else {
      for (int x = 0; x < w; ++x) {
        const TColor c = image.Pixel(x, y);
        b.push_back(GetRValue(c));
        b.push_back(GetGValue(c));
        b.push_back(GetBValue(c));
      }
    }
  }
  return b;
}

// First differing pixel, for the failure message; empty when equal.
std::string FirstDifference(const TBitmap& got, const TBitmap& want) {
  if (got.Width() != want.Width() || got.Height() != want.Height())
    return "size " + std::to_string(got.Width()) + "x" + std::to_string(got.Height()) + " instead of " +
           std::to_string(want.Width()) + "x" + std::to_string(want.Height());
  for (int y = 0; y < want.Height(); ++y)
    for (int x = 0; x < want.Width(); ++x)
      if (got.Pixel(x, y) != want.Pixel(x, y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
  return "";
}

// Our own reader's decode of a file (the type chosen by its name), 24-bit.
TBitmap OurDecode(const std::string& file) {
  TImageDocument doc;
  TImageIO io;
  io.SetAttachedView(&doc);
  io.LoadFromFile(file);
  EXPECT_FALSE(io.Aborting) << file << ": " << io.AbortReason;
  io.SetAttachedView(nullptr);
  TBitmap image = doc.Image();
  image.SetPixelFormat(TPixelFormat::pf24bit);
  return image;
}

// --- Test pictures ----------------------------------------------------------

// Bilevel lines holding every run length 0..2560 of both colours: for each
// k a line "white k, black k, white to the end" and a line "black k, white
// k, black to the end" (so the long rests need make-up codes beyond 2560
// too). The lines are shuffled so that two-dimensional coding meets
// horizontal mode with every length, not only vertical steps of one.
TBitmap EveryRunLength() {
  const int kMaxRun = 2560, w = 2 * kMaxRun + 11;
  std::vector<int> order(2 * (kMaxRun + 1));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  TBitmap image(w, static_cast<int>(order.size()), TPixelFormat::pf1bit);
  for (int y = 0; y < image.Height(); ++y) {
    const int k = order[static_cast<std::size_t>(y)] / 2;
    const bool whiteFirst = order[static_cast<std::size_t>(y)] % 2 == 0;
    const TColor first = whiteFirst ? kWhite : kBlack, second = whiteFirst ? kBlack : kWhite;
    image.FillRect(0, y, k, y + 1, first);
    image.FillRect(k, y, 2 * k, y + 1, second);
    image.FillRect(2 * k, y, w, y + 1, first);
  }
  return image;
}

// Random pictures LZW and run-length coders find hard in different ways:
// noise (the code table fills and clears), long runs, few colours and
// gradients, in random sizes.
std::vector<TBitmap> RandomPictures(int count, int maxSide, int colours, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<TBitmap> pictures;
  // Without a colour count the pictures take any colour: noise is fully
  // random, the other kinds draw on 64 colours.
  std::vector<TColor> palette;
  for (int i = 0; i < (colours > 0 ? colours : 64); ++i)
    palette.push_back(
        RGB(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)));
  for (int n = 0; n < count; ++n) {
    const int w = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxSide));
    const int h = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxSide));
    TBitmap image(w, h);
    const int kind = n % 4;
    TColor run = palette[0];
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        TColor c;
        if (kind == 0) {
          c = colours > 0 ? palette[rng() % palette.size()]
                          : RGB(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                                static_cast<int>(rng() % 256));
        } else if (kind == 1) {
          if (rng() % 40 == 0) run = palette[rng() % palette.size()];
          c = run;
        } else if (kind == 2) {
          c = palette[static_cast<std::size_t>((x / 3 + y / 5) % 3) % palette.size()];
        } else {
          c = colours > 0 ? palette[static_cast<std::size_t>((x + y) % colours)]
                          : RGB(x % 256, y % 256, (x ^ y) % 256);
        }
        image.SetPixel(x, y, c);
      }
    pictures.push_back(std::move(image));
  }
  // One large noisy picture so that the code tables fill up several times.
  TBitmap big(517, 301);
  for (int y = 0; y < big.Height(); ++y)
    for (int x = 0; x < big.Width(); ++x)
      big.SetPixel(x, y,
                   colours > 0 ? palette[rng() % palette.size()]
                               : RGB(static_cast<int>(rng() % 256), static_cast<int>(rng() % 8),
                                     static_cast<int>(rng() % 256)));
  pictures.push_back(std::move(big));
  return pictures;
}

// --- TIFF: CCITT, LZW and PackBits against libtiff --------------------------

struct TIFFCase {
  TTIFFCompression ours;
  const char* tiffcp;  // libtiff's name of the same coding
  bool bilevel;
};

std::vector<std::uint8_t> WriteTIFF(const TBitmap& image, TTIFFCompression compression, bool bilevel) {
  TIOParams params;
  params.TIFF_Compression = compression;
  if (bilevel) {
    params.BitsPerSample = 1;
    params.SamplesPerPixel = 1;
    params.TIFF_PhotometInterpret = tpWhiteIsZero;
  }
  TMemoryStream s;
  TProgressRec progress;
  WriteTIFFStream(s, image, params, progress);
  EXPECT_FALSE(progress.IsAborting()) << progress.AbortReason();
  return s.Bytes();
}

bool ReadTIFF(const std::vector<std::uint8_t>& bytes, TBitmap& out, std::string& reason) {
  TIOParams params;
  TProgressRec progress;
  TMemoryStream s(bytes);
  ReadTIFFStream(s, out, params, false, progress);
  reason = progress.AbortReason();
  return !progress.IsAborting();
}

// Our file decoded by libtiff (netpbm's tifftopnm is libtiff's reader), and
// libtiff's coding (tiffcp) of the same picture decoded by us.
void CheckAgainstLibtiff(const TBitmap& picture, const TIFFCase& c, const std::string& stem,
                         const std::function<std::string(const std::string&)>& path) {
  SCOPED_TRACE(stem + " " + c.tiffcp);
  const std::string ours = path(stem + "_ours.tif"), decoded = path(stem + "_ours.pnm");
  {
    const std::vector<std::uint8_t> bytes = WriteTIFF(picture, c.ours, c.bilevel);
    std::ofstream out(ours, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_EQ(std::system(("tifftopnm -quiet " + ours + " > " + decoded + " 2>&1").c_str()), 0);
  TBitmap theirs;
  ASSERT_TRUE(ReadPNM(test::ReadBytes(decoded), theirs)) << "tifftopnm gave no picture";
  EXPECT_EQ(FirstDifference(theirs, picture), "") << "libtiff's decode of our file";

  const std::string plain = path(stem + "_plain.tif"), coded = path(stem + "_libtiff.tif"),
                    pnm = path(stem + ".pnm");
  {
    const std::vector<std::uint8_t> bytes = PNMBytes(picture);
    std::ofstream out(pnm, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_EQ(std::system(("pnmtotiff -none " + pnm + " > " + plain + " 2>/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("tiffcp -c " + std::string(c.tiffcp) + " " + plain + " " + coded).c_str()), 0);
  TBitmap back;
  std::string reason;
  ASSERT_TRUE(ReadTIFF(test::ReadBytes(coded), back, reason)) << reason;
  EXPECT_EQ(FirstDifference(back, picture), "") << "our decode of libtiff's file";
}

TEST_F(CodecOracle, CCITTEveryRunLengthOfBothColoursAgreesWithLibtiff) {
  const TBitmap runs = EveryRunLength();
  const TIFFCase cases[] = {
      {tcG3Fax1D, "g3:1d", true},
      {tcG3Fax2D, "g3:2d", true},
      {tcG4Fax, "g4", true},
  };
  for (const TIFFCase& c : cases)
    CheckAgainstLibtiff(runs, c, "runs", [this](const std::string& n) { return Path(n); });
}

TEST_F(CodecOracle, TIFFLZWAndPackBitsOfRandomPicturesAgreeWithLibtiff) {
  const std::vector<TBitmap> pictures = RandomPictures(24, 120, 0, 11);
  const TIFFCase cases[] = {
      {tcLZW, "lzw", false},
      {tcPackBits, "packbits", false},
  };
  for (const TIFFCase& c : cases)
    for (std::size_t i = 0; i < pictures.size(); ++i)
      CheckAgainstLibtiff(pictures[i], c, "p" + std::to_string(i),
                          [this](const std::string& n) { return Path(n); });
}

// --- GIF LZW against giflib -------------------------------------------------

TEST_F(CodecOracle, GIFLZWOfRandomPicturesAgreesWithGiflib) {
  // Pictures of at most 256 colours keep their colours exactly in a GIF.
  for (const int colours : {2, 16, 256}) {
    const std::vector<TBitmap> pictures =
        RandomPictures(12, 150, colours, 20u + static_cast<unsigned>(colours));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      for (const bool interlaced : {false, true}) {
        const TBitmap& picture = pictures[i];
        SCOPED_TRACE(std::to_string(colours) + " colours, picture " + std::to_string(i) +
                     (interlaced ? " interlaced" : ""));
        TIOParams params;
        params.GIF_Interlaced = interlaced;
        TMemoryStream s;
        TProgressRec progress;
        WriteGIFStream(s, picture, params, progress);
        ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
        const std::string gif = Path("p.gif"), rgb = Path("p.rgb");
        WriteBytes(gif, s.Bytes());
        ASSERT_EQ(std::system(("gif2rgb -1 -o " + rgb + " " + gif + " 2>&1").c_str()), 0);
        const std::vector<std::uint8_t> raw = test::ReadBytes(rgb);
        ASSERT_EQ(raw.size(), 3u * static_cast<std::size_t>(picture.Width()) * picture.Height());
        TBitmap theirs(picture.Width(), picture.Height());
        for (int y = 0, p = 0; y < picture.Height(); ++y)
          for (int x = 0; x < picture.Width(); ++x, p += 3)
            theirs.SetPixel(x, y,
                            RGB(raw[static_cast<std::size_t>(p)], raw[static_cast<std::size_t>(p) + 1],
                                raw[static_cast<std::size_t>(p) + 2]));
        // The writer may choose its own palette: giflib must see what we see.
        ASSERT_EQ(FirstDifference(theirs, OurDecode(gif)), "") << "giflib's decode of our file";
      }
    }
  }
}

// GIF files of Pillow's own LZW encoder (random palette pictures, some
// interlaced) against Pillow's decode of them.
TEST_F(CodecOracle, GIFFilesOfPillowDecodeLikePillow) {
  const std::string script = Path("make.py");
  {
    std::ofstream py(script);
    py << "import random, sys\n"
          "from PIL import Image\n"
          "random.seed(7)\n"
          "d = sys.argv[1]\n"
          "for i in range(16):\n"
          "    w, h = random.randint(1, 160), random.randint(1, 120)\n"
          "    n = [2, 7, 64, 256][i % 4]\n"
          "    im = Image.new('P', (w, h))\n"
          "    pal = [random.randrange(256) for _ in range(3 * n)]\n"
          "    im.putpalette(pal + [0] * (768 - len(pal)))\n"
          "    run = 0\n"
          "    px = []\n"
          "    for k in range(w * h):\n"
          "        if i % 2 == 0 or random.randrange(30) == 0:\n"
          "            run = random.randrange(n)\n"
          "        px.append(run)\n"
          "    im.putdata(px)\n"
          "    im.save('%s/%d.gif' % (d, i), interlace=(i % 3 == 0), optimize=False)\n"
          "    rgb = Image.open('%s/%d.gif' % (d, i)).convert('RGB')\n"
          "    open('%s/%d.ppm' % (d, i), 'wb').write(b'P6\\n%d %d\\n255\\n' % (w, h) + rgb.tobytes())\n";
  }
  Run("/usr/bin/python3 " + script + " " + dir.string());
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    TBitmap want, got;
    ASSERT_TRUE(ReadPNM(test::ReadBytes(Path(std::to_string(i) + ".ppm")), want));
    TIOParams params;
    TProgressRec progress;
    TMemoryStream s(test::ReadBytes(Path(std::to_string(i) + ".gif")));
    ReadGIFStream(s, got, params, false, progress);
    ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
    got.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(FirstDifference(got, want), "");
  }
}

// --- Run-length codes of BMP, TGA and PCX against ImageMagick and Pillow ----

struct RLECase {
  const char* name;
  std::function<void(TStream&, const TBitmap&, TProgressRec&)> write;
  const char* extension;
  int colours;  // of the pictures (BMP RLE is palette coding)
  std::vector<std::string> tools;
};

TEST_F(CodecOracle, RunLengthCodedFilesDecodeLikeImageMagickAndPillow) {
  const RLECase cases[] = {
      {"BMP RLE8",
       [](TStream& s, const TBitmap& b, TProgressRec& p) {
         TIOParams params;
         params.BMP_Compression = bmpRLE;
         params.BitsPerSample = 8;
         params.SamplesPerPixel = 1;
         WriteBMPStream(s, b, params, p);
       },
       "bmp",
       200,
       {"magick", "pillow", "netpbm"}},
      {"BMP RLE4",
       [](TStream& s, const TBitmap& b, TProgressRec& p) {
         TIOParams params;
         params.BMP_Compression = bmpRLE;
         params.BitsPerSample = 4;
         params.SamplesPerPixel = 1;
         WriteBMPStream(s, b, params, p);
       },
       // Pillow 9.4 decodes some absolute runs of RLE4 unlike ImageMagick
       // and netpbm (who agree with each other).
       "bmp",
       16,
       {"magick", "netpbm"}},
      {"TGA RLE",
       [](TStream& s, const TBitmap& b, TProgressRec& p) {
         TIOParams params;
         params.TGA_Compressed = true;
         WriteTGAStream(s, b, params, p);
       },
       "tga",
       0,
       {"magick", "pillow"}},
      {"PCX RLE",
       [](TStream& s, const TBitmap& b, TProgressRec& p) {
         TIOParams params;
         params.PCX_Compression = pcxRLE;
         WritePCXStream(s, b, params, p);
       },
       "pcx",
       0,
       {"magick", "pillow"}},
  };
  for (const RLECase& c : cases) {
    const std::vector<TBitmap> pictures = RandomPictures(10, 90, c.colours, 31);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE(std::string(c.name) + ", picture " + std::to_string(i));
      TMemoryStream s;
      TProgressRec progress;
      c.write(s, pictures[i], progress);
      ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
      const std::string file = Path(std::string("p.") + c.extension);
      WriteBytes(file, s.Bytes());
      const TBitmap ours = OurDecode(file);
      for (const std::string& tool : c.tools) {
        const std::string ppm = Path("p_" + tool + ".ppm");
        if (tool == "magick")
          Run("/usr/bin/convert " + file + " -depth 8 -type truecolor ppm:" + ppm);
        else if (tool == "netpbm")
          Run("bmptopnm -quiet " + file + " > " + ppm);
        else
          Run("/usr/bin/python3 -c \"import sys; from PIL import Image; im = "
              "Image.open(sys.argv[1]).convert('RGB'); "
              "open(sys.argv[2], 'wb').write(b'P6\\n%d %d\\n255\\n' % im.size + im.tobytes())\" " +
              file + " " + ppm);
        TBitmap theirs;
        ASSERT_TRUE(ReadPNM(test::ReadBytes(ppm), theirs)) << tool;
        // Palette codings may choose their own colours: the tools must see
        // what we see, and true-colour codings the picture itself.
        const TBitmap& want = c.colours ? ours : pictures[i];
        EXPECT_EQ(FirstDifference(theirs, want), "") << tool << "'s decode of our file";
      }
    }
  }
}

}  // namespace
}  // namespace snapvane
