// The MIDI export of real songs: the GoatTracker fixture songs imported, exported in the three
// arpeggio modes through the live player, and the files read back by midicsv and python3-mido;
// a SID-Wizard song at 2x timed against its BPM and its audio render.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "sidcore/base/fixtures.h"
#include "sidcore/base/temp_dir.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/render/analysis/analysis_testing.h"
#include "sidcore/render/analysis/midi_song.h"
#include "sidcore/render/export_plan.h"
#include "sidcore/render/render.h"
#include "sidcore/render/retime.h"

namespace {

namespace fs = std::filesystem;

using morvane_testing::run_command;

// The Note_on lines' keys, and the number of tracks midicsv's header gives.
struct Csv {
  std::multiset<int> keys;
  int tracks = 0;
};
Csv parse(const std::string& csv) {
  Csv c;
  std::istringstream in(csv);
  for (std::string l; std::getline(in, l);) {
    if (l.find(", Header, ") != std::string::npos) c.tracks = std::stoi(l.substr(l.find("Header, ") + 11));
    const auto at = l.find(", Note_on_c, ");
    if (at == std::string::npos) continue;
    std::istringstream f(l.substr(at + 13));
    int channel = 0, key = 0;
    char comma = 0;
    f >> channel >> comma >> key;
    c.keys.insert(key);
  }
  return c;
}

// A fixture song as its import gives it; none (with the failure said) when it does not import.
std::optional<Song> fixture_song(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto imported = import::import_song(bytes, {});
  EXPECT_TRUE(imported) << (imported ? "" : imported.error());
  if (!imported) return std::nullopt;
  auto save = read_project_value(std::move(imported->project));
  EXPECT_TRUE(save) << (save ? "" : save.error());
  if (!save) return std::nullopt;
  return Song::from_save(std::move(*save));
}

TEST(MidiExportOfFixtureSongs, EveryModeReadsBackWithTheSongsKeys) {
  int st = 0;
  run_command("command -v midicsv >/dev/null && /usr/bin/python3 -c 'import mido' 2>/dev/null", &st);
  if (st != 0) {
    if (morvane_testing::under_ci()) FAIL() << "midicsv or python3-mido is missing";
    GTEST_SKIP() << "midicsv or python3-mido is not installed";
  }
  const fs::path path = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(path, "the GoatTracker song");
  std::optional<Song> imported = fixture_song(path);
  ASSERT_TRUE(imported);
  const Song& song = *imported;
  // The keys the song's notes can give: note + 11 with every clip transpose.
  std::set<int> possible;
  for (std::size_t v = 0; v < VOICES; ++v)
    for (const VisibleSpan& sp : song.visible_spans(v)) {
      const ClipInst& clip = song.arrangement[v][sp.clip];
      for (uint32_t j = 0; j < sp.len; ++j)
        if (auto s = song.pattern_step(clip.seq, sp.step + j); s && s->note >= 1 && s->note <= 95) {
          possible.insert(s->note + 11);
          possible.insert(s->note + int8_t(clip.transpose) + 11);
        }
    }
  char tmpl[] = "/tmp/morvane_midifix_XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  std::array<Csv, 3> modes;
  for (uint8_t arps = 0; arps < 3; ++arps) {
    MidiExport m = song.export_.midi;
    m.arps = arps;
    const auto [start, end] = song.export_range();
    auto file = midifile::export_midi(song, start, end, "consultant", m);
    ASSERT_TRUE(file) << file.error();
    const fs::path out = dir / ("mode" + std::to_string(arps) + ".mid");
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(file->data()), std::streamsize(file->size()));
    const std::string csv = run_command("midicsv '" + out.string() + "' 2>&1", &st);
    ASSERT_EQ(st, 0) << csv.substr(0, 2000);
    const std::string tracks =
        run_command("/usr/bin/python3 -c 'import mido,sys; print(len(mido.MidiFile(sys.argv[1]).tracks))' '" + out.string() + "' 2>&1",
            &st);
    ASSERT_EQ(st, 0) << tracks;
    modes[arps] = parse(csv);
    EXPECT_EQ(std::stoi(tracks), modes[arps].tracks);
    EXPECT_GT(modes[arps].tracks, 1);
  }
  fs::remove_all(dir);
  ASSERT_FALSE(modes[0].keys.empty());
  for (int k : modes[0].keys) EXPECT_TRUE(possible.count(k)) << "key " << k << " is no note of the song";
  // Chords and note-by-note steps add notes to what is written, never take any away.
  EXPECT_GE(modes[2].keys.size(), modes[0].keys.size());
  EXPECT_GE(modes[1].keys.size(), modes[0].keys.size());
}

// SID-Wizard's demo song plays its instruments at twice the frame rate (the Instruments
// multispeed, every voice at 2) while its steps keep the frame's pace: the MIDI file keeps the
// song's BPM and lasts as long as the audio export plays the song.
TEST(MidiExportOfFixtureSongs, AnInstrumentsMultispeedSongKeepsItsTempo) {
  int st = 0;
  run_command("/usr/bin/python3 -c 'import mido' 2>/dev/null", &st);
  if (st != 0) {
    if (morvane_testing::under_ci()) FAIL() << "python3-mido is missing";
    GTEST_SKIP() << "python3-mido is not installed";
  }
  const fs::path path = fs::path(MORVANE_FIXTURES) / "swm" / "demo-example.swm";
  MORVANE_NEED_FIXTURE_PATH(path, "the SID-Wizard song");
  std::optional<Song> imported = fixture_song(path);
  ASSERT_TRUE(imported);
  const Song& song = *imported;
  ASSERT_EQ(song.params.multispeed_mode, 1);
  ASSERT_EQ(song.params.voice_rates, (std::array<uint8_t, 3>{2, 2, 2}));
  const auto [start, end] = song.export_range();
  // The song's own meter, as its BPM counts it.
  auto file = midifile::export_midi(song, start, end, "demo", MidiExport{});
  ASSERT_TRUE(file) << file.error();

  const fs::path dir = morvane_testing::make_temp_dir("morvane_midiswm_");
  const fs::path out = dir / "demo.mid";
  std::ofstream(out, std::ios::binary)
      .write(reinterpret_cast<const char*>(file->data()), std::streamsize(file->size()));
  const std::string read = run_command(
      "/usr/bin/python3 -c 'import mido,sys\nf=mido.MidiFile(sys.argv[1])\n"
      "print([m.tempo for t in f.tracks for m in t if m.type == \"set_tempo\"][0], \"%.6f\" % f.length)' '" +
          out.string() + "' 2>&1",
      &st);
  fs::remove_all(dir);
  ASSERT_EQ(st, 0) << read;
  std::istringstream fields(read);
  double tempo = 0, length = 0;
  fields >> tempo >> length;

  auto bpm = render::song_bpm(song, start, end);
  ASSERT_TRUE(bpm) << bpm.error();
  EXPECT_NEAR(*bpm, 125.31, 0.01);  // 24 frames a beat, as the song's tabs say
  EXPECT_NEAR(60e6 / tempo, *bpm, 0.01) << read;

  // The file ends on a whole beat, so it may run on past the song's last tick by less than a beat.
  const double audio = analysis_testing::audio_seconds(song, start, end);
  EXPECT_GE(length, audio - 0.02) << read;
  EXPECT_LT(length, audio + tempo / 1e6) << read;
}

}  // namespace
