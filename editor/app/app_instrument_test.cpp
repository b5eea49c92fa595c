// The instrument page on the real App: the list's edits as a musician makes them (each one
// undo step, the song's instruments following), the envelope knob and what an auditioned key
// then writes to the chip, the vibrato a held note plays, and the filter response plot.
#include "app/instrument_testing.h"
#include "app/hosts/clip_host.h"

#include "ui/status.h"

#include "mapping/texts.h"

#include "views/files/file_window.h"
#include "views/timeline/timeline.h"

#include "deckwork/controls/knob.h"

#include "sidcore/render/analysis/filter_response.h"
#include "sidcore/engine/control.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::instrument_row;
using testing::last_step;
using testing::text_at;

std::vector<std::string> names() { return lib::instrument_names(); }

// A song of `n` instruments named as given (the rest unnamed), put in as one step.
void song_with(std::vector<std::string> list, std::size_t n) {
  lib::edit_song("Test instruments", [&](Song& s) {
    while (s.names.size() < n) s.add_instrument();
    while (s.names.size() > n) s.delete_instrument(s.names.size() - 1);
    for (std::size_t i = 0; i < list.size() && i < n; ++i) s.names[i] = list[i];
  });
}

TEST(InstrumentList, AddRenameSortAndRemoveFollowTheSongEachOneUndoStep) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"Lead 10", "lead 9", "", "Bass"}, 4);
  testing::open_page(d, 0);
  ASSERT_TRUE(instrument_row(d, 3)) << "a row an instrument";
  EXPECT_FALSE(instrument_row(d, 4));

  // Add: a fifth, unnamed instrument, opened.
  const std::size_t steps = history().size();
  ASSERT_TRUE(d.click("+Add instrument"));
  d.frame();
  EXPECT_EQ(names(), (std::vector<std::string>{"Lead 10", "lead 9", "", "Bass", ""}));
  EXPECT_EQ(last_step(), "Add instrument");
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(d.app().transport.open_instrument, 4u);
  EXPECT_EQ(d.app().transport.entry_instrument, 4) << "new notes take the open instrument";
  ASSERT_TRUE(instrument_row(d, 4));

  // Rename: a double click on the name, the text typed, Enter.
  const ImRect row4 = *instrument_row(d, 4);
  testing::double_click_at(d, ImVec2(row4.Min.x + 80, row4.GetCenter().y));
  d.frame();
  ASSERT_EQ(d.app().instrument_page->rename_row, std::optional<uint8_t>(4)) << "a double click starts the rename";
  d.frame();  // the field takes the keyboard
  d.type("Pad");
  d.frame();
  d.key(SDLK_RETURN);
  d.frames(2);
  EXPECT_EQ(names().back(), "Pad");
  EXPECT_EQ(last_step(), "Rename instrument");
  EXPECT_EQ(history().size(), steps + 2);

  // Sort by name from the row menu: Bass, lead 9, Lead 10, Pad, then the unnamed one; the open
  // instrument (Pad) keeps being the open one under its new number.
  const ImRect row0 = *instrument_row(d, 0);
  d.click_at(ImVec2(row0.Min.x + 80, row0.GetCenter().y), SDL_BUTTON_RIGHT);
  d.frame();
  const auto& menu = d.app().instrument_page->menu_rects;
  const auto sort = std::find_if(menu.begin(), menu.end(), [](const auto& m) { return m.first == "Sort by name"; });
  ASSERT_NE(sort, menu.end()) << "the row menu offers the sort";
  d.click_at(sort->second);
  d.frames(2);
  EXPECT_EQ(names(), (std::vector<std::string>{"Bass", "lead 9", "Lead 10", "Pad", ""}));
  EXPECT_EQ(last_step(), "Sort instruments by name");
  EXPECT_EQ(history().size(), steps + 3);
  EXPECT_EQ(d.app().transport.open_instrument, 3u);

  // Remove: the x at the row's right end, shown while the pointer is over the row.
  const ImRect row1 = *instrument_row(d, 1);
  const ImVec2 x(row1.Max.x - 11, row1.GetCenter().y);
  d.move(x);
  d.frame();
  d.click_at(x);
  d.frames(2);
  EXPECT_EQ(names(), (std::vector<std::string>{"Bass", "Lead 10", "Pad", ""}));
  EXPECT_EQ(last_step(), "Remove instrument");
  EXPECT_EQ(history().size(), steps + 4);
  EXPECT_EQ(d.app().transport.open_instrument, 2u) << "Pad stays open under its new number";

  // Each was one step: four undos bring the song's instruments back.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(lib::undo());
  EXPECT_EQ(names(), (std::vector<std::string>{"Lead 10", "lead 9", "", "Bass"}));
}

