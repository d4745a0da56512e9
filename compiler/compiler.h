// The compiler NALO: one object holds every table of a compile. Pass 1 reads
// the sources statement by statement, compiles each statement into an
// instruction record and writes the records to the temp file "NALO$P$1.$$$";
// pass 2 reads them back, resolves label words and procedure references
// into file offsets, converts character constants and writes the compiled
// program file. The member functions are spread over files by concern:
// driver.cc (command line, the two passes), source_input.cc (files,
// physical lines, sections), scanner.cc (statements and tokens),
// expression.cc, statement.cc and set_command.cc (the front end),
// structure.cc (control structures and procedures), record.cc (the record
// builder) and reporter.cc (diagnostics and dumps).
//
// All tables have fixed sizes (limits.h); nothing is allocated while a
// statement compiles.
#ifndef COMPILER_COMPILER_H_
#define COMPILER_COMPILER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "compiler/char_set.h"
#include "compiler/dos_file.h"
#include "compiler/limits.h"
#include "compiler/options.h"
#include "compiler/output.h"
#include "format/status.h"
#include "platform/dos/dos.h"

namespace compiler {

using format::ErrorCode;
using format::Status;

// Exit statuses of a compile.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;

inline constexpr std::string_view kTempFileName = "NALO$P$1.$$$";

// Runs the whole compiler for one command line (without the program name)
// and returns the exit status. Console text goes to `console`.
int RunCompiler(platform::Dos& dos, std::span<const std::string> args, Output::Sink console);

// Operator-stack and element codes used only inside the compiler.
namespace op {
inline constexpr std::uint8_t kClose = 0x10;
inline constexpr std::uint8_t kCloseSub = 0x11;
inline constexpr std::uint8_t kEnd = 0x20;
inline constexpr std::uint8_t kOr = 0x41;
inline constexpr std::uint8_t kAnd = 0x42;
inline constexpr std::uint8_t kNot = 0x50;
inline constexpr std::uint8_t kAdd = 0x80;
inline constexpr std::uint8_t kSubtract = 0x81;
inline constexpr std::uint8_t kUnaryPlus = 0xC0;
inline constexpr std::uint8_t kUnaryMinus = 0xC1;
inline constexpr std::uint8_t kOpen = 0xD0;
inline constexpr std::uint8_t kOpenSub = 0xD1;
inline constexpr std::uint8_t kBottom = 0xFF;
}  // namespace op

// One token cut by scan_token.
struct Token {
  int status = 0;  // 0, or 1002 when only blanks were left
  int len = 0;     // characters in text (quotes added by the scanner included)
  char term = 0;   // the character that ended the token, 0 for the end
  int next = 0;    // where scanning goes on
  // A plain word is a stretch of the statement and is not copied: `chars`
  // points into the statement buffer; otherwise the token is in `text`.
  const char* chars = nullptr;
  std::array<char, kMaxStatement + 8> text{};
  std::string_view view() const {
    return {chars != nullptr ? chars : text.data(), static_cast<std::size_t>(len)};
  }
};

// A postfix element list of one expression.
// Only the first `count` elements are meaningful; the rest is left as it is
// (a list is made for every operand, so it is not cleared).
struct ElementList {
  int count = 0;
  std::array<std::uint16_t, kMaxElements> e;
};

// The operand and operator that next_operand read.
struct OperandOp {
  std::uint16_t ref = 0;  // glossary reference, 0 for none
  std::uint8_t op = 0;    // operator code (op:: or format operator codes)
  int pos = 0;            // where reading goes on; for kEnd the terminator's position
};

// One function call of the statement being compiled (debug label "r_flst").
struct FunctionRecord {
  std::uint16_t code = 0;
  char result = 0;
  std::uint16_t ir = 0;
  std::array<char, kMaxArguments> types{};
  std::array<std::uint16_t, kMaxArguments> refs{};
  int given = 0;
};

struct Label {
  std::uint8_t kind = 0;
  std::uint8_t depth = 0;
  std::uint32_t offset = 0;
};

struct ProcedureFile {
  std::array<char, 9> name{};
  bool compiled = false;
};

class Compiler {
 public:
  Compiler(platform::Dos& dos, Options options, Output& out);

  // The main flow after the command line has been parsed: pass 1, pass 2,
  // the closing line. Returns the exit status.
  int Run();

