// The Capacity page of a real GoatTracker song in the real App: each table's fill against its
// cap, what fills a table with the places that use it (a click opens the clip), the command rows
// sorted by their headings, and the Unused clean-ups, each one undo step that leaves what the
// exported song plays unchanged.
#include "app/app_testing.h"

#include "views/instrument/instrument_page.h"
#include "views/pages/caps_page.h"

#include "app/fixture_song_testing.h"
#include "sidcore/base/fixtures.h"
#include "sidcore/engine/callback_testing.h"
#include "sidcore/pack3/capacity_report.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/store/republish.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace app {
namespace {

using testing::Driver;

// "V1 0A": a voice and a pattern as the lists name a clip.
std::string caps_clip_text(std::size_t voice, unsigned pattern) {
  char b[16];
  std::snprintf(b, sizeof b, "V%zu %02X", voice, pattern & 0xFFu);
  return b;
}

const ImRect* caps_control(const pages::CapsPageState& st, std::string_view label) {
  for (const auto& [l, r] : st.controls)
    if (l == label) return &r;
  return nullptr;
}
bool caps_drew(const pages::CapsPageState& st, std::string_view text) {
  return std::any_of(st.lines.begin(), st.lines.end(), [&](const auto& l) { return l.first == text; });
}

// The song opened in the store and the Capacity tab showing its report.
struct CapacityOf {
  Driver d{std::nullopt, ImVec2(1600, 1400)};
  Song song;
  explicit CapacityOf(Song s) : song(std::move(s)) {
    d.frame();
    const auto before = lib::capacity_report();
    lib::install_new(song, "Open");
    d.app().open_tab(kTabCapacity);
    EXPECT_TRUE(d.frames_until([&] {
      return lib::capacity_report() != before && pages::capacity_view().tables.has_value();
    })) << "the song never packed";
    d.frames(3);
  }
  pages::CapsPageState& page() { return *d.app().caps_page; }
  void pick(std::string_view table) {
    const ImRect* r = caps_control(page(), table);
    ASSERT_NE(r, nullptr) << table;
    d.click_at(*r);
    d.frames(2);
  }
};

// The instruments the notes on the song's timeline play, found in its own steps.
std::set<uint8_t> caps_played_instruments(const Song& s) {
  std::set<uint8_t> out;
  for (std::size_t v = 0; v < 3; ++v)
    for (const VisibleSpan& sp : s.visible_spans(v)) {
      const auto& steps = s.pool[s.arrangement[v][sp.clip].seq];
      for (uint32_t k = sp.step; k < sp.step + sp.len && (k + 1) * 4 <= steps.size(); ++k)
        if (steps[k * 4] >= 1 && steps[k * 4] <= 95) out.insert(steps[k * 4 + 2]);
    }
  return out;
}

TEST(AppCapacityPage, AFixtureSongsTablesAndTheClipsThatPlayEachSequence) {
  std::optional<Song> song = testing::goattracker_song("tempo2test.sng");
  MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture tempo2test.sng");
  CapacityOf c(*song);
  ASSERT_NE(c.d.app().caps_page, nullptr);
  // A record for every instrument a note of the song plays (none folds a command here).
  const std::size_t instruments = caps_played_instruments(c.song).size();
  ASSERT_GT(instruments, 0u);
  EXPECT_TRUE(caps_drew(c.page(), std::to_string(instruments) + " / 64 records"))
      << instruments << " instruments";
  // The one tempo and its swing word: the swing table's programs, and the song's own first.
  c.pick("swing");
  EXPECT_TRUE(caps_drew(c.page(), "The swing programs"));
  EXPECT_TRUE(caps_drew(c.page(), pages::tempo_text(c.song.params.speed, c.song.params.swing) + ": "));
  EXPECT_NE(caps_control(c.page(), "the song's own tempo"), nullptr);

  // The sequences: every clip on the timeline is named by a link, and nothing else is.
  c.pick("sequences");
  EXPECT_TRUE(caps_drew(c.page(), "The sequences"));
  std::set<std::string> want;
  for (std::size_t v = 0; v < 3; ++v)
    for (const VisibleSpan& sp : c.song.visible_spans(v)) {
      const ClipInst& clip = c.song.arrangement[v][sp.clip];
      want.insert(caps_clip_text(v + 1, clip.seq) + (clip.name.empty() ? "" : ": " + clip.name));
    }
  ASSERT_FALSE(want.empty());
  std::set<std::string> linked;
  const ImRect* first = nullptr;
  std::string first_text;
  for (const auto& [label, r] : c.page().controls)
    if (label.starts_with("V") && label.size() >= 5 && label[2] == ' ') {
      std::string name =
          label.substr(0, label.find(" x", 4) == std::string::npos ? label.size() : label.rfind(" x"));
      linked.insert(name);
      if (!first) first = &r, first_text = name;
    }
  EXPECT_EQ(linked, want);

  // A click on a clip's name opens that clip in the clip editor beside the page.
  ASSERT_NE(first, nullptr);
  c.d.click_at(*first);
  c.d.frames(2);
  EXPECT_TRUE(c.d.app().tabs.left_tab == kTabClip || c.d.app().tabs.right_tab == kTabClip);
  ASSERT_TRUE(c.d.app().selection.clip);
  const std::size_t v = ref_voice(*c.d.app().selection.clip), i = ref_index(*c.d.app().selection.clip);
  ASSERT_LT(v, 3u);
  ASSERT_LT(i, c.song.arrangement[v].size());
  EXPECT_EQ(caps_clip_text(v + 1, c.song.arrangement[v][i].seq), first_text.substr(0, 5));

  // Each voice's orderlist: its bytes, its sequences and transpose changes, and the clips that
  // play them, linked.
  c.d.app().open_tab(kTabCapacity);
  c.d.frames(2);
  c.pick("orderlist");
  EXPECT_TRUE(caps_drew(c.page(), "The orderlists"));
  const auto& lines = c.page().lines;
  std::size_t voices = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    unsigned voice = 0, bytes = 0, n = 0, t = 0;
    if (!lines[i].first.ends_with(" bytes  ") ||
        std::sscanf(lines[i].first.c_str(), "V%u %u bytes", &voice, &bytes) != 2 || voice < 1 || voice > 3)
      continue;
    ++voices;
    ASSERT_EQ(std::sscanf(lines[i + 1].first.c_str(), "%u sequences, %u transpose changes: ", &n, &t), 2)
        << lines[i + 1].first;
    EXPECT_GE(n, 1u) << "voice " << voice << " plays a sequence";
    // A byte a sequence, two a transpose change, two at the end.
    EXPECT_EQ(t, bytes < n + 2 ? 0u : (bytes - n - 2) / 2) << lines[i].first;
    // The clip that plays it is linked.
    const ClipInst& clip = c.song.arrangement[voice - 1].at(c.song.visible_spans(voice - 1).at(0).clip);
    const std::string name = caps_clip_text(voice, clip.seq) + (clip.name.empty() ? "" : ": " + clip.name);
    EXPECT_TRUE(std::any_of(c.page().controls.begin(), c.page().controls.end(),
                            [&](const auto& ctl) { return ctl.first.starts_with(name); }))
        << name;
  }
  EXPECT_EQ(voices, 3u) << "one orderlist a voice";

