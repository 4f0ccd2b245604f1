// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/imageio.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "../unprivileged.h"
#include "fakecodec.h"
#include "formats/lzwcodecs.h"
#include "formats/safesave.h"

namespace snapvane {
namespace {

namespace fs = std::filesystem;
using test::FakeCodecScope;
using test::Gradient;

// Builds a zero-filled buffer of the given size that begins with the given bytes. Values beyond
// the size are dropped.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> head, std::size_t size) {
  std::vector<std::uint8_t> v(size, 0);
  std::size_t i = 0;
  for (int b : head)
    if (i < size) v[i++] = static_cast<std::uint8_t>(b);
  return v;
}

// Builds a zero-filled buffer that begins with the text, cut to the size. A length of 0 means up
// to the terminator. A given length can include the terminator, as 5 does for "JFIF", but must not
// go beyond it, or the copy would read past the literal.
std::vector<std::uint8_t> Text(const char* text, std::size_t size, std::size_t len = 0) {
  std::vector<std::uint8_t> v(size, 0);
  if (!len) len = std::strlen(text);
  std::memcpy(v.data(), text, std::min(len, size));
  return v;
}

// Detects from position 0; tests that need another start position build their own stream.
TIOFileType Detect(const std::vector<std::uint8_t>& bytes) {
  TMemoryStream s(bytes);
  return FindStreamFormat(s);
}

// --- Detection order and size thresholds -----------------------------------

TEST(FindStreamFormat, SignaturesInOrderWithTheirSizeThresholds) {
  // Detection wants more than the bare signature: these 8 bytes alone are expected to be unknown,
  // and one more byte of any value makes them a PNG.
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> png9(png, png + 8);
  png9.push_back(0);
  // Many rows come in pairs on both sides of a size limit, for example GIF at 13 and 14 bytes. In
  // the JPEG row with GIF text the hex escape ends at the G, which is no hex digit; a letter from
  // A to F there would be taken into the escape.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    TIOFileType type;
  } kCases[] = {
      {"JPEG start", Bytes({0xFF, 0xD8, 0xFF}, 3), ftJPEG},
      {"JPEG start followed by GIF", Text("\xFF\xD8\xFFGIF89a", 100), ftJPEG},
      {"JFIF block header, 13 bytes", Text("JFIF", 13, 5), ftJPEG},
      {"JFIF block header, 12 bytes", Text("JFIF", 12, 5), ftUnknown},
      {"GIF, 13 bytes", Text("GIF89a", 13), ftUnknown},
      {"GIF, 14 bytes", Text("GIF89a", 14), ftGIF},
      {"PCX2 block header", Text("PCX2", 13, 5), ftPCX},
      {"old PCX header", Text("PCX", 5, 4), ftPCX},
      {"old PCX header, 4 bytes", Text("PCX", 4, 4), ftUnknown},
      {"BM, 15 bytes", Text("BM", 15), ftBMP},
      {"BM, 14 bytes", Text("BM", 14), ftUnknown},
      {"PCX magic 10,5 in 200 bytes", Bytes({10, 5}, 200), ftPCX},
      {"PCX magic 10,0 in 129 bytes", Bytes({10, 0}, 129), ftPCX},
      {"PCX magic 10,5 in 128 bytes", Bytes({10, 5}, 128), ftUnknown},
      {"PCX magic 10,6 in 200 bytes", Bytes({10, 6}, 200), ftUnknown},
      {"TIFF block header", Text("TIFF", 13, 5), ftTIFF},
      {"II, 9 bytes", Text("II*", 9), ftTIFF},
      {"MM, 9 bytes", Text("MM", 9), ftTIFF},
      {"II, 8 bytes", Text("II", 8), ftUnknown},
      {"PNG signature, 9 bytes", png9, ftPNG},
      {"PNG signature, 8 bytes", std::vector<std::uint8_t>(png, png + 8), ftUnknown},
      {"empty", {}, ftUnknown},
      {"one byte", {0xFF}, ftUnknown},
  };
  for (const auto& c : kCases) EXPECT_EQ(Detect(c.bytes), c.type) << c.what;
}

TEST(FindStreamFormat, LeavesTheStreamWhereItWasAndTestsFromThere) {
  std::vector<std::uint8_t> bytes = Text("xxxxGIF89a", 40);
  TMemoryStream s(bytes);
  s.SetPosition(4);
  EXPECT_EQ(FindStreamFormat(s), ftGIF);
  EXPECT_EQ(s.Position(), 4);
  s.SetPosition(0);
  // From the start the stream shows "xxxx", so the GIF signature four bytes on must not be found.
  EXPECT_EQ(FindStreamFormat(s), ftUnknown);
  EXPECT_EQ(s.Position(), 0);
}

TEST(FindStreamFormat, P5HeaderThatAlsoPassesTheTGAFieldsIsPXM) {
  // "P5\n": byte 2 (the TGA image type) is 10, a valid TGA type, and byte 16
  // (pixel depth) is 8; the PXM exclusion in the TGA test must win.
  std::vector<std::uint8_t> pgm = Text("P5\n4 4\n255\n", 27);
  // The header text is 11 bytes long, so byte 16 lies in the zero-filled sample area and can be
  // set without spoiling the P5 header.
  pgm[16] = 8;
  // A valid one-pixel P6 file: 11 header bytes and 3 sample bytes. If even this is not recognised,
  // the real check below would say nothing about the order of the tests.
  TMemoryStream probe(Text("P6\n1 1\n255\n", 14));
  if (!BuiltinIsPXM(probe)) GTEST_SKIP() << "the PXM content test is not built yet";
  EXPECT_EQ(Detect(pgm), ftPXM);
}

// Reads from the current position and leaves the stream moved, so putting the position back is up
// to FindStreamFormat. The buffer starts as zeros, which keeps the comparison defined when fewer
// than 12 bytes are left.
bool TryMagic(TStream& s) {
  char b[12] = {};
  s.Read(b, sizeof b);
  return std::memcmp(b, "SNAPVANETEST", 12) == 0;
}

TEST(FindStreamFormat, RegistryTryFunctionsComeFirstAndSeeThePosition) {
  // The registry belongs to the process, not to the test. The flag keeps a repeated run in the
  // same process from adding the format again.
  static bool registered = false;
  if (!registered) {
    RegisterFileFormat({100, "Snapvane test format", "svt", nullptr, nullptr, TryMagic});
    registered = true;
  }
  EXPECT_EQ(Detect(Text("SNAPVANETEST", 20)), 100);
  // The extension was registered in lower case and is reported in upper case.
  EXPECT_EQ(GetFileExtension(100, 0), "SVT");
  // The "BM" lies before the position and must not count; the registered test has to see the
  // stream from byte 2.
  std::vector<std::uint8_t> b = Text("BMSNAPVANETEST", 30);
  TMemoryStream s(b);
  s.SetPosition(2);
  EXPECT_EQ(FindStreamFormat(s), 100);
  EXPECT_EQ(s.Position(), 2);
}

