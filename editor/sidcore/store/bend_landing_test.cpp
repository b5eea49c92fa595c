// Bend lines played on the live player, as the store's data pass and the export play them: each
// line lands on its dot's pitch on the last frame that may move it before the dot's step, with
// the line measured on the probe and with the packer's own count alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sidcore/files/default_song.h"
#include "sidcore/pack3/image/bendmeasure.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/store/image_backend.h"

namespace {

constexpr uint8_t kNote = 49;  // C-4
constexpr int8_t kUp = 12;     // the dots bend an octave up: a line of thousands of units

// The default song with its first instrument's pitch program left at the note, so the voice's
// frequency is the note's or the bend's.
Song base_song(uint8_t origin, uint8_t tempo, uint16_t swing, uint8_t bend_rule) {
  auto save = files::default_save_file();
  EXPECT_TRUE(save) << (save ? "" : save.error());
  Song s = Song::from_save(save ? std::move(*save) : SaveFile{});
  Lane& pitch = s.lanes[s.instr_lanes[0][uint8_t(LaneSlot::pitch)]];
  pitch.data = {0x80};
  pitch.len = 1;
  s.params.origin = origin;
  s.params.speed = tempo;
  s.params.swing = swing;
  s.params.bend_rule = bend_rule;
  return s;
}

void put_note(Song& s, uint32_t step, uint8_t flags = 0, uint8_t note = kNote) {
  s.pool[0][step * STEP_BYTES] = note;
  s.pool[0][step * STEP_BYTES + 1] = flags;
}
void put_dot(Song& s, uint32_t step, int8_t semitones) {
  s.cmds[0][step * CMD_BYTES] = CMD_BND;
  s.cmds[0][step * CMD_BYTES + 1] = static_cast<uint8_t>(semitones);
}

struct Shape {
  const char* what;
  void (*write)(Song&);
  uint32_t end;        // the step of the dot the checked line lands on
  bool line_after;     // another line leaves from that dot
  bool struck_at_end;  // a note struck (and hard-restarted) on that step
};

const Shape kShapes[] = {
    {"from a note to a dot",
     [](Song& s) {
       put_note(s, 2);
       put_dot(s, 6, kUp);
     },
     6, false, false},
    // The first dot holds the note's pitch, so the one moving line runs between the dots.
    {"between two dots",
     [](Song& s) {
       put_note(s, 2);
       put_dot(s, 4, 0);
       put_dot(s, 8, kUp);
     },
     8, false, false},
    // The next line leaves from the landing dot: its command is an event on that step.
    {"between two dots, another line after",
     [](Song& s) {
       put_note(s, 0);
       put_dot(s, 2, 0);
       put_dot(s, 6, kUp);
       put_dot(s, 10, 0);
     },
     6, true, false},
    // The landing dot shares its step with a note struck anew: the note's hard restart stops
    // the effect at its fetch, its gate lead before the step.
    {"between two dots, onto a struck note",
     [](Song& s) {
       put_note(s, 2);
       put_dot(s, 4, 0);
       put_note(s, 8);
       put_dot(s, 8, kUp);
     },
     8, false, true},
    // A tie starts no note: a line from it waits out the tie's own frames as after a note.
    {"from a tied note",
     [](Song& s) {
       put_note(s, 0);
       put_note(s, 2, PatternStep::TIE);
       put_dot(s, 6, kUp);
     },
     6, false, false},
    // A glide two semitones up, carried by the line from its step: no note start to wait out.
    {"from a glide",
     [](Song& s) {
       put_note(s, 0);
       put_note(s, 2, PatternStep::GLIDE, kNote + 2);
       put_dot(s, 6, kUp - 2);
     },
     6, false, false},
};

struct Timing {
  const char* what;
  uint8_t tempo;
  uint16_t swing;
  uint32_t gate_lead;  // frames: the shortest tick less 1, at most 2
};

const Timing kTimings[] = {
    {"tempo 6", 6, 0, 2},
    {"tempo 3", 3, 0, 2},
    {"tempo 2", 2, 0, 1},
    // Ticks of 6 and 8 frames in turn.
    {"swing 6/8", 6, 0x2010, 2},
};

struct Rules {
  const char* what;
  uint8_t origin;
  // The player fetches a note after the effect of that frame (GoatTracker's order), so the
  // fetch frame itself still moves the line.
  bool effect_before_fetch;
};

const Rules kRules[] = {
    {"GoatTracker rules", 5, true}, {"SID Factory II rules", 3, false}, {"Quillbox rules", 1, false}};

// Half a 256th of a semitone, in cents: how near a portamento must land.
constexpr double kLanding = 100.0 / 512.0;

double cents(double a, double b) { return 1200.0 * std::log2(a / b); }

TEST(BendLanding, EachLineLandsOnItsDotOnTheLastFrameThatMovesIt) {
  for (const uint8_t bend_rule : {0, 1})
    for (const Rules& rules : kRules)
      for (const Timing& timing : kTimings)
        for (const Shape& shape : kShapes)
          for (const bool measure : {false, true}) {
            const std::string what = std::string(rules.what) + ", " + timing.what + ", " + shape.what +
                                     (bend_rule ? ", pitch lines" : "") +
                                     (measure ? ", measured" : ", the packer's own count");
            Song s = base_song(rules.origin, timing.tempo, timing.swing, bend_rule);
            shape.write(s);
            const pack3::PackOptions o = pack3::PackOptions::for_song(s);
            const pack3::FrameTrace trace = measure ? pack3::FrameTrace(&lib::trace_probe) : nullptr;
            auto image = pack3::PlayerImage::build_quiet(s, o, 0x0800, pack3::default_main_pass(),
                                                         pack3::SourceChoice::developer, trace);
            ASSERT_TRUE(image) << what << ": " << image.error();
            const pack3::Packed& p = image->packed;
            ASSERT_FALSE(p.bend_extras.empty()) << what;
            auto frames = lib::trace_probe(*image, shape.end + 2);
            ASSERT_TRUE(frames) << what << ": " << frames.error();
            const auto first = pack3::first_frames(*frames);
            ASSERT_TRUE(first.count(shape.end)) << what;
            const std::size_t tick = first.at(shape.end);
            // The last frame that may move the line: the last one before the dot's step. An
            // event on that step is fetched on the frame whose counter is the gate lead; a
            // struck note's hard restart stops the effect there, so the line lands on the fetch
            // frame when the effect runs first, else on the frame before. Any other event there
            // (the next line's command, the stop after a portamento, `c_fxreset`) only takes
            // its fetch frame where the fetch replaces the effect, which matters when that
            // frame is the step's last.
            bool stop = false;
            for (const pack3::PlayerCommandRow& r : p.command_rows) stop |= r.handler == 20;
            const bool event = shape.line_after || stop;
            std::size_t last = tick - 1;
            if (shape.struck_at_end)
              last = tick - timing.gate_lead - (rules.effect_before_fetch ? 0 : 1);
            else if (event && !rules.effect_before_fetch && timing.gate_lead == 1)
              last = tick - 2;
            const double target = p.freq_lo[kNote + kUp] | p.freq_hi[kNote + kUp] << 8;
            auto off = [&](std::size_t f) { return std::abs(cents((*frames)[f].freq[0], target)); };
            EXPECT_LE(off(last), kLanding) << what << ": " << (*frames)[last].freq[0] << " for " << target;
            EXPECT_GT(off(last - 1), kLanding) << what << ": landed a frame early";
            for (std::size_t f = last; f < tick; ++f)
              EXPECT_LE(off(f), kLanding) << what << ": does not hold, frame " << f;
          }
}

}  // namespace
