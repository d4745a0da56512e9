// The editing and function keys of a terminal of today (xterm and its
// kin, the usual telnet clients) as the keys the runtime knows from a BBS
// terminal: Backspace sends DEL there, and Delete, Insert, PgUp, PgDn,
// Home, End (also with Ctrl), Ctrl and an arrow, and the function keys F5
// to F10 (F1 to F4 on some) send sequences that the runtime's key table
// does not have (it drops them). Used for callers on UTF-8 terminals; a
// CP437 caller's terminal sends the keys as the runtime expects them.
//
//   typed                        becomes
//   DEL (Backspace)              BS
//   ESC [ 3 ~  (Delete)          DEL
//   ESC [ 2 ~  (Insert)          Ctrl-V
//   ESC [ 5 ~  ESC [ 6 ~         Ctrl-R (PgUp), Ctrl-C (PgDn)
//   ESC [ 1 ~  ESC [ 7 ~  ESC O H   ESC [ H (Home)
//   ESC [ 4 ~  ESC [ 8 ~  ESC [ F  ESC O F   ESC [ K (End)
//   ESC [ 1 ; 5 H, F, C, D (Ctrl-Home, Ctrl-End, Ctrl-Right, Ctrl-Left)
//                                Ctrl-], Ctrl-W, Ctrl-B, Ctrl-Z
//   ESC O A, B, C, D (arrows, application mode)   ESC [ A, B, C, D
//   ESC [ 11 ~ to ESC [ 14 ~ (F1 to F4)       ESC O P, Q, R, S
//   ESC [ 15 ~, 17 ~ to 21 ~ (F5 to F10)      ESC O t, u, q, r, p, M
//
// A sequence is taken only when it came whole in one piece of input, as a
// terminal sends a key; anything else passes unchanged.
#ifndef PLATFORM_HOST_TERMINAL_KEYS_H_
#define PLATFORM_HOST_TERMINAL_KEYS_H_

#include <string>
#include <string_view>

namespace platform {

// Appends `typed`, its keys translated, to `out`.
void TranslateTerminalKeys(std::string_view typed, std::string& out);

}  // namespace platform

#endif  // PLATFORM_HOST_TERMINAL_KEYS_H_
