// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/gif.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/giflzw.h"
#include "gif_test_streams.h"
#include "ppm_reference.h"

namespace snapvane {
namespace {

using test::ReadReferencePPM;
using test::SamePixels;

const std::string kDir = std::string(SNAPVANE_TESTDATA_DIR) + "/gif/";

// Each test runs in a fresh fixture, but within one test params and progress are shared by every
// Read and Write. A read stores what it finds in the file in params, such as bit depth,
// interlacing and delay, so those values become the settings of the next write unless a test sets
// them again.
struct GIF : ::testing::Test {
  void SetUp() override {
    // The default codec hooks are globals that outlive a test, and one test below sets them to
    // null. Registering here keeps the tests independent of the order they run in.
    RegisterGIFLZWCodec();
    params.SetDefaultParams();
  }
  // Returns the image count reported by ReadGIFStream. The progress record is replaced first, so
  // IsAborting() afterwards speaks of this read alone. That also drops any OnProgress handler,
  // which is why a test that listens for progress must call ReadGIFStream itself.
  int Read(const std::vector<std::uint8_t>& bytes, TBitmap& out, bool paramsOnly = false) {
    TMemoryStream s(bytes);
    progress = TProgressRec{};
    return ReadGIFStream(s, out, params, paramsOnly, progress);
  }
  // Encodes with whatever params holds at the moment. The abort check is an EXPECT, so a failed
  // write is reported but the bytes written so far are still returned to the caller.
  std::vector<std::uint8_t> Write(const TBitmap& image) {
    TMemoryStream s;
    progress = TProgressRec{};
    WriteGIFStream(s, image, params, progress);
    EXPECT_FALSE(progress.IsAborting()) << progress.AbortReason();
    return s.Bytes();
  }
  TIOParams params;
  TProgressRec progress;
};

TEST_F(GIF, FilesOfIndependentEncodersDecodeLikeImageMagick) {
  const struct {
    const char* file;
    int index;
    bool interlaced;
  } cases[] = {{"im_photo", 0, false},   {"im_interlaced", 0, true}, {"im_bw", 0, false},
               {"im_big", 0, false},     {"pbm_transp", 0, true},    {"pil_frames", 0, false},
               {"pil_frames", 1, false}, {"pil_frames", 2, false}};
  for (auto c : cases) {
    TBitmap ref;
    ASSERT_TRUE(ReadReferencePPM(kDir + c.file + "." + std::to_string(c.index) + ".ppm", ref)) << c.file;
    params.GIF_ImageIndex = c.index;
    TBitmap got;
    const int count = Read(test::ReadBytes(kDir + c.file + ".gif"), got);
    ASSERT_FALSE(progress.IsAborting()) << c.file << ": " << progress.AbortReason();
    // The count covers the whole file, whichever image was asked for: pil_frames gives 3 for index
    // 0, 1 and 2 alike.
    EXPECT_EQ(count, std::string(c.file) == "pil_frames" ? 3 : 1);
    EXPECT_EQ(params.GIF_Interlaced, c.interlaced) << c.file;
    EXPECT_TRUE(SamePixels(got, ref)) << c.file << " image " << c.index;
  }
}

TEST_F(GIF, FramesReportTheirOwnDelayAndLocalTable) {
  const auto bytes = test::ReadBytes(kDir + "pil_frames.gif");
  TBitmap got;
  for (int i = 0; i < 3; ++i) {
    params.GIF_ImageIndex = i;
    // With paramsOnly set, the read fills params for the chosen frame. The expected delays are 10,
    // 20 and 30 for frames 0, 1 and 2.
    Read(bytes, got, true);
    EXPECT_EQ(params.GIF_DelayTime, 10 * (i + 1));
    EXPECT_EQ(params.GIF_ImageCount, 3);
  }
  params.GIF_ImageIndex = 7;  // beyond the last image: nothing decoded, no failure
  // The 2 x 2 size is a marker: if the width is still 2 after the read, the bitmap was not
  // replaced.
  TBitmap untouched(2, 2);
  Read(bytes, untouched);
  EXPECT_FALSE(progress.IsAborting());
  EXPECT_EQ(untouched.Width(), 2);
}

TEST_F(GIF, TransparencyComesFromTheTableOfTheImage) {
  TBitmap got;
  Read(test::ReadBytes(kDir + "pbm_transp.gif"), got);
  EXPECT_TRUE(params.GIF_FlagTranspColor);
  ASSERT_EQ(params.ColorMapCount, 16);
  // GIF_TranspColor holds a colour, not an index, so it is compared with entry 3 of the colour map
  // that the same read loaded.
  EXPECT_EQ(params.GIF_TranspColor, params.ColorMap[3]) << "the file's transparent index is 3";
}

TEST_F(GIF, BlackWhiteTableLoadsOneBitOtherTwoColourTablesTwentyFourBits) {
  // Nine pixels per row need a second byte in which one bit is used, so padding bits exist to be
  // checked.
  TBitmap bw(9, 3, TPixelFormat::pf1bit);
  bw.Fill(kBlack);
  bw.SetPixel(8, 1, kWhite);
  bw.SetPixel(0, 2, kWhite);
  params.BitsPerSample = 1;
  auto bytes = Write(bw);
  TBitmap got;
  Read(bytes, got);
  ASSERT_EQ(got.PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_TRUE(got == bw);
  // The bits after the ninth pixel of each row are zero.
  for (int y = 0; y < got.Height(); ++y) EXPECT_EQ(got.ScanLine(y)[1] & 0x7F, 0);

  // Swap the two table entries: white first, then black.
  ASSERT_EQ(bytes[13], 0);
  // The signature and screen descriptor take 13 bytes, so entry 0 lies at 13 to 15 and entry 1 at
  // 16 to 18. These checks make sure the swap below really starts from black, white.
  ASSERT_EQ(bytes[16], 255);
  // The raster keeps its indices while their meaning is exchanged. Pixel (8, 1) has index 1, which
  // was white and is now black, and the black ground at (0, 0) turns white.
  std::swap_ranges(bytes.begin() + 13, bytes.begin() + 16, bytes.begin() + 16);
  Read(bytes, got);
  EXPECT_EQ(got.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(got.Pixel(8, 1), kBlack);
  EXPECT_EQ(got.Pixel(0, 0), kWhite);
}

TEST_F(GIF, DefaultSaveLayout) {
  TBitmap img(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) img.SetPixel(x, y, RGB(x * 12, y * 25, 100));
  const auto b = Write(img);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
  // 0xF7 has the top bit set for a global table, and its low three bits are 7, which gives 2^(7+1)
  // = 256 entries.
  EXPECT_EQ(b[10], 0xF7) << "256-entry global table";
  // The table's 256 entries of 3 bytes take 768 bytes after the 13-byte header, so the graphic
  // control extension starts at 781.
  const std::size_t gce = 13 + 768;
  EXPECT_EQ(b[gce], 0x21);
  EXPECT_EQ(b[gce + 1], 0xF9);
  // In this packed byte, 0x08 is disposal method 2 with the transparency bit, bit 0, clear.
  EXPECT_EQ(b[gce + 3], 0x08);
  EXPECT_EQ(b[gce + 4] | b[gce + 5], 0) << "delay 0";
  const std::size_t desc = gce + 8;
  EXPECT_EQ(b[desc], 0x2C);
  // Left and top are two bytes each. The OR of all four is zero just when both offsets are zero.
  EXPECT_EQ(b[desc + 1] | b[desc + 2] | b[desc + 3] | b[desc + 4], 0);
  EXPECT_EQ(b[desc + 9], 0) << "no interlace, no local table";
  EXPECT_EQ(b[desc + 10], 8) << "minimum code size";
  EXPECT_EQ(b.back(), 0x3B);
}

TEST_F(GIF, OneBitSaveKeepsTheTwoColoursAndTheTransparencyFlag) {
  // Black and white go out as the table black, white and read back as a
  // 1-bit image; two other colours are the table (darker first) and read
  // back in colour.
  struct Case {
    TColor ground, ink;
    std::vector<std::uint8_t> table;
  } cases[] = {
      {kWhite, kBlack, {0, 0, 0, 255, 255, 255}},
      {RGB(250, 250, 250), RGB(5, 5, 5), {5, 5, 5, 250, 250, 250}},
      {RGB(255, 0, 0), RGB(0, 0, 255), {0, 0, 255, 255, 0, 0}},  // luminance 17 below 53
  };
  for (const Case& c : cases) {
    TBitmap img(10, 4);
    img.Fill(c.ground);
    img.SetPixel(3, 3, c.ink);
    // Set again for each case, because the read at the end of the previous case has overwritten
    // params.
    params.BitsPerSample = 1;
    params.GIF_FlagTranspColor = true;
    const auto b = Write(img);
    // 0x80 announces a global table with size field 0, which means 2^(0+1) = 2 entries, or 6
    // bytes.
    EXPECT_EQ(b[10], 0x80);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 13, b.begin() + 19), c.table);
    // With a 6-byte table the extension starts at 13 + 6 = 19. Its packed byte is the 0x08 of a
    // default save plus bit 0 for transparency.
    EXPECT_EQ(b[19 + 3], 0x09);
    // The code size byte follows the 8-byte extension and the 10-byte descriptor, at 19 + 18 = 37.
    // It is 2 although the pixels have one bit, since GIF's LZW allows no smaller value.
    EXPECT_EQ(b[19 + 8 + 10], 2) << "minimum code size 2";
    TBitmap back;
    Read(b, back);
    EXPECT_EQ(back.PixelFormat(), c.ground == kWhite ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
    EXPECT_EQ(back.Pixel(3, 3), c.ink);
    EXPECT_EQ(back.Pixel(0, 0), c.ground);
  }
}

TEST_F(GIF, RoundTripOfEveryColourCountAndInterlace) {
  TBitmap img(37, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      img.SetPixel(x, y, RGB((x / 5) * 60, (y / 6) * 80, 0));  // 8 x 4 flat colours
  for (int bits = 1; bits <= 8; ++bits) {
    for (bool interlaced : {false, true}) {
      params.BitsPerSample = bits;
      params.GIF_Interlaced = interlaced;
      const auto b = Write(img);
      TBitmap back;
      // Clearing the settings used for writing means that the depth and interlace flag checked
      // below must have come from the file.
      params.SetDefaultParams();
      Read(b, back);
      ASSERT_FALSE(progress.IsAborting());
      EXPECT_EQ(params.BitsPerSample, bits);
      EXPECT_EQ(params.GIF_Interlaced, interlaced);
      ASSERT_EQ(back.Width(), 37);
      // 32 colours: exact from 5 bits on, through the quantizer below.
      if (bits >= 5) {
        EXPECT_TRUE(SamePixels(back, img)) << bits << " bits";
      } else if (bits > 1) {
        // With 2 to 4 bits the 32 colours cannot all survive, so the expected image is the source
        // reduced to the same number of colours, for example 16 for 4 bits.
        EXPECT_TRUE(SamePixels(back, test::Quantized(img, 1 << bits))) << bits << " bits";
      }
    }
  }
}

TEST_F(GIF, WrittenFilesDecodeIdenticallyInImageMagickAndGiflib) {
  if (std::system("/usr/bin/convert -version >/dev/null 2>&1") != 0 ||
      std::system("gif2rgb -h >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick or giflib tools missing";
  TBitmap img(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) img.SetPixel(x, y, RGB((x * 4) & 0xFF, (y * 5) & 0xFF, (x * y) & 0xFF));
  const test::TScratchFolder scratch;
  const std::string& dir = scratch.path;
  for (bool interlaced : {false, true}) {
    params.GIF_Interlaced = interlaced;
    const auto b = Write(img);
    const std::string gif = dir + "/snapvane_written.gif";
    FILE* f = std::fopen(gif.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    // The other decoders are compared with our own reading of the file, not with img: its 64 x 48
    // pixels all differ in colour, and 3072 colours cannot fit a table of 256.
    TBitmap ours;
    Read(b, ours);
    TBitmap im;
    ASSERT_EQ(std::system(("/usr/bin/convert " + gif + " -depth 8 ppm:" + dir + "/snapvane_im.ppm").c_str()),
              0);
    ASSERT_TRUE(ReadReferencePPM(dir + "/snapvane_im.ppm", im));
    EXPECT_TRUE(SamePixels(ours, im));
    ASSERT_EQ(std::system(("gif2rgb -1 -o " + dir + "/snapvane_gl.rgb " + gif + " >/dev/null").c_str()), 0);
    const auto rgb = test::ReadBytes(dir + "/snapvane_gl.rgb");
    ASSERT_EQ(rgb.size(), 64u * 48 * 3);
    const TBitmap o = test::As24(ours);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        // The raw file has no header, just three bytes per pixel row by row, so pixel (1, 1)
        // starts at (64 + 1) * 3 = 195.
        const std::uint8_t* p = rgb.data() + (y * 64 + x) * 3;
        ASSERT_EQ(o.Pixel(x, y), RGB(p[0], p[1], p[2])) << x << "," << y;
      }
  }
}

TEST_F(GIF, DeferredClearFileDecodesLikeImageMagickAndGiflib) {
  // A 16-colour GIF whose raster never sends a clear code once the table is
  // full: we, ImageMagick and giflib must all show the same pixels.
  const int w = 150, h = 120;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i * 7 + i / 13) % 16);
  // Sizes are stored low byte first, and 150 and 120 each fit in the low byte. The 3 in the low
  // bits of 0x83 gives 2^(3+1) = 16 table entries.
  std::vector<std::uint8_t> file = {'G', 'I', 'F', '8',  '9', 'a', w,
                                    0,   h,   0,   0x83, 0,   0};  // global table of 16
  // Every index gets its own colour, so a wrongly decoded index shows up as a wrong pixel.
  for (int i = 0; i < 16; ++i) {
    file.push_back(static_cast<std::uint8_t>(i * 16));
    file.push_back(static_cast<std::uint8_t>(255 - i * 16));
    file.push_back(static_cast<std::uint8_t>(i * 7));
  }
  const std::uint8_t desc[10] = {0x2C, 0, 0, 0, 0, w, 0, h, 0, 0};
  file.insert(file.end(), desc, desc + 10);
  const auto raster = test::EncodeNeverClearing(px, 4);
  file.insert(file.end(), raster.begin(), raster.end());
  file.push_back(0x3B);
  TBitmap ours;
  Read(file, ours);
  ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = px[static_cast<std::size_t>(y) * w + x];
      ASSERT_EQ(ours.Pixel(x, y), RGB(i * 16, 255 - i * 16, i * 7)) << x << "," << y;
    }
  // The tools are looked for after our own decoder has been checked against the known pixels, so
  // that part runs on machines without them too.
  if (std::system("/usr/bin/convert -version >/dev/null 2>&1") != 0 ||
      std::system("gif2rgb -h >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick or giflib tools missing";
  const test::TScratchFolder scratch;
  const std::string& dir = scratch.path;
  const std::string gif = dir + "/snapvane_deferred.gif";
  FILE* f = std::fopen(gif.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  TBitmap im;
  ASSERT_EQ(
      std::system(("/usr/bin/convert " + gif + " -depth 8 ppm:" + dir + "/snapvane_deferred.ppm").c_str()),
      0);
  ASSERT_TRUE(ReadReferencePPM(dir + "/snapvane_deferred.ppm", im));
  EXPECT_TRUE(SamePixels(ours, im));
  ASSERT_EQ(
      std::system(("gif2rgb -1 -o " + dir + "/snapvane_deferred.rgb " + gif + " >/dev/null 2>&1").c_str()),
      0);
  const auto rgb = test::ReadBytes(dir + "/snapvane_deferred.rgb");
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      ASSERT_EQ(ours.Pixel(x, y), RGB(p[0], p[1], p[2])) << x << "," << y;
    }
}

TEST_F(GIF, BrokenFilesFailCleanly) {
  const auto good = Write(TBitmap(30, 20));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool fails;
  };
  std::vector<Case> cases = {
      {"empty", {}, true},
      {"not a GIF", {'G', 'I', 'X', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, true},
      {"13-byte header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 13), true},
      {"header and table only", std::vector<std::uint8_t>(good.begin(), good.begin() + 13 + 768), false},
  };
  // The first cut, at 799, ends just before the code size byte. Later cuts move through the raster
  // in steps of 3, and with headers intact these cases are not required to abort.
  for (std::size_t cut = 13 + 768 + 8 + 10; cut < good.size(); cut += 3)
    cases.push_back({"truncated data", std::vector<std::uint8_t>(good.begin(), good.begin() + cut), false});
  for (const Case& c : cases) {
    TBitmap out;
    Read(c.bytes, out);
    if (c.fails) {
      EXPECT_TRUE(progress.IsAborting()) << c.name;
    }
  }
  // An image without any colour table gets a defined grey ramp.
  std::vector<std::uint8_t> noTable = good;
  // Clearing the top bit of 0xF7 is not enough: the 768 table bytes must go as well, or they would
  // be parsed as the blocks that follow the header.
  noTable[10] = 0x07;  // no global table...
  noTable.erase(noTable.begin() + 13, noTable.begin() + 13 + 768);
  TBitmap out;
  Read(noTable, out);
  EXPECT_FALSE(progress.IsAborting()) << progress.AbortReason();
  EXPECT_EQ(params.ColorMapCount, 256);
}

TEST_F(GIF, NoDecoderOrEncoderFails) {
  // The sample has to be written while an encoder is still registered.
  const auto good = Write(TBitmap(3, 3));
  DefaultGIFLZWDecoder = nullptr;
  DefaultGIFLZWEncoder = nullptr;
  params.SetDefaultParams();
  TBitmap out(1, 1);
  Read(good, out);
  EXPECT_TRUE(progress.IsAborting());
  TMemoryStream s;
  // Without a new record, the abort left by the failed read would satisfy the check on the write.
  progress = TProgressRec{};
  WriteGIFStream(s, TBitmap(3, 3), params, progress);
  EXPECT_TRUE(progress.IsAborting());
  RegisterGIFLZWCodec();
}

// Where the stream stood when the reader handed it to the decoder hook.
std::int64_t g_handedAt = -1;
// Notes the position and then passes the call on to the real decoder, so the pixels can be
// compared as usual.
void RecordingDecoder(TStream& stream, int height, int width, bool interlaced, std::uint8_t* data) {
  g_handedAt = stream.Position();
  DecodeGIFRaster(stream, height, width, interlaced, data);
}

TEST_F(GIF, LongExtensionsAreSkippedAndTheStreamIsHandedOnExactly) {
  // Two 1-bit images (the same black and white table), each after a
  // comment of 40 full sub-blocks (longer than the reader's read-ahead),
  // and bytes after the trailer that are not part of the file.
  TBitmap first(23, 9, TPixelFormat::pf1bit), second(23, 9, TPixelFormat::pf1bit);
  first.Fill(kWhite);
  second.Fill(kBlack);
  // The diagonals differ on purpose: the first runs right from column 0 to 16, the second left
  // from 22 to 14, so returning the wrong image is noticed.
  for (int i = 0; i < 9; ++i) {
    first.SetPixel(2 * i, i, kBlack);
    second.SetPixel(22 - i, i, kWhite);
  }
  params.BitsPerSample = 1;
  const auto a = Write(first), b = Write(second);
  // Header plus a two-entry table. Both images have the same size and table, so one copy of these
  // 19 bytes can serve the joined file.
  const std::size_t head = 13 + 6;
  std::vector<std::uint8_t> comment = {0x21, 0xFE};
  // Each sub-block is a length byte and 255 data bytes, so the comment takes 2 + 40 * 256 + 1 =
  // 10243 bytes.
  for (int i = 0; i < 40; ++i) {
    comment.push_back(255);
    comment.insert(comment.end(), 255, static_cast<std::uint8_t>('c'));
  }
  comment.push_back(0);
  std::vector<std::uint8_t> file(a.begin(), a.begin() + head);
  file.insert(file.end(), comment.begin(), comment.end());
  const std::size_t frame1 = file.size();
  // The last byte of each single file is its trailer. It is left out here, as it would end the
  // joined file before the second image.
  file.insert(file.end(), a.begin() + head, a.end() - 1);
  file.insert(file.end(), comment.begin(), comment.end());
  const std::size_t frame2 = file.size();
  file.insert(file.end(), b.begin() + head, b.end() - 1);
  file.push_back(0x3B);
  const std::size_t end = file.size();
  // 0x2C is the byte that introduces an image, so a reader that parsed on past the trailer would
  // take this for further images.
  file.insert(file.end(), 10000, 0x2C);

  // The graphic control extension (8 bytes) and the descriptor (10) come
  // before each image's code size byte.
  const std::size_t dataAt[2] = {frame1 + 18, frame2 + 18};
  const TBitmap* images[2] = {&first, &second};
  for (int index = 0; index < 2; ++index) {
    for (bool paramsOnly : {false, true}) {
      params.SetDefaultParams();
      params.GIF_ImageIndex = index;
      params.GIF_LZWDecoder = RecordingDecoder;
      // Reset on each pass, so that -1 after a paramsOnly read shows the decoder was not called,
      // rather than leaving the position of the pass before.
      g_handedAt = -1;
      TMemoryStream s(file);
      TBitmap got;
      progress = TProgressRec{};
      // Both images are counted even when the first is requested, so the reader has to walk on to
      // the trailer after decoding.
      EXPECT_EQ(ReadGIFStream(s, got, params, paramsOnly, progress), 2);
      ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
      EXPECT_EQ(s.Position(), static_cast<std::int64_t>(end)) << "after the trailer, image " << index;
      EXPECT_EQ(params.Width, 23);
      if (paramsOnly) {
        EXPECT_EQ(g_handedAt, -1);
      } else {
        EXPECT_EQ(g_handedAt, static_cast<std::int64_t>(dataAt[index]));
        EXPECT_TRUE(got == *images[index]) << "image " << index;
      }
    }
  }
  const test::TScratchFolder folder;
  const std::string path = folder.path + "/two.gif";
  // Writes the first n bytes. The stream is a temporary, destroyed at the end of the statement, so
  // the file is flushed and closed before it is counted.
  auto save = [&](std::size_t n) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(n));
  };
  save(file.size());
  EXPECT_EQ(CountGIFImages(path), 2);
  // Cut inside the first comment: no image, no failure beyond that.
  save(5000);
  // The first comment spans offsets 19 to 10261, so a cut at 5000 comes before any image
  // descriptor.
  EXPECT_EQ(CountGIFImages(path), 0);
  params.SetDefaultParams();
  TBitmap untouched(2, 2);
  EXPECT_EQ(Read(std::vector<std::uint8_t>(file.begin(), file.begin() + 5000), untouched), 0);
  EXPECT_EQ(untouched.Width(), 2);
}

// A file that is not a GIF and a file that does not exist both count as 0 images.
TEST_F(GIF, CountImagesOfFiles) {
  EXPECT_EQ(CountGIFImages(kDir + "pil_frames.gif"), 3);
  EXPECT_EQ(CountGIFImages(kDir + "im_photo.gif"), 1);
  EXPECT_EQ(CountGIFImages(kDir + "im_photo.0.ppm"), 0);
  EXPECT_EQ(CountGIFImages(kDir + "missing.gif"), 0);
}

TEST_F(GIF, ProgressSteps) {
  std::vector<int> seen;
  // The write runs before the handler is attached, so none of its progress can end up in the
  // recorded steps.
  TMemoryStream s(Write(TBitmap(4, 4)));
  progress = TProgressRec{};
  progress.OnProgress = [&](void*, int p) { seen.push_back(p); };
  TBitmap out;
  ReadGIFStream(s, out, params, false, progress);
  EXPECT_EQ(seen, (std::vector<int>{0, 30, 70, 100}));
}

}  // namespace
}  // namespace snapvane
