// The "On a note" strip of the ENVELOPE panel on the real App: the held note the real player
// and chip played for the open instrument, its sustain at the chip's level for the song's
// sustain nibble, following a change of the song, and the gate-off marker dragged to the hold
// of the next run; without the song's hard restart, the late attack and its band.
#include "app/instrument_testing.h"
#include "app/windows/signal_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace app {
namespace {

using testing::Driver;

// A one-instrument song with the instrument's envelope bytes, put in as one step.
void envelope_song(uint8_t ad, uint8_t sr) {
  lib::edit_song("Test envelope", [&](Song& s) {
    while (s.names.size() < 1) s.add_instrument();
    s.names[0] = "lead";
    s.instruments[0][4] = ad, s.instruments[0][5] = sr;
  });
}

// The run of instrument 0 made after `older` (none: any), with the page's strip built from it.
const instrument::EnvStripCache* strip_after(Driver& d, const still::StillRun* older) {
  SignalHost& h = signal_host(d.app());
  const bool ok = d.frames_until([&] {
    return h.still_run && h.still_run.get() != older && h.still_run->instrument == 0 && !still_is_behind(d.app(), 0) &&
           d.app().instrument_page->note_strip.run == h.still_run;
  });
  if (!ok) return nullptr;
  d.frames(2);
  return &d.app().instrument_page->note_strip;
}

// The header the strip shows for a run.
std::string header_of(const still::StillRun& r) {
  return "ON A NOTE   hold " + std::to_string(r.hold) + (r.auto_hold ? " (auto)" : "");
}

// Every column of the cache between two cycles holds this level.
::testing::AssertionResult levels_between(const instrument::EnvStripCache& c, uint64_t from, uint64_t to, uint8_t level) {
  std::size_t seen = 0;
  for (uint32_t i = 0; i < c.columns; ++i) {
    const uint64_t at = c.start + uint64_t(double(c.end - c.start) * (i + 0.5) / c.columns);
    if (at < from || at >= to) continue;
    ++seen;
    if (c.level[i] != level)
      return ::testing::AssertionFailure() << "column " << i << " at cycle " << at << " has level " << int(c.level[i]);
  }
  if (seen == 0) return ::testing::AssertionFailure() << "no column between " << from << " and " << to;
  return ::testing::AssertionSuccess();
}

TEST(NoteEnvelopeStrip, TheHeldNoteSustainsAtTheChipsLevelForTheNibbleAndFollowsTheSong) {
  Driver d(std::nullopt, {1920, 1440});
  envelope_song(0x00, 0x80);  // fastest attack, decay and release; sustain 8
  testing::open_page(d, 0);
  const instrument::EnvStripCache* c = strip_after(d, nullptr);
  ASSERT_NE(c, nullptr) << signal_host(d.app()).still_error.value_or("no run");
  const still::StillRun& run = *c->run;
  EXPECT_NE(d.find(header_of(run)), nullptr) << header_of(run);
  EXPECT_EQ(c->columns, uint32_t(std::floor(c->plot_width)));
  ASSERT_TRUE(c->gate_on && c->gate_off) << "a held note raises and drops its gate";
  ASSERT_LT(c->gate_on->cycle, c->gate_off->cycle);
  // The chip's sustain level is 17 times the nibble; attack 0 and decay 0 reach it in a few
  // milliseconds even a full counter lap late (33 ms), and release 0 empties it as fast.
  const uint64_t settle = 40 * 985;
  EXPECT_TRUE(levels_between(*c, c->gate_on->cycle + settle, c->gate_off->cycle, 136));
  EXPECT_TRUE(levels_between(*c, c->gate_off->cycle + settle, c->end, 0));
  if (c->gate_on->cycle > c->start) {
    EXPECT_TRUE(levels_between(*c, c->start, c->gate_on->cycle, 0)) << "silence before the note";
  }
  // The sentence under the strip is one of the strip's own.
  const std::pair<std::string, bool> said = instrument::lateness_sentence(c->gate_on, c->gate_off);
  EXPECT_NE(d.find(said.first), nullptr) << said.first;

  // The song's sustain lowered to 4 in one labelled step: the next run sustains at 68.
  const std::size_t steps = testing::history().size();
  lib::edit_song("Test sustain", [](Song& s) { s.instruments[0][5] = 0x40; });
  EXPECT_EQ(testing::history().size(), steps + 1);
  c = strip_after(d, &run);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->gate_on && c->gate_off);
  EXPECT_TRUE(levels_between(*c, c->gate_on->cycle + settle, c->gate_off->cycle, 68));
  // Undone, the run after it sustains at 136 again.
  const still::StillRun* lowered = c->run.get();
  lib::undo();
  c = strip_after(d, lowered);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->gate_on && c->gate_off);
  EXPECT_TRUE(levels_between(*c, c->gate_on->cycle + settle, c->gate_off->cycle, 136));
}

