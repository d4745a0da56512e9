/*
 * Turns a typed file name into drive, directory, name, extension and one composed path.
 * ParseFileSpec first separates the name from the text behind it, then splits the name at its last
 * backslash and first dot, and only then fills gaps from the caller's defaults or from DOS.
 * PathCrc is independent of the parser but folds case through the same Upper helper, so spellings
 * that differ only in case give one value.
 */
#include "runtime/core/file_spec.h"

#include "platform/dos/dos.h"
#include "runtime/core/errors.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::uint16_t PathCrc(std::string_view text) {
  std::uint16_t crc = 0;
  for (char ch : text) {
    // The character enters at the high byte because the loop below shifts bits out at the top.
    crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint8_t>(Upper(ch)) << 8));
    for (int b = 0; b < 8; ++b) {
      crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

Status ParseFileSpec(std::string_view text, const SpecDefaults& defaults, platform::Dos& dos,
                     FileSpec& out, std::string_view& rest) {
  // Cleared first because the full path is built by appending, so leftovers of an earlier call
  // would end up in it.
  out = FileSpec{};
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  char drive = 0;
  if (i + 1 < text.size() && IsLetter(text[i]) && text[i + 1] == ':') {
    drive = Upper(text[i]);
    i += 2;
  }
  FixedText<kMaxPathText> name_text;
  while (i < text.size() && text[i] != '\0' && text[i] != ' ' && text[i] != '/') {
    // i still advances once name_text is full, so the rest begins behind the whole typed name, not
    // behind its 80th character.
    name_text.push_back(Upper(text[i]));  // past 80 characters the rest is dropped
    ++i;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  // Set before the name is checked, so the caller has the remaining text even when an error
  // follows.
  rest = text.substr(i);

  const std::string_view t = name_text.view();
  const std::size_t slash = t.rfind('\\');
  const std::string_view dir =
      slash == std::string_view::npos ? std::string_view() : t.substr(0, slash + 1);
  const std::string_view file = slash == std::string_view::npos ? t : t.substr(slash + 1);
  // The first dot ends the name and the second ends the extension: "A.B.C" gives A and B. A name
  // with a bare trailing dot keeps an empty extension, since the default applies only when there
  // is no dot.
  const std::size_t dot = file.find('.');
  const std::string_view base = file.substr(0, dot);
  if (base.empty()) return ErrorCode::kInvalidFileName;
  out.name.assign(base.substr(0, kMaxFileName));
  if (dot != std::string_view::npos) {
    std::string_view ext = file.substr(dot + 1);
    ext = ext.substr(0, ext.find('.'));
    out.extension.assign(ext.substr(0, kMaxExtension));
  } else {
    out.extension.assign(defaults.extension);
  }

  const char default_drive =
      defaults.drive != 0 ? defaults.drive : static_cast<char>('A' + dos.CurrentDrive());
  if (drive == 0) drive = default_drive;
  out.drive = drive;

  FixedText<2 * kMaxPathText> directory;
  if (!dir.empty() && dir[0] == '\\') {
    directory.append(dir);
  } else {
    // The program's directory belongs to its own drive. With default D and "\HOME", "data" goes to
    // D:\HOME, while "c:data" asks DOS for the current directory of C.
    if (drive == default_drive && defaults.drive != 0 && !defaults.directory.empty()) {
      directory.append(defaults.directory);
    } else {
      auto current = dos.CurrentDirectory(drive - 'A');
      if (!current.ok()) return MapDosError(platform::DosErrorNumber(current.error()), true);
      directory.push_back('\\');
      directory.append(*current);
    }
    // back() is valid here because both branches above have put at least one character into
    // directory.
    if (directory.view().back() != '\\') directory.push_back('\\');
    directory.append(dir);
  }
  // Without its trailing "\" (the root keeps its one "\").
  std::string_view d = directory.view();
  if (d.size() > 1 && d.back() == '\\') d.remove_suffix(1);
  if (!out.directory.assign(d)) return ErrorCode::kInvalidFileName;

  out.full.push_back(drive);
  out.full.push_back(':');
  out.full.append(d);
  // The root is already "\", so adding another would give "C:\\TOP.DBF".
  if (d.back() != '\\') out.full.push_back('\\');
  out.full.append(out.name.view());
  if (!out.extension.empty()) {
    out.full.push_back('.');
    out.full.append(out.extension.view());
  }
  if (out.full.size() > kMaxPathText) return ErrorCode::kInvalidFileName;
  return Status();
}

}  // namespace runtime
