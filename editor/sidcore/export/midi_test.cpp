#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sidcore/base/fixtures.h"
#include "sidcore/export/midi_clock.h"
#include "sidcore/export/midi_export.h"
#include "sidcore/export/midi_file.h"
#include "sidcore/export/midi_notes.h"

using namespace midifile;

namespace {

using morvane_testing::run_command;

std::filesystem::path temp_dir() {
  auto d = std::filesystem::temp_directory_path() /
           ("morvane_midi_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(d);
  return d;
}

// Writes the bytes through the real writer and reads them back with midicsv; a non-zero status
// fails, since midicsv ends abnormally on broken files.
std::string csv_of(const std::vector<uint8_t>& bytes) {
  const auto dir = temp_dir();
  const auto path = dir / "out.mid";
  auto w = write_midi_file(path, bytes);
  EXPECT_TRUE(w.has_value()) << (w ? "" : w.error());
  EXPECT_FALSE(std::filesystem::exists(dir / "out.mid.tmp"));
  int st = 0;
  std::string out = run_command("midicsv '" + path.string() + "' 2>&1", &st);
  EXPECT_EQ(st, 0) << out;
  // python3-mido (the Debian package, under the system's python) must read it too.
  static const bool have_mido = [] {
    int s = 0;
    run_command("/usr/bin/python3 -c 'import mido' 2>/dev/null", &s);
    return s == 0;
  }();
  if (have_mido) {
    const std::string m = run_command("/usr/bin/python3 -c 'import mido,sys; f=mido.MidiFile(sys.argv[1]); "
                              "print(f.type, f.ticks_per_beat, len(f.tracks))' '" +
                                  path.string() + "' 2>&1",
                              &st);
    EXPECT_EQ(st, 0) << m;
  } else if (morvane_testing::under_ci()) {
    ADD_FAILURE() << "python3-mido is missing (scripts/install-deps installs it)";
  }
  std::filesystem::remove_all(dir);
  return out;
}

bool has_line(const std::string& csv, const std::string& line) {
  return csv.find(line + "\n") != std::string::npos;
}

std::size_t count_of(const std::string& csv, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = csv.find(what); at != std::string::npos; at = csv.find(what, at + 1)) ++n;
  return n;
}

MidiSettings settings(uint8_t num, uint8_t den, uint8_t beat_ticks) {
  Params p;
  MidiExport m;
  m.time_sig = std::array<uint8_t, 2>{num, den};
  m.beat_ticks = beat_ticks;
  return resolve_settings(p, m);
}

// Evenly spaced call numbers: `per_tick` calls every tick, ticks 0..n-1.
std::vector<uint32_t> even_calls(uint32_t n, uint32_t per_tick) {
  std::vector<uint32_t> c(n);
  for (uint32_t i = 0; i < n; ++i) c[i] = i * per_tick;
  return c;
}

// The arpeggio pass's input: `notes` up to `end_tick`, rendered `arps` (0 as written, 1 note by
// note, 2 as chords).
ArpInput arp_input(const std::vector<ExportNote>& notes, uint32_t end_tick, uint8_t arps = 0) {
  ArpInput a;
  a.notes = &notes;
  a.end_tick = end_tick;
  a.arps = arps;
  return a;
}

// A whole export over given notes, as the file writer gets it.
struct Fixture {
  MidiSettings s;
  std::vector<uint32_t> calls;
  BeatClock clock;
  std::vector<ExportNote> notes;
  std::vector<SoundingNote> sounding;
  std::vector<PitchLine> lines;  // one per note, or empty
  TrackInput in;

