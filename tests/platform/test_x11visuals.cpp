// SPDX-License-Identifier: GPL-3.0-or-later
// Root visuals other than the common ones, made up here: a screen record
// of our own whose root visual has the channel masks under test (channels
// under 8 bits in other layouts than exactly 5-6-5, channel orders
// reversed, channels wider than 8 bits), converted through the pixel
// formats of a real server. Every expected value is written out: an n-bit
// channel repeats its bits to fill 8 (0 stays 0, the largest value is 255).
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/x11/x11desktop.h"
#include "xtestclient.h"

namespace snapvane {
namespace {

using test::TXvfb;

// 8-bit values of every n-bit channel value.
const std::vector<int> kBits1 = {0, 255};
const std::vector<int> kBits2 = {0, 85, 170, 255};
const std::vector<int> kBits3 = {0, 36, 73, 109, 146, 182, 219, 255};
const std::vector<int> kBits4 = {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255};
const std::vector<int> kBits5 = {0,   8,   16,  24,  33,  41,  49,  57,  66,  74,  82,
                                 90,  99,  107, 115, 123, 132, 140, 148, 156, 165, 173,
                                 181, 189, 198, 206, 214, 222, 231, 239, 247, 255};
const std::vector<int> kBits6 = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,
                                 52,  56,  60,  65,  69,  73,  77,  81,  85,  89,  93,  97,  101,
                                 105, 109, 113, 117, 121, 125, 130, 134, 138, 142, 146, 150, 154,
                                 158, 162, 166, 170, 174, 178, 182, 186, 190, 195, 199, 203, 207,
                                 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};

// A screen record followed by one depth holding one visual, laid out the
// way the server's setup block lays them out.
struct TFakeScreen {
  xcb_screen_t screen{};
  xcb_depth_t depth{};
  xcb_visualtype_t visual{};
};
static_assert(sizeof(xcb_screen_t) % 4 == 0 && sizeof(xcb_depth_t) % 4 == 0);

int Shift(std::uint32_t mask) {
  int s = 0;
  while (!((mask >> s) & 1)) ++s;
  return s;
}

struct TVisualCase {
  const char* what;
  int depth;  // a depth the server has a pixmap format for
  std::uint32_t red, green, blue;
  // 8-bit values of each channel's raw values; null for channels wider
  // than 8 bits, which keep their top 8 bits.
  const std::vector<int>* r;
  const std::vector<int>* g;
  const std::vector<int>* b;
};

int ChannelValues(std::uint32_t mask) {
  int bits = 0;
  for (std::uint32_t m = mask >> Shift(mask); m & 1; m >>= 1) ++bits;
  return 1 << bits;
}

TEST(X11Visuals, UncommonTrueColourLayoutsConvertEveryChannelValue) {
  TXvfb server(64, 64, 24);
  ASSERT_TRUE(server.Running()) << "Xvfb did not start";
  xcb_connection_t* conn = xcb_connect(server.Name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(conn));
  const xcb_setup_t* setup = xcb_get_setup(conn);
  ASSERT_EQ(setup->image_byte_order, XCB_IMAGE_ORDER_LSB_FIRST);

  const TVisualCase cases[] = {
      {"4-4-4 in 16 bits", 16, 0x0F00, 0x00F0, 0x000F, &kBits4, &kBits4, &kBits4},
      {"5-6-5 with blue on top", 16, 0x001F, 0x07E0, 0xF800, &kBits5, &kBits6, &kBits5},
      {"5-5-5 with blue on top", 16, 0x001F, 0x03E0, 0x7C00, &kBits5, &kBits5, &kBits5},
      {"6-5-5", 16, 0xFC00, 0x03E0, 0x001F, &kBits6, &kBits5, &kBits5},
      {"3-3-2 in 8 bits", 8, 0xE0, 0x1C, 0x03, &kBits3, &kBits3, &kBits2},
      {"1-2-1 in 8 bits", 8, 0x08, 0x06, 0x01, &kBits1, &kBits2, &kBits1},
      {"8-8-8 with blue on top", 24, 0x0000FF, 0x00FF00, 0xFF0000, nullptr, nullptr, nullptr},
      {"10-10-10", 32, 0x3FF00000, 0x000FFC00, 0x000003FF, nullptr, nullptr, nullptr},
  };
  for (const TVisualCase& k : cases) {
    SCOPED_TRACE(k.what);
    TFakeScreen fake;
    fake.screen = *xcb_setup_roots_iterator(setup).data;
    fake.screen.root_depth = static_cast<std::uint8_t>(k.depth);
    fake.screen.root_visual = 0x4242;
    fake.screen.allowed_depths_len = 1;
    fake.depth.depth = static_cast<std::uint8_t>(k.depth);
    fake.depth.visuals_len = 1;
    fake.visual.visual_id = 0x4242;
    fake.visual._class = XCB_VISUAL_CLASS_TRUE_COLOR;
    fake.visual.red_mask = k.red;
    fake.visual.green_mask = k.green;
    fake.visual.blue_mask = k.blue;
    fake.visual.colormap_entries = 256;

    // Pixel x of row 0 holds channel values x, x + 1, x + 2 (wrapped);
    // row 1 the same backwards. Seven or more pixels, an odd count, so
    // rows need padding.
    const int nr = ChannelValues(k.red), ng = ChannelValues(k.green), nb = ChannelValues(k.blue);
    const int wide = std::max({nr, ng, nb});
    const int width = std::max(7, std::min(wide, 257)) | 1, height = 2;
    const int bpp = k.depth == 8 ? 8 : k.depth == 16 ? 16 : 32;
    const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
    std::vector<std::uint8_t> data(stride * height, 0xEE);
    auto value = [&](int n, int x, int y, int k2) {
      const int i = y == 0 ? x + k2 : width - 1 - x + k2;
      return n > 257 ? (i * 997 + 3 * k2) % n : i % n;  // wide channels: values spread over the range
    };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = static_cast<std::uint32_t>(value(nr, x, y, 0)) << Shift(k.red) |
                                static_cast<std::uint32_t>(value(ng, x, y, 1)) << Shift(k.green) |
                                static_cast<std::uint32_t>(value(nb, x, y, 2)) << Shift(k.blue);
        std::uint8_t* at = data.data() + stride * y + static_cast<std::size_t>(x) * (bpp / 8);
        for (int byte = 0; byte < bpp / 8; ++byte) at[byte] = static_cast<std::uint8_t>(p >> (8 * byte));
      }
    TBitmap out;
    ConvertZPixmap(conn, &fake.screen, width, height, data.data(), data.size(), out);
    ASSERT_EQ(out.Width(), width);
    ASSERT_EQ(out.Height(), height);
    auto expect = [](const std::vector<int>* table, int n, int v) {
      if (table) return (*table)[static_cast<std::size_t>(v)];
      int bits = 0;
      while ((1 << bits) < n) ++bits;
      return v >> (bits - 8);
    };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const TColor c = out.Pixel(x, y);
        ASSERT_EQ(GetRValue(c), expect(k.r, nr, value(nr, x, y, 0))) << "red of pixel " << x << "," << y;
        ASSERT_EQ(GetGValue(c), expect(k.g, ng, value(ng, x, y, 1))) << "green of pixel " << x << "," << y;
        ASSERT_EQ(GetBValue(c), expect(k.b, nb, value(nb, x, y, 2))) << "blue of pixel " << x << "," << y;
      }
  }
  xcb_disconnect(conn);
}

}  // namespace
}  // namespace snapvane
