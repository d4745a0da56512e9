// Test fixtures for the runtime: small compiled program files built in
// code, record by record, with labels and procedures by record index.
// Header-only so that unit tests and the end-to-end tests share it.
#ifndef RUNTIME_CORE_TEST_PROGRAM_H_
#define RUNTIME_CORE_TEST_PROGRAM_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "format/glossary.h"
#include "format/nax_file.h"
#include "format/nax_record.h"
#include "format/verb_codes.h"

namespace runtime::testing {

// One operand expression of one element.
struct Op {
  // Selects the field that counts: text for kName and kText, number for kNumber and kLogical (1 or
  // 0), raw for kRaw.
  enum Kind { kName, kNumber, kLogical, kText, kRaw } kind = kName;
  std::string text;
  double number = 0;
  std::vector<std::uint16_t> raw;  // element words as given
  static Op Name(std::string n) { return {kName, std::move(n), 0, {}}; }
  static Op Number(double v) { return {kNumber, {}, v, {}}; }
  static Op Logical(bool v) { return {kLogical, {}, v ? 1.0 : 0.0, {}}; }
  static Op Text(std::string t) { return {kText, std::move(t), 0, {}}; }
  // The words go into the record unchanged and add no glossary entry, so a name used in them needs
  // a call of TestProgram::Name before Build.
  static Op Raw(std::vector<std::uint16_t> words) { return {kRaw, {}, 0, std::move(words)}; }
};

// Add, SetLabel and Procedure only collect; Build turns the collected records into file bytes.
// Build appends to file_, so call it once for each object: a second call would add the records
// again.
class TestProgram {
 public:
  explicit TestProgram(format::HeaderForm form = format::HeaderForm::kFull) : file_(form) {}

  format::Header& header() { return file_.header(); }

  // The global reference of a name (added once).
  std::uint16_t Name(const std::string& n) {
    // The key is the exact spelling, so X and x are looked up separately.
    auto found = names_.find(n);
    if (found != names_.end()) return found->second;
    const std::uint16_t ref = *global_.AddVnam(n);
    names_[n] = ref;
    return ref;
  }

  // Appends a record; `label` is a record index (or -1 for none). Returns
  // the record's index.
  int Add(format::VerbCode verb, std::vector<Op> ops = {}, int line = 0, int label = -1,
          std::string source = {}) {
    return AddRaw(static_cast<std::uint16_t>(verb), std::move(ops), line, label, std::move(source));
  }
  int AddRaw(std::uint16_t verb, std::vector<Op> ops = {}, int line = 0, int label = -1,
             std::string source = {}) {
    records_.push_back({verb, std::move(ops), line, label, std::move(source)});
    // Indexes count from 0 in the order of the Add calls, and labels and procedures use the same
    // numbers.
    return static_cast<int>(records_.size()) - 1;
  }
  // Sets a record's label afterwards (for forward jumps).
  void SetLabel(int record, int label) { records_[static_cast<std::size_t>(record)].label = label; }
  void Procedure(const std::string& name, int record) { procs_.emplace_back(name, record); }
  int size() const { return static_cast<int>(records_.size()); }

  std::vector<std::uint8_t> Build() {
    // Names first: records refer to them.
    for (const Rec& r : records_) {
      for (const Op& op : r.ops) {
        if (op.kind == Op::kName) Name(op.text);
      }
    }
    (void)file_.SetGlobalGlossary(global_.bytes());
    for (const Rec& r : records_) {
      // A fresh builder for each record, because local references hold only within their own
      // record.
      format::GlossaryBuilder local(format::GlossaryScope::kLocal);
      std::vector<std::uint16_t> refs;
      for (const Op& op : r.ops) {
        switch (op.kind) {
          case Op::kName:
            // The first pass has already entered this name, so the call only finds it; the
            // glossary bytes were handed to file_ before this loop.
            refs.push_back(Name(op.text));
            break;
          case Op::kNumber:
            refs.push_back(*local.AddNumeric(op.number));
            break;
          case Op::kLogical:
            refs.push_back(*local.AddLogical(op.number != 0));
            break;
          case Op::kText:
            refs.push_back(*local.AddTextC(op.text));
            break;
          case Op::kRaw:
            // A placeholder that keeps refs[i] in step with ops[i]; the operand loop below takes
            // the raw words instead.
            refs.push_back(0);
            break;
        }
      }
      format::RecordBuilder b;
      if (!r.source.empty()) (void)b.AddSourceText(r.source);
      // A record with only name operands has no local glossary, since names live in the global
      // one.
      if (local.size() > 0) (void)b.AddLocalGlossary(local.bytes());
      if (!r.ops.empty()) {
        (void)b.BeginOperands();
        // Each operand is one element, the reference of its value, except kRaw, which can hold a
        // whole expression.
        for (std::size_t i = 0; i < r.ops.size(); ++i) {
          if (r.ops[i].kind == Op::kRaw) {
            (void)b.AddOperand(r.ops[i].raw);
          } else {
            (void)b.AddOperand(std::span(&refs[i], 1));
          }
        }
      }
      auto rec = b.Finish(r.verb, static_cast<std::uint16_t>(r.line), 0);
      (void)file_.AddRecord(*rec);
    }
    // Links wait until all records are added, because a label may point forward. Index 0 is a
    // valid target, so only negative values mean no label.
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (records_[i].label >= 0) file_.Link(static_cast<int>(i), records_[i].label);
    }
    for (const auto& [name, record] : procs_) (void)file_.AddProcedure(name, record);
    return file_.Build();
  }

 private:
  struct Rec {
    std::uint16_t verb;
    std::vector<Op> ops;
    int line;
    int label;
    std::string source;
  };
  format::FileBuilder file_;
  // A member rather than a local of Build, because Name hands out references before Build runs.
  format::GlossaryBuilder global_{format::GlossaryScope::kGlobal};
  std::map<std::string, std::uint16_t> names_;
  std::vector<Rec> records_;
  std::vector<std::pair<std::string, int>> procs_;
};

}  // namespace runtime::testing

#endif  // RUNTIME_CORE_TEST_PROGRAM_H_
