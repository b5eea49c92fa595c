// The toolbar on the real store and engine (the engine on its own clock): its controls pressed
// at their drawn rectangles through the toolkit's input queue, the typed places of the position
// box, and the rules of the raster box, the note-entry fields and the view switches by their
// cases.
#include "jumps.h"
#include "record_options.h"
#include "toolbar.h"

#include "ui/keys.h"

#include "deckwork/headless.h"
#include "deckwork/painter.h"

#include "sidcore/base/leak_check.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/frame_record.h"
#include "sidcore/publish/publish.h"
#include "sidcore/store/engine_start.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace toolbar {
namespace {

using namespace std::chrono_literals;

class EngineEnv : public ::testing::Environment {
 public:
  // This runs once before the first test, so the tests share one engine, one song and one undo
  // history. A test that edits the song or starts playback leaves that behind for the next one
  // unless it takes it back.
  void SetUp() override {
    lib::mark_ui_thread();
    lib::install_image_backend();
    // Silence is set before the engine starts, so that it is already in force when the engine
    // comes up.
    lib::set_silent(true);
    lib::engine_start(lib::default_song(), engine::AudioHosts{});
  }
  void TearDown() override { lib::stop_audio_for_exit(); }
};

// ---- The position box's texts and typed places -------------------------------------------------

TEST(PositionBox, BarBeatStepAndClockTexts) {
  EXPECT_EQ(format_bar_beat_step(0, 16, 4, 1, 1, 1), "1.1.1");
  // Tick 21 with 16 ticks a bar and 4 a beat: one whole bar leaves 5, one whole beat leaves 1, and
  // counting each part from 1 gives 2.2.2.
  EXPECT_EQ(format_bar_beat_step(21, 16, 4, 1, 1, 1), "2.2.2");
  // The last three arguments are the least widths of bar, beat and step. Shorter numbers are
  // filled with spaces on the left, which keeps the text from shifting as the digits grow.
  EXPECT_EQ(format_bar_beat_step(21, 16, 4, 3, 1, 2), "  2.2. 2");
  const SongTiming t;
  // 16 * 120 ticks are 120 bars in the default timing, so the bar number needs three digits.
  EXPECT_EQ(field_widths(16 * 120, t).bar, 3u);
  EXPECT_EQ(clock_text(125.7), "02:05");
  EXPECT_EQ(clock_text(std::nullopt), "--:--");
  // The last pair counts fiftieths of a second, rounded down: 0.99 s is 49.5 and shows 49, and the
  // half second below shows 25.
  EXPECT_EQ(frame_clock_text(49.99), "00:49:49");
  EXPECT_EQ(frame_clock_text(61.5), "01:01:25");
  EXPECT_EQ(frame_clock_text(std::nullopt), "--:--:--");
}

TEST(PositionBox, TempoFromTheTicksLengths) {
  const SongTiming t;  // 4/4, 4 ticks a beat, one call a frame
  const uint32_t even[] = {6, 6, 6, 6, 6, 6, 6, 6};
  const uint32_t pairs[] = {6, 7, 6, 7, 6, 7, 6, 7};
  const uint32_t four[] = {6, 7, 6, 6, 6, 7, 6, 6};
  // The period is the shortest group of tick lengths that repeats. In the third row 6, 7 alone
  // does not repeat, but 6, 7, 6, 6 does, hence 4.
  EXPECT_EQ(swing_period(even), 1u);
  EXPECT_EQ(swing_period(pairs), 2u);
  EXPECT_EQ(swing_period(four), 4u);
  // The constant is divided by the calls in a beat: 6 calls a tick times 4 ticks is 24, which
  // gives about 125.31.
  EXPECT_NEAR(*bpm_of(even, t), 3007.4743928910593 / 24.0, 1e-9);
  // A swung row uses the mean over its period: (6 + 7 + 6 + 6) / 4 = 6.25 calls a tick.
  EXPECT_NEAR(*bpm_of(four, t), 3007.4743928910593 / (6.25 * 4), 1e-9);
  EXPECT_FALSE(bpm_of({}, t));
  EXPECT_EQ(bpm_text(125.311), "125.3 BPM");
  EXPECT_EQ(bpm_text(std::nullopt), "  --- BPM");
}

TEST(PositionBox, TypedTextsByForm) {
  const SongTiming t;  // a bar is 16 ticks
  struct Row { const char* text; std::optional<uint32_t> bars; std::optional<uint32_t> tick; };
  // Bars and beats count from 1, so "5.2" is 4 * 16 + 4 = 68 and "+120" is 119 * 16 = 1904, while
  // "0" is taken as the start. A beat past the bar stops at its last one: "5.9.1" is 64 + 12 = 76.
  // The largest 32-bit number still fits as a tick but not as a bar, where the multiplication
  // would leave the range.
  const Row rows[] = {
      {"5", 64, 5},         {"5.2", 68, std::nullopt}, {"5.9.1", 76, std::nullopt},
      {"5..2", 68, std::nullopt}, {"5 2", 68, std::nullopt}, {"5:2,3", 70, std::nullopt},
      {"5.2.1.1", std::nullopt, std::nullopt}, {"0", 0, 0}, {"+120", 1904, 120},
      {"-5", std::nullopt, std::nullopt}, {"12a", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt},
      {"4294967295", std::nullopt, 4294967295u}, {"4294967296", std::nullopt, std::nullopt},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(parse_bars_text(r.text, t), r.bars) << '"' << r.text << '"';
    EXPECT_EQ(parse_tick_text(r.text), r.tick) << '"' << r.text << '"';
  }
}

// ---- Locators and the record range -------------------------------------------------------------

TEST(Locators, PointsTakeEachOtherAlongAndRangesAreABarLong) {
  const LocatorPoints p{16, 32, 64};
  // The point that was set wins and the others give way, so start <= loop <= end holds afterwards.
  // Here the end at 8 pulls both earlier points down to 8.
  EXPECT_EQ(locator_take_along(p, 2, 8), (LocatorPoints{8, 8, 8}));
  // Only points on the wrong side move: the loop point at 32 is pushed up to 40, and the end at 64
  // stays.
  EXPECT_EQ(locator_take_along(p, 0, 40), (LocatorPoints{40, 40, 64}));
  EXPECT_EQ(locator_take_along(p, 1, 80), (LocatorPoints{16, 80, 80}));
  EXPECT_EQ(locator_take_along(p, 1, 4), (LocatorPoints{4, 4, 64}));
  using R = std::optional<Range>;
  // Without a range the start is put one bar before the typed end: 40 - 16 = 24. Near the song's
  // start it stops at 0, as the next row shows.
  EXPECT_EQ(range_with_end(std::nullopt, 40, 16), (R{{24, 40}}));
  EXPECT_EQ(range_with_end(std::nullopt, 10, 16), (R{{0, 10}}));
  // An end at 0 leaves no room for a range, so the result is none and not an empty range.
  EXPECT_EQ(range_with_end(std::nullopt, 0, 16), R{});
  EXPECT_EQ(range_with_end(Range{8, 20}, 30, 16), (R{{8, 30}}));
  // The new start lies past the old end at 20, so that end is dropped for one a bar later, 30 + 16
  // = 46. A start at 12 still lies before it and keeps it.
  EXPECT_EQ(range_with_start(Range{8, 20}, 30, 16), (Range{30, 46}));
  EXPECT_EQ(range_with_start(Range{8, 20}, 12, 16), (Range{12, 20}));
  EXPECT_EQ(range_with_start(std::nullopt, 5, 16), (Range{5, 21}));
  EXPECT_EQ(snap_position(13.6, true, 4), 12u);
  EXPECT_EQ(snap_position(14.2, true, 4), 16u);
  EXPECT_EQ(snap_position(13.6, false, 4), 14u);
  EXPECT_EQ(snap_position(-3, false, 1), 0u);
}

// ---- The Raster box ------------------------------------------------------------------------

TEST(RasterBox, FacesTextsAndClicks) {
  EXPECT_EQ(raster_texts(std::nullopt).now, "--");
  EXPECT_EQ(raster_texts(std::nullopt).stretch, "--/--/--");
  // The fields are now, lowest, mean and highest, each rounded to the nearest whole number: 9.6
  // shows as 10 and 11.5 as 12.
  const RasterTexts n = raster_texts(RasterLoad{12.4f, 9.6f, 11.5f, 101.2f});
  EXPECT_EQ(n.now, "12");
  EXPECT_EQ(n.stretch, "10/12/101");

  const std::optional<app::StatusMessage> none, err = app::StatusMessage{app::StatusCode::F07, "Could not write x"},
                                              other = app::StatusMessage{app::StatusCode::K02, "No clip"};
  struct Row { bool refused; float flash; const std::optional<app::StatusMessage>* status; const char* message; RasterClick click; };
  // K02 is an ordinary notice and leaves the box as it is, while F07 counts as an error. An error
  // outranks a refusal in the text, except while the refusal flashes. The click goes by the error
  // even then, so the last row shows CANNOT PLAY but opens the error help.
  const Row rows[] = {
      {false, 0, &none, "", RasterClick::FlipFace},
      {false, 0, &other, "", RasterClick::FlipFace},
      {true, 0, &none, "CANNOT PLAY", RasterClick::OpenCapacity},
      {false, 0, &err, "ERR: F07", RasterClick::OpenErrorHelp},
      {true, 0, &err, "ERR: F07", RasterClick::OpenErrorHelp},
      {true, 0.5f, &err, "CANNOT PLAY", RasterClick::OpenErrorHelp},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(raster_message(r.refused, r.flash, *r.status), r.message);
    EXPECT_EQ(raster_click(r.refused, *r.status), r.click);
  }
  EXPECT_EQ(raster_hover(false, false, none, false, std::nullopt),
            "Rasterlines a frame: now, then lowest / mean / highest since Play or a seek. Click for a bar per frame.");
  // The load is given in cycles on the bars face, and only when there is one; 650.4 is rounded to
  // 650.
  EXPECT_EQ(raster_hover(false, true, none, false, RasterLoad{700, 600, 650.4f, 800}),
            "A bar per frame played, the costliest standing out. Click for the numbers.\r\n\nIn cycles: 700 this frame; "
            "600 / 650 / 800.");
  // The error's text replaces the others although the playback is refused and a load is present.
  EXPECT_EQ(raster_hover(true, false, err, true, RasterLoad{1, 1, 1, 1}),
            "F07 -- Could not write x\n\nClick for what it means and what to do.");

  // A refusal there before the box first looked does not flash; a later one does, for 0.48 s.
  FlashMemory m;
  // The third argument identifies the refusal and the fourth is the time in seconds. The first
  // look only remembers 7. The change to 8 starts the flash at 11.0, and later calls with the same
  // 8 measure from there: 0.28 s in, the strength is 0.25.
  EXPECT_EQ(flash_strength(m, true, 7, 10.0), 0.0f);
  EXPECT_EQ(flash_strength(m, true, 8, 11.0), 1.0f);
  EXPECT_EQ(flash_strength(m, true, 8, 11.07), 1.0f);
  EXPECT_NEAR(flash_strength(m, true, 8, 11.28), 0.25f, 1e-5);
  EXPECT_EQ(flash_strength(m, true, 8, 11.5), 0.0f);
  EXPECT_EQ(flash_strength(m, false, 8, 12.0), 0.0f);
}

// ---- Note-entry fields and view switches -------------------------------------------------------

TEST(EntryFields, InstrumentTextsAndClamps) {
  struct Row { const char* text; std::optional<uint8_t> n; };
  // "+" has no digits left after its sign, and "100" is 256 in hex, one more than a byte holds.
  const Row rows[] = {{"3f", 0x3F}, {"+3F", 0x3F}, {" 0a ", 0x0A}, {"3G", std::nullopt}, {"-3", std::nullopt},
                      {"+", std::nullopt}, {"", std::nullopt}, {"1C: Bass lead", 0x1C}, {"100", std::nullopt},
                      {"FF", 0xFF}};
  for (const Row& r : rows) EXPECT_EQ(parse_instrument_number(r.text), r.n) << '"' << r.text << '"';
  EXPECT_EQ(instrument_row_text(0x1C, "Bass"), "1C: Bass");
  EXPECT_EQ(instrument_row_text(0, ""), "00");

  uint8_t entry = 9;
  uint64_t open = 12;
  std::array<std::optional<uint8_t>, 3> voices{uint8_t(7), std::nullopt, uint8_t(2)};
  // Five names make 4 the last index: 9, 12 and 7 come down to 4, the voice at 2 stays, and the
  // voice without an instrument stays without one.
  clamp_instruments(5, entry, open, voices);
  EXPECT_EQ(entry, 4);
  EXPECT_EQ(open, 4u);
  EXPECT_EQ(voices[0], std::optional<uint8_t>(4));
  EXPECT_EQ(voices[2], std::optional<uint8_t>(2));
  // Without names the last index is taken as 0, so the values land on 0 instead of wrapping.
  clamp_instruments(0, entry, open, voices);
  EXPECT_EQ(entry, 0);
}

TEST(ViewSwitches, TheInstrumentEditorIsOpenInTheLeftPaneOrSideBySideInTheRight) {
  constexpr uint8_t N = 255;
  EXPECT_TRUE(instrument_editor_open(1, N, false));
  EXPECT_FALSE(instrument_editor_open(0, 1, false));
  EXPECT_TRUE(instrument_editor_open(0, 1, true));
}

// ---- Jumps ----------------------------------------------------------------------------------------

TEST(Jumps, MarkersClipEdgesAndTheReferenceOfQuickPresses) {
  const uint32_t markers[] = {0, 16, 32, 48};
  // Both searches are strict: a marker exactly at the position is skipped, so a jump from a marker
  // moves on instead of staying there.
  EXPECT_EQ(marker_before(markers, 20), std::optional<uint32_t>(16));
  EXPECT_EQ(marker_before(markers, 0), std::nullopt);
  EXPECT_EQ(marker_after(markers, 48), std::nullopt);
  EXPECT_EQ(marker_after(markers, 16), std::optional<uint32_t>(32));
  EXPECT_EQ(marker_at(markers, 3), std::optional<uint32_t>(48));
  EXPECT_EQ(marker_at(markers, 4), std::nullopt);  // marker_5 with four markers

  // Two marker_prev presses within a second while playing walk two markers back.
  LastJump last;
  double playhead = 40;
  // A backward jump while playing starts four ticks early, 40 - 4 = 36. That lets a press just
  // after a marker reach the one before it, although the song has already moved past the marker.
  double ref = jump_reference(true, playhead, last, true, 10.0, 4);
  EXPECT_EQ(ref, 36.0);
  EXPECT_EQ(marker_before(markers, ref), std::optional<uint32_t>(32));
  // The entry holds the tick jumped to and the time of the jump, here marker 32 at 10.0 s.
  last = {{32, 10.0}};
  playhead = 33;  // the song moved on meanwhile
  ref = jump_reference(true, playhead, last, true, 10.4, 4);
  // The last target 32 and the playhead less its four ticks, 29, both lead to marker 16, so the
  // second press does not land on 32 again.
  EXPECT_EQ(marker_before(markers, ref), std::optional<uint32_t>(16));
  EXPECT_EQ(jump_reference(false, 20, last, true, 10.4, 4), 32.0);  // the later of the two
  EXPECT_EQ(jump_reference(false, 40, last, true, 10.4, 4), 40.0);
  EXPECT_EQ(jump_reference(true, 20, last, true, 11.5, 4), 16.0);  // a second later: from the playhead
  // A forward jump starts from the playhead itself, with neither the four ticks nor the last
  // target.
  EXPECT_EQ(jump_reference(true, 20, last, false, 10.4, 4), 20.0);

  Song song = Song::new_song();
  song.pool.assign(1, std::vector<uint8_t>(16 * 4, 0));
  song.cmds.assign(1, std::vector<uint8_t>(16 * 3, 0));
  for (auto& v : song.arrangement) v.clear();
  auto clip = [](uint32_t start, uint32_t len) { ClipInst c; c.start = start; c.len = len; return c; };
  // A length of 0 means up to the end of the pattern, so the three clips cover 0 to 16, 16 to 24
  // and 40 to 56.
  song.arrangement[0] = {clip(0, 16), clip(16, 8), clip(40, 0)};
  EXPECT_EQ(clip_span(song, song.arrangement[0][2]), (ClipSpan{40, 56}));  // to its pattern's end
  EXPECT_EQ(clip_edge_target(song, 0, std::nullopt, 1, 0), std::optional<uint32_t>(16));
  EXPECT_EQ(clip_edge_target(song, 0, std::nullopt, 0, 16), std::optional<uint32_t>(0));
  // Only clip starts count without an open clip: the last clip ends at 56, yet there is no target
  // after 40.
  EXPECT_EQ(clip_edge_target(song, 0, std::nullopt, 1, 40), std::nullopt);
  // With the clip editor's keys: to the open clip's end, then to the next start at or after it.
  EXPECT_EQ(clip_edge_target(song, 0, 0, 1, 4), std::optional<uint32_t>(16));
  EXPECT_EQ(clip_edge_target(song, 0, 0, 1, 16), std::optional<uint32_t>(16));
  // Going back inside open clip 1 stops at its own start first. From that start, in the next
  // check, it goes on to the start of the clip before.
  EXPECT_EQ(clip_edge_target(song, 0, 1, 0, 20), std::optional<uint32_t>(16));
  EXPECT_EQ(clip_edge_target(song, 0, 1, 0, 16), std::optional<uint32_t>(0));
  EXPECT_EQ(clip_edge_target(song, 3, std::nullopt, 1, 0), std::nullopt);
  // Voice sits in the upper 32 bits and the clip's index in the lower. The third entry names a
  // clip that does not exist and is skipped; the other two reach from 16 to 56, with the gap
  // between them included.
  const uint64_t picked[] = {1, 2, (uint64_t(2) << 32) | 5};
  EXPECT_EQ(picked_clip_spans(song, picked), (std::optional<ClipSpan>{{16, 56}}));
  const uint64_t gone[] = {(uint64_t(1) << 32) | 0};
  EXPECT_EQ(picked_clip_spans(song, gone), std::nullopt);

  // A jump past the right 10 % of the view scrolls the tick a quarter of the width in.
  EXPECT_EQ(keep_in_view(0, 95, 120, 20, 1), 70.0);
  EXPECT_EQ(keep_in_view(0, 85, 120, 20, 1), 0.0);
  // A tick left of the view scrolls as well: 10 - 25 would be -15, so the result stops at 0.
  EXPECT_EQ(keep_in_view(50, 10, 120, 20, 1), 0.0);
}

TEST(Jumps, PlayClipLoopsTheSpanOrSaysWhyNot) {
  app::Requests req;
  bool record = true;
  double playhead = 3;
  EXPECT_FALSE(play_clip_loop(std::nullopt, record, playhead, req));
  ASSERT_TRUE(req.status);
  EXPECT_EQ(req.status->code, app::StatusCode::K02);
  EXPECT_EQ(req.status->text, "No clip to play: open one, pick one on the timeline, or put the playhead on one");
  EXPECT_TRUE(record);
  EXPECT_EQ(playhead, 3.0);
  // An empty span is refused like a missing one.
  EXPECT_FALSE(play_clip_loop(ClipSpan{8, 8}, record, playhead, req));
  req.status.reset();
  // A successful start turns record off and moves the playhead to the span's start, while the
  // refusals above leave both alone.
  EXPECT_TRUE(play_clip_loop(ClipSpan{8, 24}, record, playhead, req));
  EXPECT_FALSE(record);
  EXPECT_EQ(playhead, 8.0);
  EXPECT_FALSE(req.status);
  EXPECT_EQ(lib::transport_state(), lib::PlayState::playing);
  // The engine is shared, so playback must not run on into the next test.
  lib::stop();
}

// ---- The row, driven through the toolkit's input queue ------------------------------------------

struct App {
  // These values outlive a frame. Bar copies them into the context before drawing and writes the
  // toolbar's requests back afterwards, so a test can set them directly and read the outcome from
  // the same place.
  double playhead = 0;
  uint8_t view = 1;
  uint8_t octave = 4, instrument = 0;
  uint64_t open_instrument = 0;
  std::array<std::optional<uint8_t>, 3> voice_instrument{};
  uint8_t tab_left = 255, tab_right = 255;
  bool snap = true, anchor = true, clock_bars = false, raster_bars = false;
  bool signal_open = false, signal_detached = false, frames_open = false;
  std::optional<uint8_t> tab_asked;  // the last tab the toolbar asked to show
  std::optional<app::StatusMessage> status;
};

// Runs the toolbar without a window. Input goes into the toolkit's queue, frame() draws once and
// applies the requests, and a test then looks at the values in a, the state in s, the requests in
// out or the painted texts in log.
struct Bar {
  deckwork::FontCache fonts;
  deckwork::Ui ui{fonts};
  ToolbarState s;
  App a;
  app::Requests req;
  ToolbarRequests out;
  std::unique_ptr<deckwork::PaintLog> log;
  uint8_t play_along = 1;
  double time = 100;
  std::vector<uint64_t> picked;