  // Pieces the tests drive directly. They work on the current statement.
  void SetStatement(std::string_view text);
  void ScanToken(int pos, const CharSet& delimiters, Token& token);
  bool IsDelimiter(int at, const CharSet& delimiters) const;
  Status CompileExpression(int pos, ElementList& list, int& end);
  Status StoreList(const ElementList& list, std::uint16_t& ref);
  Status AddLocal(std::span<const std::uint8_t> entry, bool share, std::uint16_t& ref);
  Status AddName(std::string_view name, std::uint16_t& ref);
  Status PushOperator(std::uint8_t code);
  Status TakeFunctionRecord(int& index);
  Status AppendToRecord(std::span<const std::uint8_t> bytes);
  // Prints and counts one diagnostic; line 0 when it belongs to no statement.
  void ReportError(Status code, int line);
  void set_progress_pending(bool pending) { progress_pending_ = pending; }
  // Compiles the statement that is in the statement buffer (no reading).
  Status CompileCurrentStatement();
  void ResetStatementState();

  std::span<const std::uint8_t> record() const {
    return {rec_.data(), static_cast<std::size_t>(rec_len_)};
  }
  std::span<const std::uint8_t> local_glossary() const {
    return {local_.data() + 2, static_cast<std::size_t>(local_len_)};
  }
  std::span<const std::uint8_t> global_glossary() const {
    return {ggl_.data() + 2, static_cast<std::size_t>(ggl_len_)};
  }
  int error_count() const { return error_count_; }
  int operand_count() const { return operand_count_; }
  std::string_view statement() const { return {stmt_.data(), static_cast<std::size_t>(stmt_len_)}; }

 private:
  // driver.cc
  Status Pass1();
  Status Pass2();
  Status WriteRecordPass1(std::span<const std::uint8_t> record);
  std::uint16_t GlossaryRequest() const;
  void DeleteTemp();
  void DeletePartialOutput();
  bool SameFile(const std::string& a, const std::string& b) const;
  bool OutputsOverInputs();
  // source_input.cc
  Status OpenFirstInput();
  Status NextInput();
  Status StartSourceFile(const std::string& path, const std::string& base, bool first, int diag);
  bool ReadPhysicalLine(DosReader& reader, std::array<char, kMaxLine + 1>& line, int& n);
  void StartSection(std::string_view name);
  void SectionEndCount(int last_line);
  Status NextControlFile();
  void MissingProcedureCheck(bool& missing);
  // scanner.cc
  int ReadStatement(DosReader& reader, bool control);
  std::string_view WordAt(int pos) const;
  bool HasClosingQuote(int pos) const;
  // expression.cc
  Status NextOperand(int pos, OperandOp& out);
  Status ClassifyOperand(const Token& t, std::uint16_t& ref);
  Status AddAlias(std::string_view token, std::size_t arrow, std::uint16_t& ref);
  Status CompileCall(std::uint16_t name_ref, bool array, int pos, OperandOp& out);
  bool ArrayIsTarget() const;
  const std::uint8_t* GlobalEntry(std::uint16_t ref) const;
  const std::uint8_t* LocalEntry(std::uint16_t ref) const;
  // statement.cc and set_command.cc
  Status CompileStatement();
  Status CompileStatementBody();
  Status RecognizeVerb(std::uint16_t& verb, int& pos, char& term);
  Status RecognizeSet(std::uint16_t& verb, int& pos, char& term);
  bool Peek(int pos, Token& t);
  void DumpTrace(std::uint16_t verb, char term, Status s, int pos);
  // record.cc
  Status BuildRecord();
  void BuildErrorRecord(Status code);
  // structure.cc
  Status HandleRecord();
  Status CloseStructures();
  Status WriteInserted(std::uint16_t verb, std::uint32_t label_word, bool jump);
  std::uint32_t MakeLabelWord(std::uint8_t kind) const;
  Status MakeLabel(std::uint8_t kind);
  Status ProcedureName(std::span<const std::uint8_t> record, std::array<char, 9>& name,
                       bool& macro) const;
  Status DefineProcedure(const std::array<char, 9>& name);
  Status ReferenceProcedure(const std::array<char, 9>& name);
  int FindProcedure(const std::array<char, 9>& name) const;
  Status AddProcedureFile(std::span<const std::uint8_t> record);
  Status ClosingRecord();
  // pass 2 (driver.cc)
  Status ProcessRecordPass2(std::span<std::uint8_t> record);
  Status ResolveLabel(std::span<std::uint8_t> record);
  Status ResolveProcedure(std::span<std::uint8_t> record, bool set_format);
  Status ConvertCharacterConstants(std::span<std::uint8_t> record);
  // reporter.cc
  void HexDump(std::string_view label, std::span<const std::uint8_t> bytes);
  void FaultStop(std::string_view message);

