// The host's configuration file: what a sysop would otherwise give as long
// command lines. Text, one setting a line, "#" starts a comment line:
//   KEY [WHICH] = VALUE
// Keys (each is the command-line option of the same name, which the file
// gives first, so that the command line can still override it):
//   drive L = DIR              --drive L=DIR
//   messages = FILE            --messages FILE
//   module = FILE              --module FILE
//   options = N                --options N (bit 0: timer polling and host
//                              commands)
//   charset = cp437 | utf8     --charset
//   listen = ADDR:PORT         --listen
//   lines = N                  --lines
//   users = FILE               --users
//   idle = SECONDS             --idle
//   call minutes = N           --call-minutes
//   login delay = MS           --login-delay
//   printer LPTn = file PATH | command PROGRAM ARGS...   --printer LPTn=...
//   command N = PROGRAM ARGS...                          --command N=...
//   command seconds = N        --command-seconds (a host command's limit)
//   protect = FILE             --protect FILE (a host file no program may
//                              open; repeatable)
//   env NAME = VALUE           --env NAME=VALUE (the programs' DOS
//                              environment; NAME is upper-cased)
// Keys are matched without regard to case; blanks around "=" are dropped.
#ifndef PLATFORM_HOST_HOST_CONFIG_H_
#define PLATFORM_HOST_HOST_CONFIG_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ConfigResult {
  std::optional<std::vector<std::string>> arguments;  // the equivalent options
  std::string error;                                  // names the line
};
ConfigResult ConfigArguments(std::string_view text);

}  // namespace platform

#endif  // PLATFORM_HOST_HOST_CONFIG_H_