  Bar() { fonts.rebuild(); keys::reset_store(); }
  void frame() {
    if (fonts.needs_rebuild()) fonts.rebuild();
    // A new log for each frame means that drew() finds only what the last frame painted.
    log = std::make_unique<deckwork::PaintLog>();
    ui.begin_frame(ImVec2(1900, 200), 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1900, 200));
    ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ToolbarContext c;
    c.playhead = a.playhead, c.view = a.view, c.entry_octave = a.octave, c.entry_instrument = a.instrument;
    c.open_instrument = a.open_instrument, c.voice_instrument = a.voice_instrument;
    c.tab_left = a.tab_left, c.tab_right = a.tab_right;
    c.snap = a.snap, c.anchor = a.anchor, c.clock_bars = a.clock_bars, c.raster_bars = a.raster_bars;
    c.play_along_voices = play_along;
    c.signal_open = a.signal_open, c.signal_detached = a.signal_detached, c.frames_open = a.frames_open;
    // The context only views the clips, so they live in a member that outlasts the draw call.
    c.picked_clips = picked;
    c.status = &a.status;
    // This clock is separate from the toolkit's, which begin_frame advances by 1/60 s. A test can
    // move it on its own to let one of the toolbar's delays pass.
    c.ui_time = time;
    c.voice_colours = {deckwork::Color32::rgb(255, 0, 0), deckwork::Color32::rgb(0, 255, 0), deckwork::Color32::rgb(0, 0, 255)};
    // Requests from the frame before must not be applied twice. It also means that out describes
    // the last frame only.
    out = {};
    draw_toolbar(s, c, req, out, deckwork::THEMES[0].theme, ImVec2(200, 4), 1690);
    ImGui::End();
    ui.end_frame();
    // As the App takes the requests: each changed value back to its one owner.
    if (out.playhead) a.playhead = *out.playhead;
    if (out.view) a.view = *out.view;
    if (out.entry_octave) a.octave = *out.entry_octave;
    if (out.entry_instrument) a.instrument = *out.entry_instrument;
    if (out.open_instrument) a.open_instrument = *out.open_instrument;
    if (out.voice_instrument) a.voice_instrument = *out.voice_instrument;
    if (out.snap) a.snap = *out.snap;
    if (out.anchor) a.anchor = *out.anchor;
    if (out.raster_bars) a.raster_bars = *out.raster_bars;
    if (out.open_tab) a.tab_asked = out.open_tab;
    if (out.signal_open) a.signal_open = *out.signal_open, a.signal_detached = false;
    if (out.frames_open) a.frames_open = *out.frames_open;
    time += 1.0 / 60;
  }
  // Motion, press and release each get a frame of their own, so the toolkit sees the pointer over
  // the control before the button goes down, and sees it held before it goes up. On return out
  // holds the requests of the release frame.
  void click(ImRect r) {
    const ImVec2 p = r.GetCenter();
    ui.queue().push(motion(p));
    frame();
    push_button(true, p);
    frame();
    push_button(false, p);
    frame();
  }
  void click(std::string_view id) {
    // The rectangles date from the last draw, so two frames are drawn first to pick up values the
    // test has just changed.
    frames(2);
    const auto r = s.control(id);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(r) << "no control " << id;
    click(*r);
  }
  void type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event carries its text in a fixed array, so longer text is cut to fit, with its
    // terminating zero.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    ui.queue().push(e);
    frame();
  }
  void key(SDL_Keycode k, SDL_Scancode sc) {
    // Down and up fall in different frames, so the key counts as held for one of them.
    for (bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.keysym.sym = k;
      e.key.keysym.scancode = sc;
      ui.queue().push(e);
      frame();
    }
  }
  // Clicks a place of the box, types over its text and ends with Enter.
  void type_place(PlaceKind kind, uint8_t which, const char* text) {
    frames(2);  // the row settles after its first frame (the readout's words)
    std::optional<ImRect> rect;
    for (const Place& q : s.places)
      if (q.kind == kind && q.which == which) rect = q.rect;
    ASSERT_TRUE(rect) << "no such place";
    click(*rect);
    // The click opens the field, and this further frame lets it take the keyboard before the text
    // arrives.
    frame();
    ASSERT_TRUE(s.place_edit) << "the place did not open for typing";
    type(text);
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  static SDL_Event motion(ImVec2 p) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = int(p.x);
    e.motion.y = int(p.y);
    return e;
  }
  void push_button(bool down, ImVec2 p) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = int(p.x);
    e.button.y = int(p.y);
    ui.queue().push(e);
  }
  bool drew(std::string_view text) const { return log && log->find_text(text); }
};

