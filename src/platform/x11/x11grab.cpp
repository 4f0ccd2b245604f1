// SPDX-License-Identifier: GPL-3.0-or-later
// Pixels of the root window: MIT-SHM when the server offers it,
// xcb_get_image otherwise, converted from the root's depth and visual.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/x11/x11desktop.h"

namespace snapvane {

// Blue, green, red of each little-endian 32-bit pixel. Each pixel goes
// as one 4-byte store whose fourth byte the next pixel overwrites; the
// last pixel goes byte by byte, so nothing is written past the row. A
// plain loop of this shape compiles to straight loads and stores (no
// temporaries on the stack) and keeps up with the memory.
void Pack32To24Plain(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, int width) {
  int x = 0;
  for (; x + 1 < width; ++x) {
    std::uint32_t p;
    std::memcpy(&p, in + 4 * static_cast<std::size_t>(x), 4);
    std::memcpy(out + 3 * static_cast<std::size_t>(x), &p, 4);
  }
  for (; x < width; ++x) {
    out[3 * x] = in[4 * x];
    out[3 * x + 1] = in[4 * x + 1];
    out[3 * x + 2] = in[4 * x + 2];
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step with one byte shuffle (SSSE3, which every x86-64
// processor of the last fifteen years has): 16 bytes in, 12 out, the
// store's last 4 bytes overwritten by the next step. The loop stops while
// a whole 16-byte store still fits in the row; the rest goes plainly.
static __attribute__((target("ssse3"))) void Pack32To24Shuffle(const std::uint8_t* __restrict in,
                                                               std::uint8_t* __restrict out, int width) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 6 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * static_cast<std::size_t>(x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * static_cast<std::size_t>(x)),
                     _mm_shuffle_epi8(v, order));
  }
  Pack32To24Plain(in + 4 * static_cast<std::size_t>(x), out + 3 * static_cast<std::size_t>(x), width - x);
}
#endif

void Pack32To24(const std::uint8_t* in, std::uint8_t* out, int width) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool shuffle = __builtin_cpu_supports("ssse3");
  if (shuffle) {
    Pack32To24Shuffle(in, out, width);
    return;
  }
#endif
  Pack32To24Plain(in, out, width);
}

namespace {

const xcb_visualtype_t* FindVisual(const xcb_screen_t* screen, xcb_visualid_t id) {
  for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == id) return v.data;
  return nullptr;
}

bool PixmapFormat(xcb_connection_t* conn, int depth, int& bpp, int& pad) {
  const xcb_setup_t* setup = xcb_get_setup(conn);
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == depth) {
      bpp = f.data->bits_per_pixel;
      pad = f.data->scanline_pad;
      return bpp > 0 && pad > 0;
    }
  return false;
}

std::size_t RowStride(int width, int bpp, int pad) {
  const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp);
  return (bits + static_cast<std::size_t>(pad) - 1) / static_cast<std::size_t>(pad) *
         static_cast<std::size_t>(pad) / 8;
}