TEST(InstrumentList, TheRowMenuDimsWhatCannotBeDoneAndSaysWhyInItsHoverTexts) {
  Driver d;
  lib::edit_song("Test names", [](Song& s) {
    while (s.names.size() < 3) s.add_instrument();
    s.names = {"Bass", "Lead", "Pad"};
  });
  testing::open_page(d, 0);
  auto open_menu = [&](uint8_t row) {
    d.frames(2);
    const ImRect r = *instrument_row(d, row);
    d.click_at(ImVec2(r.Min.x + 80, r.GetCenter().y), SDL_BUTTON_RIGHT);
    d.frame();
  };
  auto tip = [&](std::string_view label) {
    for (const auto& [l, t] : d.app().instrument_page->menu_tips)
      if (l == label) return t;
    return std::string("(no entry)");
  };
  open_menu(1);
  std::vector<std::string> labels;
  for (const auto& [l, r] : d.app().instrument_page->menu_rects) labels.push_back(l);
  EXPECT_EQ(labels, (std::vector<std::string>{"Copy", "Paste", "Duplicate", "Rename", "Save to file...", "Load from file...",
                                              "Sort by name"}));
  EXPECT_EQ(tip("Paste"), "Copy an instrument first.");
  EXPECT_EQ(tip("Sort by name"), "The instruments are in name order already.");
  EXPECT_EQ(tip("Duplicate"), "A copy of this instrument, after the last one.");
  EXPECT_EQ(tip("Save to file..."), "Save this instrument as a .sidins file.");
  // Dimmed entries do nothing when clicked: the song, its history and the status line stand as
  // they were, and the menu stays open (a chosen entry closes it).
  const Song song = testing::song_now();
  const std::vector<std::string> steps = history();
  auto status_text = [&] {
    return d.app().status.message() ? std::optional(d.app().status.message()->text) : std::nullopt;
  };
  const std::optional<std::string> status = status_text();
  auto entry_rect = [&](std::string_view label) {
    std::optional<ImRect> entry;  // copied out: the click's frames fill the rects anew
    for (const auto& [l, r] : d.app().instrument_page->menu_rects)
      if (l == label) entry = r;
    return entry;
  };
  for (const char* dimmed : {"Paste", "Sort by name"}) {
    SCOPED_TRACE(dimmed);
    if (!entry_rect(dimmed)) open_menu(1);
    const std::optional<ImRect> entry = entry_rect(dimmed);
    ASSERT_TRUE(entry) << "the open menu lists it";
    d.click_at(entry->GetCenter());
    d.frames(2);
    EXPECT_TRUE(entry_rect(dimmed)) << "the menu is still open";
    EXPECT_TRUE(testing::song_now() == song) << "the song is unchanged";
    EXPECT_EQ(history(), steps);
    EXPECT_EQ(status_text(), status);
  }
  // Out of name order the sort is offered; two picked and copied, the menu speaks of both.
  lib::edit_song("Test rename", [](Song& s) { s.names[0] = "Zither"; });
  d.app().instrument_page->picked = 0b011;
  open_menu(0);
  EXPECT_EQ(tip("Sort by name"),
            "Number the instruments in name order, A to Z, unnamed ones last. Every note keeps the instrument it plays.");
  EXPECT_EQ(tip("Copy"), "Copy the 2 instruments picked, to paste over others -- in this song or the next one opened.");
  EXPECT_EQ(tip("Duplicate"), "Copies of the 2 instruments picked, after the last one, picked in their place.");
  d.app().instrument_page->copied = std::vector<InstrData>(2, *lib::with_song([](const Song* s) { return s->instrument_data(0); }));
  open_menu(2);
  EXPECT_EQ(tip("Paste"), "Put the 2 copied instruments over this one and the 1 after it, everywhere the song plays them -- past the last, as new ones.");
}

// The full list's Add button gives its reason as hover text; a click adds nothing, records
// nothing and leaves the status line as it was (no paste failed, so no "Nothing pasted").
TEST(InstrumentList, TheSixtyFifthInstrumentIsRefusedWithItsSentence) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({}, 64);
  testing::open_page(d, 0);
  const std::size_t steps = history().size();
  // The Add button below the last row: scrolled into view by opening the last instrument.
  open_instrument_page(d.app(), 63);
  d.frames(3);
  d.app().set_status(StatusCode::K02, "an earlier message");
  ASSERT_TRUE(d.click("+Add instrument"));
  d.frames(2);
  EXPECT_EQ(names().size(), 64u);
  EXPECT_EQ(history().size(), steps) << "nothing recorded";
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::K02) << d.app().status.message()->text;
  EXPECT_EQ(d.app().status.message()->text, "an earlier message");
}

TEST(InstrumentList, SoloAndMuteReachTheEngineAndPicksSpreadPanelEdits) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"a", "b", "c"}, 3);
  testing::open_page(d, 0);
  // S on row 1, M on row 2: view state for the engine, no undo step.
  const std::size_t steps = history().size();
  const ImRect r1 = *instrument_row(d, 1), r2 = *instrument_row(d, 2);
  const ImVec2 s1(r1.Max.x - 50, r1.GetCenter().y), m2(r2.Max.x - 68, r2.GetCenter().y);
  d.move(s1);
  d.frame();
  d.click_at(s1);
  d.move(m2);
  d.frame();
  d.click_at(m2);
  EXPECT_EQ(d.app().timeline->headers.instr_solo, 2u);
  EXPECT_EQ(d.app().timeline->headers.instr_mute, 4u);
  EXPECT_EQ(history().size(), steps);
  EXPECT_NE(d.find("SOLO 1  x"), nullptr);
  ASSERT_TRUE(d.click("SOLO 1  x"));
  EXPECT_EQ(d.app().timeline->headers.instr_solo, 0u);
  d.app().timeline->headers.instr_mute = 0;
  lib::set_instrument_mutes(0);

  // Ctrl+click picks row 2 beside the open row 0: the PICKED chip, and an edit reaches both.
  SDL_Event ctrl{};
  ctrl.type = SDL_KEYDOWN;
  ctrl.key.keysym.sym = SDLK_LCTRL;
  ctrl.key.keysym.scancode = SDL_SCANCODE_LCTRL;
  ctrl.key.keysym.mod = KMOD_LCTRL;
  d.ui().queue().push(ctrl);
  d.click_at(ImVec2(r2.Min.x + 80, r2.GetCenter().y));
  ctrl.type = SDL_KEYUP;
  ctrl.key.keysym.mod = 0;
  d.ui().queue().push(ctrl);
  d.frame();
  EXPECT_EQ(d.app().instrument_page->picked, 5u);
  EXPECT_NE(d.find("2 PICKED  x"), nullptr);
  EXPECT_EQ(instrument::edit_targets(5, 2, 3, 2), (std::vector<uint8_t>{0, 2}));
  EXPECT_EQ(instrument::edit_targets(5, 2, 3, 1), (std::vector<uint8_t>{1}));
  EXPECT_EQ(instrument::edit_targets(4, 0, 3, 0), (std::vector<uint8_t>{0})) << "the open one not picked";
}

