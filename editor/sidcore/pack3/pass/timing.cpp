/*
 * Decides whether a song's tempos and swings give ticks the player can count, and words each
 * refusal with the place to change. timing_refusal gathers the distinct tempos and swings, turns
 * away a song that changes both, then sends each remaining pair to tick_refusal, which passes the
 * first bad step to the short or long sentence builder. The builders work out whether the song's
 * settings, a SWG or a TMP is to blame, and find the command through find_place, a text wrapper
 * around first_place. No state is kept between calls and the song is only read. vibrato_refusal
 * stands apart and needs no song.
 */
#include "sidcore/pack3/pass/timing.h"

#include <algorithm>
#include <array>
#include <vector>

#include "sidcore/pack3/pass/collect.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/tables/swing.h"
#include "sidcore/tables/words.h"

namespace pack3 {
namespace {

// The step count sits in the top four bits, capped at 4 because the twelve bits below hold four
// 3-bit fields. A word under $1000 has no count and is one step, so the result is at least 1 and
// callers can take count - 1. $2009 gives 2, $1006 gives 1.
unsigned swing_count(uint16_t swing) {
  if (swing < 0x1000) return 1;
  return std::min(4u, unsigned(swing >> 12));
}
// Field k is bits 3k to 3k+2: $2038 gives 0 for step 0 and 7 for step 1. k has to stay below 4, or
// the count bits would be read as a field.
unsigned swing_field(uint16_t swing, unsigned k) {
  return swing < 0x1000 ? 0 : (swing >> (3 * k)) & 7u;
}

// Where the tempo and swing in force came from: the song's settings, a SWG, or a TMP.
enum class Source { Song, Swg, Tmp };
// The tempo is compared first, so one unlike the song's is put down to a TMP even when the swing
// differs too. A TMP repeating the song's own tempo can't be told apart and counts as Song.
Source source_of(const Song& song, uint8_t tempo, uint16_t swing) {
  if (tempo != song.params.speed) return Source::Tmp;
  return swing == song.params.swing ? Source::Song : Source::Swg;
}

// Empty for a swing of one step, even if that step adds frames: under $1006 the sentence gives the
// total length and leaves the swing out.
std::string step_text(bool multi, unsigned field, const std::string& name, const char* unit) {
  if (!multi) return "";
  if (field == 0) return " on " + name + ", which adds nothing";
  return " on " + name + ", which adds " + count_text(field, unit);
}

// Steps count from 0 in the code and from 1 in the text. The default case, a TMP, speaks of the
// song's Swing because timing_refusal lets no song through that changes both.
std::string step_name(Source src, unsigned step) {
  const std::string n = std::to_string(step + 1);
  switch (src) {
    case Source::Song: return "step " + n + " of its Swing";
    case Source::Swg: return "its step " + n;
    default: return "step " + n + " of the song's Swing";
  }
}

}  // namespace

std::optional<CommandPlace> first_place(
    const Song& song, const std::function<bool(const PatternCommand&)>& match) {
  std::optional<CommandPlace> best;
  auto offer = [&](uint32_t tick, std::string text, PatternCommand cell) {
    // Strictly lower, so on equal ticks the candidate offered first stays. The order of the loops
    // below is therefore the tie-break, and swapping them would change which place a sentence
    // names.
    if (!best || tick < best->tick) best = CommandPlace{tick, std::move(text), cell};
  };
  for (std::size_t v = 0; v < VOICES; ++v) {
    for (const VisibleSpan& span : song.visible_spans(v)) {
      if (span.clip >= song.arrangement[v].size()) continue;
      const ClipInst& clip = song.arrangement[v][span.clip];
      for (uint32_t i = 0; i < span.len; ++i) {
        const uint64_t step = uint64_t(span.step) + i;
        auto cell = song.pattern_command(clip.seq, std::size_t(step));
        if (!cell || !match(*cell)) continue;
        // Added in 64 bits so that a tick beyond the 32-bit range shows as too large instead of
        // wrapping to a small one that would win. The rest of the span lies later still, so it is
        // dropped.
        const uint64_t tick = uint64_t(span.tick) + i;
        if (tick > UINT32_MAX) break;
        offer(uint32_t(tick), " in clip " + hex2(clip.seq, true) + " (voice " +
                                  std::to_string(v + 1) + ", tick " + std::to_string(tick) + ")",
              *cell);
        break;  // later steps of this span lie later
      }
    }
  }
  for (std::size_t l = 0; l < AUTOMATION_LANES; ++l) {
    const std::string lane = l < 3 ? "voice " + std::to_string(l + 1) + "'s automation lane"
                                   : std::string("the global automation lane");
    for (const LaneEvent& e : song.automation[l]) {
      const PatternCommand cell{e.kind, e.p1, e.p2};
      // No early exit here, unlike in the spans: every match goes through the tick comparison, so
      // a lane's events need not be in tick order.
      if (match(cell)) offer(e.tick, " at tick " + std::to_string(e.tick) + " on " + lane, cell);
    }
  }
  return best;
}

std::string find_place(const Song& song, const std::function<bool(const PatternCommand&)>& match) {
  auto p = first_place(song, match);
  return p ? p->text : std::string();
}

std::string command_place(const Song& song, const PatternCommand& cell) {
  return find_place(song, [&](const PatternCommand& c) { return c == cell; });
}

std::string tick_place(const Song& song, std::size_t voice, uint32_t tick) {
  if (voice < VOICES) {
    for (const VisibleSpan& span : song.visible_spans(voice)) {
      // The span's end is exclusive and summed in 64 bits, so a span reaching the top of the tick
      // range doesn't wrap.
      if (tick < span.tick || uint64_t(tick) >= uint64_t(span.tick) + span.len) continue;
      if (span.clip >= song.arrangement[voice].size()) break;
      return " in clip " + hex2(song.arrangement[voice][span.clip].seq, true) + " (voice " +
             std::to_string(voice + 1) + ", tick " + std::to_string(tick) + ")";
    }
  }
  return " on voice " + std::to_string(voice + 1) + " at tick " + std::to_string(tick);
}

const char* unit_word(const Song& song) {
  return song.params.multispeed >= 2 && song.params.multispeed_mode != 1 ? "call" : "frame";
}

std::string short_tick_refusal(const Song& song, uint8_t tempo, uint16_t swing, uint8_t step) {
  const char* unit = unit_word(song);
  const unsigned count = swing_count(swing);
  // A step past the swing's count is read as its last step, which keeps the field and the step
  // named in the text within the swing.
  const unsigned k = std::min<unsigned>(step, count - 1);
  // The true length, never reduced to a byte: a Tempo of 0 is a tick of 0, not of 256.
  const uint32_t length = uint32_t(tempo) + swing_field(swing, k);
  const bool multi = count >= 2;
  const std::string p = std::string("a tick must last at least ") + count_text(2, unit) + ", and";
  const std::string n = count_text(length, unit);
  // 7 is the most a 3-bit field can hold, so it is a neutral start for the minimum.
  unsigned lowest = 7;
  for (unsigned i = 0; i < count; ++i) lowest = std::min(lowest, swing_field(swing, i));
  // The Tempo that gives every step 2: 2 less the smallest field, at least 1.
  const unsigned r = lowest == 0 ? 2 : 1;
  const Source src = source_of(song, tempo, swing);
  const std::string steps = step_text(multi, swing_field(swing, k), step_name(src, k), unit);
  // Offered at a Tempo of exactly 1, where one more frame on each step reaches 2; at 0 one frame
  // would not be enough. A swing of one step gets no such offer.
  auto escape = [&](const char* name) {
    if (!multi || tempo != 1) return std::string();
    return std::string(", or have every step of ") + name + " add at least " + count_text(1, unit);
  };
  switch (src) {
    case Source::Song:
      return p + " the song's Tempo of " + std::to_string(tempo) + " makes it " + n + steps +
             ". Raise the Tempo in Song settings to " + std::to_string(r) + escape("its Swing") +
             ".";
    case Source::Swg: {
      const std::string place = find_place(song, [&](const PatternCommand& c) {
        // A SWG cell holds the swing word low byte first: p1 $08 and p2 $20 make $2008.
        return c.kind == CMD_SWG && uint16_t(c.p1 | (c.p2 << 8)) == swing;
      });
      // What each step must add to reach 2 frames: 1 at a Tempo of 1, 2 at a Tempo of 0. The guard
      // keeps the unsigned subtraction from wrapping.
      const unsigned add = tempo >= 2 ? 0 : 2u - tempo;
      return p + " at the song's Tempo of " + std::to_string(tempo) + " the SWG" + place +
             " makes it " + n + steps + ". Have every step of that SWG add at least " +
             count_text(add, unit) + ", or raise the Tempo in Song settings to 2.";
    }
    default: {
      const std::string place = find_place(
          song, [&](const PatternCommand& c) { return c.kind == CMD_TMP && c.p1 == tempo; });
      return p + " TMP " + hex2(tempo, true) + place + " makes it " + n + steps +
             ". Raise that TMP to " + std::to_string(r) + escape("the song's Swing") + ".";
    }
  }
}

std::string long_tick_refusal(const Song& song, uint8_t tempo, uint16_t swing, uint8_t step) {
  const char* unit = unit_word(song);
  const unsigned count = swing_count(swing);
  const unsigned k = std::min<unsigned>(step, count - 1);
  const uint32_t length = uint32_t(tempo) + swing_field(swing, k);
  const std::string p = std::string("a tick can last at most ") +
                        count_text(kLongestTick, unit) + ", and";
  // The largest field sets the advice, whichever step is at fault, so that all steps fit after one
  // change. $2038 has fields 0 and 7, giving 255 - 7 = 248; the steps then last 248 and 255.
  unsigned highest = 0;
  for (unsigned i = 0; i < count; ++i) highest = std::max(highest, swing_field(swing, i));
  const std::string top = std::to_string(kLongestTick - highest);
  const Source src = source_of(song, tempo, swing);
  const std::string steps =
      step_text(count >= 2, swing_field(swing, k), step_name(src, k), unit);
  const std::string n = count_text(length, unit);
  switch (src) {
    case Source::Song:
      return p + " the song's Tempo of " + std::to_string(tempo) + " makes it " + n + steps +
             ". Lower the Tempo in Song settings to " + top + ".";
    case Source::Swg: {
      const std::string place = find_place(song, [&](const PatternCommand& c) {
        return c.kind == CMD_SWG && uint16_t(c.p1 | (c.p2 << 8)) == swing;
      });
      return p + " at the song's Tempo of " + std::to_string(tempo) + " the SWG" + place +
             " makes it " + n + steps + ". Lower the Tempo in Song settings to " + top + ".";
    }
    default: {
      const std::string place = find_place(
          song, [&](const PatternCommand& c) { return c.kind == CMD_TMP && c.p1 == tempo; });
      return p + " TMP " + hex2(tempo, true) + place + " makes it " + n + steps +
             ". Lower that TMP to " + top + ".";
    }
  }
}

// Stops at the first step out of range and hands its index on, counted from 0. The lengths are
// wider than a byte, so 255 with $2038 gives 255 and 262, and the second is caught as too long.
std::optional<std::string> tick_refusal(const Song& song, uint8_t tempo, uint16_t swing) {
  const std::vector<uint32_t> lengths = true_tick_lengths(tempo, swing);
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    if (lengths[k] < kShortestTick) return short_tick_refusal(song, tempo, swing, uint8_t(k));
    if (lengths[k] > kLongestTick) return long_tick_refusal(song, tempo, swing, uint8_t(k));
  }
  return std::nullopt;
}

