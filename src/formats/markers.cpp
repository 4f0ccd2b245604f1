// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/markers.h"

#include <algorithm>
#include <cstring>

namespace snapvane {

// --- TMarkerList ----------------------------------------------------------------

int TMarkerList::IndexOf(std::uint8_t type) const {
  for (std::size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].type == type) return static_cast<int>(i);
  return -1;
}

int TMarkerList::AddMarker(std::uint8_t type, const void* data, std::size_t length) {
  m_entries.push_back({});
  SetMarker(Count() - 1, type, data, length);
  return Count() - 1;
}

void TMarkerList::SetMarker(int i, std::uint8_t type, const void* data, std::size_t length) {
  Entry& e = m_entries.at(i);
  length = std::min(length, kMaxMarkerData);
  const auto* p = static_cast<const std::uint8_t*>(data);
  e.type = type;
  e.data.assign(p, p + (p ? length : 0));
}

void TMarkerList::DeleteMarker(int i) {
  if (i < 0 || i >= Count()) return;
  m_entries.erase(m_entries.begin() + i);
}

// --- TIPTCInfoList --------------------------------------------------------------

std::string TIPTCInfoList::StringItem(int i) const {
  const auto& d = m_records.at(i).Data;
  return std::string(d.begin(), d.end());
}

int TIPTCInfoList::IndexOf(std::uint8_t record, std::uint8_t dataSet) const {
  for (std::size_t i = 0; i < m_records.size(); ++i)
    if (m_records[i].Record == record && m_records[i].DataSet == dataSet) return static_cast<int>(i);
  return -1;
}

void TIPTCInfoList::AddItem(std::uint8_t record, std::uint8_t dataSet, std::vector<std::uint8_t> data) {
  // A dataset length is 15 bits in the standard form.
  if (data.size() > 0x7FFF) data.resize(0x7FFF);
  m_records.push_back({record, dataSet, std::move(data)});
  m_changed = true;
}

void TIPTCInfoList::AddStringItem(std::uint8_t record, std::uint8_t dataSet, const std::string& text) {
  AddItem(record, dataSet, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void TIPTCInfoList::DeleteItem(int i) {
  if (i < 0 || i >= Count()) return;
  m_records.erase(m_records.begin() + i);
  m_changed = true;
}

void TIPTCInfoList::Clear() {
  m_records.clear();
  m_changed = false;
}

void TIPTCInfoList::Assign(const TIPTCInfoList& other) {
  m_records = other.m_records;
  m_changed = other.m_changed;
}

namespace {

constexpr char kPhotoshopSignature[] = "Photoshop 3.0";  // followed by a zero byte
constexpr std::uint16_t kIPTCResource = 0x0404;

std::uint32_t BE32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

bool TIPTCInfoList::LoadFromAPP13(const std::uint8_t* data, std::size_t length) {
  Clear();
  const std::size_t sigLen = sizeof(kPhotoshopSignature);  // includes the zero
  if (!data || length < sigLen || std::memcmp(data, kPhotoshopSignature, sigLen) != 0) return false;
  bool found = false;
  std::size_t pos = sigLen;
  // Resource block: "8BIM", id (16-bit BE), Pascal name padded to even
  // length, size (32-bit BE), data padded to even length.
  while (pos + 12 <= length) {
    if (std::memcmp(data + pos, "8BIM", 4) != 0) break;
    const std::uint16_t id = static_cast<std::uint16_t>((data[pos + 4] << 8) | data[pos + 5]);
    std::size_t p = pos + 6;
    std::size_t nameLen = data[p];
    std::size_t nameTotal = (nameLen + 2) & ~std::size_t{1};
    if (p + nameTotal + 4 > length) break;
    p += nameTotal;
    const std::uint32_t size = BE32(data + p);
    p += 4;
    if (size > length - p) break;
    if (id == kIPTCResource) {
      found = true;
      std::size_t q = p;
      const std::size_t end = p + size;
      while (q + 5 <= end && data[q] == 0x1C) {
        const std::uint8_t rec = data[q + 1], ds = data[q + 2];
        std::size_t len = static_cast<std::size_t>((data[q + 3] << 8) | data[q + 4]);
        q += 5;
        if (len & 0x8000) break;  // extended-length datasets are not used by JPEG writers
        if (len > end - q) break;
        m_records.push_back({rec, ds, std::vector<std::uint8_t>(data + q, data + q + len)});
        q += len;
      }
    }
    pos = p + size + (size & 1);
  }
  m_changed = false;
  return found;
}

std::vector<std::uint8_t> TIPTCInfoList::SaveToAPP13() const {
  std::vector<std::uint8_t> iptc;
  for (const auto& r : m_records) {
    iptc.push_back(0x1C);
    iptc.push_back(r.Record);
    iptc.push_back(r.DataSet);
    iptc.push_back(static_cast<std::uint8_t>(r.Data.size() >> 8));
    iptc.push_back(static_cast<std::uint8_t>(r.Data.size()));
    iptc.insert(iptc.end(), r.Data.begin(), r.Data.end());
  }
  // Signature with its zero, resource type, id 0x0404, empty name (two
  // zero bytes), the size in four bytes big-endian, the records, a pad byte
  // to an even length. Written into one reserved block byte by byte: GCC 12
  // at -O3 reports a false out-of-bounds copy (-Warray-bounds) for a range
  // inserted behind the exactly sized signature.
  const auto n = static_cast<std::uint32_t>(iptc.size());
  const std::uint8_t head[] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};  // id 0x0404, empty name
  const std::uint8_t size[] = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                               static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  std::vector<std::uint8_t> out;
  out.reserve(sizeof(kPhotoshopSignature) + sizeof(head) + sizeof(size) + iptc.size() + 1);
  for (const char c : kPhotoshopSignature) out.push_back(static_cast<std::uint8_t>(c));
  for (const std::uint8_t b : head) out.push_back(b);
  for (const std::uint8_t b : size) out.push_back(b);
  out.insert(out.end(), iptc.begin(), iptc.end());
  if (n & 1) out.push_back(0);
  return out;
}

}  // namespace snapvane
