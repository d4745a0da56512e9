/*
 * Checks the formatter against tables of value, picture and expected text. Most tables go through
 * Transform with the picture given as a text value; the tests of modes and status codes parse the
 * picture themselves and call FormatValue, since modes such as GET display cannot be reached
 * through Transform. Further tests cover the joining of PICTURE and FUNCTION clauses, the parsing
 * of a picture into codes and template, and inputs longer than the limits. Expected strings are
 * compared character for character, so blanks in them count as part of the layout.
 */
#include "runtime/screen/formatter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

using format::ErrorCode;

// Turns a calendar date into the day number a date Datum carries. The mark that DateFromCalendar
// fills in is dropped, so a call with an impossible date would not be reported here.
double Day(int y, int m, int d) {
  DateMark mark = ErrorCode::kOk;
  return DateFromCalendar(y, m, d, mark);
}

// One table row. Both texts are views, which works because the rows hold string literals; a row
// built from a temporary std::string would dangle.
struct Case {
  Datum value;
  std::string_view picture;  // TRANSFORM's picture text
  std::string_view want;
};

// Formats the rows in turn under one set of settings. A row that returns an error ends this
// helper, because ASSERT_TRUE returns from the function it stands in, while a wrong text is noted
// and the next row still runs.
void CheckTransform(const Case* cases, std::size_t count, const FormatSettings& s) {
  for (std::size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    // A failure is reported at the same source line whatever the row, so the trace adds the
    // picture and the wanted text to tell the rows apart.
    SCOPED_TRACE(testing::Message() << "picture \"" << c.picture << "\" want \"" << c.want << "\"");
    auto r = Transform(c.value, Datum::Text(c.picture), s);
    ASSERT_TRUE(r.ok()) << r.status().number();
    EXPECT_EQ(r->view(), c.want);
  }
}

// In these rows the result is as wide as the template, literals included. Rounding comes before
// the test for room: 999.995 at two decimals becomes 1000.00, seven characters for six positions,
// so it shows as stars. A comma with no digit before it turns into the fill, a blank under
// "9,999.99" and "*" under "*,**9.99".
TEST(FormatterTest, NumericTemplates) {
  const Case kCases[] = {
      {Datum::Number(12.5), "999.99", " 12.50"},
      {Datum::Number(-12.5), "999.99", "-12.50"},
      {Datum::Number(-12.5), "9999.99", " -12.50"},
      {Datum::Number(1000), "999", "***"},
      {Datum::Number(-100), "999", "***"},  // no room for the sign
      {Datum::Number(999.995), "999.99", "******"},
      {Datum::Number(0.5), "999.99", "  0.50"},
      {Datum::Number(0.5), ".99", ".50"},
      {Datum::Number(0), "999", "  0"},
      {Datum::Number(2.5), "9", "3"},
      {Datum::Number(1.005), "9.99", "1.01"},  // half up on the 15-digit form
      {Datum::Number(1234.5), "9,999.99", "1,234.50"},
      {Datum::Number(12.5), "9,999.99", "   12.50"},
      {Datum::Number(-12.5), "9,999.99", "  -12.50"},
      {Datum::Number(1234567), "9,999,999", "1,234,567"},
      {Datum::Number(34567), "9,999,999", "   34,567"},
      {Datum::Number(12.5), "***9.99", "**12.50"},
      {Datum::Number(1234.5), "*,**9.99", "1,234.50"},
      {Datum::Number(12.5), "*,**9.99", "***12.50"},
      {Datum::Number(1.5), "$$$9.99", "$$$1.50"},
      {Datum::Number(42), "##9", " 42"},
      {Datum::Number(42), "Total: 999 kg", "Total:  42 kg"},
      {Datum::Number(3.14159), "9.9.9", "3.1.4"},  // a second point is a literal
      {Datum::Number(std::numeric_limits<double>::quiet_NaN()), "99.9", "****"},
      {Datum::Number(-0.001), "9.99", "0.00"},  // rounds to zero: no sign
  };
  CheckTransform(kCases, std::size(kCases), {});
}

