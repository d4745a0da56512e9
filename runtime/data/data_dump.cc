/*
 * Turns the raw bytes of a table, index or memo file into readable text, one line per header
 * field, record, page or memo. Each dump prints the file size, decodes the header, and goes on to
 * the contents only after checking that the sizes found there fit the bytes given. When a check
 * fails, it says so on a line and returns what it has so far. Bytes from the file that are shown
 * as text go through one escaping helper, so the output stays plain ASCII.
 */
#include "runtime/data/data_dump.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "runtime/data/dbf_layout.h"
#include "runtime/data/dbt_memo.h"
#include "runtime/data/ndx_layout.h"

namespace runtime::data {

namespace {

// Backslash is escaped as well, so text that happens to read \x0A cannot be mistaken for an
// escaped line feed.
std::string Printable(std::string_view s) {
  std::string out;
  // The unsigned type matters: as a signed char, 0xE0 would count as below 0x20 and print as
  // FFFFFFE0.
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return out;
}

// Arguments go straight to snprintf, so strings must be passed with c_str(). Output beyond 1023
// characters is cut, which is why the record lines, whose length depends on the table, are built
// as strings instead.
void Line(std::string& out, const char* fmt, auto... args) {
  char b[1024];
  std::snprintf(b, sizeof b, fmt, args...);
  out += b;
  out += '\n';
}

// Gives a view, not a copy: it is valid only as long as the file bytes.
std::string_view Chars(std::span<const std::uint8_t> b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

std::string DumpTable(std::span<const std::uint8_t> file) {
  std::string out;
  Line(out, "table file, %zu bytes", file.size());
  if (file.size() < kDbfHeaderSize) {
    Line(out, "shorter than the 32-byte header");
    return out;
  }
  const DbfHeader h = DecodeDbfHeader(file.first<kDbfHeaderSize>());
  Line(out, "@0   version        0x%02X", h.version);
  Line(out, "@1   last update    %d-%02d-%02d (year byte %d)", h.last_update.year,
       h.last_update.month, h.last_update.day, h.last_update.year - 1900);
  Line(out, "@4   record count   %u", h.record_count);
  Line(out, "@8   header length  %u", h.header_length);
  Line(out, "@10  record length  %u", h.record_length);
  Line(out, "@12  open mark      handle %u", h.mark_handle);
  Line(out, "@30  open mark      stamp %u", h.mark_stamp);
  const int n = h.field_count();
  Line(out, "fields %d", n);
  if (n < 1 || n > kMaxFields) {
    Line(out, "field count out of range");
    return out;
  }
  // All descriptors must be present before the loop, since first() on a shorter span is undefined.
  if (file.size() < kDbfHeaderSize + static_cast<std::size_t>(n) * kDbfDescriptorSize) {
    Line(out, "descriptors cut short");
    return out;
  }
  std::vector<FieldInfo> fields;
  // Byte 0 of a record is its flag, so fields start at 1. Lengths 10 and 5 give offsets 1 and 11
  // and leave 16, the smallest record length that holds them.
  std::uint32_t offset = 1;
  for (int i = 0; i < n; ++i) {
    const std::size_t at = kDbfHeaderSize + static_cast<std::size_t>(i) * kDbfDescriptorSize;
    FieldInfo f = DecodeField(file.subspan(at).first<kDbfDescriptorSize>(),
                              static_cast<std::uint16_t>(offset));
    Line(out, "@%-4zu field %-3d %-10s %c len %3u dec %2u at %u", at, i + 1,
         Printable(f.name).c_str(), f.type >= 0x20 && f.type < 0x7F ? f.type : '?', f.length,
         f.decimals, f.offset);
    offset += f.length;
    fields.push_back(f);
  }
  const std::size_t term = kDbfHeaderSize + static_cast<std::size_t>(n) * kDbfDescriptorSize;
  if (term < file.size()) Line(out, "@%-4zu terminator 0x%02X", term, file[term]);
  // This check keeps the subspan of each field inside its record below; a record longer than its
  // fields is accepted.
  if (offset > h.record_length) {
    Line(out, "fields need %u bytes, record length is %u", offset, h.record_length);
    return out;
  }
  if (h.record_length == 0) return out;
  for (std::uint32_t r = 1; r <= h.record_count; ++r) {
    // Computed in 64 bits so that a large count cannot wrap. With header length 97 and record
    // length 16, record 3 starts at 97 + 2 * 16 = 129.
    const std::uint64_t at = h.header_length + std::uint64_t{r - 1} * h.record_length;
    // Stopping at the first record that does not fit also keeps a wrong record count from
    // producing endless lines.
    if (at + h.record_length > file.size()) {
      Line(out, "record %u beyond the end of the file", r);
      return out;
    }
    auto rec = file.subspan(static_cast<std::size_t>(at), h.record_length);
    std::string line = "record " + std::to_string(r) + " @" + std::to_string(at) + " flag '" +
                       Printable(Chars(rec.first(1))) + "'";
    for (const FieldInfo& f : fields) {
      line +=
          " " + Printable(f.name) + "=[" + Printable(Chars(rec.subspan(f.offset, f.length))) + "]";
    }
    out += line + '\n';
  }
  // The first byte after the last counted record. With no records it is the header length, which
  // may itself lie beyond the file.
  const std::uint64_t end = h.header_length + std::uint64_t{h.record_count} * h.record_length;
  if (end < file.size()) {
    Line(out, "@%llu end of data 0x%02X, %llu bytes after the records",
         static_cast<unsigned long long>(end), file[static_cast<std::size_t>(end)],
         static_cast<unsigned long long>(file.size() - end));
  } else {
    Line(out, "no end-of-data byte");
  }
  return out;
}

// Pages are listed in file order, not by following the tree from the root, so pages that no parent
// points to appear too.
std::string DumpIndex(std::span<const std::uint8_t> file) {
  std::string out;
  Line(out, "index file, %zu bytes, %zu pages", file.size(), file.size() / kNdxPageSize);
  if (file.size() < kNdxPageSize) {
    Line(out, "shorter than the 512-byte header");
    return out;
  }
  const NdxHeader h = DecodeNdxHeader(file.first<kNdxPageSize>());
  Line(out, "@0   root           %u", h.root);
  Line(out, "@4   page count     %u", h.page_count);
  Line(out, "@12  key length     %u", h.key_length);
  Line(out, "@14  keys per page  %u", h.max_keys);
  Line(out, "@16  key type       %u", static_cast<unsigned>(h.key_type));
  Line(out, "@18  entry size     %u", h.entry_size);
  Line(out, "@23  unique         %u", file[kNdxUniqueAt]);
  Line(out, "@24  expression     \"%s\"", Printable(h.expression).c_str());
  Line(out, "@508 open mark      handle %u stamp %u", h.mark_handle, h.mark_stamp);
  // An entry must have room for its key, and at least one entry must fit a page. This also rules
  // out an entry size of 0, which the next division could not take.
  if (h.key_length == 0 || h.entry_size < h.key_length + kNdxEntryKeyAt ||
      h.entry_size + kNdxPageOverhead > kNdxPageSize) {
    Line(out, "sizes not usable: pages not shown");
    return out;
  }
  // Taken from the page size rather than the header's keys per page, so a wrong header value or
  // page count cannot lead past the page.
  const int cap = static_cast<int>((kNdxPageSize - kNdxPageOverhead) / h.entry_size);
  // Page 0 is the header, and a partial page at the end is left out: 1600 bytes show pages 1 and
  // 2.
  for (std::size_t pg = 1; (pg + 1) * kNdxPageSize <= file.size(); ++pg) {
    const std::uint8_t* b = file.data() + pg * kNdxPageSize;
    // PageView wants a writable pointer, but the bytes belong to the caller as const: call only
    // its reading methods here.
    PageView v(const_cast<std::uint8_t*>(b), h.key_length, h.entry_size);
    const int n = v.count();
    const bool leaf = v.is_leaf();
    Line(out, "page %zu @%zu %s entries %d%s", pg, pg * kNdxPageSize, leaf ? "leaf" : "inner", n,
         n > cap ? " (more than fit: shown up to what fits)" : "");
    const int shown = std::min(n, cap);
    for (int i = 0; i < shown; ++i) {
      std::string key;
      // A numeric key of another length is shown as text, because reading it as a number needs 8
      // bytes. 17 digits are enough to tell any two doubles apart.
      if (h.key_type == KeyType::kNumeric && h.key_length == 8) {
        char d[40];
        std::snprintf(d, sizeof d, "%.17g", NumericKeyValue(v.key(i)));
        key = d;
      } else {
        std::string_view k(reinterpret_cast<const char*>(v.key(i)), h.key_length);
        while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
        key = "\"" + Printable(k) + "\"";
      }
      Line(out, "  [%2d] child %u record %u key %s", i, v.child(i), v.record(i), key.c_str());
    }
    // An inner page has one child more than it has keys, held after the last entry.
    if (!leaf) Line(out, "  last child %u", v.child(shown));
  }
  return out;
}

// Walks the blocks from 1 to the end of the file without regard to the next free block, so
// leftover text is shown as well.
std::string DumpMemo(std::span<const std::uint8_t> file) {
  std::string out;
  Line(out, "memo file, %zu bytes, %zu blocks", file.size(), (file.size() + 511) / 512);
  if (file.size() < 4) {
    Line(out, "shorter than the next free word");
    return out;
  }
  Line(out, "@0   next free block %u", format::LoadU32At(file, kMemoNextFreeAt));
  std::size_t b = 1;
  while (b * kMemoBlockSize < file.size()) {
    auto rest = file.subspan(b * kMemoBlockSize);
    auto end = std::find(rest.begin(), rest.end(), kMemoEnd);
    const std::size_t len = static_cast<std::size_t>(end - rest.begin());
    std::string_view text = Chars(rest.first(len));
    // Cut to 60 bytes before escaping, so at most 240 characters reach the line buffer.
    Line(out, "block %zu: %zu bytes%s \"%s\"", b, len, end == rest.end() ? " (no end mark)" : "",
         Printable(text.substr(0, 60)).c_str());
    // The end mark takes a byte too: 511 characters fill one block, while 512 push the mark into a
    // second. Without a mark the length reaches the end of the file, so this step ends the loop.
    b += len / kMemoBlockSize + 1;
  }
  return out;
}

}  // namespace runtime::data