// Throws only for its own mark. It stays registered after its test, so later detections in the
// same process may run it on other data, and there it must just answer no.
bool TryThrowing(TStream& s) {
  char b[8] = {};
  s.Read(b, sizeof b);
  if (std::memcmp(b, "THROWME!", 8) == 0) throw std::runtime_error("broken content test");
  return false;
}

TEST(FindStreamFormat, AnExceptionInATestYieldsUnknownAndKeepsThePosition) {
  static bool registered = false;
  if (!registered) {
    RegisterFileFormat({102, "Throwing test format", "THR", nullptr, nullptr, TryThrowing});
    registered = true;
  }
  std::vector<std::uint8_t> b = Text("xTHROWME!GIF89a....", 40);
  TMemoryStream s(b);
  s.SetPosition(1);
  // The exception must not reach the caller, and the position has to be restored on this path as
  // well.
  EXPECT_EQ(FindStreamFormat(s), ftUnknown);
  EXPECT_EQ(s.Position(), 1);
}

// --- Fixture with a folder and a document ----------------------------------

class ImageIOTest : public ::testing::Test {
 protected:
  // Process id and test name make the folder unique among tests running side by side, and clearing
  // it first removes what a broken earlier run may have left. The 5 x 3 image is the basis of the
  // file sizes expected in several tests.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("snapvane_imageio_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    doc.Image() = Gradient(5, 3);
    io.SetAttachedView(&doc);
  }
  void TearDown() override {
    // Detaches first, so the io object holds no pointer to the document while both are torn down.
    io.SetAttachedView(nullptr);
    fs::remove_all(dir);
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  // The ASSERT leaves only this helper, so after a failed write the calling test still runs on.
  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    TFileStream f(name, TFileMode::fmCreate);
    ASSERT_TRUE(f.WriteBytes(bytes));
  }
  // Counts every entry directly in the folder, including subfolders and links. That is how the
  // tests notice a temporary file left behind by a save.
  std::size_t FilesInDir() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  fs::path dir;
  TImageDocument doc;
  TImageIO io;
};

TEST_F(ImageIOTest, JPEGNamedBmpGoesToTheBMPReaderAndFailsTheExtensionCheck) {
  const std::string name = Path("photo.bmp");
  // The bytes are a JPEG start with a JFIF mark, while the name says BMP: loading goes by the
  // name, detection by the content.
  WriteFile(name, Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, 64));
  const TBitmap before = doc.Image();
  // The counter is global, so it is reset before the one read that is counted.
  test::fakeReads = 0;
  {
    // The BMP reader (here the stand-in) gets the file and refuses it.
    FakeCodecScope bmp(ftBMP);
    io.LoadFromFile(name);
  }
  EXPECT_EQ(test::fakeReads, 1);
  EXPECT_TRUE(io.Aborting);
  EXPECT_FALSE(io.AbortReason.empty());
  // With false the content alone decides. With true content and extension must agree, and a JPEG
  // named .bmp gives unknown.
  EXPECT_EQ(FindFileFormat(name, false), ftJPEG);
  EXPECT_EQ(FindFileFormat(name, true), ftUnknown);
  io.ParamsFromFile(name);
  EXPECT_EQ(io.Params().FileType, ftUnknown);
  // The name is kept even though the type is not recognised. The failed load above must also leave
  // the document's image untouched, as the last check shows.
  EXPECT_EQ(io.Params().FileName, name);
  EXPECT_EQ(doc.Image(), before);
}

TEST_F(ImageIOTest, FindFileFormatOfAMissingFileIsUnknown) {
  EXPECT_EQ(FindFileFormat(Path("none.bmp"), false), ftUnknown);
  io.ParamsFromFile(Path("none.bmp"));
  EXPECT_EQ(io.Params().FileType, ftUnknown);
  // A missing file is reported through the abort flag here, not by an exception.
  EXPECT_TRUE(io.Aborting);
}

TEST_F(ImageIOTest, SavesToExtensionsWithoutAWriterCreateNothing) {
  // The refusal has to come before the target is opened; otherwise an empty file would remain, or
  // an existing one would be lost.
  for (const char* name : {"a.jpe", "a.dib", "a.rle", "a.ico", "a.cur", "a.wmf", "a.emf", "a.targa", "a.vda",
                           "a.icb", "a.vst", "a.win", "a.pix", "a.xyz", "noext"}) {
    io.SaveToFile(Path(name));
    EXPECT_TRUE(io.Aborting) << name;
    EXPECT_FALSE(fs::exists(Path(name))) << name;
  }
  EXPECT_EQ(FilesInDir(), 0u);
  // An existing file of such a name is left alone.
  const std::string kept = Path("keep.dib");
  WriteFile(kept, {1, 2, 3});
  io.SaveToFile(kept);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(ReadFileBytes(kept), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(ImageIOTest, FormatsWithoutAModuleFailWithAReason) {
  // A module with a reader but no writer (as ICO has) stands in for a
  // module that is missing altogether.
  OverrideBuiltinCodec(ftGIF, test::FakeRead, nullptr);
  io.SaveToFile(Path("x.gif"));
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.AbortReason, "no writer for GIF files");
  EXPECT_FALSE(fs::exists(Path("x.gif")));
  // Now the other way round: a writer without a reader, so the load is recognised as GIF and then
  // refused by name.
  OverrideBuiltinCodec(ftGIF, nullptr, test::FakeWrite);
  TMemoryStream s(Text("GIF89a", 40));
  io.LoadFromStream(s);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.AbortReason, "no reader for GIF files");
  // The codec table outlives this test, so the override is taken back by passing null for both
  // functions.
  OverrideBuiltinCodec(ftGIF, nullptr, nullptr);
}

TEST_F(ImageIOTest, UnknownLoadExtensionsSetAbortingAndClearTheName) {
  WriteFile(Path("a.pix"), Text("whatever", 40));
  // Stale values are put in first, so the checks below prove that the failed load clears them.
  io.Params().FileName = "old";
  io.Params().FileType = ftBMP;
  io.LoadFromFile(Path("a.pix"));
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.Params().FileName, "");
  EXPECT_EQ(io.Params().FileType, ftUnknown);
}

// A format added at run time: reader and writer of the plain signatures.
void RegistryRead(TStream& s, TBitmap& b, TIOParams& p, bool paramsOnly, TProgressRec& r) {
  test::FakeRead(s, b, p, paramsOnly, r, TReadContext{});
}
void RegistryWrite(TStream& s, const TBitmap& b, TIOParams& p, TProgressRec& r) {
  test::FakeWrite(s, b, p, r);
}

