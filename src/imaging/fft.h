// SPDX-License-Identifier: GPL-3.0-or-later
// Frequency-domain editing of the effects dialog: a square radix-2 Fourier
// transform of a picture (colour or grey), its log-magnitude spectrum,
// clearing a rectangle of coefficients and the inverse back to a picture;
// plus the computations of the FFT page (thumbnail, preview, apply).
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"

namespace snapvane {

// A rectangle of coefficients, both ends included.
struct TFftRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Largest coefficient storage one transform may allocate (bytes, all
// channels); a larger picture is refused with std::length_error.
constexpr std::uint64_t kMaxFftBytes = 4ull << 30;

// Smallest power of two not below the larger side (1 for a 1 x 1 picture,
// 0 for an empty one).
int FftSize(int width, int height);

// Tables of one transform size N (a power of two): the sine table, the
// bit-reversal permutation, the powers of two, the scale 1 / sqrt(N), and the
// twiddle factors of every butterfly stage taken from the sine table.
class TFftTables {
 public:
  explicit TFftTables(int n = 1);
  int N() const { return m_n; }
  int Log2() const { return static_cast<int>(m_powers.size()) - 1; }
  const std::vector<float>& Sine() const { return m_sine; }  // sin(2 pi k / N)
  const std::vector<std::int32_t>& BitReverse() const { return m_bitrev; }
  const std::vector<std::int32_t>& Powers() const { return m_powers; }  // 1, 2, .. N
  float Scale() const { return m_scale; }
  // Stage with half size m (1, 2, .. N/2): index m + j holds cos and sin of
  // pi j / m, j < m.
  const std::vector<float>& TwiddleCos() const { return m_twCos; }
  const std::vector<float>& TwiddleSin() const { return m_twSin; }
  // The twiddles per complex lane: index 2 (m + j) holds (cos, cos) and
  // (-s sin, s sin), s = -1 forward and +1 inverse.
  const std::vector<float>& PairCos() const { return m_pairCos; }
  const std::vector<float>& PairSin(bool inverse) const {
    return inverse ? m_pairSinInverse : m_pairSinForward;
  }

 private:
  int m_n = 1;
  float m_scale = 1;
  std::vector<float> m_sine, m_twCos, m_twSin, m_pairCos, m_pairSinForward, m_pairSinInverse;
  std::vector<std::int32_t> m_bitrev, m_powers;
};

// In-place 1-D transform of n = tables.N() values:
// X[k] = 1 / sqrt(N) * sum x[j] e^(s 2 pi i j k / N), s = -1 forward, +1 inverse.
void Transform1D(std::complex<float>* data, const TFftTables& tables, bool inverse);
// In-place 2-D transform of an N x N array (rows, then columns), row-major.
// parallel spreads rows and column strips over the cores (same result).
void Transform2D(std::complex<float>* data, const TFftTables& tables, bool inverse, bool parallel = true);

class TFtImage {
 public:
  enum TMode : int { ftColor = 1, ftGray = 2 };

  // Forward transform of a picture (24-bit, or any format converted first):
  // it is placed at the offsets inside a black N x N square; each channel
  // (red, green, blue, or the luminance in grey mode; any mode other than 2
  // is colour) is divided by its largest value (by 1 when that is below 1)
  // and every value with x + y odd negated, so the zero frequency lands in
  // the centre. An empty picture gives an empty transform (N = 0).
  void BuildTransform(const TBitmap& picture, int mode);
  // N x N 24-bit picture of the channels' log magnitudes ln(sqrt(|c|))
  // stretched to 0..255.
  void SpectrumPicture(TBitmap& target) const;
  // Columns x1..x2 and rows y1..y2, both included and cut to 0..N-1, become 0
  // in every channel.
  void ClearCoefficients(int x1, int y1, int x2, int y2);
  // Inverse transform, |re| stretched over the whole square so that its
  // largest value becomes 255 and its smallest 0, cropped to the picture's
  // size as a 24-bit picture. A channel whose values are all equal (up to
  // rounding) becomes 255, or 0 when they are all 0.
  void InverseToPicture(TBitmap& target) const;

  int Mode() const { return m_mode; }
  int Channels() const { return static_cast<int>(m_coeff.size()); }
  int N() const { return m_coeff.empty() ? 0 : m_tables.N(); }
  int OffsetX() const { return m_offsetX; }
  int OffsetY() const { return m_offsetY; }
  int PictureWidth() const { return m_width; }
  int PictureHeight() const { return m_height; }
  // N x N coefficients of a channel (0 red or luminance, 1 green, 2 blue),
  // row-major: element y * N + x.
  std::vector<std::complex<float>>& Coefficients(int channel) {
    return m_coeff[static_cast<std::size_t>(channel)];
  }
  const std::vector<std::complex<float>>& Coefficients(int channel) const {
    return m_coeff[static_cast<std::size_t>(channel)];
  }

 private:
  int m_mode = ftGray;
  int m_offsetX = 0, m_offsetY = 0, m_width = 0, m_height = 0;
  TFftTables m_tables;
  std::vector<std::vector<std::complex<float>>> m_coeff;
};

// --- The FFT page --------------------------------------------------------

// Side of the page's thumbnail.
constexpr int kFftThumbnailSize = 128;
// Thumbnail whose longer side is 128 pixels and the other in proportion
// (integer arithmetic, at least 1), each pixel the average of the source
// pixels it covers.
void MakeFftThumbnail(const TBitmap& source, TBitmap& thumbnail);
// Preview of the page: a copy of the thumbnail's transform, the selection's
// coefficients cleared when there is one, its spectrum and its inverse.
void FftPreview(const TFtImage& thumbnailTransform, const TFftRect* selection, TBitmap& spectrum,
                TBitmap& result);
// The page's OK step on the whole image: forward transform in the chosen
// mode; the selection (in a transform of side selectionN, 0 meaning this
// image's own N) scaled by N / selectionN, truncated, and cleared; the inverse
// replaces the image. Progress 50 after the forward transform, 100 at the end.
void FftApply(TBitmap& image, bool gray, const TFftRect* selection, int selectionN,
              const TProgressFn& progress = {});

}  // namespace snapvane