  Fixture(MidiSettings st, uint32_t start, uint32_t end, uint32_t calls_per_tick) : s(st) {
    const uint32_t beats = beats_in_stretch(start, end, s.beat_ticks);
    calls = even_calls(start + beats * s.beat_ticks + 1, calls_per_tick);
    clock = *BeatClock::make(tick_time_table(calls, 1), start, s.beat_ticks, s.sub_tick);
    in.settings = &s;
    in.clock = &clock;
    in.calls = &calls;
    in.start_tick = start;
    in.end_tick = end;
    in.title = "Fallback";
  }
  std::vector<uint8_t> bytes() {
    in.notes = &notes;
    if (sounding.empty()) sounding = render_arpeggios(arp_input(notes, in.end_tick));
    in.sounding = &sounding;
    in.pitch_line = [this](const ExportNote& n) -> const PitchLine* {
      const std::size_t i = std::size_t(&n - notes.data());
      return i < lines.size() && !lines[i].points.empty() ? &lines[i] : nullptr;
    };
    auto r = midi_file_bytes(in);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? *r : std::vector<uint8_t>{};
  }
};

ExportNote note_at(uint8_t voice, unsigned instr, double start, double end, uint8_t note) {
  return {voice, instr, start, end, unsigned(start), note, uint8_t(note + 11)};
}

}  // namespace

TEST(MidiClock, DerivedValuesFromTheSettings) {
  struct Case {
    uint8_t den, bt;
    uint32_t w, m, division, beat_midi;
  } cases[] = {
      {4, 4, 16, 120, 480, 480},          // 4/4 at 4 ticks a beat
      {8, 3, 24, 120, 720, 360},          // 6/8 at 3 ticks a beat
      {1, 3, 3, 120, 90, 360},            // W x m must be a multiple of 4
      {128, 150, 19200, 6, 28800, 900},   // 7 gives 33,600, over 32,767
      {128, 255, 32640, 4, 32640, 1020},  // 7, 6, 5 fail
      {3, 4, 16, 120, 480, 480},          // not a power of two: 4
      {0, 4, 16, 120, 480, 480},          // 0: 4
      {4, 0, 4, 120, 120, 120},           // beat_ticks 0: 1
  };
  for (const Case& c : cases) {
    const MidiSettings s = settings(4, c.den, c.bt);
    EXPECT_EQ(s.whole_note, c.w) << int(c.den) << "/" << int(c.bt);
    EXPECT_EQ(s.sub_tick, c.m) << int(c.den) << "/" << int(c.bt);
    EXPECT_EQ(s.division, c.division) << int(c.den) << "/" << int(c.bt);
    EXPECT_EQ(s.beat_midi_ticks, c.beat_midi) << int(c.den) << "/" << int(c.bt);
  }
  for (uint32_t w = 1; w <= 16383; ++w) ASSERT_GE(sub_tick_factor(w), 8u) << w;
}

TEST(MidiClock, SettingsFallBackToTheSongAndCountBeats) {
  Params p;
  p.time_sig = {3, 8};
  p.beat_ticks = 6;
  p.multispeed = 4;
  const MidiSettings s = resolve_settings(p, MidiExport{});
  EXPECT_EQ(s.numerator, 3);
  EXPECT_EQ(s.denominator, 8);
  EXPECT_EQ(s.beat_ticks, 6u);
  EXPECT_EQ(calls_per_frame(p), 4u);
  p.multispeed_mode = 1;
  EXPECT_EQ(calls_per_frame(p), 1u);
  p.multispeed_mode = 0;
  p.multispeed = 0;
  EXPECT_EQ(calls_per_frame(p), 1u);
  EXPECT_EQ(beats_in_stretch(0, 10, 4), 3u);  // the tick table then reaches tick 12
  EXPECT_EQ(beats_in_stretch(8, 16, 4), 2u);
  EXPECT_EQ(beats_in_stretch(5, 5, 4), 0u);
}

TEST(MidiClock, UnevenTicksLandByTheTimeThatHasPassed) {
  // Two ticks a beat, swung 8 calls then 4: every beat lasts 12 calls.
  const std::vector<uint32_t> calls{0, 8, 12, 20, 24};
  auto clock = BeatClock::make(tick_time_table(calls, 1), 0, 2, 120);
  ASSERT_TRUE(clock.has_value());
  EXPECT_EQ(clock->midi_tick(0), 0u);
  EXPECT_EQ(clock->midi_tick(1), 160u);  // 240 x 8/12
  EXPECT_EQ(clock->midi_tick(2), 240u);
  EXPECT_EQ(clock->midi_tick(3), 400u);
  EXPECT_EQ(clock->midi_tick(0.5), 80u);  // half of tick 0's 8 calls
  EXPECT_EQ(clock->midi_tick(-3), 0u);
  const auto [t0, t1] = clock->beat_times(1);
  EXPECT_DOUBLE_EQ(t0, 12 * kFrameSeconds);
  EXPECT_DOUBLE_EQ(t1, 24 * kFrameSeconds);
  EXPECT_EQ(calls_in_tick(calls, 0), 8u);
  EXPECT_EQ(calls_in_tick(calls, 4), 1u);  // past the table
  EXPECT_EQ(calls_in_tick({5, 5}, 0), 1u);
  EXPECT_FALSE(BeatClock::make({0.0}, 0, 4, 120).has_value());
}

