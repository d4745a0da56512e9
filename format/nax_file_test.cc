/*
 * Builds compiled and pass-1 files in memory with FileBuilder and RecordBuilder and reads them
 * back through the views, so that writer and reader check each other. Fixed byte lists and offsets
 * pin the layout as well, since a mistake shared by both sides would survive a plain round trip.
 * MakeSample supplies a sound program, and the damage cases overwrite one word of it at a time.
 * Their offsets hold only for that sample with the 32-byte header, so a change to its glossary,
 * procedures or first record means working them out again.
 */
#include "format/nax_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "format/bytes.h"
#include "format/glossary.h"

namespace format {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

// Spans from the builders view the builder's own buffer, which its next use overwrites; bytes that
// must last longer are copied out.
Bytes Copy(std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); }

// Gives a record without sections: 14 bytes, with a length word of 12. Finish fails only while
// function arguments are outstanding, so the result is dereferenced untested. The copy is needed
// because b ends with this function.
Bytes HeadOnly(std::uint16_t verb, std::uint16_t line = 0) {
  RecordBuilder b;
  return Copy(*b.Finish(verb, line, 0));
}

// A small program: DO SUB / QUIT / PROCEDURE SUB / X = 1 / RETURN, with X
// and SUB in the global glossary. Record 0 (DO) links to record 2.
struct Sample {
  Bytes file;
  // Kept so that a test can ask RecordOffset where a record landed in the file.
  FileBuilder builder;
};

Sample MakeSample(HeaderForm form) {
  Sample s{{}, FileBuilder(form)};
  GlossaryBuilder global(GlossaryScope::kGlobal);
  const std::uint16_t sub = *global.AddVnam("SUB");
  const std::uint16_t x = *global.AddVnam("X");
  EXPECT_TRUE(global.AddAlias(0, x).ok());
  EXPECT_TRUE(s.builder.SetGlobalGlossary(global.bytes()).ok());
  // Record 2 does not exist yet; its index becomes a file offset only in Build.
  EXPECT_TRUE(s.builder.AddProcedure("SUB", 2).ok());
  s.builder.header().glossary_request = 4282;
  s.builder.header().dynamic_index_buffers = 0x8100;
  // The 16-byte header has no place for this field, so the release 1.1 sample leaves it at 0, the
  // value its reader must report.
  if (form == HeaderForm::kFull) s.builder.header().getpool_request = 0xFFFF;

  RecordBuilder b;
  EXPECT_TRUE(b.BeginOperands().ok());
  EXPECT_TRUE(b.AddOperand(Words{sub}).ok());
  // AddRecord keeps bytes of its own, so b can be reset and used again for the next record.
  const int do_rec = *s.builder.AddRecord(*b.Finish(43, 1, 0));
  EXPECT_TRUE(s.builder.AddRecord(HeadOnly(9)).ok());
  b.Reset();
  EXPECT_TRUE(b.BeginOperands().ok());
  EXPECT_TRUE(b.AddOperand(Words{sub}).ok());
  const int proc = *s.builder.AddRecord(*b.Finish(84, 3, 0));
  GlossaryBuilder local(GlossaryScope::kLocal);
  // A local reference is an offset into the glossary of the record that uses it, so this value is
  // good only in the record that carries these bytes.
  const std::uint16_t one = *local.AddNumeric(1);
  b.Reset();
  EXPECT_TRUE(b.AddLocalGlossary(local.bytes()).ok());
  EXPECT_TRUE(b.BeginOperands().ok());
  EXPECT_TRUE(b.AddOperand(Words{x}).ok());
  EXPECT_TRUE(b.AddOperand(Words{one}).ok());
  EXPECT_TRUE(s.builder.AddRecord(*b.Finish(223, 4, 0)).ok());
  EXPECT_TRUE(s.builder.AddRecord(HeadOnly(96, 5)).ok());
  // With the 32-byte header the label becomes 71 + 21 + 14 = 106: the first record's offset plus
  // the sizes of records 0 and 1.
  s.builder.Link(do_rec, proc);
  s.file = s.builder.Build();
  return s;
}

