// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tiffifd.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace snapvane {

namespace {

// Reads and writes TIFF directories, the tables of tagged fields that describe each page. For
// reading, the header gives the byte order and first offset, the chain walk fills one TIFD with
// raw entries, and the typed getters fetch values from the stream only when asked. For writing,
// long values go to the output at once while their entries gather in m_entries; WriteDirectory
// then emits the table, and WriteHeader needs the offset it returns.
constexpr int kEntryBytes = 12;
// Longest chain walked: files with more pages are read as if they ended.
constexpr int kMaxPages = 65536;

int TypeSize(int type) {
  return type == kFieldSHORT ? 2 : type == kFieldLONG ? 4 : type == kFieldRATIONAL ? 8 : 1;
}

bool U16Of(TByteCursor& c, bool big, std::uint16_t& v) { return big ? c.U16BE(v) : c.U16LE(v); }
bool U32Of(TByteCursor& c, bool big, std::uint32_t& v) { return big ? c.U32BE(v) : c.U32LE(v); }

// The entries of one directory (read only when wanted) and the next
// directory's offset. False once the directory runs out of file.
bool ReadEntries(TStream& stream, bool big, std::uint16_t entries, bool wanted, TIFD& page,
                 std::uint32_t& next) {
  std::vector<std::uint8_t> block;
  ReadCappedBlock(stream, std::int64_t{entries} * kEntryBytes + 4, block);
  TByteCursor c(block.data(), block.size());
  if (!wanted) {
    c.Skip(static_cast<std::size_t>(entries) * kEntryBytes);
  } else {
    for (int i = 0; i < entries; ++i) {
      // A directory cut short keeps the entries read so far, and its page still counts in
      // ReadTIFFChain.
      if (c.Remaining() < kEntryBytes) return false;
      std::uint16_t tag = 0;
      TIFDEntry e;
      U16Of(c, big, tag);
      U16Of(c, big, e.Type);
      U32Of(c, big, e.Count);
      // Kept in file byte order, since only type and count tell whether these four bytes are the
      // value or an offset; Bytes decides later.
      c.Bytes(e.Value, 4);
      page.Add(tag, e);
    }
  }
  return U32Of(c, big, next);
}

}  // namespace

bool ReadTIFFHeader(TStream& stream, TTIFFHeader& header) {
  std::uint8_t head[8];
  if (stream.Read(head, 8) != 8) return false;
  const bool intel = head[0] == 'I' && head[1] == 'I', motorola = head[0] == 'M' && head[1] == 'M';
  if (!intel && !motorola) return false;
  header.BigEndian = motorola;
  TByteCursor c(head + 4, 4);
  return U32Of(c, motorola, header.FirstIFD);
}

// Walks on after the wanted page because the result is the number of pages. Offsets are relative
// to start. A repeated offset ends the walk: a chain 8, 200, 8 gives 2 pages. page decodes the
// entry count with its own byte order, so it must be set up with the header's.
int ReadTIFFChain(TStream& stream, std::int64_t start, const TTIFFHeader& header, int index, TIFD& page,
                  bool& found) {
  found = false;
  int pages = 0;
  std::set<std::uint32_t> seen;
  std::uint32_t offset = header.FirstIFD;
  while (offset != 0 && !seen.count(offset) && pages < kMaxPages) {
    seen.insert(offset);
    stream.SetPosition(start + offset);
    std::uint8_t countBytes[2];
    if (stream.Read(countBytes, 2) != 2) break;
    const bool wanted = pages == index;
    if (wanted) found = true;
    ++pages;
    if (!ReadEntries(stream, header.BigEndian, page.U16(countBytes), wanted, page, offset)) break;
  }
  return pages;
}

std::uint16_t TIFD::U16(const std::uint8_t* p) const {
  return m_big ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : GetU16LE(p);
}

std::uint32_t TIFD::U32(const std::uint8_t* p) const {
  return m_big ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
               : GetU32LE(p);
}

std::vector<std::uint8_t> TIFD::Bytes(const TIFDEntry& e) {
  // The 64-bit product cannot overflow. Two SHORTs make 4 bytes and sit in the entry itself; three
  // make 6, so the entry holds their offset. Short values are left-justified, so the first n bytes
  // are right in either byte order.
  const std::uint64_t n = static_cast<std::uint64_t>(e.Count) * static_cast<std::uint64_t>(TypeSize(e.Type));
  if (n <= 4) return std::vector<std::uint8_t>(e.Value, e.Value + n);
  const std::int64_t at = m_start + U32(e.Value);
  // Checked before allocating, so a huge count in a damaged file yields an empty result. An offset
  // past the end clamps to 0 bytes left.
  if (n > static_cast<std::uint64_t>(std::max<std::int64_t>(0, m_stream.Size() - at))) return {};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
  m_stream.SetPosition(at);
  out.resize(m_stream.Read(out.data(), out.size()));
  return out;
}

