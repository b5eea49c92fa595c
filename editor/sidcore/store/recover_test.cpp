/*
 * Tests the life of a recovery copy on real files in a temporary folder: the keeper's writer
 * thread makes it, a later scan finds it by its free lock, and the start-up reopens it and takes
 * it over. The fixture forges what a gone instance leaves behind, and the last tests run a helper
 * program to get real exits, kills and races. Since the writer has its own thread, a test must
 * wait for its report, or close the keeper, before it reads the files.
 */
#include "sidcore/store/recover.h"

#include "sidcore/base/not_files_testing.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sidcore/base/temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "sidcore/store/config_dir.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"
#include "sidcore/store/recover_testing.h"

namespace {

namespace fs = std::filesystem;
using recover_testing::small_copy_text;
using recover_testing::small_project;

using recover_testing::slurp;

// "YYYY-MM-DD HH:MM" at pos of text.
bool time_at(const std::string& text, std::size_t pos) {
  // A 'd' stands for one digit and the other characters for themselves, 16 in all. Digits are not
  // range-checked, so "2024-99-99 99:99" passes too.
  const std::string form = "dddd-dd-dd dd:dd";
  // Keeps text[pos + i] below inside the text, which may end anywhere after pos.
  if (text.size() < pos + form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    char c = text[pos + i];
    // The cast is needed because isdigit is undefined for negative values, which a plain char may
    // hold.
    if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != form[i]) return false;
  }
  return true;
}

// text is head, a local time, then tail.
bool timed_text(const std::string& text, const std::string& head, const std::string& tail) {
  // The length comes first: it keeps head and tail from overlapping and keeps the substr below
  // from throwing on a short text. With a head of 10 and a tail of 5 characters only a text of 31
  // goes on. rfind(head, 0) == 0 means "starts with head".
  return text.size() == head.size() + 16 + tail.size() && text.rfind(head, 0) == 0 &&
         time_at(text, head.size()) && text.substr(head.size() + 16) == tail;
}

