// SPDX-License-Identifier: GPL-3.0-or-later
// Neural-network colour quantizer (NeuQuant, Anthony Dekker 1994), integer
// form: a one-dimensional self-organising map of n neurons learns from a
// sample of the image's pixels; the neurons, unbiased, are the palette, and
// a 256-entry index over their sorted green values speeds up lookups.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"

namespace snapvane {

// Sample factor: 1 visits every pixel, 30 about one in thirty. quality -1 is
// automatic: 1 below 2000 pixels, else Round((pixels - 2000) * 13 / 148000 +
// 2) clamped to 1..30; a quality q (0..100) gives Trunc((100 - q) / 100 * 29) + 1.
int NeuQuantSampleFactor(int width, int height, int quality);

// Pixel step of the learning walk: 499, else 491, 487 or 503, the first
// prime that does not divide the image's byte length (width * height * 3).
int NeuQuantPixelStep(int width, int height);

class TNeuQuant {
 public:
  // n neurons (1..256 as a palette; more are accepted), sample factor >= 1.
  TNeuQuant(int n, int sampleFactor);

  // Learns from a 24-bit image, then unbiases the network and builds the
  // green index. Must be called once before Palette() and Lookup().
  void Run(const TBitmap& image);

  // Palette entry i: the colour of neuron i (blue, green, red).
  const std::vector<TRGB24>& Palette() const { return m_palette; }
  // Palette index of the neuron nearest to (b, g, r) by |dg| + |db| + |dr|.
  int Lookup(int b, int g, int r) const;

  // For tests: run the contest as the plain per-neuron loop instead of four
  // neurons at a time (the results are the same).
  void SetReferenceContest(bool on) { m_referenceContest = on; }

  int SampleFactor() const { return m_sampleFactor; }
  // Number of samples the learning walk took (for tests).
  int SamplesTaken() const { return m_samples; }

 private:
  struct TNeuron {
    int b, g, r;
    int index;  // palette index once unbiased
  };
  void Learn(const TBitmap& image);
  int Contest(int b, int g, int r);
  int ContestReference(int b, int g, int r);
  void AlterSingle(int alpha, int i, int b, int g, int r);
  void AlterNeighbours(int rad, int i, int b, int g, int r);
  void Unbias();
  void BuildIndex();

  int m_n;
  int m_sampleFactor;
  int m_samples = 0;
  bool m_referenceContest = false;
  // While learning the network is kept channel by channel (x16), padded to
  // a multiple of four neurons with far-away colours that never win.
  int m_padded;
  std::vector<int> m_nb, m_ng, m_nr;
  std::vector<int> m_freq;
  std::vector<int> m_bias;
  // After unbiasing: the neurons sorted by green for the lookup.
  std::vector<TNeuron> m_net;
  std::vector<int> m_radPower;
  int m_greenIndex[256] = {};
  std::vector<TRGB24> m_palette;
};

}  // namespace snapvane