TEST_F(ImageIOTest, RegistryFormatsLoadAndSaveThroughTheirFunctions) {
  static bool registered = false;
  if (!registered) {
    // One format can list several extensions, parted by a semicolon. No content test is given, so
    // loads must find it by extension or by number.
    RegisterFileFormat({101, "Registered test format", "svr;svr2", RegistryRead, RegistryWrite, nullptr});
    registered = true;
  }
  const TBitmap original = doc.Image();
  // The name has the second extension in upper case, so this also needs a lookup that ignores
  // case.
  io.SaveToFile(Path("x.SVR2"));
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  // The image is replaced so that the comparison after the load cannot pass on the old picture.
  doc.Image() = TBitmap(1, 1);
  io.LoadFromFile(Path("x.SVR2"));
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_EQ(doc.Image(), original);
  EXPECT_EQ(io.Params().FileType, 101);
  EXPECT_EQ(io.Params().FileName, Path("x.SVR2"));
  TMemoryStream s;
  io.SaveToStream(s, 101);
  ASSERT_FALSE(io.Aborting);
  s.SetPosition(0);
  io.LoadFromStreamFormat(s, 101);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, 101);
  // Loading from a stream clears the file name left by the earlier load.
  EXPECT_EQ(io.Params().FileName, "");
  io.ParamsFromFileFormat(Path("x.SVR2"), 101);
  EXPECT_EQ(io.Params().FileType, 101);
}

TEST_F(ImageIOTest, FileRoundTripThroughTheDispatchTable) {
  FakeCodecScope tiff(ftTIFF);
  const TBitmap original = doc.Image();
  io.SaveToFile(Path("r.tif"));
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_EQ(io.Params().FileName, "");  // a write does not change the name
  doc.Image() = TBitmap(1, 1);
  // Taken after the image was replaced, so only a change reported by the load itself can raise it.
  const int changes = doc.Changes();
  io.LoadFromFile(Path("r.tif"));
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_EQ(doc.Image(), original);
  EXPECT_EQ(io.Params().FileName, Path("r.tif"));
  EXPECT_EQ(io.Params().FileType, ftTIFF);
  EXPECT_GT(doc.Changes(), changes);  // the host was told to redraw
  EXPECT_EQ(FindFileFormat(Path("r.tif"), true), ftTIFF);
  // Wipes what the load has set, so the type and size checked next must come from reading the
  // file's parameters.
  io.Params().SetDefaultParams();
  io.ParamsFromFile(Path("r.tif"));
  EXPECT_EQ(io.Params().FileType, ftTIFF);
  EXPECT_EQ(io.Params().Width, 5);
  EXPECT_EQ(io.Params().Height, 3);
}

TEST_F(ImageIOTest, NothingAttachedMeansNothingHappens) {
  io.SetAttachedView(nullptr);
  FakeCodecScope bmp(ftBMP);
  // The flag is set beforehand to show that the call resets it even when there is nothing to save.
  io.Aborting = true;
  io.SaveToFile(Path("n.bmp"));
  EXPECT_FALSE(io.Aborting);
  EXPECT_FALSE(fs::exists(Path("n.bmp")));
  TMemoryStream s;
  io.SaveToStream(s, ftBMP);
  EXPECT_EQ(s.Size(), 0);
  // Parameter reads need no image.
  TImageIO other;
  TBitmap b = Gradient(2, 2);
  // A plain bitmap can be attached in place of a document; the file it saves serves the parameter
  // read below, which runs with nothing attached to io.
  other.SetAttachedBitmap(&b);
  other.SaveToFile(Path("n.bmp"));
  ASSERT_TRUE(fs::exists(Path("n.bmp")));
  io.ParamsFromFileFormat(Path("n.bmp"), ftBMP);
  EXPECT_EQ(io.Params().FileType, ftBMP);
  EXPECT_EQ(io.Params().Width, 2);
}

TEST_F(ImageIOTest, WritesConvertOtherPixelFormatsTo24Bit) {
  FakeCodecScope bmp(ftBMP);
  doc.Image().SetPixelFormat(TPixelFormat::pf8bit);
  io.SaveToFile(Path("c.bmp"));
  ASSERT_FALSE(io.Aborting);
  // The conversion happens in the document's own image, not in a copy, so a save can change the
  // pixel format the user is working in.
  EXPECT_EQ(doc.Image().PixelFormat(), TPixelFormat::pf24bit);
}

// --- Safe saving -------------------------------------------------------------

