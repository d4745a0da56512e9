// Deterministic short aliases for host names that do not fit 8.3.
#include "platform/dos/short_alias.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace platform {
namespace {

// The largest alias number tried; a directory never holds that many
// aliases of one basis.
constexpr int kMaxAliasNumber = 999999;

char AliasChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (!IsDosNameChar(u)) return '_';
  return DosUpper(std::string_view(&c, 1))[0];
}

struct Basis {
  std::string base;
  std::string ext;
};

// ".profile" loses its dot first and so has no extension, while "My Report.final.docx" gives the
// base MYREPORTFINAL and the extension DOC, later MYREPO~1.DOC.
Basis MakeBasis(std::string_view host) {
  while (!host.empty() && host.front() == '.') host.remove_prefix(1);
  Basis b;
  std::string_view base = host;
  const std::size_t dot = host.rfind('.');
  if (dot != std::string_view::npos) {
    base = host.substr(0, dot);
    for (char c : host.substr(dot + 1)) {
      if (b.ext.size() == 3) break;
      if (c != ' ') b.ext += AliasChar(c);
    }
  }
  for (char c : base) {
    if (c != ' ' && c != '.') b.base += AliasChar(c);
  }
  // A name of nothing but dots and blanks still needs a character before the "~n".
  if (b.base.empty()) b.base = "_";
  return b;
}

}  // namespace

std::vector<std::string> AssignDosNames(std::span<const std::string> host_names) {
  std::vector<std::size_t> order(host_names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorting indices rather than names lets each result land at its caller's position.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });

  std::vector<std::string> out(host_names.size());
  std::set<std::string> taken;
  for (std::size_t i : order) {
    const std::string& host = host_names[i];
    const std::string upper = DosUpper(host);
    // The insert stands last so that only a name passing the other tests is reserved; it fails on
    // a duplicate, which leaves the entry empty for the second pass.
    if (!host.empty() && host.back() != '.' && IsValid83(upper) && taken.insert(upper).second)
      out[i] = upper;
  }
  // This pass must follow the whole first one, or an alias could take a plain name that sorts
  // later.
  for (std::size_t i : order) {
    if (!out[i].empty()) continue;
    const Basis b = MakeBasis(host_names[i]);
    for (int n = 1; n <= kMaxAliasNumber; ++n) {
      const std::string tail = "~" + std::to_string(n);
      // The longest tail, "~999999", has 7 characters, so the subtraction cannot wrap and one base
      // character always remains.
      std::string alias = b.base.substr(0, 8 - tail.size()) + tail;
      if (!b.ext.empty()) alias += "." + b.ext;
      if (taken.insert(alias).second) {
        out[i] = alias;
        break;
      }
    }
  }
  return out;
}

}  // namespace platform