TEST(RecordOptions, LoopTakesIsOneSongSettingsStep) {
  Bar b;
  lib::edit_song("song settings", [](Song& s) { s.params.loop_take = 0; });
  // The steps are counted after the edit above, which may have added one of its own.
  const std::size_t steps = lib::history_labels().first.size();
  auto draw = [&] {
    b.log = std::make_unique<deckwork::PaintLog>();
    b.ui.begin_frame(ImVec2(600, 200), 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 200));
    ImGui::Begin("popup", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    const ImRect r = record_options_popup(deckwork::THEMES[0].theme);
    EXPECT_LT(r.Min.x, r.Max.x);
    ImGui::End();
    b.ui.end_frame();
  };
  // Drawn twice without input, to show that the popup writes to the song only on a press.
  draw();
  draw();
  EXPECT_EQ(lib::history_labels().first.size(), steps) << "drawing alone made a step";
  ASSERT_TRUE(b.log->find_text("Loop takes"));
  const deckwork::PaintRecord* one = b.log->find_text("One take");
  ASSERT_TRUE(one);
  ASSERT_TRUE(b.log->find_text("New take each lap"));
  // The popup gives out no rectangles for its choices, so the press aims at the middle of the
  // painted words.
  const ImVec2 at((one->a.x + one->b.x) / 2, (one->a.y + one->b.y) / 2);
  b.ui.queue().push(Bar::motion(at));
  draw();
  b.push_button(true, at);
  draw();
  b.push_button(false, at);
  draw();
  draw();
  EXPECT_EQ(lib::song_transport_params()->loop_take, 1);
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "song settings");
  // One undo must bring back the old value, and it also leaves the shared song as this test set
  // it.
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(lib::song_transport_params()->loop_take, 0);
}