  // Back on the page, the swing list's "the song's own tempo" opens Song settings.
  c.d.app().open_tab(kTabCapacity);
  c.d.frames(2);
  c.pick("swing");
  const ImRect* own = caps_control(c.page(), "the song's own tempo");
  ASSERT_NE(own, nullptr);
  c.d.click_at(*own);
  c.d.frames(2);
  EXPECT_TRUE(c.d.app().tabs.left_tab == kTabSettings || c.d.app().tabs.right_tab == kTabSettings);
}

TEST(AppCapacityPage, ACommandPlacedOnAStepIsARowOfItsOwnWithItsClip) {
  std::optional<Song> song = testing::goattracker_song("consultant.sng");
  MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture consultant.sng");
  // A VOL 3 on step 1 of voice 1's first clip, a volume the song itself never sets.
  const ClipInst clip = song->arrangement[0].front();
  auto& cells = song->cmds[clip.seq];
  const std::size_t step = clip.offset + 1;
  for (std::size_t k = 0; k + 2 < cells.size(); k += 3)
    ASSERT_FALSE(cells[k] == CMD_VOL && cells[k + 1] == 3) << "the song sets VOL 3 itself";
  cells[step * 3] = CMD_VOL, cells[step * 3 + 1] = 3, cells[step * 3 + 2] = 0;
  CapacityOf c(*song);
  c.pick("commands");
  EXPECT_TRUE(caps_drew(c.page(), "The command rows"));
  // Every clip of voice 1 that plays the pattern over that step plays the VOL 03.
  std::size_t plays = 0;
  for (const VisibleSpan& sp : c.song.visible_spans(0))
    if (c.song.arrangement[0][sp.clip].seq == clip.seq && sp.step <= step && step < sp.step + sp.len) ++plays;
  ASSERT_GE(plays, 1u);
  const std::string where = caps_clip_text(1, clip.seq) + (clip.name.empty() ? "" : ": " + clip.name) +
                            (plays == 1 ? "" : " x" + std::to_string(plays));
  // Its row: the command as the Tracker prints it and its uses.
  const auto& lines = c.page().lines;
  auto vol = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.first == "VOL 03"; });
  ASSERT_NE(vol, lines.end());
  ASSERT_NE(vol + 1, lines.end());
  EXPECT_EQ((vol + 1)->first, std::to_string(plays));
  // Sorted by Uses, then reversed: the first row shown moves to the other end.
  auto command_order = [&] {
    std::vector<std::string> out;
    for (const auto& [t, col] : c.page().lines)
      if (t.size() >= 6 && t[3] == ' ' && t != "The command rows" &&
          std::isupper(static_cast<unsigned char>(t[0])))
        out.push_back(t);
    return out;
  };
  c.d.click_at(*caps_control(c.page(), "Uses"));
  c.d.frames(2);
  EXPECT_EQ(c.page().sort_column, 2);
  const std::vector<std::string> up = command_order();
  c.d.click_at(*caps_control(c.page(), "Uses"));
  c.d.frames(2);
  EXPECT_TRUE(c.page().sort_reversed);
  std::vector<std::string> down = command_order();
  std::reverse(down.begin(), down.end());
  EXPECT_EQ(down, up);
  ASSERT_NE(caps_control(c.page(), where), nullptr) << "the clip that plays VOL 03 is linked";

  // The wave table's programs, biggest first, each with the instruments that own it: a click
  // on an owner opens the Instrument page on it.
  c.pick("wave");
  EXPECT_TRUE(caps_drew(c.page(), "What fills `wave`"));
  const ImRect* owner = nullptr;
  unsigned number = 0;
  for (const auto& [label, r] : c.page().controls)
    if (label.size() >= 2 && std::isxdigit(static_cast<unsigned char>(label[0])) &&
        std::isxdigit(static_cast<unsigned char>(label[1])) && (label.size() == 2 || label[2] == ' ')) {
      owner = &r;
      number = unsigned(std::stoul(label.substr(0, 2), nullptr, 16));
      break;
    }
  ASSERT_NE(owner, nullptr) << "a wave program has an owner";
  c.d.app().tabs.layout.folds = uint8_t(1u << instrument::kLanes);  // the LANES panel folded
  c.d.click_at(*owner);
  c.d.frames(2);
  EXPECT_TRUE(c.d.app().tabs.left_tab == kTabInstrument || c.d.app().tabs.right_tab == kTabInstrument);
  EXPECT_EQ(c.d.app().transport.open_instrument, number);
  EXPECT_EQ(c.d.app().tabs.layout.folds & (1u << instrument::kLanes), 0u) << "the waveform lane's panel unfolds";
}

