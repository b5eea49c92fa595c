// The instrument page's copy and paste on a real song (a GoatTracker import): an instrument pasted
// over one equal to it changes nothing and says so, one pasted over another brings its sound in as
// copies of its programs, and pasting again does not fill the song's program pool.
#include "app/app_testing.h"
#include "app/fixture_song_testing.h"
#include "app/instrument_testing.h"

#include "ui/status.h"

#include "views/instrument/instrument_page.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/files/records.h"
#include "sidcore/song/song.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

using testing::Driver;
using testing::instrument_row;

// The project writer's text of the song as the store holds it now.
std::string project_text_now() {
  return lib::with_song([](const Song* s) {
    return s ? lib::song_json(*s, lib::ui_state(), lib::import_record()) : std::string();
  });
}

std::size_t pool_size() {
  return lib::with_song([](const Song* s) { return s ? s->lanes.size() : std::size_t{0}; });
}

std::size_t steps() { return lib::history_labels().first.size(); }

// Instrument i as the song holds it, its lanes' names left out: what it plays.
std::optional<InstrData> sound_of(std::size_t i) {
  return lib::with_song([&](const Song* s) -> std::optional<InstrData> {
    std::optional<InstrData> d = s ? s->instrument_data(i) : std::nullopt;
    if (d)
      for (std::optional<Lane>& l : d->lanes)
        if (l) l->name.clear();
    return d;
  });
}

// consultant.sng imported and opened on the instrument page with instrument 0 open and the
// page holding the keys; the system clipboard is a string of the test's.
struct PastePage {
  Driver d{std::nullopt, {1920, 1440}};
  std::string clipboard;
  bool ready = false;

  explicit PastePage(Song song) {
    lib::install_new(std::move(song), "Open");
    testing::open_page(d, 0);
    d.ui().kit().set_clipboard = [this](const std::string& t) { clipboard = t; };
    d.ui().kit().get_clipboard = [this] { return clipboard; };
    const std::optional<ImRect> r0 = instrument_row(d, 0);
    if (!r0) return;
    d.click_at(ImVec2(r0->Min.x + 80, r0->GetCenter().y));
    ready = d.app().transport.open_instrument == 0;
  }
  void copy() { d.key(SDLK_c, KMOD_LCTRL); }
  void paste() { d.key(SDLK_v, KMOD_LCTRL); }
  std::string status_text() {
    const auto m = d.app().status.message();
    return m && m->code == StatusCode::I01 ? m->text : std::string();
  }
};

TEST(InstrumentPaste, AnInstrumentPastedOverItselfChangesNothingRecordsNoStepAndSaysSo) {
  std::optional<Song> song = testing::goattracker_song("consultant.sng");
  MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture consultant.sng");
  PastePage p(std::move(*song));
  ASSERT_TRUE(p.ready);
  const std::string before = project_text_now();
  const std::size_t history = steps();
  // Copy and paste over the same instrument three times: the song stays as it was.
  for (int round = 0; round < 3; ++round) {
    p.copy();
    ASSERT_NE(p.clipboard.find("\"sidins\""), std::string::npos);
    p.paste();
    EXPECT_EQ(steps(), history) << "round " << round;
    EXPECT_EQ(p.status_text(), "Nothing pasted: it equals the instrument there.") << "round " << round;
  }
  EXPECT_TRUE(project_text_now() == before) << "the song's text changed";

  // The row menu's Paste over the row the copy came from is no edit either.
  const ImRect r0 = *instrument_row(p.d, 0);
  p.d.click_at(ImVec2(r0.Min.x + 80, r0.GetCenter().y), SDL_BUTTON_RIGHT);
  p.d.frame();
  const auto& menu = p.d.app().instrument_page->menu_rects;
  const auto item = std::find_if(menu.begin(), menu.end(), [](const auto& m) { return m.first == "Paste"; });
  ASSERT_NE(item, menu.end());
  p.d.click_at(item->second);
  p.d.frames(2);
  EXPECT_EQ(steps(), history);
  EXPECT_TRUE(project_text_now() == before);
}

TEST(InstrumentPaste, AnInstrumentPastedOverAnotherPlaysAsItsSourceAndAPasteAgainAddsNothing) {
  std::optional<Song> song = testing::goattracker_song("consultant.sng");
  MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture consultant.sng");
  PastePage p(std::move(*song));
  ASSERT_TRUE(p.ready);
  const std::optional<InstrData> source = sound_of(0);
  ASSERT_TRUE(source);
  ASSERT_NE(source, sound_of(1)) << "the fixture's first two instruments sound alike";
  const std::size_t programs =
      std::count_if(source->lanes.begin(), source->lanes.end(), [](const auto& l) { return l.has_value(); });
  ASSERT_GT(programs, 0u);

  // Copy 0, paste over 1: one step, and 1 plays 0's programs from copies of its own.
  p.copy();
  p.d.key(SDLK_DOWN);
  ASSERT_EQ(p.d.app().transport.open_instrument, 1u);
  const std::size_t pool = pool_size(), history = steps();
  p.paste();
  EXPECT_EQ(steps(), history + 1);
  EXPECT_EQ(testing::last_step(), "Paste instrument");
  EXPECT_EQ(sound_of(1), source) << "the pasted instrument plays as its source";
  EXPECT_EQ(pool_size(), pool + programs) << "each of its programs comes in as one copy";
  const std::vector<uint16_t> own = lib::with_song([](const Song* s) {
    return std::vector<uint16_t>(s->instr_lanes[1].begin(), s->instr_lanes[1].end());
  });
  const std::vector<uint16_t> theirs = lib::with_song([](const Song* s) {
    return std::vector<uint16_t>(s->instr_lanes[0].begin(), s->instr_lanes[0].end());
  });
  for (std::size_t slot = 0; slot < own.size(); ++slot)
    if (own[slot] != 0) {
      EXPECT_NE(own[slot], theirs[slot]) << "slot " << slot << " shares its source's program";
    }

  // The same paste again, and a copy of 1 pasted over itself: nothing changes, the pool stays.
  const std::string after = project_text_now();
  p.paste();
  p.copy();
  p.paste();
  EXPECT_EQ(steps(), history + 1);
  EXPECT_EQ(pool_size(), pool + programs);
  EXPECT_TRUE(project_text_now() == after) << "the song's text changed";
  EXPECT_EQ(p.status_text(), "Nothing pasted: it equals the instrument there.");
}

}  // namespace
}  // namespace app