TEST(ToolbarRow, SwitchesPressedAtTheirRectangles) {
  Bar b;
  b.click("snap");
  EXPECT_FALSE(b.a.snap);
  b.click("follow");
  EXPECT_FALSE(b.s.follow_playback);
  b.click("anchor");
  EXPECT_FALSE(b.a.anchor);
  b.click("snap");
  EXPECT_TRUE(b.a.snap);

  // Scopes: the engine's output capture follows the switch.
  b.click("tb_scopes");
  EXPECT_FALSE(b.s.scopes_on);
  EXPECT_EQ(lib::CONTROL.scopes_shown.load(), 0);
  b.click("tb_scopes");
  EXPECT_EQ(lib::CONTROL.scopes_shown.load(), 1);

  // Fill the window: a click asks the App to flip its switch.
  b.click("fill");
  // Fill is read from out because the request is only a flag for the App, and nothing in Bar
  // applies it.
  EXPECT_TRUE(b.out.fill);
}

TEST(ToolbarRow, EditorModeAndViewSwitches) {
  Bar b;
  b.click("editor_mode_tracker");
  EXPECT_EQ(b.a.view, 0);
  EXPECT_EQ(b.s.mode_switched, 1);
  // In the Tracker view Fill is greyed out and a click changes nothing.
  b.click("fill");
  EXPECT_FALSE(b.out.fill);
  // Without the instrument editor only Scopes shows.
  b.frame();
  EXPECT_FALSE(b.s.control("tb_signal"));
  // With it, the signal path turned on from the Tracker view goes to the DAW view.
  b.a.tab_left = 0;
  b.a.tab_right = 1;
  b.frame();
  // Bar leaves split_panes at false, so the instrument editor's tab on the right does not count.
  EXPECT_FALSE(b.s.control("tb_signal"));  // the right pane counts only side by side
  b.a.tab_left = 1;
  b.click("tb_signal");
  EXPECT_TRUE(b.a.signal_open);
  EXPECT_EQ(b.a.view, 1);
  EXPECT_EQ(b.a.tab_asked, std::optional<uint8_t>(1)) << "the instrument editor, where the App's tab rule puts it";
  b.click("tb_signal");
  EXPECT_FALSE(b.a.signal_open);
  // Turning the strip off does not lead back to the Tracker view.
  EXPECT_EQ(b.a.view, 1);
  // The switch is lit while the strip lives in its own window, and a click takes it away.
  b.a.signal_detached = true;
  b.click("tb_signal");
  EXPECT_FALSE(b.a.signal_open);
  EXPECT_FALSE(b.a.signal_detached);
  b.click("tb_frames");
  EXPECT_TRUE(b.a.frames_open);
  // Set directly, so that the click on the DAW segment has a view to change.
  b.a.view = 0;
  b.click("editor_mode_daw");
  EXPECT_EQ(b.a.view, 1);
}

