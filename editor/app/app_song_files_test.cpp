// The real App through its input queue: a song opened or made new starts without the old song's
// held keys and kept instruments, live notes on the UI thread take their instrument at once,
// and instrument files load into the song as one undo step.
#include "app/app_testing.h"

#include "live/live_state.h"

#include "ui/keys.h"

#include "sidcore/base/not_files_testing.h"
#include "sidcore/base/read_file.h"
#include "sidcore/docs/instrfile.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/lib_open.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::TempConfig;

std::vector<live::HeldKey> held_keys() {
  std::lock_guard<std::mutex> g(live::shared().lock);
  return live::shared().state.held;
}

bool sounds_a_key(uint8_t voice) {
  std::lock_guard<std::mutex> g(live::shared().lock);
  return !live::shared().state.sounding[voice].is_none();
}

bool kept(uint8_t instrument) {
  const auto keep = lib::PUBLISHED.keep_instruments.get().value_or(std::vector<uint8_t>{});
  return std::find(keep.begin(), keep.end(), instrument) != keep.end();
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// Z held on the old song with an instrument kept in its image for live notes; the song then
// replaced by each of the App's ways: none of it carries over.
TEST(SongReplaced, HeldKeysAndKeptInstrumentsOfTheOldSongEnd) {
  TempConfig cfg;
  const fs::path song_file = cfg.root() / "other.morvane";
  struct Case {
    const char* what;
    void (*replace)(Driver&, const fs::path&);
  } cases[] = {
      {"a dropped song file", [](Driver& d, const fs::path& p) { d.drop(p.string()); }},
      {"New", [](Driver& d, const fs::path&) {
         PendingRequest r;
         r.kind = SongRequest::NewSong;
         d.app().run_or_ask_save(r);
         d.frame();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    ASSERT_TRUE(lib::save_song(song_file)) << "the start song as a file to open";
    lib::keep_instrument(9);  // as a live note of the old song left it
    ASSERT_TRUE(kept(9));
    d.push_key_event(true, SDLK_z);
    d.frames(2);
    ASSERT_EQ(held_keys().size(), 1u) << "Z is held";
    ASSERT_TRUE(sounds_a_key(0));
    ASSERT_FALSE(lib::has_unsaved_changes());
    c.replace(d, song_file);
    EXPECT_TRUE(held_keys().empty()) << "no key of the old song holds on";
    EXPECT_FALSE(sounds_a_key(0) || sounds_a_key(1) || sounds_a_key(2)) << "no voice sounds one";
    EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[0].held.load(), 0) << "the engine's live note was released";
    EXPECT_FALSE(kept(9)) << "the old song's live instrument is not kept for the new one";
    d.push_key_event(false, SDLK_z);
    d.frames(2);
    EXPECT_TRUE(held_keys().empty());
  }
}

// A live note struck from the App while the song plays (when the image is not kept ready for
// the keys) brings its instrument into the image in the same frame, as the UI thread does.
TEST(LiveNotes, TheAppsThreadPreparesAKeysInstrumentAtOnce) {
  // Another thread marked last: the App's construction marks its own.
  std::thread([] { lib::mark_ui_thread(); }).join();
  Driver d;
  d.frames(2);
  EXPECT_TRUE(lib::on_ui_thread());
  lib::start_playback();
  d.frames(2);
  lib::PUBLISHED.keep_instruments.put(std::nullopt);
  d.app().transport.entry_instrument = 12;
  ASSERT_FALSE(lib::image_holds_instrument(12));
  d.push_key_event(true, SDLK_z);
  d.frame();
  EXPECT_TRUE(kept(12)) << "the key's instrument kept in the image in the frame of the press";
  EXPECT_TRUE(lib::image_holds_instrument(12));
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  lib::stop();
  d.frames(2);
}

// An instrument file of one instrument over the open slot: one undo step "Load instrument",
// an unnamed one named after the file; files that cannot load say why and change nothing.
TEST(LoadInstrumentFile, OneInstrumentGoesIntoTheSlotAsOneUndoStep) {
  TempConfig cfg;
  Driver d;
  d.frames(2);
  std::vector<InstrData> saved = lib::instruments_to_save(0);
  ASSERT_EQ(saved.size(), 1u);
  InstrData lead = saved[0];
  lead.name = "";
  ASSERT_GE(lead.record.size(), 6u);
  lead.record[5] = 0x3A;  // a sustain and release of its own
  const fs::path one = cfg.root() / "bright lead.sidins";
  write_text(one, instrfile::write({lead}));
  d.app().transport.entry_instrument = 1;
  const auto [labels_before, cursor_before] = lib::history_labels();
  d.drop(one.string());
  const auto [labels, cursor] = lib::history_labels();
  ASSERT_EQ(cursor, cursor_before + 1) << "one undo step";
  EXPECT_EQ(labels[cursor], "Load instrument");
  std::vector<InstrData> slot = lib::instruments_to_save(1);
  ASSERT_EQ(slot.size(), 1u);
  EXPECT_EQ(slot[0].name, "bright lead") << "named after the file";
  EXPECT_EQ(slot[0].record, lead.record);
  EXPECT_FALSE(d.app().status.has(StatusCode::F01)) << "nothing to report";
  d.key(SDLK_z, KMOD_LCTRL);
  EXPECT_EQ(lib::history_labels().second, cursor_before) << "undone in one step";

  // Files that load nothing: a status line F01 with the path and why; the song unchanged.
  const fs::path text = cfg.root() / "notes.sidins";
  write_text(text, "not an instrument");
  const fs::path missing = cfg.root() / "gone.sidins";
  struct Case {
    fs::path path;
    std::string says;
  } cases[] = {{text, ""}, {missing, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const uint64_t step = lib::history_step_id();
    d.drop(c.path.string());
    EXPECT_EQ(lib::history_step_id(), step) << "the song unchanged";
    const auto shown = d.app().status.message();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->code, StatusCode::F01);
    EXPECT_EQ(shown->text.rfind(c.path.string() + ": ", 0), 0u) << shown->text;
    EXPECT_GT(shown->text.size(), c.path.string().size() + 2) << "with the reason";
    if (!c.says.empty()) {
      EXPECT_NE(shown->text.find(c.says), std::string::npos) << shown->text;
    }
  }
}


// File > Open of the file at `p`, as the file window hands it over.
void open_file(Driver& d, const fs::path& p) { ASSERT_TRUE(d.open_song_file(p)) << "the read ends"; }

// Drops a file of each kind the App takes (each made by `make` in `dir`): every one is refused,
// naming the file and `reason`, on the status line or the Import tab, and the song is unchanged.
void expect_drops_refused(Driver& d, const fs::path& dir, const std::function<bool(const fs::path&)>& make,
                          const std::string& reason) {
  struct Row {
    const char* ext;
    std::optional<StatusCode> code;  // none: the Import tab holds the refusal
  };
  const Row rows[] = {{"morvane", StatusCode::F06}, {"sidkeys", StatusCode::F09}, {"ins", StatusCode::F01},
                      {"sidins", StatusCode::F01}, {"sng", std::nullopt},        {"sf2", std::nullopt},
                      {"swm", std::nullopt},       {"mid", std::nullopt},        {"midi", std::nullopt}};
  const uint64_t step = lib::history_step_id();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ext);
    const fs::path p = dir / (std::string("x.") + r.ext);
    ASSERT_TRUE(make(p));
    d.app().status.clear();
    d.drop(p.string());
    if (r.code) {
      ASSERT_TRUE(d.app().status.message());
      EXPECT_EQ(d.app().status.message()->code, *r.code);
      EXPECT_EQ(d.app().status.message()->text, p.string() + ": " + reason);
    } else {
      const pages::PendingImport* waiting = testing::waiting_import(d);
      ASSERT_TRUE(waiting);
      ASSERT_FALSE(waiting->info);
      EXPECT_EQ(waiting->info.error(), reason);
    }
    EXPECT_EQ(lib::history_step_id(), step) << "the song unchanged";
  }
}

