// The MIDI export of real songs: the GoatTracker fixture songs imported, exported in the three
// arpeggio modes through the live player, and the files read back by midicsv and python3-mido.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "sidcore/base/fixtures.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/render/analysis/midi_song.h"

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

TEST(MidiExportOfFixtureSongs, EveryModeReadsBackWithTheSongsKeys) {
  int st = 0;
  run_command("command -v midicsv >/dev/null && /usr/bin/python3 -c 'import mido' 2>/dev/null", &st);
  if (st != 0) {
    if (morvane_testing::under_ci()) FAIL() << "midicsv or python3-mido is missing";
    GTEST_SKIP() << "midicsv or python3-mido is not installed";
  }
  const fs::path path = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(path, "the GoatTracker song");
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto imported = import::import_song(bytes, {});
  ASSERT_TRUE(imported) << imported.error();
  auto save = read_project_value(std::move(imported->project));
  ASSERT_TRUE(save) << save.error();
  const Song song = Song::from_save(std::move(*save));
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

}  // namespace