TEST(NoteEnvelopeStrip, DraggingTheGateOffMarkerChoosesTheHoldOfTheNextRunWithinOneToSixtyFour) {
  Driver d(std::nullopt, {1920, 1440});
  envelope_song(0x00, 0x80);
  testing::open_page(d, 0);
  SignalHost& h = signal_host(d.app());
  const instrument::EnvStripCache* c = strip_after(d, nullptr);
  ASSERT_NE(c, nullptr) << h.still_error.value_or("no run");
  ASSERT_TRUE(c->gate_off);
  const uint32_t hold = c->run->hold;
  const std::shared_ptr<const still::StillRun> first = c->run;
  auto marker = [&] {
    const double span = double(c->end - c->start);
    return ImVec2(c->plot_left + c->plot_width * float(double(c->gate_off->cycle - c->start) / span), c->plot_top + 4);
  };
  const float pps = c->plot_width * float(double(c->cycles_per_step) / double(c->end - c->start));
  // A press 20 points beside the marker drags nothing.
  testing::drag(d, ImVec2(marker().x + 20, marker().y), 0, 1, [] {});
  d.move(ImVec2(marker().x + 20 + 3 * pps, marker().y));
  d.frames(2);
  EXPECT_EQ(h.view.hold, std::nullopt) << "the hold stays automatic";

  // Three steps to the right: the preview names the hold three more; the release sets it.
  const ImVec2 at = marker();
  d.move(at);
  d.frame();
  d.button(true, at);
  d.frame();
  for (int i = 1; i <= 6; ++i) {
    d.move(ImVec2(at.x + 3 * pps * float(i) / 6, at.y));
    d.frame();
  }
  EXPECT_NE(d.find("hold " + std::to_string(hold + 3)), nullptr) << "the preview's label while held";
  d.button(false, ImVec2(at.x + 3 * pps, at.y));
  d.frame();
  EXPECT_EQ(h.view.hold, std::optional<uint32_t>(hold + 3));
  // The next frame starts the run with the new hold; until it arrives the line is drawn dim.
  d.frame();
  const deckwork::Theme& t = deckwork::THEMES[size_t(d.app().theme_index())].theme;
  bool dim_line = false;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Polyline))
    dim_line = dim_line || (r->width == 1.5f && r->colour == t.text_dim);
  EXPECT_TRUE(dim_line) << "the line of a run about to be replaced";
  c = strip_after(d, first.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->run->hold, hold + 3);
  EXPECT_FALSE(c->run->auto_hold);
  EXPECT_NE(d.find(header_of(*c->run)), nullptr) << "the header shows the chosen hold without (auto)";
  ASSERT_TRUE(c->run->gate_on_frame && c->run->gate_off_frame && first->gate_on_frame && first->gate_off_frame);
  EXPECT_GT(*c->run->gate_off_frame - *c->run->gate_on_frame, *first->gate_off_frame - *first->gate_on_frame)
      << "the longer hold holds the gate longer";

  // Far to the left stops at 1; to the window's right edge goes on from there, up to 64 at most.
  for (const bool left : {true, false}) {
    const ImVec2 from = marker();
    const uint32_t was = c->run->hold;
    const float dx = left ? -4000.0f : 1915.0f - from.x;
    d.move(from);
    d.frame();
    d.button(true, from);
    d.frame();
    for (int i = 1; i <= 4; ++i) {
      d.move(ImVec2(from.x + dx * float(i) / 4, from.y));
      d.frame();
    }
    d.button(false, ImVec2(from.x + dx, from.y));
    d.frame();
    ASSERT_TRUE(h.view.hold);
    if (left) EXPECT_EQ(*h.view.hold, 1u);
    else EXPECT_TRUE(*h.view.hold > was && *h.view.hold <= 64) << *h.view.hold;
    const uint32_t want = *h.view.hold;
    c = strip_after(d, c->run.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->run->hold, want);
    ASSERT_TRUE(c->gate_off);
  }
}

// The band and the sentence with the song's hard restart on and off: without it the note's
// first attack step waits for the envelope counter's lap, up to 33 ms, in red over a band.
TEST(NoteEnvelopeStrip, WithoutHardRestartTheAttackMayStartLateOverABandAndTheSentenceSaysSoInRed) {
  Driver d(std::nullopt, {1920, 1440});
  envelope_song(0x00, 0x80);
  testing::open_page(d, 0);
  const deckwork::Theme& t = deckwork::THEMES[size_t(d.app().theme_index())].theme;
  const deckwork::Color32 band{uint8_t((t.warn.r * 90 + 127) / 255), uint8_t((t.warn.g * 90 + 127) / 255),
                               uint8_t((t.warn.b * 90 + 127) / 255), 90};
  const still::StillRun* older = nullptr;
  std::array<std::size_t, 2> band_lines{};
  for (const bool hr : {true, false}) {
    lib::edit_song("Test hard restart", [&](Song& s) { s.params.hard_restart = hr; });
    const instrument::EnvStripCache* c = strip_after(d, older);
    ASSERT_NE(c, nullptr);
    older = c->run.get();
    // Hard restart empties the envelope with the fastest rates two frames before the note, so
    // the counter stands below the attack's period as the gate rises: the attack is on time.
    const char* want = hr ? "The attack and the release start on time." : "The attack may start up to 33 ms late.";
    const deckwork::PaintRecord* said = d.find(want);
    ASSERT_NE(said, nullptr) << want;
    EXPECT_EQ(said->colour, hr ? t.text_dim : t.warn) << want;
    for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Line)) band_lines[hr ? 0 : 1] += r->colour == band;
  }
  EXPECT_GT(band_lines[1], band_lines[0] + 20) << "the late attack's band of possible levels";
}

}  // namespace
}  // namespace app