// A folder, a FIFO or /dev/zero where the App expects a file (editor.txt and keys.txt at the
// start, a dropped file of every kind it takes, a song opened) never ends, freezes or changes
// anything: each reader names the file and says what stands there.
TEST(UserFiles, AFolderAFifoOrADeviceWhereAFileIsExpectedIsNamedAndChangesNothing) {
  for (morvane_testing::NotAFile k : morvane_testing::kNotFiles) {
    SCOPED_TRACE(morvane_testing::not_a_file_name(k));
    TempConfig cfg;
    ASSERT_TRUE(morvane_testing::make_not_a_file(cfg.dir() / "editor.txt", k));
    ASSERT_TRUE(morvane_testing::make_not_a_file(cfg.dir() / "keys.txt", k));
    Driver d(cfg.dir());
    d.frame();
    EXPECT_TRUE(keys::keys_are_shipped());
    const uint64_t step = lib::history_step_id();
    expect_drops_refused(
        d, cfg.root(), [k](const fs::path& p) { return morvane_testing::make_not_a_file(p, k); },
        morvane_testing::not_a_file_reason(k));
    // File > Open of a typed path: /dev/zero itself among them.
    for (const fs::path& p : {cfg.root() / "x.morvane", fs::path("/dev/zero")}) {
      open_file(d, p);
      ASSERT_TRUE(d.app().status.message());
      EXPECT_EQ(d.app().status.message()->code, StatusCode::F06);
    }
    EXPECT_EQ(d.app().status.message()->text, "/dev/zero: it is a device, not a file");
    EXPECT_EQ(lib::history_step_id(), step);
  }
}