// What the exported song writes to the chip, frame by frame, played by the real player.
std::vector<engine::testing::Frame> caps_exported_writes(const Song& s, std::size_t frames) {
  auto files = pack3::export_::build_sid(s, "t");
  EXPECT_TRUE(files) << files.error();
  if (!files) return {};
  const auto run = engine::testing::run_psid(files->sid, frames);
  EXPECT_TRUE(run.error.empty()) << run.error;
  return run.frames;
}

TEST(AppCapacityPage, EachCleanUpIsOneUndoStepAndTheExportedSongPlaysTheSame) {
  std::optional<Song> song = testing::goattracker_song("everlasting.sng");
  MORVANE_NEED_FIXTURE(!song, "the GoatTracker fixture everlasting.sng");
  // Left overs: a pattern no clip plays and an instrument no note plays.
  song->pool.push_back(std::vector<uint8_t>(16 * 4, 0));
  song->cmds.push_back(std::vector<uint8_t>(16 * 3, 0));
  const std::size_t patterns = song->pattern_count();
  CapacityOf c(*song);
  c.d.app().transport.entry_instrument = 1;
  c.d.app().transport.open_instrument = 1;
  lib::edit_song("spare instrument", [](Song& s) { s.add_instrument(); });
  c.d.frames(3);
  const Song before = testing::song_now();
  const std::size_t frames = 3000;
  const auto heard = caps_exported_writes(before, frames);
  ASSERT_EQ(heard.size(), frames);
  // The patterns no clip on a voice or in the clip list plays, counted from the song.
  std::set<uint8_t> played;
  for (const auto& voice : before.arrangement)
    for (const ClipInst& ci : voice) played.insert(ci.seq);
  for (const ClipInst& ci : before.kept) played.insert(ci.seq);
  const std::size_t left_over = patterns - played.size();
  ASSERT_GE(left_over, 1u);
  c.pick("records");  // a table with no list: the Unused block stands near the top
  EXPECT_TRUE(caps_drew(c.page(), std::to_string(left_over) + " left over"));
  EXPECT_TRUE(caps_drew(c.page(), std::to_string(patterns) + " / 256"));
  for (const char* row : {"clip patterns", "instruments", "programs", "speed table"}) {
    SCOPED_TRACE(row);
    const ImRect* clean = caps_control(c.page(), std::string("Clean ") + row);
    ASSERT_NE(clean, nullptr);
    const std::size_t steps = testing::history().size();
    const uint32_t generation = lib::song_generation();
    c.d.click_at(*clean);
    c.d.frames(3);
    if (lib::song_generation() == generation) continue;  // nothing left over in this row
    EXPECT_EQ(testing::history().size(), steps + 1);
  }
  const Song after = testing::song_now();
  EXPECT_EQ(after.pattern_count(), patterns - left_over);
  EXPECT_LT(after.names.size(), before.names.size()) << "the spare instrument went";
  EXPECT_TRUE(caps_drew(c.page(), "0 left over"));
  EXPECT_TRUE(caps_drew(c.page(), std::to_string(patterns - left_over) + " / 256")) << "the patterns row shrinks";
  const std::vector<std::string> labels = testing::history();
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Clean up clip patterns"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Clean up instruments"), labels.end());
  // The exported song writes the same registers in every frame.
  const auto now = caps_exported_writes(after, frames);
  ASSERT_EQ(now.size(), heard.size());
  std::size_t writes = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    ASSERT_EQ(now[f], heard[f]) << "frame " << f;
    writes += now[f].size();
  }
  EXPECT_GT(writes, frames) << "the song really plays";
}