// One pixel value of a ZPixmap row.
std::uint32_t FetchPixel(const std::uint8_t* row, int x, int bpp, bool lsbBytes, bool lsbBits) {
  switch (bpp) {
    case 1: {
      const int bit = x & 7;
      return (row[x >> 3] >> (lsbBits ? bit : 7 - bit)) & 1;
    }
    case 4: {
      const std::uint8_t b = row[x >> 1];
      return ((x & 1) == lsbBytes) ? (b >> 4) : (b & 0x0F);
    }
    case 8:
      return row[x];
    case 16: {
      const std::uint8_t* p = row + 2 * x;
      return lsbBytes ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
    }
    case 24: {
      const std::uint8_t* p = row + 3 * x;
      return lsbBytes ? (p[0] | (p[1] << 8) | (p[2] << 16)) : ((p[0] << 16) | (p[1] << 8) | p[2]);
    }
    case 32: {
      const std::uint8_t* p = row + 4 * x;
      return lsbBytes ? (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24))
                      : ((static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
    }
    default:
      return 0;
  }
}

// A colour channel of a TrueColor pixel widened to 8 bits by repeating its
// bits (31 of 5 bits gives 255), as the 15/16-bit formats of the buffer do.
struct TChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit TChannel(std::uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  int Value(std::uint32_t pixel) const {
    if (!bits) return 0;
    std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<int>(v >> (bits - 8));
    int out = 0, filled = 0;
    while (filled < 8) {
      const int take = std::min(bits, 8 - filled);
      out = (out << take) | static_cast<int>(v >> (bits - take));
      filled += take;
    }
    return out;
  }
};

std::vector<TColor> ReadColormap(xcb_connection_t* conn, xcb_colormap_t cmap, int entries) {
  entries = std::clamp(entries, 0, 256);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) pixels[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
  std::vector<TColor> palette(256, kBlack);
  xcb_query_colors_reply_t* r = xcb_query_colors_reply(
      conn, xcb_query_colors(conn, cmap, static_cast<std::uint32_t>(entries), pixels.data()), nullptr);
  if (!r) return palette;
  const xcb_rgb_t* rgb = xcb_query_colors_colors(r);
  const int n = std::min(entries, xcb_query_colors_colors_length(r));
  for (int i = 0; i < n; ++i)
    palette[static_cast<std::size_t>(i)] = RGB(rgb[i].red >> 8, rgb[i].green >> 8, rgb[i].blue >> 8);
  std::free(r);
  return palette;
}

// Converts ZPixmap rows of the root's depth and visual into a target of
// the display's own format, a band of rows at a time.
class TZPixmapConverter {
 public:
  // Learns the root's format for a target of width x height, which it
  // empties; Allocate sizes it. False when the root's visual or pixmap
  // format is unknown.
  bool Init(xcb_connection_t* conn, const xcb_screen_t* screen, int width, int height, TBitmap& target) {
    m_target = &target;
    m_width = width;
    m_height = height;
    target.SetSize(0, 0);
    const xcb_visualtype_t* visual = FindVisual(screen, screen->root_visual);
    if (!visual || !PixmapFormat(conn, screen->root_depth, m_bpp, m_pad) || width <= 0 || height <= 0)
      return false;
    m_stride = RowStride(width, m_bpp, m_pad);
    const xcb_setup_t* setup = xcb_get_setup(conn);
    m_lsbBytes = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    m_lsbBits = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
    TPixelFormat format = TPixelFormat::pf24bit;
    if (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR || visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) {
      const std::uint32_t r = visual->red_mask, g = visual->green_mask, b = visual->blue_mask;
      m_red = TChannel(r);
      m_green = TChannel(g);
      m_blue = TChannel(b);
      if (m_lsbBytes && m_bpp == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
        m_kind = TKind::Pack32;  // 24/32-bit roots become 24-bit pixels
      else if (m_lsbBytes && m_bpp == 16 && r == 0xF800 && g == 0x07E0 && b == 0x1F)
        m_kind = TKind::Copy, format = TPixelFormat::pf16bit;
      else if (m_lsbBytes && m_bpp == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x1F)
        m_kind = TKind::Copy, format = TPixelFormat::pf15bit;
      else
        m_kind = TKind::Masks;
    } else {
      // Palette visuals: the pixel values index the colormap.
      m_palette = ReadColormap(conn, screen->default_colormap, visual->colormap_entries);
      if (m_bpp == 8)
        m_kind = TKind::Copy, format = TPixelFormat::pf8bit;
      else
        m_kind = TKind::Colormap;
    }
    m_format = format;
    return true;
  }

  // Sizes the target in the display's format.
  void Allocate() {
    TBitmap& target = *m_target;
    target.SetPixelFormat(m_format);
    if (m_format == TPixelFormat::pf8bit) target.Palette() = m_palette;
    // Every pixel is written from the grab: black as the fill lets the
    // buffer skip its fill pass. The caller's fill colour stays.
    const TColor fill = target.FillColor();
    target.SetFillColor(kBlack);
    target.SetSize(m_width, m_height);
    target.SetFillColor(fill);
  }

  std::size_t Stride() const { return m_stride; }
  TPixelFormat Format() const { return m_format; }
  // Rows Allocate gives the target (from Init: the grab's height).
  void SetHeight(int height) { m_height = height; }

  // Rows y0 .. y0 + rows - 1 from data (rows x Stride() bytes).
  void Rows(const std::uint8_t* data, int y0, int rows) {
    TBitmap& target = *m_target;
    const int width = m_width;
    const std::size_t copyBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(m_bpp / 8);
    for (int i = 0; i < rows; ++i) {
      const std::uint8_t* row = data + m_stride * static_cast<std::size_t>(i);
      std::uint8_t* out = target.ScanLine(y0 + i);
      switch (m_kind) {
        case TKind::Pack32:
          Pack32To24(row, out, width);
          break;
        case TKind::Copy:
          std::memcpy(out, row, copyBytes);
          break;
        case TKind::Masks:
          for (int x = 0; x < width; ++x, out += 3) {
            const std::uint32_t p = FetchPixel(row, x, m_bpp, m_lsbBytes, m_lsbBits);
            out[0] = static_cast<std::uint8_t>(m_blue.Value(p));
            out[1] = static_cast<std::uint8_t>(m_green.Value(p));
            out[2] = static_cast<std::uint8_t>(m_red.Value(p));
          }
          break;
        case TKind::Colormap:
          for (int x = 0; x < width; ++x, out += 3) {
            const TColor c = m_palette[FetchPixel(row, x, m_bpp, m_lsbBytes, m_lsbBits) & 0xFF];
            out[0] = static_cast<std::uint8_t>(GetBValue(c));
            out[1] = static_cast<std::uint8_t>(GetGValue(c));
            out[2] = static_cast<std::uint8_t>(GetRValue(c));
          }
          break;
      }
    }
  }

 private:
  enum class TKind { Pack32, Copy, Masks, Colormap };
  TBitmap* m_target = nullptr;
  TPixelFormat m_format = TPixelFormat::pf24bit;
  int m_width = 0;
  int m_height = 0;
  int m_bpp = 0;
  int m_pad = 0;
  std::size_t m_stride = 0;
  bool m_lsbBytes = true;
  bool m_lsbBits = true;
  TKind m_kind = TKind::Copy;
  TChannel m_red{0}, m_green{0}, m_blue{0};
  std::vector<TColor> m_palette;
};

}  // namespace

void ConvertZPixmap(xcb_connection_t* conn, const xcb_screen_t* screen, int width, int height,
                    const std::uint8_t* data, std::size_t dataSize, TBitmap& target) {
  TZPixmapConverter converter;
  if (!converter.Init(conn, screen, width, height, target)) return;
  if (dataSize < converter.Stride() * static_cast<std::size_t>(height)) return;
  converter.Allocate();
  converter.Rows(data, 0, height);
}

bool TX11Desktop::ShmAvailable() {
  if (m_shmState == 0) {
    m_shmState = -1;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_conn, &xcb_shm_id);
    if (ext && ext->present) {
      xcb_shm_query_version_reply_t* v =
          xcb_shm_query_version_reply(m_conn, xcb_shm_query_version(m_conn), nullptr);
      if (v) m_shmState = 1;
      std::free(v);
    }
  }
  return m_shmState == 1;
}