// A file past the size no song reaches (a sparse one, so the test writes nothing) is refused by
// its size before any of it is read, by every reader the App has, with the cap in the sentence.
TEST(UserFiles, AFilePastTheSizeCapIsRefusedUnread) {
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frame();
  const std::string reason = morvane::too_large_reason(morvane::kMaxUserFileBytes);
  const uint64_t step = lib::history_step_id();
  expect_drops_refused(
      d, cfg.root(),
      [](const fs::path& p) {
        std::ofstream(p, std::ios::binary).close();
        std::error_code ec;
        fs::resize_file(p, morvane::kMaxUserFileBytes + 1, ec);
        return !ec;
      },
      reason);
  d.app().status.clear();
  open_file(d, cfg.root() / "x.morvane");
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->text, (cfg.root() / "x.morvane").string() + ": " + reason);
  EXPECT_EQ(lib::history_step_id(), step) << "the song unchanged";
}

// What File > Open refuses is said in the musician's terms, after the file's name: a song of a
// format Morvane imports points to File > Import; an empty or damaged text is named as no
// project, not in the text reader's words; a refusal in the project's own terms stays.
TEST(UserFiles, OpenRefusalsNameTheFileAndWhatIsWrongWithIt) {
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frame();
  struct Case {
    const char* name;
    std::string bytes, says;
  };
  const Case cases[] = {
      {"tune.sng", std::string("GTS5") + std::string(200, '\0'),
       "it is a GoatTracker song, not a Morvane project: bring it in with File > Import"},
      {"empty.morvane", "", "the file is empty, where a Morvane project holds its song as text"},
      {"blank.morvane", " \n", "the file is empty, where a Morvane project holds its song as text"},
      {"latin.morvane", "\xff\xfe{}", "it is not a Morvane project: the file is not text"},
      {"cut.morvane", "{\"version\":4,\"params\":", "it is not a Morvane project, or one cut short at line 1"},
      {"cut3.morvane", "{\"version\":4,\n\"params\": {\n\"volume\":", "it is not a Morvane project, or one cut short at line 3"},
      {"words.morvane", "hello", "it is not a Morvane project, or one damaged at line 1, column 1"},
  };
  const uint64_t step = lib::history_step_id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = cfg.root() / c.name;
    write_text(p, c.bytes);
    open_file(d, p);
    ASSERT_TRUE(d.app().status.message());
    EXPECT_EQ(d.app().status.message()->code, StatusCode::F06);
    EXPECT_EQ(d.app().status.message()->text, p.string() + ": " + c.says);
    EXPECT_EQ(lib::history_step_id(), step);
  }
}

