/*
 * Turns the text of a configuration file into a flat list of option words, a name then its value,
 * in file order. Each line is trimmed, cut at its "=" and its key normalised; the key is then
 * looked up whole in a table, and only if that fails split into a head and a WHICH part. Values
 * pass on unchecked, and the first bad line ends the work with an error and no list.
 */
#include "platform/host/host_config.h"

#include <cctype>

namespace platform {
namespace {

std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keys without a WHICH part and their options.
struct Plain {
  const char* key;
  const char* option;
};
// Keys here must be lower case with single spaces, since they are compared after normalising.
constexpr Plain kPlain[] = {
    {"messages", "--messages"},
    {"module", "--module"},
    {"options", "--options"},
    {"charset", "--charset"},
    {"listen", "--listen"},
    {"lines", "--lines"},
    {"users", "--users"},
    {"idle", "--idle"},
    {"call minutes", "--call-minutes"},
    {"login delay", "--login-delay"},
    {"command seconds", "--command-seconds"},
    {"protect", "--protect"},
};

}  // namespace

ConfigResult ConfigArguments(std::string_view text) {
  std::vector<std::string> args;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t nl = text.find('\n');
    const std::string line = Trim(text.substr(0, nl));
    // Without the npos case, nl + 1 would wrap to 0 and the last line would be read forever.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line.front() == '#') continue;
    auto bad = [&](const std::string& what) {
      return ConfigResult{std::nullopt, "line " + std::to_string(number) + ": " + what};
    };
    // Only the first "=" splits, so a value may hold more of them.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return bad("KEY = VALUE expected");
    std::string key = Lower(Trim(line.substr(0, eq)));
    const std::string value = Trim(line.substr(eq + 1));
    if (value.empty()) return bad("no value for " + key);
    // Blanks inside a key count once ("call   minutes").
    std::string squeezed;
    for (char c : key) {
      if (c == ' ' || c == '\t') {
        if (!squeezed.empty() && squeezed.back() != ' ') squeezed.push_back(' ');
      } else {
        squeezed.push_back(c);
      }
    }
    key = squeezed;
    bool done = false;
    // The whole key comes first: otherwise "command seconds" would be split and taken as host
    // command "seconds".
    for (const Plain& p : kPlain) {
      if (key == p.key) {
        args.push_back(p.option);
        args.push_back(value);
        done = true;
        break;
      }
    }
    if (done) continue;
    const std::size_t blank = key.find(' ');
    const std::string head = key.substr(0, blank);
    const std::string which = blank == std::string::npos ? "" : Trim(key.substr(blank + 1));
    // Exactly one letter: "drive c = /srv" gives "c=/srv", while "drive c: = /srv" is an unknown
    // setting.
    if (head == "drive" && which.size() == 1 &&
        std::isalpha(static_cast<unsigned char>(which[0]))) {
      args.push_back("--drive");
      args.push_back(which + "=" + value);
    } else if (head == "printer" && !which.empty()) {
      args.push_back("--printer");
      args.push_back(which + "=" + value);
    } else if (head == "command" && !which.empty()) {
      args.push_back("--command");
      args.push_back(which + "=" + value);
    } else if (head == "env" && !which.empty()) {
      // DOS keeps environment names in upper case.
      std::string name = which;
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      args.push_back("--env");
      args.push_back(name + "=" + value);
    } else {
      return bad("unknown setting \"" + key + "\"");
    }
  }
  // A text of comments alone gives an empty list, not nullopt.
  return {std::move(args), {}};
}

}  // namespace platform
