// DOS name rules: upper-casing, the 8.3 form, wildcard matching on the
// blank-padded form, and packed stamps.
#include "platform/dos/dos_names.h"

#include <algorithm>

namespace platform {
namespace {

// Characters DOS refuses in a name part, besides blanks and control bytes.
constexpr std::string_view kRefused = "\"*+,./:;<=>?[\\]|";

// Folds by ASCII range and not through the C locale, so bytes from 0x80 up pass unchanged.
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Low byte first whatever the host's order: bytes 0x34, 0x12 give 0x1234.
std::uint16_t LoadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Fills `out[0..width)` from one part of a name or pattern.
void FillPart(std::string_view part, char* out, std::size_t width) {
  std::size_t i = 0;
  for (; i < width && i < part.size(); ++i) {
    // The rest of the part after a "*" is ignored: "A*B" at width 8 becomes "A" and seven "?".
    if (part[i] == '*') break;
    out[i] = UpperChar(part[i]);
  }
  // The loop above may have stopped at the end of `part`, so the bounds are tested before part[i]
  // is read.
  const char fill = (i < part.size() && i < width && part[i] == '*') ? '?' : ' ';
  for (; i < width; ++i) out[i] = fill;
}

}  // namespace

std::string DosUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool IsDosNameChar(unsigned char c) {
  // The parameter is unsigned so that bytes from 0x80 up count as large values and are accepted,
  // not taken for negative ones below 0x20.
  return c > 0x20 && c != 0x7F && kRefused.find(static_cast<char>(c)) == std::string_view::npos;
}

bool IsValid83(std::string_view name) {
  // Splits at the first dot. A second dot stays in the extension and fails there, since "." is a
  // refused character; "A." passes with an empty extension.
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  auto ok = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(),
                       [](char c) { return IsDosNameChar(static_cast<unsigned char>(c)); });
  };
  return ok(base) && ok(ext);
}

FcbName ToFcb(std::string_view name) {
  FcbName out;
  out.fill(' ');
  // Splitting these at the dot would lose them: "." would come out as eleven blanks, and ".." as a
  // lone dot in the extension.
  if (name == "." || name == "..") {
    std::copy(name.begin(), name.end(), out.begin());
    return out;
  }
  const std::size_t dot = name.find('.');
  FillPart(name.substr(0, dot), out.data(), 8);
  if (dot != std::string_view::npos) FillPart(name.substr(dot + 1), out.data() + 8, 3);
  return out;
}

bool FcbMatch(const FcbName& pattern, const FcbName& name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // An empty name would pad to eleven blanks, which "*.*" matches.
  if (name.empty()) return false;
  return FcbMatch(ToFcb(pattern), ToFcb(name));
}

bool UpperEquals(std::string_view name, std::string_view upper) {
  // Equal lengths keep upper[i] in range below. `upper` is compared as given, so a lower-case
  // letter in it never matches.
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (UpperChar(name[i]) != upper[i]) return false;
  }
  return true;
}

bool HasWildcards(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

std::optional<std::string> NormalizeComponent(std::string_view component) {
  const std::size_t dot = component.find('.');
  std::string_view base = component.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return std::nullopt;
  // The cut comes before the character check, so a refused character past the eighth is dropped
  // and does no harm: "verylong+x" gives "VERYLONG".
  base = base.substr(0, 8);
  ext = ext.substr(0, 3);
  std::string out = DosUpper(base);
  // The dot is added only with an extension, so "a." and "a" both give "A".
  if (!ext.empty()) out += "." + DosUpper(ext);
  if (!IsValid83(out)) return std::nullopt;
  return out;
}

DosStamp PackStamp(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) return DosStamp{static_cast<std::uint16_t>(1 << 5 | 1), 0};
  // The year field has 7 bits, so 1980 + 127 = 2107 is the last year; 29 in the seconds field
  // stands for 58.
  if (year > 2107) {
    return DosStamp{static_cast<std::uint16_t>(127 << 9 | 12 << 5 | 31),
                    static_cast<std::uint16_t>(23 << 11 | 59 << 5 | 29)};
  }
  DosStamp s;
  // The fields are not masked: a month above 15 or a day above 31 would spill into its neighbour.
  // 1995-07-14 packs as 15 << 9 | 7 << 5 | 14 = 7918.
  s.date = static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
  s.time = static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
  return s;
}

// Nothing is validated: a date word of 0 gives month 0 and day 0.
CivilTime UnpackStamp(DosStamp stamp) {
  CivilTime t;
  t.year = 1980 + (stamp.date >> 9);
  t.month = (stamp.date >> 5) & 0x0F;
  t.day = stamp.date & 0x1F;
  t.hour = stamp.time >> 11;
  t.minute = (stamp.time >> 5) & 0x3F;
  t.second = (stamp.time & 0x1F) * 2;
  return t;
}

int Weekday(int year, int month, int day) {
  // Sakamoto's method.
  static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so a leap day affects only the dates after
  // it. For 2000-02-29: 1999 + 499 - 19 + 4 + 3 + 29 = 2515, and 2515 % 7 = 2, a Tuesday.
  if (month < 3) year -= 1;
  const int m = std::clamp(month, 1, 12);
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[m - 1] + day) % 7;
}

DosStamp FindData::stamp() const {
  return DosStamp{LoadLe16(&bytes[kDateAt]), LoadLe16(&bytes[kTimeAt])};
}

std::uint32_t FindData::size() const {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<std::uint32_t>(bytes[kSizeAt]) |
         static_cast<std::uint32_t>(bytes[kSizeAt + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[kSizeAt + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[kSizeAt + 3]) << 24;
}

std::string FindData::name() const {
  std::string out;
  // The bound is tested before the byte, so a name with no terminator ends with its field.
  for (std::size_t i = kNameAt; i < kNameAt + kNameSize && bytes[i] != 0; ++i) {
    out += static_cast<char>(bytes[i]);
  }
  return out;
}

}  // namespace platform
