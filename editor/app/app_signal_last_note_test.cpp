// The signal path's still run and audition on the real App take the last note played: a note on
// the computer keys, over MIDI (a port of the test's own) or typed into the Tracker becomes the
// still run's note (the run, its chip's frequency, the Frames view's rows) and the note the
// audition sounds; before a note is played both use B-3 (note 48). Frequencies are checked against
// the chip's documented formula on the PAL clock.
#include "app/app_testing.h"
#include "app/midi_port_testing.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"

#include "views/toolbar/toolbar.h"
#include "views/tracker/tracker.h"

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/view_readouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace app::signal_last_note_test {
namespace {

using testing::Driver;
using testing::kSignalTitle;
using testing::TempConfig;
using testing::TestMidiPorts;

constexpr const char* kPort = "Note Keys";

// The frequency register value for a note (1 = C-0, equal temperament on A-4 = 440 Hz, PAL
// clock 985248 Hz).
double freq_reg(int note) { return 440.0 * std::pow(2.0, (note - 58) / 12.0) * 16777216.0 / 985248.0; }
double voice_freq(const std::array<uint8_t, 25>& r, uint64_t v) {
  return double(r[7 * v] | (r[7 * v + 1] << 8));
}

// A click on the signal window's button labelled `label`.
void signal_click(Driver& d, const std::string& label) {
  const deckwork::PaintRecord* r = d.find(label);
  ASSERT_NE(r, nullptr) << label;
  d.window_click(kSignalTitle, ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2));
}

// View > Signal Path in its own window, on the still source, its first run finished.
void open_still(Driver& d) {
  ASSERT_TRUE(testing::pick_signal_path(d));
  d.frame();
  ASSERT_NE(d.host().window(kSignalTitle), nullptr);
  signal_click(d, "still");
  SignalHost& h = *d.app().signal_host;
  ASSERT_TRUE(h.view.still);
  ASSERT_TRUE(d.frames_until([&] { return h.still_run && !still_is_behind(d.app(), 0); }))
      << h.still_error.value_or("");
}

// Holds the song source's audition button until the shown voice gates; its frequency register
// then, or none.
std::optional<double> audition_freq(Driver& d) {
  const SignalHost& h = *d.app().signal_host;
  d.frames(2);
  const deckwork::PaintRecord* b = d.find("audition");
  if (!b) return std::nullopt;
  const ImVec2 at((b->a.x + b->b.x) / 2, (b->a.y + b->b.y) / 2);
  d.window_move(kSignalTitle, at);
  d.frames(2);
  d.window_button(kSignalTitle, true, at);
  const uint64_t v = h.view.voice;
  std::optional<double> f;
  if (d.frames_until([&] { return (lib::sid_registers_now()[7 * v + 4] & 1) && h.view.audition; }, 3000)) {
    d.frames_for(60);
    f = voice_freq(lib::sid_registers_now(), v);
  }
  d.window_button(kSignalTitle, false, at);
  d.frames_until([&] { return !(lib::sid_registers_now()[7 * v + 4] & 1); }, 3000);
  return f;
}

// Each way of playing a note, with the note it plays at the entry octave 3 (note 1 is C-0).
struct Source {
  const char* name;
  uint8_t note;
  const char* label;
  std::function<void(Driver&, TestMidiPorts&)> play;
};

TEST(SignalPathLastNote, ANotePlayedBecomesTheStillRunsNoteAndTheAuditionsNote) {
  const Source sources[] = {
      // The upper row of note keys starts at Q, C one octave over the entry octave: E is E-3.
      {"computer key E", 41, "E-3",
       [](Driver& d, TestMidiPorts&) {
         d.push_key_event(true, SDLK_e);
         d.frames_for(150);
         d.push_key_event(false, SDLK_e);
         d.frames_for(100);
       }},
      // A MIDI key plays max(key + 12 * octave, 60) - 59: key 67 is G-3.
      {"MIDI key 67", 44, "G-3",
       [](Driver& d, TestMidiPorts& ports) {
         ASSERT_TRUE(ports.send(kPort, {0x90, 67, 100}));
         d.frames_for(150);
         ASSERT_TRUE(ports.send(kPort, {0x80, 67, 0}));
         d.frames_for(100);
       }},
      // W typed into the Tracker enters D one octave over the entry octave: D-3.
      {"W typed into the Tracker", 39, "D-3",
       [](Driver& d, TestMidiPorts&) {
         lib::edit_song("Setup", [](Song& s) { testing::one_pattern_on_voice_1(s); });
         ASSERT_TRUE(d.click("Tracker"));
         d.frames(2);
         ASSERT_TRUE(d.app().tracker);
         d.app().tracker->cursor = {0, 0, 0};
         d.frame();
         d.key(SDLK_w);
         ASSERT_EQ(lib::history_labels().first.back(), "Enter note");
         d.frames_for(150);
       }},
  };
  for (const Source& src : sources) {
    SCOPED_TRACE(src.name);
    TempConfig cfg;
    Driver d(cfg.dir());
    testing::SignalPathReset reset;
    TestMidiPorts ports(d.app(), {kPort});
    d.frames(3);
    ASSERT_TRUE(ports.is_open(kPort));
    ASSERT_EQ(d.app().transport.entry_octave, 3);
    open_still(d);
    SignalHost& h = *d.app().signal_host;
    ASSERT_EQ(h.still_run->note, 48) << "no note played yet: the default note";
    ASSERT_NE(d.find("note ---"), nullptr);

    // No note played yet: the note button and the audition take B-3; the audition, replaying a
    // note, plays none of its own.
    signal_click(d, "note ---");
    EXPECT_EQ(h.view.note, 48);
    d.frame();
    EXPECT_NE(d.find("note B-3"), nullptr);
    signal_click(d, "song");
    std::optional<double> f = audition_freq(d);
    ASSERT_TRUE(f) << "the audition gates the shown voice";
    EXPECT_NEAR(*f, freq_reg(48), 3.0);
    EXPECT_FALSE(d.app().last_note);
    signal_click(d, "still");

    src.play(d, ports);
    EXPECT_EQ(d.app().last_note, std::optional<uint8_t>(src.note));
    EXPECT_EQ(h.view.note, src.note) << "the note played is the still note";
    ASSERT_TRUE(d.frames_until([&] { return !still_is_behind(d.app(), 0) && h.still_run; }));
    d.frames(2);
    EXPECT_NE(d.find(std::string("note ") + src.label), nullptr);
    const still::StillRun& run = *h.still_run;
    EXPECT_EQ(run.note, src.note);
    // The run's chip: the first frequency the note's frames set on the run's voice.
    double run_freq = 0;
    for (size_t k = size_t(run.note_frame); k < run.frames.size() && run_freq == 0; ++k)
      run_freq = voice_freq(run.frames[k].regs, run.voice);
    EXPECT_NEAR(run_freq, freq_reg(src.note), 3.0);

    // The Frames view lists the same run: the first frequency in its rows is the note's.
    d.app().open_tab(kTabInstrument);
    d.frames(2);
    ASSERT_TRUE(d.app().toolbar);
    const auto frames_switch = d.app().toolbar->control("tb_frames");
    ASSERT_TRUE(frames_switch);
    d.click_at(*frames_switch);
    ASSERT_TRUE(d.frames_until([&] { return h.frames_cache && h.frames_last; }));
    EXPECT_EQ(h.frames_cache->run->note, src.note);
    double listed = 0;
    for (const signal_view::FrameChip& c : h.frames_cache->rows->chip)
      if (listed == 0) listed = c.freq;
    EXPECT_NEAR(listed, freq_reg(src.note), 3.0);

    // A note dragged elsewhere comes back to the note played with a click.
    h.view.note = 60;
    d.frames(2);
    signal_click(d, "note B-4");
    EXPECT_EQ(h.view.note, src.note);

    // The song source's audition sounds the note played on the shown voice.
    signal_click(d, "song");
    ASSERT_FALSE(h.view.still);
    f = audition_freq(d);
    ASSERT_TRUE(f) << "the audition gates the shown voice";
    EXPECT_NEAR(*f, freq_reg(src.note), 3.0);
  }
}

}  // namespace
}  // namespace app::signal_last_note_test
