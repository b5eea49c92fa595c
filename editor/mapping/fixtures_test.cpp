// The song mapping over whole songs: the GoatTracker fixtures imported through the core's
// importer and the built-in default song, each checked against the rules read off the steps the
// voices play.
#include <gtest/gtest.h>

#include <regex>

#include "mapping/arp_notes.h"
#include "mapping/bend_lines.h"
#include "mapping/lane_marks.h"
#include "mapping/mapping_testing.h"
#include "mapping/song_view.h"
#include "mapping/voice_notes.h"
#include "sidcore/render/analysis/slide_lines.h"

namespace {

using namespace mapping_testing;

// The built-in song comes first, then each fixture that imports. One that fails to import is left
// out silently, so the tests check fixtures_missing() before they rely on this list.
std::vector<std::pair<std::string, Song>> all_songs() {
  std::vector<std::pair<std::string, Song>> songs{{"default", default_song()}};
  for (const std::string& name : gt_names())
    if (auto s = gt_song(name)) songs.emplace_back(name, std::move(*s));
  return songs;
}

// Imports the fixtures one after another and stops at the first failure, so a single absent
// fixture is enough for the tests that ask to be gated.
bool fixtures_missing() {
  for (const std::string& name : gt_names())
    if (!gt_song(name)) return true;
  return false;
}

// Works out from the played steps where each clip's lead-out must end: on the first step at or
// after the clip's end that strikes a note or carries a bend command, whichever comes first.
TEST(FixtureSongs, LeadOutsEndAtTheNextStruckNoteOrBendPoint) {
  MORVANE_NEED_FIXTURE(fixtures_missing(), "the GoatTracker fixtures");
  for (const auto& [name, song] : all_songs()) {
    SCOPED_TRACE(name);
    for (std::size_t v = 0; v < VOICES; ++v) {
      const auto spans = song.visible_spans(v);
      const auto played = slides::voice_steps(song, v);
      uint64_t last_end = 0;
      // The tick is widened before the length is added, so the sum cannot wrap at 32 bits. The
      // result is the end of the voice's last sounding span.
      for (const auto& sp : spans) last_end = std::max<uint64_t>(last_end, uint64_t(sp.tick) + sp.len);
      for (std::size_t i = 0; i < song.arrangement[v].size(); ++i) {
        const ClipInst& c = song.arrangement[v][i];
        const uint64_t e0 = uint64_t(c.start) + song.clip_length(c);
        const auto out = app::lead_out_steps(song, v, i, spans);
        const slides::VoiceStep* stop = nullptr;
        // Takes the first match, which is the nearest one only while voice_steps lists the steps
        // in tick order. Notes 0 and 96 do not count as struck.
        for (const auto& st : played)
          if (st.tick >= e0 && ((st.bytes.note != 0 && st.bytes.note != 96) || st.command.kind == CMD_BND)) {
            stop = &st;
            break;
          }
        SCOPED_TRACE("voice " + std::to_string(v) + " clip " + std::to_string(i));
        if (!stop) {
          // With nothing to stop at, the lead-out runs to the end of the voice's last span: a clip
          // ending at 64 with a last end of 96 gives 32 ticks. The comparison keeps the unsigned
          // subtraction from wrapping.
          EXPECT_EQ(out.ticks(), last_end > e0 ? last_end - e0 : 0);
          continue;
        }
        // The stopping step is itself part of the lead-out, hence the 1: an end of 64 and a stop
        // at 70 give 7 ticks. This has to be an ASSERT, because the indexing below needs at least
        // one step.
        ASSERT_EQ(out.ticks(), stop->tick - e0 + 1);
        // Steps take 4 bytes and command cells 3, so with 7 ticks the last step starts at byte 24
        // and its command kind is cell 18.
        const uint8_t* last = &out.steps[4 * (out.ticks() - 1)];
        // The stopping note may come from a clip with another transpose, so the expected byte is
        // that note rewritten for the transpose of the clip that is being led out.
        EXPECT_EQ(last[0], app::reexpress_note(stop->bytes.note, stop->bytes.flags, stop->transpose, int8_t(c.transpose)));
        EXPECT_EQ(out.cells[3 * (out.ticks() - 1)], stop->command.kind);
      }
    }
  }
}

TEST(FixtureSongs, EveryWindowNoteHasItsBendLine) {
  MORVANE_NEED_FIXTURE(fixtures_missing(), "the GoatTracker fixtures");
  for (const auto& [name, song] : all_songs()) {
    SCOPED_TRACE(name);
    std::size_t lines = 0;
    for (std::size_t v = 0; v < VOICES; ++v)
      for (const ClipInst& c : song.arrangement[v]) {
        app::BendInputs in;
        const uint64_t len = song.clip_length(c);
        in.notes = app::clip_notes(song, c.seq, c.offset, len, false);
        in.glide_lengths = app::glide_map(in.notes);
        const auto out = app::bend_lines(song, c.seq, c.offset, len, in);
        // Lines and notes are paired by index, so a note without a drawn bend still needs its own
        // empty entry. The loop below indexes both by k.
        ASSERT_EQ(out.lines.size(), in.notes.size());
        for (std::size_t k = 0; k < in.notes.size(); ++k) {
          if (out.lines[k].empty()) continue;
          EXPECT_EQ(out.lines[k].front().first, in.notes[k].start);
          // Points may lie on the window's end but not beyond it, and neighbours may share a step,
          // which is how a line can jump straight up or down.
          EXPECT_LE(out.lines[k].back().first, double(len));
          for (std::size_t j = 1; j < out.lines[k].size(); ++j)
            EXPECT_LE(out.lines[k][j - 1].first, out.lines[k][j].first);
        }
        lines += out.lines.size();
        for (const app::BendDot& d : out.dots) {
          EXPECT_GE(d.step, 0);
          EXPECT_FALSE(d.label.empty());
        }
      }
    if (name != "default") {
      EXPECT_GT(lines, 0u);  // the built-in default song holds no notes
    }
  }
}

// Counts the struck steps of the other voices by hand and compares the total with shadow_notes.
// Stepping by 3 samples the clips to limit the work.
TEST(FixtureSongs, ShadowNotesAreTheOtherVoicesStruckSteps) {
  MORVANE_NEED_FIXTURE(fixtures_missing(), "the GoatTracker fixtures");
  // Three different colours, so a note painted with the wrong voice's colour fails the comparison
  // below.
  const app::VoiceColours colours{{{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}}};
  for (const auto& [name, song] : all_songs()) {
    SCOPED_TRACE(name);
    for (std::size_t v = 0; v < VOICES; ++v)
      for (std::size_t i = 0; i < song.arrangement[v].size(); i += 3) {
        const ClipInst& me = song.arrangement[v][i];
        const double a = me.start, b = double(me.start) + song.clip_length(me);
        std::size_t want = 0;
        for (std::size_t w = 0; w < VOICES; ++w) {
          if (w == v) continue;
          for (const auto& sp : song.visible_spans(w)) {
            // Half-open overlap: a span that merely touches the window is skipped. For a window of
            // 32 to 64, a span starting at 64 fails because 64 < 64 is false.
            if (!(a < double(sp.tick) + sp.len && double(sp.tick) < b)) continue;
            const ClipInst& c = song.arrangement[w][sp.clip];
            // Once a span overlaps, all its steps are counted, including those outside the window,
            // so shadow_notes is expected to return whole spans and not clipped ones.
            for (uint64_t k = 0; k < sp.len; ++k)
              if (const auto st = song.pattern_step(c.seq, sp.step + k); st && st->note != 0 && st->note != 96) ++want;
          }
        }
        const auto notes = app::shadow_notes(song, v, i, a, b, colours, false);
        ASSERT_EQ(notes.size(), want) << "voice " << v << " clip " << i;
        for (const auto& n : notes) {
          EXPECT_NE(app::ref_voice(n.step), v);
          EXPECT_EQ(n.colour, colours[app::ref_voice(n.step)]);
          EXPECT_NE(n.label.find("\nClick to edit that clip."), std::string::npos);
        }
      }
  }
}

TEST(FixtureSongs, NeighbourNotesComeFromTheVoicesOtherClips) {
  MORVANE_NEED_FIXTURE(fixtures_missing(), "the GoatTracker fixtures");
  const app::VoiceColours colours{};
  for (const auto& [name, song] : all_songs()) {
    SCOPED_TRACE(name);
    for (std::size_t v = 0; v < VOICES; ++v) {
      const auto spans = song.visible_spans(v);
      for (std::size_t i = 0; i < song.arrangement[v].size(); i += 4) {
        const ClipInst& me = song.arrangement[v][i];
        // Held as a double so that the window may begin before the song does: a clip at 0 with
        // length 32 asks for -32 to 64, which unsigned arithmetic would wrap.
        const double len = song.clip_length(me);
        const auto out = app::voice_notes_in_span(song, v, i, spans, double(me.start) - len,
                                                  double(me.start) + 2 * len, nullptr,
                                                  {app::ROW_CMD, app::ROW_VOICE_LANE}, colours, false);
        for (const auto& sp : out.spans) {
          // The edited clip lies in the middle of the window, so it would turn up here if it were
          // not left out by its index.
          EXPECT_NE(app::ref_index(sp.clip), i);
          EXPECT_EQ(app::ref_voice(sp.clip), v);
          EXPECT_LT(sp.start, sp.end);
        }
        for (const auto& n : out.notes) EXPECT_NE(app::ref_index(n.step), i);
      }
    }
  }
}

TEST(FixtureSongs, CompetitionSentencesHaveTheirForm) {
  MORVANE_NEED_FIXTURE(fixtures_missing(), "the GoatTracker fixtures");
  // The alternatives mirror the four sentence shapes of sounding_command_text, and the frame
  // around them mirrors competition_text. A change of wording there has to be made here too.
  const std::regex form("Competes with (the .+ in clip .+ on voice [123]|the velocity of the note in clip .+ on "
                        "voice [123]|the global lane's .+|voice [123]'s lane's .+) on this step: both set the [a-z' ]+, "
                        "and the player keeps .+\\.");
  for (const auto& [name, song] : all_songs()) {
    SCOPED_TRACE(name);
    app::CompetitionCache comp;
    app::competition_marks(comp, song);
    for (const auto& lane : comp.texts)
      for (const auto& [tick, text] : lane) EXPECT_TRUE(std::regex_match(text, form)) << text;
    for (std::size_t v = 0; v < VOICES; ++v)
      for (const auto& sp : song.visible_spans(v)) {
        const ClipInst& c = song.arrangement[v][sp.clip];
        const auto marks = app::command_lane_marks(
            song, app::MarkWindow{true, c.seq, sp.step}, sp.len, v, sp.tick,
            {app::ROW_CMD, app::ROW_VOICE_LANE, app::ROW_VELOCITY, app::ROW_GLOBAL_LANE});
        for (const auto& m : marks) {
          const auto at = m.hover.find(" -- ");
          // Ties text and colour together in both directions. It works because the ordinary hover
          // texts use a single dash, so the double dash appears only where a competition sentence
          // was appended; the 4 below skips that separator.
          EXPECT_EQ(at != std::string::npos, m.colour == app::kWarningColour) << m.hover;
          if (at != std::string::npos) {
            EXPECT_TRUE(std::regex_match(m.hover.substr(at + 4), form)) << m.hover;
          }
          EXPECT_LT(m.step, sp.len);
        }
      }
  }
}

TEST(FixtureSongs, ArpNotesStayInsideTheirWindow) {
  MORVANE_NEED_FIXTURE(fixtures_missing(), "the GoatTracker fixtures");
  for (const auto& [name, song] : all_songs()) {
    SCOPED_TRACE(name);
    // At least one frame per step, so that a speed of 0 does not put all step boundaries on frame
    // 0.
    const uint64_t per = std::max<uint64_t>(song.params.speed, 1);
    std::size_t count = 0;
    for (std::size_t v = 0; v < VOICES; ++v)
      for (const auto& sp : song.visible_spans(v)) {
        const ClipInst& c = song.arrangement[v][sp.clip];
        std::vector<uint64_t> frames;
        // Runs to sp.len inclusive, giving one boundary more than there are steps so that the last
        // step has an end: speed 6 and 4 steps give 0, 6, 12, 18, 24.
        for (uint64_t k = 0; k <= sp.len; ++k) frames.push_back(k * per);
        const auto arps = app::arp_notes(song, v, c.seq, sp.step, sp.len, sp.tick, frames);
        for (const auto& n : arps) {
          EXPECT_GE(n.start, 0);
          EXPECT_GT(n.length, 0);
          // The small margin absorbs floating-point rounding in the sum for a note that ends
          // exactly at the window's end.
          EXPECT_LE(n.start + n.length, double(sp.len) + 1e-9);
          EXPECT_LE(n.pitch, 255u);
        }
        count += arps.size();
      }
    RecordProperty(name + "_arp_notes", int(count));
  }
}

}  // namespace