// The temporary stream is closed at the end of the statement, so the next line can already read
// the file or set its time.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Sorted because a directory is listed in no fixed order. Throws when dir does not exist, so an
// empty result also means that the folder is there.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Waits for the writer's next report (the writer runs on its own thread).
std::optional<app::RecoverStatus> next_status(app::RecoveryKeeper& k) {
  // Gives up after 5000 sleeps of 1 ms, at least five seconds, so a writer that never reports
  // fails the test where a blocking recv would hang it. A report returned here is taken out of the
  // channel, and poll_recovery_status no longer sees it.
  for (int i = 0; i < 5000; ++i) {
    if (auto s = k.status->try_recv()) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

// Each test gets a temporary root of its own. The recover folder below it is only named here, not
// created: left_over makes it, or the keeper does when it opens.
class RecoverTest : public lib_testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    root = morvane_testing::make_temp_dir("morvane-recover-");
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // folder path.
    ASSERT_FALSE(root.empty());
    folder = root / "morvane" / "recover";
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner full rights on root again so that its content can be removed. Errors go into
    // ec and are dropped: the clean-up neither throws nor fails a test.
    fs::permissions(root, fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
    StoreTest::TearDown();
  }
  // On an error this records a failure that does not stop the test and returns null, so callers
  // assert the pointer before they use it.
  std::unique_ptr<app::RecoveryKeeper> open() {
    auto k = app::open_recovery_keeper(folder, small_copy_text());
    EXPECT_TRUE(k) << (k ? "" : k.error());
    return k ? std::move(*k) : nullptr;
  }
  // A stem left by a gone instance: its lock file free, its copy holding a song named `name`.
  fs::path left_over(const std::string& stem, const std::string& name, int age_seconds,
                     std::optional<std::string> path = std::nullopt) {
    fs::create_directories(folder);
    fs::path s = folder / stem;
    put(app::stem_file(s, ".lock"), "");
    put(app::stem_file(s, ".morvane"), small_project(name));
    if (path) put(app::stem_file(s, ".path"), *path);
    // Must come after the copy is written, since writing sets the time to now. The scan orders by
    // this time: a copy aged 100 seconds comes before one aged 300.
    fs::last_write_time(app::stem_file(s, ".morvane"),
                        fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
    return s;
  }
  fs::path root, folder;
};

TEST_F(RecoverTest, WriteReplacingGoesThroughATemporaryName) {
  fs::path target = root / "song.morvane";
  put(target, "old");
  // A second name for the old file: a write in place would change what it reads too, while
  // a new file renamed over the name leaves the old one whole behind it.
  fs::path second = root / "second name";
  fs::create_hard_link(target, second);
  ASSERT_TRUE(lib::write_replacing(target, "new text"));
  EXPECT_EQ(slurp(target), "new text");
  EXPECT_EQ(slurp(second), "old");
  // The temporary name must be gone after a success, as the rename used it up.
  EXPECT_FALSE(fs::exists(root / "song.morvane.tmp"));

  // A write that fails midway (the file size limit is reached after 4 KB) leaves the old
  // content under the name.
  put(target, "old");
  struct rlimit was {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  // Starts from the present limits and lowers only the soft one; with the hard limit unchanged the
  // process may raise it again afterwards.
  struct rlimit small = was;
  small.rlim_cur = 4096;
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error instead.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto big = lib::write_replacing(target, std::string(100000, 'x'));
  // The limit holds for the whole process, so it is put back before any check can write output.
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(big);
  EXPECT_EQ(slurp(target), "old");

  fs::path missing = root / "no-such-folder" / "x.morvane";
  auto r = lib::write_replacing(missing, "x");
  ASSERT_FALSE(r);
  // The message names the target the caller asked for, not the temporary name, followed by the
  // system's reason.
  EXPECT_EQ(r.error(), missing.string() + ": No such file or directory");
}

TEST_F(RecoverTest, KeeperHoldsItsLockAndWritesTheCopyAndPath) {
  auto k = open();
  ASSERT_TRUE(k);
  std::string stem = k->stem.filename().string();
  // stoll stops at the dash, so "1700000000-42" gives 1700000000. Building the name again from
  // that number and this process id shows that nothing else is in it.
  EXPECT_EQ(stem, std::to_string(std::stoll(stem)) + "-" + std::to_string(::getpid()));
  // Another open file description cannot take the lock while the keeper runs.
  int fd = ::open(app::stem_file(k->stem, ".lock").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // An flock belongs to the open file description, so this second open conflicts even within one
  // process. Without LOCK_NB the call would wait for a lock that this same test keeps held.
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);

  app::send_recovery_copy(*k, lib_testing::named_song("tune"), std::nullopt, std::nullopt,
                          "/music/tune.morvane");
  // Already true before the writer has reported: the flag tells that a copy was sent, not that it
  // is on disk.
  EXPECT_TRUE(k->copy_sent);
  // A default RecoverStatus is written with an empty error, so one comparison checks both. The
  // wait must stay ahead of the file checks below.
  EXPECT_EQ(next_status(*k), app::RecoverStatus{});
  EXPECT_EQ(slurp(app::stem_file(k->stem, ".morvane")), small_project("tune"));
  EXPECT_EQ(slurp(app::stem_file(k->stem, ".path")), "/music/tune.morvane");
  EXPECT_FALSE(fs::exists(app::stem_file(k->stem, ".morvane.tmp")));

  app::send_recovery_copy(*k, lib_testing::named_song("tune2"), std::nullopt, std::nullopt,
                          std::nullopt);
  EXPECT_EQ(next_status(*k), app::RecoverStatus{});
  // A write without a path removes the path file of the write before it; otherwise the new song
  // would be reopened under the old song's file name.
  EXPECT_FALSE(fs::exists(app::stem_file(k->stem, ".path")));

  app::send_recovery_remove(*k);
  EXPECT_FALSE(k->copy_sent);
  // The remove was only queued. Closing lets the writer finish its queue, so the folder can be
  // checked right after.
  app::close_recovery_keeper(*k);
  EXPECT_TRUE(names_in(folder).empty());  // nothing is left after a normal end
}

TEST_F(RecoverTest, AWriteEqualToTheLastOneWritesAndReportsNothing) {
  auto k = open();
  ASSERT_TRUE(k);
  // The first "a" and the first "b" are written and reported, their repeats are not: two reports.
  // The "b" after the remove below makes the third, and the remove itself reports nothing.
  for (const char* name : {"a", "a", "b", "b"})
    app::send_recovery_copy(*k, lib_testing::named_song(name), std::nullopt, std::nullopt,
                            std::nullopt);
  app::send_recovery_remove(*k);  // forgets the last text: the same song is written again
  app::send_recovery_copy(*k, lib_testing::named_song("b"), std::nullopt, std::nullopt,
                          std::nullopt);
  // A second owner of the channel, so that the reports can be counted after the keeper is closed.
  auto shared_status = k->status;
  app::close_recovery_keeper(*k);  // the writer finishes the queue first
  int reports = 0;
  while (shared_status->try_recv()) ++reports;
  EXPECT_EQ(reports, 3);
}

TEST_F(RecoverTest, FailedWritesAreReportedOnceUntilOneSucceeds) {
  auto k = open();
  ASSERT_TRUE(k);
  fs::path blocker = app::stem_file(k->stem, ".morvane.tmp");
  fs::create_directory(blocker);  // the temporary cannot be created
  // The three songs differ, so none of them is passed over as equal to the one before.
  for (const char* name : {"a", "b", "c"}) {
    app::send_recovery_copy(*k, lib_testing::named_song(name), std::nullopt, std::nullopt,
                            std::nullopt);
  }
  // Let the three failures arrive, then hand them to one poll.
  std::vector<app::RecoverStatus> seen;
  for (int i = 0; i < 3; ++i)
    if (auto s = next_status(*k)) seen.push_back(*s);
  ASSERT_EQ(seen.size(), 3u);
  // next_status took the reports out of the channel. They are sent back so that one poll meets all
  // three at once.
  for (auto& s : seen) k->status->send(s);
  // A new keeper has last_status_failed false, so the first failure counts as a change of kind and
  // is returned.
  auto first = app::poll_recovery_status(*k);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->written);
  EXPECT_EQ(first->error, app::stem_file(k->stem, ".morvane").string() + ": Is a directory");
  EXPECT_FALSE(app::poll_recovery_status(*k));  // the same kind again is not reported
  fs::remove(blocker);
  app::send_recovery_copy(*k, lib_testing::named_song("d"), std::nullopt, std::nullopt,
                          std::nullopt);
  auto ok = next_status(*k);
  ASSERT_TRUE(ok);
  k->status->send(*ok);
  // After a reported failure a success is a change of kind again, which is what lets the caller
  // clear its message.
  auto cleared = app::poll_recovery_status(*k);
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(cleared->written);
  app::close_recovery_keeper(*k);
}

TEST_F(RecoverTest, ScanTakesOnlyCopiesWhoseLockIsFree) {
  fs::path old = left_over("100-1", "older", 300, "/music/old.morvane");
  fs::path newer = left_over("200-2", "newer", 100);
  fs::path alive = left_over("300-3", "alive", 10);
  int held = ::open(app::stem_file(alive, ".lock").c_str(), O_RDWR);
  // The lock is held through a file description of its own, so the scan meets it just as it would
  // meet another process's lock.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // another instance runs
  put(folder / "400-4.lock", "");                 // a crash before any copy was written
  fs::path no_lock = folder / "500-5";             // a copy whose lock file is gone
  put(app::stem_file(no_lock, ".morvane"), small_project("nolock"));
  fs::last_write_time(app::stem_file(no_lock, ".morvane"),
                      fs::file_time_type::clock::now() - std::chrono::seconds(1000));
  fs::path odd = folder / "600-6";  // a lock that cannot be opened: left alone
  // A folder cannot be opened for writing, so whether this lock is free cannot be told.
  fs::create_directory(app::stem_file(odd, ".lock"));
  put(app::stem_file(odd, ".morvane"), small_project("odd"));

  auto found = app::scan_recovery_folder(folder);
  // The ages are 100, 300 and 1000 seconds, and the last of the three has the highest stem number,
  // 500: the order follows the copy's time and not its name.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].stem, newer);
  EXPECT_EQ(found[1].stem, old);
  EXPECT_EQ(found[1].song_path, "/music/old.morvane");
  EXPECT_FALSE(found[0].song_path);
  EXPECT_EQ(found[2].stem, no_lock);
  // A free lock without a copy holds nothing to restore, and the scan clears it away.
  EXPECT_FALSE(fs::exists(folder / "400-4.lock"));
  EXPECT_TRUE(fs::exists(app::stem_file(alive, ".morvane")));
  EXPECT_TRUE(fs::exists(app::stem_file(odd, ".morvane")));
  // While the records live their locks are held: a second scan finds none of them.
  EXPECT_TRUE(app::scan_recovery_folder(folder).empty());
  // Dropping the records closes their HeldLock descriptors. The scan moved and deleted none of the
  // copies, so the same three are found again.
  found.clear();
  EXPECT_EQ(app::scan_recovery_folder(folder).size(), 3u);
  ::close(held);
}

TEST_F(RecoverTest, TheScanNeverLooksAtThisInstancesOwnFiles) {
  auto k = open();
  ASSERT_TRUE(k);
  app::send_recovery_copy(*k, lib_testing::named_song("mine"), std::nullopt, std::nullopt,
                          std::nullopt);
  // Without this wait the copy might not be on disk yet, and an empty scan would show nothing.
  ASSERT_TRUE(next_status(*k));
  EXPECT_TRUE(app::scan_recovery_folder(folder, k->stem).empty());
  EXPECT_TRUE(fs::exists(app::stem_file(k->stem, ".morvane")));
  app::close_recovery_keeper(*k);
}

// The project copy carries the song file's stamp as its object's last key, in the form older
// copies have; the stamp is read from the copy's top level only, and the loader skips the key.
TEST_F(RecoverTest, TheProjectCopyCarriesTheSongFilesStampAsItsLastKey) {
  // The time's count is far above 2^53 (about 9.0e15), up to which a double holds every whole
  // number. The copy carries it as quoted digits, which lose nothing.
  const app::SongFileStamp stamp{fs::file_time_type(fs::file_time_type::duration(1234567890123456789)), 4321};
  // The same key one level down, inside the ui value: it must not be read as the copy's stamp.
  const Json ui_with_the_key = Json::parse(R"({"recovery_song_file": {"time": "5", "size": 6}})");
  const app::CopyText text = app::project_copy_text();
  for (const std::optional<Json>& ui : {std::optional<Json>(), std::optional<Json>(ui_with_the_key)}) {
    SCOPED_TRACE(ui ? "a ui value holding the key" : "no ui value");
    const Song song = lib::default_song();
    const std::string plain = lib::song_json(song, ui, std::nullopt);
    // The comparison below cuts exactly these three characters off and puts the new key in their
    // place, so the ending is checked first.
    ASSERT_TRUE(plain.ends_with("\n}\n"));
    const std::string copy = text(app::RecoverWrite{song, ui, std::nullopt, "/songs/a.morvane", stamp});
    EXPECT_EQ(copy,
              plain.substr(0, plain.size() - 3) +
                  ",\n  \"recovery_song_file\": {\"time\": \"1234567890123456789\", \"size\": 4321}\n}\n");
    EXPECT_EQ(app::song_file_stamp_of(copy), stamp);
    EXPECT_EQ(text(app::RecoverWrite{song, ui, std::nullopt, "/songs/a.morvane", std::nullopt}), plain);
    EXPECT_EQ(app::song_file_stamp_of(plain), std::nullopt)
        << "an older program's copy, or a key not at the top";
    // One stray character after the object spoils the whole text, even though the key itself is
    // intact.
    EXPECT_EQ(app::song_file_stamp_of(copy + "x"), std::nullopt) << "no JSON text";
    EXPECT_TRUE(lib::load_song_text(copy, "a"));
    // Compares the whole loaded song with the one copied, so the extra key has changed nothing in
    // it.
    EXPECT_EQ(lib::with_song([](const Song* s) { return s ? std::optional<Song>(*s) : std::nullopt; }), song);
  }
  // A stamp of the wrong form is none.
  for (const char* bad :
       {R"({"recovery_song_file": {"time": 12, "size": 3}})",
        R"({"recovery_song_file": {"time": "12x", "size": 3}})",
        R"({"recovery_song_file": {"time": "12", "size": -3}})", R"({"recovery_song_file": {"time": "12"}})",
        R"({"recovery_song_file": [1, 2]})", "[]"})
    EXPECT_EQ(app::song_file_stamp_of(bad), std::nullopt) << bad;
  // Nested values before the key are skipped over. A negative time is valid, as the file clock may
  // count from a later moment, and so is a size of 0.
  EXPECT_EQ(
      app::song_file_stamp_of(R"({"a": [1, {"b": null}], "recovery_song_file": {"time": "-7", "size": 0}})"),
      (app::SongFileStamp{fs::file_time_type(fs::file_time_type::duration(-7)), 0}));
}

TEST_F(RecoverTest, ReopeningTheNewestCopyRestoresItUnsavedAndTakesItOver) {
  lib::start_with_default_song();
  left_over("100-1", "older", 300);
  fs::path newest = left_over("200-2", "newest", 100, "/music/My Tune.morvane");
  app::RecoveryStart r = app::start_recovery(folder, small_copy_text());
  ASSERT_TRUE(r.keeper);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.status->code, "R01");
  EXPECT_TRUE(timed_text(r.status->text, "Restored My Tune.morvane as it was at ",
                         ", before Morvane closed without saving it"))
      << r.status->text;
  EXPECT_EQ(r.song_path, "/music/My Tune.morvane");
  EXPECT_EQ(lib_testing::current_name(), "newest");
  EXPECT_TRUE(lib::has_unsaved_changes());
  EXPECT_EQ(lib::song_file_stem(), "My Tune");
  // Nothing was sent yet, but the copy on disk now belongs to this keeper. With the flag set, the
  // trigger asks for a remove once the song is saved.
  EXPECT_TRUE(r.keeper->copy_sent);
  // Taken over under this instance's names; the old stem is gone, the other copy stays.
  EXPECT_EQ(slurp(app::stem_file(r.keeper->stem, ".morvane")), small_project("newest"));
  EXPECT_EQ(slurp(app::stem_file(r.keeper->stem, ".path")), "/music/My Tune.morvane");
  EXPECT_FALSE(fs::exists(app::stem_file(newest, ".lock")));
  EXPECT_TRUE(fs::exists(folder / "100-1.morvane"));
  // The copy on disk is current: nothing is due until the next change.
  EXPECT_EQ(r.trigger.due(true, false, lib::history_moves(), 0.0, true),
            app::RecoveryTrigger::Action::none);
  app::close_recovery_keeper(*r.keeper);
}

TEST_F(RecoverTest, ACopyOfASongWithoutAFileIsNamedTheSong) {
  left_over("100-1", "x", 10);
  app::RecoveryStart r = app::start_recovery(folder, small_copy_text());
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.status->text.rfind("Restored the song as it was at ", 0), 0u) << r.status->text;
  EXPECT_FALSE(r.song_path);
  app::close_recovery_keeper(*r.keeper);
}

