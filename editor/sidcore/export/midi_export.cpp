/*
 * Turns a MidiExportInput into the bytes of a MIDI file. The settings and the beat clock come
 * first; then the notes of three voices are gathered and cut to the stretch, arpeggios are
 * rendered from them, and midi_file_bytes() receives both lists.
 */
#include "sidcore/export/midi_export.h"

namespace midifile {

morvane::Result<std::vector<uint8_t>> export_midi(const MidiExportInput& in) {
  if (in.end_tick <= in.start_tick) return morvane::fail("the song has no steps to export");
  const MidiSettings s = resolve_settings(in.params, in.midi);
  const uint32_t beats = beats_in_stretch(in.start_tick, in.end_tick, s.beat_ticks);
  // The last beat may run past end_tick, and its end needs an entry too: ticks 0 to 17 at 4 a beat
  // make 5 beats, so 21 entries.
  const uint64_t need = uint64_t{in.start_tick} + uint64_t{beats} * s.beat_ticks + 1;
  if (in.calls.size() < need || in.calls.size() < 2)
    return morvane::fail("The player's tick timing does not reach the end of the stretch.");
  const uint32_t cpf = calls_per_frame(in.params);
  auto clock = BeatClock::make(tick_time_table(in.calls, cpf), in.start_tick, s.beat_ticks,
                               s.sub_tick);
  if (!clock) return morvane::fail(clock.error());

  std::vector<ExportNote> notes;
  ArpInput arp;
  for (uint8_t v = 0; v < 3; ++v) {
    const VoiceInput& vi = in.voices[v];
    if (in.arp_lane_in_effect)
      arp.changes[v] = arp_changes(vi.steps, vi.cells, in.end_tick, in.params.arp_sticky == 1);
    // Steps are passed from tick 0 even when start_tick is later; the cut follows once all voices
    // are collected.
    const auto vn = voice_notes(v, vi.steps, in.end_tick, in.calls, cpf);
    notes.insert(notes.end(), vn.begin(), vn.end());
  }
  notes = cut_to_stretch(std::move(notes), in.start_tick, in.end_tick);

  if (s.arps == 1 && in.freq_notes.empty())
    return morvane::fail("the player has no frequency to read");
  // arp and t hold pointers to locals, so notes must not be changed or moved from here on.
  arp.notes = &notes;
  arp.end_tick = in.end_tick;
  arp.arps = s.arps;
  arp.segment_offsets = in.segment_offsets;
  arp.frames = &in.frames;
  arp.freq_notes = &in.freq_notes;
  const std::vector<SoundingNote> sounding = render_arpeggios(arp);

  TrackInput t;
  t.settings = &s;
  t.clock = &*clock;
  t.calls = &in.calls;
  t.start_tick = in.start_tick;
  t.end_tick = in.end_tick;
  t.title = in.title.empty() ? in.fallback_name : in.title;
  t.instrument_names = in.instrument_names;
  t.notes = &notes;
  t.sounding = &sounding;
  // find() leaves the const map alone and gives null for a step without a pitch line; % 3 keeps
  // the index inside the voice array.
  t.pitch_line = [&in](const ExportNote& n) -> const PitchLine* {
    const auto& m = in.voices[n.voice % 3].pitch_lines;
    const auto it = m.find(n.step_tick);
    return it == m.end() ? nullptr : &it->second;
  };
  return midi_file_bytes(t);
}

}  // namespace midifile