TEST(InstrumentList, TheEditorsKeysMoveTheOpenInstrumentCopyAndPaste) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"one", "two", "three"}, 3);
  lib::edit_song("Test sounds", [](Song& s) { s.instruments[1][4] = 0x3C; });
  testing::open_page(d, 0);
  std::string clipboard;
  d.ui().kit().set_clipboard = [&](const std::string& t) { clipboard = t; };
  d.ui().kit().get_clipboard = [&] { return clipboard; };
  // A click in the page gives it the keys; Down opens the instrument below and drops the picks.
  const ImRect r0 = *instrument_row(d, 0);
  d.click_at(ImVec2(r0.Min.x + 80, r0.GetCenter().y));
  EXPECT_EQ(d.app().instrument_page->picked, 1u);
  d.key(SDLK_DOWN);
  EXPECT_EQ(d.app().transport.open_instrument, 1u);
  EXPECT_EQ(d.app().transport.entry_instrument, 1);
  EXPECT_EQ(d.app().instrument_page->picked, 0u);
  d.key(SDLK_UP);
  d.key(SDLK_UP);
  EXPECT_EQ(d.app().transport.open_instrument, 0u) << "row 0 is the top";

  // Ctrl+C on instrument 1 puts its .sidins text on the clipboard; Ctrl+V over 2 pastes it.
  d.key(SDLK_DOWN);
  d.key(SDLK_c, KMOD_LCTRL);
  ASSERT_NE(clipboard.find("\"sidins\""), std::string::npos) << clipboard;
  d.key(SDLK_DOWN);
  ASSERT_EQ(d.app().transport.open_instrument, 2u);
  d.key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(lib::instrument_record(2)[4], 0x3C);
  EXPECT_EQ(names()[2], "two");
  EXPECT_EQ(last_step(), "Paste instrument");

  // Text cut off before its end: nothing pasted, the reason on the status line.
  const std::size_t steps = history().size();
  clipboard = "```json\n" + clipboard.substr(0, clipboard.size() / 2) + "\n```";
  d.key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(history().size(), steps);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::I01);
  EXPECT_EQ(d.app().status.message()->text,
            "Nothing pasted: the text stops before the instrument does, its last lines missing.");

  // The row menu's Save to file... opens the file window for that one instrument.
  const ImRect r1 = *instrument_row(d, 1);
  d.click_at(ImVec2(r1.Min.x + 80, r1.GetCenter().y), SDL_BUTTON_RIGHT);
  d.frame();
  const auto& menu = d.app().instrument_page->menu_rects;
  const auto save = std::find_if(menu.begin(), menu.end(), [](const auto& m) { return m.first == "Save to file..."; });
  ASSERT_NE(save, menu.end());
  d.click_at(save->second);
  d.frames(2);
  ASSERT_TRUE(d.app().files.file_window);
  EXPECT_EQ(d.app().files.file_window_for, (FileRequestField{FileRequest::SaveInstrument, 1}));
  EXPECT_EQ(d.app().files.file_window->name, "two.sidins") << "the instrument's own name is offered";
}

// A click on the list's empty part, under its rows, gives the keys to the list as a click on a
// row does: Up and Down then open the instrument above and below, whatever had the keys before
// (the timeline, the clip editor open beside the page).
TEST(InstrumentList, AClickOnTheListsEmptyPartGivesItUpAndDown) {
  enum class Before { Fresh, Timeline, ClipBeside };
  for (const auto& [before, name] : {std::pair{Before::Fresh, "a fresh window"}, std::pair{Before::Timeline, "the timeline clicked"},
                                     std::pair{Before::ClipBeside, "a clip open beside the page"}}) {
    SCOPED_TRACE(name);
    Driver d(std::nullopt, {1920, 1440});
    song_with({"one", "two", "three"}, 3);
    testing::open_page(d, 0);
    if (before == Before::Timeline) d.click_at(d.app().timeline->timeline_rect.GetCenter());
    if (before == Before::ClipBeside) {
      d.app().tabs.side_by_side = true;
      d.app().tabs.left_tab = kTabInstrument;
      d.app().tabs.right_tab = kTabClip;
      open_clip(d.app(), clip_ref(0, 0));
      d.frames(3);
    }
    const ImRect last = *instrument_row(d, 2);
    const deckwork::PaintRecord* add = d.find("+Add instrument");
    ASSERT_NE(add, nullptr);
    // Between the add button and the page's foot, inside the list's width.
    const ImVec2 empty(last.Min.x + 80, add->b.y + 80);
    ASSERT_LT(empty.y, d.app().tabs.side_rects[0].Max.y - 20) << "the list has an empty part";
    d.click_at(empty);
    EXPECT_EQ(d.app().transport.open_instrument, 0u) << "the click opens nothing";
    d.key(SDLK_DOWN);
    EXPECT_EQ(d.app().transport.open_instrument, 1u);
    d.key(SDLK_DOWN);
    EXPECT_EQ(d.app().transport.open_instrument, 2u);
    d.key(SDLK_UP);
    EXPECT_EQ(d.app().transport.open_instrument, 1u);
  }
}