TEST_F(RecoverTest, ACopyTheLoaderRefusesStaysWhereItIs) {
  fs::path s = left_over("100-1", "x", 10);
  // Replaces the copy with one of version 5, one above what the loader knows, so it is refused for
  // its version.
  put(app::stem_file(s, ".morvane"), small_project("x", 5));
  app::RecoveryStart r = app::start_recovery(folder, small_copy_text());
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.status->code, "R02");
  EXPECT_EQ(r.status->text,
            "Morvane found a recovery copy of a song and cannot open it: project file version 5 "
            "was written by a newer build (this one knows up to 4) -- it is refused rather than "
            "half-read -- it is at " +
                app::stem_file(s, ".morvane").string());
  EXPECT_TRUE(fs::exists(app::stem_file(s, ".morvane")));
  EXPECT_EQ(lib_testing::current_name(), "<none>");
  app::close_recovery_keeper(*r.keeper);
  // Closing removed this instance's own files only. The refused copy keeps its lock file and stays
  // for a later start to find.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"100-1.lock", "100-1.morvane"}));
}

// A FIFO or a folder in a copy's place is refused with R02 saying what stands there: the start
// never waits on the pipe.
TEST_F(RecoverTest, WhatIsNoFileInACopysPlaceIsRefusedAtOnce) {
  for (morvane_testing::NotAFile k : morvane_testing::kNotFiles) {
    SCOPED_TRACE(morvane_testing::not_a_file_name(k));
    fs::path s = left_over("100-1", "x", 10);
    // left_over wrote a plain file; the name must be free before a pipe or a folder can be made
    // there.
    fs::remove(app::stem_file(s, ".morvane"));
    ASSERT_TRUE(morvane_testing::make_not_a_file(app::stem_file(s, ".morvane"), k));
    app::RecoveryStart r = app::start_recovery(folder, small_copy_text());
    ASSERT_TRUE(r.status);
    EXPECT_EQ(r.status->code, "R02");
    EXPECT_EQ(r.status->text, "Morvane found a recovery copy of a song and cannot open it: " +
                                  morvane_testing::not_a_file_reason(k) + " -- it is at " +
                                  app::stem_file(s, ".morvane").string());
    app::close_recovery_keeper(*r.keeper);
    // Each round uses the stem "100-1" again, so the folder goes and left_over makes it anew.
    fs::remove_all(folder);
  }
}

