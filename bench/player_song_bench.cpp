// The player on whole songs: the default song and every GoatTracker fixture song, packed and
// assembled as the preview does, run for 10,000 frames. The counters are the figures a C64
// musician compares: the preview player's code bytes, the packed data, their sum, and the peak
// and mean cycles of one play call; and the exported .sid in its compact layout, measured as
// GoatTracker 2.76's own packed player was on the same songs: the file's data with its load
// address (and its timer stub, if any), and each play call as a SID player makes it: the
// routine from its first instruction through its rts plus the caller's jsr and the 5 cycles of
// its own code around the call (11 cycles), the peak over 10,000 frames. Its init's cycles too,
// the caller's 11 included, and the largest of them over the fixture songs that import and the
// random songs near each table's cap.
#include "player/check/sid_call_testing.h"
#include "player/check/song_run_testing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

constexpr int kFrames = 10000;

struct GtFigure {
  const char* name;
  double peak_cycles, bytes;
};
// GoatTracker 2.76's packed player, measured on an independent 6502 emulator: the .sid's data
// with its load address; the peak play call over 10,000 frames, the caller's 11 cycles included.
// Our compact exports at or below each (export_bytes): consultant 1,782 (from 1,790: the key-off
// and no-note event share the flags' clear, 2 bytes, do_cmds.y keeps no test of its own where
// every caller tests v_newcmd, 3, and the tick has no compare with $7e where no transposed note
// comes to it, 3 after the layout's padding), tempo2test 1,045 (from 1,082: the hard restart
// joins the gate-off and the shared position step in place of its own copy, 34, and do_cmds.y's
// 3), everlasting 1,634 (from 1,653: the $7e compare, 4; then from 1,649, the note start storing
// no vibrato rate where the one rate is fx_4's immediate, VP_UNREAD, 6 code bytes and the 6 of
// ins_vparam, and chan.fx loading no parameter for the vibrato alone, 3), wavecmdtest 658 (from
// 682: the dispatch's jump takes fx_1's page where the vibrato is the only effect, FX_NONE_FREE,
// so the 16-byte command pad that kept fx_none beside fx_4 goes, the 3 of chan.fx's load, and
// VP_UNREAD's 5). Peaks 772 / 753 / 566 / 249 cycles.
constexpr GtFigure kGoatTracker[] = {
    {"consultant.sng", 875, 1788}, {"everlasting.sng", 811, 1661},
    {"tempo2test.sng", 626, 1078}, {"wavecmdtest.sng", 331, 837}};

void play_song(benchmark::State& state, const morvane::Result<Song>& song, const GtFigure* gt) {
  if (!song) {
    state.SkipWithError(song.error().c_str());
    return;
  }
  auto img = player::testing::song_image(*song);
  if (!img) {
    state.SkipWithError(img.error().c_str());
    return;
  }
  player::testing::SongRun run;
  for (auto _ : state) {
    run = player::testing::run_song(*img, kFrames);
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    benchmark::DoNotOptimize(run.call_cycles.data());
  }
  const double code = img->code_end - img->player_addr, blob = static_cast<double>(img->blob.size());
  state.counters["code_bytes"] = code;
  state.counters["blob_bytes"] = blob;
  state.counters["total_bytes"] = code + blob;
  state.counters["peak_cycles"] = static_cast<double>(run.peak());
  state.counters["mean_cycles"] = run.mean();
  const std::string who = gt ? std::string(gt->name) + ": " : std::string();
  auto sid = player::testing::compact_sid(*song);
  if (!sid) {
    state.SetLabel(who + "no compact export: " + sid.error());
    return;
  }
  const player::testing::SidCalls calls = player::testing::run_sid(*sid, kFrames);
  if (!calls.error.empty()) {
    state.SetLabel(who + "the export fails: " + calls.error);
    return;
  }
  state.counters["export_bytes"] = calls.data_bytes;
  state.counters["export_code_bytes"] = sid->layout.image.code_end - sid->layout.image.player_addr;
  state.counters["export_blob_bytes"] = static_cast<double>(sid->layout.image.blob.size());
  state.counters["export_peak_cycles"] = calls.peak;
  state.counters["export_mean_cycles"] = calls.mean;
  state.counters["export_init_cycles"] = calls.init_cycles;
  // the instrument records the export plays as another's with a wave or filter start row
  const pack3::Packed& packed = sid->layout.image.packed;
  state.counters["export_start_variants"] = packed.wave_start_variants + packed.filter_start_variants;
  if (gt) {
    state.counters["gt_peak_cycles"] = gt->peak_cycles;
    state.counters["gt_bytes"] = gt->bytes;
    state.counters["bytes_ratio"] = calls.data_bytes / gt->bytes;
    state.counters["peak_ratio"] = calls.peak / gt->peak_cycles;
  }
}

