/*
 * Turns sounding notes, pitch lines and a beat clock into the bytes of a MIDI file, and saves such
 * bytes to disk. midi_file_bytes has build_tracks make the conductor track and one track for each
 * instrument among the notes, then smf_bytes encode them. Messages are gathered at absolute ticks,
 * and track_from_events sorts them and turns ticks into deltas. A failure in one track ends the
 * whole build and returns its message.
 */
#include "sidcore/export/midi_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "sidcore/export/file_sink.h"

namespace midifile {

namespace {

constexpr uint32_t kMaxDelta = 0x0FFFFFFF;  // four bytes of seven bits

std::vector<uint8_t> meta(uint8_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b{0xFF, type};
  const std::vector<uint8_t> len = vlq(uint32_t(std::min<std::size_t>(data.size(), kMaxDelta)));
  b.insert(b.end(), len.begin(), len.end());
  b.insert(b.end(), data.begin(), data.begin() + std::min<std::size_t>(data.size(), kMaxDelta));
  return b;
}

std::vector<uint8_t> text_meta(uint8_t type, const std::string& s) {
  return meta(type, std::vector<uint8_t>(s.begin(), s.end()));
}

uint32_t to_u32(uint64_t v) { return uint32_t(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

}  // namespace

// The last point at or before p counts, blended linearly towards the next: points (0, 0) and (1,
// 3) give 1.5 at 0.5. Outside the points the nearest value holds. Positions must ascend; two
// points at one position make a jump.
float pitch_value(const PitchLine* line, double p) {
  if (!line || line->points.empty()) return 0.0f;
  const auto& pts = line->points;
  std::size_t at = 0;
  for (std::size_t i = 0; i < pts.size(); ++i)
    if (pts[i].position <= p) at = i;
  if (at + 1 < pts.size() && pts[at + 1].position > pts[at].position && p > pts[at].position) {
    const float x0 = float(pts[at].position), x1 = float(pts[at + 1].position);
    const float y0 = pts[at].value, y1 = pts[at + 1].value;
    return y0 + (y1 - y0) * ((float(p) - x0) / (x1 - x0));
  }
  return pts[at].value;
}

// Puts each higher group of seven bits in front with its continuation bit set, so 0x80 becomes 81
// 00. Bits above 28 are dropped, so deltas must be checked before they get here.
std::vector<uint8_t> vlq(uint32_t v) {
  v &= kMaxDelta;
  std::vector<uint8_t> out{uint8_t(v & 0x7F)};
  while (v >>= 7) out.insert(out.begin(), uint8_t(0x80 | (v & 0x7F)));
  return out;
}

morvane::Result<Track> track_from_events(std::vector<TimedMessage> events, uint32_t end) {
  // Messages of one tick must keep the order they were added in, such as the bend range before the
  // first note.
  std::stable_sort(events.begin(), events.end(),
                   [](const TimedMessage& a, const TimedMessage& b) { return a.tick < b.tick; });
  Track t;
  t.reserve(events.size() + 1);
  uint32_t prev = 0;
  for (TimedMessage& e : events) {
    if (e.tick - prev > kMaxDelta)
      return morvane::fail("The MIDI file would need a pause of more than 268,435,455 ticks "
                           "between two events, which MIDI readers cannot read.");
    t.push_back({e.tick - prev, std::move(e.bytes)});
    prev = e.tick;
  }
  const uint32_t last = std::max(prev, end);
  if (last - prev > kMaxDelta)
    return morvane::fail("The MIDI file would need a pause of more than 268,435,455 ticks "
                         "between two events, which MIDI readers cannot read.");
  t.push_back({last - prev, {0xFF, 0x2F, 0x00}});
  return t;
}

std::vector<std::string> track_names(const std::vector<unsigned>& instruments,
                                     const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (unsigned i : instruments) {
    if (i < names.size() && !names[i].empty()) {
      out.push_back(names[i]);
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "Instrument %02X", i);
      out.push_back(buf);
    }
  }
  return out;
}

std::vector<uint8_t> melodic_channels() {
  std::vector<uint8_t> c;
  // Index 9 is General MIDI's percussion channel, where keys select drums, not pitches.
  for (uint8_t i = 0; i < 16; ++i)
    if (i != 9) c.push_back(i);
  return c;
}

std::vector<unsigned> notes_of_instrument(const std::vector<SoundingNote>& sounding,
                                          const std::vector<ExportNote>& notes, unsigned instrument) {
  std::vector<unsigned> out;
  for (const SoundingNote& s : sounding)
    if (s.note_index < notes.size() && notes[s.note_index].instrument == instrument)
      out.push_back(s.note_index);
  return out;
}

namespace {

morvane::Result<Track> conductor(const TrackInput& in, uint32_t end_midi) {
  const MidiSettings& s = *in.settings;
  std::vector<TimedMessage> ev;
  ev.push_back({0, text_meta(0x03, in.title)});
  // The file stores the denominator as a power of two, so 8 gives 3. The next value counts MIDI
  // clocks a beat, 24 to a quarter note: 96 >> 3 = 12 for an eighth, and at least 1 for a 128th.
  uint8_t lg = 0;
  while ((1u << lg) < s.denominator) ++lg;
  ev.push_back({0, meta(0x58, {uint8_t(std::max<int>(1, s.numerator)), lg,
                               uint8_t(std::max(1, 96 >> lg)), 8})});
  const uint32_t beats = beats_in_stretch(in.start_tick, in.end_tick, s.beat_ticks);
  int64_t last = -1;
  for (uint32_t b = 0; b < beats; ++b) {
    const auto [t0, t1] = in.clock->beat_times(b);
    // A beat is 1/denominator of a whole note, so this scales its time to a quarter note: beats of
    // 0.25 s in 6/8 give 500,000 microseconds.
    double us = std::round((t1 - t0) * 1000000.0 * s.denominator * 0.25);
    // The negated test also turns NaN into 1; the upper limit is what three bytes hold.
    if (!(us >= 1.0)) us = 1.0;
    const int64_t tempo = int64_t(std::min(us, 16777215.0));
    if (tempo == last) continue;
    last = tempo;
    ev.push_back({to_u32(uint64_t{b} * s.beat_midi_ticks),
                  meta(0x51, {uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)})});
  }
  return track_from_events(std::move(ev), end_midi);
}

// Works in two passes: the bend range stands at the top of the track and scales the bends, but is
// known only once they are all gathered.
morvane::Result<Track> instrument_track(const TrackInput& in, unsigned instrument,
                                        const std::string& name, uint8_t ch, uint32_t end_midi) {
  const auto& notes = *in.notes;
  const BeatClock& clock = *in.clock;
  std::vector<NoteEvent> ev;
  for (const SoundingNote& s : *in.sounding) {
    if (s.note_index >= notes.size() || notes[s.note_index].instrument != instrument) continue;
    const ExportNote& n = notes[s.note_index];
    const uint32_t on = clock.midi_tick(s.start);
    // A note that rounds to no length gets one tick; otherwise its off would sort before its on
    // and leave the key held.
    const uint32_t off = std::max(clock.midi_tick(s.end), on == 0xFFFFFFFFu ? on : on + 1);
    // A Note On with velocity 0 means Note Off.
    const uint8_t vel = uint8_t(std::clamp<int>(s.velocity, 1, 127));
    const float b0 = pitch_value(in.pitch_line ? in.pitch_line(n) : nullptr, s.start);
    ev.push_back({s.note_index, off, 0, s.key, 0, 0.0f});
    ev.push_back({s.note_index, on, 1, s.key, vel, b0});
  }
  // Bends through the notes, sampled once a player call until the line's last change.
  const std::vector<unsigned> idx = notes_of_instrument(*in.sounding, notes, instrument);
  for (std::size_t q = 0; q < idx.size(); ++q) {
    // render_arpeggios puts a note's sounding pieces next to each other, so this samples the line
    // once per note.
    if (q > 0 && idx[q] == idx[q - 1]) continue;
    const ExportNote& n = notes[idx[q]];
    const PitchLine* line = in.pitch_line ? in.pitch_line(n) : nullptr;
    if (!line) continue;
    // Becomes the position of the last point whose value differs from the one before; a flat line
    // leaves it here, so nothing is sampled.
    double c = -std::numeric_limits<double>::infinity();
    const auto& pts = line->points;
    for (std::size_t i = pts.size(); i-- > 1;) {
      if (!(pts[i].value == pts[i - 1].value)) {
        c = pts[i].position;
        break;
      }
    }
    const double stop = std::min({double(in.end_tick), c, line->end_tick});
    if (!(stop >= std::floor(n.start))) continue;
    for (double k = std::floor(n.start); k <= stop; k += 1.0) {
      const uint32_t nc = in.calls ? calls_in_tick(*in.calls, uint64_t(k)) : 1;
      for (uint32_t u = 0; u < nc; ++u) {
        const double p = k + double(u) / nc;
        if (n.start < p && p <= stop)
          ev.push_back({idx[q], clock.midi_tick(p), 2, 0, 0, pitch_value(line, p)});
      }
    }
    // The last change may fall between two samples, and the bend would then stop short of its
    // final value.
    if (n.start < c && c <= stop)
      ev.push_back({idx[q], clock.midi_tick(c), 2, 0, 0, pitch_value(line, c)});
  }
  double big = 0.0;
  for (const NoteEvent& e : ev)
    if (e.kind != 0 && !std::isnan(e.bend)) big = std::max(big, std::fabs(double(e.bend)));
  // Whole semitones from 2 to 48 with a little slack: 2.005 keeps 2, while 2.02 needs 3.
  const double range = std::min(48.0, std::max(2.0, std::ceil(big - 0.01)));

  std::vector<TimedMessage> out;
  out.push_back({0, text_meta(0x03, name)});
  out.push_back({0, text_meta(0x04, name)});
  out.push_back({0, {uint8_t(0xC0 | ch), 0}});
  if (range > 2.0) {
    // Selects registered parameter 0, the bend range, sets it to r semitones and deselects it so
    // later data entry cannot change it.
    const uint8_t r = uint8_t(range);
    for (auto [cc, v] : std::array<std::pair<uint8_t, uint8_t>, 6>{
             {{101, 0}, {100, 0}, {6, r}, {38, 0}, {101, 127}, {100, 127}}})
      out.push_back({0, {uint8_t(0xB0 | ch), cc, v}});
  }
  // At one tick offs go first, then ons, then bends: a repeated key is released before it is
  // struck again.
  std::stable_sort(ev.begin(), ev.end(), [](const NoteEvent& a, const NoteEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind;
  });
  // Counts the notes sounding on each key, since voices of one instrument may share it.
  std::array<uint16_t, 128> held{};
  std::array<int64_t, 128> last_on;
  last_on.fill(-1);
  int last_bend = 8192;
  bool struck = false;
  unsigned last_note = 0;
  auto bend_value = [&](float b) {
    // With a range of 3, a bend of 2.02 gives 5516 + 8192 = 13708; 14 bits end at 16383, hence the
    // 8191 limit.
    double v = std::round(double(b) / range * 8192.0);
    if (std::isnan(v)) v = 0.0;
    return int(std::min(8191.0, std::max(-8192.0, v))) + 8192;
  };
  auto write_bend = [&](uint32_t tick, float b) {
    const int v = bend_value(b);
    if (v == last_bend) return;
    last_bend = v;
    out.push_back({tick, {uint8_t(0xE0 | ch), uint8_t(v & 0x7F), uint8_t(v >> 7)}});
  };
  for (const NoteEvent& e : ev) {
    const uint8_t key = e.key & 0x7F;
    if (e.kind == 1) {
      write_bend(e.tick, e.bend);
      // Notes striking a key at the same tick share one Note On and only raise the count; a later
      // strike releases the key and plays it again.
      if (last_on[key] == int64_t(e.tick) && held[key] > 0) {
        if (held[key] < 0xFFFF) ++held[key];
      } else {
        if (held[key] > 0) out.push_back({e.tick, {uint8_t(0x80 | ch), key, 64}});
        out.push_back({e.tick, {uint8_t(0x90 | ch), key, e.velocity}});
        last_on[key] = e.tick;
        if (held[key] < 0xFFFF) ++held[key];
      }
      struck = true;
      // A channel has one bend for all its notes, so only the latest struck note's line steers it.
      last_note = e.note_index;
    } else if (e.kind == 0) {
      const uint16_t was = held[key];
      if (held[key] > 0) --held[key];
      if (was <= 1) out.push_back({e.tick, {uint8_t(0x80 | ch), key, 64}});
    } else if (struck && e.note_index == last_note) {
      write_bend(e.tick, e.bend);
    }
  }
  return track_from_events(std::move(out), end_midi);
}

}  // namespace

morvane::Result<std::vector<Track>> build_tracks(const TrackInput& in) {
  if (!in.settings || !in.clock || !in.notes || !in.sounding)
    return morvane::fail("The MIDI export was given no notes to write.");
  const uint32_t end_midi = in.clock->midi_tick(in.end_tick);
  std::vector<Track> tracks;
  auto cond = conductor(in, end_midi);
  if (!cond) return morvane::fail(cond.error());
  tracks.push_back(std::move(*cond));
  std::set<unsigned> used;
  for (const ExportNote& n : *in.notes) used.insert(n.instrument);
  const std::vector<unsigned> instruments(used.begin(), used.end());
  const std::vector<std::string> names = track_names(instruments, in.instrument_names);
  const std::vector<uint8_t> channels = melodic_channels();
  for (std::size_t k = 0; k < instruments.size(); ++k) {
    // The sixteenth instrument starts over at the first channel.
    auto t = instrument_track(in, instruments[k], names[k], channels[k % 15], end_midi);
    if (!t) return morvane::fail(t.error());
    tracks.push_back(std::move(*t));
  }
  return tracks;
}

morvane::Result<std::vector<uint8_t>> smf_bytes(const std::vector<Track>& tracks,
                                                uint16_t division) {
  if (tracks.empty() || tracks.size() > 0xFFFF)
    return morvane::fail("A MIDI file holds from 1 to 65,535 tracks.");
  if (division == 0 || division > 0x7FFF)
    return morvane::fail("A MIDI file's division is from 1 to 32,767 ticks a quarter note.");
  std::vector<uint8_t> b{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  b.push_back(uint8_t(tracks.size() >> 8));
  b.push_back(uint8_t(tracks.size()));
  b.push_back(uint8_t(division >> 8));
  b.push_back(uint8_t(division));
  for (const Track& t : tracks) {
    // Built first because the chunk's length stands before its events.
    std::vector<uint8_t> body;
    for (const TrackEvent& e : t) {
      const std::vector<uint8_t> d = vlq(e.delta);
      body.insert(body.end(), d.begin(), d.end());
      body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    if (body.size() > 0xFFFFFFFFu)
      return morvane::fail("A MIDI track would be longer than the 4 GiB its length can say.");
    const uint32_t n = uint32_t(body.size());
    b.insert(b.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                       uint8_t(n)});
    b.insert(b.end(), body.begin(), body.end());
  }
  return b;
}

morvane::Result<std::vector<uint8_t>> midi_file_bytes(const TrackInput& in) {
  auto tracks = build_tracks(in);
  if (!tracks) return morvane::fail(tracks.error());
  return smf_bytes(*tracks, uint16_t(in.settings->division));
}

morvane::Result<void> write_midi_file(const std::filesystem::path& path,
                                      const std::vector<uint8_t>& bytes) {
  auto sink = exporter::FileSink::create(path);
  if (!sink) return morvane::fail(sink.error());
  // An early return skips commit, so path is replaced only after a full write and a good close.
  if (auto r = sink->write(bytes.data(), bytes.size()); !r) return r;
  if (auto r = sink->close(); !r) return r;
  return sink->commit();
}

}  // namespace midifile
