// The real App through its input queue: a song opened or made new starts without the old song's
// held keys and kept instruments, live notes on the UI thread take their instrument at once,
// and instrument files load into the song as one undo step.
#include "app/app_testing.h"

#include "live/live_state.h"

#include "sidcore/docs/instrfile.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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
  const auto keep = lib::KEEP_INSTRUMENTS.get().value_or(std::vector<uint8_t>{});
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
    EXPECT_EQ(engine::LIVE_NOTE[0].held.load(), 0) << "the engine's live note was released";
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
  lib::KEEP_INSTRUMENTS.put(std::nullopt);
  d.app().entry_instrument = 12;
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
  d.app().entry_instrument = 1;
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
  const fs::path two = cfg.root() / "pair.sidins";
  write_text(two, instrfile::write({lead, lead}));
  const fs::path text = cfg.root() / "notes.sidins";
  write_text(text, "not an instrument");
  const fs::path missing = cfg.root() / "gone.sidins";
  struct Case {
    fs::path path;
    std::string says;
  } cases[] = {{two, "holds 2 instruments"}, {text, ""}, {missing, ""}};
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

}  // namespace
}  // namespace app
