// DOS names for the entries of one host directory.
//
// Host names that already fit 8.3 are shown upper-cased; every other host
// name gets a short alias in the BASENA~1.EXT style. The assignment is a
// pure function of the set of host names in the directory, so listing and
// lookup agree and the same directory always shows the same names:
//
//   1. Host names are taken in byte order.
//   2. First pass: a host name whose upper-case form is a valid 8.3 name
//      (not ending in ".") takes that form, unless an earlier host name
//      took it already ("A.TXT" and "a.txt" side by side: "A.TXT" sorts
//      first and keeps the name; "a.txt" gets an alias).
//   3. Second pass, for the rest, in the same order: the basis is the host
//      name without leading dots; its extension is what follows the last
//      ".", cut to 3 characters; the name part is the rest without blanks
//      and dots. Bytes DOS refuses become "_", letters are upper-cased. The
//      alias is the name part cut to leave room for "~n", then "~n", then
//      "." and the extension, with the smallest n from 1 up that no entry
//      of the directory has taken.
//
// Consequence: an alias can change when host names that sort before it
// with the same basis come or go; plain 8.3 names never change.
#ifndef PLATFORM_DOS_SHORT_ALIAS_H_
#define PLATFORM_DOS_SHORT_ALIAS_H_

#include <span>
#include <string>
#include <vector>

namespace platform {

// Returns the DOS name of each host name, in the order given. The host
// names of one directory are distinct.
std::vector<std::string> AssignDosNames(std::span<const std::string> host_names);

}  // namespace platform

#endif  // PLATFORM_DOS_SHORT_ALIAS_H_
