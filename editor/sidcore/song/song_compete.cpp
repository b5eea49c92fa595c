// Competing commands over the visible spans and the automation lanes.
#include "sidcore/song/song_compete.h"

#include <algorithm>

namespace compete {

// The phrases are indexed by the enum's value, so their order must follow TargetKey and a new key
// needs its phrase at the same position. A value past the end gives an empty string, never null,
// so a caller can build a std::string from the result.
const char* key_phrase(TargetKey key) {
  static constexpr const char* kPhrases[] = {
      "the tempo",           "the volume",          "the filter's cutoff",
      "the filter's routing", "the filter program",  "the voice's mark",
      "the attack and decay", "the sustain and release", "the voice's one effect",
      "the waveform program", "the pulse program",   "the voice's arpeggio"};
  const auto k = static_cast<std::size_t>(key);
  return k < std::size(kPhrases) ? kPhrases[k] : "";
}

std::vector<TargetKey> keys_of(bool velocity, uint8_t kind, uint8_t p1) {
  using K = TargetKey;
  // Must come before the switch: a velocity carries kind 0, which would otherwise give no keys.
  if (velocity) return {K::sustain_release};
  switch (kind) {
    case CMD_TMP: case CMD_SWG: return {K::tempo};
    case CMD_VOL: return {K::volume};
    case CMD_CTO: return {K::cutoff};
    case CMD_FRT: return {K::routing};
    case CMD_MRK: return {K::mark};
    case CMD_AD: return {K::attack_decay};
    case CMD_SR: return {K::sustain_release};
    case CMD_VBC: case CMD_FX: case CMD_VIB: case CMD_BND: return {K::effect};
    case CMD_ARP: return {K::arpeggio};
    // A FLT with p1 0 also stops the filter program.
    case CMD_FLT: return p1 == 0 ? std::vector<K>{K::routing, K::filter_program} : std::vector<K>{K::routing};
    // Both keys are listed because ADS competes with AD as well as SR. Against another ADS the
    // attack and decay is reported, being first.
    case CMD_ADS: return {K::attack_decay, K::sustain_release};
    // A p1 outside 1 to 3 sets nothing, so such an RPT competes with nothing, not even its twin.
    case CMD_RPT:
      if (p1 == 1) return {K::wave_program};
      if (p1 == 2) return {K::pulse_program};
      if (p1 == 3) return {K::filter_program};
      return {};
    default: return {};
  }
}

// A tick gets an entry only when an item is pushed, so quiet ticks are absent from the map. The
// order within a tick comes from the order of the loops and pushes; swapping them changes the
// result.
std::map<uint32_t, std::vector<CompeteItem>> competing_commands(const Song& song, uint32_t from,
                                                               uint32_t to) {
  std::map<uint32_t, std::vector<CompeteItem>> out;
  for (std::size_t v = 0; v < VOICES; ++v)
    for (const VisibleSpan& span : song.visible_spans(v)) {
      const uint8_t p = song.arrangement[v][span.clip].seq;
      // The sum is made in 64 bits so that a span near the top of the tick range can't wrap to a
      // small end. A span starting at or after `to` gets an end no later than its start and yields
      // nothing.
      const uint64_t end = std::min<uint64_t>(uint64_t{span.tick} + span.len, to);
      for (uint64_t t = std::max(span.tick, from); t < end; ++t) {
        // A span may begin partway into its pattern, hence span.step. With a span at tick 10 from
        // step 0, tick 12 reads step 2.
        const uint32_t step = static_cast<uint32_t>(span.step + (t - span.tick));
        CompeteItem item{0, p, step, static_cast<unsigned>(v), static_cast<unsigned>(span.clip), false, 0, 0};
        if (const auto cell = song.pattern_command(p, step); cell && cell->kind != 0) {
          item.kind = cell->kind;
          item.p1 = cell->p1;
          // Stores a copy, so the same item can be changed for the velocity below.
          out[static_cast<uint32_t>(t)].push_back(item);
        }
        const auto s = song.pattern_step(p, step);
        // Only a real, unglided note with a velocity in the high nibble counts: 0x90 gives 9 and
        // passes, 0x0F gives 0 and doesn't.
        if (s && s->note != PatternStep::NOTE_EMPTY && s->note != PatternStep::NOTE_OFF &&
            !(s->flags & PatternStep::GLIDE) && (s->vel >> 4) >= 1) {
          item.origin = 1;
          item.velocity = true;
          // The item may still hold the command's kind and p1 from above, so both are cleared.
          item.kind = 0;
          item.p1 = 0;
          out[static_cast<uint32_t>(t)].push_back(item);
        }
      }
    }
  for (std::size_t l = 0; l < AUTOMATION_LANES; ++l)
    for (std::size_t i = 0; i < song.automation[l].size(); ++i) {
      const LaneEvent& e = song.automation[l][i];
      // Skips rather than stops, because events need not be in tick order.
      if (e.tick < from || e.tick >= to || e.kind == 0) continue;
      out[e.tick].push_back({2, 0, 0, static_cast<unsigned>(l), static_cast<unsigned>(i), false, e.kind, e.p1});
    }
  return out;
}

std::optional<TargetKey> target_key(const Side& a, const Side& b) {
  const auto kb = keys_of(b.velocity, b.kind, b.p1);
  // The first shared key settles the answer and later ones aren't tried. That suffices because no
  // command mixes song keys (below 5) with voice keys. FLT 0 at place 0 and RPT 3 at place 2 share
  // key 4 and compete; two ARPs at places 0 and 1 share key 11 and don't.
  for (const TargetKey k : keys_of(a.velocity, a.kind, a.p1))
    if (std::find(kb.begin(), kb.end(), k) != kb.end())
      return a.place == b.place || static_cast<uint8_t>(k) < 5 ? std::optional{k} : std::nullopt;
  return std::nullopt;
}

// Reverses the step arithmetic of competing_commands, with one result per visible span that
// contains the step. For a span at tick 32 from step 2 with length 4, step 3 is heard at tick 33
// and step 6 is outside. Checking span.step <= step first keeps the subtraction from wrapping.
std::vector<StepPlace> step_places(const Song& song, uint8_t pattern, uint32_t step) {
  std::vector<StepPlace> out;
  for (std::size_t v = 0; v < VOICES; ++v)
    for (const VisibleSpan& span : song.visible_spans(v))
      if (song.arrangement[v][span.clip].seq == pattern && span.step <= step &&
          uint64_t{step} < uint64_t{span.step} + span.len)
        out.push_back({v, span.clip, span.tick + (step - span.step)});
  return out;
}

}  // namespace compete
