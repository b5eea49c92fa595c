// Pictures, orders and values of the instrument editor's programs as a musician meets them in the
// real App: a waveform program's thumbnail in its gallery drawn from the song's bytes, the guitar
// charts of the ARP list against the chords a guitarist plays, the arpeggio lists' name order and
// the keys file's action order, and a VIB step's value edited in the clip editor's gutter and
// heard on the chip.
#include "app/app_clip_testing.h"
#include "app/instrument_testing.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/lib_tracker.h"
#include "views/instrument/picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>

namespace app {
namespace {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;

const deckwork::Theme& gaps_theme(Driver& d) { return deckwork::THEMES[size_t(d.app().theme_index())].theme; }

ImVec2 gaps_centre(const deckwork::PaintRecord& r) { return ImVec2((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2); }

// ---- Waveform program thumbnails

std::optional<ImRect> gaps_picker_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->pickers.rects)
    if (n == name) return r;
  return std::nullopt;
}

// A colour at x %: each premultiplied channel times x / 100, rounded.
deckwork::Color32 gaps_at_percent(deckwork::Color32 c, int percent) {
  const auto at = [&](uint8_t v) { return uint8_t(std::lround(double(v) * percent / 100)); };
  return deckwork::Color32{at(c.r), at(c.g), at(c.b), at(c.a)};
}

// The thumbnail of a waveform program in a gallery cell: the cell's top 56 points shrunk by 4, one
// column a step and eight rows from bit 7 down to bit 0, a 2-point gap under the waveform bits;
// each cell inset; waveform bits in teal, the other set bits dim, unset ones the line colour at
// 45 %; the loop a green line along the foot from the loop step on.
void expect_wave_thumbnail(Driver& d, const ImRect& cell, const std::vector<uint8_t>& steps, std::size_t loop) {
  const deckwork::Theme& t = gaps_theme(d);
  const float L = cell.Min.x + 4, T = cell.Min.y + 4, R = cell.Max.x - 4, B = cell.Min.y + 56 - 4;
  const float cw = (R - L) / float(steps.size()), h = (B - T - 6) / 8;
  const float ix = std::min(0.15f * cw, 1.0f), iy = std::min(0.12f * h, 0.5f);
  std::vector<const deckwork::PaintRecord*> fills;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Fill))
    if (r->a.x >= L - 0.5f && r->b.x <= R + 0.5f && r->a.y >= T - 0.5f && r->b.y <= B + 0.5f) fills.push_back(r);
  for (std::size_t s = 0; s < steps.size(); ++s)
    for (int row = 0; row < 8; ++row) {
      const int bit = 7 - row;
      const bool on = (steps[s] >> bit) & 1;
      const deckwork::Color32 want = !on ? gaps_at_percent(t.border, 45) : bit >= 4 ? t.accent_alt : t.text_dim;
      const ImVec2 a(L + float(s) * cw + ix, T + float(row) * h + (row >= 4 ? 2.0f : 0.0f) + iy);
      const ImVec2 b(L + float(s + 1) * cw - ix, T + float(row + 1) * h + (row >= 4 ? 2.0f : 0.0f) - iy);
      const auto found = std::find_if(fills.begin(), fills.end(), [&](const deckwork::PaintRecord* r) {
        return std::abs(r->a.x - a.x) < 0.6f && std::abs(r->a.y - a.y) < 0.6f && std::abs(r->b.x - b.x) < 0.6f &&
               std::abs(r->b.y - b.y) < 0.6f;
      });
      ASSERT_NE(found, fills.end()) << "step " << s << " bit " << bit;
      EXPECT_EQ((*found)->colour, want) << "step " << s << " bit " << bit;
    }
  bool loop_line = false;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Line))
    loop_line = loop_line || (r->colour == t.ok && std::abs(r->a.x - (L + float(loop) * cw)) < 0.6f &&
                              std::abs(r->b.x - R) < 0.6f && std::abs(r->a.y - (B - 1.5f)) < 0.6f);
  EXPECT_TRUE(loop_line) << "the loop from step " << loop;
}