TEST(NaxFile, RoundTripFullHeader) {
  const Sample s = MakeSample(HeaderForm::kFull);
  auto v = CompiledFileView::Open(s.file);
  ASSERT_TRUE(v.ok()) << v.status().number();
  const Header& h = v->header();
  EXPECT_EQ(h.form, HeaderForm::kFull);
  EXPECT_EQ(h.size(), 32u);
  EXPECT_EQ(h.file_size, s.file.size());
  EXPECT_EQ(h.glossary_request, 4282);
  EXPECT_EQ(h.dynamic_index_buffers, 0x8100);
  EXPECT_EQ(h.getpool_request, 0xFFFF);
  EXPECT_EQ(LoadU16At(s.file, kGetpoolRequestAt), 0xFFFF);
  EXPECT_EQ(LoadU16At(s.file, kReleaseMarkerAt), kReleaseMarker);
  // glossary: SUB (10) + X (8) + alias (5) = 23; one procedure entry.
  EXPECT_EQ(v->global_glossary().size(), 23u);
  // Header, glossary word, entries, table word and one table entry add up to 71, where the DO
  // record starts.
  EXPECT_EQ(h.first_record_offset, 32u + 2 + 23 + 2 + 12);
  ASSERT_EQ(v->procedures().count(), 1);
  EXPECT_EQ(v->procedures().name(0), "SUB");
  EXPECT_EQ(v->procedures().offset(0), s.builder.RecordOffset(2));
  EXPECT_EQ(Copy(v->procedures().bytes().first(8)), (Bytes{'S', 'U', 'B', 0, 0, 0, 0, 0}));

  RecordCursor c = v->records();
  std::vector<std::size_t> offsets;
  std::vector<std::uint16_t> verbs;
  std::uint32_t do_label = 0;
  while (!c.done()) {
    // Taken before Next(), which moves the cursor on.
    const std::size_t at = c.offset();
    auto r = c.Next();
    if (!r.ok()) {
      // done() turns true only in the call that finds no further record, so a sound walk leaves
      // the loop here and not through its condition.
      EXPECT_EQ(r.status().code(), ErrorCode::kNormalEnd);
      break;
    }
    if (r->verb_code() == 43) do_label = r->label_word();
    offsets.push_back(at);
    verbs.push_back(r->verb_code());
    // The walk has checked only each record's framing; this resolves its references against the
    // local and global glossaries.
    EXPECT_TRUE(CheckReferences(*r, v->global_glossary()).ok());
  }
  EXPECT_TRUE(c.done());
  EXPECT_EQ(verbs, (std::vector<std::uint16_t>{43, 9, 84, 223, 96}));
  EXPECT_EQ(do_label, offsets[2]);
  // At its proper end the cursor rests on the end record and does not step past it.
  EXPECT_EQ(c.offset(), v->end_record_at());
  EXPECT_EQ(v->end_record_at(), s.file.size() - 2);
  EXPECT_EQ(LoadU16At(s.file, s.file.size() - 2), 0);
}

TEST(NaxFile, Rel11HeaderIsToldByTheWordAt16) {
  const Sample s = MakeSample(HeaderForm::kRel11);
  // A glossary length is at most 12288, so this word can never equal the marker 0xFFFF and the two
  // forms stay apart.
  EXPECT_EQ(LoadU16At(s.file, 16), 23);  // already the glossary's length word
  auto v = CompiledFileView::Open(s.file);
  ASSERT_TRUE(v.ok()) << v.status().number();
  EXPECT_EQ(v->header().form, HeaderForm::kRel11);
  EXPECT_EQ(v->header().getpool_request, 0);
  EXPECT_EQ(v->header().first_record_offset, 16u + 2 + 23 + 2 + 12);
  EXPECT_EQ(v->procedures().name(0), "SUB");
}

