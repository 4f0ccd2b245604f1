// SPDX-License-Identifier: GPL-3.0-or-later
// Lists a JPEG image carries through a load and a save: the markers kept
// from the file (comments, APPn blocks) and the IPTC records of its APP13
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace snapvane {

// Ordered list of markers: a marker type (the second byte of the JPEG
// marker code: 254 comment, 224..239 APP0..APP15) and a data block of at
// most 65535 bytes, which the list owns (copies on add).
class TMarkerList {
 public:
  static constexpr std::size_t kMaxMarkerData = 65535;

  int Count() const { return static_cast<int>(m_entries.size()); }
  std::uint8_t MarkerType(int i) const { return m_entries.at(i).type; }
  const std::vector<std::uint8_t>& MarkerData(int i) const { return m_entries.at(i).data; }
  int MarkerLength(int i) const { return static_cast<int>(m_entries.at(i).data.size()); }
  // Index of the first entry of the type, -1 when none.
  int IndexOf(std::uint8_t type) const;
  // Copies the data; blocks longer than 65535 bytes are cut to that length.
  // The result is the new entry's index.
  int AddMarker(std::uint8_t type, const void* data, std::size_t length);
  void SetMarker(int i, std::uint8_t type, const void* data, std::size_t length);
  void DeleteMarker(int i);
  void Clear() { m_entries.clear(); }
  void Assign(const TMarkerList& other) { m_entries = other.m_entries; }

  friend bool operator==(const TMarkerList& a, const TMarkerList& b) = default;

 private:
  struct Entry {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> data;
    friend bool operator==(const Entry& a, const Entry& b) = default;
  };
  std::vector<Entry> m_entries;
};

// The IPTC records of an APP13 ("Photoshop 3.0") block: each a record
// number, a dataset number and its data, in file order. Snapvane never edits
// them; the list only has to survive a load and a save. It remembers
// whether it was changed through its own editing operations: only then does
// a save rebuild the APP13 block (otherwise the loaded marker is written
// back unchanged).
class TIPTCInfoList {
 public:
  struct TIPTCRecord {
    std::uint8_t Record = 0;
    std::uint8_t DataSet = 0;
    std::vector<std::uint8_t> Data;
    friend bool operator==(const TIPTCRecord& a, const TIPTCRecord& b) = default;
  };

  int Count() const { return static_cast<int>(m_records.size()); }
  const TIPTCRecord& Item(int i) const { return m_records.at(i); }
  // Text of a record (its bytes as they stand).
  std::string StringItem(int i) const;
  // Index of the first record with this record and dataset number, or -1.
  int IndexOf(std::uint8_t record, std::uint8_t dataSet) const;

  // Editing operations (they mark the list changed).
  void AddItem(std::uint8_t record, std::uint8_t dataSet, std::vector<std::uint8_t> data);
  void AddStringItem(std::uint8_t record, std::uint8_t dataSet, const std::string& text);
  void DeleteItem(int i);

  // Empties the list and clears the changed mark.
  void Clear();
  void Assign(const TIPTCInfoList& other);
  bool Changed() const { return m_changed; }

  // Parses the payload of an APP13 marker: "Photoshop 3.0" + zero, then
  // "8BIM" resource blocks; the IPTC data is resource 0x0404, a sequence of
  // 0x1C-tagged datasets. Unknown or damaged parts are skipped; the result
  // is false when no IPTC resource was found. Clears the changed mark.
  bool LoadFromAPP13(const std::uint8_t* data, std::size_t length);
  // Builds an APP13 payload holding the records as resource 0x0404.
  std::vector<std::uint8_t> SaveToAPP13() const;

  friend bool operator==(const TIPTCInfoList& a, const TIPTCInfoList& b) {
    return a.m_records == b.m_records;
  }

 private:
  std::vector<TIPTCRecord> m_records;
  bool m_changed = false;
};

}  // namespace snapvane
