/*
 * Checks the argument parsing by direct calls, then runs the built program through a shell for its
 * exit status and printed text. run_morvane captures standard error for the usage errors; the help
 * test opens its own pipe because it reads standard output.
 */
#include "cmdline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace app {
namespace {

TEST(CommandLine, ImportSwitchMayStandAnywhere) {
  EXPECT_TRUE(wants_import({"a.sng", "--import", "b.morvane"}));
  EXPECT_TRUE(wants_import({"a.sng", "b.morvane", "--import"}));
  EXPECT_FALSE(wants_import({"--IMPORT", "a", "b"}));
  EXPECT_FALSE(wants_import({}));
}

TEST(CommandLine, OperandsAreArgumentsWithoutTwoLeadingHyphens) {
  // "--import" and "--other" begin with two hyphens and are left out, while "-x" has one and
  // stays, which makes three operands.
  auto ia = parse_import_args({"--import", "in.sng", "-x", "out.morvane", "--other"}, nullptr);
  ASSERT_EQ(ia.operands.size(), 3u);
  EXPECT_EQ(ia.operands[1], "-x");
  ia = parse_import_args({"-", "--import", "o"}, nullptr);
  EXPECT_EQ(ia.operands.size(), 2u);
}

TEST(CommandLine, NumbersOfTheOptions) {
  struct Case { const char* arg; uint64_t subtune; };
  // Malformed or overflowing values fall back to subtune 0; the two twenty-digit values lie on
  // either side of the 64-bit limit.
  const Case cases[] = {
      {"--subtune=", 0}, {"--subtune=+", 0}, {"--subtune=-3", 0}, {"--subtune=+7", 7},
      {"--subtune=18446744073709551615", 18446744073709551615ull},
      {"--subtune=18446744073709551616", 0}, {"--subtune=1x", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_import_args({"--import", c.arg}, nullptr).subtune, c.subtune) << c.arg;
  EXPECT_EQ(parse_import_args({"--subtune=2", "--subtune=5"}, nullptr).subtune, 2u);
  EXPECT_FALSE(parse_import_args({"--multiplier=a"}, nullptr).multiplier.has_value());
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
  EXPECT_EQ(parse_import_args({"--multiplier=4294967297"}, nullptr).multiplier, 1u);
  // The first option counts even though "x" is no number, so the 3 is not taken.
  EXPECT_EQ(parse_import_args({"--multiplier=x", "--multiplier=3"}, nullptr).multiplier, std::nullopt);
}

TEST(CommandLine, FiltStopOnlyForExactlyOne) {
  EXPECT_TRUE(parse_import_args({}, "1").filt_stop);
  EXPECT_FALSE(parse_import_args({}, "1 ").filt_stop);
  EXPECT_FALSE(parse_import_args({}, "true").filt_stop);
  EXPECT_FALSE(parse_import_args({}, nullptr).filt_stop);
}

// Runs the real program and returns its status and standard error.
static std::pair<int, std::string> run_morvane(const std::string& args) {
  // The order of the redirections matters: standard error joins the pipe first, and only then is
  // standard output discarded. Reversed, both would go to /dev/null.
  std::string cmd = std::string(MORVANE_EXE) + " " + args + " 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string err;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) err += buf;
  int st = p ? pclose(p) : -1;
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, err};
}

TEST(CommandLine, ImportWithWrongOperandCountPrintsUsage) {
  const std::string usage = std::string(kImportUsage) + "\n";
  // None of these has two operands: "-x" and "-h" count as operands and make three, while "--help"
  // is skipped and leaves only a.sng.
  for (const char* args : {"--import", "--import a.sng", "--import a.sng -x b.morvane",
                           "--import a.sng -h b.morvane", "--import --help a.sng"}) {
    auto [status, err] = run_morvane(args);
    EXPECT_EQ(status, 2) << args;
    EXPECT_EQ(err, usage) << args;
  }
}

// --help (or -h) prints the usage on standard output and ends with 0, with no window; the
// import's usage names every format it reads.
TEST(CommandLine, HelpPrintsTheUsageWithoutAWindow) {
  EXPECT_NE(std::string(kImportUsage).find(".mid"), std::string::npos) << kImportUsage;
  for (const char* arg : {"--help", "-h"}) {
    // With DISPLAY unset, a program that needed an X11 window before printing would fail here.
    std::string cmd = std::string("env -u DISPLAY ") + MORVANE_EXE + " " + arg + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    int st = p ? pclose(p) : -1;
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 0) << arg << "\n" << out;
    EXPECT_EQ(out, std::string(kUsage) + "\n") << arg;
  }
}

}  // namespace
}  // namespace app