TEST(MidiNotes, StepsBecomeNotes) {
  std::vector<std::array<uint8_t, 4>> steps(16, {0, 0, 0, 0});
  steps[0] = {37, 7 << 1, 2, 0};  // note delay 7 frames on a 6-frame tick: 0.99 late
  steps[3] = {96, 0, 0, 0};       // gate off
  steps[4] = {40, 0x80, 3, 0};    // tie right after a gate off: no note
  steps[5] = {0, 0x80, 0, 0};     // gate on: restrikes the previous note
  steps[7] = {41, 0x81, 4, 0};    // tie with 0x80 and 0x01: a note, the previous instrument
  steps[9] = {96, 0, 0, 0};
  const auto calls = even_calls(17, 6);
  const auto n = voice_notes(1, steps, 12, calls, 1);
  ASSERT_EQ(n.size(), 3u);
  EXPECT_DOUBLE_EQ(n[0].start, 0.99);
  EXPECT_DOUBLE_EQ(n[0].end, 3.0);
  EXPECT_EQ(n[0].key, 48);
  EXPECT_EQ(n[0].instrument, 2u);
  EXPECT_EQ(n[1].note, 40);
  EXPECT_DOUBLE_EQ(n[1].start, 5.0);
  EXPECT_EQ(n[1].step_tick, 4u);
  EXPECT_EQ(n[1].instrument, 2u);  // a tie takes the previous instrument, not its own 3
  EXPECT_DOUBLE_EQ(n[1].end, 7.0);
  EXPECT_EQ(n[2].instrument, 2u);
  EXPECT_DOUBLE_EQ(n[2].end, 9.0);
  EXPECT_EQ(n[2].voice, 1);

  const auto cut = cut_to_stretch(n, 2, 8);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_DOUBLE_EQ(cut[0].start, 2.0);
  EXPECT_DOUBLE_EQ(cut[2].end, 8.0);
  EXPECT_EQ(cut_to_stretch(n, 9, 12).size(), 0u);
}

TEST(MidiArpeggio, ArpChangesFollowTheCommandsAndStruckNotes) {
  std::vector<std::array<uint8_t, 4>> steps(12, {0, 0, 0, 0});
  std::vector<std::array<uint8_t, 3>> cells(12, {0, 0, 0});
  cells[2] = {16, 5, 0};   // ARP lane 5
  steps[4] = {30, 0x80, 1, 0};  // a tie keeps it
  steps[6] = {30, 0, 1, 0};     // a struck note clears it
  cells[8] = {16, 5, 0};
  cells[10] = {16, 0, 0};  // ARP 0 ends it
  const auto ch = arp_changes(steps, cells, 12, false);
  ASSERT_EQ(ch.size(), 5u);
  EXPECT_EQ(ch[1].tick, 2u);
  EXPECT_TRUE(ch[1].active);
  EXPECT_EQ(ch[1].lane, 5);
  EXPECT_EQ(ch[2].tick, 6u);
  EXPECT_FALSE(ch[2].active);
  EXPECT_EQ(ch[2].lane, 5);  // the lane stays
  EXPECT_EQ(ch[3].tick, 8u);
  EXPECT_EQ(ch[4].tick, 10u);
  EXPECT_EQ(arp_changes(steps, cells, 12, true).size(), 3u);  // sticky: 2 on, 10 off
}