void TX11Desktop::ReleaseShm() {
  if (m_shmAddr) {
    xcb_shm_detach(m_conn, m_shmSeg);
    xcb_flush(m_conn);
    shmdt(m_shmAddr);
  }
  m_shmAddr = nullptr;
  m_shmSize = 0;
  m_shmId = -1;
}

namespace {

// Rows of a band: about 128 KiB of the server's pixels.
int ShmBandRows(std::size_t stride, int height) {
  return static_cast<int>(std::clamp<std::size_t>((1u << 17) / std::max<std::size_t>(stride, 1), 1,
                                                  static_cast<std::size_t>(std::max(height, 1))));
}

constexpr int kShmSlots = 4;

}  // namespace

bool TX11Desktop::ShmBands(const TDesktopRect& r, std::size_t stride, int bandRows,
                           const std::function<void()>& meanwhile,
                           const std::function<bool(int y, int rows, const std::uint8_t* data)>& band) {
  // The picture comes in bands of about 128 KiB into a ring of four slots
  // of one small segment: the server fills the next bands while we convert
  // this one, the pages of the segment are reused, not faulted in anew (a
  // fresh page costs more than copying it), and the ring stays in the
  // processor's cache between the server's copy and our conversion.
  const std::size_t slotBytes = stride * static_cast<std::size_t>(bandRows);
  const std::size_t need = slotBytes * kShmSlots;
  if (need > m_shmSize) {
    ReleaseShm();
    // Whole megabytes, so small changes of size reuse the segment.
    const std::size_t size = (need + (1u << 20) - 1) & ~static_cast<std::size_t>((1u << 20) - 1);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    const std::uint32_t seg = xcb_generate_id(m_conn);
    xcb_generic_error_t* err =
        xcb_request_check(m_conn, xcb_shm_attach_checked(m_conn, seg, static_cast<std::uint32_t>(id), 0));
    // The server has attached (or refused): the segment can be marked for
    // removal now, so it goes away with the last detach even if we crash.
    shmctl(id, IPC_RMID, nullptr);
    if (err) {
      std::free(err);
      shmdt(addr);
      return false;
    }
    m_shmId = id;
    m_shmSeg = seg;
    m_shmAddr = static_cast<std::uint8_t*>(addr);
    m_shmSize = size;
  }
  const int bands = (r.Height() + bandRows - 1) / bandRows;
  std::vector<xcb_shm_get_image_cookie_t> cookies(static_cast<std::size_t>(bands));
  auto request = [&](int i) {
    const int y = i * bandRows, rows = std::min(bandRows, r.Height() - y);
    cookies[static_cast<std::size_t>(i)] =
        xcb_shm_get_image(m_conn, m_root, static_cast<std::int16_t>(r.left),
                          static_cast<std::int16_t>(r.top + y), static_cast<std::uint16_t>(r.Width()),
                          static_cast<std::uint16_t>(rows), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_shmSeg,
                          static_cast<std::uint32_t>(slotBytes * static_cast<std::size_t>(i % kShmSlots)));
  };
  int requested = 0;
  for (; requested < std::min(bands, kShmSlots); ++requested) request(requested);
  // The server fills the first slots while the caller gets ready (the
  // buffer's pages are allocated).
  xcb_flush(m_conn);
  try {
    meanwhile();
  } catch (...) {
    for (int i = 0; i < requested; ++i)
      xcb_discard_reply(m_conn, cookies[static_cast<std::size_t>(i)].sequence);
    throw;
  }
  bool ok = true;
  for (int i = 0; i < requested; ++i) {
    xcb_generic_error_t* err = nullptr;
    xcb_shm_get_image_reply_t* reply =
        xcb_shm_get_image_reply(m_conn, cookies[static_cast<std::size_t>(i)], &err);
    const int y = i * bandRows, rows = std::min(bandRows, r.Height() - y);
    if (!reply || reply->size < stride * static_cast<std::size_t>(rows)) ok = false;
    std::free(reply);
    std::free(err);
    // Replies of bands already asked for must still be collected.
    if (ok) ok = band(y, rows, m_shmAddr + slotBytes * static_cast<std::size_t>(i % kShmSlots));
    if (ok && requested < bands) request(requested++);
  }
  return ok;
}