TEST_F(ImageIOTest, WriterFailingHalfwayLeavesThePreviousFileByteIdentical) {
  FakeCodecScope bmp(ftBMP);
  const std::string name = Path("keep.bmp");
  std::vector<std::uint8_t> previous(300);
  // The bytes vary, so a partly overwritten or shifted file would be noticed. At 300 bytes the old
  // file is also longer than the new one.
  for (std::size_t i = 0; i < previous.size(); ++i) previous[i] = static_cast<std::uint8_t>(i * 31);
  WriteFile(name, previous);
  ::chmod(name.c_str(), 0640);
  // The header takes 12 bytes and a row 15, so a limit of 20 stops the writer 8 bytes into the
  // first row.
  test::fakeWriteLimit = 20;  // header and part of the first row
  io.SaveToFile(name);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.AbortReason, "short write");
  EXPECT_EQ(ReadFileBytes(name), previous);
  EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left behind
  // A successful save replaces it and keeps its permissions.
  test::fakeWriteLimit = -1;
  io.SaveToFile(name);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  // 4 signature bytes, two 32-bit sizes and 5 x 3 pixels of 3 bytes make 57. Nothing of the longer
  // old file may remain behind them.
  EXPECT_EQ(ReadFileBytes(name).size(), 4u + 8 + 5 * 3 * 3);
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(ImageIOTest, DiskRefusingWritesLeavesThePreviousFileByteIdentical) {
  // The file-size limit makes the kernel refuse writes past 64 bytes, as a
  // full disk would: the writer sees a short write.
  FakeCodecScope bmp(ftBMP);
  const std::string name = Path("full.bmp");
  const std::vector<std::uint8_t> previous(40, 0xAB);
  WriteFile(name, previous);
  // 40 x 40 pixels need 4800 bytes. The fixture's own 5 x 3 image would make a file of 57 bytes,
  // which fits below the limit of 64, and the save would succeed.
  doc.Image() = Gradient(40, 40);
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
  // writer can see.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
  // afterwards.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // No check stands between setting the limit and lifting it: an early return here would leave the
  // small limit in force for the tests that follow.
  io.SaveToFile(name);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(ReadFileBytes(name), previous);
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(ImageIOTest, AFileRefusingDataNamesTheCauseInTheSameWordsForEveryFormat) {
  // The file-size limit makes the kernel refuse writes past 4 KB with
  // EFBIG, as a full disk refuses them with ENOSPC: each writer meets the
  // refusal in its own way, the user reads the cause.
  InstallLZWCodecs();
  // 60000 pixels of noise hardly compress, so the output goes past 4096 bytes in each of the
  // formats. A smooth picture could fit and be saved.
  TBitmap noise(300, 200);
  std::uint32_t seed = 12345;
  for (int y = 0; y < noise.Height(); ++y)
    for (int x = 0; x < noise.Width(); ++x) {
      // A linear congruential generator with a fixed seed, so the picture is the same on each run.
      // Unsigned arithmetic wraps at 32 bits by definition.
      seed = seed * 1664525u + 1013904223u;
      // The shift binds tighter than the mask: the lowest 8 bits, the least random ones of such a
      // generator, are dropped and the other 24 become the colour.
      noise.SetPixel(x, y, seed >> 8 & 0xFFFFFF);
    }
  doc.Image() = noise;
  const char* const names[] = {"n.bmp", "n.jpg", "n.png", "n.gif", "n.pcx", "n.tif"};
  // Results are gathered while the limit is in force and checked only after it is lifted, so the
  // test's own messages cannot run into it.
  std::vector<std::string> reasons;
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  for (const char* name : names) {
    // A writer that throws must not carry the test past the lines that lift the limit, so the
    // exception is noted as a result that fails the comparison.
    try {
      io.SaveToFile(Path(name));
      reasons.push_back(io.Aborting ? io.AbortReason : "saved");
    } catch (const std::exception& e) {
      reasons.push_back(std::string("threw: ") + e.what());
    }
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  for (std::size_t i = 0; i < reasons.size(); ++i)
    EXPECT_EQ(reasons[i], "cannot write file: File too large") << names[i];
  // None of the six files existed before, so after the failed saves the folder must be empty.
  EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(ImageIOTest, WriterThatThrowsReachesTheCallerAndLeavesThePreviousFile) {
  // Only the PNG writer raises ("Error on creating PNG"); the save must
  // still leave the old file and no temporary file behind.
  OverrideBuiltinCodec(ftPNG, nullptr, [](TStream& s, const TBitmap&, TIOParams&, TProgressRec&) {
    // Some bytes are written before the throw, so there is partial output that the save has to
    // discard.
    s.WriteBuffer("partial", 7);
    throw std::runtime_error("Error on creating PNG");
  });
  const std::string name = Path("p.png");
  WriteFile(name, {4, 5, 6});
  // The exception has to pass through SaveToFile to the caller, with the clean-up done on its way
  // out.
  EXPECT_THROW(io.SaveToFile(name), std::runtime_error);
  EXPECT_EQ(ReadFileBytes(name), (std::vector<std::uint8_t>{4, 5, 6}));
  EXPECT_EQ(FilesInDir(), 1u);
  OverrideBuiltinCodec(ftPNG, nullptr, nullptr);
}

TEST_F(ImageIOTest, SaveIntoAMissingFolderOrOverAReadOnlyFileThrows) {
  FakeCodecScope bmp(ftBMP);
  // A target that cannot be opened is reported by an exception, while a failing writer sets the
  // abort flag.
  EXPECT_THROW(io.SaveToFile(Path("no/such/folder.bmp")), EFileError);
  // A folder of that name is not replaced either.
  fs::create_directory(Path("dir.bmp"));
  EXPECT_THROW(io.SaveToFile(Path("dir.bmp")), EFileError);
  EXPECT_TRUE(fs::is_directory(Path("dir.bmp")));
  const std::string ro = Path("ro.bmp");
  WriteFile(ro, {7, 7});
  ::chmod(ro.c_str(), 0444);
  // A privileged user may write in spite of the file mode, which would make this case pass or fail
  // for the wrong reason. The access check inside confirms that the file is really read-only for
  // the process doing the save.
  snapvane::test::RunUnprivileged(
      [&] {
        ASSERT_NE(::access(ro.c_str(), W_OK), 0) << "the read-only file is writable";
        EXPECT_THROW(io.SaveToFile(ro), EFileError);
        EXPECT_EQ(ReadFileBytes(ro), (std::vector<std::uint8_t>{7, 7}));
        // The two entries are dir.bmp and ro.bmp.
        EXPECT_EQ(FilesInDir(), 2u);  // no temporary file left beside it
      },
      {dir});
}

TEST_F(ImageIOTest, SaveThroughASymbolicLinkReplacesTheTargetAndKeepsTheLink) {
  FakeCodecScope bmp(ftBMP);
  const std::string target = Path("real.bmp"), link = Path("link.bmp");
  WriteFile(target, {1});
  fs::create_symlink(target, link);
  io.SaveToFile(link);
  ASSERT_FALSE(io.Aborting);
  // Renaming a finished file over the given path would replace the link itself, so the save has to
  // work on the file it points to.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(target).size(), 4u + 8 + 45);
}

TEST_F(ImageIOTest, SafeSaveOfTheLongestFileNameWorks) {
  FakeCodecScope bmp(ftBMP);
  // 255 bytes is the usual limit for a single file name, so a temporary name made by adding
  // something to this one would be refused.
  const std::string name = Path((std::string(251, 'n') + ".bmp").c_str());  // 255 characters
  io.SaveToFile(name);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(ImageIOTest, SafeFileWriterDiscardsUnlessCommitted) {
  const std::string name = Path("s.bin");
  {
    // Leaving the block destroys the writer without a commit, which must drop the written byte.
    TSafeFileWriter w(name);
    ASSERT_TRUE(w.Stream().WriteU8(1));
    // Written into an anonymous file: nothing has a name in the folder yet.
    EXPECT_TRUE(w.TempName().empty());
    EXPECT_EQ(FilesInDir(), 0u);
  }
  EXPECT_EQ(FilesInDir(), 0u);
  TSafeFileWriter w(name);
  ASSERT_TRUE(w.Stream().WriteU8(2));
  std::string reason;
  // Only the commit gives the file its name. On failure it returns false and explains itself in
  // the reason.
  ASSERT_TRUE(w.Commit(reason)) << reason;
  EXPECT_EQ(ReadFileBytes(name), (std::vector<std::uint8_t>{2}));
}

// --- Streams and block headers ----------------------------------------------

TEST_F(ImageIOTest, TIFFBlockHeaderRoundTripLeavesTheStreamAfterTheBlock) {
  FakeCodecScope tiff(ftTIFF);
  io.StreamHeaders = true;
  TMemoryStream s;
  const TBitmap first = doc.Image();
  io.SaveToStream(s, ftTIFF);
  ASSERT_FALSE(io.Aborting);
  // The end of the first block is noted because reading it back must stop exactly there, with the
  // second block following.
  const std::int64_t firstEnd = s.Position();
  doc.Image() = Gradient(2, 7);
  const TBitmap second = doc.Image();
  io.SaveToStream(s, ftTIFF);
  const auto& b = s.Bytes();
  ASSERT_GE(b.size(), 12u);
  EXPECT_EQ(std::memcmp(b.data(), "TIFF\0\0\0\0", 8), 0);
  // The length is stored with its low byte first. The top byte is cast before the shift, as a
  // value of 128 or more shifted by 24 would not fit a signed int.
  const std::uint32_t len = b[8] | (b[9] << 8) | (b[10] << 16) | (static_cast<std::uint32_t>(b[11]) << 24);
  // The length counts the data alone, without the 12 bytes of the block header.
  EXPECT_EQ(len, firstEnd - 12);
  EXPECT_EQ(FindStreamFormat(s), ftUnknown);  // at the end: nothing there
  s.SetPosition(0);
  EXPECT_EQ(FindStreamFormat(s), ftTIFF);
  io.LoadFromStreamFormat(s, ftTIFF);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(doc.Image(), first);
  EXPECT_EQ(s.Position(), firstEnd);
  // Starts where the first load stopped and finds the type by content. A first load that ended a
  // few bytes off would fail here.
  io.LoadFromStream(s);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_EQ(doc.Image(), second);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(io.Params().FileName, "");
  EXPECT_EQ(io.Params().FileType, ftTIFF);
}

TEST_F(ImageIOTest, TIFFStreamWithoutItsBlockHeaderFails) {
  FakeCodecScope tiff(ftTIFF);
  TMemoryStream s;
  // StreamHeaders is not yet set, so the block starts with the bare image data. With headers
  // turned on, the load must refuse it even though the data itself is fine.
  io.SaveToStream(s, ftTIFF);  // no header
  s.SetPosition(0);
  io.StreamHeaders = true;
  io.LoadFromStreamFormat(s, ftTIFF);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.AbortReason, "missing TIFF block header");
}

TEST_F(ImageIOTest, JPEGBlockHeaderIsHonouredWhateverStreamHeadersSays) {
  FakeCodecScope jpeg(ftJPEG);
  io.StreamHeaders = true;
  TMemoryStream s;
  io.SaveToStream(s, ftJPEG);
  const std::int64_t end = s.Position();
  ASSERT_EQ(std::memcmp(s.Bytes().data(), "JFIF", 5), 0);
  // Four extra bytes give a reader that ignores the block length something to run into.
  s.WriteU32LE(0x12345678);  // something after the block
  // The save used the header and the load has the option turned off. The header must be recognised
  // all the same and the position must end up behind the block.
  io.StreamHeaders = false;
  s.SetPosition(0);
  const TBitmap saved = doc.Image();
  doc.Image() = TBitmap(1, 1);
  io.LoadFromStream(s);  // detected as JPEG by the "JFIF" block header
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_EQ(doc.Image(), saved);
  EXPECT_EQ(s.Position(), end);
  // Without a header the reader starts at the position itself.
  TMemoryStream plain;
  io.SaveToStream(plain, ftJPEG);
  plain.SetPosition(0);
  io.LoadFromStreamFormat(plain, ftJPEG);
  EXPECT_FALSE(io.Aborting);
}

TEST_F(ImageIOTest, PCXBlockHeadersNewAndOldForm) {
  FakeCodecScope pcx(ftPCX);
  io.StreamHeaders = true;
  TMemoryStream s;
  io.SaveToStream(s, ftPCX);
  ASSERT_EQ(std::memcmp(s.Bytes().data(), "PCX2", 5), 0);
  s.SetPosition(0);
  io.LoadFromStreamFormat(s, ftPCX);
  EXPECT_FALSE(io.Aborting);
  // Old form: "PCX" and a zero byte, no length.
  TMemoryStream old;
  // The old form is written by hand, then the image follows with headers turned off, so that the
  // save does not add a new-form header of its own.
  old.WriteBuffer("PCX\0", 4);
  io.StreamHeaders = false;
  io.SaveToStream(old, ftPCX);
  old.SetPosition(0);
  // Turned on again for the load, which then has to accept the 4-byte form without a length.
  io.StreamHeaders = true;
  io.LoadFromStreamFormat(old, ftPCX);
  EXPECT_FALSE(io.Aborting) << io.AbortReason;
  // No "PCX" at all.
  TMemoryStream none(Text("XYZ", 40));
  io.LoadFromStreamFormat(none, ftPCX);
  EXPECT_TRUE(io.Aborting);
  // A PCX writer that fails writes no header.
  TMemoryStream failed;
  // The writer stops after 5 bytes, which makes the save fail after the room for the header was
  // set aside.
  test::fakeWriteLimit = 5;
  io.SaveToStream(failed, ftPCX);
  EXPECT_TRUE(io.Aborting);
  // The length is known only after the image is written, so 12 bytes are held open and filled in
  // at the end. After a failure they stay zero and the stream does not pass for a PCX block.
  EXPECT_EQ(std::vector<std::uint8_t>(failed.Bytes().begin(), failed.Bytes().begin() + 12),
            std::vector<std::uint8_t>(12, 0));
}

TEST_F(ImageIOTest, StreamsRefuseMetafilesAndWritingIconsCursors) {
  TMemoryStream s(Text("whatever", 100));
  io.LoadFromStreamFormat(s, ftWMF);
  EXPECT_TRUE(io.Aborting);
  // Types that cannot be written, together with two plain numbers. Each must be refused before a
  // single byte goes into the stream.
  for (TIOFileType t : {ftICO, ftCUR, ftWMF, ftEMF, 0, 77}) {
    TMemoryStream out;
    io.SaveToStream(out, t);
    EXPECT_TRUE(io.Aborting) << t;
    EXPECT_EQ(out.Size(), 0) << t;
  }
  TMemoryStream junk(Text("nothing known here", 100));
  io.LoadFromStream(junk);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.AbortReason, "unknown image format");
}

TEST_F(ImageIOTest, TruncatedAndOversizedImagesFailWithAReasonBeforeAllocating) {
  FakeCodecScope bmp(ftBMP);
  TMemoryStream s;
  io.SaveToStream(s, ftBMP);
  // Cuts the last 4 of the 45 pixel bytes, so the header is intact and only the pixels run short.
  s.SetSize(s.Size() - 4);
  s.SetPosition(0);
  io.LoadFromStreamFormat(s, ftBMP);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.AbortReason, "truncated pixel data");
  // 70000 x 70000 passes no reader.
  TMemoryStream big;
  // A header made by hand with no pixels behind it: 4.9 billion pixels are far above the default
  // limit. The size has to be refused before the pixels are read, or the reason would be truncated
  // data.
  big.WriteBuffer("II*\0", 4);
  big.WriteU32LE(70000);
  big.WriteU32LE(70000);
  big.SetPosition(0);
  io.LoadFromStreamFormat(big, ftBMP);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.AbortReason, "image too large: 70000 x 70000");
}

