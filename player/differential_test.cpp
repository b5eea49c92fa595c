// Random songs, built with the song model's own operations from fixed seeds: notes, ties, glides,
// gate-offs and gate-ons, slides, vibratos, tempo and volume commands, filter programs with mode
// rows, whole-player multispeed, resting voices and notes on instruments the song never set up.
// Each is packed: refused with a sentence, or accepted, when the preview's image and the compact
// export both assemble, the compact export writes frame for frame what the preview writes, and
// both write what the song's own notes say for gates and pitches.
#include "player/note_check_testing.h"
#include "player/song_run_testing.h"

#include <gtest/gtest.h>

#include "sidcore/pack3/idle_testing.h"
#include "sidcore/pack3/layout.h"
#include "sidcore/pack3/player_bind.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace player::testing {
namespace {

constexpr int kFrames = 600;

struct Dice {
  std::mt19937 g;
  explicit Dice(uint32_t seed) : g(seed) {}
  int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
  bool chance(double p) { return std::bernoulli_distribution(p)(g); }
};

// What the builder gave the song, for the failure messages.
struct Built {
  Song song;
  std::string what;
};

Built random_song(uint32_t seed) {
  Dice d(seed);
  Built b{Song::new_blank(), ""};
  Song& s = b.song;
  const auto say = [&](const std::string& t) { b.what += (b.what.empty() ? "" : ", ") + t; };
  s.params.origin = static_cast<uint8_t>(d.in(0, 5));
  s.params.speed = static_cast<uint8_t>(d.in(2, 8));
  say("origin " + std::to_string(s.params.origin) + ", speed " + std::to_string(s.params.speed));
  if (d.chance(0.2)) {
    s.params.multispeed_mode = 0;
    s.params.multispeed = static_cast<uint8_t>(d.in(2, 3));
    say("multispeed " + std::to_string(s.params.multispeed));
  } else if (d.chance(0.1)) {
    s.params.multispeed_mode = 1;
    s.params.voice_rates = {static_cast<uint8_t>(d.in(1, 2)), static_cast<uint8_t>(d.in(1, 2)), 1};
    say("Instruments multispeed");
  }
  s.speeds = {{0x00, static_cast<uint8_t>(d.in(4, 0x40))}, {0x01, static_cast<uint8_t>(d.in(0, 255))}};
  // instruments 0 .. n-1; some with a vibrato, one perhaps through a filter program
  const int instruments = d.in(1, 3);
  for (int i = 1; i < instruments; ++i) s.add_instrument();
  for (int i = 0; i < instruments; ++i) {
    s.instr_gt[static_cast<std::size_t>(i)] = static_cast<uint8_t>(d.in(0, 3));
    if (d.chance(0.4)) {
      const std::array<uint8_t, 3> vib{static_cast<uint8_t>(d.in(2, 8)), static_cast<uint8_t>(d.in(1, 40)),
                                       static_cast<uint8_t>(d.in(0, 6))};
      if (s.set_instr_vibrato(static_cast<std::size_t>(i), vib)) say("instrument " + std::to_string(i) + " vibrato");
    }
    if (d.chance(0.3)) {
      std::vector<CurveRow> rows{CurveSet{static_cast<uint16_t>(d.in(0x100, 0xE00))}};
      for (int r = d.in(0, 2); r > 0; --r)
        rows.push_back(CurveRamp{static_cast<int16_t>(d.in(-64, 64)), static_cast<uint8_t>(d.in(1, 30))});
      if (s.install_curve_rows(static_cast<std::size_t>(i), 2, rows, d.in(0, static_cast<int>(rows.size()) - 1))) {
        s.instruments[static_cast<std::size_t>(i)][15] |= 0x10;  // the pulse slot on
        say("instrument " + std::to_string(i) + " pulse");
      }
    }
    if (d.chance(0.3)) {
      std::vector<CurveRow> rows{CurveSet{static_cast<uint16_t>(d.in(0x100, 0xF00))}};
      const int ramps = d.in(1, 3);
      for (int r = 0; r < ramps; ++r)
        rows.push_back(CurveRamp{static_cast<int16_t>(d.in(-512, 512)), static_cast<uint8_t>(d.in(1, 40))});
      if (s.install_curve_rows(static_cast<std::size_t>(i), 3, rows, d.in(0, ramps))) {
        s.instruments[static_cast<std::size_t>(i)][15] |= 0x20;  // the filter slot on
        if (d.chance(0.5)) s.set_filter_control(static_cast<std::size_t>(i), 3, true);
        say("instrument " + std::to_string(i) + " filter");
      }
    }
  }
  const uint32_t len = d.chance(0.5) ? 16 : 32;
  for (uint8_t v = 0; v < 3; ++v) {
    if (d.chance(0.2)) {
      say("voice " + std::to_string(v) + " rests");
      continue;
    }
    std::vector<uint8_t> steps(len * STEP_BYTES, 0), cells(len * CMD_BYTES, 0);
    bool sounding = false;
    for (uint32_t k = 0; k < len; ++k) {
      uint8_t* st = &steps[k * STEP_BYTES];
      const int roll = d.in(0, 99);
      const uint8_t instr = d.chance(0.05) ? uint8_t(20) : static_cast<uint8_t>(d.in(0, instruments - 1));
      if (roll < 35 || (k == 0 && roll < 70)) {
        st[0] = static_cast<uint8_t>(d.in(25, 80)), st[2] = instr;
        sounding = true;
        if (d.chance(0.01)) st[1] |= static_cast<uint8_t>(d.in(1, 2) << 1);  // a late note
        if (d.chance(0.05)) st[3] = static_cast<uint8_t>(d.in(1, 15) << 4);   // an accent
      } else if (roll < 45 && sounding) {
        st[0] = static_cast<uint8_t>(d.in(25, 80)), st[1] = PatternStep::TIE, st[2] = instr;
      } else if (roll < 50 && sounding) {
        st[0] = static_cast<uint8_t>(d.in(25, 80)), st[1] = PatternStep::GLIDE, st[2] = instr;
        st[3] = static_cast<uint8_t>(d.in(1, 60));
        if (d.chance(0.3)) st[1] |= PatternStep::GLIDE_SPEED, st[3] = static_cast<uint8_t>(d.in(1, 2));
      } else if (roll < 55) {
        st[0] = PatternStep::NOTE_OFF;
      } else if (roll < 57) {
        st[1] = PatternStep::TIE;  // a gate-on without a new note
      }
      if (d.chance(0.12)) {
        std::array<uint8_t, 3> c{};
        switch (d.in(0, 8)) {
          case 6: c = {CMD_CTO, static_cast<uint8_t>(d.in(0, 255)), 0}; break;
          case 7: c = {CMD_SR, static_cast<uint8_t>(d.in(0, 255)), 0}; break;
          case 8: c = {CMD_FLT, static_cast<uint8_t>(d.in(0, 255)), static_cast<uint8_t>(d.in(0, 15))}; break;
          case 0: c = {CMD_TMP, static_cast<uint8_t>(d.in(2, 8)), 0}; break;
          case 1: c = {CMD_VOL, static_cast<uint8_t>(d.in(0, 15)), 0}; break;
          case 2: c = {CMD_FX, static_cast<uint8_t>(d.in(1, 2)), static_cast<uint8_t>(d.in(1, 2))}; break;
          case 3: c = {CMD_FX, 0, 0}; break;
          case 4: c = {CMD_VIB, static_cast<uint8_t>(d.in(2, 8)), static_cast<uint8_t>(d.in(1, 40))}; break;
          default: c = {CMD_AD, static_cast<uint8_t>(d.in(0, 255)), 0}; break;
        }
        if (s.command_valid(c[0], c[1], c[2])) std::copy(c.begin(), c.end(), cells.begin() + k * CMD_BYTES);
      }
    }
    s.add_clip(v, 0, steps, cells, static_cast<int8_t>(d.in(-2, 2)), "");
  }
  s.loop_b = len;
  return b;
}

// A refusal is one sentence: not empty, one line.
bool a_sentence(const std::string& e) { return !e.empty() && e.find('\n') == std::string::npos; }

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

TEST(PlayerDifferential, RandomSongsPlayWhatTheySayInThePreviewAndTheCompactExport) {
  int accepted = 0, refused = 0;
  std::map<std::string, int> refusals;
  std::set<std::string> reached;  // the switches the accepted songs bind to other than 0
  std::set<std::string> all_names;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const Built b = random_song(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + b.what);
    auto preview = song_image(b.song);
    pack3::export_::LayoutOptions compact;
    compact.compact = true;
    auto layout = pack3::export_::compact_layout(b.song, compact);
    if (!preview) {
      ++refused;
      const std::string& e = preview.error();  // counted by its words up to the first number
      ++refusals[e.substr(0, std::min(e.find_first_of("0123456789"), std::size_t{60}))];
      EXPECT_TRUE(a_sentence(preview.error())) << preview.error();
      EXPECT_FALSE(layout) << "the preview refuses (" << preview.error() << "), the export does not";
      continue;
    }
    ++accepted;
    ASSERT_TRUE(layout) << "the preview builds, the compact export does not: " << layout.error();
    for (const pack3::Packed* p : {&preview->packed, &layout->image.packed})
      for (const auto& defs : {pack3::axis_defs(*p, std::nullopt), pack3::flag_defs(*p)})
        for (const pack3::AxisDef& d : defs) {
          if (d.first.empty() || !std::isupper(static_cast<unsigned char>(d.first[0]))) continue;
          all_names.insert(d.first);
          if (d.second != "0") reached.insert(d.first);
        }
    const SongRun a = run_song(*preview, kFrames);
    const SongRun c = run_song(layout->image, kFrames);
    ASSERT_TRUE(a.error.empty()) << a.error;
    ASSERT_TRUE(c.error.empty()) << c.error;
    ASSERT_EQ(a.frames.size(), c.frames.size());
    // frame for frame (the preview's writes as the export hears them: no resting voice's 0s)
    const auto heard = pack3::testing::as_run_hears(a.frames, c.frames);
    const auto writes = [](const std::vector<cpu6502::RegWrite>& frame) {
      std::vector<std::pair<uint8_t, uint8_t>> out;
      for (const cpu6502::RegWrite& w : frame) out.push_back({w.reg, w.value});
      return out;
    };
    for (size_t f = 0; f < c.frames.size(); ++f)
      if (writes(c.frames[f]) != writes(heard[f])) {
        ADD_FAILURE() << "frame " << f << ": the compact export's writes differ from the preview's";
        break;
      }
    // the song's own notes: gates on their ticks, pitches, no other gate (call by call)
    const int calls = pack3::calls_per_frame(preview->packed);
    const SongRun a1 = run_song(*preview, kFrames * calls, 1), c1 = run_song(layout->image, kFrames * calls, 1);
    for (const SongRun* run : {&a1, &c1}) {
      const NoteCheck n = check_notes(b.song, *run, true);
      EXPECT_EQ(n.gate_missed, 0) << (run == &a1 ? "preview" : "export") << joined(n.gate_faults);
      EXPECT_EQ(n.extra_starts, 0) << (run == &a1 ? "preview" : "export") << joined(n.gate_faults);
      EXPECT_EQ(n.pitch_missed, 0) << (run == &a1 ? "preview" : "export") << joined(n.pitch_faults);
    }
  }
  std::printf("random songs: %d accepted, %d refused; %zu of the %zu switches the packer binds take a value other than 0\n",
              accepted, refused, reached.size(), all_names.size());
  for (const auto& [text, n] : refusals) std::printf("  %3d x %s\n", n, text.c_str());
  std::string never;
  for (const std::string& n : all_names)
    if (!reached.count(n)) never += " " + n;
  std::printf("  never other than 0:%s\n", never.c_str());
  EXPECT_GT(accepted, 200);
}

}  // namespace
}  // namespace player::testing
