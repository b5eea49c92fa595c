// A MIDI file's parts (one track's notes on one channel), its tempo and time signature.
#include <algorithm>
#include <deque>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "sidcore/import/midi.h"

namespace import::midi {
namespace {

using morvane::fail;
using morvane::Result;

// UTF-8 with invalid sequences replaced by U+FFFD.
std::string valid_utf8(const std::string& in) {
  // The lead byte fixes the length (0 marks a byte that can't start a sequence), and checking i +
  // len against n first keeps the continuation reads inside the string. A broken sequence costs
  // one U+FFFD and gives up just the continuation bytes it claimed: E2 82 41 yields U+FFFD and
  // then "A".
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Well-formed bits can still be invalid: C0 80 decodes to 0, below the 0x80 a two-byte form
    // must reach, and surrogates are refused as well.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (ok) {
      out.append(in, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
      while (i < n && (s[i] & 0xC0) == 0x80 && len > 1) ++i, --len;
    }
  }
  return out;
}

// Text made of whitespace alone comes back empty, which read_parts treats as no name.
std::string trimmed(const std::string& s) {
  const char* ws = " \t\n\r\f\v";
  const std::size_t a = s.find_first_not_of(ws);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// What one channel of one track gathers during the event pass; range means something only when
// has_range is set.
struct PartBuild {
  std::vector<MidiNote> notes;
  std::vector<MidiBend> bends;
  bool has_range = false;
  uint8_t range = 0;
};

}  // namespace

// Makes one pass over the events, collecting per (track, channel), then turns the collected parts
// into summaries and settles meter and tempo. The last two wait until the end because any track
// may carry them. A file without notes succeeds here with no parts; probe is the one that refuses
// it.
Result<MidiFile> read_parts(std::span<const uint8_t> bytes) {
  auto smf = parse_smf(bytes);
  if (!smf) return fail("not a MIDI file Morvane reads: " + smf.error());
  if (smf->timecode) return fail("a MIDI file timed in frames of film rather than in beats");
  MidiFile out;
  out.ticks_per_beat = smf->division == 0 ? 1 : smf->division;
  // Ordered by track, then channel, which becomes the order of the parts in the result.
  std::map<std::pair<std::size_t, uint8_t>, PartBuild> parts;
  std::vector<std::string> track_names(smf->tracks.size());
  std::vector<std::pair<uint32_t, uint32_t>> tempos;
  // Every time signature, (tick, numerator, denominator), in file order: the first is the
  // song's, the later ones are counted for the report.
  std::vector<std::tuple<uint32_t, uint8_t, uint8_t>> sigs;
  uint32_t last_tick = 0;
  for (std::size_t t = 0; t < smf->tracks.size(); ++t) {
    uint32_t tick = 0;
    std::unordered_map<uint32_t, std::deque<uint32_t>> pending;  // channel x 128 + key
    std::unordered_map<uint8_t, std::pair<uint8_t, uint8_t>> rpn;
    for (const SmfEvent& e : smf->tracks[t]) {
      // Summed in 64 bits and held at the largest 32-bit tick, so long deltas can't wrap time
      // backwards.
      tick = uint32_t(std::min<uint64_t>(uint64_t(tick) + e.delta, 4294967295u));
      switch (e.kind) {
        case EventKind::NoteOff: case EventKind::NoteOn: case EventKind::KeyPressure:
        case EventKind::Controller: case EventKind::Program: case EventKind::ChannelPressure:
        case EventKind::PitchBend: {
          // This creates an entry even for a lone controller; entries without notes are skipped
          // below.
          PartBuild& p = parts[{t, e.channel}];
          const uint32_t slot = uint32_t(e.channel) * 128 + e.a;
          if (e.kind == EventKind::NoteOn && e.b > 0) {
            // Repeated ons of one key queue up, and an off ends the oldest. Ons at 0 and 10 with
            // offs at 20 and 30 give 0-20 and 10-30. An on with velocity 0 counts as an off.
            pending[slot].push_back(tick);
          } else if (e.kind == EventKind::NoteOff || e.kind == EventKind::NoteOn) {
            auto it = pending.find(slot);
            if (it != pending.end() && !it->second.empty()) {
              p.notes.push_back({it->second.front(), tick, e.a});
              it->second.pop_front();
            }
          } else if (e.kind == EventKind::Controller && (e.a == 101 || e.a == 100)) {
            // Controllers 101 and 100 select a registered parameter. Starting from 127/127, the
            // null selection, means a data entry has no effect until both halves have been set to
            // 0, the pitch bend range.
            auto [it, fresh] = rpn.try_emplace(e.channel, uint8_t(127), uint8_t(127));
            (void)fresh;
            (e.a == 101 ? it->second.first : it->second.second) = e.b;
          } else if (e.kind == EventKind::Controller && e.a == 6) {
            auto it = rpn.find(e.channel);
            if (it != rpn.end() && it->second == std::pair<uint8_t, uint8_t>{0, 0}) {
              p.has_range = true;
              p.range = e.b <= 1 ? 1 : e.b;
            }
          } else if (e.kind == EventKind::PitchBend) {
            // The 14-bit value is centred on 8192, so the result runs from -8192 to 8191.
            p.bends.push_back({tick, int16_t(int32_t(e.value) - 8192)});
          } else if (e.kind != EventKind::NoteOff && e.kind != EventKind::NoteOn) {
            // Key pressure, program changes, channel pressure and the remaining controllers are
            // counted here. Controllers 101, 100 and 6 were taken by the branches above, even when
            // they set nothing.
            ++out.dropped_events;
          }
          break;
        }
        case EventKind::TrackName:
          // The first name that isn't blank wins; a blank one leaves the place open for a later
          // one.
          if (track_names[t].empty()) track_names[t] = trimmed(valid_utf8(e.text));
          break;
        case EventKind::Tempo:
          // A tempo of 0 becomes 1 because the value is a divisor when bpm is worked out.
          tempos.push_back({tick, e.value == 0 ? 1 : e.value});
          break;
        case EventKind::TimeSig:
          // The denominator is stored as a power of two: 3 gives 8. Powers from 8 up would not fit
          // a byte and are read as 4.
          sigs.push_back({tick, uint8_t(e.a == 0 ? 1 : e.a), uint8_t(e.b < 8 ? 1u << e.b : 4)});
          break;
        default: break;
      }
    }
    // Notes still held end at the track's last tick, which includes the delta of its end event.
    // The hash map's order doesn't matter, as the notes are sorted later.
    for (auto& [slot, starts] : pending)
      for (uint32_t s : starts) parts[{t, uint8_t(slot / 128)}].notes.push_back({s, tick, uint8_t(slot % 128)});
    last_tick = std::max(last_tick, tick);
  }
  // A header may name zero tracks, which leaves no first name to take.
  if (!track_names.empty()) out.title = track_names[0];
  std::map<std::size_t, std::size_t> per_track;
  for (auto& [key, p] : parts)
    if (!p.notes.empty()) ++per_track[key.first];
  for (auto& [key, p] : parts) {
    if (p.notes.empty()) continue;
    // The chord test subtracts neighbouring starts without sign, so it needs them ascending.
    std::sort(p.notes.begin(), p.notes.end());
    MidiPart info;
    info.name = track_names[key.first].empty() ? "Track " + std::to_string(key.first + 1) : track_names[key.first];
    if (per_track[key.first] >= 2) info.name += " (channel " + std::to_string(key.second + 1) + ")";
    info.notes = p.notes.size();
    // A sixteenth of a beat: 30 ticks at 480 a beat. Below 16 ticks a beat this is 0, and only
    // notes on the same tick make a chord.
    const uint32_t near = out.ticks_per_beat / 16;
    for (std::size_t i = 1; i < p.notes.size(); ++i)
      if (p.notes[i].start - p.notes[i - 1].start <= near) info.chords = true;
    // On one tick -1 sorts before +1, so notes that merely touch don't overlap. A zero-length note
    // takes the count down before up, hence the signed counter.
    std::vector<std::pair<uint32_t, int>> edges;
    edges.reserve(2 * p.notes.size());
    for (const MidiNote& n : p.notes) edges.push_back({n.start, 1}), edges.push_back({n.end, -1});
    std::sort(edges.begin(), edges.end());
    int64_t run = 0, most = 0;
    for (const auto& [at, d] : edges) most = std::max(most, run += d);
    info.polyphony = uint64_t(std::max<int64_t>(most, 0));
    info.lowest_key = 127;
    for (const MidiNote& n : p.notes) {
      info.lowest_key = std::min(info.lowest_key, n.key);
      info.highest_key = std::max(info.highest_key, n.key);
    }
    info.bends = p.bends.size();
    info.has_range = p.has_range;
    info.range = p.range;
    // These three lists share one index, so they must grow together.
    out.parts.push_back(std::move(info));
    out.notes.push_back(std::move(p.notes));
    out.bends.push_back(std::move(p.bends));
  }
  if (!sigs.empty()) {
    // Read before the sort, which could bring another track's signature to the front.
    out.time_sig = {std::get<1>(sigs[0]), std::get<2>(sigs[0])};
    // The meter changes: in tick order (file order on one tick), a repeat of the one before is none.
    std::stable_sort(sigs.begin(), sigs.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sigs.size(); ++i)
      if (i == 0 || std::tie(std::get<1>(sigs[i]), std::get<2>(sigs[i])) !=
                        std::tie(std::get<1>(sigs[i - 1]), std::get<2>(sigs[i - 1])))
        ++kept;
    out.time_sig_changes = kept - 1;
  }
  if (!tempos.empty()) {
    std::sort(tempos.begin(), tempos.end());
    std::vector<std::pair<uint32_t, uint32_t>> kept;
    for (const auto& e : tempos)
      if (kept.empty() || kept.back().second != e.second) kept.push_back(e);
    out.tempo_changes = kept.size() - 1;
    std::vector<std::pair<uint32_t, uint64_t>> totals;  // value, ticks, in order of first use
    std::unordered_map<uint32_t, std::size_t> total_of;  // value -> its index in totals
    for (std::size_t i = 0; i < kept.size(); ++i) {
      // The last tempo lasts until the end of the longest track, not just of the track that set
      // it.
      const uint32_t until = i + 1 < kept.size() ? kept[i + 1].first : std::max(last_tick, kept[i].first);
      const uint64_t d = until - kept[i].first;
      // A tempo that returns later adds to its earlier total instead of starting a new one.
      auto [it, fresh] = total_of.try_emplace(kept[i].second, totals.size());
      if (fresh) totals.push_back({kept[i].second, d});
      else totals[it->second].second += d;
    }
    std::size_t best = 0;
    // With >=, a tie goes to the value first used later.
    for (std::size_t i = 1; i < totals.size(); ++i)
      if (totals[i].second >= totals[best].second) best = i;
    // Tempo values are microseconds a beat: 400000 gives 150.
    out.bpm = 60000000.0 / double(totals[best].first);
  }
  return out;
}

Result<MidiSummary> probe(std::span<const uint8_t> bytes) {
  auto f = read_parts(bytes);
  if (!f) return fail(f.error());
  if (f->parts.empty()) return fail("the file holds no notes");
  return MidiSummary{std::move(f->parts), f->bpm, f->tempo_changes, f->time_sig};
}

}  // namespace import::midi