// Instrument 0's waveform program shown in instrument 1's waveform gallery; the song's bytes
// changed under the open gallery, the picture follows.
TEST(ProgramThumbnails, AWaveformProgramsCellPicturesItsBitsAndFollowsTheSong) {
  Driver d(std::nullopt, {1920, 1440});
  lib::edit_song("Test instruments", [](Song& s) {
    while (s.names.size() < 2) s.add_instrument();
  });
  // A waveform program is its steps from the lane's start through its end, less the note's first
  // frame (the byte at the start) when the loop is not at the start; it loops from the lane's
  // loop byte, wherever that stands among the steps.
  struct Case {
    std::vector<uint8_t> bytes;
    uint8_t repeat;
    std::vector<uint8_t> steps;
    std::size_t loop;
  };
  const Case cases[] = {
      // A first frame of test bit and gate, then pulse, saw, triangle and noise, looping from the
      // triangle (lane byte 3, the third step).
      {{0x09, 0x41, 0x21, 0x11, 0x81}, 3, {0x41, 0x21, 0x11, 0x81}, 2},
      // Test bit, pulse ungated, pulse and triangle, silence, ring with triangle; looping over all.
      {{0x09, 0x40, 0x51, 0x00, 0x15}, 0, {0x09, 0x40, 0x51, 0x00, 0x15}, 0},
  };
  testing::open_page(d, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps.size());
    lib::edit_song("Test program", [&](Song& s) {
      Lane& l = s.lanes[s.instr_lanes[0][1]];
      l.data = c.bytes;
      l.start = 0, l.repeat = c.repeat, l.end = uint8_t(c.bytes.size() - 1), l.len = uint8_t(c.bytes.size());
    });
    d.frames(2);
    if (!gaps_picker_part(d, "wave cell 0")) {
      d.click_at(*gaps_picker_part(d, "wave picker"));
      d.frames(2);
    }
    const uint16_t lane = lib::with_song([](const Song* s) { return s->instr_lanes[0][1]; });
    const std::optional<instrument::WaveChoices> list = instrument::wave_program_list(1);
    ASSERT_TRUE(list);
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < list->entries.size(); ++i)
      if (std::count(list->entries[i].lanes.begin(), list->entries[i].lanes.end(), lane)) at = i;
    ASSERT_TRUE(at) << "instrument 0's program is in the gallery";
    const std::optional<ImRect> cell = gaps_picker_part(d, "wave cell " + std::to_string(*at));
    ASSERT_TRUE(cell);
    expect_wave_thumbnail(d, *cell, c.steps, c.loop);
  }
  d.key(SDLK_ESCAPE);
  d.frames(2);
}

// ---- The clip editor's ARP list and VIB gutter

struct GapsClip {
  uint8_t pattern = 0;
  uint32_t offset = 0, start = 0;
};

// Voice 1's first clip alone on the song, without commands or lane events, note `note` struck on
// its step 0 by instrument 0, opened from the timeline with the CMD row shown.
GapsClip gaps_open_clip(Driver& d, uint8_t note) {
  d.frames(2);
  lib::edit_song("Notes", [&](Song& s) {
    s.arrangement[0].resize(1);
    s.arrangement[1].clear(), s.arrangement[2].clear();
    const ClipInst& c = s.arrangement[0][0];
    std::fill(s.pool[c.seq].begin(), s.pool[c.seq].end(), 0);
    std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
    for (auto& lane : s.automation) lane.clear();
    s.pool[c.seq][4 * c.offset] = note;
  });
  d.app().settings.clip_rows = {true, false, false, false};
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  const ClipInst c = song_now().arrangement[0][0];
  d.frames(2);
  return {c.seq, c.offset, c.start};
}

// The middle of a clip step's cell on the lane's top row.
ImVec2 gaps_lane_point(Driver& d, double step) {
  const piano_roll::PianoRoll& roll = editor(d).roll;
  const float row_h = roll.lane_rect.GetHeight() / float(std::max<uint64_t>(roll.lane_rows, 1));
  return ImVec2(roll.grid_rect.Min.x + float((step + 0.5 - roll.scroll_tick) * roll.px_per_tick),
                roll.lane_rect.Min.y + row_h / 2);
}

std::optional<ImRect> gaps_button_starting(Driver& d, std::string_view prefix) {
  for (const auto& [text, r] : editor(d).header_buttons)
    if (text.starts_with(prefix)) return r;
  return std::nullopt;
}

