/*
 * Keeps the users as lines of text with ":" between the fields and converts them to and from
 * entries. An entry has its fields and, where these cannot hold everything, the whole record too:
 * TakeRecord decides which is kept and RecordOf merges them again. Loading and saving do not lock
 * by themselves, so a caller that loads, changes and saves must hold one UsersFileLock over all
 * three steps, or another's save in between is lost.
 */
#include "platform/host/users_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/host/caller_line.h"

namespace platform {
namespace {

// Empty parts are kept, so "a::b" gives three parts and an empty text gives one. The parts are
// views into the caller's text, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// The whole text must be one number: "", "12x" and "+5" fail in the parse or the end test, "-1"
// and "256" in the range test.
std::optional<std::uint8_t> Byte(std::string_view s) {
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0 || v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

// toupper is undefined for negative values, hence the casts for bytes from 0x80 up.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// sodium_init returns 1 when the library was already set up, so only a negative value is a
// failure. The static runs it once, even with several threads.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

// The pointer leads into `users`; do not keep it over a change to the list.
UserEntry* UsersFile::Find(std::string_view name) {
  for (UserEntry& u : users) {
    if (EqualNoCase(u.name, name)) return &u;
  }
  return nullptr;
}

// Bytes from 0x80 up pass, so text beyond ASCII can be stored.
bool StorableText(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == ':' || b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

// The first bad line refuses the whole file; no partial list is returned that a later save could
// write over the full one.
UsersFileResult ParseUsersFile(std::string_view text) {
  UsersFile file;
  int number = 0;
  for (std::string_view line : Split(text, '\n')) {
    // Blank and comment lines count too, so the number in an error is the line's place in the
    // file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // This also skips the empty part that Split gives after the last line end.
    if (line.empty() || line.front() == '#') continue;
    auto bad = [&](const std::string& what) {
      return UsersFileResult{std::nullopt, "line " + std::to_string(number) + ": " + what};
    };
    const auto f = Split(line, ':');
    // Must come before the fields are used by index below; the tenth, the record, may be absent.
    if (f.size() != 9 && f.size() != 10) return bad("9 or 10 fields separated by \":\" expected");
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (!StorableText(f[i])) return bad("a control character in field " + std::to_string(i + 1));
    }
    UserEntry u;
    u.name = std::string(f[0]);
    if (u.name.empty()) return bad("empty name");
    // Find ignores case, so "Bob" and "BOB" are the same user and the second is refused.
    if (file.Find(u.name) != nullptr) return bad("the name " + u.name + " is given twice");
    u.hash = std::string(f[1]);
    const auto privilege = Byte(f[2]);
    const auto terminal = Byte(f[4]);
    const auto width = Byte(f[5]);
    const auto length = Byte(f[6]);
    if (!privilege || !terminal || !width || !length)
      return bad("privilege, terminal, width and length are numbers 0-255");
    u.fields.name = u.name;
    u.fields.privilege = *privilege;
    u.fields.terminal = *terminal;
    u.fields.width = *width;
    u.fields.length = *length;
    const auto flags = Split(f[3], ',');
    if (flags.size() != 4) return bad("four authorization bytes A,B,C,D expected");
    for (std::size_t i = 0; i < 4; ++i) {
      const auto b = Byte(flags[i]);
      if (!b) return bad("authorization bytes are numbers 0-255");
      u.fields.flags[i] = *b;
    }
    u.fields.location = std::string(f[7]);
    u.fields.notes = std::string(f[8]);
    // An empty tenth field counts as no record.
    if (f.size() == 10 && !f[9].empty()) {
      if (f[9].size() != 2 * kUserRecordSize) return bad("the record is 1024 hex digits");
      std::array<std::uint8_t, kUserRecordSize> r{};
      for (std::size_t i = 0; i < kUserRecordSize; ++i) {
        const int hi = HexValue(f[9][2 * i]);
        const int lo = HexValue(f[9][2 * i + 1]);
        if (hi < 0 || lo < 0) return bad("the record is 1024 hex digits");
        // The high digit comes first: "4A" gives 4 << 4 | 10 = 74.
        r[i] = static_cast<std::uint8_t>(hi << 4 | lo);
      }
      u.record = r;
    }
    file.users.push_back(std::move(u));
  }
  return {std::move(file), {}};
}

// Texts go out as they are, with no escapes, so a ":" or a line end must be kept out of an entry
// before it gets here, by StorableText or TakeRecord.
std::string FormatUsersFile(const UsersFile& file) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out =
      "# nalohost users: NAME:HASH:PRIVILEGE:FLAGS:TERMINAL:WIDTH:LENGTH:LOCATION:NOTES[:RECORD]\n";
  for (const UserEntry& u : file.users) {
    const UserFields& f = u.fields;
    out += u.name + ":" + u.hash + ":" + std::to_string(f.privilege) + ":";
    for (std::size_t i = 0; i < 4; ++i) out += std::to_string(f.flags[i]) + (i < 3 ? "," : ":");
    out += std::to_string(f.terminal) + ":" + std::to_string(f.width) + ":" +
           std::to_string(f.length) + ":" + f.location + ":" + f.notes;
    if (u.record) {
      out += ":";
      for (std::uint8_t b : *u.record) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
      }
    }
    out += "\n";
  }
  return out;
}

UsersFileResult LoadUsersFile(const std::string& path, bool missing_ok) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Only a path that is not found counts as an empty list; a file that is there but cannot be
    // opened stays an error, so that a save does not replace it with an empty one.
    if (missing_ok && access(path.c_str(), F_OK) != 0) return {UsersFile{}, {}};
    return {std::nullopt, "cannot read " + path};
  }
  std::stringstream ss;
  ss << in.rdbuf();
  UsersFileResult r = ParseUsersFile(ss.str());
  if (!r.file) r.error = path + ": " + r.error;
  return r;
}

