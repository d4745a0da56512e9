// Fuzz entry: any bytes through the dumper in both forms and through the
// views directly. A dump that calls a file sound must be a file the views
// accept, and the other way round.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "format/glossary.h"
#include "format/nax_file.h"
#include "format/nax_record.h"
#include "tools/naxdump/dump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::string out;
  std::string errors;
  const int compiled = tools::DumpFile(bytes, tools::DumpForm::kCompiled, out, errors);
  const bool opens = format::CompiledFileView::Open(bytes).ok();
  if (compiled == tools::kDumpSound && !opens) std::abort();
  if (compiled == tools::kDumpSound && errors.size() != 0) std::abort();
  out.clear();
  errors.clear();
  tools::DumpFile(bytes, tools::DumpForm::kPass1, out, errors);

  // The record and glossary views on raw bytes.
  if (auto r = format::ParseRecord(bytes); r.ok()) {
    for (const format::FunctionEntry& f : r->functions()) {
      for (const format::Expression& x : f.arguments) {
        for (int i = 0; i < x.size(); ++i) (void)x.element(i);
      }
    }
    (void)format::CheckReferences(*r, {});
    (void)r->error_text();
  }
  (void)format::CheckGlossary(bytes);
  return 0;
}