TEST_F(RecoverTest, ACopyThatCannotBeTakenOverIsRestoredWithR03) {
  left_over("100-1", "x", 10);
  auto k = open();
  ASSERT_TRUE(k);
  // A file cannot be renamed over a folder, so taking the copy over fails after the song itself
  // could be loaded.
  fs::create_directory(app::stem_file(k->stem, ".morvane"));  // the move cannot replace it
  auto r = app::reopen_left_over(k.get(), app::scan_recovery_folder(folder, k->stem));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status.code, "R03");
  const std::string head = "Restored the song as it was at ";
  const std::string tail =
      ". Its recovery copy couldn't be reused, so none is kept until your next change: ";
  EXPECT_TRUE(time_at(r->status.text, head.size())) << r->status.text;
  EXPECT_EQ(r->status.text.rfind(head, 0), 0u);
  EXPECT_EQ(r->status.text.substr(head.size() + 16, tail.size()), tail);
  // The system's reason follows the tail. Its wording is not checked, only that something stands
  // there.
  EXPECT_GT(r->status.text.size(), head.size() + 16 + tail.size());
  // A failed takeover costs only the copy: the song is in the store, unsaved, and the next change
  // makes a new copy due.
  EXPECT_TRUE(r->restored);
  EXPECT_TRUE(lib::has_unsaved_changes());
  fs::remove(app::stem_file(k->stem, ".morvane"));
  app::close_recovery_keeper(*k);
}

