// Source input: the order in which source files are read (the main file,
// or the files of a control file, then the procedure search), physical
// lines, and the progress and heading texts of each source section.
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/file_name.h"
#include "compiler/word_match.h"
#include "format/bytes.h"

namespace compiler {
namespace {

constexpr int kCr = 13;
constexpr int kLf = 10;
constexpr int kCtrlZ = 26;
constexpr int kTab = 9;
constexpr int kFormFeed = 12;
constexpr int kMaxSectionCount = 32767;

}  // namespace

// The physical line reader. A CR or LF ends a line (CR LF and LF CR count
// once); Ctrl-Z ends the file; tabs expand to multiples of 8; form feeds
// are dropped and other control bytes become "?"; a line stops at 255
// characters and its rest is the next line. Returns false at the end.
bool Compiler::ReadPhysicalLine(DosReader& reader, std::array<char, kMaxLine + 1>& line, int& n) {
  n = 0;
  // Bytes 32 to 255 are stored as they are: copy runs of them straight
  // from the read buffer.
  for (;;) {
    const std::span<const std::uint8_t> b = reader.buffered();
    std::size_t k = 0;
    const std::size_t room = static_cast<std::size_t>(kMaxLine - n);
    while (k < b.size() && k < room && b[k] >= 32) ++k;
    if (k > 0) std::memcpy(line.data() + n, b.data(), k);
    n += static_cast<int>(k);
    reader.Skip(k);
    if (k < b.size() || n >= kMaxLine || b.empty()) break;
  }
  if (n >= kMaxLine) {
    line[static_cast<std::size_t>(n)] = '\0';
    return true;
  }
  int c = reader.Get();
  if (n == 0 && c < 0) return false;
  if (n == 0 && c == kCtrlZ) {
    reader.Unget();
    return false;
  }
  for (;;) {
    if (c >= 32) {  // the common case: a byte stored as it is
      line[static_cast<std::size_t>(n++)] = static_cast<char>(c);
      if (n >= kMaxLine) break;
      c = reader.Get();
      continue;
    }
    if (c < 0) break;
    if (c == kCr || c == kLf) {
      const int d = reader.Get();
      if (d >= 0 && !((c == kCr && d == kLf) || (c == kLf && d == kCr))) reader.Unget();
      break;
    }
    if (c == kCtrlZ) {
      reader.Unget();
      break;
    }
    if (c == kTab) {
      do {
        line[static_cast<std::size_t>(n++)] = ' ';
      } while (n % 8 != 0 && n < kMaxLine);
    } else if (c == kFormFeed) {
      // dropped
    } else if (c < 32) {
      line[static_cast<std::size_t>(n++)] = '?';
    } else {
      line[static_cast<std::size_t>(n++)] = static_cast<char>(c);
    }
    if (n >= kMaxLine) break;
    c = reader.Get();
  }
  if (n == 0) line[static_cast<std::size_t>(n++)] = ' ';
  line[static_cast<std::size_t>(n)] = '\0';
  return true;
}

void Compiler::SectionEndCount(int last_line) {
  const int count = last_line - section_start_ + 1;
  if (count < 2 || count > kMaxSectionCount) return;
  out_.ConsoleF(" %4.d records\n", count);
  out_.ListingF(" %4.d records\n", count);
  progress_pending_ = false;
}

void Compiler::StartSection(std::string_view name) {
  const char* diag = diag_ ? " (DIAG mode)" : "";
  const std::string nm(name);
  if (name.empty()) {
    if (opt_.listing_to_console) {
      out_.ConsoleF("\n%s\n\n", page_header_.c_str());
      out_.ConsoleF("Compiling [%s]%s\n", current_path_.c_str(), diag);
    }
    out_.ListingF("%c\n%s\n\n", 12, page_header_.c_str());
    out_.ListingF("[%s]%s\n", current_path_.c_str(), diag);
  } else if (!section_name_.empty()) {
    if (opt_.listing_to_console) {
      out_.ConsoleF("\n%s\n\n", page_header_.c_str());
      out_.ConsoleF("Compiling [%s] %s%s\n", current_path_.c_str(), nm.c_str(), diag);
      if (line_counter_ != 0) out_.ConsoleF("[%4.d] PROCEDURE %s\n", line_counter_, nm.c_str());
    } else {
      out_.ConsoleF("Compiling [%s] %s%s...", current_path_.c_str(), nm.c_str(), diag);
      progress_pending_ = true;
    }
    out_.ListingF("%c\n%s\n\n", 12, page_header_.c_str());
    out_.ListingF("[%s] %s%s\n", current_path_.c_str(), nm.c_str(), diag);
    if (line_counter_ != 0) out_.ListingF("[%4.d] PROCEDURE %s\n", line_counter_, nm.c_str());
  } else if (!opt_.listing_to_console) {
    out_.ConsoleF("Compiling [%s] %s%s...", current_path_.c_str(), nm.c_str(), diag);
    progress_pending_ = true;
  }
  section_name_ = nm;
}

// Starting a source file that has just been opened into source_.
// `diag` is -1 (the default), 0 or 1 (a control-file switch).
Status Compiler::StartSourceFile(const std::string& path, const std::string& base, bool first,
                                 int diag) {
  diag_ = diag < 0 ? opt_.debug_default : diag == 1;
  if (!first) SectionEndCount(line_counter_);
  current_path_ = path;
  current_base_ = base;
  line_counter_ = 0;
  section_start_ = 1;
  file_records_ = 0;
  if (first) {
    section_name_ = " ";
    StartSection("(main)");
  } else {
    StartSection("");
  }
  first_file_ = false;
  return {};
}

// The next statement of the control file names the next source file.
Status Compiler::NextControlFile() {
  for (;;) {
    const int saved_line = line_counter_;
    const int n = ReadStatement(control_, true);
    line_counter_ = saved_line;
    if (n == 0) return ErrorCode::kEndOfFile;
    const std::string text(stmt_.data(), static_cast<std::size_t>(n));
    const FileName fn = ApplyFileNameRule(text, ".PRG");
    int diag = -1;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    while (i < text.size() && text[i] != ' ') ++i;
    const std::size_t slash = text.find('/', i);
    if (slash != std::string::npos) {
      const std::string_view sw = std::string_view(text).substr(slash + 1);
      if (sw.size() >= 2 && SameFolded(sw.substr(0, 2), "DB")) diag = 1;
      if (sw.size() >= 3 && SameFolded(sw.substr(0, 3), "XDB")) diag = 0;
    }
    source_.Close();
    if (source_.Open(fn.path) == platform::DosError::kOk) {
      return StartSourceFile(fn.path, fn.base, first_file_, diag);
    }
    out_.BothF("\nWarning: Can't open PRG input file %s\n", fn.path.c_str());
  }
}

Status Compiler::OpenFirstInput() {
  if (opt_.has_control) {
    const FileName fn = ApplyFileNameRule(opt_.control_name, ".NLC");
    main_name_ = fn.base;
    control_mode_ = true;
    out_.BothF("Processing NLC control file %s\n", fn.path.c_str());
    if (control_.Open(fn.path) != platform::DosError::kOk) {
      out_.ConsoleF("\nCan't open NLC input control file %s\n", fn.path.c_str());
      return ErrorCode::kFileNotFound;
    }
    return NextControlFile();
  }
  const FileName fn = ApplyFileNameRule(opt_.source_name, ".PRG");
  main_name_ = fn.base;
  main_directory_ = fn.directory;
  main_extension_ = fn.extension;
  if (source_.Open(fn.path) != platform::DosError::kOk) {
    out_.ConsoleF("\nCan't open PRG input file %s\n", fn.path.c_str());
    return ErrorCode::kFileNotFound;
  }
  return StartSourceFile(fn.path, fn.base, true, -1);
}

// Called when the current source file has ended: the next file, or 1001.
Status Compiler::NextInput() {
  if (control_mode_) return NextControlFile();
  if (!opt_.search) return ErrorCode::kEndOfFile;
  for (;;) {
    std::array<char, 9> name{};
    bool found = false;
    for (int i = 0; i < proc_file_count_ && !found; ++i) {
      ProcedureFile& f = proc_files_[static_cast<std::size_t>(i)];
      if (f.compiled) continue;
      f.compiled = true;
      name = f.name;
      found = true;
    }
    for (int i = 0; i < proc_entries_ && !found; ++i) {
      std::uint8_t* e = pnm_.data() + 2 + i * 12;
      const std::uint32_t offset = format::LoadU32(std::span<const std::uint8_t, 4>(e + 8, 4));
      if (offset != 0) continue;  // defined, or already tried (1)
      format::StoreU32(std::span<std::uint8_t, 4>(e + 8, 4), 1);
      std::memcpy(name.data(), e, 8);
      found = true;
    }
    if (!found) return ErrorCode::kEndOfFile;
    const FileName fn = ApplyFileNameRule(main_directory_ + name.data() + main_extension_, ".PRG");
    source_.Close();
    if (source_.Open(fn.path) == platform::DosError::kOk) {
      return StartSourceFile(fn.path, fn.base, false, -1);
    }
  }
}

void Compiler::MissingProcedureCheck(bool& missing) {
  missing = false;
  for (int i = 0; i < proc_entries_; ++i) {
    const std::uint8_t* e = pnm_.data() + 2 + i * 12;
    const std::uint32_t offset = format::LoadU32(std::span<const std::uint8_t, 4>(e + 8, 4));
    if (offset != 0 && offset != 1) continue;
    if (!missing) out_.BothF("\n*Missing Procedures*\n");
    missing = true;
    char name[9] = {};
    std::memcpy(name, e, 8);
    out_.BothF("%s\n", name);
  }
}

}  // namespace compiler
