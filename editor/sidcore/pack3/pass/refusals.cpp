/*
 * Puts a caller's counts and place phrases into fixed sentences; the only choice made here is
 * which cap the command-row sentence names. No function tests a limit or looks at the song, so the
 * caller must already have found the fault before asking for its words. The functions share no
 * state and can be called in any order. A place phrase is joined straight onto the word before it,
 * so it has to bring its own leading space.
 */
#include "sidcore/pack3/pass/refusals.h"

namespace pack3 {

// The one builder here that returns a Refusal with a kind, so a caller can tell this failure apart
// without matching text.
morvane::Refusal command_rows_refusal(uint64_t need, bool escape) {
  // Need is printed as given: 65 without the escape reads "65 command rows > 64".
  return morvane::Refusal(std::to_string(need) + " command rows > " + (escape ? "255" : "64"),
                          morvane::RefusalKind::command_rows);
}

std::string sequences_refusal(uint64_t count) {
  return std::to_string(count) + " sequences > 254";
}

std::string bend_lines_refusal(uint64_t lines) {
  return "the song's pitch bends make " + std::to_string(lines) +
         " different lines, and a song holds 255 at most: remove some, or make more of them alike.";
}

std::string bend_start_refusal(const std::string& place) {
  return "a pitch bend's line starts" + place +
         ", where the voice already has two commands, and a voice plays two a tick at most: move "
         "one of them, or the bend, to another tick.";
}

std::string fused_needs_quillbox() {
  return "the fused glide rule needs the Quillbox origin: set the Origin to Quillbox, or pick "
         "another Glide rule.";
}

std::string fused_needs_steady_tick(const std::string& why) {
  // The caller's reason lands mid-sentence, so it must be a clause without a full stop that "or
  // pick another Glide rule" can follow.
  return "the fused glide rule needs a tick length that never changes, and " + why +
         ", or pick another Glide rule.";
}

std::string fused_has_bend(const std::string& place) {
  return "the fused glide rule can't play pitch bends, and the song has one" + place +
         ": remove its bends, or pick another Glide rule.";
}

std::string fused_vbc_on_slide(const std::string& place) {
  return "the VBC" + place +
         " stands on a note that slides, and under the fused glide rule a slide is part of the "
         "vibrato curve: move the VBC to a step without a slide, or pick another Glide rule.";
}

std::string fused_late_note(const std::string& place, const std::string& late) {
  // Unlike the place, the lateness is a bare amount: the spaces round it are supplied here.
  return "a late note can't play under the fused glide rule, which times its slides from the "
         "notes' own steps, and the note" + place + " is " + late +
         " late: put it on its step, or pick another Glide rule.";
}

std::string fused_instrument_multispeed() {
  return "the fused glide rule can't share a song with the Instruments multispeed, which steps "
         "the vibrato curve at its voice's rate: pick the Chain glide rule, or the Whole player "
         "multispeed.";
}

std::string fused_second_page_vibrato() {
  return "the fused glide rule put this song's slides on the vibrato curves' second page (vib "
         "page 2, on the Capacity page), and slides there can't share a song with a Vibrato: pick "
         "the Chain glide rule, or remove the Vibratos.";
}

}  // namespace pack3
