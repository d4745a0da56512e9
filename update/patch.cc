// The patch engine and the description reader.
#include "update/patch.h"

#include <array>
#include <cstdint>

#include "update/limits.h"

namespace update {

std::string PatchResultText(int result, std::string_view program_name) {
  switch (result) {
    case 0:
      return "";
    case 1:
      return "File Not Found (" + std::string(program_name) + ")";
    case 2:
      return "Read Error";
    case 3:
      return "Write Error";
    case 4:
      return "Invalid Program File";
    case 5:
      return "Invalid Update File";
    default:
      return "Unknown Error (" + std::to_string(result) + ")";
  }
}

namespace {

struct Chunk {
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;     // what the patch writes
  std::vector<std::uint8_t> other;     // the pair's other byte (the old one on install)
  std::vector<std::uint8_t> previous;  // what the target held before
};

// Reads the chunks of `entry` and checks them against `target_size`.
PatchResult ReadChunks(Session& s, const ModEntry& entry, bool install, std::uint32_t target_size,
                       std::vector<Chunk>& chunks) {
  ModReader& r = *s.reader;
  if (!r.Seek(entry.chunk_offset)) return PatchResult::kReadError;
  std::array<std::uint8_t, 2 * 255> pairs{};
  for (;;) {
    std::uint32_t offset = 0;
    if (r.ReadU32(offset) != ReadStatus::kOk) return PatchResult::kReadError;
    if (offset == 0) return PatchResult::kDone;
    if (offset >= target_size) return PatchResult::kInvalidProgram;
    std::uint8_t n = 0;
    if (r.ReadU8(n) != ReadStatus::kOk || n == 0) return PatchResult::kInvalidUpdate;
    std::span<std::uint8_t> pair_span(pairs.data(), 2u * n);
    if (r.Read(pair_span) != ReadStatus::kOk) return PatchResult::kInvalidUpdate;
    // The whole run of bytes must be inside the file: writing past its end
    // would grow the program.
    if (n > target_size - offset) return PatchResult::kInvalidProgram;
    Chunk c;
    c.offset = offset;
    c.bytes.resize(n);
    c.other.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      c.bytes[i] = pair_span[2 * i + (install ? 1 : 0)];
      c.other[i] = pair_span[2 * i + (install ? 0 : 1)];
    }
    chunks.push_back(std::move(c));
  }
}

bool WriteAt(platform::Dos& dos, int handle, std::uint32_t offset,
             std::span<const std::uint8_t> bytes, std::optional<Fatal>& fatal,
             const std::string& path) {
  auto pos = dos.Seek(handle, static_cast<std::int32_t>(offset), platform::SeekOrigin::kStart);
  if (!pos.ok()) {
    fatal = IoError("positioning in", path, pos.error());
    return false;
  }
  auto n = dos.Write(handle, bytes);
  return n.ok() && *n == bytes.size();
}

}  // namespace

