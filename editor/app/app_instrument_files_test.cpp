// Instruments carried whole on the real App: one copied with Ctrl+C and pasted with Ctrl+V over
// another, or saved as a .sidins file and loaded into another slot, comes back with every field,
// its lanes' step rates ("Rate 4x") and its percussive mark among them; the text of several pasted
// with Ctrl+V goes over the open one and those after it; the row menu's Paste of what is there
// says so, as Ctrl+V does.
#include "app/instrument_testing.h"

#include "ui/status.h"

#include "sidcore/docs/instrfile.h"
#include "sidcore/files/records.h"
#include "sidcore/song/song.h"
#include "sidcore/store/lib.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <functional>
#include <optional>
#include <string>

namespace app {
namespace {

using testing::Driver;
using testing::instrument_row;

// Instrument i as a save would write it, without its lanes' names (a paste may have to rename a
// copied lane): what it plays. None when there is no such instrument.
std::optional<InstrData> carried_sound(std::size_t i) {
  std::vector<InstrData> one = lib::instruments_to_save(i);
  if (one.size() != 1) return std::nullopt;
  for (std::optional<Lane>& l : one[0].lanes)
    if (l) l->name.clear();
  return one[0];
}

TEST(InstrumentCarried, CopiedOrSavedAndLoadedItKeepsItsStepRatesAndItsPercussiveMark) {
  struct Case {
    const char* route;
    // Brings instrument 0 over instrument 1; an error text when it was refused.
    std::function<std::optional<std::string>(Driver&, std::string& clipboard)> carry;
  };
  testing::TempFolder folder("morvane-carried-");
  ASSERT_FALSE(folder.path.empty());
  const Case cases[] = {
      {"Ctrl+C, Down, Ctrl+V",
       [](Driver& d, std::string& clipboard) -> std::optional<std::string> {
         d.key(SDLK_c, KMOD_LCTRL);
         if (clipboard.find("\"sidins\"") == std::string::npos) return "nothing copied: " + clipboard;
         d.key(SDLK_DOWN);
         d.key(SDLK_v, KMOD_LCTRL);
         d.frames(2);
         return std::nullopt;
       }},
      {"saved to a file, loaded into slot 1",
       [&folder](Driver& d, std::string&) -> std::optional<std::string> {
         auto saved = lib::save_instruments(folder.path / "lead", lib::instruments_to_save(0));
         if (!saved) return saved.error();
         auto refused = d.app().load_instrument_file(*saved, 1);
         d.frames(2);
         return refused;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    Driver d(std::nullopt, {1920, 1440});
    lib::edit_song("Test instruments", [](Song& s) {
      s = Song::new_song();
      s.add_instrument();
      s.names = {"lead", "other"};
      // The pulse lane steps four times a frame (the song steps instruments' lanes at their own
      // rates), and the lead is a percussive one drawn on D-3 of the drum view.
      s.params.multispeed_mode = 1;
      s.params.voice_rates = {1, 1, 1};
      s.instr_rates[0] = {0, 4, 0, 0, 0};
      s.instr_drum[0] = {1, 38, 0};
      s.instruments[0][5] = 0x9A;  // a sound of its own, so that the paste is an edit
    });
    std::string clipboard;
    d.ui().kit().set_clipboard = [&](const std::string& t) { clipboard = t; };
    d.ui().kit().get_clipboard = [&] { return clipboard; };
    testing::open_page(d, 0);
    const std::optional<ImRect> r0 = instrument_row(d, 0);
    ASSERT_TRUE(r0);
    d.click_at(ImVec2(r0->Min.x + 80, r0->GetCenter().y));
    ASSERT_EQ(d.app().transport.open_instrument, 0u);
    const std::optional<InstrData> source = carried_sound(0), before = carried_sound(1);
    ASSERT_TRUE(source && before);
    ASSERT_NE(source, before);

    const std::optional<std::string> refused = c.carry(d, clipboard);
    ASSERT_FALSE(refused) << *refused;
    const std::array<uint8_t, 5> rates = lib::with_song([](const Song* s) { return s->instr_rates[1]; });
    EXPECT_EQ(rates, (std::array<uint8_t, 5>{0, 4, 0, 0, 0})) << "the pulse lane's Rate 4x";
    EXPECT_EQ(lib::drum_marks()[1], (std::array<uint8_t, 3>{1, 38, 0})) << "the percussive mark and its note";
    EXPECT_EQ(carried_sound(1), source) << "every field of the instrument";

    // One undo puts instrument 1 back as it was.
    lib::undo();
    d.frames(2);
    EXPECT_EQ(carried_sound(1), before);
  }
}

// The GoatTracker instruments of the fixtures loaded into a song, saved as .sidins files and loaded
// back into another slot: the copy plays as the loaded one, every field and program kept.
TEST(InstrumentCarried, AGoatTrackerInstrumentSavedAndLoadedBackKeepsEveryField) {
  const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / "goattracker";
  MORVANE_NEED_FIXTURE_PATH(dir / "sfx_gun.ins", "the GoatTracker instrument fixtures");
  testing::TempFolder folder("morvane-carried-gt-");
  ASSERT_FALSE(folder.path.empty());
  for (const char* name : {"sfx_gun.ins", "sfx_arp1.ins"}) {
    SCOPED_TRACE(name);
    Driver d(std::nullopt, {1920, 1440});
    lib::edit_song("Test instruments", [](Song& s) {
      s = Song::new_song();
      s.add_instrument();
      s.add_instrument();
    });
    testing::open_page(d, 1);
    const std::optional<std::string> refused = d.app().load_instrument_file(dir / name, 1);
    ASSERT_FALSE(refused) << *refused;
    const std::optional<InstrData> loaded = carried_sound(1);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(std::any_of(loaded->lanes.begin(), loaded->lanes.end(), [](const auto& l) {
      return l.has_value();
    })) << "the instrument brings its tables";
    auto saved =
        lib::save_instruments(folder.path / std::filesystem::path(name).stem(), lib::instruments_to_save(1));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->extension(), ".sidins");
    ASSERT_FALSE(d.app().load_instrument_file(*saved, 2));
    d.frames(2);
    EXPECT_EQ(carried_sound(2), loaded);
  }
}

// The text of two instruments from another song (as File > Save all instruments... writes it, or
// another window of the program copies it) pasted with Ctrl+V: they go over the open instrument
// and the one after it, or past the last as a new one, in one step.
TEST(InstrumentCarried, TheTextOfSeveralPastedGoesOverTheOpenOneAndThoseAfterIt) {
  Song other = Song::new_song();
  other.add_instrument();
  other.names = {"bass", "snare"};
  other.instruments[0][5] = 0x1A;
  other.instruments[1][5] = 0x2B;
  const std::vector<InstrData> given = {*other.instrument_data(0), *other.instrument_data(1)};
  struct Case {
    uint8_t open;
    std::vector<std::string> names;  // the song's instruments after the paste
  };
  for (const Case& c : {Case{1, {"a", "bass", "snare"}}, Case{2, {"a", "b", "bass", "snare"}}}) {
    SCOPED_TRACE(int(c.open));
    Driver d(std::nullopt, {1920, 1440});
    lib::edit_song("Test instruments", [](Song& s) {
      s = Song::new_song();
      s.add_instrument();
      s.add_instrument();
      s.names = {"a", "b", "c"};
    });
    std::string clipboard = instrfile::write(given);
    d.ui().kit().set_clipboard = [&](const std::string& t) { clipboard = t; };
    d.ui().kit().get_clipboard = [&] { return clipboard; };
    testing::open_page(d, c.open);
    const std::optional<ImRect> row = instrument_row(d, c.open);
    ASSERT_TRUE(row);
    d.click_at(ImVec2(row->Min.x + 80, row->GetCenter().y));
    ASSERT_EQ(d.app().transport.open_instrument, c.open);
    const std::size_t steps = testing::history().size();
    d.key(SDLK_v, KMOD_LCTRL);
    d.frames(2);
    EXPECT_EQ(lib::instrument_names(), c.names);
    EXPECT_EQ(testing::history().size(), steps + 1);
    EXPECT_EQ(testing::last_step(), "Paste instruments");
    for (std::size_t k = 0; k < given.size(); ++k) {
      EXPECT_EQ(lib::instrument_record(uint8_t(c.open + k))[5], given[k].record[5]) << "instrument " << k;
    }
    const auto status = d.app().status.message();
    EXPECT_FALSE(status && status->code == StatusCode::I01) << status->text;
  }
}

// The row menu's Paste says on the status line what Ctrl+V says: over the instrument it was copied
// from it changes nothing and records no step, and says so.
TEST(InstrumentCarried, TheRowMenusPasteOfWhatIsThereSaysNothingWasPasted) {
  Driver d(std::nullopt, {1920, 1440});
  lib::edit_song("Test instruments", [](Song& s) {
    s = Song::new_song();
    s.add_instrument();
    s.names = {"lead", "bass"};
  });
  testing::open_page(d, 0);
  auto choose = [&](uint8_t row, const char* item) {
    const std::optional<ImRect> r = instrument_row(d, row);
    if (!r) return false;
    d.click_at(ImVec2(r->Min.x + 80, r->GetCenter().y), SDL_BUTTON_RIGHT);
    d.frame();
    const auto& menu = d.app().instrument_page->menu_rects;
    const auto at = std::find_if(menu.begin(), menu.end(), [&](const auto& m) { return m.first == item; });
    if (at == menu.end()) return false;
    d.click_at(at->second);
    d.frames(2);
    return true;
  };
  ASSERT_TRUE(choose(1, "Copy"));
  const std::size_t steps = testing::history().size();
  ASSERT_TRUE(choose(1, "Paste"));
  EXPECT_EQ(testing::history().size(), steps);
  const auto status = d.app().status.message();
  ASSERT_TRUE(status) << "the menu's Paste says why nothing changed";
  EXPECT_EQ(status->code, StatusCode::I01);
  EXPECT_EQ(status->text, "Nothing pasted: it equals the instrument there.");

  // Over the other instrument it pastes, one step.
  ASSERT_TRUE(choose(0, "Paste"));
  EXPECT_EQ(testing::history().size(), steps + 1);
  EXPECT_EQ(lib::instrument_names(), (std::vector<std::string>{"bass", "bass"}));
}

}  // namespace
}  // namespace app
