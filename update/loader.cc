// The modification file loader and installed-state detection.
#include "update/loader.h"

#include <array>
#include <vector>

#include "update/limits.h"
#include "update/text.h"

namespace update {

// Reads the modification file record by record, ties each record to a program on disk and judges
// from that program's bytes whether the change is in place. LoadModFile runs a short-lived Loader,
// whose Run calls ReadRecord until the reader is at its end. ReadRecord hands the chunks to Detect
// or steps over them with SkipChunks; both must consume the closing zero offset, because the next
// record starts right after it. CountMatches tallies bytes across chunks, the two installed rules
// judge the tally, and the results collect in the shared Session.
void CountMatches(std::span<const std::uint8_t> pairs, std::span<const std::uint8_t> target,
                  MatchCounts& counts) {
  for (std::size_t i = 0; i < target.size(); ++i) {
    std::uint8_t old_byte = pairs[2 * i];
    std::uint8_t new_byte = pairs[2 * i + 1];
    // The new byte is compared first, so a pair with equal bytes counts as
    // a new match.
    if (target[i] == new_byte) {
      ++counts.new_match;
    } else if (target[i] == old_byte) {
      ++counts.old_match;
    } else {
      ++counts.mismatch;
    }
  }
}

// New bytes must outnumber old ones, while some foreign bytes are tolerated. Counts of 3 new, 1
// old and 2 foreign pass: 2 <= 3, one old byte is too few for mixed, and 3 > 1. With 2 old bytes
// mixed becomes true and the answer is no.
bool ModInstalled(const MatchCounts& c) {
  bool few_mismatches = c.mismatch <= c.new_match || c.mismatch <= c.old_match;
  bool mixed = c.old_match >= 2 && c.mismatch >= 2;
  return few_mismatches && !mixed && c.new_match > c.old_match;
}

// One old or foreign byte is enough to say no. If nothing was compared, an option counts as
// installed but a mod does not, since 0 > 0 fails.
bool OptionInstalled(const MatchCounts& c) { return c.old_match == 0 && c.mismatch == 0; }

namespace {

// Keeps one target program open at a time, so consecutive records for the same program do not
// reopen it. The destructor closes it when Run returns early with a failure.
class Loader {
 public:
  Loader(Session& s, FileFinder& f) : s_(s), finder_(f) {}
  ~Loader() { CloseTarget(); }

  std::optional<Fatal> Run(std::string_view mod_name, std::string_view own_directory);

 private:
  Fatal IsCorrupted() const { return Fatal{s_.mod_path + " is corrupted!"}; }
  Fatal HasBeenCorrupted() const { return Fatal{s_.mod_path + " has been corrupted!"}; }
  Fatal ReadFailed() const { return Fatal{"Error reading " + s_.mod_path + "!"}; }
  // A read of record data: past the end is `past_end`, a DOS failure the
  // later-read message.
  std::optional<Fatal> Check(ReadStatus st, const Fatal& past_end) const {
    if (st == ReadStatus::kOk) return std::nullopt;
    if (st == ReadStatus::kPastEnd) return past_end;
    return ReadFailed();
  }

  std::optional<Fatal> ReadRecord();
  std::optional<Fatal> SkipChunks();
  std::optional<Fatal> Detect(int program_index, ModEntry& entry);
  // Resetting both fields makes a second call do nothing, as when the destructor follows the call
  // at the end of Run.
  void CloseTarget() {
    if (target_handle_ >= 0) (void)s_.dos.Close(target_handle_);
    target_handle_ = -1;
    target_program_ = -1;
  }