// The ARP on clip step 1 clicked and its list opened from the gutter.
void gaps_open_arp_list(Driver& d) {
  d.click_at(gaps_lane_point(d, 1));
  d.frames(2);
  const std::optional<ImRect> button = gaps_button_starting(d, "gutter arpeggio");
  ASSERT_TRUE(button) << "the gutter shows the ARP's arpeggio";
  d.click_at(*button);
  d.frames(2);
}

// What a guitar chart in a cell shows, read off its strokes: per string from the low E, "x" muted,
// else the fret ("0" open); the chart's first fret (the nut is fret 1); a barre's fret and strings.
struct GapsChart {
  std::string frets;
  int first = 0;
  std::optional<std::array<int, 3>> barre;  // fret, first string, last string
};

GapsChart gaps_read_chart(Driver& d, const ImRect& cell) {
  const deckwork::Theme& t = gaps_theme(d);
  using K = deckwork::PaintRecord::Kind;
  std::vector<float> strings;
  float top = cell.Max.y, bottom = cell.Min.y;
  for (const deckwork::PaintRecord* r : d.log().of(K::Line))
    if (r->colour == t.text_dim && cell.Contains(r->a) && cell.Contains(r->b) && std::abs(r->a.x - r->b.x) < 0.01f &&
        std::abs(r->b.y - r->a.y) > 10) {
      strings.push_back(r->a.x);
      top = std::min({top, r->a.y, r->b.y}), bottom = std::max({bottom, r->a.y, r->b.y});
    }
  std::sort(strings.begin(), strings.end());
  GapsChart out;
  if (strings.size() != 6) return out;
  const float dist = strings[1] - strings[0];
  out.first = 1;
  bool nut = false;
  for (const deckwork::PaintRecord* r : d.log().of(K::Fill))
    nut = nut || (r->colour == t.text && std::abs(r->a.x - strings[0]) < 0.5f && std::abs(r->b.x - strings[5]) < 0.5f &&
                  std::abs((r->a.y + r->b.y) / 2 - top) < 0.5f);
  if (!nut)
    for (const deckwork::PaintRecord& r : d.log().items)
      if (r.kind == K::Text && cell.Contains(gaps_centre(r)) && r.text.ends_with("fr")) out.first = std::atoi(r.text.c_str());
  const auto string_at = [&](float x) {
    for (int s = 0; s < 6; ++s)
      if (std::abs(x - strings[std::size_t(s)]) < 0.5f) return s;
    return -1;
  };
  const auto fret_at = [&](float y) { return out.first + int(std::floor((y - top) / dist)); };
  out.frets = "xxxxxx";
  for (const deckwork::PaintRecord& r : d.log().items) {
    if (!cell.Contains(gaps_centre(r))) continue;
    const ImVec2 c = gaps_centre(r);
    if (r.kind == K::CircleStroke && r.colour == t.text_dim && c.y < top) {
      if (const int s = string_at(c.x); s >= 0) out.frets[std::size_t(s)] = '0';
    } else if (r.kind == K::Circle && r.colour == t.accent_hi && c.y > top && c.y < bottom) {
      if (const int s = string_at(c.x); s >= 0) out.frets[std::size_t(s)] = char('0' + fret_at(c.y));
    } else if (r.kind == K::Fill && r.colour == t.accent_hi && c.y > top && c.y < bottom) {
      // A bar reaching half a fret's dot past each of its end strings.
      const int from = string_at(r.a.x + 0.38f * dist), to = string_at(r.b.x - 0.38f * dist);
      if (from >= 0 && to >= 0) out.barre = std::array<int, 3>{fret_at(c.y), from, to};
    }
  }
  return out;
}