TEST_F(RecoverTest, AKeeperThatCannotOpenGivesR03) {
  fs::create_directories(root / "morvane");
  // A plain file has the folder's name, so the folder cannot be created and the keeper does not
  // open.
  put(folder, "a file where the folder should be");
  app::RecoveryStart r = app::start_recovery(folder, small_copy_text());
  EXPECT_FALSE(r.keeper);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.status->code, "R03");
  EXPECT_EQ(r.status->text.rfind("The recovery copy of the song cannot be written: " +
                                     folder.string() + ": ",
                                 0),
            0u)
      << r.status->text;
}

// Time is passed in as plain seconds, so the minute's gap is tested without waiting.
TEST(RecoveryTrigger, DecidesWhenACopyIsDue) {
  using A = app::RecoveryTrigger::Action;
  app::RecoveryTrigger t;
  EXPECT_EQ(t.due(false, false, 0, 0.0, false), A::none);  // clean, nothing sent
  EXPECT_EQ(t.due(true, true, 1, 0.0, false), A::none);    // a take is recorded
  EXPECT_EQ(t.due(true, false, 1, 0.0, false), A::write);
  // Tells the trigger that state 1 was written at 0.0. The next two answers rest on it: state 1 is
  // not due again, and state 2 has to wait until 0 + 60.
  t.sent(1, 0.0);
  EXPECT_EQ(t.due(true, false, 1, 5.0, true), A::none);  // nothing new since
  EXPECT_EQ(t.due(true, false, 2, 30.0, true), A::none);  // at most one write a minute
  ASSERT_TRUE(t.wake_at());
  EXPECT_EQ(*t.wake_at(), 60.0);
  // The bound counts as reached: exactly 60 seconds after the last write the next one may go.
  EXPECT_EQ(t.due(true, false, 2, 60.0, true), A::write);
  t.sent(2, 60.0);
  // Only one second after a write: the minute holds back writes, not removes.
  EXPECT_EQ(t.due(false, false, 2, 61.0, true), A::remove);  // saved again
  EXPECT_EQ(t.due(false, false, 2, 62.0, false), A::none);   // removed once
}