void BM_PlayerSongDefault(benchmark::State& state) {
  play_song(state, player::testing::default_song(), nullptr);
}
BENCHMARK(BM_PlayerSongDefault)->Unit(benchmark::kMillisecond);

// Every GoatTracker song of the fixtures, in both folders (the GTS5 files and the older or
// variant formats), each its own benchmark named by its file; a song the import refuses skips
// with its reason. GoatTracker's own figures stand beside the four songs they were measured on.
void BM_PlayerSongGoatTracker(benchmark::State& state, const std::filesystem::path& file) {
  const GtFigure* gt = nullptr;
  if (file.parent_path().filename() == "goattracker")
    for (const GtFigure& f : kGoatTracker)
      if (file.filename() == f.name) gt = &f;
  state.SetLabel(file.parent_path().filename().string() + "/" + file.filename().string());
  play_song(state, player::testing::gt_song(file), gt);
}

const int kGoatTrackerSongs = [] {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"goattracker", "goattracker-old"}) {
    const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".sng") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files)
    benchmark::RegisterBenchmark(("BM_PlayerSongGoatTracker/" + f.parent_path().filename().string() + "/" +
                                  f.stem().string()).c_str(),
                                 [f](benchmark::State& state) { BM_PlayerSongGoatTracker(state, f); })
        ->Unit(benchmark::kMillisecond);
  return static_cast<int>(files.size());
}();

// Where consultant.sng's compact export spends its bytes: the code, then each section of the
// blob by what it adds (the bytes from its start to the next section's; a table stored inside
// another's bytes adds none), the load address and timer stub being the rest of export_bytes.
void BM_PlayerExportSections(benchmark::State& state) {
  const auto file = player::testing::gt_fixture_dir(MORVANE_FIXTURES) / "consultant.sng";
  if (!std::filesystem::exists(file)) {
    state.SkipWithError(("the fixture " + file.string() + " is absent").c_str());
    return;
  }
  auto song = player::testing::gt_song(file);
  if (!song) {
    state.SkipWithError(song.error().c_str());
    return;
  }
  std::optional<pack3::PsidExport> sid;
  for (auto _ : state) {
    auto made = player::testing::compact_sid(*song);
    if (!made) {
      state.SkipWithError(made.error().c_str());
      return;
    }
    sid = std::move(*made);
  }
  const pack3::PlayerImage& img = sid->layout.image;
  auto sections = img.sections;
  std::stable_sort(sections.begin(), sections.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  state.counters["code"] = img.code_end - img.player_addr;
  for (size_t i = 0; i < sections.size(); ++i) {
    const uint32_t end = i + 1 < sections.size() ? sections[i + 1].second : static_cast<uint32_t>(img.blob.size());
    state.counters[sections[i].first] += end - sections[i].second;
  }
  state.counters["export_bytes"] = static_cast<double>(sid->file.size() - player::testing::kPsidHeader);
  state.SetLabel("consultant.sng");
}
BENCHMARK(BM_PlayerExportSections)->Unit(benchmark::kMillisecond);

// The export's init on the songs that make it work hardest: every fixture song that imports and
// the random songs near each table's cap. The timed loop runs the dearest one's export; the
// counters give its cycles (init_cycles, against the frame's budget of 17,095 on NTSC and
// 19,656 on PAL), the largest song's data bytes and its own init's cycles.
void BM_PlayerExportInit(benchmark::State& state) {
  std::vector<player::testing::InitSong> songs = player::testing::fixture_init_songs(MORVANE_FIXTURES);
  for (auto& s : player::testing::near_cap_init_songs()) songs.push_back(std::move(s));
  std::optional<pack3::PsidExport> dearest;
  std::string dearest_name;
  uint32_t most = 0, largest_bytes = 0, largest_init = 0, measured = 0;
  for (const auto& s : songs) {
    auto sid = player::testing::compact_sid(s.song);
    if (!sid) continue;  // (refused: the differential test holds the refusals to a sentence)
    const player::testing::SidCalls c = player::testing::run_sid(*sid, 0);
    if (!c.error.empty()) {
      state.SkipWithError((s.name + ": " + c.error).c_str());
      return;
    }
    ++measured;
    if (c.data_bytes > largest_bytes) largest_bytes = c.data_bytes, largest_init = c.init_cycles;
    if (c.init_cycles > most) most = c.init_cycles, dearest = std::move(*sid), dearest_name = s.name;
  }
  if (!dearest) {
    state.SkipWithError("no song exports");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(player::testing::run_sid(*dearest, 0).init_cycles);
  state.SetLabel("dearest: " + dearest_name);
  state.counters["songs"] = measured;
  state.counters["init_cycles"] = most;
  state.counters["largest_song_bytes"] = largest_bytes;
  state.counters["largest_song_init_cycles"] = largest_init;
}
BENCHMARK(BM_PlayerExportInit)->Unit(benchmark::kMicrosecond);

}  // namespace