PatchOutcome Patch(Session& s, Program& program, ModEntry& entry, bool install) {
  PatchOutcome out;
  platform::Dos& dos = s.dos;
  const std::string path = program.path();
  // Looking the file up by its attributes finds it as a search would (any
  // attributes) and gives what must be restored afterwards.
  auto attributes = dos.GetAttributes(path);
  if (!attributes.ok() ||
      (*attributes & (platform::attr::kDirectory | platform::attr::kVolume)) != 0) {
    out.result = PatchResult::kFileNotFound;
    return out;
  }
  // Archive only, so that a read-only program can be written. A file that
  // has just the archive bit needs no change (and none afterwards).
  const bool change_attributes = *attributes != platform::attr::kArchive;
  if (change_attributes &&
      dos.SetAttributes(path, platform::attr::kArchive) != platform::DosError::kOk) {
    out.result = PatchResult::kFileNotFound;
    return out;
  }
  auto restore_attributes = [&] {
    if (!change_attributes) return;
    platform::DosError e = dos.SetAttributes(path, *attributes);
    if (e != platform::DosError::kOk && !out.fatal) {
      out.fatal = IoError("restoring attributes of", path, e);
    }
  };
  auto handle = dos.Open(path, platform::Access::kReadWrite);
  if (!handle.ok()) {
    restore_attributes();
    out.result = PatchResult::kFileNotFound;
    return out;
  }
  auto size = dos.FileSize(*handle);
  std::vector<Chunk> chunks;
  if (!size.ok()) {
    out.fatal = IoError("measuring", path, size.error());
  } else if (*size != program.size) {
    // Another version of the program was put in place since loading: the
    // modification names the size of the version it is for.
    out.result = PatchResult::kInvalidProgram;
  } else {
    out.result = ReadChunks(s, entry, install, *size, chunks);
  }

  // Keep what the target holds under every chunk, for the put-back.
  for (std::size_t i = 0; !out.fatal && out.result == PatchResult::kDone && i < chunks.size();
       ++i) {
    Chunk& c = chunks[i];
    auto pos = dos.Seek(*handle, static_cast<std::int32_t>(c.offset), platform::SeekOrigin::kStart);
    if (!pos.ok()) {
      out.fatal = IoError("positioning in", path, pos.error());
      break;
    }
    c.previous.resize(c.bytes.size());
    std::size_t got = 0;
    while (got < c.previous.size()) {
      auto n = dos.Read(*handle, std::span<std::uint8_t>(c.previous).subspan(got));
      if (!n.ok() || *n == 0) {
        out.fatal =
            IoError("reading", path, n.ok() ? platform::DosError::kGeneralFailure : n.error());
        break;
      }
      got += *n;
    }
  }

  // A program of the right size in which not one patched byte holds either
  // of its pair's values is another version of it: writing would only
  // damage it. (Some bytes may differ, where another modification
  // overlaps this one; those programs are patched.)
  if (!out.fatal && out.result == PatchResult::kDone && !chunks.empty()) {
    bool any_match = false;
    for (const Chunk& c : chunks) {
      for (std::size_t i = 0; i < c.bytes.size() && !any_match; ++i) {
        any_match = c.previous[i] == c.bytes[i] || c.previous[i] == c.other[i];
      }
    }
    if (!any_match) out.result = PatchResult::kInvalidProgram;
  }

  if (!out.fatal && out.result == PatchResult::kDone) {
    std::size_t written = 0;
    for (; written < chunks.size(); ++written) {
      const Chunk& c = chunks[written];
      if (!WriteAt(dos, *handle, c.offset, c.bytes, out.fatal, path)) break;
    }
    if (written < chunks.size()) {
      if (!out.fatal) out.result = PatchResult::kWriteError;
      // Put back, newest first, every chunk that may have been written
      // (the failed one included: a short write may have changed a part).
      for (std::size_t i = written + 1; i-- > 0;) {
        std::optional<Fatal> ignored;
        (void)WriteAt(dos, *handle, chunks[i].offset, chunks[i].previous, ignored, path);
      }
    }
  }

  platform::DosError closed = dos.Close(*handle);
  if (closed != platform::DosError::kOk && !out.fatal) {
    out.fatal = IoError("closing", path, closed);
  }
  restore_attributes();
  if (!out.fatal && out.result == PatchResult::kDone) entry.installed = install;
  return out;
}

std::optional<Fatal> ReadDescription(Session& s, const ModEntry& entry, Description& out) {
  out = Description{};
  ModReader& r = *s.reader;
  if (!r.Seek(entry.text_offset))
    return IoError("positioning in", s.mod_path, platform::DosError::kGeneralFailure);
  std::string line;
  for (;;) {
    std::uint8_t b = 0;
    ReadStatus st = r.ReadU8(b);
    if (st == ReadStatus::kPastEnd) return std::nullopt;  // the unfinished line is dropped
    if (st == ReadStatus::kError) return Fatal{"Error reading " + s.mod_path + "!"};
    if (b == 0) {
      if (!line.empty()) out.lines.push_back(line);
      return std::nullopt;
    }
    if (b == kTextLineEnd) {
      out.lines.push_back(line);
      ++out.line_count;
      line.clear();
      continue;
    }
    if (line.size() < kMaxDescriptionLine) line += static_cast<char>(b);
  }
}

}  // namespace update