namespace {

// The measured slides of the fixture songs are found again from the steps that started them,
// and bend the lines of their windows.
TEST(FixtureSongs, MeasuredSlidesAreFoundByTheirSteps) {
  MORVANE_NEED_FIXTURE(fixtures_missing(), "the GoatTracker fixtures");
  std::size_t found = 0;
  for (const std::string& name : gt_names()) {
    SCOPED_TRACE(name);
    const Song song = *gt_song(name);
    // Stays false throughout, so the measurement is never cancelled and runs over the whole song.
    const std::atomic<bool> stop{false};
    const auto m = slides::slide_lines(song, stop);
    ASSERT_TRUE(m) << m.error();
    for (std::size_t v = 0; v < VOICES; ++v) {
      const auto played = slides::voice_steps(song, v);
      for (const slides::SlideLine& l : m->lines[v]) {
        // Slides started from an automation lane are looked up by the event's kind and operands,
        // as no pattern step identifies them. They are not included in the found count.
        if (l.from_lane) {
          for (const LaneEvent& e : song.automation[v])
            if (e.tick == l.start_tick) {
              const auto* got = app::slide_for_lane_event(*m, v, l.start_tick, e.kind, e.p1, e.p2);
              ASSERT_NE(got, nullptr);
              EXPECT_EQ(got->start_tick, l.start_tick);
            }
          continue;
        }
        const auto st = std::find_if(played.begin(), played.end(),
                                     [&](const slides::VoiceStep& s) { return s.tick == l.start_tick; });
        ASSERT_NE(st, played.end());
        // Has to be built byte for byte like the source stored with the slide: the masked flags,
        // the velocity byte, then the command's kind and two operands. A different mask or order
        // would make the lookup miss.
        const std::array<uint8_t, 5> key{uint8_t(st->bytes.flags & 0xB0), st->bytes.vel, st->command.kind,
                                         st->command.p1, st->command.p2};
        const auto* got = app::slide_for_step(*m, v, l.start_tick, key);
        ASSERT_NE(got, nullptr) << "voice " << v << " tick " << l.start_tick;
        EXPECT_EQ(got->source, key);
        ++found;
        // The window that plays the slide's step bends with the measurement.
        for (const VisibleSpan& sp : song.visible_spans(v)) {
          if (l.start_tick < sp.tick || l.start_tick >= sp.tick + sp.len) continue;
          const ClipInst& c = song.arrangement[v][sp.clip];
          app::BendInputs in;
          in.notes = app::clip_notes(song, c.seq, sp.step, sp.len, false);
          in.glide_lengths = app::glide_map(in.notes);
          // Holds a pointer to the measurement, which therefore has to outlive the call. The
          // span's tick ties the window's step 0 to its place in the song.
          in.slides = app::SlidesAt{&*m, v, sp.tick};
          const auto lines = app::bend_lines(song, c.seq, sp.step, sp.len, in).lines;
          const double x = double(l.start_tick - sp.tick);
          bool bends_after = false;
          // Looks for a change of pitch between neighbouring points that ends after the slide's
          // step. Every line is searched, since the bending note may have been struck earlier.
          for (const auto& line : lines)
            for (std::size_t k = 1; k < line.size(); ++k)
              bends_after = bends_after || (line[k].first > x && line[k].second != line[k - 1].second);
          // Only slides of kind 0 and 1 must show a bend; for higher kinds the lookup above is the
          // whole check.
          if (l.kind <= 1) {
            EXPECT_TRUE(bends_after) << "voice " << v << " tick " << l.start_tick;
          }
        }
      }
      // Voices are 0 to 2, so index 3 checks that an out-of-range voice yields null instead of
      // reading past the lines.
      EXPECT_EQ(app::slide_for_step(*m, 3, 0, {}), nullptr);
    }
  }
  RecordProperty("slides_found", int(found));
}

}  // namespace