  platform::Dos& dos_;
  Options opt_;
  Output& out_;
  bool fault_ = false;

  // Page header text and clock, built once.
  std::string page_header_;

  // Pass state.
  int pass_ = 1;
  std::uint32_t bytes_generated_ = 0;
  int error_count_ = 0;
  std::uint32_t relocation_ = 0;
  int header_size_ = 32;

  // Input state.
  DosReader source_;
  DosReader control_;
  bool control_mode_ = false;
  std::string current_path_;
  std::string current_base_;
  std::string main_name_;
  std::string main_directory_;
  std::string main_extension_;
  int line_counter_ = 0;
  int section_start_ = 1;
  std::string section_name_;
  bool diag_ = false;
  bool progress_pending_ = false;
  bool anything_compiled_ = false;
  int file_records_ = 0;
  bool first_file_ = true;

  // Statement buffer (statement_len_ characters, then zeros).
  std::array<char, kMaxStatement + 8> stmt_{};
  int stmt_len_ = 0;
  int source_len_byte_ = 0;
  bool text_mode_ = false;

  // Scanner controls, reset per statement.
  bool operand_start_ = false;
  int operand_count_ = 0;
  bool skip_rest_ = false;
  std::string_view clause_list_;
  char filename_term_ = 0;
  bool filename_clause_ = false;
  bool filename_follows_ = false;
  int filename_operand_ = 0;
  int capture_start_ = 0;
  int capture_end_ = 0;
  bool is_get_ = false;
  bool follows_get_ = false;
  int scan_pos_ = 0;
  Token token_;

  // Expression state, reset per statement.
  std::array<std::uint8_t, kMaxOperatorStack> ops_{};
  int op_count_ = 0;
  int nesting_ = 0;
  std::array<std::uint16_t, kPoolWords + 1> pool_{};  // "r_elp"; word 0 unused
  int pool_used_ = 0;
  std::array<std::uint8_t, kMaxLocalGlossary + 2> local_{};  // "gloss": length word, entries
  int local_len_ = 0;
  std::array<FunctionRecord, kMaxFunctions> funcs_{};
  int func_count_ = 0;

  // Command list ("r_clst").
  std::uint16_t verb_ = 0;
  std::array<std::uint16_t, kMaxOperands> cmd_refs_{};
  int cmd_count_ = 0;
  int pending_on_ = -1;
  int assign_at_ = -1;  // where an assignment's "=" became the "|" that ends its target
  bool on_command_ = false;
  bool inside_on_ = false;

  // Global glossary ("ggl"): length word, entries; and an index of its
  // entries by hash so that a lookup does not walk the whole block.
  std::array<std::uint8_t, kMaxGlobalGlossary + 2> ggl_{};
  int ggl_len_ = 0;
  static constexpr int kIndexSlots = 4096;
  std::array<std::uint16_t, kIndexSlots> ggl_index_{};  // entry offset + 1, 0 = empty

  // Record buffer ("instbuf").
  std::array<std::uint8_t, kMaxRecord> rec_{};
  int rec_len_ = 0;

  // Control structures and procedures.
  int if_depth_ = 0;
  int while_depth_ = 0;
  int case_depth_ = 0;
  std::array<Label, kMaxLabels> labels_{};
  int label_count_ = 0;
  int procedure_count_ = 0;
  std::array<std::uint8_t, 2 + kProcTableSlots * 12> pnm_{};  // "pnm_tabl"
  int proc_entries_ = 0;
  std::array<ProcedureFile, kMaxProcedureFiles> proc_files_{};
  int proc_file_count_ = 0;

  // Files of the passes.
  DosWriter temp_out_;
  DosReader temp_in_;
  DosWriter nax_out_;
  std::string output_path_;
};

}  // namespace compiler

#endif  // COMPILER_COMPILER_H_
