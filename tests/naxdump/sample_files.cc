/*
 * Builds three fixed NAX files in memory, two compiled ones and one pass-1 file, as input for the
 * dump tests. Glossary builders turn names and constants into 16-bit words, a RecordBuilder
 * gathers the sections of one record from those words, and Add finishes the record and passes it
 * to the FileBuilder. The record indexes that come back are kept to link jumps and name procedures
 * once the targets exist. The golden test compares the result with stored bytes, so a changed
 * value or a changed order of steps shows up as a different input file.
 */
#include "tests/naxdump/sample_files.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string_view>

#include "format/glossary.h"
#include "format/nax_file.h"
#include "format/nax_record.h"
#include "format/operators.h"
#include "format/verb_codes.h"

namespace tests {

namespace {

using format::FileBuilder;
using format::GlossaryBuilder;
using format::GlossaryScope;
using format::RecordBuilder;
using format::VerbCode;
using Words = std::vector<std::uint16_t>;

// Operators stand in the same word lists as glossary references, so an operator code has to become
// a plain 16-bit word first.
constexpr std::uint16_t Op(format::OperatorCode c) { return static_cast<std::uint16_t>(c); }
constexpr std::uint16_t Verb(VerbCode v) { return static_cast<std::uint16_t>(v); }

// The samples are fixed: a refused step is a fault of this file.
void Check(format::Status s) {
  // The samples return only bytes and have no way to report failure, so a refused step ends the
  // whole test process.
  if (!s.ok()) {
    std::fprintf(stderr, "sample_files: builder refused a step with %d\n", s.number());
    std::abort();
  }
}

// The status is checked before the value is read, so a refused result is never dereferenced.
std::uint16_t Must(format::Result<std::uint16_t> r) {
  Check(r.status());
  return *r;
}

// Appends the record the builder holds; returns its index.
int Add(FileBuilder& f, RecordBuilder& b, VerbCode verb, std::uint16_t line,
        std::uint32_t label = 0) {
  auto rec = b.Finish(Verb(verb), line, label);
  Check(rec.status());
  auto i = f.AddRecord(*rec);
  Check(i.status());
  // One RecordBuilder serves all records of a file, so it is reset here, after the finished record
  // has gone to the file.
  b.Reset();
  return *i;
}

// Each inner list is one operand in postfix order, an operator following the words it works on.
void Operands(RecordBuilder& b, std::initializer_list<Words> ops) {
  Check(b.BeginOperands());
  for (const Words& w : ops) Check(b.AddOperand(w));
}

// The global names shared by the two compiled samples.
struct Globals {
  // Order matters: an alias is built from the word of a name already added, so NAME and CUSTOMER
  // come before CUSTOMER->NAME. The first argument of AddAlias is 0 for M->, a work area number
  // such as 3, or the word of an alias name. The golden test also damages bytes at fixed places
  // that rely on OFF being first and X second.
  GlossaryBuilder g{GlossaryScope::kGlobal};
  std::uint16_t off, x, name, customer, sub, m_name, area3_x, customer_name;
  Globals() {
    off = Must(g.AddVnam("OFF"));
    x = Must(g.AddVnam("X"));
    name = Must(g.AddVnam("NAME"));
    customer = Must(g.AddVnam("CUSTOMER"));
    sub = Must(g.AddVnam("SUB"));
    m_name = Must(g.AddAlias(0, name));
    area3_x = Must(g.AddAlias(3, x));
    customer_name = Must(g.AddAlias(customer, name));
  }
};

}  // namespace

// The golden test picks records 2, 3, 9, 14, 15 and 17 of this program by number, so a record
// inserted or removed before them moves its damage to the wrong place.
std::vector<std::uint8_t> FullProgram() {
  using O = format::OperatorCode;
  Globals gl;
  FileBuilder f(format::HeaderForm::kFull);
  f.header().glossary_request = 4212;
  f.header().dynamic_index_buffers = 0x8100;
  f.header().getpool_request = 0xFFFF;
  Check(f.SetGlobalGlossary(gl.g.bytes()));
  RecordBuilder b;

  // 0: SET TALK OFF, in DIAG mode.
  Check(b.AddSourceText("SET TALK OFF"));
  Operands(b, {{gl.off}});
  Add(f, b, VerbCode::kSetTalk, 1);

  // 1: USE Customer
  GlossaryBuilder l(GlossaryScope::kLocal);
  const std::uint16_t file = Must(l.AddTextC("Customer"));
  Check(b.AddLocalGlossary(l.bytes()));
  Operands(b, {{file}});
  Add(f, b, VerbCode::kUse, 2);

  // 2: X = 0.1
  l.Clear();
  const std::uint16_t tenth = Must(l.AddNumeric(0.1));
  Check(b.AddLocalGlossary(l.bytes()));
  Operands(b, {{gl.x}, {tenth}});
  Add(f, b, VerbCode::kAssign, 3);

  // 3: IF X > 2 .AND. .T.   (label -> ELSE)
  l.Clear();
  const std::uint16_t two = Must(l.AddNumeric(2));
  const std::uint16_t yes = Must(l.AddLogical(true));
  Check(b.AddLocalGlossary(l.bytes()));
  // Reads as X 2 > .T. .AND.: the comparison leaves one truth value, .T. adds the second, and kAnd
  // joins them.
  Operands(b, {{gl.x, two, Op(O::kGreater), yes, Op(O::kAnd)}});
  const int if_rec = Add(f, b, VerbCode::kIf, 4);

  // 4: ? SUBSTR(M->NAME, 2, LEN(CUSTOMER->NAME))
  l.Clear();
  // The local glossary was cleared, so the 2 entered for record 3 can't be used here and is added
  // again.
  const std::uint16_t two2 = Must(l.AddNumeric(2));
  const std::uint16_t ir_substr = Must(l.AddIr());
  const std::uint16_t ir_len = Must(l.AddIr());
  Check(b.AddLocalGlossary(l.bytes()));
  Check(b.BeginFunctions());
  // The last argument is the number of AddArgument calls that follow, 3 for the outer function and
  // 1 for the inner. The outer one is listed first and takes the inner result through ir_len; the
  // record's own operand is just ir_substr.
  Check(b.AddFunction(0x0041, 'C', ir_substr, 3));
  Check(b.AddArgument('C', Words{gl.m_name}));
  Check(b.AddArgument('N', Words{two2}));
  Check(b.AddArgument('N', Words{ir_len}));
  Check(b.AddFunction(0x0024, 'N', ir_len, 1));
  Check(b.AddArgument(0, Words{gl.customer_name}));
  Operands(b, {{ir_substr}});
  Add(f, b, VerbCode::kPrint, 5);

  // 5: the jump record before ELSE (label -> ENDIF)
  Check(b.AddPadding(2));
  const int jump = Add(f, b, VerbCode::kJump, 0);

  // 6: ELSE
  const int else_rec = Add(f, b, VerbCode::kElse, 6);

  // 7: ? X+1-2*3/4**2, -X, +X, .NOT. .F., "a"$"abc", X>=1 .OR. X<=2,
  //      X<>1 .AND. X=1, X>1, X<1, DATE constant
  l.Clear();
  const std::uint16_t n1 = Must(l.AddNumeric(1));
  const std::uint16_t n2 = Must(l.AddNumeric(2));
  const std::uint16_t n3 = Must(l.AddNumeric(3));
  const std::uint16_t n4 = Must(l.AddNumeric(-2.5));
  const std::uint16_t no = Must(l.AddLogical(false));
  const std::uint16_t a = Must(l.AddTextC("a"));
  const std::uint16_t abc = Must(l.AddTextC("ab\"c"));
  const std::uint16_t empty_date = Must(l.AddDate(1.0E+100));
  const std::uint16_t day = Must(l.AddDate(2451545));
  Check(b.AddLocalGlossary(l.bytes()));
  // Unary operators follow one word, as in {no, kNot}, and binary ones follow two, as in {a, abc,
  // kContains}. In the seventh operand X<>1 and X=1 each leave a truth value, which the closing
  // kAnd joins.
  Operands(b, {{gl.x, n1, Op(O::kAdd), n2, Op(O::kSubtract), n3, n4, Op(O::kPower), Op(O::kDivide),
                Op(O::kMultiply)},
               {gl.x, Op(O::kUnaryMinus)},
               {gl.x, Op(O::kUnaryPlus)},
               {no, Op(O::kNot)},
               {a, abc, Op(O::kContains)},
               {gl.x, n1, Op(O::kGreaterEqual), gl.x, n3, Op(O::kLessEqual), Op(O::kOr)},
               {gl.x, n1, Op(O::kNotEqual), gl.x, n1, Op(O::kEqual), Op(O::kAnd)},
               {gl.x, n1, Op(O::kGreater)},
               {gl.x, n1, Op(O::kLess)},
               {empty_date, day}});
  Add(f, b, VerbCode::kPrint, 7);

  // 8: &MAC = "a&b"
  l.Clear();
  const std::uint16_t mac = Must(l.AddMacro("MAC"));
  const std::uint16_t amp = Must(l.AddMChar("a&b"));
  Check(b.AddLocalGlossary(l.bytes()));
  // Same shape as record 2, target first and then value, but here the target is a local macro
  // entry instead of a global name.
  Operands(b, {{mac}, {amp}});
  Add(f, b, VerbCode::kAssign, 8);

  // 9: ENDIF
  const int endif = Add(f, b, VerbCode::kEndIf, 9);

  // 10: DO WHILE .T. (label -> loop exit); 11: EXIT; 12: ENDDO; 13: loop exit
  l.Clear();
  const std::uint16_t yes2 = Must(l.AddLogical(true));
  Check(b.AddLocalGlossary(l.bytes()));
  Operands(b, {{yes2}});
  const int do_while = Add(f, b, VerbCode::kDoWhile, 10);
  const int exit_rec = Add(f, b, VerbCode::kExit, 11);
  const int enddo = Add(f, b, VerbCode::kEndDo, 12);
  const int loop_exit = Add(f, b, VerbCode::kLoopExit, 0);

  // 14: DO SUB (label -> PROCEDURE SUB); 15: QUIT
  Operands(b, {{gl.sub}});
  const int do_sub = Add(f, b, VerbCode::kDo, 13);
  Add(f, b, VerbCode::kQuit, 0);

  // 16: PROCEDURE SUB; 17: ? 3->X, CUSTOMER->NAME; 18: RETURN
  Operands(b, {{gl.sub}});
  const int proc = Add(f, b, VerbCode::kProcedure, 1);
  Operands(b, {{gl.area3_x}, {gl.customer_name}});
  Add(f, b, VerbCode::kPrint, 2);
  Add(f, b, VerbCode::kReturn, 0);

  // Links wait until all records are added because most targets lie ahead: 3 to 6, 5 to 9, 10 and
  // 11 to 13, 14 to 16. Only ENDDO points back, from 12 to 10.
  f.Link(if_rec, else_rec);
  f.Link(jump, endif);
  f.Link(do_while, loop_exit);
  f.Link(exit_rec, loop_exit);
  f.Link(enddo, do_while);
  f.Link(do_sub, proc);
  // Procedures are named by record index, so SUB gets 16, its PROCEDURE record, and MAIN8CHR gets
  // 0, the start of the program.
  Check(f.AddProcedure("SUB", proc));
  Check(f.AddProcedure("MAIN8CHR", 0));
  return f.Build();
}

// Carries the same global glossary as FullProgram, though its two records use only local words.
// Text constants are added with AddOChar here, where the full sample uses AddTextC.
std::vector<std::uint8_t> Rel11Program() {
  Globals gl;
  FileBuilder f(format::HeaderForm::kRel11);
  f.header().glossary_request = 1024;
  f.header().dynamic_index_buffers = 0x83E8;
  Check(f.SetGlobalGlossary(gl.g.bytes()));
  RecordBuilder b;
  GlossaryBuilder l(GlossaryScope::kLocal);
  const std::uint16_t hello = Must(l.AddOChar("Hello"));
  const std::uint16_t empty = Must(l.AddOChar(""));
  Check(b.AddLocalGlossary(l.bytes()));
  Operands(b, {{hello, empty, Op(format::OperatorCode::kAdd)}});
  Add(f, b, VerbCode::kPrint, 1);
  Add(f, b, VerbCode::kQuit, 0);
  return f.Build();
}

// Unlike the compiled samples, it sets no global glossary, links no records and names no
// procedures.
std::vector<std::uint8_t> Pass1File() {
  FileBuilder f(format::HeaderForm::kFull);
  RecordBuilder b;
  // IF .T. with its pass-1 link (kind ELSE/ENDIF search, depth 1, start 0).
  GlossaryBuilder l(GlossaryScope::kLocal);
  const std::uint16_t yes = Must(l.AddLogical(true));
  Check(b.AddSourceText("IF .T."));
  Check(b.AddLocalGlossary(l.bytes()));
  Operands(b, {{yes}});
  // The encoded search takes the place of a record link, so it is passed to Add directly and no
  // Link call follows.
  Add(f, b, VerbCode::kIf, 1, format::EncodePass1Label({245, 1, 0}));
  // ? "unfinished   -> an error record with its statement.
  auto err = b.FinishError(1026, "? \"unfinished");
  // FinishError takes an error number and the statement text instead of a verb and line, so this
  // record can't go through Add; the checks and the reset are done by hand.
  Check(err.status());
  Check(f.AddRecord(*err).status());
  b.Reset();
  // ? "ok" with the constant still OCHAR, as pass 1 writes it.
  l.Clear();
  const std::uint16_t ok = Must(l.AddOChar("ok"));
  Check(b.AddLocalGlossary(l.bytes()));
  Operands(b, {{ok}, {0x8100}});
  Add(f, b, VerbCode::kPrint, 3);
  // ENDIF; then the closing QUIT.
  Add(f, b, VerbCode::kEndIf, 4);
  Add(f, b, VerbCode::kQuit, 0);
  // The header form is kFull, as in FullProgram; this final call is what yields a pass-1 file,
  // which the dump refuses when asked to read it as compiled.
  return f.BuildPass1();
}

}  // namespace tests