TEST(NaxFile, EmptyGlossaryAndNoProcedures) {
  FileBuilder fb;
  ASSERT_TRUE(fb.AddRecord(HeadOnly(9)).ok());
  const Bytes file = fb.Build();
  // Empty blocks still store their zero length words, which puts the record at 36 and makes the
  // file 52 bytes long.
  ASSERT_EQ(file.size(), 32u + 2 + 2 + 14 + 2);
  auto v = CompiledFileView::Open(file);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->header().first_record_offset, 36u);
  EXPECT_EQ(v->header().getpool_request, 0);
  EXPECT_EQ(LoadU16At(file, kDynamicBuffersAt), 0);
  EXPECT_EQ(v->procedures().count(), 0);
  EXPECT_TRUE(v->global_glossary().empty());
}

TEST(NaxFile, HeaderFieldsAtTheirOffsets) {
  Header h;
  h.first_record_offset = 0x01020304;
  h.file_size = 0x0A0B0C0D;
  // Negative on purpose: the field is signed, and -2 must be stored as FE FF and come back as -2,
  // not as 65534.
  h.glossary_request = -2;
  h.dynamic_index_buffers = 0x83E8;
  h.getpool_request = 600;
  h.reserved[11] = 7;
  Bytes out(32);
  EncodeHeader(h, out);
  const Bytes want = {'N',  'X',  1,    20,   4,    3,    2,    1,    0x0D, 0x0C, 0x0B,
                      0x0A, 0xFE, 0xFF, 0xE8, 0x83, 0xFF, 0xFF, 0x58, 0x02, 0,    0,
                      0,    0,    0,    0,    0,    0,    0,    0,    0,    7};
  EXPECT_EQ(out, want);
  // ReadHeader looks at the header alone. The offset and size here fit no 32-byte file, and
  // comparing them with the blocks is left to CompiledFileView::Open.
  auto back = ReadHeader(out);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->glossary_request, -2);
  EXPECT_EQ(back->reserved[11], 7);
  EXPECT_EQ(back->getpool_request, 600);
}

// Damage at named offsets of the full-header sample: header 0-31, glossary
// word at 32, entries 34-56, procedure word at 57, entry 59-70, records
// from 71.
TEST(NaxFile, DamageGivesItsCode) {
  const Bytes good = MakeSample(HeaderForm::kFull).file;
  ASSERT_TRUE(CompiledFileView::Open(good).ok());
  const std::size_t end = good.size() - 2;
  // Words are picked to reach one particular check. A glossary length of 22 cuts the last byte off
  // the alias entry, while 5000 is within the limit and fails only on the file's end. For the
  // table, 600 is 50 whole entries, so again only the file's end refuses it.
  const struct {
    const char* what;
    std::size_t at;
    std::uint16_t word;
    ErrorCode want;
  } kCases[] = {
      {"signature", kSignatureAt, 'N' | 'Y' << 8, ErrorCode::kInvalidNaxHeader},
      {"version", kVersion1At, 1 | 21 << 8, ErrorCode::kInvalidNaxVersion},
      {"first record offset", kFirstRecordAt, 70, ErrorCode::kInvalidNaxHeader},
      {"file size", kFileSizeAt, static_cast<std::uint16_t>(good.size() + 1),
       ErrorCode::kInvalidNaxHeader},
      {"glossary over 12288", 32, 12289, ErrorCode::kInvalidGlossary},
      {"glossary past the file", 32, 5000, ErrorCode::kInvalidGlossary},
      {"glossary entry type", 34, 'Q', ErrorCode::kInvalidElementType},
      {"glossary cut inside an entry", 32, 22, ErrorCode::kInvalidGlossary},
      {"procedure table not whole entries", 57, 11, ErrorCode::kInvalidNaxHeader},
      {"procedure table over 199 entries", 57, 200 * 12, ErrorCode::kInvalidNaxHeader},
      {"procedure table past the file", 57, 600, ErrorCode::kInvalidNaxHeader},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    // Two bytes change, so the upper halves of the four-byte offset and size fields stay 0.
    StoreU16At(bad, c.at, c.word);
    EXPECT_EQ(CompiledFileView::Open(bad).status().code(), c.want);
  }

  // Record damage shows on the walk, after the sound records before it.
  auto walk = [](const Bytes& file) -> std::pair<int, ErrorCode> {
    auto v = CompiledFileView::Open(file);
    // A count of -1 marks a refusal at Open, so it cannot be mistaken for a walk that failed on
    // its first record.
    if (!v.ok()) return {-1, v.status().code()};
    RecordCursor c = v->records();
    int n = 0;
    for (;;) {
      auto r = c.Next();
      if (!r.ok()) return {n, r.status().code()};
      ++n;
    }
  };
  EXPECT_EQ(walk(good), std::make_pair(5, ErrorCode::kNormalEnd));
  // The DO record takes 21 bytes: 14 of head, 3 for the operand list's word and count, and 4 for
  // one operand of one element. Record 1 thus starts at 92.
  const std::size_t rec1 = 71 + 21;  // behind the DO record
  // Each pair is the number of records read before the error, then its code. A length of end -
  // rec1 - 1 makes the record, with its own length word, stop at end + 1: inside the file, but one
  // byte into the end record.
  const struct {
    const char* what;
    std::size_t at;
    std::uint16_t word;
    std::pair<int, ErrorCode> want;
  } kWalks[] = {
      {"record length below 12", rec1, 11, {1, ErrorCode::kInvalidInstructionFormat}},
      {"record over 4096", rec1, 5000, {1, ErrorCode::kInstructionTooBig}},
      {"record into the end record",
       rec1,
       static_cast<std::uint16_t>(end - rec1 - 1),
       {1, ErrorCode::kInvalidInstructionFormat}},
      {"end record too early", rec1, 0, {1, ErrorCode::kInvalidInstructionFormat}},
      {"end record not zero", end, 12, {5, ErrorCode::kInvalidInstructionFormat}},
  };
  for (const auto& c : kWalks) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    StoreU16At(bad, c.at, c.word);
    EXPECT_EQ(walk(bad), c.want);
  }

  // Every cut of the file is refused at Open (the file size field tells).
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(CompiledFileView::Open(std::span(good).first(n)).ok());
  }
}