TEST(InstrumentList, ARowNoNoteOfThePackedSongPlaysIsWashedRedAndEachRowShowsItsLaneSlots) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"played", "idle"}, 2);
  lib::edit_song("Test note", [](Song& s) {
    ASSERT_FALSE(s.pool.empty());
    ASSERT_GE(s.pool[0].size(), 4u);
    s.pool[0][0] = 25;  // a note on instrument 0 in voice 1's first clip
    s.pool[0][2] = 0;
  });
  testing::open_page(d, 0);
  const deckwork::Theme& t = deckwork::THEMES[size_t(d.app().theme_index())].theme;
  const deckwork::Color32 wash = t.warn.times(18 / 255.0f);
  auto washed = [&](uint8_t n) {
    const auto row = instrument_row(d, n);
    if (!row) return false;
    for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Fill))
      if (r->colour == wash && std::fabs(r->a.y - row->Min.y) < 0.5f && std::fabs(r->b.y - row->Max.y) < 0.5f) return true;
    return false;
  };
  ASSERT_TRUE(d.frames_until([&] { return washed(1); }, 20000)) << "instrument 1 plays no note of the song";
  EXPECT_FALSE(washed(0)) << "a note plays instrument 0";
  // The underline: five segments (no Arp lane), 1 point tall under a row that is not open.
  const ImRect r1 = *instrument_row(d, 1);
  int segments = 0;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Fill))
    if (std::fabs(r->b.y - r1.Max.y) < 0.5f && std::fabs(r->a.y - (r1.Max.y - 1)) < 0.5f && r->a.x >= r1.Min.x + 22) ++segments;
  EXPECT_EQ(segments, 5);
}

// A knob's centre: its label hangs under the face. The first knob drawn with the label.
std::optional<ImVec2> knob_centre(const Driver& d, std::string_view label, float diameter = 46) {
  const auto all = d.find_all(label);
  if (all.empty()) return std::nullopt;
  const float hl = 5 + deckwork::knob::label_size(diameter);
  return ImVec2((all[0]->a.x + all[0]->b.x) / 2, (all[0]->a.y + all[0]->b.y) / 2 - hl / 2 - diameter / 2);
}

TEST(EnvelopePanel, TheAttackKnobDragIsQuietUntilReleasedAndAKeyThenWritesThatAttackDecay) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"lead"}, 1);
  lib::set_song_quietly([](Song& s) { s.instruments[0][4] = 0x09; });  // attack 0, decay 9
  lib::record_undo_step("Test attack");
  testing::open_page(d, 0);
  const auto centre = knob_centre(d, "Attack");
  ASSERT_TRUE(centre) << "the ENVELOPE panel's Attack knob";
  const std::size_t steps = history().size();
  std::vector<uint8_t> seen;
  // 200 points up sweep the whole range: 80 points lift the attack by 6.
  testing::drag(d, *centre, -80, 8, [&] {
    seen.push_back(lib::instrument_record(0)[4] >> 4);
    EXPECT_EQ(history().size(), steps) << "no step while the knob is held";
  });
  EXPECT_EQ(lib::instrument_record(0)[4], 0x69) << "the attack nibble follows, the decay stays";
  EXPECT_GT(seen.front(), 0) << "the song follows the knob while it is dragged";
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(last_step(), "ADSR");

  // An auditioned key: the note's first frame (voice 1's gate rising; the engine records frames
  // from the note's start) writes $69 to $D405, once the callback plays the edited song.
  d.frames_until_image_taken();
  const testing::FrameTap tap;
  ASSERT_EQ(lib::sid_registers_now()[4] & 1, 0) << "voice 1 silent before the key";
  d.push_key_event(true, SDLK_z);
  auto gate_frame = [&]() -> std::optional<std::array<uint8_t, 25>> {
    const auto frames = tap.frames();
    for (std::size_t i = 0; i < frames.size(); ++i)
      if ((frames[i][4] & 1) && (i == 0 || !(frames[i - 1][4] & 1))) return frames[i];
    return std::nullopt;
  };
  const bool started = d.frames_until([&] { return gate_frame().has_value(); }, 20000);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  ASSERT_TRUE(started) << "the key's note starts on voice 1";
  EXPECT_EQ((*gate_frame())[5], 0x69) << "attack/decay of the note's first frame";
}