TEST(MidiArpeggio, OffsetsSegmentsAndKeys) {
  EXPECT_EQ(arpeggio_offsets({{0, false}, {12, false}, {0x74, false}, {127, false}, {7, true}}),
            (OffsetList{-12, 0, 12}));
  EXPECT_TRUE(arpeggio_offsets({{3, false}, {3, false}}).empty());  // one offset is no arpeggio
  EXPECT_EQ(offset_key(0, -11), 0);
  EXPECT_EQ(offset_key(0, -10), 1);
  EXPECT_EQ(offset_key(95, 40), 127);
  const auto m = frequency_note_map({0, 10, 20, 20}, {0, 1, 1, 1});
  EXPECT_EQ(m.at(276), 2);  // notes 2 and 3 share it: the lower
  const std::vector<ArpChange> ch{{0, false, 0}, {6, true, 3}};
  const auto seg = arp_segments(ch, 2.0, 10.0);
  ASSERT_EQ(seg.size(), 2u);
  EXPECT_FALSE(seg[0].active);
  EXPECT_DOUBLE_EQ(seg[1].start, 6.0);
  EXPECT_EQ(seg[1].lane, 3);
}

TEST(MidiArpeggio, ChordsSplitWhereTheArpChanges) {
  std::vector<ExportNote> notes{note_at(0, 1, 2, 10, 30)};
  ArpInput in = arp_input(notes, 12, 2);
  in.changes[0] = {{0, false, 0}, {6, true, 3}};
  in.segment_offsets = [](const ExportNote&, const ArpSegment& s) {
    return s.active ? OffsetList{0, 4, 7} : OffsetList{};
  };
  const auto out = render_arpeggios(in);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_DOUBLE_EQ(out[0].end, 6.0);
  EXPECT_EQ(out[0].key, 41);
  EXPECT_EQ(out[1].key, 41);
  EXPECT_EQ(out[2].key, 45);
  EXPECT_EQ(out[3].key, 48);
  EXPECT_DOUBLE_EQ(out[3].start, 6.0);
  EXPECT_DOUBLE_EQ(out[3].end, 10.0);
  in.arps = 0;
  EXPECT_EQ(render_arpeggios(in).size(), 1u);
}

TEST(MidiArpeggio, NoteByNoteFollowsTheFramesIntoTheRelease) {
  std::vector<ExportNote> notes{note_at(0, 1, 0, 2, 30)};
  const std::map<uint16_t, uint8_t> fmap{{1000, 30}, {1200, 34}};
  std::vector<ExportFrame> fr;
  const uint16_t freqs[] = {1000, 1200, 1200, 999, 1000, 1200, 1000, 1000};
  const uint8_t levels[] = {200, 200, 200, 200, 200, 100, 0, 0};
  for (int j = 0; j < 8; ++j) fr.push_back({uint32_t(j / 2), j / 2.0, {freqs[j], 0, 0}, {levels[j], 0, 0}});
  ArpInput in = arp_input(notes, 4, 1);
  in.frames = &fr;
  in.freq_notes = &fmap;
  in.segment_offsets = [](const ExportNote&, const ArpSegment&) { return OffsetList{0, 4}; };
  const auto out = render_arpeggios(in);
  // Steps at frames 0 (d 0), 1 (d 4), 4 (release, level 200 of 200), 5 (100 of 200); frame 6 is
  // at level 0 and the walk ends; the last step lasts until the level reaches 0 at position 3.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].key, 41);
  EXPECT_EQ(out[1].key, 45);
  EXPECT_DOUBLE_EQ(out[1].end, 2.0);
  EXPECT_EQ(out[2].velocity, 100);
  EXPECT_EQ(out[3].velocity, 50);
  EXPECT_DOUBLE_EQ(out[3].start, 2.5);
  EXPECT_DOUBLE_EQ(out[3].end, 3.0);
}