TEST(ToolbarRow, TypedPlacesJumpAndMalformedOnesChangeNothing) {
  Bar b;
  // Lengths come from the shared song's own timing, so the expected ticks hold for whatever time
  // signature it has.
  const uint32_t bar = song_timing().bar(), beat = song_timing().ticks_per_beat;
  b.type_place(PlaceKind::Tick, 0, "+120");
  EXPECT_EQ(b.a.playhead, 120.0);
  // The engine's resume position must follow the playhead, or Play would start from the old place.
  EXPECT_EQ(lib::TRANSPORT_SHARED.resume_pos.load(), 120u);
  for (const char* bad : {"-5", "12a", ""}) {
    b.type_place(PlaceKind::Tick, 0, bad);
    EXPECT_EQ(b.a.playhead, 120.0) << bad;
    // A refused text still closes the field; it does not stay open for another try.
    EXPECT_FALSE(b.s.place_edit);
  }
  EXPECT_TRUE(b.drew("120 ")) << "the tick place";

  b.a.clock_bars = true;
  struct Row { const char* text; double tick; };
  const Row rows[] = {{"5", 4.0 * bar}, {"5.2", 4.0 * bar + beat}, {"5..2", 4.0 * bar + beat}, {"5 2", 4.0 * bar + beat},
                      {"0", 0}, {"5.2.1.1", 0}};
  for (const Row& r : rows) {
    b.type_place(PlaceKind::Playhead, 0, r.text);
    EXPECT_EQ(b.a.playhead, r.tick) << r.text;
  }

  // A locator end point typed before the start moves the start along, and the switch stays off.
  lib::set_locators(4 * bar, 4 * bar, 8 * bar, false);
  b.type_place(PlaceKind::Locator, 2, "2");
  // Bar 2 starts at tick 1 * bar. Start and loop point were both at 4 * bar, past the new end, so
  // all three meet there.
  EXPECT_EQ(lib::locators(), (lib::Locators{bar, bar, bar, false}));
  EXPECT_EQ(lib::history_labels().first.back(), "Set locator end point");

  // A record range start typed with no range makes a range one bar long.
  lib::set_record_range(std::nullopt);
  b.type_place(PlaceKind::RangeEnd, 0, "3");
  // Bar 3 starts at 2 * bar, and the missing end is put one bar after it.
  EXPECT_EQ(lib::record_range(), (std::optional<Range>{{2 * bar, 3 * bar}}));
  EXPECT_EQ(lib::history_labels().first.back(), "Set record range start");
}