// The lock is on the directory because each save renames a new file over the old: a lock on the
// file itself would stay with the replaced one. It waits until it is free and binds only those who
// also take it.
UsersFileLock::UsersFileLock(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (dir.empty()) dir = ".";
  fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;  // no directory: the save that follows fails and says so
  // A signal can break off the wait, which then starts again.
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

UsersFileLock::~UsersFileLock() {
  if (fd_ >= 0) close(fd_);  // closing lets the lock go
}

// Writes a new file beside the old and renames it over, so a reader finds either the old list or
// the new, never half of one. The temporary name is fixed, so two saves at once would write into
// the same file.
bool SaveUsersFile(const std::string& path, const UsersFile& file, std::string& error) {
  const std::string temp = path + ".new";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    error = "cannot write " + temp;
    return false;
  }
  // fsync comes before the rename, so that the path does not lead to data that has not reached the
  // disk.
  const bool written = WriteAll(fd, FormatUsersFile(file)) && fsync(fd) == 0;
  close(fd);
  // On failure the old file is still in place and only the temporary one is removed.
  if (!written || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// The login name replaces the name in the fields, so bytes 0-49 are built from it even when the
// stored record has another name.
std::array<std::uint8_t, kUserRecordSize> RecordOf(const UserEntry& entry) {
  UserFields f = entry.fields;
  f.name = entry.name;
  const auto plain = MakeUserRecord(f);
  if (!entry.record) return plain;
  // The fields win for their own bytes; the rest is the stored record.
  auto r = *entry.record;
  // Whole areas are copied, zeros included, so a shorter location or note leaves no rest of the
  // old one. The notes end at 233: 63 characters from 170 and their zero.
  for (std::size_t i = 0; i < kUserRecordSize; ++i) {
    // A byte belongs to the fields when MakeUserRecord writes it.
    const bool field_byte = i < 50 || i == 58 || i == 59 || i == 60 || i == 62 || i == 63 ||
                            i == 128 || i == 129 || (i >= 169 && i < 234);
    if (field_byte) r[i] = plain[i];
  }
  return r;
}

void TakeRecord(UserEntry& entry, const std::array<std::uint8_t, kUserRecordSize>& record) {
  // `f` keeps the record's own bytes; blanks are put only into the copy in `entry`, so the tests
  // below see the original text.
  UserFields f = ReadUserRecord(record);
  // The login name stays the key of the entry; a program that renames the
  // caller (ULREPLACE UNAME) changes the record's name, kept in RECORD.
  const std::string login = entry.name;
  entry.fields = f;
  entry.fields.name = login;
  // The location and the notes are a program's bytes, perhaps a caller's
  // own text: a ":" or a line end in them would split or add lines of the
  // users file. Those bytes become blanks in the fields; the exact record
  // is kept in RECORD, written in hex.
  const bool storable = StorableText(f.location) && StorableText(f.notes);
  // Each bad byte becomes one blank, so the length stays: "A:B" becomes "A B".
  for (std::string* text : {&entry.fields.location, &entry.fields.notes}) {
    for (char& c : *text) {
      if (!StorableText(std::string_view(&c, 1))) c = ' ';
    }
  }
  // The record is dropped only if the fields alone would rebuild it. A plain record is not enough:
  // blanked text or a changed name would be lost.
  if (storable && RecordIsPlain(record) && f.name == login) {
    entry.record.reset();
  } else {
    entry.record = record;
  }
}

// The result carries its own salt and cost, so VerifyPassword needs only the string, and hashes of
// different cost can stand in one file. Empty means failure, such as too little memory, and must
// not be stored as a hash.
std::string HashPassword(std::string_view password, HashCost cost) {
  if (!SodiumReady()) return {};
  char out[crypto_pwhash_STRBYTES];
  const unsigned long long ops =
      cost == HashCost::kMinimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const std::size_t mem =
      cost == HashCost::kMinimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0) return {};
  return out;
}

// An empty hash matches no password. One of STRBYTES or more characters cannot come from
// HashPassword, whose limit includes the final zero.
bool VerifyPassword(const std::string& hash, std::string_view password) {
  if (!SodiumReady() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Spends the work of a real check for a name that has no entry, so the time to answer does not
// tell whether the name exists. The hash is made once, on the first call, which therefore takes
// longer; call_once lets threads share it.
void VerifyNobody(std::string_view password) {
  static std::once_flag once;
  static std::string dummy;
  std::call_once(once, [] { dummy = HashPassword("no such user", HashCost::kInteractive); });
  (void)VerifyPassword(dummy, password);
}

}  // namespace platform
