// The ear: the note the pointer draws, presses or drags sounds on the play-along voice for as
// long as the pointer holds it, and a note moved by the keys sounds for 0.3 s; and the keys of
// the roll's keyboard light while the clip's voice sounds.
#include "views/clip/clip_parts.h"
#include "views/clip/note_edits.h"

#include <algorithm>

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"

namespace clip {
namespace {

// The lowest voice of the armed set, else of the play-along set.
std::optional<uint8_t> ear_voice(const ClipEditorInput& in) {
  const uint8_t set = in.record_voices & 7 ? in.record_voices & 7 : in.play_voices & 7;
  for (uint8_t v = 0; v < 3; ++v)
    if (set & (1u << v)) return v;
  return std::nullopt;
}

uint8_t sounding_pitch(int32_t p, const FrameData& d) {
  return uint8_t(std::min(std::max(p + int32_t(d.w.transpose), 1), 94));
}

void let_go(ClipEditorState& st, ClipEditorRequest& out) {
  if (st.ear_note) out.ear_silence = st.ear_note->voice;
  st.ear_note.reset();
}

// Sounds a note (held while `until` is 0), keeping one that already sounds the same.
void sound(ClipEditorState& st, const ClipEditorInput& in, uint8_t pitch, uint8_t instrument, double until,
           ClipEditorRequest& out) {
  const auto voice = ear_voice(in);
  if (st.ear_note) {
    if (voice && st.ear_note->voice == *voice && st.ear_note->note == pitch && st.ear_note->instrument == instrument) {
      st.ear_note->until = until;
      return;
    }
    let_go(st, out);
  }
  if (voice) out.ear_start = EarStart{*voice, pitch, instrument, until};
}

}  // namespace

void light_keys(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d) {
  st.roll.key_tints.clear();
  if (!in.playing && in.play_voices == 0) return;
  const uint8_t v = d.w.voice;
  const uint8_t note = uint8_t(lib::voice_notes() >> (8 * v));
  if (note < 1 || note > 95) return;
  const auto regs = lib::sid_registers_now();
  if (!(regs[v * 7 + 4] & 1)) return;
  st.roll.key_tints.emplace_back(int32_t(note) - int32_t(d.w.transpose), in.voice_colours[v]);
}

void run_ear(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, const piano_roll::KeyFlags& keys,
             bool moved, const std::vector<uint64_t>& picked_before, ClipEditorRequest& out) {
  (void)picked_before;
  const piano_roll::PianoRoll::Ear& ear = st.roll.ear;
  if (in.hear && ear.tag != 2) {
    uint8_t instrument = in.entry_instrument;
    if (ear.tag == 1)
      instrument = lib::with_song([&](const Song* song) -> std::optional<uint8_t> {
                     return song ? app::heard_instrument_at(*song, d.w.clip, ear.note) : std::nullopt;
                   }).value_or(in.entry_instrument);
    sound(st, in, sounding_pitch(ear.pitch, d), instrument, 0, out);
    return;
  }
  // A move of the picked notes by the keys sounds the first of them, briefly.
  const bool move_key = std::any_of(keys.begin(), keys.begin() + 6, [](bool k) { return k; });
  if (in.hear && move_key && moved && !st.roll.picked_notes.empty()) {
    const uint64_t id = *std::min_element(st.roll.picked_notes.begin(), st.roll.picked_notes.end());
    const auto word = lib::with_song([&](const Song* song) -> std::optional<PatternStep> {
      return song ? song->pattern_step(d.w.clip.pattern, uint64_t(d.w.clip.offset) + id) : std::nullopt;
    });
    if (word && app::strikes(word->note)) {
      sound(st, in, sounding_pitch(word->note, d), word->instr, in.frame_time + 0.3, out);
      return;
    }
  }
  if (!st.ear_note) return;
  if (st.ear_note->until == 0 || in.frame_time >= st.ear_note->until) let_go(st, out);
}

}  // namespace clip
