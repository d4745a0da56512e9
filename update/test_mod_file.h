// Builds modification files for tests, record by record.
#ifndef UPDATE_TEST_MOD_FILE_H_
#define UPDATE_TEST_MOD_FILE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace update {

// Turns a list of plain structs into the bytes of a modification file: BuildModFile writes a
// signature and three date bytes, then appends what BuildRecord makes of each record, in order.
// Numbers of four bytes go through AppendU32, low byte first.
struct TestChunk {
  std::uint32_t offset = 0;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;  // old, new
};

struct TestRecord {
  std::string name;
  bool option = false;
  std::uint32_t size = 0;
  std::string text;  // without its zero byte; "\r" separates lines
  std::vector<TestChunk> chunks;
};

inline void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline std::vector<std::uint8_t> BuildRecord(const TestRecord& r) {
  std::vector<std::uint8_t> out(12, 0);
  // Longer names are cut at 12 bytes and shorter ones keep zero padding; a name of exactly 12 has
  // no zero after it.
  for (std::size_t i = 0; i < r.name.size() && i < 12; ++i) {
    out[i] = static_cast<std::uint8_t>(r.name[i]);
  }
  out.push_back(r.option ? 0x80 : 0x00);
  AppendU32(out, r.size);
  out.insert(out.end(), r.text.begin(), r.text.end());
  out.push_back(0);
  for (const TestChunk& c : r.chunks) {
    AppendU32(out, c.offset);
    // The count is one byte, so a chunk may hold at most 255 pairs.
    out.push_back(static_cast<std::uint8_t>(c.pairs.size()));
    for (auto [o, n] : c.pairs) {
      out.push_back(o);
      out.push_back(n);
    }
  }
  // This zero stands where the next chunk's offset would be, so a chunk at offset 0 would look
  // like the end.
  AppendU32(out, 0);
  return out;
}

inline std::vector<std::uint8_t> BuildModFile(const std::vector<TestRecord>& records,
                                              std::uint8_t month = 3, std::uint8_t day = 7,
                                              std::uint8_t year = 94) {
  std::vector<std::uint8_t> out = {'U', 'P', 'D', 'C', 'F', month, day, year};
  for (const TestRecord& r : records) {
    auto b = BuildRecord(r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

}  // namespace update

#endif  // UPDATE_TEST_MOD_FILE_H_