// "(" and ")" put the opening parenthesis inside the template's cells and add one cell behind
// them, so the seven cells of "9999.99" give eight characters. C adds " CR" to a number above zero
// and X adds " DB" to a negative one in place of its minus; zero gets neither. An overflow such as
// -1234.5 under "@( 9999.99" fills the seven template cells and no closing cell.
TEST(FormatterTest, NumericFunctions) {
  const Case kCases[] = {
      // "(": "(" at the left edge, digits right-aligned, ")" at the end;
      // positives keep one trailing blank.
      {Datum::Number(-12.5), "@( 9999.99", "( 12.50)"},
      {Datum::Number(12.5), "@( 9999.99", "  12.50 "},
      {Datum::Number(-1234.5), "@( 9999.99", "*******"},  // the "(" needs the first cell
      // ")": "(" just before the first digit.
      {Datum::Number(-12.5), "@) 9999.99", " (12.50)"},
      {Datum::Number(-12.5), "@( 9,999.99", "(  12.50)"},
      {Datum::Number(-12.5), "@( Amt 9999.99", "Amt ( 12.50)"},  // literals stay
      {Datum::Number(-0.5), "@( .99", "***"},
      {Datum::Number(-0.5), "@( 9.99", "****"},
      {Datum::Number(-12.5), "@) 9,999.99", "  (12.50)"},
      // Z: zero as blanks, the width kept.
      {Datum::Number(0), "@Z 999.99", "      "},
      {Datum::Number(0.001), "@Z 9.99", "    "},
      {Datum::Number(0.01), "@Z 9.99", "0.01"},
      {Datum::Number(0), "@Z( 99.9", "     "},
      // B: the number to the left, blanks to the right.
      {Datum::Number(42), "@B 99999", "42   "},
      {Datum::Number(-42), "@B 99999", "-42  "},
      {Datum::Number(-42), "@B( 99999", "(42)  "},
      // C and X.
      {Datum::Number(12.5), "@C 999.99", " 12.50 CR"},
      {Datum::Number(0), "@C 999.99", "  0.00"},
      {Datum::Number(-12.5), "@C 999.99", "-12.50"},
      {Datum::Number(-12.5), "@X 999.99", " 12.50 DB"},
      {Datum::Number(12.5), "@X 999.99", " 12.50"},
      {Datum::Number(12.5), "@CX 999.99", " 12.50 CR"},
      {Datum::Number(-12.5), "@CX 999.99", " 12.50 DB"},
      {Datum::Number(12.5), "@(C 999.99", " 12.50 CR"},  // no second blank after "("
      {Datum::Number(12.5), "@B(C 999.99", "12.50  CR "},
      // The last of "(", ")" and X wins.
      {Datum::Number(-12.5), "@X( 9999.99", "( 12.50)"},
      {Datum::Number(-12.5), "@(X 9999.99", "  12.50 DB"},
      {Datum::Number(-12.5), "@x 999.99", " 12.50 DB"},  // codes in lower case
      // Unknown codes are ignored; codes only: the default form's layout.
      {Datum::Number(12.5), "@QW 999.99", " 12.50"},
      {Datum::Number(42), "@B", "42        "},
      {Datum::Number(-3.25), "@(", "(        3.25)"},
      {Datum::Number(0), "@Z", "          "},
      {Datum::Number(5), "@!", "         5"},
  };
  CheckTransform(kCases, std::size(kCases), {});
}