TEST(EnvelopePanel, AKnobOnSeveralPickedInstrumentsChangesOnlyItsNibbleOnEachInOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"a", "b", "c"}, 3);
  lib::edit_song("Test envelopes", [](Song& s) {
    s.instruments[0][4] = 0x14, s.instruments[0][5] = 0x8A;
    s.instruments[1][4] = 0x24, s.instruments[1][5] = 0x9B;
    s.instruments[2][4] = 0x34, s.instruments[2][5] = 0xAC;
  });
  testing::open_page(d, 0);
  d.app().instrument_page->picked = 0b101;  // 0 (open) and 2
  d.frame();
  const auto decay = knob_centre(d, "Decay");
  ASSERT_TRUE(decay);
  const std::size_t steps = history().size();
  testing::drag(d, *decay, -67, 6, [] {});  // 5 steps of 15 up: decay 4 to 9
  EXPECT_EQ(lib::instrument_record(0)[4], 0x19);
  EXPECT_EQ(lib::instrument_record(2)[4], 0x39) << "the picked one takes the decay, keeps its attack";
  EXPECT_EQ(lib::instrument_record(1)[4], 0x24) << "the one not picked stays";
  EXPECT_EQ(lib::instrument_record(2)[5], 0xAC);
  EXPECT_EQ(history().size(), steps + 1);
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(lib::instrument_record(0)[4], 0x14);
  EXPECT_EQ(lib::instrument_record(2)[4], 0x34);
}

TEST(InstrumentPanel, TheGateLeadWaitsForTheReleaseThenIsOneStepOnTheTargets) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"a", "b"}, 2);
  lib::edit_song("Test gate", [](Song& s) { s.instr_gt[0] = 2, s.instr_gt[1] = 2; });
  testing::open_page(d, 0);
  d.app().instrument_page->picked = 0b11;
  ASSERT_TRUE(d.click("ENVELOPE"));
  d.frames(2);
  const auto lead = knob_centre(d, "Gate lead", 42);
  ASSERT_TRUE(lead);
  EXPECT_NE(d.find("2 frames before the note"), nullptr);
  const std::size_t steps = history().size();
  // 200 points sweep 0..15: 67 points up lift the lead by 5.
  testing::drag(d, *lead, -67, 6, [] {
    EXPECT_EQ(lib::with_song([](const Song* s) { return s->instr_gt[0]; }), 2) << "the song waits for the release";
  });
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->instr_gt[0]; }), 7);
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->instr_gt[1]; }), 7) << "and the picked instrument";
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(last_step(), "Gate lead");
  const unsigned speed = lib::song_transport_params()->speed;
  EXPECT_NE(d.find(speed > 1 && 7 > speed - 1 ? "7 frames, clamped to " + std::to_string(speed - 1) + " by the tick"
                                              : std::string("7 frames before the note")),
            nullptr);
}

TEST(InstrumentPanel, PercussiveAutoAndTheDrumNoteEachOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"kick"}, 1);
  lib::edit_song("Test drum", [](Song& s) { s.instr_drum[0] = {0, 0, 0}; });
  testing::open_page(d, 0);
  ASSERT_TRUE(d.click("ENVELOPE"));
  d.frames(2);
  auto drum = [] { return lib::drum_marks()[0]; };
  ASSERT_TRUE(d.click("Percussive"));
  d.frames(2);
  EXPECT_EQ(drum(), (std::array<uint8_t, 3>{1, 37, 1})) << "a first mark: C-3, Auto on";
  EXPECT_EQ(last_step(), "Percussive");
  // Auto off: the row the instrument was drawn on becomes its own note.
  const uint8_t row = lib::with_song([](const Song* s) { return s->drum_note_rows()[0].note; });
  ASSERT_TRUE(d.click("Auto"));
  d.frames(2);
  EXPECT_EQ(drum(), (std::array<uint8_t, 3>{1, row, 0}));
  EXPECT_EQ(last_step(), "Drum note auto");
  // The note field dragged up: a higher note (a note every 4 points past the drag's start), one step.
  const std::size_t steps = history().size();
  const auto field = text_at(d, app::song_note_name(row));
  ASSERT_TRUE(field);
  testing::drag(d, *field, -12, 3, [] {});
  const uint8_t dragged = drum()[1];
  EXPECT_GT(dragged, row);
  EXPECT_LE(dragged, row + 3);
  EXPECT_EQ(drum(), (std::array<uint8_t, 3>{1, dragged, 0}));
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(last_step(), "Drum note");
  // Unmarked, it keeps its note and Auto for next time.
  ASSERT_TRUE(d.click("Percussive"));
  d.frames(2);
  EXPECT_EQ(drum(), (std::array<uint8_t, 3>{0, dragged, 0}));
}

