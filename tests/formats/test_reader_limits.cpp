// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel limit and the caps on block reads, over every image reader: a
// file whose header claims more pixels than the limit is refused before
// anything is allocated (the reads run under an address-space limit, so an
// allocation sized by the header would fail instead), a block whose stated
// length runs far past the file is read only as far as the file goes, and
// the limit set by --max-pixels (SetMaxImagePixels) binds each reader.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/imageio.h"
#include "formats/limits.h"
#include "formats/lzwcodecs.h"
#include "imaging/imagehost.h"
#include "ppm_reference.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SNAPVANE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(SNAPVANE_TEST_ASAN)
// Under AddressSanitizer an allocation the address space cannot hold fails
// as in an ordinary build (the allocator answers null, the pixel allocator
// throws) instead of ending the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace snapvane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void PutLE16(Bytes& b, std::size_t p, std::uint32_t v) {
  b.at(p) = static_cast<std::uint8_t>(v);
  b.at(p + 1) = static_cast<std::uint8_t>(v >> 8);
}
void PutLE32(Bytes& b, std::size_t p, std::uint32_t v) {
  PutLE16(b, p, v & 0xFFFF);
  PutLE16(b, p + 2, v >> 16);
}
void PutBE16(Bytes& b, std::size_t p, std::uint32_t v) {
  b.at(p) = static_cast<std::uint8_t>(v >> 8);
  b.at(p + 1) = static_cast<std::uint8_t>(v);
}
void PutBE32(Bytes& b, std::size_t p, std::uint32_t v) {
  PutBE16(b, p, v >> 16);
  PutBE16(b, p + 2, v & 0xFFFF);
}
std::uint32_t LE16(const Bytes& b, std::size_t p) { return b.at(p) | (b.at(p + 1) << 8); }
std::uint32_t LE32(const Bytes& b, std::size_t p) { return LE16(b, p) | (LE16(b, p + 2) << 16); }

std::uint32_t CRC32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Sizes a header may claim: over the default limit in every format's own
// field width (16-bit fields included).
constexpr std::uint32_t kHugeSide = 60000;

// Puts the claimed size into a file our writer made (40 x 30).
using TClaim = std::function<void(Bytes&, std::uint32_t w, std::uint32_t h)>;

void ClaimBMP(Bytes& b, std::uint32_t w, std::uint32_t h) {
  PutLE32(b, 18, w);
  PutLE32(b, 22, h);
}
void ClaimPCX(Bytes& b, std::uint32_t w, std::uint32_t h) {
  PutLE16(b, 4, 0);
  PutLE16(b, 6, 0);
  PutLE16(b, 8, w - 1);
  PutLE16(b, 10, h - 1);
}
void ClaimTGA(Bytes& b, std::uint32_t w, std::uint32_t h) {
  PutLE16(b, 12, w);
  PutLE16(b, 14, h);
}
void ClaimGIF(Bytes& b, std::uint32_t w, std::uint32_t h) {
  PutLE16(b, 6, w);
  PutLE16(b, 8, h);
  std::size_t p = 13;
  if (b.at(10) & 0x80) p += 3u << ((b[10] & 7) + 1);
  while (b.at(p) == 0x21) {  // extensions: label, then sub-blocks
    p += 2;
    while (b.at(p) != 0) p += 1u + b[p];
    ++p;
  }
  ASSERT_EQ(b.at(p), 0x2C) << "no image descriptor";
  PutLE16(b, p + 1, 0);
  PutLE16(b, p + 3, 0);
  PutLE16(b, p + 5, w);
  PutLE16(b, p + 7, h);
}
void ClaimTIFF(Bytes& b, std::uint32_t w, std::uint32_t h) {
  ASSERT_EQ(b.at(0), 'I') << "our writer writes little-endian files";
  const std::size_t ifd = LE32(b, 4);
  const std::uint32_t n = LE16(b, ifd);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t tag = LE16(b, e);
    if (tag != 256 && tag != 257) continue;
    const std::uint32_t v = tag == 256 ? w : h;
    if (LE16(b, e + 2) == 3) {
      PutLE16(b, e + 8, v);
    } else {
      PutLE32(b, e + 8, v);
    }
  }
}
void ClaimPNG(Bytes& b, std::uint32_t w, std::uint32_t h) {
  PutBE32(b, 16, w);
  PutBE32(b, 20, h);
  PutBE32(b, 29, CRC32(b.data() + 12, 17));  // the IHDR check sum
}
void ClaimJPEG(Bytes& b, std::uint32_t w, std::uint32_t h) {
  for (std::size_t p = 2; p + 9 < b.size();) {
    ASSERT_EQ(b[p], 0xFF);
    const int marker = b[p + 1];
    if (marker >= 0xC0 && marker <= 0xC2) {
      PutBE16(b, p + 5, h);
      PutBE16(b, p + 7, w);
      return;
    }
    p += 2 + ((b[p + 2] << 8) | b[p + 3]);
  }
  FAIL() << "no frame header";
}
void ClaimPXM(Bytes& b, std::uint32_t w, std::uint32_t h) {
  const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  b.assign(head.begin(), head.end());
  b.resize(b.size() + 300, 0x55);
}