// Text is cut or padded with blanks to the template's width. Without R a literal uses up a
// character of the value: under "(999) 999-9999" the digits 1, 5, 6 and 0 of "1234567890"
// disappear behind "(", ")", the blank and "-", and four blanks fill the rest. In the "äbc" row
// the two positions hold the two UTF-8 bytes of the first letter.
TEST(FormatterTest, CharacterTemplates) {
  const Case kCases[] = {
      {Datum::Text("hello"), "XXXXX", "hello"},
      {Datum::Text("hello"), "!XXXX", "Hello"},
      {Datum::Text("hello"), "@! XXX", "HEL"},
      {Datum::Text("hello world"), "@!", "HELLO WORLD"},
      {Datum::Text("ab"), "XXXX", "ab  "},
      {Datum::Text("abc"), "", "abc"},
      {Datum::Text("a1b2"), "A9N#", "a1b2"},  // display takes any character
      {Datum::Text("tyq"), "LYX", "tyq"},
      {Datum::Text("äbc"), "!!", "\xC3\xA4"},  // only a-z fold
      // Literals: with R inserted; without R they take the place of a character.
      {Datum::Text("1234567890"), "@R (999) 999-9999", "(123) 456-7890"},
      {Datum::Text("1234567890"), "(999) 999-9999", "(234) 789-    "},
      {Datum::Text("abcdef"), "@R XX-XX", "ab-cd"},
      {Datum::Text("abcdef"), "XX-XX", "ab-de"},
      {Datum::Text("x"), "x9", "x "},      // lower-case letters are literals
      {Datum::Text("abc"), "@S2", "abc"},  // S only narrows a GET
      {Datum::Text("abc"), "@", "abc"},
      {Datum::Text("abc"), "@ ", "abc"},
      {Datum::Text("abc"), "@ !X", "Ab"},
  };
  CheckTransform(kCases, std::size(kCases), {});
}

// A template's L or Y chooses between T/F and Y/N, and without a template the dotted form is
// shown, even when there are function codes. A memo shows its mark whatever its block number or
// template.
TEST(FormatterTest, LogicalAndMemo) {
  const Case kCases[] = {
      {Datum::Logical(true), "L", "T"},     {Datum::Logical(false), "L", "F"},
      {Datum::Logical(true), "Y", "Y"},     {Datum::Logical(false), "Y", "N"},
      {Datum::Logical(true), "[L]", "[T]"}, {Datum::Logical(false), "", ".F."},
      {Datum::Logical(true), "@!", ".T."},  {Datum::Memo(7), "XXXX", "memo"},
      {Datum::Memo(7), "", "memo"},
  };
  CheckTransform(kCases, std::size(kCases), {});
}

// The template of the picture has no effect on a date, but its codes do. Of D and E the later one
// wins, so "@ED" shows month first and "@DE" day first.
TEST(FormatterTest, DatesTakeTheSetDateTemplate) {
  // Day and month differ and are both below 13, so a swap of the two shows up in the text and
  // would still look like a valid date.
  const double d = Day(2004, 2, 9);
  const Case kAmerican[] = {
      {Datum::Date(d), "", "02/09/04"},
      {Datum::Date(d), "XXXXXXXXXXXX", "02/09/04"},
      {Datum::Date(d), "@E", "09/02/04"},
      {Datum::Date(d), "@D", "02/09/04"},
      {Datum::Date(d), "@ED", "02/09/04"},
      {Datum::Date(d), "@DE", "09/02/04"},
      {Datum::Date(kEmptyDate), "@E", "  /  /  "},
  };
  CheckTransform(kAmerican, std::size(kAmerican), {});
  // D changes the order and the separators to the American ones but keeps the four-digit year,
  // hence "02/09/2004" under German settings with the century on.
  const Case kGermanCentury[] = {
      {Datum::Date(d), "", "09.02.2004"},
      {Datum::Date(d), "@E", "09.02.2004"},
      {Datum::Date(d), "@D", "02/09/2004"},
  };
  CheckTransform(kGermanCentury, std::size(kGermanCentury), {{DateFormat::kGerman, true}, {}});
  // ANSI puts the year first, so E leaves it there and swaps the other two parts: "04.02.09"
  // becomes "04.09.02".
  const Case kAnsi[] = {
      {Datum::Date(d), "99", "04.02.09"},
      {Datum::Date(d), "@E", "04.09.02"},
  };
  CheckTransform(kAnsi, std::size(kAnsi), {{DateFormat::kAnsi, false}, {}});
  const Case kAnsiCentury[] = {{Datum::Date(d), "@E", "2004.09.02"}};
  CheckTransform(kAnsiCentury, std::size(kAnsiCentury), {{DateFormat::kAnsi, true}, {}});
}