// A song that opening mended says so: a status line naming what was mended (the whole list on
// the lines the status bar shows when pointed at), and the song marked unsaved, so the next save
// is the musician's choice rather than a silent cut.
TEST(UserFiles, AMendedOpenShowsItsReportAndIsUnsaved) {
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frame();
  const std::string clip = "{\"start\":4000000000,\"transpose\":0,\"seq\":0}";
  const fs::path p = cfg.root() / "cut.morvane";
  write_text(p, "{\"version\":4,\"params\":{\"volume\":15,\"filter\":0,\"speed\":6,\"barlength\":4,"
                "\"filter_voice\":1,\"tunestart\":0,\"tunelength\":1,\"tunerestart\":0,\"constant\":0,"
                "\"origin\":5},\"instruments\":[],\"pool\":[[0,0,0,0]],\"cmds\":[[0,0,0]],"
                "\"arrangement\":[[" + clip + "," + clip + "],[],[]],\"names\":[\"a\"]}");
  d.drop(p.string());
  d.frame();
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::R01);
  const std::vector<std::string> mended = lib::open_report();
  ASSERT_EQ(mended.size(), 2u);
  EXPECT_EQ(mended[0], "voice 1's clip at tick 4000000000 starts past tick 65025, the longest song the player holds; dropped");
  EXPECT_EQ(d.app().status.message()->text,
            "cut.morvane: opened with 2 faults mended (" + mended[0] + "); save to keep the mended song\n" +
                mended[0] + "\n" + mended[1]);
  EXPECT_TRUE(lib::has_unsaved_changes());
  EXPECT_EQ(d.host().title, "*Morvane - cut.morvane");
  // A song that needed nothing leaves no such line and opens saved.
  const fs::path fine = cfg.root() / "fine.morvane";
  ASSERT_TRUE(lib::save_song(fine));
  d.drop(fine.string());
  d.frame();
  EXPECT_FALSE(d.app().status.message());
  EXPECT_FALSE(lib::has_unsaved_changes());
}

// A keys file with a line that names no action is loaded all but that line: the status line
// keeps no "Keys not loaded", and an earlier failed load's F09 goes.
TEST(UserFiles, AKeysFileWithALineItCannotReadLoadsAndClearsKeysNotLoaded) {
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frame();
  const fs::path bad = cfg.root() / "plain.sidkeys";
  const fs::path odd = cfg.root() / "odd.sidkeys";
  std::ofstream(bad, std::ios::binary) << "play F5\n";
  std::ofstream(odd, std::ios::binary) << "Morvane keys\nplay F5\nundo F3\nfrobnicate F6\nredo F4\n";
  d.drop(bad.string());
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::F09);

  d.drop(odd.string());
  d.frame();
  EXPECT_FALSE(d.app().status.message()) << d.app().status.message()->text;
  const auto bound = [](const char* id) { return keys::bound_keys(keys::action_def_by_id(id)->action); };
  EXPECT_EQ(bound("play"), (std::vector<keys::KeyChord>{{keys::key::F5, 0}}));
  EXPECT_EQ(bound("undo"), (std::vector<keys::KeyChord>{{keys::key::F3, 0}}));
  EXPECT_EQ(bound("redo"), (std::vector<keys::KeyChord>{{keys::key::F4, 0}}))
      << "the lines after it load too";
  EXPECT_EQ(testing::history().back(), "Load keys odd.sidkeys");
}

}  // namespace
}  // namespace app