// The ARP list's Guitar view draws each arpeggio as the chord its notes make, played from the
// step's note: a guitarist's C and D chords, and C minor as a barre at the third fret.
TEST(GuitarChords, TheArpListChartsAreTheChordsOfTheNotesTheStepPlays) {
  Driver d;
  struct Case {
    uint8_t note;  // the step's note byte: 37 C-3, 39 D-3
    const char* arp;
    GapsChart want;
  };
  const Case cases[] = {
      {37, "Major", {"x32010", 1, std::nullopt}},
      {37, "Minor", {"x35543", 3, std::array<int, 3>{3, 1, 5}}},
      {39, "Major", {"xx0232", 1, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arp) + " on " + std::to_string(c.note));
    const GapsClip o = gaps_open_clip(d, c.note);
    lib::edit_song("Chords", [&](Song& s) {
      for (const auto& [name, steps] : {std::pair<const char*, std::vector<uint8_t>>{"Major", {0, 4, 7}}, {"Minor", {0, 3, 7}}})
        if (const auto a = s.arpeggio_for_chord(steps, 1)) s.name_arpeggio(*a, name);
    });
    lib::set_step_command(o.pattern, o.offset + 1, CMD_ARP, 0, 0);
    lib::record_undo_step("Add command");
    d.app().settings.arp_view = 2;
    d.frames(2);
    gaps_open_arp_list(d);
    const std::optional<ImRect> cell = gaps_button_starting(d, std::string("arp ") + c.arp);
    ASSERT_TRUE(cell);
    const GapsChart got = gaps_read_chart(d, *cell);
    EXPECT_EQ(got.frets, c.want.frets);
    EXPECT_EQ(got.first, c.want.first);
    EXPECT_EQ(got.barre, c.want.barre);
    d.key(SDLK_ESCAPE);
    d.frames(2);
  }
  d.app().settings.arp_view = 0;
}

// Names in the order a musician reads them: lower-cased by Unicode, byte by byte, names equal
// but for case in the song's order, the unnamed after them: in the clip editor's ARP list and in
// the instrument's arpeggio gallery.
TEST(NameOrder, TheArpeggioListsOrderNamesWithoutRegardToCaseAndTheUnnamedLast) {
  Driver d(std::nullopt, {1920, 1440});
  const GapsClip o = gaps_open_clip(d, 37);
  // In song order; "_" stands between the upper and the lower-case letters, so only lower-casing
  // puts "_pad" before "alpha"; "Éb" lower-cases to "éb", after "éa".
  const std::vector<std::string> names = {"Bass", "_pad", "alpha", "bass", "\u00C9b", "\u00E9a", "BASS"};
  const std::vector<std::string> want = {"_pad", "alpha", "Bass", "bass", "BASS", "\u00E9a", "\u00C9b"};
  uint16_t unnamed = 0;
  lib::edit_song("Arpeggios", [&](Song& s) {
    for (uint8_t k = 0; k < names.size(); ++k)
      if (const auto a = s.arpeggio_for_chord({0, uint8_t(k + 1), 12}, 1)) s.name_arpeggio(*a, names[k]);
    unnamed = s.arpeggio_for_chord({0, 9, 14}, 1).value_or(0);
  });
  ASSERT_NE(unnamed, 0);
  lib::set_step_command(o.pattern, o.offset + 1, CMD_ARP, uint8_t(unnamed), 0);
  lib::record_undo_step("Add command");
  d.app().settings.arp_view = 0;
  d.frames(2);
  gaps_open_arp_list(d);
  // The cells in reading order, each as the name it starts with ("" for an unnamed one).
  std::vector<std::pair<ImRect, std::string>> cells;
  for (const auto& [text, r] : editor(d).header_buttons) {
    if (!text.starts_with("arp ") || text.starts_with("arp view ") || text == "arp each instrument's own") continue;
    std::string name;
    for (const std::string& n : names)
      if (text.substr(4).starts_with(n + " ")) name = n;
    cells.emplace_back(r, name);
  }
  std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    return std::abs(a.first.Min.y - b.first.Min.y) > 1 ? a.first.Min.y < b.first.Min.y : a.first.Min.x < b.first.Min.x;
  });
  std::vector<std::string> named;
  std::size_t last_named = 0, first_unnamed = cells.size();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!cells[i].second.empty()) named.push_back(cells[i].second), last_named = i;
    else first_unnamed = std::min(first_unnamed, i);
  }
  EXPECT_EQ(named, want) << "the ARP list";
  EXPECT_LT(last_named, first_unnamed) << "the unnamed arpeggio stands after every named one";
  d.key(SDLK_ESCAPE);
  d.frames(2);

  // The instrument's arpeggio gallery: the names drawn in its cells, in reading order. The
  // instrument is given an arpeggio of its own, so that its LANES panel has an Arp tab.
  lib::new_arpeggio(0);
  testing::open_page(d, 0);
  std::optional<ImRect> tab;
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == "tab Arp") tab = r;
  ASSERT_TRUE(tab) << "the LANES panel's Arp tab";
  d.click_at(*tab);
  d.frames(2);
  const std::optional<ImRect> picker = gaps_picker_part(d, "arp picker");
  ASSERT_TRUE(picker);
  d.click_at(*picker);
  d.frames(2);
  std::vector<std::pair<ImRect, std::string>> gallery;
  for (const auto& [n, r] : d.app().instrument_page->pickers.rects) {
    if (!n.starts_with("arp cell ")) continue;
    for (const deckwork::PaintRecord& p : d.log().items)
      if (p.kind == deckwork::PaintRecord::Kind::Text && r.Contains(gaps_centre(p)))
        for (const std::string& name : names)
          if (p.text == name || p.text.starts_with(name + " ")) gallery.emplace_back(r, name);
  }
  std::stable_sort(gallery.begin(), gallery.end(), [](const auto& a, const auto& b) {
    return std::abs(a.first.Min.y - b.first.Min.y) > 1 ? a.first.Min.y < b.first.Min.y : a.first.Min.x < b.first.Min.x;
  });
  std::vector<std::string> shown;
  for (const auto& [r, name] : gallery) shown.push_back(name);
  EXPECT_EQ(shown, want) << "the instrument's arpeggio gallery";
  d.key(SDLK_ESCAPE);
  d.frames(2);
}