bool TX11Desktop::GrabShm(const TDesktopRect& r, TBitmap& target) {
  TZPixmapConverter converter;
  if (!converter.Init(m_conn, m_screen, r.Width(), r.Height(), target)) return false;
  const std::size_t stride = converter.Stride();
  const bool ok = ShmBands(
      r, stride, ShmBandRows(stride, r.Height()), [&] { converter.Allocate(); },
      [&](int y, int rows, const std::uint8_t* data) {
        converter.Rows(data, y, rows);
        return true;
      });
  if (!ok) target.SetSize(0, 0);
  return ok && !target.Empty();
}

bool TX11Desktop::GrabRectBands(const TDesktopRect& r, const TBandSink& sink) {
  if (r.Width() <= 0 || r.Height() <= 0) return true;
  const TDesktopRect desk = DesktopRect();
  const bool inside =
      r.left >= desk.left && r.top >= desk.top && r.right <= desk.right && r.bottom <= desk.bottom;
  if (inside && m_useShm && ShmAvailable()) {
    // One band of rows, reused: the picture is never held whole.
    TBitmap band;
    TZPixmapConverter converter;
    if (converter.Init(m_conn, m_screen, r.Width(), r.Height(), band) &&
        converter.Format() == TPixelFormat::pf24bit) {
      const std::size_t stride = converter.Stride();
      const int bandRows = ShmBandRows(stride, r.Height());
      converter.SetHeight(bandRows);
      bool delivered = false, refused = false;
      const bool ok = ShmBands(
          r, stride, bandRows, [&] { converter.Allocate(); },
          [&](int y, int rows, const std::uint8_t* data) {
            converter.Rows(data, 0, rows);
            delivered = true;
            refused = !sink(y, rows, band);
            return !refused;
          });
      if (ok || delivered || refused) return ok;
      m_shmState = -1;  // the server refused before the first band: do not try again
    }
  }
  return TDesktop::GrabRectBands(r, sink);
}

