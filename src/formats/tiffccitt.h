// SPDX-License-Identifier: GPL-3.0-or-later
// CCITT bilevel coding of TIFF pages: one-dimensional modified Huffman
// lines and two-dimensional lines against a reference line (Group 3 and
// Group 4 fax coding).
//
// Lines are 1-bit rows packed most significant bit first. Decoded lines use
// 1 for white and 0 for black; lines handed to the encoder use 0 for white
// and 1 for black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace snapvane {

class TCCITTDecoder {
 public:
  // lsbFirst: bits are taken least significant first within each byte
  // (FillOrder 2). Bits past the end of the data read as 0.
  TCCITTDecoder(const std::uint8_t* data, std::size_t size, bool lsbFirst);

  // One-dimensional line. An end-of-line code at the start is skipped;
  // elsewhere it ends the line (the rest takes the current colour).
  // False when the data was used up before the line.
  bool DecodeMHLine(std::uint8_t* line, int width);
  // Two-dimensional line against ref (1 = white). An end-of-line code met
  // inside the line ends it and is left for the next line.
  bool DecodeMRLine(std::uint8_t* line, const std::uint8_t* ref, int width);
  // Group 3 two-dimensional coding: an end-of-line code and a tag bit (1
  // one-dimensional, 0 two-dimensional) before each line.
  bool DecodeG3Line2D(std::uint8_t* line, const std::uint8_t* ref, int width);
  // The same against the line this decoder produced last (all white before
  // the first): no need to scan the reference line for its changes.
  bool DecodeMRLineNext(std::uint8_t* line, int width);
  bool DecodeG3Line2DNext(std::uint8_t* line, int width);
  // Moves to the next byte boundary (modified Huffman lines).
  void AlignToByte() { m_pos = (m_pos + 7) & ~std::uint64_t{7}; }
  bool AtEnd() const { return m_pos >= m_bits; }

 private:
  std::uint32_t Peek(int n) const;
  int Bit() {
    const int b = static_cast<int>(Peek(1));
    ++m_pos;
    return b;
  }
  void Skip(int n) { m_pos += static_cast<unsigned>(n); }
  // Length of an end-of-line code at the position (fill zeros included), 0 if none.
  int EOLLength() const;
  // A run of one colour (make-up codes then a terminating code); -1 on an
  // invalid code, -2 on an end-of-line code (not consumed).
  int ReadRun(bool white);
  // Decodes against the changes of ref, closed by the width three times.
  bool DecodeMR(std::uint8_t* line, const int* ref, int width);
  // Starts the changes of a line.
  void BeginLine(int width);
  // Records a change of the line being decoded in the form a line's bytes
  // would give: inside the line, a change and its undoing at the same place
  // dropped (changes arrive in order).
  void AddChange(int x, int width) {
    if (x >= width) return;
    int* const c = m_cur.data() + 1;  // after the -1 in front
    if (m_curCount && c[m_curCount - 1] == x)
      --m_curCount;
    else
      c[m_curCount++] = x;
  }
  // Renders the line and keeps its changes as the next reference.
  void FinishLine(std::uint8_t* line, int width);
  void Uncompressed(int& a0, bool& white, int width);

  // The data, most significant bit first, with zero padding after it.
  std::vector<std::uint8_t> m_data;
  std::uint64_t m_bits;
  std::uint64_t m_pos = 0;
  // Changes of a reference line given as bytes; of the line being decoded
  // (m_curCount of them) and of the line decoded last (closed by the width
  // three times). The last two start with a -1 in front of the changes.
  std::vector<int> m_refChanges, m_cur, m_prev;
  std::size_t m_curCount = 0;
  int m_prevWidth = -1;
};

// Bit writer of the encoders, most significant bit first.
class TCCITTEncoder {
 public:
  // The finished bytes (a partial last byte stays pending until Align).
  std::vector<std::uint8_t>& Bytes() {
    FlushWholeBytes();
    return m_bytes;
  }
  // length < 32.
  void PutBits(std::uint32_t code, int length) {
    // Pending bits collect in a 64-bit register and leave 32 at a time.
    m_acc = (m_acc << length) | (code & ((1u << length) - 1));
    m_count += length;
    if (m_count >= 32) {
      m_count -= 32;
      const std::uint32_t v = static_cast<std::uint32_t>(m_acc >> m_count);
      const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
      m_bytes.insert(m_bytes.end(), b, b + 4);
      m_acc &= (std::uint64_t{1} << m_count) - 1;
    }
  }
  // Pads the last byte with 0 bits.
  void Align();
  void PutEOL() { PutBits(1, 12); }
  // One-dimensional line (runs starting with white).
  void EncodeMHLine(const std::uint8_t* line, int width);
  // Two-dimensional line against ref (both 0 = white).
  void EncodeMRLine(const std::uint8_t* line, const std::uint8_t* ref, int width);
  // Moves finished bytes out (for a writer that streams rows).
  std::vector<std::uint8_t> TakeFullBytes();

 private:
  void FlushWholeBytes();
  void PutRun(int run, bool white);
  // Keeps the changes of the line just coded for the next line, whose
  // reference it usually is.
  void KeepLine(const std::uint8_t* line, int width);
  std::vector<std::uint8_t> m_bytes;
  std::uint64_t m_acc = 0;
  int m_count = 0;
  std::vector<int> m_cur, m_ref;
  // The line whose changes m_ref holds (-1 width: none).
  std::vector<std::uint8_t> m_refLine;
  int m_refWidth = -1;
};

}  // namespace snapvane