TEST(MidiFile, ConductorAndNotesAsMidicsvReadsThem) {
  MORVANE_NEED_TOOL("midicsv");
  Fixture f(settings(4, 4, 4), 0, 16, 6);  // 6 frames a tick, one call a frame
  f.notes = {note_at(0, 10, 0, 4, 49)};
  const std::string csv = csv_of(f.bytes());
  EXPECT_TRUE(has_line(csv, "0, 0, Header, 1, 2, 480")) << csv;
  EXPECT_TRUE(has_line(csv, "1, 0, Title_t, \"Fallback\"")) << csv;
  EXPECT_TRUE(has_line(csv, "1, 0, Time_signature, 4, 2, 24, 8")) << csv;
  EXPECT_TRUE(has_line(csv, "1, 0, Tempo, 478807")) << csv;
  EXPECT_EQ(count_of(csv, "Tempo"), 1u) << csv;
  EXPECT_TRUE(has_line(csv, "1, 1920, End_track")) << csv;
  EXPECT_TRUE(has_line(csv, "2, 0, Title_t, \"Instrument 0A\"")) << csv;
  EXPECT_TRUE(has_line(csv, "2, 0, Program_c, 0, 0")) << csv;
  EXPECT_TRUE(has_line(csv, "2, 0, Note_on_c, 0, 60, 100")) << csv;  // key = note + 11
  EXPECT_TRUE(has_line(csv, "2, 480, Note_off_c, 0, 60, 64")) << csv;
  EXPECT_EQ(count_of(csv, "Control_c"), 0u) << csv;
}

TEST(MidiFile, OtherMetersAndDivisions) {
  MORVANE_NEED_TOOL("midicsv");
  struct Case {
    uint8_t num, den, bt;
    std::string header, sig;
  } cases[] = {
      {6, 8, 3, "0, 0, Header, 1, 1, 720", "1, 0, Time_signature, 6, 3, 12, 8"},
      {3, 1, 3, "0, 0, Header, 1, 1, 90", "1, 0, Time_signature, 3, 0, 96, 8"},
      {4, 128, 150, "0, 0, Header, 1, 1, 28800", "1, 0, Time_signature, 4, 7, 1, 8"},
      {4, 128, 255, "0, 0, Header, 1, 1, 32640", "1, 0, Time_signature, 4, 7, 1, 8"},
      {0, 4, 4, "0, 0, Header, 1, 1, 480", "1, 0, Time_signature, 1, 2, 24, 8"},
  };
  for (const Case& c : cases) {
    Fixture f(settings(c.num, c.den, c.bt), 0, c.bt * 2, 6);
    const std::string csv = csv_of(f.bytes());
    EXPECT_TRUE(has_line(csv, c.header)) << csv;
    EXPECT_TRUE(has_line(csv, c.sig)) << csv;
  }
}

TEST(MidiFile, TempoChangesFromTheFirstBeatThatLastsDifferently) {
  MORVANE_NEED_TOOL("midicsv");
  Fixture f(settings(4, 4, 4), 0, 12, 6);
  // Beat 1's ticks last 12 calls each: 48 calls a beat from tick 4.
  f.calls = {0, 6, 12, 18, 24, 36, 48, 60, 72, 78, 84, 90, 96};
  f.clock = *BeatClock::make(tick_time_table(f.calls, 1), 0, 4, 120);
  const std::string csv = csv_of(f.bytes());
  EXPECT_TRUE(has_line(csv, "1, 0, Tempo, 478807")) << csv;
  EXPECT_TRUE(has_line(csv, "1, 480, Tempo, 957614")) << csv;
  EXPECT_TRUE(has_line(csv, "1, 960, Tempo, 478807")) << csv;
}