TEST_F(ImageIOTest, ProgressReportsWholePercentsAndTheHandlerCanAbort) {
  FakeCodecScope bmp(ftBMP);
  // Eight rows give steps of 12.5 percent, reported with the fraction dropped: 12, 25, 37, 50.
  doc.Image() = Gradient(3, 8);
  std::vector<int> seen;
  io.OnProgress = [&](void* sender, int per) {
    EXPECT_EQ(sender, &io);
    seen.push_back(per);
    // The handler stops the save through the public flag. The writer has to look at it after each
    // report, so 62 must not appear.
    if (per >= 50) io.Aborting = true;
  };
  TMemoryStream s;
  io.SaveToStream(s, ftBMP);
  EXPECT_EQ(seen, (std::vector<int>{12, 25, 37, 50}));
  EXPECT_TRUE(io.Aborting);
}

// --- Parameters --------------------------------------------------------------

TEST(TIOParams, SetDefaultParamsResetsEveryFieldIncludingTheHotSpots) {
  TImageIO io;
  TBitmap b(7, 9);
  io.SetAttachedBitmap(&b);
  TIOParams& p = io.Params();
  // Fields of different kinds are changed first: numbers, lists, strings and flags. A field left
  // out of the reset would keep its value and fail below.
  p.CUR_XHotSpot = 5;
  p.CUR_YHotSpot = 6;
  p.JPEG_Quality = 90;
  p.SetColorMap({MakeRGB(1, 2, 3)});
  p.JPEG_MarkerList.AddMarker(254, "hi", 2);
  p.PXM_Comments.push_back("c");
  p.FileName = "x";
  p.TGA_Compressed = false;
  p.SetDefaultParams();
  EXPECT_EQ(p.CUR_XHotSpot, 0);
  EXPECT_EQ(p.CUR_YHotSpot, 0);
  EXPECT_EQ(p.JPEG_Quality, 50);
  EXPECT_EQ(p.ColorMapCount, 0);
  EXPECT_TRUE(p.ColorMap.empty());
  EXPECT_EQ(p.JPEG_MarkerList.Count(), 0);
  EXPECT_TRUE(p.PXM_Comments.empty());
  EXPECT_EQ(p.FileName, "");
  EXPECT_TRUE(p.TGA_Compressed);
  // Width and height have no fixed default; they are taken from the attached 7 x 9 bitmap.
  EXPECT_EQ(p.Width, 7);
  EXPECT_EQ(p.Height, 9);
  EXPECT_EQ(p.GIF_Version, "GIF89a");
  EXPECT_EQ(p.BMP_Version, bmpWin3);
  EXPECT_EQ(p.PCX_Compression, pcxRLE);
  EXPECT_EQ(p.JPEG_ColorSpace, jcYCbCr);
  EXPECT_EQ(p.JPEG_Scale, jsFullSize);
  EXPECT_EQ(p.TIFF_PhotometInterpret, tpRGB);
  EXPECT_EQ(p.ICO_Background, MakeRGB(255, 255, 255));
  EXPECT_DOUBLE_EQ(p.TGA_Gamma, 2.2);
  EXPECT_GT(p.TGA_Date, 45000.0);  // a date after 2023
}

