/*
 * Exercises the core's small helpers against real process state: the environment for the developer
 * switches, and a scratch folder on disk for replacing and reading files. The clamp and result
 * tests are pure value checks. The file tests start by building a TempFolder, so its destructor
 * clears up even when an ASSERT leaves the test early. ASSERT guards the steps that later lines
 * depend on, such as a result whose error is read next; EXPECT lets the remaining checks run.
 */
#include "sidcore/base/clamp.h"
#include "sidcore/base/dev_switch.h"
#include "sidcore/base/not_files_testing.h"
#include "sidcore/base/read_file.h"
#include "sidcore/base/replace_file.h"
#include "sidcore/base/result.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(SafeClamp, CrossedBoundsNeverMisbehave) {
  struct Case { int v, lo, hi, want; };
  // The second row crosses the bounds, and the upper one must win whatever the value: with lo 8
  // and hi 2, an input of 0 gives 2, not 8. Raising to lo first and lowering to hi last gives this
  // (0 to 8 to 2); the opposite order would end at 8.
  const Case cases[] = {
      {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10},
      {5, 8, 2, 2},  {0, 8, 2, 2},   {9, 8, 2, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_clamp(c.v, c.lo, c.hi), c.want) << c.v;
}

TEST(ResultType, CarriesTheWholeSentence) {
  auto refuse = []() -> Result<int> { return fail("the song holds 64 instruments, the most it can"); };
  auto r = refuse();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "the song holds 64 instruments, the most it can");
}

TEST(ResultType, ValuesErrorsAndVoid) {
  // A value and an error of the same type stay apart.
  Result<std::string> text = std::string("the value");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "the value");
  EXPECT_EQ(text->size(), 9u);
  EXPECT_EQ(text, std::string("the value"));
  Result<std::string> refused = fail("the value");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the value");
  // Both hold the same text, so this passes only if equality looks at which side is held as well
  // as at the content.
  EXPECT_NE(text, refused);
  EXPECT_EQ(refused.value_or("fallback"), "fallback");
  EXPECT_EQ(refused, fail("the value"));

  // With no value to carry, an empty initializer is what stands for success.
  Result<void> done = {};
  EXPECT_TRUE(done.has_value());
  Result<void> not_done = fail("no room");
  ASSERT_FALSE(not_done);
  EXPECT_EQ(not_done.error(), "no room");

  // Another error type, and moving a value out.
  struct Why {
    int code = 0;
    bool operator==(const Why&) const = default;
  };
  Expected<std::vector<int>, Why> list = std::vector<int>{1, 2, 3};
  std::vector<int> taken = *std::move(list);
  EXPECT_EQ(taken.size(), 3u);
  Expected<std::vector<int>, Why> bad = unexpected(Why{7});
  EXPECT_EQ(bad.error().code, 7);
}

TEST(DevSwitch, ReadsTheEnvironmentAsItIsNow) {
  // A value inherited from the shell that runs the tests would spoil the unset checks, so the
  // variable is cleared first.
  ASSERT_EQ(::unsetenv("PKX_BLOB_PAD"), 0);
  EXPECT_FALSE(dev_switch("PKX_BLOB_PAD"));
  EXPECT_FALSE(dev_switch_set("PKX_BLOB_PAD"));
  ASSERT_EQ(::setenv("PKX_BLOB_PAD", "", 1), 0);  // set but empty still counts as set
  // The optional keeps unset and empty apart: unset gives no value, empty gives a value of length
  // zero. Testing the optional as a bool therefore asks whether the variable is set, not whether
  // it has text.
  EXPECT_EQ(dev_switch("PKX_BLOB_PAD"), std::optional<std::string>(""));
  EXPECT_TRUE(dev_switch_set("PKX_BLOB_PAD"));
  ASSERT_EQ(::setenv("PKX_BLOB_PAD", "+12", 1), 0);
  EXPECT_EQ(dev_switch("PKX_BLOB_PAD"), std::optional<std::string>("+12"));
  ASSERT_EQ(::unsetenv("PKX_BLOB_PAD"), 0);
  EXPECT_FALSE(dev_switch("PKX_BLOB_PAD"));
  for (const char* name : {"PKX_FLAT", "PKX_STATE", "PKX_COMPACT", "FUSE_DEBUG", "PKX_ARMS"})
    EXPECT_TRUE(is_dev_switch(name)) << name;
  // The lookup compares whole names, case included, with kDevSwitchNames: a bare prefix or a
  // lower-case spelling does not match, nor does a variable absent from that table.
  for (const char* name : {"MORVANE_RATE", "MV_DEBUG", "PKX_", "pkx_flat"})
    EXPECT_FALSE(is_dev_switch(name)) << name;
}