  Session& s_;
  FileFinder& finder_;
  int target_handle_ = -1;
  int target_program_ = -1;  // index of the program whose file is open
};

std::optional<Fatal> Loader::Run(std::string_view mod_name, std::string_view own_directory) {
  std::string name(mod_name);
  std::string directory;
  if (auto dir = finder_.Find(name, 0, /*user_name=*/true)) {
    directory = *dir;
  } else if (IsUserFileName(name) &&
             FileFinder::FileSizeOf(s_.dos, std::string(own_directory) + name)) {
    directory = own_directory;
  } else {
    return Fatal{"Unable to find " + name + "!"};
  }
  s_.mod_path = directory + name;

  auto handle = s_.dos.Open(s_.mod_path, platform::Access::kRead);
  if (!handle.ok()) return Fatal{"Error opening " + s_.mod_path + "!"};
  // The session keeps this handle, and the loader does not close it on success or on failure;
  // CloseTarget deals with target programs only.
  s_.mod_handle = *handle;
  auto size = s_.dos.FileSize(s_.mod_handle);
  if (!size.ok()) return IoError("measuring", s_.mod_path, size.error());
  s_.reader = std::make_unique<ModReader>(s_.dos, s_.mod_handle, *size);
  ModReader& r = *s_.reader;

  std::array<std::uint8_t, kHeaderSize> header{};
  ReadStatus st = r.Read(header);
  if (st == ReadStatus::kPastEnd) return IsCorrupted();
  if (st == ReadStatus::kError) return Fatal{"Error Reading " + s_.mod_path + "!"};
  std::string_view signature(reinterpret_cast<const char*>(header.data()), kSignature.size());
  int month = header[kMonthAt];
  int day = header[kDayAt];
  int year = header[kYearAt];
  if (signature != kSignature || month < 1 || month > 12 || day < 1 || day > 31 || year > 99) {
    return HasBeenCorrupted();
  }
  s_.issue_month = month;
  s_.issue_day = day;
  s_.issue_year = year;

  while (!r.at_end()) {
    if (auto fatal = ReadRecord()) return fatal;
  }
  CloseTarget();
  if (s_.programs.empty()) {
    return Fatal{
        "Unable to find any programs for modification!\nPlease check your SKAVPATH variable!"};
  }
  return std::nullopt;
}

std::optional<Fatal> Loader::ReadRecord() {
  ModReader& r = *s_.reader;
  ModEntry entry;
  entry.record_offset = r.position();
  std::array<std::uint8_t, kRecordFixedSize> fixed{};
  if (auto f = Check(r.Read(fixed), IsCorrupted())) return f;
  std::string name;
  // A name that fills the whole field has no ending zero, so the field size bounds the loop as
  // well.
  for (std::size_t i = 0; i < kRecordNameSize && fixed[i] != 0; ++i) {
    name += static_cast<char>(fixed[i]);
  }
  name = Upper(name);
  entry.option = (fixed[kRecordFlagsAt] & kOptionFlag) != 0;
  std::uint32_t size = LoadU32(std::span<const std::uint8_t>(fixed).subspan<kRecordSizeAt, 4>());

  entry.text_offset = r.position();
  for (;;) {
    std::uint8_t b = 0;
    if (auto f = Check(r.ReadU8(b), HasBeenCorrupted())) return f;
    if (b == 0) break;
  }
  entry.chunk_offset = r.position();

  // A program already in the table with this name and size keeps its
  // directory; the finder's cache gives the same answer for every record.
  std::optional<std::string> directory;
  int index = -1;
  for (std::size_t i = 0; i < s_.programs.size(); ++i) {
    if (s_.programs[i].name == name) {
      index = static_cast<int>(i);
      if (s_.programs[i].size == size) directory = s_.programs[i].directory;
      break;
    }
  }
  if (!directory) directory = finder_.Find(name, size);
  // A program that is absent or has another size is no error: the record is stepped over and takes
  // no number.
  if (!directory) return SkipChunks();

  if (index < 0) {
    if (static_cast<int>(s_.programs.size()) >= kMaxPrograms) {
      return Fatal{"Program table full!  CONTACT KELMO TECHNICAL SUPPORT!"};
    }
    Program p;
    p.directory = *directory;
    p.name = name;
    p.size = size;
    s_.programs.push_back(std::move(p));
    index = static_cast<int>(s_.programs.size()) - 1;
  }
  // Taken after the push_back above, which may reallocate the vector and would leave an earlier
  // reference dangling.
  Program& program = s_.programs[static_cast<std::size_t>(index)];
  std::vector<ModEntry>& list = entry.option ? program.options : program.mods;
  if (static_cast<int>(list.size()) >= kMaxModNumber) return HasBeenCorrupted();
  // Mods and options are numbered separately from 1 in file order; with two mods listed, the next
  // mod is 3.
  auto number = static_cast<std::uint16_t>(list.size() + 1);
  if (entry.option) {
    entry.option_number = number;
  } else {
    entry.mod_number = number;
  }
  if (auto f = Detect(index, entry)) return f;
  if (!entry.option && entry.installed) ++program.installed_count;
  list.push_back(entry);
  return std::nullopt;
}

// Moves to the next record without a target program: each chunk is a 4-byte offset, a count n and
// 2 * n pair bytes, so n = 3 skips 6 bytes. Offsets are not range-checked here.
std::optional<Fatal> Loader::SkipChunks() {
  ModReader& r = *s_.reader;
  for (;;) {
    std::uint32_t offset = 0;
    if (auto f = Check(r.ReadU32(offset), HasBeenCorrupted())) return f;
    if (offset == 0) return std::nullopt;
    std::uint8_t n = 0;
    if (auto f = Check(r.ReadU8(n), HasBeenCorrupted())) return f;
    if (auto f = Check(r.Skip(2u * n), HasBeenCorrupted())) return f;
  }
}

// Fetches the target bytes that belong to each chunk's pairs and adds them to one tally, so the
// installed state is decided only after the last chunk.
std::optional<Fatal> Loader::Detect(int program_index, ModEntry& entry) {
  const Program& program = s_.programs[static_cast<std::size_t>(program_index)];
  if (target_program_ != program_index) {
    CloseTarget();
    auto h = s_.dos.Open(program.path(), platform::Access::kRead);
    if (!h.ok()) return IoError("opening", program.path(), h.error());
    target_handle_ = *h;
    target_program_ = program_index;
  }
  ModReader& r = *s_.reader;
  MatchCounts counts;
  // The count is a single byte, so 255 pairs are the most a chunk can hold: 510 pair bytes against
  // 255 target bytes.
  std::array<std::uint8_t, 2 * 255> pairs{};
  std::array<std::uint8_t, 255> bytes{};
  for (;;) {
    std::uint32_t offset = 0;
    if (auto f = Check(r.ReadU32(offset), IsCorrupted())) return f;
    if (offset == 0) break;
    std::uint8_t n = 0;
    if (auto f = Check(r.ReadU8(n), IsCorrupted())) return f;
    // This checks where the chunk starts. One that starts inside the program but runs past its end
    // shows up below as a read of zero bytes.
    if (offset >= program.size || n == 0) return HasBeenCorrupted();
    std::span<std::uint8_t> pair_span(pairs.data(), 2u * n);
    if (auto f = Check(r.Read(pair_span), IsCorrupted())) return f;
    // Offsets are below 2^32 and the size was checked, so the cast is exact
    // for every file DOS can hold; a larger offset cannot be positioned.
    if (offset > 0x7FFFFFFFu) return Fatal{"Error reading " + program.name + "!"};
    auto pos = s_.dos.Seek(target_handle_, static_cast<std::int32_t>(offset),
                           platform::SeekOrigin::kStart);
    if (!pos.ok()) return IoError("positioning in", program.path(), pos.error());
    std::span<std::uint8_t> byte_span(bytes.data(), n);
    std::size_t got = 0;
    // A read may deliver fewer bytes than asked for, so it repeats until n have arrived. A count
    // of zero must end the run, or the loop would never finish.
    while (got < n) {
      auto read = s_.dos.Read(target_handle_, byte_span.subspan(got));
      if (!read.ok() || *read == 0) return Fatal{"Error reading " + program.name + "!"};
      got += *read;
    }
    CountMatches(pair_span, byte_span, counts);
  }
  entry.installed = entry.option ? OptionInstalled(counts) : ModInstalled(counts);
  return std::nullopt;
}

}  // namespace

std::optional<Fatal> LoadModFile(Session& session, FileFinder& finder, std::string_view mod_name,
                                 std::string_view own_directory, Console& console) {
  console.Write("Reading Files, one moment ... ");
  Loader loader(session, finder);
  return loader.Run(mod_name, own_directory);
}

}  // namespace update
