/*
 * Converts between UserFields and the fixed offsets of the record, in both directions. The writer
 * starts from zeros and cuts long text, while the reader stops at a zero or at the end of the
 * room. RecordIsPlain joins the two as a round trip, so a field added to one must be added to the
 * other.
 */
#include "platform/host/user_record.h"

#include <algorithm>

namespace platform {

std::array<std::uint8_t, kUserRecordSize> MakeUserRecord(const UserFields& f) {
  std::array<std::uint8_t, kUserRecordSize> r{};
  const std::size_t name = std::min<std::size_t>(f.name.size(), 48);
  std::copy_n(f.name.begin(), name, r.begin());
  // The 2 is for both zeros: a name of 5 leaves 43 bytes (6 to 48, zero at 49), a name of 48
  // leaves none.
  const std::size_t location = std::min<std::size_t>(f.location.size(), 50 - name - 2);
  std::copy_n(f.location.begin(), location, r.begin() + static_cast<std::ptrdiff_t>(name + 1));
  r[58] = f.privilege;
  r[59] = f.flags[0];
  r[60] = f.flags[1];
  r[128] = f.flags[2];
  r[129] = f.flags[3];
  r[62] = f.terminal;
  r[63] = f.width;
  r[169] = static_cast<std::uint8_t>(f.length == 0 ? 0 : f.length - 1);
  const std::size_t notes = std::min<std::size_t>(f.notes.size(), 63);
  std::copy_n(f.notes.begin(), notes, r.begin() + 170);
  return r;
}

namespace {

std::string ZeroEnded(const std::uint8_t* p, std::size_t room) {
  std::size_t n = 0;
  while (n < room && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

UserFields ReadUserRecord(const std::array<std::uint8_t, kUserRecordSize>& r) {
  UserFields f;
  f.name = ZeroEnded(r.data(), 50);
  // A name that fills 49 or 50 bytes leaves no room for a location, which is then empty.
  f.location = f.name.size() + 1 < 50 ? ZeroEnded(r.data() + f.name.size() + 1, 49 - f.name.size())
                                      : std::string();
  f.privilege = r[58];
  f.flags = {r[59], r[60], r[128], r[129]};
  f.terminal = r[62];
  f.width = r[63];
  f.length = static_cast<std::uint8_t>(r[169] == 0 ? 0 : r[169] + 1);
  f.notes = ZeroEnded(r.data() + 170, 63);
  return f;
}

// A nonzero byte outside the fields, or one after a text's zero, makes the two differ.
bool RecordIsPlain(const std::array<std::uint8_t, kUserRecordSize>& r) {
  return MakeUserRecord(ReadUserRecord(r)) == r;
}

}  // namespace platform