TEST(ToolbarRow, TransposeOfThePickedClipsIsOneStep) {
  Bar b;
  const std::size_t clips = lib::with_song([](const Song* s) { return s->arrangement[0].size(); });
  if (clips < 1) GTEST_SKIP() << "the default song has no clip on V1";
  lib::edit_song("Set clip transpose", [](Song& s) {
    if (s.arrangement[0].size() < 2) {
      ClipInst second = s.arrangement[0][0];
      // The copy begins where the first clip ends, so the two do not overlap.
      second.start = s.clip_end(s.arrangement[0][0]);
      s.arrangement[0].push_back(second);
    }
    s.arrangement[0][0].transpose = 0;
    s.arrangement[0][1].transpose = 5;
  });
  const std::vector<uint64_t> none;
  const std::vector<uint64_t> picked = {0, 1};
  // Nothing picked: greyed out.
  b.frames(2);
  ASSERT_TRUE(b.s.control("transp"));
  // Two picked clips of transposes 0 and 5: typing 0 sets both in one step.
  b.picked = picked;
  b.frames(2);
  // Counted after the setup edit, so that only the step made by typing is measured.
  const std::size_t steps = lib::history_labels().first.size();
  const ImVec2 at = b.s.control("transp")->GetCenter();
  b.ui.queue().push(Bar::motion(at));
  b.frame();
  for (int i = 0; i < 2; ++i) {  // a double click starts typing
    b.push_button(true, at);
    b.frame();
    b.push_button(false, at);
    b.frame();
  }
  b.key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  b.type("0");
  b.key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  b.frames(2);
  const auto t = lib::with_song([](const Song* s) {
    // The transpose is read as a signed byte, so a downward one would compare as a negative
    // number.
    return std::pair<int, int>(int8_t(s->arrangement[0][0].transpose), int8_t(s->arrangement[0][1].transpose));
  });
  EXPECT_EQ(t, (std::pair<int, int>{0, 0}));
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "Set clip transpose");
  // Two undos take back the typed transpose first and then the setup edit.
  lib::undo();
  lib::undo();
}