// Rows carry their own mode and settings, because the same value and picture give different text
// by mode: -12.5 with "(" keeps its minus in a GET and in a numeric field.
TEST(FormatterTest, ModesDiffer) {
  const FormatSettings s{};
  // Number settings under which 5 shows with two decimals when no template lays it out.
  const FormatSettings fixed{{}, {2, true, DisplayRules::kNalo}};
  const Picture none;
  const struct {
    Datum value;
    FormatMode mode;
    std::string_view picture;
    const FormatSettings* settings;
    std::string_view want;
  } kCases[] = {
      {Datum::Number(1.0 / 3), FormatMode::kDisplay, "", &s, "         0.333333333333333"},
      {Datum::Number(5), FormatMode::kDisplay, "999.99", &fixed,
       "         5.00"},  // no picture in ?
      {Datum::Number(5), FormatMode::kSay, "", &fixed, "         5.00"},
      {Datum::Number(1e20), FormatMode::kSay, "", &s, "         1E+20"},
      {Datum::Logical(true), FormatMode::kDisplay, "", &s, ".T."},
      {Datum::Date(kEmptyDate), FormatMode::kDisplay, "", &s, "  /  /  "},
      {Datum::Text("abc"), FormatMode::kDisplay, "!!!", &s, "abc"},
      // GET display: (, ), B, C, X and Z do not apply; S narrows.
      {Datum::Number(-12.5), FormatMode::kGetDisplay, "@(C 9999.99", &s, " -12.50"},
      {Datum::Number(0), FormatMode::kGetDisplay, "@BZ 999", &s, "  0"},
      {Datum::Number(42), FormatMode::kGetDisplay, "", &s, "        42"},
      {Datum::Text("abcdefgh"), FormatMode::kGetDisplay, "@S3", &s, "abc"},
      {Datum::Text("abcdefgh"), FormatMode::kGetDisplay, "@S3 !XXXX", &s, "Abc"},
      {Datum::Logical(false), FormatMode::kGetDisplay, "", &s, "F"},
      {Datum::Memo(1), FormatMode::kGetDisplay, "", &s, "memo"},
      // Numeric field: (, ), C and X do not apply; B and Z do.
      {Datum::Number(-12.5), FormatMode::kNumericField, "@(X 9999.99", &s, " -12.50"},
      {Datum::Number(0), FormatMode::kNumericField, "@Z 99.9", &s, "    "},
      {Datum::Number(1.0 / 3), FormatMode::kSay, "@B 9.9999", &s, "0.3333"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "picture \"" << c.picture << "\" want \"" << c.want << "\"");
    // The parsed Picture is a temporary that lives until the end of this statement, long enough
    // for FormatValue, whose result holds its own text.
    auto r = FormatValue(c.value, c.mode, Picture::Parse(c.picture), *c.settings);
    ASSERT_TRUE(r.ok()) << r.status().number();
    EXPECT_EQ(r->view(), c.want);
  }
  (void)none;
}