TEST(TIOParams, SetDefaultParamsCopiesTheCodecSlotsOfThatMoment) {
  TIOParams p;
  EXPECT_EQ(p.GIF_LZWDecoder, DefaultGIFLZWDecoder);
  // The default is global, so it is saved here and put back at the end for the tests that follow.
  const TGIFLZWDecoder saved = DefaultGIFLZWDecoder;
  // The empty decoder is not called; it only supplies an address that differs from the one copied
  // before.
  DefaultGIFLZWDecoder = [](TStream&, int, int, bool, std::uint8_t*) {};
  p.SetDefaultParams();
  EXPECT_EQ(p.GIF_LZWDecoder, DefaultGIFLZWDecoder);
  DefaultGIFLZWDecoder = saved;
}

TEST(TIOParams, AssignCopiesEverythingDeeplyExceptTheOwner) {
  TImageIO a, b;
  TIOParams& s = a.Params();
  s.JPEG_Quality = 77;
  s.TIFF_PageName = "page";
  s.SetColorMap({MakeRGB(9, 8, 7), MakeRGB(1, 1, 1)});
  s.JPEG_MarkerList.AddMarker(237, "abc", 3);
  s.IPTC_Info.AddStringItem(2, 5, "title");
  s.PXM_Comments = {"one", "two"};
  s.CUR_XHotSpot = 3;
  s.TGA_AspectRatio = 0.5;
  b.AssignParams(a);
  TIOParams& d = b.Params();
  // The owner ties the parameters to their own io object, so copying it would leave b's parameters
  // pointing at a.
  EXPECT_EQ(d.Owner(), &b);
  EXPECT_EQ(d.JPEG_Quality, 77);
  EXPECT_EQ(d.TIFF_PageName, "page");
  EXPECT_EQ(d.ColorMap, s.ColorMap);
  EXPECT_EQ(d.ColorMapCount, 2);
  EXPECT_EQ(d.JPEG_MarkerList, s.JPEG_MarkerList);
  EXPECT_EQ(d.IPTC_Info, s.IPTC_Info);
  EXPECT_EQ(d.PXM_Comments, s.PXM_Comments);
  EXPECT_EQ(d.CUR_XHotSpot, 3);
  EXPECT_DOUBLE_EQ(d.TGA_AspectRatio, 0.5);
  // The source is changed after the copy. If the two shared the colour map or the marker list, the
  // copy would change with it.
  s.ColorMap[0] = MakeRGB(0, 0, 0);
  s.JPEG_MarkerList.Clear();
  EXPECT_EQ(d.ColorMap[0], MakeRGB(9, 8, 7));
  EXPECT_EQ(d.JPEG_MarkerList.Count(), 1);
}

TEST(TProgressRec, StandaloneRecordKeepsTheFirstReason) {
  TProgressRec rec;
  EXPECT_FALSE(rec.IsAborting());
  // The first reason is the cause and the second a consequence of it, so the second must not
  // replace it.
  rec.Abort("truncated LZW data");
  rec.Abort("short write");
  EXPECT_TRUE(rec.IsAborting());
  EXPECT_EQ(rec.AbortReason(), "truncated LZW data");
  bool flag = false;
  std::string reason;
  TProgressRec linked;
  // A linked record writes through these pointers, so flag and text must live at least as long as
  // the record is used.
  linked.Aborting = &flag;
  linked.Reason = &reason;
  linked.Abort("bad header");
  EXPECT_TRUE(flag);
  EXPECT_EQ(reason, "bad header");
}

TEST(ImageLimits, CheckImageSizeBeforeAllocating) {
  // The limit is 2^28 = 268435456 pixels, which is 16384 x 16384. It applies to the product, so a
  // 1 x 2^28 image passes. A zero side is allowed, a negative one is not. For the largest 64-bit
  // sides a plain product would overflow; the null reason there means that the text is not
  // compared.
  const struct {
    std::int64_t w, h;
    bool ok;
    const char* reason;
  } kCases[] = {
      {16384, 16384, true, ""},
      {16385, 16384, false, "image too large: 16385 x 16384"},
      {1, std::int64_t{1} << 28, true, ""},
      {2, std::int64_t{1} << 28, false, "image too large: 2 x 268435456"},
      {0, 1 << 30, true, ""},
      {-1, 5, false, "invalid image size: -1 x 5"},
      {INT64_MAX, INT64_MAX, false, nullptr},
  };
  for (const auto& c : kCases) {
    TProgressRec rec;
    EXPECT_EQ(CheckImageSize(c.w, c.h, rec), c.ok) << c.w << "x" << c.h;
    EXPECT_EQ(rec.IsAborting(), !c.ok);
    if (c.reason) {
      EXPECT_EQ(rec.AbortReason(), c.reason);
    }
  }
  SetMaxImagePixels(100);
  // 110 pixels are over the limit of 100, while exactly 100 are still allowed.
  EXPECT_FALSE(ImageSizeAllowed(11, 10));
  EXPECT_TRUE(ImageSizeAllowed(10, 10));
  // Zero brings the default back. The limit is global and would otherwise refuse ordinary images
  // in later tests.
  SetMaxImagePixels(0);
  EXPECT_EQ(MaxImagePixels(), kDefaultMaxImagePixels);
}