TEST_F(RecoverTest, TheFrameStepSendsWritesAndRemoves) {
  start("a", "Load");
  auto k = open();
  ASSERT_TRUE(k);
  app::RecoveryTrigger t;
  EXPECT_FALSE(app::recovery_frame(*k, t, 0.0, false, std::nullopt, std::nullopt));
  EXPECT_FALSE(k->copy_sent);  // a clean song needs no copy
  lib::edit_song("Rename", [](Song& s) { s.names[0] = "b"; });
  app::recovery_frame(*k, t, 1.0, false, Json{{"voice_mute", 0}}, std::string("/x.morvane"));
  EXPECT_TRUE(k->copy_sent);
  ASSERT_TRUE(next_status(*k));
  EXPECT_EQ(slurp(app::stem_file(k->stem, ".morvane")), small_project("b"));
  // Undoing the one edit brings the saved state back, so the next frame removes the copy, one
  // second after it was sent.
  lib::undo();
  app::recovery_frame(*k, t, 2.0, false, std::nullopt, std::nullopt);
  EXPECT_FALSE(k->copy_sent);
  app::close_recovery_keeper(*k);
}

// ---- Two real processes -------------------------------------------------------------------

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
  // Waits until the child has written a line or closed its output; the latter gives an empty
  // string. The line end is cut off.
  std::string line() {
    char buf[4096];
    if (!out || !std::fgets(buf, sizeof buf, out)) return {};
    std::string s = buf;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Collects the child's exit status and closes the pipe. With out set to null, a later line()
  // returns an empty string instead of reading a closed stream.
  int wait() {
    int st = 0;
    waitpid(pid, &st, 0);
    if (out) std::fclose(out);
    out = nullptr;
    return st;
  }
};