// An icon (type 1) or cursor (type 2) file of one 24-bit image made from
// our BMP writer's file: the directory, then the DIB with its height
// doubled for the mask, then the 1-bit mask.
Bytes IconFromBMP(const Bytes& bmp, int type) {
  const int w = static_cast<int>(LE32(bmp, 18)), h = static_cast<int>(LE32(bmp, 22));
  Bytes dib(bmp.begin() + 14, bmp.end());
  PutLE32(dib, 8, static_cast<std::uint32_t>(2 * h));
  PutLE32(dib, 20, 0);
  const std::size_t maskRow = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  dib.resize(dib.size() + maskRow * static_cast<std::size_t>(h), 0);
  Bytes ico(22, 0);
  PutLE16(ico, 2, static_cast<std::uint32_t>(type));
  PutLE16(ico, 4, 1);
  ico[6] = static_cast<std::uint8_t>(w);
  ico[7] = static_cast<std::uint8_t>(h);
  PutLE16(ico, 10, type == 1 ? 1 : 0);   // planes, or the hot spot's x
  PutLE16(ico, 12, type == 1 ? 24 : 0);  // bits, or the hot spot's y
  PutLE32(ico, 14, static_cast<std::uint32_t>(dib.size()));
  PutLE32(ico, 18, 22);
  ico.insert(ico.end(), dib.begin(), dib.end());
  return ico;
}
void ClaimICO(Bytes& b, std::uint32_t w, std::uint32_t h) {
  // Entry sizes of 0 (icons of 256 pixels and more) defer to the header.
  b.at(6) = 0;
  b.at(7) = 0;
  PutLE32(b, 22 + 4, w);
  PutLE32(b, 22 + 8, 2 * h);
}

struct TReaderCase {
  const char* name;
  const char* extension;  // the file's name decides the reader
  const char* writeAs;    // our writer's extension; null: made from the BMP
  int iconType;           // 1 icon, 2 cursor (made from the BMP)
  TClaim claim;
};

const TReaderCase kReaders[] = {
    {"BMP", ".bmp", ".bmp", 0, ClaimBMP},   {"PCX", ".pcx", ".pcx", 0, ClaimPCX},
    {"TGA", ".tga", ".tga", 0, ClaimTGA},   {"GIF", ".gif", ".gif", 0, ClaimGIF},
    {"TIFF", ".tif", ".tif", 0, ClaimTIFF}, {"PNG", ".png", ".png", 0, ClaimPNG},
    {"JPEG", ".jpg", ".jpg", 0, ClaimJPEG}, {"PXM", ".ppm", ".ppm", 0, ClaimPXM},
    {"ICO", ".ico", nullptr, 1, ClaimICO},  {"CUR", ".cur", nullptr, 2, ClaimICO},
};

// Lowers the soft address-space limit to what the process maps now plus
// headroom for the run's own work, for the scope of the object.
class TAddressSpaceLimit {
 public:
  explicit TAddressSpaceLimit(std::uint64_t headroom) {
    ::getrlimit(RLIMIT_AS, &m_old);
    std::uint64_t pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const std::uint64_t now = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    rlimit lowered = m_old;
    lowered.rlim_cur = now + headroom;
    if (m_old.rlim_max != RLIM_INFINITY && lowered.rlim_cur > m_old.rlim_max)
      lowered.rlim_cur = m_old.rlim_max;
    m_set = now > 0 && ::setrlimit(RLIMIT_AS, &lowered) == 0;
  }
  ~TAddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_old); }
  bool Set() const { return m_set; }

 private:
  rlimit m_old{};
  bool m_set = false;
};

class ReaderLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLZWCodecs();
    host.Image() = TBitmap(40, 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) host.Image().SetPixel(x, y, RGB(x * 6, y * 8, (x * y) & 0xFF));
    io.SetAttachedView(&host);
  }
  void TearDown() override {
    io.SetAttachedView(nullptr);
    SetMaxImagePixels(0);
  }
  // The 40 x 30 picture as a file of the case's format.
  Bytes Made(const TReaderCase& c) {
    const std::string file = scratch.path + "/made" + (c.writeAs ? c.writeAs : ".bmp");
    io.SaveToFile(file);
    EXPECT_FALSE(io.Aborting) << c.name << ": " << io.AbortReason;
    Bytes b = test::ReadBytes(file);
    return c.iconType ? IconFromBMP(b, c.iconType) : b;
  }
  // Loads bytes as a file named for the case; true when it was read.
  bool Load(const TReaderCase& c, const Bytes& bytes, const std::string& stem = "in") {
    const std::string file = scratch.path + "/" + stem + c.extension;
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    io.Params().SetDefaultParams();
    io.LoadFromFile(file);
    return !io.Aborting;
  }

  test::TScratchFolder scratch;
  TImageDocument host;
  TImageIO io;
};