TEST(SaveParametersPageSet, OnlyTheCurrentTypesPageWhenThereIsOne) {
  // Value 2 on its own is dropped for a type without a page and joined by the type's bit where
  // there is one, as 32 for BMP. Next to 4 it is kept even for an unknown type, and 4 alone gains
  // nothing.
  EXPECT_EQ(SaveParametersPageSet(2, ftUnknown), 0);
  EXPECT_EQ(SaveParametersPageSet(2, ftICO), 0);
  EXPECT_EQ(SaveParametersPageSet(2, ftBMP), 2 | 32);
  EXPECT_EQ(SaveParametersPageSet(2, ftTGA), 2 | 256);
  EXPECT_EQ(SaveParametersPageSet(4, ftBMP), 4);
  EXPECT_EQ(SaveParametersPageSet(2 | 4, ftUnknown), 6);
}

// --- Marker and IPTC lists -----------------------------------------------------

TEST(IPTCInfoList, APP13RoundTripAndChangeMark) {
  TIPTCInfoList list;
  list.AddStringItem(2, 5, "Title");
  list.AddStringItem(2, 120, "A caption of odd length");
  EXPECT_TRUE(list.Changed());
  const auto block = list.SaveToAPP13();
  TIPTCInfoList back;
  ASSERT_TRUE(back.LoadFromAPP13(block.data(), block.size()));
  EXPECT_EQ(back, list);
  // Loading fills the list without marking it as changed; only edits do that. The JPEG save relies
  // on the difference to decide whether the marker needs rebuilding.
  EXPECT_FALSE(back.Changed());
  EXPECT_EQ(back.StringItem(1), "A caption of odd length");
  EXPECT_EQ(back.IndexOf(2, 120), 1);
  // Damaged blocks never read outside the data.
  for (std::size_t n = 0; n < block.size(); ++n) {
    TIPTCInfoList cut;
    // The return value is ignored, as a shortened block may still yield its first item. What
    // matters is that no more than the two real items appear.
    cut.LoadFromAPP13(block.data(), n);
    EXPECT_LE(cut.Count(), 2);
  }
  EXPECT_FALSE(back.LoadFromAPP13(nullptr, 0));
}

TEST_F(ImageIOTest, IPTCSurvivesALoadAndASaveOfTheSameJPEG) {
  // A stand-in JPEG codec that keeps markers: the reader adds an APP13
  // marker, the writer appends the marker list after the image.
  OverrideBuiltinCodec(
      ftJPEG,
      [](TStream& s, TBitmap& b, TIOParams& p, bool po, TProgressRec& r, const TReadContext& c) {
        test::FakeRead(s, b, p, po, r, c);
        std::uint32_t n = 0;
        // After the image come records of a 32-bit length and that many bytes. The loop ends at
        // the end of the stream or at a length outside 1 to 65535, and a record cut short is not
        // added.
        while (s.ReadU32LE(n) && n > 0 && n <= 65535) {
          std::vector<std::uint8_t> data(n);
          if (!s.ReadBuffer(data.data(), n)) break;
          p.JPEG_MarkerList.AddMarker(237, data.data(), n);
        }
      },
      [](TStream& s, const TBitmap& b, TIOParams& p, TProgressRec& r) {
        test::FakeWrite(s, b, p, r);
        for (int i = 0; i < p.JPEG_MarkerList.Count(); ++i) {
          s.WriteU32LE(static_cast<std::uint32_t>(p.JPEG_MarkerList.MarkerLength(i)));
          s.WriteBytes(p.JPEG_MarkerList.MarkerData(i));
        }
      });
  TIPTCInfoList iptc;
  iptc.AddStringItem(2, 80, "Author");
  const auto app13 = iptc.SaveToAPP13();
  // 237 is 0xED, the APP13 marker. It is added straight to the marker list, so the IPTC list
  // itself is still empty when the file is saved.
  io.Params().JPEG_MarkerList.AddMarker(237, app13.data(), app13.size());
  io.SaveToFile(Path("a.jpg"));
  ASSERT_FALSE(io.Aborting);
  io.Params().SetDefaultParams();
  io.LoadFromFile(Path("a.jpg"));
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  ASSERT_EQ(io.Params().IPTC_Info.Count(), 1);
  EXPECT_EQ(io.Params().IPTC_Info.StringItem(0), "Author");
  io.SaveToFile(Path("b.jpg"));
  // An IPTC list that was not edited leaves its marker as it was, so both files match byte for
  // byte.
  EXPECT_EQ(ReadFileBytes(Path("a.jpg")), ReadFileBytes(Path("b.jpg")));
  // Editing the list rebuilds the APP13 marker on the next save.
  io.Params().IPTC_Info.AddStringItem(2, 5, "New");
  io.SaveToFile(Path("c.jpg"));
  io.LoadFromFile(Path("c.jpg"));
  EXPECT_EQ(io.Params().IPTC_Info.Count(), 2);
  // The rebuilt marker takes the place of the old one; adding it would give two.
  EXPECT_EQ(io.Params().JPEG_MarkerList.Count(), 1);
  OverrideBuiltinCodec(ftJPEG, nullptr, nullptr);
}

// --- Background and metafiles --------------------------------------------------

class FakeMetafile : public TMetafilePlayer {
 public:
  // Takes the size from the first two numbers of the file. On failure the comma expression stores
  // the reason and then returns false. Reporting an enhanced metafile is what makes the type EMF
  // in the test.
  bool Load(TStream& s, int& w, int& h, bool& enhanced, std::string& reason) override {
    std::uint32_t a = 0, b = 0;
    if (!s.ReadU32LE(a) || !s.ReadU32LE(b)) return reason = "truncated metafile", false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    enhanced = true;
    return true;
  }
  // Records the size it was asked to draw and paints a single pixel, so the remaining pixels show
  // the background the caller prepared.
  void Draw(TBitmap& image, int width, int height) override {
    drawn[0] = width;
    drawn[1] = height;
    image.SetPixel(0, 0, RGB(1, 2, 3));
  }
  // Static because the io object makes and owns the player, which leaves the test no instance to
  // ask. It holds the values of the latest drawing.
  static inline int drawn[2];
};

