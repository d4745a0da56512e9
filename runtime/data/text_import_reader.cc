/*
 * Splits a text file into lines and converts the items of a line into fixed-width record fields.
 * The caller runs Start, then repeats ImportLine and NextLine until at_end(). Peek and Next stop
 * at a line end and only NextLine passes it, so ImportLine can ask for every field even on a short
 * line. A read error looks like the end of the text and is kept for NextLine and status() to
 * return.
 */
#include "runtime/data/text_import_reader.h"

#include <algorithm>

#include "runtime/data/data_errors.h"
#include "runtime/data/dbf_table.h"

namespace runtime::data {

// Called once the buffer is used up. On failure `pos_` and `fill_` are both 0, so Byte() comes
// back here rather than returning old bytes, and `eof_` prevents further reads until Rewind.
bool TextCursor::Fill() {
  if (eof_) return false;
  pos_ = 0;
  fill_ = 0;
  auto n = dos_->Read(handle_, buffer_);
  if (!n.ok()) {
    status_ = MapDosError(n.error());
    eof_ = true;
    return false;
  }
  if (*n == 0) {
    eof_ = true;
    return false;
  }
  fill_ = *n;
  return true;
}

format::Status TextCursor::Start(platform::Dos& dos, int handle) {
  dos_ = &dos;
  handle_ = handle;
  return Rewind();
}

format::Status TextCursor::Rewind() {
  auto r = dos_->Seek(handle_, 0, platform::SeekOrigin::kStart);
  if (!r.ok()) return MapDosError(r.error());
  pos_ = 0;
  fill_ = 0;
  eof_ = false;
  line_ = 1;
  status_ = format::Status();
  return format::Status();
}

format::Status TextCursor::GoTo(std::uint32_t line) {
  // Stops early when the text runs out: GoTo(9) on three lines ends with at_end() true and `line_`
  // at 4.
  format::Status s = Rewind();
  while (s.ok() && line_ < line && !at_end()) s = NextLine();
  return s;
}

format::Status TextCursor::NextLine() {
  while (Peek() != kLineEnd) ++pos_;
  // Peek folds every kind of end into kLineEnd, so the raw byte is fetched again. 0x1A is not
  // passed, which keeps at_end() true from then on.
  const int b = Byte();
  if (b == '\r' || b == '\n') {
    ++pos_;
    const int pair = b == '\r' ? '\n' : '\r';
    // Byte() may refill here, so a CR that is last in the buffer still pairs with the LF that
    // opens the next block. Only the opposite byte pairs: LF LF is two line ends.
    if (Byte() == pair) ++pos_;
  }
  ++line_;
  return status_;
}

namespace {

// One item of a line, cut to what the field keeps.
struct Item {
  std::array<char, 256> text{};  // a field length is one byte
  std::size_t size = 0;
  std::size_t keep = 0;
  void Add(int b) {
    // Excess bytes are dropped here while the reader still passes them, so a long item does not
    // spill into the next field.
    if (size < keep) text[size++] = static_cast<char>(b);
  }
  std::string_view view() const { return {text.data(), size}; }
};

void SkipBlanks(TextCursor& t) {
  while (t.Peek() == ' ') t.Next();
}

// Passes the rest of an item up to `separator` (or the line end) and the
// separator itself.
void SkipToSeparator(TextCursor& t, int separator) {
  while (t.Peek() != TextCursor::kLineEnd && t.Peek() != separator) t.Next();
  if (t.Peek() == separator) t.Next();
}

void ReadUpTo(TextCursor& t, int separator, Item& item) {
  while (t.Peek() != TextCursor::kLineEnd && t.Peek() != separator) {
    item.Add(t.Peek());
    t.Next();
  }
  if (t.Peek() == separator) t.Next();
}

// A number is not cut to its field's width: 12345 for a 3-digit field must arrive whole to become
// `***` instead of 123.
std::size_t KeptLength(const FieldInfo& f) {
  switch (f.type) {
    case 'D':
      return 8;
    case 'N':
      return kMaxNumericItem;
    case 'L':
      return 1;
    case 'M':
      return 0;
    default:
      return f.length;
  }
}

void ReadSdfItem(TextCursor& t, const FieldInfo& f, Item& item) {
  // Columns to pass, not bytes to keep: a memo field moves the cursor by its width although its
  // `keep` is 0.
  const std::size_t take = f.type == 'D' ? 8 : f.type == 'L' ? 1 : f.length;
  for (std::size_t i = 0; i < take && t.Peek() != TextCursor::kLineEnd; ++i) {
    item.Add(t.Peek());
    t.Next();
  }
}

void ReadDelimitedItem(TextCursor& t, const TextFormat& format, const FieldInfo& f, Item& item) {
  const int separator = format.blank_separated() ? ' ' : ',';
  // Also makes a run of blanks count as one separator in the blank-separated form.
  SkipBlanks(t);
  // Delimiters mean nothing here, so `"1.5"` reaches ReadNumber with its quotes and gives 0.
  if (f.type != 'C' || format.blank_separated()) {
    ReadUpTo(t, separator, item);  // L keeps its first character only
    return;
  }
  if (t.Peek() == ',') {
    t.Next();
    return;
  }
  if (format.delimiter != kNoDelimiter && t.Peek() == format.delimiter) {
    t.Next();
    // For `"a,b" junk ,` this keeps `a,b` and the next call drops ` junk ,`. An unclosed item runs
    // to the line end, where the skip does nothing.
    ReadUpTo(t, format.delimiter, item);
    SkipToSeparator(t, ',');
    return;
  }
  ReadUpTo(t, ',', item);
}

void PutValue(std::span<std::uint8_t> record, const FieldInfo& f, const Item& item) {
  switch (f.type) {
    case 'C':
      PutCharField(record, f, item.view());
      break;
    case 'N':
      PutNumberField(record, f, ReadNumber(item.view()));
      break;
    case 'D':
      PutDateField(record, f, IsDateText(item.view()) ? item.view() : kEmptyDateText);
      break;
    case 'L':
      PutLogicalField(record, f, ReadLogical(item.view()));
      break;
    default:
      break;  // M: the item is consumed, the memo stays empty
  }
}

}  // namespace

void ImportLine(TextCursor& text, const TextFormat& format, std::span<const FieldInfo> fields,
                std::span<std::uint8_t> record) {
  // Also clears the deletion mark ahead of the first field.
  std::fill(record.begin(), record.end(), static_cast<std::uint8_t>(' '));
  for (const FieldInfo& f : fields) {
    // Takes no item from the text, unlike M, whose item is read and discarded.
    if (f.type == 'U') continue;
    Item item;
    // Must precede the read: `keep` starts at 0 and Add would store nothing.
    item.keep = KeptLength(f);
    if (format.sdf) {
      ReadSdfItem(text, f, item);
    } else {
      ReadDelimitedItem(text, format, f, item);
    }
    // Runs for missing items too, so after `Smith,42` a logical field holds F, and a missing
    // number is stored as 0.
    PutValue(record, f, item);
  }
}

}  // namespace runtime::data
