/*
 * Gathers everything the MIDI writer needs from a song and returns the bytes that writer makes.
 * The exporting function takes tick timing from a live player and measured slides from
 * slides::slide_lines, then fills each voice's steps, cells and pitch lines, indexed by absolute
 * song tick. The two arpeggio functions reach the writer through a callback that refers to the
 * local song copy, so the copy must outlive the final call. The frame-by-frame run is made only
 * when the resolved arps setting is 1. A stage that fails ends the export with a message.
 */
#include "sidcore/render/analysis/midi_song.h"

#include <algorithm>
#include <atomic>

#include "sidcore/export/midi_clock.h"
#include "sidcore/export/midi_export.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/builders/lane_walk.h"
#include "sidcore/pack3/builders/pitch_lines.h"
#include "sidcore/render/analysis/slide_lines.h"
#include "sidcore/render/analysis/trace.h"
#include "sidcore/tables/freq.h"

namespace midifile {
namespace {

using morvane::fail;

// The second run for note-by-note arpeggios: every frame's tick, frequencies and envelope levels.
morvane::Result<std::vector<ExportFrame>> frame_run(const Song& song, uint32_t end_tick) {
  auto player = slides::player_for_song(song);
  if (!player) return fail(player.error());
  const pack3::PlayerImage& image = *(*player)->image();
  if (image.symbols.empty() || !image.symbols.get("v_freqlo") || !image.symbols.get("v_freqhi"))
    return fail("the player has no frequency to read");
  auto run = slides::record_run(**player, end_tick, true);
  // Without v_fx the run records nothing; the frequencies are all the frames need.
  if (!run) return fail("the player has no frequency to read");
  // The levels are read below with the same index as the run's ticks and frequencies, so they need
  // one entry for each recorded frame.
  std::array<envelope::EnvelopeModel, 3> models{};
  const auto levels = envelope::levels_per_frame(run->writes, models);
  std::vector<ExportFrame> frames(run->size());
  // Neighbouring frames with the same tick form the group from i up to k, and each gets an even
  // fraction of that tick. Six frames on tick 4 get positions 4, 4.17, 4.33, 4.5, 4.67 and 4.83.
  // The group holds at least frame i, so k - i is never zero.
  for (std::size_t i = 0; i < run->size();) {
    std::size_t k = i;
    while (k < run->size() && run->ticks[k] == run->ticks[i]) ++k;
    for (std::size_t j = i; j < k; ++j) {
      ExportFrame& f = frames[j];
      f.tick = run->ticks[j];
      f.position = run->ticks[j] + double(j - i) / double(k - i);
      for (int v = 0; v < 3; ++v) f.freq[v] = uint16_t(run->freqs[j][v]);
      f.level = levels[j];
    }
    i = k;
  }
  return frames;
}

// The slide the voice's step or lane event at a tick made, as the pitch lines take it.
std::optional<bend::SlideLine> as_bend_slide(const slides::SlideLine& s) {
  bend::SlideLine b;
  b.kind = s.kind;
  // The arrival stays unset for a slide that did not arrive, so the pitch lines can tell the two
  // cases apart.
  if (s.arrived) b.arrival = s.arrival;
  b.points = s.points;
  b.base = s.kind >= 2 ? s.interval : 0.0f;
  return b;
}

}  // namespace

OffsetList pitch_lane_arpeggio(const Song& song, std::size_t instrument) {
  if (instrument >= MAX_INSTRUMENTS) return {};
  const uint16_t lane = song.instr_lanes[instrument][uint8_t(LaneSlot::pitch)];
  // Lane number 0 counts as no lane, and a number past the pool gives an empty list instead of an
  // outside read.
  if (lane == 0 || lane >= song.lanes.size()) return {};
  if (!(song.instruments[instrument][3] & 1)) return {};  // Pitch accumulates on
  auto walk = pack3::lane_walk(&song.lanes[lane]);
  if (!walk) return {};
  std::vector<std::pair<uint8_t, bool>> rows;
  // Bit 0 of the step's flags fills the place that the fixed mark fills in lane_arpeggio, so both
  // lists mean the same to arpeggio_offsets.
  for (const pack3::PitchStep& s : walk->cycle) rows.emplace_back(s.value, (s.flags & 1) != 0);
  return arpeggio_offsets(rows);
}

// Curve lanes and lanes whose end lies outside the data or before the start or repeat row give no
// offsets. The end row is included: data 5, 0, 3, 127, 7 with repeat 1, end 4 and the last row
// fixed passes on rows 0, 3, 127 and 7, of which offsets 0 and 3 remain. A fixed list shorter than
// the data leaves the remaining rows unfixed.
OffsetList lane_arpeggio(const Song& song, std::size_t lane) {
  if (lane >= song.lanes.size()) return {};
  const Lane& l = song.lanes[lane];
  if (l.data.empty() || !l.rows.empty()) return {};
  if (l.end >= l.data.size() || l.end < l.start || l.end < l.repeat) return {};
  std::vector<std::pair<uint8_t, bool>> rows;
  for (std::size_t r = l.repeat; r <= l.end; ++r)
    rows.emplace_back(l.data[r], r < l.fixed.size() && l.fixed[r] != 0);
  return arpeggio_offsets(rows);
}

morvane::Result<std::vector<uint8_t>> export_midi(const Song& original, uint32_t start_tick, uint32_t end_tick,
                                                  const std::string& fallback_name,
                                                  const MidiExport& settings) {
  if (end_tick <= start_tick) return fail("the song has no steps to export");
  const Song song = original;
  const MidiSettings s = resolve_settings(song.params, settings);
  const uint32_t beats = beats_in_stretch(start_tick, end_tick, s.beat_ticks);
  // The sum is made in 64 bits so that a long stretch is refused below instead of wrapping. The
  // extra 1 makes room for the tick that closes the last beat: start 4 with three beats of 4 ticks
  // gives 17, so tick 16 is the last one timed.
  const uint64_t ticks = uint64_t{start_tick} + uint64_t{beats} * s.beat_ticks + 1;
  if (ticks > UINT32_MAX) return fail("the stretch is too long to export");

  auto player = slides::player_for_song(song);
  if (!player) return fail(player.error());
  MidiExportInput in;
  in.params = song.params;
  in.midi = settings;
  in.start_tick = start_tick;
  in.end_tick = end_tick;
  in.title = song.export_.title;
  in.fallback_name = fallback_name;
  in.instrument_names = song.names;
  // The song-stepping call each tick starts at, as the audio render and the song's BPM count
  // them: under the Instruments multispeed the extra calls step no tick, so these are frames.
  in.calls = (*player)->tick_frames(uint32_t(ticks - 1));
  player->reset();

  const std::atomic<bool> never{false};
  auto slides = slides::slide_lines(song, never);
  if (!slides) return fail(slides.error());

  const pack3::FrequencyTable ft = pack3::song_frequency_table(song.params);
  bend::FreqTable table;
  for (std::size_t i = 0; i < ft.lo.size(); ++i) table.push_back(ft.entry(i));
  const bool straight = song.params.bend_rule == 1 && song.params.pitch_layer == 0;
  // A setting of 2 turns the arpeggio lane on, 0 leaves the choice to the song's origin, and any
  // other value keeps it off. It must be settled before segment_offsets copies it.
  in.arp_lane_in_effect = song.params.arp_lane == 2 ||
                          (song.params.arp_lane == 0 && (song.params.origin == 3 || song.params.origin == 5));

  for (uint8_t v = 0; v < 3; ++v) {
    VoiceInput& vi = in.voices[v];
    // The vectors start at song tick 0, not at start_tick, so a note begun before the stretch is
    // still known. Ticks that no span covers stay zero.
    vi.steps.assign(end_tick, {0, 0, 0, 0});
    vi.cells.assign(end_tick, {0, 0, 0});
    for (const VisibleSpan& sp : song.visible_spans(v)) {
      if (sp.clip >= song.arrangement[v].size()) continue;
      const ClipInst& clip = song.arrangement[v][sp.clip];
      if (clip.seq >= song.pool.size() || clip.seq >= song.cmds.size()) continue;
      // The tick is widened before adding, so a span near the 32-bit limit cannot wrap round and
      // write at a low index.
      for (uint32_t i = 0; i < sp.len && uint64_t{sp.tick} + i < end_tick; ++i) {
        const uint32_t t = sp.tick + i;
        if (auto st = song.pattern_step(clip.seq, sp.step + i)) {
          std::array<uint8_t, 4> b{st->note, st->flags, st->instr, st->vel};
          const int moved = int(st->note) + int8_t(clip.transpose);
          // Only notes 1 to 95 are transposed, and only if the result stays in that range. Note 49
          // with transpose 12 becomes 61, while note 90 with 12 would reach 102 and stays 90.
          // Other values, such as the 96 that ends a note, pass unchanged.
          if (st->note >= 1 && st->note <= 95 && !(st->flags & PatternStep::NO_TRANSPOSE) && moved >= 1 &&
              moved <= 95)
            b[0] = uint8_t(moved);
          vi.steps[t] = b;
        }
        if (auto c = song.pattern_command(clip.seq, sp.step + i)) vi.cells[t] = {c->kind, c->p1, c->p2};
      }
    }
    // The pitch lines, the measured slides answering the slide query.
    std::map<uint32_t, std::vector<const slides::SlideLine*>> at;
    // Several slides can start on one tick, so each tick keeps a list of pointers; slides->lines
    // must not change while they are in use.
    for (const slides::SlideLine& l : slides->lines[v]) at[l.start_tick].push_back(&l);
    std::map<uint32_t, LaneEvent> lane;
    // emplace keeps the first automation event of a tick and ignores later ones on the same tick.
    for (const LaneEvent& e : song.automation[v]) lane.emplace(e.tick, e);
    // Finds the measured slide for a tick by comparing its source bytes with what the tick holds.
    // Slides from the step and its cell are tried first, then those from the automation lane, and
    // no match gives no slide. It reads this voice's steps and cells by reference, so both must be
    // filled before note_pitch_lines calls it.
    auto slide_query = [&](int32_t t) -> std::optional<bend::SlideLine> {
      if (t < 0 || uint32_t(t) >= end_tick) return std::nullopt;
      const auto it = at.find(uint32_t(t));
      if (it == at.end()) return std::nullopt;
      const auto& st = vi.steps[t];
      const auto& c = vi.cells[t];
      for (const slides::SlideLine* l : it->second)
        if (!l->from_lane && l->source[0] == (st[1] & 0xB0) && l->source[1] == st[3] && l->source[2] == c[0] &&
            l->source[3] == c[1] && l->source[4] == c[2])
          return as_bend_slide(*l);
      if (const auto e = lane.find(uint32_t(t)); e != lane.end())
        for (const slides::SlideLine* l : it->second)
          if (l->from_lane && l->source[2] == e->second.kind && l->source[3] == e->second.p1 &&
              l->source[4] == e->second.p2)
            return as_bend_slide(*l);
      return std::nullopt;
    };
    std::vector<uint8_t> flat_steps, flat_cells;
    flat_steps.reserve(vi.steps.size() * 4);
    flat_cells.reserve(vi.cells.size() * 3);
    // The steps are laid end to end at 4 bytes a tick and the cells at 3, so tick 10 begins at
    // byte 40 in one and byte 30 in the other.
    for (const auto& b : vi.steps) flat_steps.insert(flat_steps.end(), b.begin(), b.end());
    for (const auto& b : vi.cells) flat_cells.insert(flat_cells.end(), b.begin(), b.end());
    const auto lines = bend::note_pitch_lines(flat_steps, flat_cells, table, int32_t(ft.note_count), nullptr,
                                              slide_query, straight);
    for (const bend::NoteLine& nl : lines) {
      PitchLine pl;
      pl.end_tick = nl.end;
      for (const bend::PitchPoint& p : nl.points) pl.points.push_back({p.tick, p.semitones});
      // Lines are filed under their start tick; a second line with the same start would replace
      // the first.
      vi.pitch_lines[unsigned(nl.start)] = std::move(pl);
    }
  }

  // The song is held by reference and the lane switch by value. An active segment names its own
  // lane; otherwise the instrument's arpeggio lane is used, or 0 for an instrument number out of
  // range.
  in.segment_offsets = [&song, lane_on = in.arp_lane_in_effect](const ExportNote& n, const ArpSegment& seg) {
    OffsetList own = pitch_lane_arpeggio(song, n.instrument);
    if (!lane_on) return own;
    const std::size_t lane = seg.active ? seg.lane
                             : n.instrument < MAX_INSTRUMENTS
                                 ? song.instr_lanes[n.instrument][uint8_t(LaneSlot::arp)]
                                 : 0;
    return join_offsets(own, lane_arpeggio(song, lane));
  };
  if (s.arps == 1) {
    auto frames = frame_run(song, end_tick);
    if (!frames) return fail(frames.error());
    in.frames = std::move(*frames);
    const std::vector<uint8_t> lo(ft.lo.begin(), ft.lo.end()), hi(ft.hi.begin(), ft.hi.end());
    in.freq_notes = frequency_note_map(lo, hi);
  }
  // This picks the overload that takes the gathered input, so it is not a recursive call.
  return midifile::export_midi(in);
}

}  // namespace midifile
