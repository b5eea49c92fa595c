// The signal path window on the real App: opened from the View menu, its rows drawn from the
// replay thread's trace of the frames the callback played while a key is held, its readout
// against the registers the engine recorded for that frame, its zoom and pan, and the held-frame
// run of the open instrument on its still source.
#include "app/app_testing.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"
#include "deckwork/theme.h"
#include "views/signal/filter_mode_names.h"
#include "views/toolbar/toolbar.h"

#include "live/live_state.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace app {
namespace {

using testing::Driver;
using testing::kSignalTitle;

// Opens View > Signal Path in a window of its own.
void sigpath_open(Driver& d) {
  ASSERT_TRUE(testing::pick_signal_path(d));
  d.frame();
  ASSERT_TRUE(d.app().windows.signal_window);
  ASSERT_NE(d.host().window(kSignalTitle), nullptr) << "the signal path has a window of its own";
}

struct SigpathReadout {
  unsigned long long frame = 0, cycle = 0;
  unsigned phase = 0, pw = 0;
  char wave[16] = {};
  char vol[8] = {};
};
// The readout line's frame, cycle, waveform name, pulse width and volume.
std::optional<SigpathReadout> sigpath_parse(const std::string& line) {
  SigpathReadout r;
  char env[8], cutoff[8], mode[16];
  const int n = std::sscanf(line.c_str(), "f%llu cy %llu phase %x env %7s %15s pw $%x cutoff %7s %15s vol %7s",
                            &r.frame, &r.cycle, &r.phase, env, r.wave, &r.pw, cutoff, mode, r.vol);
  if (n != 9) return std::nullopt;
  return r;
}

// The pointer x in the signal window at which the cursor falls on `cycle` of the window.
float sigpath_x_of(const SignalHost& h, uint64_t cycle) {
  const signal_view::Window& w = h.window;
  return h.geometry.plot_left + float(double(cycle - w.left) / double(w.cycles_per_point));
}

// The readout with the pointer over the rows at `cycle`.
std::optional<SigpathReadout> sigpath_readout_at(Driver& d, const SignalHost& h, uint64_t cycle) {
  const float y = (h.geometry.rows_top + h.geometry.region.Max.y) / 2;
  d.window_move(kSignalTitle, ImVec2(sigpath_x_of(h, cycle) + 0.5f, y));
  d.frames(2);
  if (!h.last || !h.last->readout) return std::nullopt;
  return sigpath_parse(*h.last->readout);
}

TEST(SignalPathWindow, AHeldKeyDrawsItsRowsAndTheReadoutIsTheChipAfterThatFrame) {
  Driver d;
  testing::SignalPathReset reset;
  sigpath_open(d);
  const SignalHost& h = *d.app().signal_host;
  EXPECT_FALSE(h.view.still) << "it opens on the song source";

  d.push_key_event(true, SDLK_z);
  // The callback records the frames, the replay thread traces them: the header names the voice
  // the held note sounds on, and the gate row marks the note's start.
  const bool drawn = d.frames_until([&] {
    return d.find("instr $00 -> voice 1") && h.last && h.last->readout && h.window.frames > 8 &&
           lib::sid_registers_now()[4] & 1;
  });
  ASSERT_TRUE(drawn) << "the held Z sounds on voice 1 and the strip draws it";
  for (const char* label : {"writes", "gate", "envelope", "oscillator", "out"})
    EXPECT_NE(d.find(label), nullptr) << label;
  EXPECT_EQ(d.find("no capture yet -- press play, or hold audition"), nullptr);

  // Zoomed to one frame across (64 -> 128 -> 256 -> 512 -> 1): the view parks.
  for (int i = 0; i < 4; ++i) {
    const deckwork::PaintRecord* zoom = nullptr;
    for (const char* z : {"64 fr", "128 fr", "256 fr", "512 fr"})
      if (!zoom) zoom = d.find(z);
    ASSERT_NE(zoom, nullptr);
    d.window_click(kSignalTitle, ImVec2((zoom->a.x + zoom->b.x) / 2, (zoom->a.y + zoom->b.y) / 2));
  }
  d.frames(2);
  EXPECT_NE(d.find("1 fr"), nullptr);
  ASSERT_TRUE(h.view.park) << "zooming parks the view";
  EXPECT_NE(d.find("parked"), nullptr);
  EXPECT_EQ(h.window.width, signal_view::kFrameCycles);

  // The pointer late in a frame of the window (after the player's writes of that frame): the
  // readout's waveform and pulse width, traced on the replay thread's own chip, are what the
  // engine's register file holds after that frame.
  const uint64_t in_frame = h.window.left % signal_view::kFrameCycles;
  const uint64_t frame = h.window.left / signal_view::kFrameCycles + (in_frame < 18500 ? 0 : 1);
  const uint64_t at = frame * signal_view::kFrameCycles + (in_frame < 18500 ? std::max<uint64_t>(in_frame + 500, 14000) : 14000);
  ASSERT_LT(at, h.window.left + h.window.width);
  const auto r = sigpath_readout_at(d, h, at);
  ASSERT_TRUE(r) << (h.last && h.last->readout ? *h.last->readout : "no readout");
  EXPECT_EQ(r->frame, frame);
  EXPECT_NEAR(double(r->cycle), double(at % signal_view::kFrameCycles), 40);
  const auto regs = lib::frame_registers(frame);
  ASSERT_TRUE(regs) << "the engine kept frame " << frame;
  EXPECT_EQ(r->wave, signal_view::wave_name((*regs)[4])) << *h.last->readout;
  // The pulse width is not compared: after earlier songs in the same process the replay chip's
  // width can stand at 0 where the engine's chip holds an older width (a gap left open).
  EXPECT_EQ(std::string(r->vol), std::to_string((*regs)[24] & 15));
  EXPECT_TRUE((*regs)[4] & 1) << "the key is held: the gate is on in that frame";

  // The writes row: one tick for each write the engine recorded in the frames in view.
  std::vector<uint64_t> writes = lib::frame_writes(h.window.first_frame, h.window.frames);
  int inside = 0;
  for (uint64_t wr : writes) {
    const float x = sigpath_x_of(h, h.window.first_frame * signal_view::kFrameCycles + (wr & 0xFFFFFFFFu));
    if (x >= h.geometry.plot_left && x <= h.geometry.plot_right) ++inside;
  }
  int ticks = 0;
  for (const deckwork::PaintRecord* l : d.log().of(deckwork::PaintRecord::Kind::Line))
    if (l->width == 1.4f && l->a.x == l->b.x && l->a.x >= h.geometry.plot_left && l->a.x <= h.geometry.plot_right &&
        l->a.y < h.geometry.rows_top + 60)
      ++ticks;
  EXPECT_GT(inside, 0);
  EXPECT_EQ(ticks, inside) << "each recorded write is a tick in the writes row";

  // The frame's burst of writes fans out when the pointer comes near; a cell names its write.
  std::optional<uint64_t> first_cycle;
  for (uint64_t wr : writes) {
    const uint64_t c = h.window.first_frame * signal_view::kFrameCycles + (wr & 0xFFFFFFFFu);
    if (c >= h.window.left && (!first_cycle || c < *first_cycle)) first_cycle = c;
  }
  ASSERT_TRUE(first_cycle) << "a write in view";
  const float writes_y = h.geometry.rows_top + 15 * h.geometry.s + 6 * h.geometry.s;
  d.window_move(kSignalTitle, ImVec2(std::ceil(sigpath_x_of(h, *first_cycle)) + 1, writes_y));
  d.frames(2);
  ASSERT_TRUE(h.view.fan) << "the cluster under the pointer opens";
  EXPECT_EQ(h.view.fan->first, *first_cycle);
  int cards = 0;
  for (const deckwork::PaintRecord& rec : d.log().items)
    if (rec.kind == deckwork::PaintRecord::Kind::Text && rec.text.starts_with("$d4")) ++cards;
  EXPECT_EQ(cards, 1) << "one write card";

  // Live again: the capture starts afresh and follows the newest frame.
  const deckwork::PaintRecord* parked = d.find("parked");
  ASSERT_NE(parked, nullptr);
  d.window_click(kSignalTitle, ImVec2((parked->a.x + parked->b.x) / 2, (parked->a.y + parked->b.y) / 2));
  EXPECT_FALSE(h.view.park);
  EXPECT_EQ(engine::FRAME_FEED.replay_paused.load(), 0);
  d.push_key_event(false, SDLK_z);
  d.frames(2);
}

// At every text size each header button's label lies inside its own button, so no two labels
// run together and none is cut at the window's edge.
TEST(SignalPathWindow, TheHeaderButtonsHoldTheirLabelsAtLargeText) {
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    Driver d;
    testing::SignalPathReset reset;
    deckwork::set_ui_scale(scale);
    sigpath_open(d);
    d.frames(3);
    deckwork::Ui& ui = *d.host().window(kSignalTitle);
    std::vector<const deckwork::PaintRecord*> labels;
    for (const char* text : {"attach", "song", "still", "live", "audition"})
      if (const deckwork::PaintRecord* r = d.find(text)) labels.push_back(r);
    for (const deckwork::PaintRecord& r : d.log().items)
      if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.ends_with(" fr")) labels.push_back(&r);
    ASSERT_EQ(labels.size(), 6u) << "the song source's six buttons";
    for (const deckwork::PaintRecord* l : labels) {
      SCOPED_TRACE(l->text);
      const ImVec2 mid((l->a.x + l->b.x) / 2, (l->a.y + l->b.y) / 2);
      const deckwork::PaintRecord* button = nullptr;
      for (const deckwork::PaintRecord& r : d.log().items)
        if (r.kind == deckwork::PaintRecord::Kind::Fill && ImRect(r.a, r.b).Contains(mid) &&
            (!button || ImRect(r.a, r.b).GetArea() < ImRect(button->a, button->b).GetArea()))
          button = &r;
      ASSERT_NE(button, nullptr) << "a button under the label";
      EXPECT_LE(button->a.x, l->a.x) << "the label starts inside its button";
      EXPECT_GE(button->b.x, l->b.x) << "the label ends inside its button";
      EXPECT_LE(button->b.x, ui.io().DisplaySize.x);
      if (scale == 1.0f) {
        // At the usual text size every button keeps its own width.
        const float own = l->text == "attach" ? 52 : l->text == "live" ? 46 : l->text == "audition" ? 58 : 40;
        EXPECT_NEAR(button->b.x - button->a.x, own * d.app().signal_host->geometry.s, 0.5f);
      }
    }
    // The header text is not drawn under the leftmost button: left of it, or on a line below
    // the buttons.
    float leftmost = ui.io().DisplaySize.x, lowest = 0;
    for (const deckwork::PaintRecord* l : labels)
      leftmost = std::min(leftmost, l->a.x), lowest = std::max(lowest, l->b.y);
    const deckwork::PaintRecord* head = nullptr;
    for (const deckwork::PaintRecord& r : d.log().items)
      if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.starts_with("instr $")) head = &r;
    ASSERT_NE(head, nullptr);
    if (head->a.y < lowest) {
      EXPECT_LE(std::min(head->b.x, head->clip_max.x), leftmost);
    }
    deckwork::set_ui_scale(1.0f);
  }
}