PatternCommand gaps_cell(uint8_t pattern, uint32_t step) {
  return song_now().pattern_command(pattern, step).value_or(PatternCommand{});
}

// A VIB step's leg, depth and follow switch edited in the gutter: each a step of its own with
// the other parts kept; played, the note's frequency swings with the period the leg gives.
TEST(GutterVibrato, AVibsLegAndDepthAreOneStepEachAndTheNoteWobblesWithTheNewPeriod) {
  Driver d;
  const GapsClip o = gaps_open_clip(d, 37);
  lib::set_step_command(o.pattern, o.offset, CMD_VIB, 0x86, 40);  // leg 6, following the note
  lib::record_undo_step("Add command");
  d.frames(2);
  d.click_at(gaps_lane_point(d, 0));
  d.frames(2);
  struct Edit {
    const char* field;
    const char* typed;  // nullptr clicks the field
    PatternCommand after;
  };
  const Edit edits[] = {
      {"leg", "10", {CMD_VIB, 0x8A, 40}},     // the follow bit kept
      {"depth", "100", {CMD_VIB, 0x8A, 100}},
      {"follows", nullptr, {CMD_VIB, 0x0A, 100}},  // a fixed depth: the byte kept
      {"follows", nullptr, {CMD_VIB, 0x8A, 100}},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.field);
    const std::optional<ImRect> field = testing::header_button(d, std::string("gutter ") + e.field);
    ASSERT_TRUE(field);
    const std::size_t steps = history().size();
    if (e.typed) testing::type_into_field(d, *field, e.typed);
    else d.click_at(*field), d.frames(2);
    EXPECT_EQ(gaps_cell(o.pattern, o.offset), e.after);
    ASSERT_EQ(history().size(), steps + 1) << "one step";
    EXPECT_EQ(history().back(), "Edit command lane");
  }

  // Played from the clip's start: the frequency moves a step a frame, turning after every leg of
  // 10 steps, each step the note's frequency times the depth's (depth 100 following the note).
  ASSERT_TRUE(d.frames_until_image_taken());
  const testing::FrameTap tap;
  d.app().transport.playhead = o.start;
  d.key(SDLK_SPACE);
  const auto freqs = [&] { return testing::gated_voice1_freqs(tap); };
  const bool heard = d.frames_until([&] { return freqs().size() >= 90; }, 20000);
  lib::stop();
  d.frames(2);
  ASSERT_TRUE(heard);
  std::vector<int> f = freqs();
  f.resize(90);  // the clip's one note
  // The legs: runs of moves the same way (frames where the frequency stands are no moves).
  std::vector<int> legs;
  int last_sign = 0;
  for (std::size_t i = 2; i < f.size(); ++i) {
    const int sign = (f[i] > f[i - 1]) - (f[i] < f[i - 1]);
    if (sign == 0) continue;
    if (sign != last_sign) legs.push_back(0);
    ++legs.back();
    last_sign = sign;
  }
  ASSERT_GE(legs.size(), 4u) << "the frequency wobbles";
  for (std::size_t k = 1; k + 1 < legs.size(); ++k) EXPECT_EQ(legs[k], 10) << "leg " << k;  // the first and last are cut
  const auto [lo, hi] = std::minmax_element(f.begin() + 2, f.end());
  const double mid = (*lo + *hi) / 2.0;
  // Following the note, depth d: a step of 0.0594631 x 2^((d >> 3) - 15) x (8 + (d & 7)) / 8.
  const double step = 0.0594631 * std::ldexp(1.0, (100 >> 3) - 15) * (8 + (100 & 7)) / 8.0;
  EXPECT_NEAR(*hi - *lo, 10 * step * mid, 10 * step * mid * 0.1 + 2) << "one leg of steps peak to peak";
}

