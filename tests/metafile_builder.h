// SPDX-License-Identifier: GPL-3.0-or-later
// Small WMF and EMF files built record by record for the metafile tests.
// Every field is written in the order the formats lay them out; the
// comments name them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace snapvane::test {

inline void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}
inline void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// EMF: a header record, the records added, an end record.
class TEmfBuilder {
 public:
  // A record of 32-bit parameters.
  TEmfBuilder& Rec(std::uint32_t type, std::initializer_list<std::int32_t> params) {
    std::vector<std::uint8_t> bytes;
    for (std::int32_t p : params) Put32(bytes, static_cast<std::uint32_t>(p));
    return Raw(type, bytes);
  }
  // A record with its parameter bytes as given (padded to 4 bytes).
  TEmfBuilder& Raw(std::uint32_t type, std::vector<std::uint8_t> params) {
    while (params.size() % 4) params.push_back(0);
    Put32(m_body, type);
    Put32(m_body, static_cast<std::uint32_t>(8 + params.size()));
    m_body.insert(m_body.end(), params.begin(), params.end());
    ++m_records;
    return *this;
  }
  // bounds in device pixels (inclusive), frame in 0.01 mm, the reference
  // device in pixels and millimetres. declaredRecords < 0: the true count.
  std::vector<std::uint8_t> Build(std::int32_t bl, std::int32_t bt, std::int32_t br, std::int32_t bb,
                                  std::int32_t fl, std::int32_t ft, std::int32_t fr, std::int32_t fb,
                                  std::int32_t devCx = 1024, std::int32_t devCy = 768,
                                  std::int32_t mmCx = 271, std::int32_t mmCy = 203,
                                  std::int64_t declaredRecords = -1, bool withEnd = true) {
    std::vector<std::uint8_t> body = m_body;
    std::uint32_t records = m_records + 1;
    if (withEnd) {
      Put32(body, 14);  // EMR_EOF: nPalEntries, offPalEntries, nSizeLast
      Put32(body, 20);
      Put32(body, 0);
      Put32(body, 16);
      Put32(body, 20);
      ++records;
    }
    std::vector<std::uint8_t> v;
    Put32(v, 1);   // EMR_HEADER
    Put32(v, 88);  // record size
    for (std::int32_t x : {bl, bt, br, bb, fl, ft, fr, fb}) Put32(v, static_cast<std::uint32_t>(x));
    Put32(v, 0x464D4520);                                    // " EMF"
    Put32(v, 0x10000);                                       // version
    Put32(v, static_cast<std::uint32_t>(88 + body.size()));  // bytes
    Put32(v, static_cast<std::uint32_t>(declaredRecords < 0 ? records : declaredRecords));
    Put16(v, 16);  // handles
    Put16(v, 0);   // reserved
    Put32(v, 0);   // description length
    Put32(v, 0);   // description offset
    Put32(v, 0);   // palette entries
    Put32(v, static_cast<std::uint32_t>(devCx));
    Put32(v, static_cast<std::uint32_t>(devCy));
    Put32(v, static_cast<std::uint32_t>(mmCx));
    Put32(v, static_cast<std::uint32_t>(mmCy));
    v.insert(v.end(), body.begin(), body.end());
    return v;
  }
  // A picture of w x h pixels on a 96-dpi reference device (1 mm = 96/25.4
  // pixels): frame and bounds agree.
  std::vector<std::uint8_t> BuildPixels(int w, int h) {
    // The frame in 0.01 mm of w pixels at 96 dpi, rounded.
    auto mm100 = [](int px) { return static_cast<std::int32_t>((px * 2540LL + 48) / 96); };
    return Build(0, 0, w - 1, h - 1, 0, 0, mm100(w), mm100(h), 960, 960, 254, 254);
  }

 private:
  std::vector<std::uint8_t> m_body;
  std::uint32_t m_records = 0;
};

// WMF: an optional placeable header, the standard header, records, end.
class TWmfBuilder {
 public:
  TWmfBuilder& Rec(std::uint16_t function, std::initializer_list<std::int16_t> params) {
    return Rec(function, std::vector<std::int16_t>(params));
  }
  TWmfBuilder& Rec(std::uint16_t function, const std::vector<std::int16_t>& params) {
    Put32(m_body, static_cast<std::uint32_t>(3 + params.size()));  // size in 16-bit words
    Put16(m_body, function);
    for (std::int16_t p : params) Put16(m_body, static_cast<std::uint16_t>(p));
    return *this;
  }
  // A record whose size field says words (whatever follows).
  TWmfBuilder& RawSize(std::uint32_t words, std::uint16_t function) {
    Put32(m_body, words);
    Put16(m_body, function);
    return *this;
  }
  std::vector<std::uint8_t> Build(bool placeable, std::int16_t left = 0, std::int16_t top = 0,
                                  std::int16_t right = 0, std::int16_t bottom = 0, std::uint16_t inch = 1440,
                                  bool badChecksum = false, std::uint16_t objects = 8) {
    std::vector<std::uint8_t> v;
    if (placeable) {
      Put32(v, 0x9AC6CDD7);  // key
      Put16(v, 0);           // handle
      Put16(v, static_cast<std::uint16_t>(left));
      Put16(v, static_cast<std::uint16_t>(top));
      Put16(v, static_cast<std::uint16_t>(right));
      Put16(v, static_cast<std::uint16_t>(bottom));
      Put16(v, inch);
      Put32(v, 0);  // reserved
      std::uint16_t sum = 0;
      for (int i = 0; i < 10; ++i) sum ^= static_cast<std::uint16_t>(v[2 * i] | (v[2 * i + 1] << 8));
      Put16(v, badChecksum ? static_cast<std::uint16_t>(sum ^ 0x5A5A) : sum);
    }
    std::vector<std::uint8_t> body = m_body;
    Put32(body, 3);  // end record
    Put16(body, 0);
    Put16(v, 1);                                                   // type: in memory
    Put16(v, 9);                                                   // header size in words
    Put16(v, 0x0300);                                              // version
    Put32(v, static_cast<std::uint32_t>((18 + body.size()) / 2));  // size in words
    Put16(v, objects);
    Put32(v, 16);  // largest record
    Put16(v, 0);   // unused
    v.insert(v.end(), body.begin(), body.end());
    return v;
  }

 private:
  std::vector<std::uint8_t> m_body;
};

}  // namespace snapvane::test