fs::path child_program() { return fs::path(MORVANE_BINARY_DIR) / "editor/sidcore/testprog/recover_child"; }

Child spawn(const fs::path& config, std::vector<std::string> args) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    // After dup2 the child's output is the pipe's write end, so both original descriptors can go.
    close(pipefd[1]);
    // The child finds its recover folder through this variable, so it works below config and not
    // in the user's own settings.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::string prog = child_program().string();
    // argv points into prog and args, which live until execv has replaced the process. The list
    // must end with a null pointer.
    std::vector<char*> argv{prog.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and the buffered output that
    // the fork copied from the test process.
    _exit(127);
  }
  // While the parent kept its own write end open, reading would never meet the end of the pipe,
  // even after the child had ended.
  close(pipefd[1]);
  return Child{pid, fdopen(pipefd[0], "r")};
}

class TwoProcesses : public RecoverTest {
 protected:
  void SetUp() override {
    RecoverTest::SetUp();
    // A skip in SetUp keeps the test body from running; TearDown still does its clean-up.
    if (!fs::exists(child_program())) GTEST_SKIP() << "the helper program was not built";
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    RecoverTest::TearDown();
  }
};

TEST_F(TwoProcesses, ACopyLeftByAKilledInstanceReopensAtTheNextStart) {
  // Parent and child must mean the same folder, or the checks below would look in the wrong place.
  ASSERT_EQ(app::recover_dir(), folder);
  Child c = spawn(root, {"hold", "crashed tune"});
  std::string ready = c.line();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  // "ready " has 6 characters; what follows is the path of the child's stem.
  fs::path their_stem = ready.substr(6);
  // While it runs its copy is not ours to take.
  EXPECT_TRUE(app::scan_recovery_folder(folder).empty());
  // SIGKILL cannot be caught, so the child cleans nothing up; the kernel lets its lock go when the
  // process ends.
  kill(c.pid, SIGKILL);
  // Needed before the scan: until the process is really gone its lock may still be held.
  c.wait();
  EXPECT_TRUE(fs::exists(app::stem_file(their_stem, ".lock")));

  lib::start_with_default_song();
  app::RecoveryStart r = app::start_recovery(folder, small_copy_text());
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.status->code, "R01");
  EXPECT_EQ(lib_testing::current_name(), "crashed tune");
  EXPECT_TRUE(lib::has_unsaved_changes());
  EXPECT_FALSE(fs::exists(app::stem_file(their_stem, ".lock")));
  app::close_recovery_keeper(*r.keeper);
  EXPECT_TRUE(names_in(folder).empty());
}

