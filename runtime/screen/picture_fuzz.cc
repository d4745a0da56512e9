// Fuzz target: any picture, value text and settings go through the picture
// parser, every formatting mode, TRANSFORM, the date text conversions and
// the colour parser. Each must give a text or a code, within its limits.
//
// Input: byte 0 picks the value type and settings, byte 1 the number's
// pattern source; the rest splits at the first 0x00 into picture and text.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/screen/colour.h"
#include "runtime/screen/date.h"
#include "runtime/screen/formatter.h"
#include "runtime/screen/number_text.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace runtime::screen;
  if (size < 2) return 0;
  const std::uint8_t select = data[0];
  const std::uint8_t number_pick = data[1];
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::size_t split = rest.find('\0');
  std::string_view picture = rest.substr(0, split);
  std::string_view text =
      split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

  FormatSettings s;
  s.date.format = static_cast<DateFormat>(select % kDateFormatCount);
  s.date.century = (select & 0x08) != 0;
  s.number.fixed = (select & 0x10) != 0;
  s.number.rules = static_cast<DisplayRules>((select >> 5) % 3);
  s.number.decimals = number_pick % (kMaxSetDecimals + 1);

  // A number from the text's first 8 bytes (any pattern: NaN, infinities,
  // denormals), or a small one from the pick byte.
  double number = static_cast<double>(static_cast<std::int8_t>(number_pick)) / 8;
  if (text.size() >= 8 && (number_pick & 1)) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, text.data(), 8);
    number = std::bit_cast<double>(bits);
  }
  const Datum values[] = {Datum::Number(number),
                          Datum::Date(number),
                          Datum::Date(2451545.0 + number_pick),
                          Datum::Logical(select & 1),
                          Datum::Text(text),
                          Datum::Memo(1),
                          Datum{static_cast<char>(select), number, false, text}};
  const FormatMode modes[] = {FormatMode::kDisplay, FormatMode::kSay, FormatMode::kGetDisplay,
                              FormatMode::kNumericField, FormatMode::kTransform};
  const Picture parsed = Picture::Parse(picture);
  Check(parsed.template_text().size() <= static_cast<std::size_t>(kMaxPictureText));
  const Datum pic = Datum::Text(picture);
  const Datum fn = Datum::Text(text.substr(0, 40));
  auto clauses = PictureFromClauses(&pic, &fn);
  Check(clauses.ok());
  for (const Datum& v : values) {
    for (FormatMode m : modes) {
      auto r = FormatValue(v, m, parsed, s);
      if (r.ok()) Check(r->size() <= FormattedText::capacity());
      auto r2 = FormatValue(v, m, *clauses, s);
      if (r2.ok()) Check(r2->size() <= FormattedText::capacity());
    }
    auto t = Transform(v, pic, s);
    (void)t;
  }

  DateMark mark = format::ErrorCode::kOk;
  double d = TextToDate(text, s.date, mark);
  Check(d == kEmptyDate || IsValidDate(d));
  Check(DateToText(d, s.date, mark).size() == static_cast<std::size_t>(DateTextWidth(s.date)));
  double f = FieldTextToDate(text.substr(0, 8), mark);
  Check(f == kEmptyDate || IsValidDate(f));
  Check(DateToFieldText(number, mark).size() == 8);
  (void)LastDayOfMonth(number, mark);

  auto str = FormatStr(number, number_pick % 21, select % 17);
  if (str.ok()) Check(str->size() == static_cast<std::size_t>(number_pick % 21));
  auto field = FormatNumericField(number, 1 + number_pick % 40, select % 16);
  if (field.ok()) Check(field->size() == static_cast<std::size_t>(1 + number_pick % 40));

  auto sgr = ColourToSgr(picture);
  (void)sgr;
  return 0;
}