// A folder of its own under TMPDIR, removed at the end.
struct TempFolder {
  std::filesystem::path path;
  // Must be built inside a running test, since current_test_info() is null elsewhere. The process
  // id and test name keep parallel runs apart; the removal first clears what an earlier process
  // with the same id left. One per test: a second would get the same path and empty the first.
  TempFolder() {
    path = std::filesystem::temp_directory_path() /
           ("morvane_base_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

// Reads in binary so the bytes compare exactly. A file that cannot be opened also gives an empty
// string.
std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReplaceFile, WritesThenReplacesLeavingNoTemporary) {
  TempFolder dir;
  const auto target = dir.path / "song.morvane";
  ASSERT_TRUE(write_file_replacing(target, "first"));
  ASSERT_TRUE(write_file_replacing(target, std::string(100000, 'x')));
  EXPECT_EQ(file_text(target), std::string(100000, 'x'));
  // Going from 100000 bytes to none shows that nothing of a longer old file stays behind a shorter
  // new one.
  ASSERT_TRUE(write_file_replacing(target, ""));
  EXPECT_EQ(file_text(target), "");
  EXPECT_FALSE(std::filesystem::exists(tmp_path_for(target)));
  EXPECT_EQ(tmp_path_for(target), dir.path / "song.morvane.tmp");
}

TEST(ReplaceFile, AFailureNamesWhereItFailedAndKeepsTheOldFile) {
  TempFolder dir;
  // No folder to write the temporary in: the fault is at the temporary.
  const auto nowhere = dir.path / "missing" / "song.morvane";
  auto r = write_file_replacing(nowhere, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().file, tmp_path_for(nowhere));
  EXPECT_EQ(r.error().err, ENOENT);
  EXPECT_EQ(r.error().reason(), std::strerror(ENOENT));
  // A non-empty folder in the target's place cannot be replaced: the fault is at the target,
  // the temporary is gone and the folder keeps what it held.
  const auto target = dir.path / "taken";
  std::filesystem::create_directories(target / "inside");
  auto moved = write_file_replacing(target, "x");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().file, target);
  EXPECT_NE(moved.error().err, 0);
  EXPECT_FALSE(std::filesystem::exists(tmp_path_for(target)));
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

// A name the folder takes is written whatever its length: NAME.tmp would pass the 255-byte limit
// for the longest names, so their temporary is a short name in the same folder.
TEST(ReplaceFile, NamesUpToTheLimitAreWrittenWithATemporaryThatFits) {
  TempFolder dir;
  // The suffix .morvane takes 8 characters, so length 8 is the suffix alone. At 251, adding .tmp
  // makes exactly 255, the last length where the plain temporary name fits; 252 would make 256.
  for (const std::size_t length : {std::size_t{8}, std::size_t{251}, std::size_t{252}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 8, 'n') + ".morvane";
    const auto target = dir.path / name;
    const auto tmp = tmp_path_for(target);
    EXPECT_EQ(tmp.parent_path(), dir.path);
    EXPECT_LE(tmp.filename().native().size(), 255u);
    if (length <= 251) {
      EXPECT_EQ(tmp.filename().native(), name + ".tmp");
    }
    ASSERT_TRUE(write_file_replacing(target, "first"));
    ASSERT_TRUE(write_file_replacing(target, "second"));
    EXPECT_EQ(file_text(target), "second");
    EXPECT_FALSE(std::filesystem::exists(tmp));
  }
  // Two long names that differ only past where a cut would fall get temporaries of their own.
  const std::string stem(250, 'a');
  // Each name is 250 + 5 = 255 characters, and the two first differ at character 251. Only paths
  // are computed here, so the entry count below stays at four.
  EXPECT_NE(tmp_path_for(dir.path / (stem + "1.sid")), tmp_path_for(dir.path / (stem + "2.sid")));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++entries;
  EXPECT_EQ(entries, 4u) << "the four files and no temporary";
}

TEST(ReplaceFile, ALinkStaysALinkAndTheFileKeepsItsMode) {
  TempFolder dir;
  std::filesystem::create_directories(dir.path / "real");
  const auto target = dir.path / "real" / "song.morvane";
  ASSERT_TRUE(write_file_replacing(target, "first"));
  // Owner-only access differs from what a newly created file usually gets, so a replacement that
  // did not carry the mode over would show.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // A relative link, as `ln -s real/song.morvane link.morvane` makes, and a link to that link.
  const auto link = dir.path / "link.morvane";
  const auto link2 = dir.path / "link2.morvane";
  // The system resolves a relative link from the folder that holds the link, not from the working
  // directory.
  std::filesystem::create_symlink("real/song.morvane", link);
  std::filesystem::create_symlink(link, link2);
  ASSERT_TRUE(write_file_replacing(link, "second"));
  ASSERT_TRUE(write_file_replacing(link2, "third"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_symlink(link2));
  EXPECT_EQ(file_text(target), "third");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(tmp_path_for(link)));
  EXPECT_FALSE(std::filesystem::exists(tmp_path_for(target)));
  // A link to no file yet makes the file it names.
  const auto dangling = dir.path / "new.morvane";
  std::filesystem::create_symlink("real/new.morvane", dangling);
  ASSERT_TRUE(write_file_replacing(dangling, "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(file_text(dir.path / "real" / "new.morvane"), "new");
}

TEST(ReadUserFile, OnlyARegularFileUpToTheCapIsRead) {
  TempFolder dir;
  const auto song = dir.path / "song.sng";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(song, std::ios::binary) << std::string(5000, 'x');
  EXPECT_EQ(read_user_file(song), std::string(5000, 'x'));
  // The cap is inclusive: 5000 bytes pass a cap of 5000 and are refused at 4999.
  EXPECT_EQ(read_user_file(song, 5000), std::string(5000, 'x'));
  EXPECT_EQ(read_user_file(song, 4999).error(), "it is larger than 4999 bytes, more than any song holds");
  EXPECT_EQ(read_user_file(song, std::size_t{1} << 20).value().size(), 5000u);
  std::ofstream(dir.path / "empty", std::ios::binary);
  EXPECT_EQ(read_user_file(dir.path / "empty"), std::string());
  EXPECT_EQ(read_user_file(dir.path / "missing").error(), std::strerror(ENOENT));
  EXPECT_EQ(too_large_reason(kMaxUserFileBytes), "it is larger than 64 MB, more than any song holds");
  for (morvane_testing::NotAFile k : morvane_testing::kNotFiles) {
    const auto p = dir.path / (std::string("x") + std::to_string(int(k)) + ".sng");
    ASSERT_TRUE(morvane_testing::make_not_a_file(p, k));
    EXPECT_EQ(read_user_file(p).error(), morvane_testing::not_a_file_reason(k)) << morvane_testing::not_a_file_name(k);
  }
  // This device never reaches an end and reports a size of zero, so a size check alone would let
  // it through; the refusal has to come from the kind of file.
  EXPECT_EQ(read_user_file("/dev/zero").error(), "it is a device, not a file");
}

}  // namespace
}  // namespace morvane