TEST(ToolbarRow, ReadoutsAtRest) {
  Bar b;
  b.play_along = 0;
  lib::stop();
  b.frame();
  b.frame();
  int dashes = 0;
  // Only texts that are exactly "--" count, so the longer "--/--/--" is not among them.
  for (const auto& item : b.log->items) dashes += item.text == "--";
  EXPECT_GE(dashes, 3 + 1) << "three silent voices and the raster's now value";
  EXPECT_TRUE(b.drew("--/--/--"));
  EXPECT_TRUE(b.drew("Editor mode"));
  EXPECT_TRUE(b.drew("Oct"));
  EXPECT_TRUE(b.drew("Instr"));
  // A click on the numbers face switches to the bars.
  b.click("raster");
  EXPECT_TRUE(b.a.raster_bars);
}

TEST(ToolbarRow, InstrumentFieldClampsToTheSong) {
  Bar b;
  const std::size_t names = lib::with_song([](const Song* s) { return s ? s->names.size() : 0; });
  b.a.instrument = 63;
  b.a.voice_instrument[1] = 60;
  b.a.open_instrument = 99;
  // One frame without input is enough: the clamped values come back as requests, and frame() has
  // stored them by the time it returns.
  b.frame();
  const uint8_t last = uint8_t(names == 0 ? 0 : std::min<std::size_t>(names - 1, 63));
  EXPECT_EQ(b.a.instrument, last);
  EXPECT_EQ(b.a.voice_instrument[1], std::optional<uint8_t>(last));
  EXPECT_EQ(b.a.open_instrument, uint64_t(names == 0 ? 0 : names - 1));
  // A single click opens the list after the double-click delay.
  b.click("instr");
  // The first click only notes its time, since a second one may still turn it into a double click.
  EXPECT_TRUE(b.s.instr_list_click);
  // Half a second is more than the context's default delay of 0.30 s, and only the toolbar's clock
  // moves.
  b.time += 0.5;
  b.frame();
  b.frame();
  EXPECT_TRUE(b.s.instr_list_open);
  b.key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  b.frames(2);

  // A double click starts typing and does not open the list; the text is read as hex.
  lib::edit_song("Add instrument", [](Song& s) { s.names.resize(std::max<std::size_t>(s.names.size(), 2), "Lead"); });
  b.a.instrument = 0;
  auto type_instr = [&](const char* text) {
    // 24 frames at 1/60 s are 0.4 s. Without the pause, the first click here could pair with the
    // last one of the call before.
    b.frames(24);  // past the toolkit's double-click time since the last click
    const ImVec2 at = b.s.control("instr")->GetCenter();
    b.ui.queue().push(Bar::motion(at));
    b.frame();
    for (int i = 0; i < 2; ++i) {
      b.push_button(true, at);
      b.frame();
      b.push_button(false, at);
      b.frame();
    }
    EXPECT_TRUE(b.s.instr_typing) << text;
    // The second click must also drop the waiting single click, or the list would open over the
    // typing later.
    EXPECT_FALSE(b.s.instr_list_click) << text;
    b.frame();
    b.type(text);
    b.key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    b.frames(2);
    EXPECT_FALSE(b.s.instr_list_open) << text;
  };
  type_instr("+1");
  EXPECT_EQ(b.a.instrument, 1);
  type_instr("3G");
  // The refused text keeps the 1 that the call before had set.
  EXPECT_EQ(b.a.instrument, 1);
  type_instr("0: a row's text");
  EXPECT_EQ(b.a.instrument, 0);
  lib::undo();
}

}  // namespace
}  // namespace toolbar

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new toolbar::EngineEnv);
  const int rc = RUN_ALL_TESTS();
  // _Exit does not flush the C streams, so the last of the test output could be lost without these
  // two calls.
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit skips the handlers run at a normal exit, so the leak check is called by hand. By now
  // RUN_ALL_TESTS has run TearDown and the audio is stopped.
  morvane_testing::check_leaks_before_exit();
  // Leaving this way also skips the destructors of static objects, and still hands the test result
  // to the caller.
  std::_Exit(rc);
}