TEST(EnvelopePanel, TheGraphsSustainHandleDraggedDownLowersTheSustainInOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"lead"}, 1);
  lib::edit_song("Test envelope", [](Song& s) { s.instruments[0][4] = 0x22, s.instruments[0][5] = 0xC4; });
  testing::open_page(d, 0);
  d.frames(2);
  const deckwork::Theme& t = deckwork::THEMES[size_t(d.app().theme_index())].theme;
  // The four handles, 1.5-point accent rings in the order attack, decay, sustain, release.
  std::vector<ImVec2> handles;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::CircleStroke))
    if (r->colour == t.accent && r->width == 1.5f) handles.emplace_back((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
  // The graph's four come first; the note strip's gate-off knob may follow them.
  ASSERT_GE(handles.size(), 4u);
  EXPECT_EQ(handles[1].y, handles[2].y) << "decay's end and the sustain plateau at one height";
  // Down by a third of the graph's 134-point inner height: sustain 12 down 5, to 7.
  const std::size_t steps = history().size();
  testing::drag(d, handles[2], 134.0f * 5 / 15, 5, [] {});
  EXPECT_EQ(lib::instrument_record(0)[5], 0x74);
  EXPECT_EQ(lib::instrument_record(0)[4], 0x22);
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(last_step(), "ADSR");
}

TEST(EnvelopePanel, AHeldKeyShowsItsVoicesPlaceOnTheGraphInTheVoicesColour) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"lead"}, 1);
  testing::open_page(d, 0);
  const deckwork::Color32 c = d.app().settings.voice_colours[0];
  // The cursor: a vertical line across the graph's inner height (150 less 8 on each side).
  auto cursor = [&] {
    for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Line))
      if (r->colour == c && r->width == 2 && r->a.x == r->b.x && std::fabs(std::fabs(r->b.y - r->a.y) - 134) < 0.5f) return true;
    return false;
  };
  d.frames(2);
  // A voice an earlier test played the instrument on still names it until another plays there.
  const std::array<uint8_t, 21> before = lib::voice_now();
  if (before[0] >= 64 && before[1] >= 64 && before[2] >= 64) {
    EXPECT_FALSE(cursor()) << "no voice sounds the instrument";
  }
  d.push_key_event(true, SDLK_z);
  const bool shown = d.frames_until(cursor, 20000);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  EXPECT_TRUE(shown) << "voice 1 sounds the open instrument";
}

TEST(VibratoPanel, AHeldNoteWobblesWithThePeriodAndDepthTheKnobsGive) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"vib"}, 1);
  testing::open_page(d, 0);
  // Fold ENVELOPE and INSTRUMENT so that VIBRATO stands near the top.
  ASSERT_TRUE(d.click("ENVELOPE"));
  d.frame();
  ASSERT_TRUE(d.click("INSTRUMENT"));
  d.frame();
  ASSERT_TRUE(d.click("Vibrato")) << "the source switch's Vibrato segment";
  d.frames(2);
  lib::VibratoSettings v = lib::vibrato_settings(0);
  ASSERT_NE(v.vibrato[0], 0) << "the Vibrato is the source";
  // The knobs turned up: 200 points sweep a knob's range. Rate, Depth, and Delay down to 0.
  const auto rate = knob_centre(d, "Rate", 42), depth = knob_centre(d, "Depth", 42), delay = knob_centre(d, "Delay", 42);
  ASSERT_TRUE(rate && depth && delay);
  const uint8_t rate_before = v.vibrato[0] & 0x7F;
  testing::drag(d, *rate, -24, 4, [] {});
  testing::drag(d, *depth, -60, 4, [] {});
  testing::drag(d, *delay, 200, 4, [] {});
  v = lib::vibrato_settings(0);
  const int leg = v.vibrato[0] & 0x7F;
  const bool follows = v.vibrato[0] & 0x80;
  EXPECT_GT(leg, rate_before + 4);
  EXPECT_EQ(v.vibrato[2], 0);
  ASSERT_GT(v.vibrato[1], 0);
  EXPECT_EQ(last_step(), "Vibrato");

  const testing::FrameTap tap;
  d.push_key_event(true, SDLK_z);
  auto freqs = [&] { return testing::gated_voice1_freqs(tap); };
  const bool held = d.frames_until([&] { return freqs().size() >= 150; }, 30000);  // 3 s of frames
  d.push_key_event(false, SDLK_z);
  d.frames(2);
  ASSERT_TRUE(held);
  const std::vector<int> f = freqs();
  // The wobble's turning points: a leg of `leg` frames each way, so a period of 2 x leg.
  const std::vector<std::size_t> peaks = testing::frequency_peaks(f, 10);
  ASSERT_GE(peaks.size(), 3u) << "the frequency wobbles";
  for (std::size_t k = 1; k < peaks.size(); ++k) EXPECT_NEAR(double(peaks[k] - peaks[k - 1]), 2.0 * leg, 1.0);
  // Peak to peak, one leg of steps: leg x step of the base frequency.
  const auto [lo, hi] = std::minmax_element(f.begin() + 10, f.end());
  const double mid = (*lo + *hi) / 2.0;
  const double want = leg * instrument::vibrato_step(v.vibrato[1], follows) * (follows ? mid : 7492.5);
  EXPECT_NEAR(*hi - *lo, want, want * 0.25 + 2) << "the swing the depth gives";
}