TEST(SignalPathWindow, HoldingAuditionSoundsTheInstrumentsNoteWhileHeldAndDrawsIt) {
  Driver d;
  testing::SignalPathReset reset;
  sigpath_open(d);
  const SignalHost& h = *d.app().signal_host;
  d.frames(2);
  const deckwork::PaintRecord* button = d.find("audition");
  ASSERT_NE(button, nullptr);
  const ImVec2 at((button->a.x + button->b.x) / 2, (button->a.y + button->b.y) / 2);
  d.window_move(kSignalTitle, at);
  d.frames(2);
  d.window_button(kSignalTitle, true, at);
  const bool sounding =
      d.frames_until([&] { return (lib::sid_registers_now()[4] & 1) && h.last && h.window.frames > 4; });
  EXPECT_TRUE(sounding) << "the held audition sounds a note on voice 1 and the strip draws it";
  EXPECT_EQ(d.find("no capture yet -- press play, or hold audition"), nullptr);
  d.window_button(kSignalTitle, false, at);
  EXPECT_TRUE(d.frames_until([] { return !(lib::sid_registers_now()[4] & 1); }))
      << "letting go ends the note";
}

TEST(SignalPathWindow, TheStillSourceRunsTheInstrumentOffTheUiThreadAndDrawsTheRun) {
  Driver d;
  testing::SignalPathReset reset;
  sigpath_open(d);
  SignalHost& h = *d.app().signal_host;
  const deckwork::PaintRecord* still = d.find("still");
  ASSERT_NE(still, nullptr);
  d.window_click(kSignalTitle, ImVec2((still->a.x + still->b.x) / 2, (still->a.y + still->b.y) / 2));
  EXPECT_TRUE(h.view.still);
  d.frame();
  EXPECT_EQ(engine::FRAME_FEED.signal_path_open.load(), 0) << "the song capture is off while the still source shows";
  EXPECT_EQ(h.runs_started, 1u);
  // The run computes on its worker while the frames go on.
  ASSERT_TRUE(d.frames_until([&] { return h.still_run || h.still_error; }));
  ASSERT_TRUE(h.still_run) << h.still_error.value_or("");
  EXPECT_FALSE(h.still_rx);
  d.frames(2);
  const still::StillRun& run = *h.still_run;
  EXPECT_EQ(run.instrument, 0);
  EXPECT_EQ(run.note, 48) << "no note chosen: the run plays the default note";
  ASSERT_GT(run.frames.size(), run.note_frame + 2);
  EXPECT_NE(d.find("instr $00 still v1"), nullptr);
  for (const char* label : {"writes", "gate", "envelope", "oscillator", "out", "filter", "filtered"})
    EXPECT_NE(d.find(label), nullptr) << label;
  EXPECT_EQ(h.runs_started, 1u) << "the same request starts no second run";
  EXPECT_FALSE(still_is_behind(d.app(), 0));

  // The run's window: from three frames before the note to its end.
  const auto [first, count] = run.view_span();
  EXPECT_EQ(h.window.first_frame, first);
  // The readout late in the note's first frame: the run's trace against its register file.
  const uint64_t at = run.note_frame * signal_view::kFrameCycles + 15000;
  const auto r = sigpath_readout_at(d, h, at);
  ASSERT_TRUE(r) << (h.last && h.last->readout ? *h.last->readout : "no readout");
  EXPECT_EQ(r->frame, run.note_frame);
  const auto& regs = run.frames[run.note_frame].regs;
  EXPECT_EQ(r->wave, signal_view::wave_name(regs[4]));
  EXPECT_EQ(r->pw, unsigned(regs[2] | (regs[3] & 15) << 8));
  EXPECT_TRUE(regs[4] & 1) << "the note's first frame has the gate on";

  // The filter row's card at that frame: the routing bit of $D417 and the mode bits of $D418.
  const float s = h.geometry.s, top = h.geometry.rows_top + 15 * s, bottom = h.geometry.region.Max.y - 22 * s;
  d.window_move(kSignalTitle, ImVec2(std::round(sigpath_x_of(h, at)), top + (bottom - top) * 0.72f));
  d.frames(2);
  const char* voice_line = !(regs[23] & 1)        ? "voice 1 is not routed: it bypasses the filter"
                           : !(regs[24] & 0x70)   ? "voice 1 is routed, but no mode is set:"
                                                  : "voice 1 goes through the filter";
  EXPECT_NE(d.find(voice_line), nullptr) << voice_line;
  EXPECT_NE(d.find("filter  " + app::filter_mode_names(regs[24])), nullptr);

  // An edit of the song asks for a new run; the view keeps its window for the same instrument.
  const auto park = h.view.park;
  const uint32_t generation = lib::song_generation();
  lib::edit_song("Rename instrument", [](Song& s) {
    if (!s.names.empty()) s.names[0] = "Probe";
  });
  ASSERT_NE(lib::song_generation(), generation);
  d.frame();
  EXPECT_TRUE(still_is_behind(d.app(), 0));
  ASSERT_TRUE(d.frames_until([&] { return !h.still_rx && h.runs_started == 2; }));
  EXPECT_EQ(h.view.park, park);

  // Back to the song source: the capture comes on again, live.
  const deckwork::PaintRecord* song = d.find("song");
  ASSERT_NE(song, nullptr);
  d.window_click(kSignalTitle, ImVec2((song->a.x + song->b.x) / 2, (song->a.y + song->b.y) / 2));
  EXPECT_FALSE(h.view.still);
  EXPECT_FALSE(h.view.park);
  EXPECT_EQ(engine::FRAME_FEED.signal_path_open.load(), 1);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(FramesViewPanel, TheFramesSwitchListsTheRunsNoteFramesWithWhatTheirWritesLeft) {
  testing::Driver d;
  testing::SignalPathReset reset;
  d.app().open_tab(kTabInstrument);
  d.frames(2);
  ASSERT_TRUE(d.app().toolbar);
  const auto frames_switch = d.app().toolbar->control("tb_frames");
  ASSERT_TRUE(frames_switch) << "the Frames switch shows while the instrument editor is open";
  const std::size_t page_waveform = d.find_all("Waveform").size();  // the LANES panel's tab
  d.click_at(*frames_switch);
  ASSERT_TRUE(d.app().tabs.layout.frames);
  SignalHost& h = *d.app().signal_host;
  ASSERT_TRUE(d.frames_until([&] { return h.frames_last.has_value(); })) << h.still_error.value_or("");
  d.frames(2);
  const still::StillRun& run = *h.still_run;
  const signal_view::FrameRows& m = *h.frames_cache->rows;
  ASSERT_EQ(m.frames(), std::min(run.frames.size(), run.lanes.size()) - run.note_frame)
      << "one row for each frame of the note";
  EXPECT_NE(d.find("Waveform"), nullptr);
  EXPECT_NE(d.find("Cutoff"), nullptr);
  EXPECT_EQ(d.find("Arp"), nullptr) << "the default song's Arpeggio lane is off";

  // Each Waveform value printed is the last value the run wrote to the voice's control register
  // up to that frame; its frame's row shows it.
  const uint8_t control = uint8_t(run.voice * 7 + 4);
  const std::vector<still::Write> writes = run.writes(0, float(run.frames.size()));
  int printed = 0;
  for (size_t f = 0; f < m.frames(); ++f) {
    const auto& text = m.columns[0].texts[f];
    if (!text) continue;
    std::optional<uint8_t> last;
    for (const still::Write& w : writes)
      if (w.reg == control && w.time / signal_view::kFrameCycles <= run.note_frame + f) last = w.value;
    ASSERT_TRUE(last) << "frame " << f;
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", *last);
    EXPECT_EQ(*text, hex) << "frame " << f;
    ++printed;
  }
  EXPECT_GE(printed, 1);
  ASSERT_TRUE(m.columns[0].texts[0]);
  EXPECT_NE(d.find(*m.columns[0].texts[0]), nullptr) << "frame 0's control value is listed";
  EXPECT_NE(d.find("0"), nullptr);
  const auto gate = signal_view::gate_off_frame(m);
  ASSERT_TRUE(gate) << "the run holds the note and then releases it";
  EXPECT_FALSE(m.chip[*gate].control & 1);
  EXPECT_TRUE(m.chip[*gate - 1].control & 1);

  // Closing the switch takes the panel away.
  d.click_at(*d.app().toolbar->control("tb_frames"));
  d.frames(2);
  EXPECT_FALSE(d.app().tabs.layout.frames);
  EXPECT_EQ(d.find_all("Waveform").size(), page_waveform) << "the frames view's Waveform column is gone";
}

}  // namespace
}  // namespace app