// The user's keys are written in the order of the action table, whatever order keys.txt had:
// Play / Pause (Transport, the table's first group) before Undo.
TEST(ActionOrder, KeysTxtIsWrittenInTheActionTablesOrder) {
  testing::TempConfig config;
  std::ofstream(config.dir() / "keys.txt") << "undo F9\n";
  Driver d(config.dir());
  d.frame();
  d.key(SDLK_p, KMOD_LCTRL);
  ASSERT_TRUE(d.click_leftmost("Keys")) << "the section column's Keys";
  d.frame();
  ASSERT_NE(d.app().keys_page.row_of("play"), nullptr);
  // Play / Pause's shipped keys taken off with their x, then F10 listened onto its row.
  while (true) {
    d.move(d.app().keys_page.row_of("play")->row.GetCenter());
    d.frames(2);
    const pages::KeysRowLayout* play = d.app().keys_page.row_of("play");
    if (play->xs.empty()) break;
    d.click_at(play->xs.front().second.GetCenter());
  }
  d.click_at(d.app().keys_page.row_of("play")->dot.GetCenter());
  ASSERT_TRUE(d.app().listen.listening());
  d.frame();
  d.key(SDLK_F10);
  EXPECT_EQ(testing::file_text(config.dir() / "keys.txt"), "play F10\nundo F9\n");
  d.app().windows.prefs_page = 255;
  d.frame();
}

// Under the envelope knobs, a rate whose next value up takes 1.9 times as long or more carries
// the jump "x{ratio}" of the chip's rate periods (9, 32, 63, ... 31251 cycles a step): 0 x3.6,
// 1 x2.0, 8 x2.5, 9 x2.0, 12 x3.0; the decay's even while the sustain is full.
TEST(EnvelopeJumps, ARateBeforeABigStepUpShowsTheStepUnderItsKnob) {
  Driver d(std::nullopt, {1920, 1440});
  struct Case {
    uint8_t a, d, s, r;
    const char* attack;  // the attack's time text: 255 x its rate period / 985248.6 Hz
    std::vector<std::string> tags;  // left to right
  };
  const Case cases[] = {
      {8, 7, 8, 12, "101 ms", {"x2.5", "x3.0"}},
      {0, 9, 15, 1, "2.3 ms", {"x3.6", "x2.0", "x2.0"}},
      {15, 15, 4, 15, "8.09 s", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attack);
    lib::edit_song("Test envelope", [&](Song& s) {
      while (s.names.size() < 1) s.add_instrument();
      s.instruments[0][4] = uint8_t(c.a << 4 | c.d), s.instruments[0][5] = uint8_t(c.s << 4 | c.r);
    });
    testing::open_page(d, 0);
    d.frames(2);
    // The readout's line: the attack's time under its knob (the graph under it may show it too).
    const std::vector<const deckwork::PaintRecord*> times = d.find_all(c.attack);
    ASSERT_FALSE(times.empty());
    float line = gaps_centre(*times[0]).y;
    for (const deckwork::PaintRecord* t : times) line = std::min(line, gaps_centre(*t).y);
    std::vector<std::pair<float, std::string>> tags;
    for (const deckwork::PaintRecord& r : d.log().items)
      if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.size() > 1 && r.text[0] == 'x' && std::isdigit(r.text[1]) &&
          gaps_centre(r).y > line + 4 && gaps_centre(r).y < line + 20)
        tags.emplace_back(gaps_centre(r).x, r.text);
    std::sort(tags.begin(), tags.end());
    std::vector<std::string> shown;
    for (const auto& [x, t] : tags) shown.push_back(t);
    EXPECT_EQ(shown, c.tags);
  }
}

}  // namespace
}  // namespace app