// Expects a caller that has already found both changes. Commands repeating the song's own tempo or
// swing are passed over, as they change nothing; if a search finds none, the sentence stays
// general and names no place.
std::string tempo_swing_refusal(const Song& song) {
  const uint8_t speed = song.params.speed;
  std::string tmp = "a TMP";
  if (auto pl = first_place(song, [&](const PatternCommand& c) {
        return c.kind == CMD_TMP && c.p1 != speed;
      }))
    tmp = "TMP " + hex2(pl->cell.p1, true) + pl->text;
  const std::string swg = find_place(song, [&](const PatternCommand& c) {
    return c.kind == CMD_SWG && uint16_t(c.p1 | (c.p2 << 8)) != song.params.swing;
  });
  return "a song can change its tempo with TMP or its swing with SWG, not both, and this one has " +
         tmp + " and a SWG" + swg + ". Remove the TMPs or the SWGs.";
}

std::optional<TimingRefusal> timing_refusal(const Song& song) {
  // Both lists start with the song's own value, so a second entry means a real change: TMP 06 in a
  // song at Tempo 6 adds nothing.
  std::vector<uint8_t> tempos{song.params.speed};
  std::vector<uint16_t> swings{song.params.swing};
  // Keeps each value once, in the order first seen, and ignores other kinds of command. That
  // order, not the lowest tick, decides which of several bad ticks is reported.
  auto see = [&](uint8_t kind, uint8_t p1, uint8_t p2) {
    const uint16_t w = uint16_t(p1 | (p2 << 8));
    if (kind == CMD_TMP && std::find(tempos.begin(), tempos.end(), p1) == tempos.end()) tempos.push_back(p1);
    if (kind == CMD_SWG && std::find(swings.begin(), swings.end(), w) == swings.end()) swings.push_back(w);
  };
  // The cells the song plays, as the main pass counts them: a pattern no clip shows sets no tempo.
  const std::array<std::vector<VisibleSpan>, 3> spans{song.visible_spans(0), song.visible_spans(1),
                                                      song.visible_spans(2)};
  for (const PatternCommand& c : heard_cells(song, spans)) see(c.kind, c.p1, c.p2);
  for (const auto& lane : song.automation)
    for (const LaneEvent& e : lane) see(e.kind, e.p1, e.p2);
  // Has to come before the pairs are tried. Past this point at least one list holds just the
  // song's own value, so no pair mixes a TMP with a SWG and a sentence can blame one source.
  if (tempos.size() >= 2 && swings.size() >= 2)
    return TimingRefusal{TimingRefusal::Kind::both, tempo_swing_refusal(song)};
  for (const uint8_t t : tempos)
    for (const uint16_t w : swings)
      if (auto sentence = tick_refusal(song, t, w))
        return TimingRefusal{TimingRefusal::Kind::tick, std::move(*sentence)};
  return std::nullopt;
}

std::optional<std::string> vibrato_refusal(uint8_t leg, bool follows, uint8_t depth,
                                           uint8_t delay) {
  if (leg < 2) return "a leg of " + count_text(leg) + " (the Vibrato takes 2 to 127)";
  // Bit 7 set means 128 or more. The depth is looked at for a following Vibrato alone; otherwise
  // 200 passes.
  if (follows && (depth & 0x80))
    return "a following depth of " + std::to_string(depth) + " (the Vibrato takes 0 to 127)";
  if (delay & 0x80)
    return "a delay of " + std::to_string(delay) + " frames (the Vibrato takes 0 to 127)";
  return std::nullopt;
}

}  // namespace pack3