TEST_F(ImageIOTest, MetafilesNeedAPlayerAndAreCappedAt2800Pixels) {
  const std::string name = Path("m.emf");
  {
    TFileStream f(name, TFileMode::fmCreate);
    // A size of 4000 x 1000 is scaled to the cap as 2800 x 700. The drawing gets that size, and
    // the bitmap is one pixel smaller each way: 2799 x 699.
    f.WriteU32LE(4000);
    f.WriteU32LE(1000);
  }
  MetafilePlayerFactory = nullptr;
  io.LoadFromFile(name);
  EXPECT_TRUE(io.Aborting);
  EXPECT_NE(io.AbortReason.find("metafile"), std::string::npos);
  MetafilePlayerFactory = []() -> std::unique_ptr<TMetafilePlayer> {
    return std::make_unique<FakeMetafile>();
  };
  doc.SetHostBackground(RGB(9, 9, 9));
  io.LoadFromFile(name);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_EQ(doc.Image().Width(), 2799);
  EXPECT_EQ(doc.Image().Height(), 699);
  EXPECT_EQ(FakeMetafile::drawn[0], 2800);
  EXPECT_EQ(FakeMetafile::drawn[1], 700);
  // The player touches only pixel (0,0), so this one shows that the image was filled with the
  // host's background before drawing.
  EXPECT_EQ(doc.Image().Pixel(1, 1), RGB(9, 9, 9));
  EXPECT_EQ(io.Params().FileType, ftEMF);
  EXPECT_EQ(io.Params().Width, 2799);
  // A height of -1 is worked out from the width: 400 * 1000 / 4000 = 100, again less one pixel in
  // the bitmap.
  io.LoadFromFileMetafile(name, 400, -1);
  EXPECT_EQ(doc.Image().Width(), 399);
  EXPECT_EQ(doc.Image().Height(), 99);
  io.LoadFromFileMetafile(name, 0, 50);  // a zero side does nothing
  EXPECT_EQ(doc.Image().Width(), 399);
  EXPECT_FALSE(io.Aborting);
  // The factory is global, so the fake must not stay behind for later tests.
  MetafilePlayerFactory = nullptr;
}

TEST(TImageIO, BackgroundFollowsTheAttachedHost) {
  TImageIO io;
  EXPECT_EQ(io.Background(), kBlack);
  // Stored in the io object itself, as no host is attached yet.
  io.SetBackground(RGB(1, 2, 3));
  TImageDocument doc;
  io.SetAttachedView(&doc);
  EXPECT_EQ(io.Background(), doc.HostBackground());
  // With a host attached the colour goes to the host, and the object's own value stays as it was.
  // That is why detaching brings back (1,2,3).
  io.SetBackground(RGB(4, 5, 6));
  EXPECT_EQ(doc.HostBackground(), RGB(4, 5, 6));
  io.SetAttachedView(nullptr);
  EXPECT_EQ(io.Background(), RGB(1, 2, 3));
  // A null bitmap does not detach a host.
  io.SetAttachedView(&doc);
  io.SetAttachedBitmap(nullptr);
  EXPECT_EQ(io.AttachedView(), &doc);
  // The host announces its end this way. The io object must drop its pointer, since here it is the
  // document that is destroyed first.
  io.HostDestroyed(&doc);
  EXPECT_EQ(io.AttachedBitmap(), nullptr);
}

}  // namespace
}  // namespace snapvane

namespace snapvane {
namespace {

// The same dispatch paths with the real format modules, once they are built.
class ImageIORealCodecs : public ImageIOTest {};

TEST_F(ImageIORealCodecs, JPEGNamedBmpIsRefusedByTheBMPReader) {
  if (!BuiltinReader(ftBMP)) GTEST_SKIP() << "BMP module not built";
  const std::string name = Path("photo.bmp");
  WriteFile(name, Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, 64));
  io.LoadFromFile(name);
  EXPECT_TRUE(io.Aborting);
  EXPECT_FALSE(io.AbortReason.empty());
}

TEST_F(ImageIORealCodecs, EveryWritableTypeRoundTripsThroughFileAndStream) {
  // A lossy type added to this list would fail the exact comparison further down, unless it gets
  // an exception as GIF has.
  const struct {
    TIOFileType type;
    const char* name;
  } kTypes[] = {{ftBMP, "r.bmp"}, {ftPNG, "r.png"}, {ftTIFF, "r.tif"}, {ftPCX, "r.pcx"},
                {ftTGA, "r.tga"}, {ftPXM, "r.ppm"}, {ftGIF, "r.gif"}};
  const TBitmap original = Gradient(9, 5);
  InstallLZWCodecs();
  for (const auto& t : kTypes) {
    if (!BuiltinReader(t.type) || !BuiltinWriter(t.type)) continue;
    // The GIF module needs both LZW functions in place; without them the type is passed over, not
    // failed.
    if (t.type == ftGIF && (!DefaultGIFLZWDecoder || !DefaultGIFLZWEncoder)) continue;
    SCOPED_TRACE(t.name);
    doc.Image() = original;
    // Resets what the previous type has left in the parameters, so each round trip starts alike.
    io.Params().SetDefaultParams();
    io.SaveToFile(Path(t.name));
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    EXPECT_EQ(FindFileFormat(Path(t.name), true), t.type);
    doc.Image() = TBitmap(1, 1);
    io.LoadFromFile(Path(t.name));
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    EXPECT_EQ(io.Params().FileType, t.type);
    // Exact except GIF, whose writer maps 24-bit images through the quantizer.
    auto same = [&] {
      // For GIF only the size is compared, as mapping to a palette may change colours.
      if (t.type == ftGIF)
        return doc.Image().Width() == original.Width() && doc.Image().Height() == original.Height();
      return doc.Image() == original;
    };
    EXPECT_TRUE(same());
    // The same through a stream, detected by content.
    TMemoryStream s;
    doc.Image() = original;
    io.SaveToStream(s, t.type);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    s.SetPosition(0);
    doc.Image() = TBitmap(1, 1);
    io.LoadFromStream(s);
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    EXPECT_EQ(io.Params().FileType, t.type);
    EXPECT_EQ(io.Params().FileName, "");
    EXPECT_TRUE(same());
  }
}

TEST_F(ImageIORealCodecs, TIFFBlockHeaderRoundTripWithTheRealCodec) {
  if (!BuiltinReader(ftTIFF) || !BuiltinWriter(ftTIFF)) GTEST_SKIP() << "TIFF module not built";
  io.StreamHeaders = true;
  TMemoryStream s;
  const TBitmap first = doc.Image();
  io.SaveToStream(s, ftTIFF);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  const std::int64_t end = s.Position();
  // Bytes that are no part of the block follow it, so a reader that runs to the end of the stream
  // is caught by the position check.
  s.WriteBuffer("tail", 4);
  s.SetPosition(0);
  io.LoadFromStream(s);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  // Offsets in a TIFF count from the start of its own data, which here lies 12 bytes into the
  // stream, so this needs a reader that allows for the block header.
  EXPECT_EQ(doc.Image(), first);
  // A TIFF reader jumps around in its data, so the position after the block has to be set from the
  // block length.
  EXPECT_EQ(s.Position(), end);
}

}  // namespace
}  // namespace snapvane