// 256 patterns of four steps, each with notes of its own, played once each across the three
// voices: a sequence each, over the cap of 254. The line names the clip that plays the row past
// the cap, and no command.
TEST(AppCapacityPage, TheSequenceRowPastTheCapIsNamedByTheClipThatPlaysIt) {
  Song song = Song::new_blank();
  song.pool.clear();
  song.cmds.clear();
  for (auto& v : song.arrangement) v.clear();
  for (unsigned p = 0; p < 256; ++p) {
    std::vector<uint8_t> steps(4 * 4, 0);
    steps[0] = uint8_t(1 + p % 90), steps[2 * 4] = uint8_t(1 + p / 90);
    song.pool.push_back(std::move(steps));
    song.cmds.push_back(std::vector<uint8_t>(4 * 3, 0));
    ClipInst c;
    c.seq = uint8_t(p);
    c.start = (p / 3) * 4;
    song.arrangement[p % 3].push_back(c);
  }
  CapacityOf c(song);
  const pages::CapacityView v = pages::capacity_view();
  ASSERT_TRUE(v.tables);
  const pack3::CapacityEntry* over = pack3::first_table_over_cap(*v.tables);
  ASSERT_NE(over, nullptr);
  ASSERT_EQ(over->name, "sequences");
  ASSERT_GE(over->used, 256u) << "a sequence each pattern";
  // The row past the cap as the sequences list gives it: the clip and voice that play it.
  const pack3::PlacementRow* row = pack3::cost_span_at(*over, 255);
  ASSERT_NE(row, nullptr);
  ASSERT_FALSE(row->places.empty());
  const pack3::RowPlace& at = row->places.front();
  ASSERT_LT(at.voice, 3u);
  ASSERT_TRUE(at.clip_index);
  const unsigned pattern = c.song.arrangement[at.voice].at(*at.clip_index).seq;
  char clip[8];
  std::snprintf(clip, sizeof clip, "%02X", pattern);
  EXPECT_EQ(pattern % 3, at.voice) << "the pattern is one the voice plays";
  const std::string line = "This song does not pack: `sequences` is " + std::to_string(over->used) +
                           " sequences, " + std::to_string(over->used - 254) +
                           " over the cap of 254. Row 255 is the sequence of clip " + clip + " on V" +
                           std::to_string(at.voice + 1) + ".";
  EXPECT_EQ(pages::caps_status_line(v), line);
  EXPECT_TRUE(caps_drew(c.page(), line)) << "the page draws it";
  // The status line says the same refusal as the packer words it.
  EXPECT_EQ(lib::pack_error(), std::optional<std::string>(std::to_string(over->used) + " sequences > 254"));
}

}  // namespace
}  // namespace app