TEST(PulseAndSpeedPanels, ASweepKnobIsOneStepAndTheSpeedTableGrowsByOneEntry) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"p"}, 1);
  lib::edit_song("Test speeds", [](Song& s) { s.speeds.clear(); });
  testing::open_page(d, 0);
  for (const char* fold : {"ENVELOPE", "INSTRUMENT", "VIBRATO"}) {
    ASSERT_TRUE(d.click(fold));
    d.frame();
  }
  const auto sweep = lib::sweep_settings(0, 2);
  ASSERT_TRUE(sweep);
  if (sweep->source != 0) {
    ASSERT_TRUE(d.click("Sweep"));
    d.frames(2);
    EXPECT_EQ(last_step(), "Pulse: Sweep");
  }
  // The PULSE panel's Rate knob (the first "Rate" drawn once VIBRATO is folded), 50 points up.
  const auto rate = knob_centre(d, "Rate", 44);
  ASSERT_TRUE(rate);
  const uint16_t before = lib::sweep_settings(0, 2)->values[2];
  const std::size_t steps = history().size();
  testing::drag(d, *rate, -50, 5, [] {});
  const uint16_t after = lib::sweep_settings(0, 2)->values[2];
  EXPECT_GT(after, before) << "the pulse sweep's rate follows the knob";
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->instr_pw12[0][2]; }), after);
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(last_step(), "Pulse sweep");

  // SPEED TABLE: empty, then "+ entry" gives entry 1 = $08 $08, used by nothing.
  ASSERT_TRUE(d.click("PULSE"));
  d.frame();
  ASSERT_TRUE(d.click("FILTER"));
  d.frames(2);
  EXPECT_NE(d.find("+ entry"), nullptr);
  ASSERT_TRUE(d.click("+ entry"));
  d.frames(2);
  EXPECT_EQ(lib::speed_table_and_uses()->entries, (std::vector<std::array<uint8_t, 2>>{{0x08, 0x08}}));
  EXPECT_EQ(last_step(), "Add speed entry");
  EXPECT_NE(d.find("unused"), nullptr);
  EXPECT_NE(d.find("1"), nullptr);
}

TEST(VibratoPanel, TheGeneratorOnItsFirstUseStartsFromTheVibratosDelay) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"g"}, 1);
  lib::edit_song("Test vibrato", [](Song& s) {
    s.instr_vibrato[0] = {0x88, 88, 10};
    s.instr_vibgen[0] = {0, 0, 0, 0, 0};
  });
  testing::open_page(d, 0);
  for (const char* fold : {"ENVELOPE", "INSTRUMENT"}) {
    ASSERT_TRUE(d.click(fold));
    d.frame();
  }
  ASSERT_NE(d.find("Period 16 frames, swing 51 cents"), nullptr) << "Rate 8, Depth 88 following the note";
  ASSERT_TRUE(d.click("Generator"));
  d.frames(2);
  const lib::VibratoSettings v = lib::vibrato_settings(0);
  EXPECT_EQ((std::array<uint8_t, 4>{v.vibgen[0], v.vibgen[1], v.vibgen[2], v.vibgen[3]}), (std::array<uint8_t, 4>{8, 27, 10, 0}));
  EXPECT_EQ(v.vibrato[0], 0) << "the Vibrato knobs rest";
  EXPECT_EQ(last_step(), "Vibrato: generator");
  EXPECT_NE(d.find("The knobs write the Vibrato curve."), nullptr);
}

TEST(PanelFrames, AHeaderClickFoldsItsPanelAndADragMovesItIntoTheGapUnderThePointer) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"a"}, 1);
  testing::open_page(d, 0);
  instrument::PageState& st = *d.app().instrument_page;
  const std::size_t steps = history().size();
  for (const char* fold : {"ENVELOPE", "VIBRATO", "PULSE", "FILTER"}) {
    ASSERT_TRUE(d.click(fold));
    d.frame();
  }
  EXPECT_EQ(d.app().tabs.layout.folds, 0b11101) << "ENVELOPE, VIBRATO, PULSE and FILTER folded";
  // ENVELOPE's header dragged down past INSTRUMENT, let go over the gap below it.
  const auto env = text_at(d, "ENVELOPE");
  ASSERT_TRUE(env);
  const ImRect flags = st.panel_rects[instrument::kFlags];
  const float to = flags.Max.y + 2;
  testing::drag(d, *env, to - env->y, 6, [&] { EXPECT_TRUE(st.lifted) << "lifted while dragged"; });
  EXPECT_FALSE(st.lifted);
  EXPECT_EQ(d.app().tabs.layout.panels, (std::array<uint8_t, 6>{1, 0, 2, 3, 4, 5}));
  EXPECT_EQ(d.app().tabs.layout.column_break, 6);
  EXPECT_EQ(history().size(), steps) << "folds and moves are view state";
  // They travel with the pages: a page put back brings its arrangement back.
  ViewState v = d.app().capture_view();
  EXPECT_EQ(v.folds, 0b11101);
  EXPECT_EQ(v.panels, (std::array<uint8_t, 6>{1, 0, 2, 3, 4, 5}));
  v.folds = 0;
  v.panels = {5, 4, 3, 2, 1, 0};
  d.app().apply_view(v);
  d.frames(2);
  EXPECT_LT(st.panel_rects[instrument::kSpeed].Min.y, st.panel_rects[instrument::kEnvelope].Min.y) << "SPEED TABLE on top";
}