TEST_F(ReaderLimits, EveryReaderHonoursTheLimitSetForTheRun) {
  for (const TReaderCase& c : kReaders) {
    SCOPED_TRACE(c.name);
    const Bytes file = Made(c);
    ASSERT_TRUE(Load(c, file)) << io.AbortReason;
    EXPECT_EQ(host.Image().Width(), 40);
    SetMaxImagePixels(40 * 30 - 1);
    EXPECT_FALSE(Load(c, file));
    EXPECT_NE(io.AbortReason.find("image too large: 40 x 30"), std::string::npos) << io.AbortReason;
    SetMaxImagePixels(40 * 30);
    EXPECT_TRUE(Load(c, file)) << "an image of exactly the limit is refused: " << io.AbortReason;
    SetMaxImagePixels(0);
  }
}

TEST_F(ReaderLimits, HeadersClaimingMoreThanTheLimitAreRefusedBeforeAllocating) {
  // What every case needs, made before the address space is cut down.
  std::vector<Bytes> claims;
  for (const TReaderCase& c : kReaders) {
    Bytes b = Made(c);
    c.claim(b, kHugeSide, kHugeSide);
    claims.push_back(std::move(b));
  }
  const TAddressSpaceLimit limit(std::uint64_t{512} << 20);
  ASSERT_TRUE(limit.Set()) << "could not lower the address-space limit";
  for (std::size_t i = 0; i < claims.size(); ++i) {
    SCOPED_TRACE(kReaders[i].name);
    EXPECT_FALSE(Load(kReaders[i], claims[i], "huge"));
    const std::string want =
        "image too large: " + std::to_string(kHugeSide) + " x " + std::to_string(kHugeSide);
    EXPECT_NE(io.AbortReason.find(want), std::string::npos) << io.AbortReason;
  }
}

TEST_F(ReaderLimits, AnImageWithinTheLimitThatMemoryCannotHoldIsOutOfMemory) {
  // 30000 x 30000 is allowed by the raised limit and fits every format's
  // fields, but its pixels do not fit the lowered address space: every
  // reader says so in the same words.
  constexpr std::uint32_t kSide = 30000;
  std::vector<Bytes> claims;
  for (const TReaderCase& c : kReaders) {
    Bytes b = Made(c);
    c.claim(b, kSide, kSide);
    if (std::string(c.name) == "PCX") PutLE16(b, 66, kSide);  // lines as long as the width
    claims.push_back(std::move(b));
  }
  SetMaxImagePixels(std::uint64_t{kSide} * kSide);
  const TAddressSpaceLimit limit(std::uint64_t{512} << 20);
  ASSERT_TRUE(limit.Set()) << "could not lower the address-space limit";
  for (std::size_t i = 0; i < claims.size(); ++i) {
    SCOPED_TRACE(kReaders[i].name);
    EXPECT_FALSE(Load(kReaders[i], claims[i], "big"));
    EXPECT_EQ(io.AbortReason, "out of memory");
    // The page's picture is whole: the size it has is the size it holds.
    const TBitmap& image = host.Image();
    ASSERT_EQ(image.ByteSize(), static_cast<std::size_t>(image.RowLength()) * image.Height());
  }
}

TEST_F(ReaderLimits, BlocksStatedFarBeyondTheFileAreReadOnlyAsFarAsTheFileGoes) {
  // A run-length BMP of 40 x 30 whose headers state 3 GB of file and of
  // pixel data, read from a file and from a stream (where the file header's
  // size is all there is to go by); an icon whose image states the same.
  // Each reads what is there: a read sized by the header would run out of
  // the address space.
  io.Params().BMP_Compression = bmpRLE;
  io.Params().BitsPerSample = 8;
  io.Params().SamplesPerPixel = 1;
  Bytes rle = Made(kReaders[0]);
  io.Params().SetDefaultParams();
  ASSERT_EQ(LE32(rle, 30), 1u) << "not run-length coded";
  PutLE32(rle, 2, 0xC0000000u);   // the file header's size
  PutLE32(rle, 34, 0xC0000000u);  // the information header's image size
  Bytes icon = Made(kReaders[8]);
  PutLE32(icon, 22 + 20, 0xC0000000u);
  PutLE32(icon, 14, 0xC0000000u);
  const TAddressSpaceLimit limit(std::uint64_t{512} << 20);
  ASSERT_TRUE(limit.Set()) << "could not lower the address-space limit";
  for (const auto& [c, bytes] : {std::pair{&kReaders[0], &rle}, std::pair{&kReaders[8], &icon}}) {
    SCOPED_TRACE(c->name);
    EXPECT_TRUE(Load(*c, *bytes)) << "from a file: " << io.AbortReason;
    TMemoryStream s(*bytes);
    io.Params().SetDefaultParams();
    io.LoadFromStream(s);
    EXPECT_FALSE(io.Aborting) << "from a stream: " << io.AbortReason;
  }
}

}  // namespace
}  // namespace snapvane