TEST(MidiFile, BendRangeFollowsTheLargestBend) {
  MORVANE_NEED_TOOL("midicsv");
  // The line rises from 0 at tick 0 to the bend at tick 1 and holds; it is sampled once a player
  // call (6 in a tick, 20 MIDI ticks apart) until its last change at tick 1 (MIDI tick 120).
  struct Case {
    float bend;
    int range;
    std::vector<std::string> lines;
    std::size_t bends;
  } cases[] = {
      {2.005f, 2, {"2, 120, Pitch_bend_c, 0, 16383"}, 6},  // 2.005 of 2 is past the top
      {2.02f, 3, {"2, 20, Pitch_bend_c, 0, 9111", "2, 120, Pitch_bend_c, 0, 13708"}, 6},
      // 50 semitones at 5/6 of the tick already stop at the range's end; the held end adds none.
      {60.0f, 48, {"2, 20, Pitch_bend_c, 0, 9899", "2, 100, Pitch_bend_c, 0, 16383"}, 5},
      {-60.0f, 48, {"2, 20, Pitch_bend_c, 0, 6485", "2, 100, Pitch_bend_c, 0, 0"}, 5},
  };
  for (const Case& c : cases) {
    Fixture f(settings(4, 4, 4), 0, 8, 6);
    f.notes = {note_at(0, 1, 0, 8, 49)};
    f.lines = {PitchLine{8.0, {{0.0, 0.0f}, {1.0, c.bend}}}};
    const std::string csv = csv_of(f.bytes());
    std::vector<std::string> want = c.lines;
    if (c.range == 2) {
      EXPECT_EQ(count_of(csv, "Control_c"), 0u) << csv;
    } else {
      const std::vector<std::string> ctl{"2, 0, Control_c, 0, 101, 0", "2, 0, Control_c, 0, 100, 0",
                                         "2, 0, Control_c, 0, 6, " + std::to_string(c.range),
                                         "2, 0, Control_c, 0, 38, 0",
                                         "2, 0, Control_c, 0, 101, 127",
                                         "2, 0, Control_c, 0, 100, 127"};
      want.insert(want.end(), ctl.begin(), ctl.end());
    }
    for (const std::string& l : want) EXPECT_TRUE(has_line(csv, l)) << l << "\n" << csv;
    EXPECT_EQ(count_of(csv, "Pitch_bend_c"), c.bends) << csv;  // none once the value holds
  }
}

TEST(MidiFile, SharedKeysAndChannels) {
  MORVANE_NEED_TOOL("midicsv");
  Fixture f(settings(4, 4, 4), 0, 16, 6);
  f.notes = {note_at(0, 1, 0, 8, 49), note_at(1, 1, 2, 12, 49), note_at(2, 1, 2, 4, 49)};
  std::string csv = csv_of(f.bytes());
  // The second strike at tick 2 re-strikes the key once; the third note at the same tick adds no
  // Note On; the key is released when the last of them ends (tick 12 = 1440).
  EXPECT_EQ(count_of(csv, "Note_on_c"), 2u) << csv;
  EXPECT_TRUE(has_line(csv, "2, 240, Note_off_c, 0, 60, 64")) << csv;
  EXPECT_TRUE(has_line(csv, "2, 240, Note_on_c, 0, 60, 100")) << csv;
  EXPECT_TRUE(has_line(csv, "2, 1440, Note_off_c, 0, 60, 64")) << csv;
  EXPECT_EQ(count_of(csv, "Note_off_c"), 2u) << csv;

  // 16 instruments: channels 0-8 and 10-15, then channel 0 again.
  Fixture g(settings(4, 4, 4), 0, 4, 6);
  for (unsigned i = 0; i < 16; ++i) g.notes.push_back(note_at(0, i, 0, 4, 49));
  csv = csv_of(g.bytes());
  EXPECT_TRUE(has_line(csv, "0, 0, Header, 1, 17, 480")) << csv;
  EXPECT_TRUE(has_line(csv, "10, 0, Program_c, 8, 0")) << csv;
  EXPECT_TRUE(has_line(csv, "11, 0, Program_c, 10, 0")) << csv;
  EXPECT_TRUE(has_line(csv, "16, 0, Program_c, 15, 0")) << csv;
  EXPECT_TRUE(has_line(csv, "17, 0, Program_c, 0, 0")) << csv;
  EXPECT_EQ(count_of(csv, "Program_c, 9,"), 0u) << csv;
}

