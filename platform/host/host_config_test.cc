// The configuration file's protect and env settings become their options.
#include "platform/host/host_config.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HostConfigSettings, ProtectAndEnvironmentBecomeOptions) {
  const auto r = ConfigArguments(
      "protect = /srv/board/notes.txt\nenv board name = x\nenv greeting = Hello = World\n"
      "Protect=/srv/other\n");
  // "env board name" names BOARD NAME, which --env refuses (a name has no
  // blanks); the names are upper-cased as DOS keeps them, the values not.
  ASSERT_TRUE(r.arguments) << r.error;
  const std::vector<std::string> want = {
      "--protect", "/srv/board/notes.txt",   "--env",     "BOARD NAME=x",
      "--env",     "GREETING=Hello = World", "--protect", "/srv/other"};
  EXPECT_EQ(*r.arguments, want);
  const auto bad = ConfigArguments("env = x\n");
  EXPECT_FALSE(bad.arguments);
  EXPECT_EQ(bad.error, "line 1: unknown setting \"env\"");
}

}  // namespace
}  // namespace platform
