// The board's users file: who may log in, and each caller's user record.
// Passwords are kept only as salted password hashes (libsodium's
// crypto_pwhash_str: Argon2id with its salt and costs in the string).
//
// Text, one user a line, fields separated by ":"; "#" starts a comment line:
//   NAME:HASH:PRIVILEGE:FLAGS:TERMINAL:WIDTH:LENGTH:LOCATION:NOTES[:RECORD]
//     NAME       the login name, matched without regard to case
//     HASH       the password hash ("$argon2id$..."); "!" = locked
//     PRIVILEGE  0-255
//     FLAGS      the four authorization bytes, "A,B,C,D"
//     TERMINAL   bit 0 IBM graphics, bit 1 ANSI
//     WIDTH      screen width; LENGTH screen rows (0 = not set)
//     LOCATION, NOTES  texts
//     RECORD     only when a program stored bytes beyond these fields
//                (ULPOKE): the whole 512-byte record in hex; the fields
//                before it still win for their own bytes
// Names and texts hold no ":" and no line end (`nalohost passwd` refuses
// them).
#ifndef PLATFORM_HOST_USERS_FILE_H_
#define PLATFORM_HOST_USERS_FILE_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/user_record.h"

namespace platform {

struct UserEntry {
  std::string name;
  std::string hash;
  UserFields fields;
  std::optional<std::array<std::uint8_t, kUserRecordSize>> record;  // see RECORD
};

struct UsersFile {
  std::vector<UserEntry> users;
  // The entry of `name` (any case), or nullptr.
  UserEntry* Find(std::string_view name);
};

struct UsersFileResult {
  std::optional<UsersFile> file;
  std::string error;  // names the line
};
UsersFileResult ParseUsersFile(std::string_view text);
std::string FormatUsersFile(const UsersFile& file);

// Reads a users file; a file that does not exist is an empty one when
// `missing_ok`.
UsersFileResult LoadUsersFile(const std::string& path, bool missing_ok);
// Writes the whole file anew (a new file renamed over the old, mode 0600).
bool SaveUsersFile(const std::string& path, const UsersFile& file, std::string& error);

// Held around every read-change-write of a users file, by passwd and by
// the board saving a call, so that neither writes over what the other
// changed. It locks the file's directory (flock), as the file itself is
// replaced by every save; it waits while another process holds it.
class UsersFileLock {
 public:
  explicit UsersFileLock(const std::string& path);
  ~UsersFileLock();
  UsersFileLock(const UsersFileLock&) = delete;
  UsersFileLock& operator=(const UsersFileLock&) = delete;

 private:
  int fd_ = -1;
};

// The caller's user record of an entry, and an entry taking back what a
// run changed in it.
std::array<std::uint8_t, kUserRecordSize> RecordOf(const UserEntry& entry);
void TakeRecord(UserEntry& entry, const std::array<std::uint8_t, kUserRecordSize>& record);

// Whether a name or text can be stored (no ":", no control characters).
bool StorableText(std::string_view text);

enum class HashCost { kInteractive, kMinimum };  // kMinimum: tests only
// The hash string of a password; empty when hashing failed (no memory).
std::string HashPassword(std::string_view password, HashCost cost = HashCost::kInteractive);
bool VerifyPassword(const std::string& hash, std::string_view password);
// Spends the time of one verification for a name that has no entry, so
// that a caller cannot tell unknown names from wrong passwords.
void VerifyNobody(std::string_view password);

}  // namespace platform

#endif  // PLATFORM_HOST_USERS_FILE_H_