std::vector<std::uint32_t> TIFD::Numbers(TTIFFTag tag) {
  const auto it = m_entries.find(tag);
  if (it == m_entries.end()) return {};
  const std::vector<std::uint8_t> bytes = Bytes(it->second);
  TByteCursor c(bytes.data(), bytes.size());
  std::vector<std::uint32_t> out;
  if (it->second.Type == kFieldSHORT) {
    for (std::uint16_t v; U16Of(c, m_big, v);) out.push_back(v);
  } else {
    for (std::uint32_t v; U32Of(c, m_big, v);) out.push_back(v);
  }
  return out;
}

// The default also covers a field that is present but whose data could not be read.
std::uint32_t TIFD::Number(TTIFFTag tag, std::uint32_t def) {
  const std::vector<std::uint32_t> v = Numbers(tag);
  return v.empty() ? def : v[0];
}

double TIFD::Rational(TTIFFTag tag) {
  const auto it = m_entries.find(tag);
  if (it == m_entries.end()) return 0;
  const std::vector<std::uint8_t> bytes = Bytes(it->second);
  TByteCursor c(bytes.data(), bytes.size());
  std::uint32_t num = 0, den = 0;
  if (!U32Of(c, m_big, num) || !U32Of(c, m_big, den)) return 0;
  // A zero denominator counts as 1, so 300/0 reads as 300.
  return static_cast<double>(num) / (den == 0 ? 1 : den);
}

std::string TIFD::Text(TTIFFTag tag) {
  const auto it = m_entries.find(tag);
  if (it == m_entries.end()) return {};
  const std::vector<std::uint8_t> bytes = Bytes(it->second);
  std::string s(bytes.begin(), bytes.end());
  const std::size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return s;
}

// Entries stay in call order, and TIFF wants them sorted by tag, so callers must add tags in
// ascending order.
void TIFDWriter::Entry(TTIFFTag tag, TTIFFFieldType type, std::uint32_t count,
                       const std::vector<std::uint8_t>& bytes) {
  std::uint8_t e[kEntryBytes] = {};
  PutU16LE(e, tag);
  PutU16LE(e + 2, type);
  PutU32LE(e + 4, count);
  if (bytes.size() <= 4) {
    std::memcpy(e + 8, bytes.data(), bytes.size());
  } else {
    // The offset has to be taken before Put moves the output position.
    PutU32LE(e + 8, Here());
    Put(bytes.data(), bytes.size());
  }
  m_entries.insert(m_entries.end(), e, e + kEntryBytes);
  ++m_count;
}

void TIFDWriter::Short(TTIFFTag tag, const std::vector<int>& values) {
  std::vector<std::uint8_t> b(2 * values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    PutU16LE(b.data() + 2 * i, static_cast<std::uint32_t>(values[i]));
  Entry(tag, kFieldSHORT, static_cast<std::uint32_t>(values.size()), b);
}

void TIFDWriter::Long(TTIFFTag tag, std::uint32_t value) {
  std::vector<std::uint8_t> b(4);
  PutU32LE(b.data(), value);
  Entry(tag, kFieldLONG, 1, b);
}

void TIFDWriter::Rational(TTIFFTag tag, std::uint32_t numerator, std::uint32_t denominator) {
  std::vector<std::uint8_t> b(8);
  PutU32LE(b.data(), numerator);
  PutU32LE(b.data() + 4, denominator);
  Entry(tag, kFieldRATIONAL, 1, b);
}

void TIFDWriter::Text(TTIFFTag tag, const std::string& text) {
  std::vector<std::uint8_t> b(text.begin(), text.end());
  // The count includes this zero byte: "abc" takes 4 bytes and stays in the entry, while "abcd"
  // takes 5 and is stored outside.
  b.push_back(0);
  Entry(tag, kFieldASCII, static_cast<std::uint32_t>(b.size()), b);
}

// index counts Entry calls from 0; the value field starts 8 bytes into an entry, so index 2
// patches byte 32. This works only before WriteDirectory copies the entries out.
void TIFDWriter::Patch(int index, std::uint32_t value) {
  PutU32LE(m_entries.data() + static_cast<std::size_t>(kEntryBytes * index + 8), value);
}

std::uint32_t TIFDWriter::WriteDirectory() {
  const std::uint8_t zeros[4] = {};
  // TIFF directories begin on an even offset.
  if (Here() & 1) Put(zeros, 1);
  const std::uint32_t offset = Here();
  m_out.U16LE(static_cast<std::uint16_t>(m_count));
  m_out.Write(m_entries);
  // A next-directory offset of 0 ends the chain.
  Put(zeros, 4);
  return offset;
}

void TIFDWriter::WriteHeader(std::uint32_t ifdOffset) {
  TStream& stream = m_out.Stream();
  const std::int64_t end = stream.Position();
  stream.SetPosition(m_start);
  std::uint8_t header[8] = {'I', 'I', 42, 0};
  PutU32LE(header + 4, ifdOffset);
  Put(header, 8);
  // Returns to the old position so that later output does not land on the data after the header.
  stream.SetPosition(end);
}

}  // namespace snapvane