TEST_F(TwoProcesses, ANormalExitLeavesNothingBehind) {
  Child c = spawn(root, {"exit", "tune"});
  EXPECT_EQ(c.line().rfind("ready ", 0), 0u);
  EXPECT_EQ(c.line(), "closed");
  int st = c.wait();
  // Asks for an exit of its own accord with code 0, as a child ended by a signal could also leave
  // output behind.
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_TRUE(names_in(folder).empty());
  app::RecoveryStart r = app::start_recovery(folder, small_copy_text());
  EXPECT_FALSE(r.status);
  app::close_recovery_keeper(*r.keeper);
}

TEST_F(TwoProcesses, TwoInstancesStartingTogetherNeverTakeTheSameCopy) {
  left_over("100-1", "only one", 10);
  Child a = spawn(root, {"start"});
  // Both are started before any output is read, so that their start-ups can overlap.
  Child b = spawn(root, {"start"});
  // Braces evaluate from left to right. Each child prints its status line first and its name line
  // second, so the second pair of reads gets the names.
  std::vector<std::string> statuses{a.line(), b.line()};
  std::vector<std::string> names{a.line(), b.line()};
  a.wait();
  b.wait();
  int restored = 0;
  // The comparison is made before the addition, so each status that starts with R01 adds 1.
  for (const auto& s : statuses) restored += s.rfind("STATUS R01 ", 0) == 0;
  EXPECT_EQ(restored, 1) << statuses[0] << " / " << statuses[1];
  // Checked apart from the status: the song itself, too, must have arrived in exactly one of the
  // two.
  EXPECT_EQ(std::count(names.begin(), names.end(), "NAME only one"), 1);
}

}  // namespace