TEST(NaxFile, Pass1TempFile) {
  for (HeaderForm form : {HeaderForm::kFull, HeaderForm::kRel11}) {
    SCOPED_TRACE(HeaderSize(form));
    FileBuilder fb(form);
    RecordBuilder b;
    ASSERT_TRUE(fb.AddRecord(*b.Finish(55, 1, EncodePass1Label({245, 1, 0}))).ok());
    // The text has 4 characters, so the record is 14 + 1 + 4 + 1 = 20 bytes with the length byte
    // and the closing zero. FinishError resets b itself; the Reset after it clears this text
    // before the next Finish.
    ASSERT_TRUE(fb.AddRecord(*b.FinishError(1026, "? \"x")).ok());
    b.Reset();
    ASSERT_TRUE(fb.AddRecord(*b.Finish(246, 0, 0)).ok());
    const Bytes file = fb.BuildPass1();
    EXPECT_EQ(file.size(), HeaderSize(form) + 14 + 20 + 14);
    EXPECT_TRUE(LooksLikePass1(file));
    // The zero first record offset and file size rule the bytes out as a compiled file.
    EXPECT_FALSE(CompiledFileView::Open(file).ok());
    auto v = Pass1FileView::Open(file);
    ASSERT_TRUE(v.ok()) << v.status().number();
    EXPECT_EQ(v->form(), form);
    auto known = Pass1FileView::Open(file, form);
    ASSERT_TRUE(known.ok());
    EXPECT_EQ(known->header_size(), HeaderSize(form));
    RecordCursor c = v->records();
    auto r0 = c.Next();
    ASSERT_TRUE(r0.ok());
    EXPECT_EQ(DecodePass1Label(r0->label_word()).kind, 245);
    EXPECT_EQ(DecodePass1Label(r0->label_word()).depth, 1);
    auto r1 = c.Next();
    ASSERT_TRUE(r1.ok());
    EXPECT_EQ(r1->error_text(), "? \"x");
    ASSERT_TRUE(c.Next().ok());
    EXPECT_EQ(c.Next().status().code(), ErrorCode::kNormalEnd);
    EXPECT_TRUE(c.done());

    // A cut between two records leaves a shorter but sound file, so the walk may end normally; a
    // cut inside a record must give a format error.
    for (std::size_t cut = HeaderSize(form) + 1; cut < file.size(); ++cut) {
      auto tv = Pass1FileView::Open(std::span(file).first(cut));
      if (!tv.ok()) continue;  // a cut 16-byte header can read as the other form
      RecordCursor tc = tv->records();
      Status last;
      while (!tc.done()) last = tc.Next().status();
      EXPECT_TRUE(last.code() == ErrorCode::kInvalidInstructionFormat ||
                  last.code() == ErrorCode::kNormalEnd)
          << cut;
    }
  }
  EXPECT_FALSE(LooksLikePass1(MakeSample(HeaderForm::kFull).file));
  Bytes p1 = {'N', 'X', 1, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(Pass1FileView::Open(p1).ok());  // a 16-byte header and no records
  // Behind the version bytes a pass-1 header must be all zero, so one stray byte is enough to
  // refuse it.
  p1[13] = 1;
  EXPECT_EQ(Pass1FileView::Open(p1).status().code(), ErrorCode::kInvalidNaxHeader);
}

TEST(NaxFile, ProcedureEntryEncoding) {
  std::array<std::uint8_t, kProcEntrySize> e{};
  // The fill shows that the encoder writes the zero padding itself and does not count on a cleared
  // buffer.
  e.fill(0xEE);
  ASSERT_TRUE(EncodeProcedureEntry("AB", 0x01020304, e).ok());
  EXPECT_EQ(Bytes(e.begin(), e.end()), (Bytes{'A', 'B', 0, 0, 0, 0, 0, 0, 4, 3, 2, 1}));
  EXPECT_EQ(EncodeProcedureEntry("", 0, e).code(), ErrorCode::kInvalidProcedureName);
  EXPECT_EQ(EncodeProcedureEntry("ABCDEFGHI", 0, e).code(), ErrorCode::kInvalidProcedureName);
}

TEST(NaxFile, BuilderLimits) {
  FileBuilder fb;
  EXPECT_EQ(fb.AddProcedure("", 0).code(), ErrorCode::kInvalidProcedureName);
  EXPECT_EQ(fb.AddProcedure("NINECHARS", 0).code(), ErrorCode::kInvalidProcedureName);
  EXPECT_TRUE(fb.AddProcedure("EIGHTCHR", 0).ok());
  // The loop adds 198 names to the one above, which makes exactly 199; the next one must fail.
  for (int i = 1; i < kMaxProcedures; ++i) ASSERT_TRUE(fb.AddProcedureAt("P", 0).ok());
  EXPECT_EQ(fb.AddProcedureAt("P", 0).code(), ErrorCode::kTooManyProcedures);
  EXPECT_EQ(fb.SetGlobalGlossary(Bytes(12289, 'L')).code(), ErrorCode::kGlobalGlossaryTooLarge);
  // The length word 12 promises 14 bytes, but only 3 are given.
  EXPECT_EQ(fb.AddRecord(Bytes{12, 0, 0}).status().code(), ErrorCode::kInvalidInstructionFormat);
  Bytes with_extra = HeadOnly(9);
  with_extra.push_back(0);
  // ParseRecord would accept these 15 bytes and look at the first 14, so AddRecord has to refuse
  // the leftover byte itself.
  EXPECT_EQ(fb.AddRecord(with_extra).status().code(), ErrorCode::kInvalidInstructionFormat);
  ASSERT_TRUE(fb.AddRecord(HeadOnly(9)).ok());
  // The refused calls left nothing behind: the file opens with the 199 accepted names and the
  // single good record.
  const Bytes file = fb.Build();
  auto v = CompiledFileView::Open(file);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->procedures().count(), 199);
  EXPECT_EQ(v->procedures().name(0), "EIGHTCHR");  // 8 characters, no terminator
}

}  // namespace
}  // namespace format