bool TX11Desktop::GrabPlain(const TDesktopRect& r, TBitmap& target) {
  xcb_get_image_reply_t* reply = xcb_get_image_reply(
      m_conn,
      xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<std::int16_t>(r.left),
                    static_cast<std::int16_t>(r.top), static_cast<std::uint16_t>(r.Width()),
                    static_cast<std::uint16_t>(r.Height()), ~0u),
      nullptr);
  if (!reply) return false;
  ConvertZPixmap(m_conn, m_screen, r.Width(), r.Height(), xcb_get_image_data(reply),
                 static_cast<std::size_t>(xcb_get_image_data_length(reply)), target);
  std::free(reply);
  return !target.Empty();
}

bool TX11Desktop::GrabRect(const TDesktopRect& r, TBitmap& target) {
  target.SetSize(0, 0);
  if (r.Width() <= 0 || r.Height() <= 0) return true;
  if (r.Width() > 32767 || r.Height() > 32767) return false;
  const TDesktopRect desk = DesktopRect();
  const TDesktopRect in{std::max(r.left, desk.left), std::max(r.top, desk.top), std::min(r.right, desk.right),
                        std::min(r.bottom, desk.bottom)};
  TBitmap part;
  TBitmap& dest = (in == r) ? target : part;
  if (in.Width() > 0 && in.Height() > 0) {
    bool ok = false;
    if (m_useShm && ShmAvailable()) {
      ok = GrabShm(in, dest);
      if (!ok) m_shmState = -1;  // the server refused: do not try again
    }
    if (!ok) ok = GrabPlain(in, dest);
    if (!ok) return false;
    if (&dest == &target) return true;
  }
  // Partly or wholly off the desktop: black around what could be read.
  target.SetPixelFormat(part.Empty() ? TPixelFormat::pf24bit : part.PixelFormat());
  if (!part.Empty()) target.Palette() = part.Palette();
  target.SetFillColor(kBlack);
  target.SetSize(r.Width(), r.Height());
  target.Fill(kBlack);
  if (!part.Empty()) target.Draw(in.left - r.left, in.top - r.top, part);
  return true;
}

}  // namespace snapvane
