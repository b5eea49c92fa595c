// The MIDI export end to end: small songs written into the default song, packed, played on the
// real player for their timing and slides, and the files read back by midicsv and python3-mido.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "sidcore/base/fixtures.h"
#include "sidcore/base/temp_dir.h"
#include "sidcore/export/midi_file.h"
#include "sidcore/render/analysis/analysis_testing.h"
#include "sidcore/render/analysis/midi_song.h"
#include "sidcore/render/export_plan.h"
#include "sidcore/render/render.h"
#include "sidcore/render/retime.h"
#include "sidcore/tables/freq.h"

namespace midifile {
namespace {

namespace fs = std::filesystem;

using morvane_testing::run_command;

#define NEED_TOOLS()                                                                         \
  do {                                                                                       \
    int st_ = 0;                                                                             \
    run_command("command -v midicsv >/dev/null && /usr/bin/python3 -c 'import mido' 2>/dev/null", &st_); \
    if (st_ != 0) {                                                                          \
      if (morvane_testing::under_ci()) FAIL() << "midicsv or python3-mido is missing (scripts/install-deps)";    \
      GTEST_SKIP() << "midicsv or python3-mido is not installed";                            \
    }                                                                                        \
  } while (0)

struct Read {
  std::string csv;   // midicsv's text
  std::string mido;  // one line a message as python3-mido reads it
};

// Writes the file through a temporary name and reads it back with both tools; any non-zero
// status fails (midicsv ends abnormally on a broken file).
Read read_back(const std::vector<uint8_t>& bytes) {
  const fs::path dir = morvane_testing::make_temp_dir("morvane_midisong_");
  const fs::path path = dir / "song.mid";
  auto w = write_midi_file(path, bytes);
  EXPECT_TRUE(w) << (w ? "" : w.error());
  EXPECT_FALSE(fs::exists(dir / "song.mid.tmp"));
  Read r;
  int st = 0;
  r.csv = run_command("midicsv '" + path.string() + "' 2>&1", &st);
  EXPECT_EQ(st, 0) << r.csv;
  r.mido = run_command(
      "/usr/bin/python3 -c 'import mido,sys\nf=mido.MidiFile(sys.argv[1])\n"
      "print(\"type\", f.type, \"division\", f.ticks_per_beat, \"tracks\", len(f.tracks))\n"
      "[print(i, m) for i,t in enumerate(f.tracks) for m in t]\nprint(\"length\", \"%.6f\" % f.length)' '" +
          path.string() + "' 2>&1",
      &st);
  EXPECT_EQ(st, 0) << r.mido;
  fs::remove_all(dir);
  return r;
}

bool has(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
// The lines of one track of midicsv's text holding `what`.
std::vector<std::string> lines_of(const std::string& csv, int track, const std::string& what) {
  std::vector<std::string> out;
  std::istringstream in(csv);
  const std::string head = std::to_string(track) + ", ";
  for (std::string l; std::getline(in, l);)
    if (l.rfind(head, 0) == 0 && l.find(what) != std::string::npos) out.push_back(l);
  return out;
}

using analysis_testing::audio_seconds;
using analysis_testing::base_song;
using analysis_testing::put_cmd;
using analysis_testing::put_step;

MidiExport meter(uint8_t num, uint8_t den, uint8_t beat_ticks, uint8_t arps = 0) {
  MidiExport m;
  m.time_sig = std::array<uint8_t, 2>{num, den};
  m.beat_ticks = beat_ticks;
  m.arps = arps;
  return m;
}
std::vector<uint8_t> must(morvane::Result<std::vector<uint8_t>> r) {
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? std::move(*r) : std::vector<uint8_t>{};
}

// Speed 6 at one call a frame: a tick is 6 frames of 19,656 cycles at 985,248.6111 Hz.
constexpr double kFrame = 19'656 / 985'248.6111111111;
long tempo_of(double frames_a_beat, int denominator) {
  return std::lround(frames_a_beat * kFrame * 1e6 * denominator * 0.25);
}

TEST(MidiSongExport, MeterTempoAndKeysOfAPlainSong) {
  NEED_TOOLS();
  Song s = base_song();
  put_step(s, 0, 0, {49, 0, 0, 0});  // C-4: key 60
  put_step(s, 0, 8, {96, 0, 0, 0});
  put_step(s, 1, 8, {37, 0, 0, 0});  // C-3 on voice 2: key 48
  const Read r = read_back(must(export_midi(s, 0, 16, "Fallback", meter(4, 4, 4))));
  EXPECT_TRUE(has(r.csv, "0, 0, Header, 1, 2, 480")) << r.csv;
  EXPECT_TRUE(has(r.csv, "1, 0, Title_t, \"Fallback\"")) << r.csv;
  EXPECT_TRUE(has(r.csv, "1, 0, Time_signature, 4, 2, 24, 8")) << r.csv;
  // 24 frames a beat: 478,807 microseconds, once for the whole file.
  EXPECT_EQ(tempo_of(24, 4), 478'807);
  EXPECT_TRUE(has(r.csv, "1, 0, Tempo, 478807")) << r.csv;
  EXPECT_EQ(count(r.csv, "Tempo,"), 1u) << r.csv;
  EXPECT_TRUE(has(r.csv, "2, 0, Title_t, \"Instrument 00\"")) << r.csv;
  EXPECT_TRUE(has(r.csv, "2, 0, Program_c, 0, 0")) << r.csv;
  EXPECT_TRUE(has(r.csv, "2, 0, Note_on_c, 0, 60, 100")) << r.csv;
  EXPECT_TRUE(has(r.csv, "2, 960, Note_off_c, 0, 60, 64")) << r.csv;
  EXPECT_TRUE(has(r.csv, "2, 960, Note_on_c, 0, 48, 100")) << r.csv;
  EXPECT_TRUE(has(r.csv, "2, 1920, Note_off_c, 0, 48, 64")) << r.csv;
  EXPECT_TRUE(has(r.mido, "type 1 division 480 tracks 2")) << r.mido;
  EXPECT_TRUE(has(r.mido, "0 MetaMessage('set_tempo', tempo=478807, time=0)")) << r.mido;
  EXPECT_TRUE(has(r.mido, "1 note_on channel=0 note=60 velocity=100 time=0")) << r.mido;

  // The song's title names the conductor track; a stretch from tick 4 cuts the first note there.
  s.export_.title = "Tune";
  const Read cut = read_back(must(export_midi(s, 4, 16, "Fallback", meter(4, 4, 4))));
  EXPECT_TRUE(has(cut.csv, "1, 0, Title_t, \"Tune\"")) << cut.csv;
  EXPECT_TRUE(has(cut.csv, "2, 0, Note_on_c, 0, 60, 100")) << cut.csv;
  EXPECT_TRUE(has(cut.csv, "2, 480, Note_off_c, 0, 60, 64")) << cut.csv;

  EXPECT_EQ(export_midi(s, 8, 8, "x", {}).error(), "the song has no steps to export");
}

TEST(MidiSongExport, OtherMetersSetTheDivisionSignatureAndTempo) {
  NEED_TOOLS();
  Song s = base_song();
  put_step(s, 0, 0, {49, 0, 0, 0});
  struct Case {
    MidiExport m;
    std::string header, signature;
    long tempo;
  };
  const Case cases[] = {
      {meter(6, 8, 3), "0, 0, Header, 1, 2, 720", "1, 0, Time_signature, 6, 3, 12, 8", tempo_of(18, 8)},
      {meter(3, 1, 3), "0, 0, Header, 1, 2, 90", "1, 0, Time_signature, 3, 0, 96, 8", tempo_of(18, 1)},
      {meter(4, 3, 4), "0, 0, Header, 1, 2, 480", "1, 0, Time_signature, 4, 2, 24, 8", tempo_of(24, 4)},
  };
  for (const Case& c : cases) {
    const Read r = read_back(must(export_midi(s, 0, 16, "Song", c.m)));
    EXPECT_TRUE(has(r.csv, c.header)) << r.csv;
    EXPECT_TRUE(has(r.csv, c.signature)) << r.csv;
    EXPECT_TRUE(has(r.csv, "1, 0, Tempo, " + std::to_string(c.tempo))) << r.csv;
  }
}

// The seconds mido gives the whole file.
double mido_length(const std::string& mido) {
  const auto at = mido.rfind("length ");
  return at == std::string::npos ? -1 : std::stod(mido.substr(at + 7));
}

// Under the Instruments multispeed the extra calls step the instruments' lanes and no tick, so
// the song keeps its one-call tempo; the whole player at 2x steps twice a frame and plays twice
// as fast. The file's tempo, its length and where its notes fall follow the song's beat, as the
// audio export and the song's BPM have it.
TEST(MidiSongExport, MultispeedKeepsTheSongsTempo) {
  NEED_TOOLS();
  struct Case {
    const char* name;
    uint8_t mode, multispeed;
    std::array<uint8_t, 3> rates;
    double frames_a_beat;  // speed 6, 4 ticks a beat
  };
  const Case cases[] = {
      {"one call", 0, 1, {1, 1, 1}, 24},
      {"whole player 2x", 0, 2, {1, 1, 1}, 12},
      {"instruments at 2, 2, 2", 1, 1, {2, 2, 2}, 24},
      {"instruments at 2, 3, 1", 1, 1, {2, 3, 1}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Song s = base_song();
    s.params.multispeed_mode = c.mode;
    s.params.multispeed = c.multispeed;
    s.params.voice_rates = c.rates;
    put_step(s, 0, 0, {49, 0, 0, 0});
    put_step(s, 0, 8, {96, 0, 0, 0});
    put_step(s, 1, 8, {37, 0, 0, 0});
    const Read r = read_back(must(export_midi(s, 0, 16, "Song", meter(4, 4, 4))));
    const long tempo = tempo_of(c.frames_a_beat, 4);
    EXPECT_TRUE(has(r.csv, "1, 0, Tempo, " + std::to_string(tempo))) << r.csv;
    EXPECT_EQ(count(r.csv, "Tempo,"), 1u) << r.csv;
    // Two beats a note: the second note starts at MIDI tick 960.
    EXPECT_TRUE(has(r.csv, "2, 960, Note_on_c, 0, 48, 100")) << r.csv;
    const double seconds = 4 * tempo / 1e6;
    EXPECT_NEAR(mido_length(r.mido), seconds, 1e-4) << r.mido;
    EXPECT_NEAR(audio_seconds(s, 0, 16), seconds, kFrame) << r.mido;
    auto bpm = render::song_bpm(s, 0, 16);
    ASSERT_TRUE(bpm) << bpm.error();
    EXPECT_NEAR(60e6 / double(tempo), *bpm, 0.01);
  }
}

// A bend dot five semitones up: the note's pitch line climbs there, and the track sets its bend
// range to 5 with the six controller changes before any note.
TEST(MidiSongExport, ABendSetsTheRangeItNeeds) {
  NEED_TOOLS();
  Song s = base_song();
  put_step(s, 0, 0, {49, 0, 0, 0});
  put_cmd(s, 0, 4, {CMD_BND, 5, 0});
  put_step(s, 0, 8, {96, 0, 0, 0});
  const Read r = read_back(must(export_midi(s, 0, 16, "Song", meter(4, 4, 4))));
  const auto cc = lines_of(r.csv, 2, "Control_c");
  ASSERT_EQ(cc.size(), 6u) << r.csv;
  EXPECT_EQ(cc[0], "2, 0, Control_c, 0, 101, 0");
  EXPECT_EQ(cc[1], "2, 0, Control_c, 0, 100, 0");
  EXPECT_EQ(cc[2], "2, 0, Control_c, 0, 6, 5");
  EXPECT_EQ(cc[3], "2, 0, Control_c, 0, 38, 0");
  EXPECT_EQ(cc[4], "2, 0, Control_c, 0, 101, 127");
  EXPECT_EQ(cc[5], "2, 0, Control_c, 0, 100, 127");
  // The bends rise to the top of the range (5 of 5 semitones: 16383) and stay within the note.
  const auto bends = lines_of(r.csv, 2, "Pitch_bend_c");
  ASSERT_FALSE(bends.empty()) << r.csv;
  long last = 8192;
  for (const std::string& b : bends) {
    const long v = std::stol(b.substr(b.rfind(' ') + 1));
    EXPECT_GE(v, last) << b;
    EXPECT_LT(std::stol(b.substr(b.find(", ") + 2)), 960) << b;
    last = v;
  }
  EXPECT_EQ(last, 16383) << r.csv;
  EXPECT_TRUE(has(r.mido, "1 control_change channel=0 control=6 value=5 time=0")) << r.mido;
}

TEST(MidiSongExport, PitchLaneArpeggioAsWrittenAsChordsAndNoteByNote) {
  NEED_TOOLS();
  Song s = base_song();
  // Instrument 0's pitch lane loops over 0 and +12, Pitch accumulates off.
  const uint16_t lane = s.instr_lanes[0][uint8_t(LaneSlot::pitch)];
  ASSERT_GT(lane, 0);
  s.lanes[lane].data = {0x80, 0x8C};
  s.lanes[lane].len = 2;
  s.lanes[lane].start = 0;
  s.lanes[lane].repeat = 0;
  s.lanes[lane].end = 1;
  s.instruments[0][3] |= 1;
  EXPECT_EQ(pitch_lane_arpeggio(s, 0), (OffsetList{0, 12}));
  put_step(s, 0, 0, {49, 0, 0, 0});
  put_step(s, 0, 4, {96, 0, 0, 0});

  const Read plain = read_back(must(export_midi(s, 0, 8, "Song", meter(4, 4, 4, 0))));
  EXPECT_EQ(lines_of(plain.csv, 2, "Note_on_c").size(), 1u) << plain.csv;
  EXPECT_TRUE(has(plain.csv, "2, 0, Note_on_c, 0, 60, 100")) << plain.csv;

  const Read chords = read_back(must(export_midi(s, 0, 8, "Song", meter(4, 4, 4, 2))));
  EXPECT_TRUE(has(chords.csv, "2, 0, Note_on_c, 0, 60, 100")) << chords.csv;
  EXPECT_TRUE(has(chords.csv, "2, 0, Note_on_c, 0, 72, 100")) << chords.csv;
  EXPECT_TRUE(has(chords.csv, "2, 480, Note_off_c, 0, 60, 64")) << chords.csv;
  EXPECT_TRUE(has(chords.csv, "2, 480, Note_off_c, 0, 72, 64")) << chords.csv;

  // Note by note: every note is one of the arpeggio's two keys, struck where a frame starts.
  const Read steps = read_back(must(export_midi(s, 0, 8, "Song", meter(4, 4, 4, 1))));
  const auto ons = lines_of(steps.csv, 2, "Note_on_c");
  ASSERT_FALSE(ons.empty()) << steps.csv;
  // The first strike has the note's velocity; later ones follow the voice's envelope.
  EXPECT_TRUE(ons.front().ends_with(", 100")) << ons.front();
  bool low = false, high = false;
  for (const std::string& on : ons) {
    low |= on.find(", 60, ") != std::string::npos;
    high |= on.find(", 72, ") != std::string::npos;
    EXPECT_TRUE(on.find(", 60, ") != std::string::npos || on.find(", 72, ") != std::string::npos) << on;
    EXPECT_EQ(std::stol(on.substr(on.find(", ") + 2)) % 20, 0) << on;  // 120 MIDI ticks a tick of 6 frames
  }
  EXPECT_TRUE(low && high) << steps.csv;  // the player walks the pitch lane: both keys sound
}

TEST(MidiSongExport, ArpeggioLanesThatCountAndThoseThatDoNot) {
  Song s = base_song();
  const uint16_t pitch = s.instr_lanes[0][uint8_t(LaneSlot::pitch)];
  s.lanes[pitch].data = {0x80, 0x84, 0x87};
  s.lanes[pitch].end = 2;
  // Pitch accumulates on (bit 0 of record byte 3 clear): no arpeggio.
  s.instruments[0][3] &= uint8_t(~1u);
  EXPECT_TRUE(pitch_lane_arpeggio(s, 0).empty());
  s.instruments[0][3] |= 1;
  EXPECT_EQ(pitch_lane_arpeggio(s, 0), (OffsetList{0, 4, 7}));
  EXPECT_TRUE(pitch_lane_arpeggio(s, 64).empty());
  s.instr_lanes[0][uint8_t(LaneSlot::pitch)] = uint16_t(s.lanes.size());  // not in the pool
  EXPECT_TRUE(pitch_lane_arpeggio(s, 0).empty());

  // A lane's arpeggio runs from its repeat row to its end row; fixed rows and 127 are left out.
  Lane arp;
  arp.data = {0x05, 0x00, 0x03, 0x7F, 0x07};
  arp.start = 0;
  arp.repeat = 1;
  arp.end = 4;
  arp.fixed = {0, 0, 0, 0, 1};
  s.lanes.push_back(arp);
  const std::size_t n = s.lanes.size() - 1;
  EXPECT_EQ(lane_arpeggio(s, n), (OffsetList{0, 3}));
  s.lanes[n].end = 5;  // past the rows
  EXPECT_TRUE(lane_arpeggio(s, n).empty());
  s.lanes[n].end = 0;  // before its repeat row
  EXPECT_TRUE(lane_arpeggio(s, n).empty());
  s.lanes[n].end = 4;
  s.lanes[n].rows.push_back(CurveRow{});  // a curve
  EXPECT_TRUE(lane_arpeggio(s, n).empty());
  EXPECT_TRUE(lane_arpeggio(s, n + 1).empty());
}

}  // namespace
}  // namespace midifile