TEST(PanelFrames, APanelDroppedOnThePlusStartsASecondColumnBesideTheFirstAndBackEndsIt) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"a"}, 1);
  testing::open_page(d, 0);
  instrument::PageState& st = *d.app().instrument_page;
  ASSERT_TRUE(d.click("ENVELOPE"));
  d.frame();
  const auto flags = text_at(d, "INSTRUMENT");
  ASSERT_TRUE(flags);
  // Lift INSTRUMENT: the plus zone shows beside the column; let go over it.
  d.move(*flags);
  d.frame();
  d.button(true, *flags);
  d.frame();
  d.move(ImVec2(flags->x, flags->y + 20));
  d.frame();
  ASSERT_TRUE(st.plus_zone) << "a plus zone while a panel is lifted over one column";
  EXPECT_NE(d.find("+"), nullptr);
  const ImVec2 plus = st.plus_zone->GetCenter();
  d.move(plus);
  d.frame();
  d.button(false, plus);
  d.frames(2);
  EXPECT_EQ(d.app().tabs.layout.panels, (std::array<uint8_t, 6>{0, 2, 3, 4, 5, 1}));
  EXPECT_EQ(d.app().tabs.layout.column_break, 5);
  EXPECT_FALSE(st.plus_zone);
  d.frames(2);  // the place given up, the panel drawn in its new column
  EXPECT_GT(st.panel_rects[instrument::kFlags].Min.x, st.panel_rects[instrument::kEnvelope].Max.x) << "beside the first";
  // Back above VIBRATO in the first column: one column again.
  const auto back = text_at(d, "INSTRUMENT");
  ASSERT_TRUE(back);
  const ImRect vib = st.panel_rects[instrument::kVibrato];
  d.move(*back);
  d.frame();
  d.button(true, *back);
  d.frame();
  const ImVec2 gap(vib.GetCenter().x, vib.Min.y - 2);
  for (int k = 1; k <= 4; ++k) {
    d.move(ImVec2(back->x + (gap.x - back->x) * float(k) / 4, back->y + (gap.y - back->y) * float(k) / 4));
    d.frame();
  }
  d.button(false, gap);
  d.frames(3);
  EXPECT_EQ(d.app().tabs.layout.panels, (std::array<uint8_t, 6>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(d.app().tabs.layout.column_break, 6);
}

TEST(PanelFrames, MovesBetweenColumnsKeepASecondColumnOnlyWhileItHoldsAPanel) {
  struct Case {
    const char* name;
    std::array<uint8_t, 6> order;
    uint8_t split, kind, column;
    std::size_t gap;
    std::array<uint8_t, 6> want_order;
    uint8_t want_split;
  };
  const Case cases[] = {
      {"INSTRUMENT into a new second column", {0, 1, 2, 3, 4, 5}, 6, 1, 1, 0, {0, 2, 3, 4, 5, 1}, 5},
      {"and back into the first", {0, 2, 3, 4, 5, 1}, 5, 1, 0, 1, {0, 1, 2, 3, 4, 5}, 6},
      {"the first column's only panel into the second", {0, 1, 2, 3, 4, 5}, 1, 0, 1, 0, {0, 1, 2, 3, 4, 5}, 6},
      {"the first panel below the second swaps them", {0, 1, 2, 3, 4, 5}, 6, 0, 0, 2, {1, 0, 2, 3, 4, 5}, 6},
      {"a gap past the end goes last", {0, 1, 2, 3, 4, 5}, 6, 2, 0, 9, {0, 1, 3, 4, 5, 2}, 6},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 6> order = c.order;
    uint8_t split = c.split;
    instrument::move_panel(order, split, c.kind, c.column, c.gap);
    EXPECT_EQ(order, c.want_order) << c.name;
    EXPECT_EQ(split, c.want_split) << c.name;
  }
}

TEST(FilterPanel, TheResponsePlotIsTheMeasurementAtTheGrid) {
  Driver d(std::nullopt, {1920, 1440});
  song_with({"flt"}, 1);
  lib::edit_song("Test filter", [](Song& s) {
    s.params.volume = 0x1F;   // low pass
    s.params.filter = 0x90;   // resonance 9
    s.instruments[0][13] = 0x60;
  });
  testing::open_page(d, 0);
  for (const char* fold : {"ENVELOPE", "INSTRUMENT", "VIBRATO", "PULSE"}) {
    ASSERT_TRUE(d.click(fold));
    d.frame();
  }
  const instrument::PageState& st = *d.app().instrument_page;
  const bool drawn = d.frames_until([&] { return !st.filter_points.empty(); }, 60000);
  ASSERT_TRUE(drawn) << "the measurement comes in and the curve is drawn";
  const auto in = lib::filter_response_inputs(0);
  ASSERT_TRUE(in);
  const filtershape::FilterResponse* resp = filtershape::response_for(in->sid_model == 1, 9, lib::CONTROL.dac_leakage.load());
  ASSERT_NE(resp, nullptr);
  const ImRect plot = st.filter_plot;
  // At 100 Hz, 1 kHz and 10 kHz (a third, two thirds of the width and the right edge less one
  // decade), the curve's height is the measured gain: +12 dB at the top less 2, -30 at the foot.
  for (double hz : {100.0, 1000.0, 10000.0}) {
    const float x = plot.Min.x + float(std::log10(hz / 20) / 3) * plot.GetWidth();
    const auto at = std::min_element(st.filter_points.begin(), st.filter_points.end(),
                                      [&](ImVec2 a, ImVec2 b) { return std::fabs(a.x - x) < std::fabs(b.x - x); });
    const double f_at = 20 * std::pow(10.0, 3.0 * (at->x - plot.Min.x) / plot.GetWidth());
    const std::optional<float> db = filtershape::response_db(*resp, f_at, in->cutoff, 1);
    ASSERT_TRUE(db);
    const float want = (plot.Max.y - 2) - (plot.GetHeight() - 4) * (std::min(*db, 12.0f) + 30) / 42;
    EXPECT_NEAR(at->y, want, 0.01) << hz << " Hz";
  }
  EXPECT_NE(d.find(in->sid_model == 1 ? "6581, approximate" : "100"), nullptr);
}

}  // namespace
}  // namespace app