// The two bad type bytes are written as plain aggregates, since the Datum factories cannot make
// them. "@B ." has a template, but one without a digit position, so a number under it is refused
// like one under "XXX".
TEST(FormatterTest, Codes) {
  const FormatSettings s{};
  const struct {
    Datum value;
    FormatMode mode;
    std::string_view picture;
    ErrorCode want;
  } kCases[] = {
      {{'Q', 0, false, {}}, FormatMode::kSay, "", kInvalidType},
      {{'V', 0, false, {}}, FormatMode::kDisplay, "", kInvalidType},
      {Datum::Memo(3), FormatMode::kDisplay, "", kModeNotAvailable},
      {Datum::Text("12"), FormatMode::kNumericField, "99", kModeNotAvailable},
      {Datum::Date(Day(2000, 1, 1)), FormatMode::kNumericField, "", kModeNotAvailable},
      {Datum::Number(5), FormatMode::kSay, "XXX", kNumberDoesNotFit},
      {Datum::Number(5), FormatMode::kSay, "@B .", kNumberDoesNotFit},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(FormatValue(c.value, c.mode, Picture::Parse(c.picture), s).status().code(), c.want);
  }
  EXPECT_EQ(Transform(Datum::Number(1), Datum::Number(9), s).status().code(), kNotCharacter);
  const Datum number = Datum::Number(1);
  const Datum text = Datum::Text("999");
  EXPECT_EQ(PictureFromClauses(&number, nullptr).status().code(), kBadClauseType);
  // The second clause is checked as well: a valid picture does not hide a FUNCTION of the wrong
  // type.
  EXPECT_EQ(PictureFromClauses(&text, &number).status().code(), kBadClauseType);
  EXPECT_TRUE(PictureFromClauses(nullptr, nullptr).ok());
}

// The FUNCTION text "(" comes without the leading "@", and the template still comes out as
// "9999.99", so the clause must not leak into it.
TEST(FormatterTest, FunctionClauseJoinsInFrontOfThePicture) {
  const FormatSettings s{};
  const Datum pic = Datum::Text("9999.99");
  const Datum fn = Datum::Text("(");
  auto p = PictureFromClauses(&pic, &fn);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->template_text(), "9999.99");
  EXPECT_TRUE(p->functions().paren_left);
  auto r = FormatValue(Datum::Number(-12.5), FormatMode::kSay, *p, s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->view(), "( 12.50)");
  // A FUNCTION clause alone: codes without a template.
  const Datum upper = Datum::Text("!");
  auto q = PictureFromClauses(nullptr, &upper);
  ASSERT_TRUE(q.ok());
  EXPECT_FALSE(q->has_template());
  r = FormatValue(Datum::Text("abc"), FormatMode::kSay, *q, s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->view(), "ABC");
}

// Codes may stand in any order and digits after S are its width, cut to kMaxGetWindow when larger.
// An "@" counts as the start of codes at the first character only, so "X@Z" is a plain template.
TEST(FormatterTest, PictureParse) {
  Picture p = Picture::Parse("@S12KA!R 99-99");
  EXPECT_EQ(p.functions().window, 12);
  EXPECT_TRUE(p.functions().clear_on_key);
  EXPECT_TRUE(p.functions().letters_only);
  EXPECT_TRUE(p.functions().upper);
  EXPECT_TRUE(p.functions().raw_literals);
  EXPECT_EQ(p.template_text(), "99-99");
  EXPECT_EQ(Picture::Parse("@S99999").functions().window, kMaxGetWindow);
  EXPECT_EQ(Picture::Parse("@Z  99").template_text(), " 99");  // one blank ends the codes
  EXPECT_EQ(Picture::Parse("X@Z").template_text(), "X@Z");
  EXPECT_FALSE(Picture::Parse("@BZ").has_template());
}

// Oversized text and pictures are cut to the limits and formatted; they do not return an error.
TEST(FormatterTest, LongInputsStayInTheirLimits) {
  const FormatSettings s{};
  std::string long_text(600, 'x');
  std::string long_pic(600, '9');
  auto r = Transform(Datum::Text(long_text), Datum::Text(long_pic), s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->size(), static_cast<std::size_t>(kMaxValueText));
  // The joined string is a temporary that Datum::Text only borrows; it lives until the call has
  // returned.
  auto n = Transform(Datum::Number(-1e300), Datum::Text("@(C " + std::string(250, '9')), s);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n->size(), 250u);  // 301 digits do not fit 246 positions
}

}  // namespace
}  // namespace runtime::screen