TEST(MidiFile, NamesAndLimits) {
  EXPECT_EQ(track_names({0, 10, 300}, {"Bass", "", "", "", "", "", "", "", "", "", ""}),
            (std::vector<std::string>{"Bass", "Instrument 0A", "Instrument 12C"}));
  EXPECT_EQ(melodic_channels().size(), 15u);
  EXPECT_EQ(vlq(0), (std::vector<uint8_t>{0}));
  EXPECT_EQ(vlq(0x80), (std::vector<uint8_t>{0x81, 0x00}));
  EXPECT_EQ(vlq(0x0FFFFFFF), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F}));
  // A pause no reader can read is refused with a sentence.
  auto t = track_from_events({{0x10000000, {0x90, 60, 100}}}, 0);
  ASSERT_FALSE(t.has_value());
  EXPECT_NE(t.error().find("268,435,455"), std::string::npos);
  EXPECT_FALSE(track_from_events({}, 0x10000000).has_value());
  ASSERT_TRUE(track_from_events({{0x0FFFFFFF, {0x90, 60, 100}}}, 0).has_value());
  // Equal ticks keep their order; End of Track at the later of the last event and the end.
  auto ok = track_from_events({{5, {1}}, {2, {2}}, {5, {3}}}, 3);
  ASSERT_TRUE(ok.has_value());
  ASSERT_EQ(ok->size(), 4u);
  EXPECT_EQ((*ok)[0].bytes[0], 2);
  EXPECT_EQ((*ok)[1].delta, 3u);
  EXPECT_EQ((*ok)[2].bytes[0], 3);
  EXPECT_EQ((*ok)[3].delta, 0u);
}

TEST(MidiFile, WritesThroughATemporaryName) {
  const auto dir = temp_dir();
  const auto path = dir / "song.mid";
  { std::ofstream(path) << "old"; }
  ASSERT_TRUE(write_midi_file(path, {'M', 'T', 'h', 'd'}).has_value());
  EXPECT_EQ(std::filesystem::file_size(path), 4u);
  EXPECT_FALSE(std::filesystem::exists(dir / "song.mid.tmp"));
  EXPECT_FALSE(write_midi_file(dir / "no" / "such.mid", {1}).has_value());
  std::filesystem::remove_all(dir);
}

TEST(MidiExport, FromVoiceStepsToTheFile) {
  MORVANE_NEED_TOOL("midicsv");
  MidiExportInput in;
  in.params.time_sig = {4, 4};
  in.params.beat_ticks = 4;
  in.midi.arps = 2;
  in.start_tick = 0;
  in.end_tick = 8;
  in.fallback_name = "Song";
  in.instrument_names = {"", "Lead"};
  in.arp_lane_in_effect = true;
  in.voices[0].steps.assign(8, {0, 0, 0, 0});
  in.voices[0].cells.assign(8, {0, 0, 0});
  in.voices[0].steps[0] = {49, 0, 1, 0};
  in.voices[0].cells[4] = {16, 2, 0};  // ARP halfway: the note splits into a chord
  in.voices[0].steps[6] = {96, 0, 0, 0};
  in.calls = even_calls(9, 6);
  in.segment_offsets = [](const ExportNote&, const ArpSegment& s) {
    return s.active ? OffsetList{0, 12} : OffsetList{};
  };
  auto bytes = export_midi(in);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  const std::string csv = csv_of(*bytes);
  EXPECT_TRUE(has_line(csv, "1, 0, Title_t, \"Song\"")) << csv;
  EXPECT_TRUE(has_line(csv, "2, 0, Title_t, \"Lead\"")) << csv;
  EXPECT_TRUE(has_line(csv, "2, 0, Note_on_c, 0, 60, 100")) << csv;
  EXPECT_TRUE(has_line(csv, "2, 480, Note_off_c, 0, 60, 64")) << csv;
  EXPECT_TRUE(has_line(csv, "2, 480, Note_on_c, 0, 60, 100")) << csv;
  EXPECT_TRUE(has_line(csv, "2, 480, Note_on_c, 0, 72, 100")) << csv;
  EXPECT_TRUE(has_line(csv, "2, 720, Note_off_c, 0, 72, 64")) << csv;

  MidiExportInput bad = in;
  bad.end_tick = 0;
  EXPECT_EQ(export_midi(bad).error(), "the song has no steps to export");
  bad = in;
  bad.calls.resize(8);  // one short of start + beats x ticks a beat + 1
  EXPECT_FALSE(export_midi(bad).has_value());
  bad = in;
  bad.midi.arps = 1;
  EXPECT_EQ(export_midi(bad).error(), "the player has no frequency to read");
}
