// The SID-Wizard import: the subtune's orderlists walked twice (the first walk gathers what the
// tables must hold), each pattern row turned into a step and a command, and the project written.
#include "sidcore/import/swm_convert.h"

#include "sidcore/tables/arp_chord.h"

namespace import::swm {
namespace {

using morvane::fail;
using morvane::Result;

// Turns a parsed subtune into a project. walk follows each voice's orderlist, carries a RowState
// from row to row, and gives equal step and command data one shared pattern number. import_swm
// runs it twice: after the first pass the keys in cv.in_use show whether the table programs fit
// and whether pulse programs can be curves, and the second pass yields the patterns, clips and
// slots that are written. cv.first_walk tells the passes apart and must be cleared between them.
// Failures travel back as Result and end the import.
enum Kind : uint8_t { TMP = 1, VOL = 2, SWG = 5, ADS = 6, FX = 11 };

// One of these lasts for a whole voice, across pattern borders. pending_glide waits for the next
// note, and last_note means nothing until has_note is true.
struct RowState {
  uint8_t instrument = 0, ad = 0, sr = 0, chord = 1;
  uint32_t arp_speed = 0;
  uint8_t vibrato = 0, vibrato2 = 0, wave = 0, pulse = 0, filter = 0, pending_glide = 0;
  uint8_t last_note = 0;
  bool has_note = false;
};

// Each row adds four bytes to steps and three to cmds, so row r starts at 4r and 3r. The
// comparison covers both vectors, which lets a Pattern serve as a map key.
struct Pattern {
  std::vector<uint8_t> steps, cmds;
  auto operator<=>(const Pattern&) const = default;
};

struct Walk {
  std::array<std::vector<SwmClip>, 3> clips;
  std::vector<Pattern> patterns;
  std::map<Pattern, uint32_t> numbers;
};

// Both walks pass over the same rows, so counting in the first as well would double the numbers in
// the report.
void lost(SwmConversion& cv, const char* what) {
  if (!cv.first_walk) tally(cv.lost, what, 1);
}
void changed(SwmConversion& cv, const char* what) {
  if (!cv.first_walk) tally(cv.changed, what, 1);
}

// Loading an instrument drops the overrides that earlier effects left in the state. Bytes past the
// end of a short body read as 0xFF (0x3F for the arpeggio speed), not as 0, and a chord of 0
// becomes 1.
void load_instrument(const SwmFile& f, RowState& st, uint8_t i) {
  st.instrument = i;
  st.wave = st.pulse = st.filter = 0;
  const auto& b = body_of(f, i);
  const std::size_t n = b.size();
  st.ad = n >= 4 ? b[3] : 0xFF;
  st.sr = n >= 5 ? b[4] : 0xFF;
  st.vibrato = n >= 6 ? b[5] : 0xFF;
  st.vibrato2 = n >= 7 ? b[6] : 0xFF;
  st.arp_speed = n >= 8 ? b[7] & 0x3Fu : 0x3Fu;
  st.chord = n >= 9 ? (b[8] == 0 ? 1 : b[8]) : 0xFF;
}

// The high nibble picks the effect and the low one is its value. Envelope and vibrato effects
// replace half a byte: with ad at 0x09, effect 0x2A gives 0xA9.
void small_effect(SwmConversion& cv, RowState& st, uint8_t e, Cell& cmd) {
  const uint8_t x = e & 0x0F;
  switch (e >> 4) {
    case 0x2: st.ad = uint8_t((st.ad & 0x0F) | x << 4); break;
    case 0x3: st.ad = uint8_t((st.ad & 0xF0) | x); break;
    case 0x4: lost(cv, "small effect $4x (waveform override)"); break;
    case 0x5: st.sr = uint8_t((st.sr & 0x0F) | x << 4); break;
    case 0x6: st.sr = uint8_t((st.sr & 0xF0) | x); break;
    case 0x7: st.chord = x <= 1 ? 1 : x; break;
    case 0x8: st.vibrato = uint8_t((st.vibrato & 0x0F) | x << 4); break;
    case 0x9: st.vibrato = uint8_t((st.vibrato & 0xF0) | x); break;
    case 0xA: cmd = {VOL, x, 0}; break;
    case 0xB: lost(cv, "small effect $Bx (filter pass band, which the filter program owns here)"); break;
    case 0xC: st.arp_speed = x; break;
    case 0xD: lost(cv, "small effect $Dx (detune)"); break;
    case 0xE: lost(cv, "small effect $Ex (waveform register write)"); break;
    case 0xF: lost(cv, "small effect $Fx (resonance, which the filter program owns here)"); break;
    default: break;
  }
}

// Turns a portamento parameter into a ladder frequency and writes the number of its entry in
// cv.speeds into the command. Equal speeds share one entry.
void slide(SwmConversion& cv, const RowState& st, uint8_t e, uint8_t p, int16_t transpose, Cell& cmd) {
  if (!st.has_note) {
    lost(cv, "portamento effects ($01/$02) before the voice's first note");
    return;
  }
  if (p == 0) {
    cmd = {FX, 0, 0};
    return;
  }
  std::size_t j = 0;
  if (!cv.file.slide_flag) {
    // Parameter 0x20 picks ladder entry 42; the cap at 192 leads to 202, the last of its 203
    // entries.
    j = std::min<std::size_t>(p, 192) + 10;
  } else {
    // Here the speed depends on the pitch: half the parameter, rounded up, is added to the
    // transposed note. Note 40, transpose -2 and parameter 5 give 41.
    const uint32_t u = uint32_t(int32_t(transpose) + st.last_note + p - (p >> 1)) & 0xFF;
    j = std::min<uint32_t>(u, 202);
  }
  const uint16_t f = ladder(j);
  const std::array<uint8_t, 2> entry{uint8_t(f >> 8), uint8_t(f & 0xFF)};
  auto it = std::find(cv.speeds.begin(), cv.speeds.end(), entry);
  if (it == cv.speeds.end()) {
    cv.speeds.push_back(entry);
    // push_back may move the storage, so the iterator is taken afresh.
    it = cv.speeds.end() - 1;
  }
  // Entries are numbered from 1, so the first speed in the list is 1 in the cell.
  cmd = {FX, uint8_t(e == 0x01 ? 1 : 2), uint8_t(it - cv.speeds.begin() + 1)};
}

// Effects that change the sound only alter st and are heard from this row's note or a later one,
// through the slot key or the envelope command. Slides and tempos write the row's command cell at
// once.
void big_effect(SwmConversion& cv, RowState& st, uint8_t e, uint8_t p, int16_t transpose, Cell& cmd) {
  switch (e) {
    case 0x01:
    case 0x02: slide(cv, st, e, p, transpose, cmd); break;
    // 0 is raised to 1 because a pending_glide of 0 means that no glide is waiting.
    case 0x03: st.pending_glide = p <= 1 ? 1 : p; break;
    case 0x04: lost(cv, "big effect $04 (waveform register write)"); break;
    case 0x05: st.ad = p; break;
    case 0x06: st.sr = p; break;
    case 0x07: st.chord = p <= 1 ? 1 : p; break;
    case 0x08: st.vibrato = p; break;
    case 0x09: st.wave = p; break;
    case 0x0A: st.pulse = p; break;
    case 0x0B: st.filter = p; break;
    case 0x0C: st.arp_speed = p & 0x3Fu; break;
    case 0x0D: lost(cv, "big effect $0D (detune)"); break;
    case 0x0E: lost(cv, "big effect $0E (direct pulse width)"); break;
    case 0x0F: lost(cv, "big effect $0F (direct cutoff)"); break;
    case 0x10:
    case 0x11:
    case 0x12: {
      auto program = tempo_from_effect(e, p, cv.file.tempo_table);
      if (!program || program->empty()) break;
      if (cv.file.single_tempos) {
        cmd = {TMP, uint8_t(program->front() == 0 ? 1 : program->front()), 0};
      } else if (auto code = pack3::arp_chord_code(*program, uint8_t(std::min<uint32_t>(cv.file.base_tempo, 255)))) {
        // The code is split low byte first: 0x0123 becomes the values 0x23 and 0x01.
        cmd = {SWG, uint8_t(*code & 0xFF), uint8_t(*code >> 8)};
      } else {
        lost(cv, "tempo effects outside what Morvane's swing holds beside the song's groove (its base and up to 7 "
                 "frames over)");
      }
      break;
    }
    case 0x13:
    case 0x14:
    case 0x15: lost(cv, "big effects $13-$15 (one track's tempo): Morvane's tempo is the whole song's"); break;
    case 0x16: lost(cv, "big effect $16 (vibrato type)"); break;
    case 0x1C: lost(cv, "big effect $1C (filter shift)"); break;
    case 0x1D: lost(cv, "big effect $1D (track delay)"); break;
    case 0x1E: lost(cv, "big effect $1E (note delay)"); break;
    case 0x1F: lost(cv, "big effect $1F (filter control)"); break;
    default: break;
  }
}

// ad and sr stay out of the key, so an envelope change takes no slot of its own; walk_row sends it
// as an ADS command instead. The values are positional and must follow the order of SlotKey's
// fields.
SlotKey key_of(const RowState& st) {
  return SlotKey{st.arp_speed, st.vibrato, st.vibrato2, st.instrument, st.chord, st.wave, st.pulse, st.filter};
}

// One row: its step (note, flags, slot, glide) and its command cell.
Result<bool> walk_row(SwmConversion& cv, RowState& st, const SwmRow& row, int16_t transpose, Pattern& out) {
  Cell cmd{0, 0, 0};
  bool tie = false;
  // The order of steps matters: the instrument loads first, effects then override its settings,
  // and the slot is looked up last so that it reflects both.
  if (row.instrument && *row.instrument != 0) {
    const uint8_t i = *row.instrument;
    // The column also carries a tie (63) and, from 64 up, small effects: 0xA5 here sets volume 5.
    if (i <= 62) load_instrument(cv.file, st, i);
    else if (i == 63) tie = true;
    else small_effect(cv, st, i, cmd);
  }
  const uint8_t N = row.note;
  uint8_t song_note = 0;
  if (N >= 1 && N <= 95) {
    const auto& b = body_of(cv.file, st.instrument);
    // Byte 9 is a signed shift, and a body too short to have it counts as -1, the same as 0xFF.
    // Note 10 with 0xF4 (-12) comes to -2 and is clamped to 1.
    const int shift = b.size() > 9 ? int(int8_t(b[9])) : -1;
    int n = int(N) + shift;
    if (n < 1 || n > 95) {
      n = n < 1 ? 1 : 95;
      changed(cv, "notes an instrument's octave shift pushes out of range: clamped into it");
    }
    song_note = uint8_t(n);
    // Set before the effects run, so a slide on this row already works from this row's note.
    st.last_note = song_note, st.has_note = true;
  }
  if (row.effect) {
    if (*row.effect < 0x20) big_effect(cv, st, *row.effect, row.param.value_or(0), transpose, cmd);
    else small_effect(cv, st, *row.effect, cmd);
  }
  std::array<uint8_t, 4> step{0, 0, 0, 0};
  if (N >= 1 && N <= 95) {
    uint8_t flags = tie ? 0x80 : 0;
    auto slot = instrument_slot(cv, key_of(st));
    if (!slot) return fail(slot.error());
    if (st.pending_glide != 0) {
      flags |= 0x10;
      // The slot keeps the first glide met in the second walk, while each step carries its own in
      // its fourth byte.
      if (!cv.first_walk && *slot < kSlots && cv.glide[*slot] == 0) cv.glide[*slot] = st.pending_glide;
    }
    const auto& b = body_of(cv.file, st.instrument);
    const uint8_t own_ad = b.size() > 3 ? b[3] : 0xFF, own_sr = b.size() > 4 ? b[4] : 0xFF;
    // A row has a single command cell, and a note whose envelope differs from its instrument's
    // uses it for ADS in place of what an effect put there.
    if (st.ad != own_ad || st.sr != own_sr) cmd = {ADS, st.ad, st.sr};
    step = {song_note, flags, uint8_t(*slot), st.pending_glide};
    st.pending_glide = 0;
  } else if (N >= 0x60 && N <= 0x6F) {
    // The low nibble of the note value becomes the high nibble of the vibrato: 0x65 turns 0x23
    // into 0x53.
    st.vibrato = uint8_t((st.vibrato & 0x0F) | (N & 0x0F) << 4);
  } else if (N == 0x78) {
    st.pending_glide = 0x6E;
  } else if (N >= 0x79 && N <= 0x7C) {
    lost(cv, "note-column sync/ring toggles");
  } else if (N == 0x7D) {
    changed(cv, "note-column gate-ons ($7D): played as a new note, which restarts the instrument");
    if (st.has_note) {
      auto slot = instrument_slot(cv, key_of(st));
      if (!slot) return fail(slot.error());
      // last_note already includes the octave shift, so none is added here. Before the voice's
      // first note the step stays empty.
      step = {st.last_note, 0, uint8_t(*slot), 0};
    }
  } else if (N == 0x7E) {
    // 96 marks a gate-off; it can't be mistaken for a note, since notes are clamped to 95.
    step = {96, 0, 0, 0};
    const auto& b = body_of(cv.file, st.instrument);
    // Only a body of at least 15 bytes with all three of these at 0 counts as having no release
    // program; a shorter one, unless empty, is reported.
    if (!b.empty() && !(b.size() >= 15 && b[12] == 0 && b[13] == 0 && b[14] == 0))
      lost(cv, "gate-offs into a release program (instrument bytes $0C-$0E): Morvane's programs play on from where "
               "they were");
  }
  out.steps.insert(out.steps.end(), step.begin(), step.end());
  out.cmds.insert(out.cmds.end(), cmd.begin(), cmd.end());
  return true;
}

Result<Walk> walk(SwmConversion& cv) {
  Walk w;
  for (std::size_t v = 0; v < 3; ++v) {
    RowState st;
    uint32_t start = 0;
    for (const SwmOrderEntry& e : cv.file.orderlists[v].entries) {
      Pattern p;
      const auto& rows = cv.file.pattern_rows[e.pattern];
      for (const SwmRow& row : rows)
        if (auto ok = walk_row(cv, st, row, e.transpose, p); !ok) return fail(ok.error());
      // The entry's volume takes the first row's command cell, whatever that row put there, so it
      // is written after the rows are walked. A pattern without rows has no cell to write to.
      if (e.volume && !rows.empty()) p.cmds[0] = VOL, p.cmds[1] = *e.volume, p.cmds[2] = 0;
      // One source pattern can come out differently on each visit, because the transpose and the
      // state carried into it differ. Numbers therefore go by the resulting bytes, not by
      // e.pattern.
      auto [it, fresh] = w.numbers.emplace(p, uint32_t(w.patterns.size()));
      if (fresh) w.patterns.push_back(p);
      w.clips[v].push_back({start, e.transpose, it->second});
      start += uint32_t(rows.size());
    }
  }
  return w;
}

// Step N of a table kind: the smallest from 1 to 16 that fits every program into the table.
uint32_t table_step(const std::vector<std::size_t>& frames) {
  if (frames.empty()) return 1;
  // Every program costs two rows beside its frames, so three programs leave 247.
  const int64_t budget = 253 - 2 * int64_t(frames.size());
  for (uint32_t n = 1; n <= 16; ++n) {
    int64_t sum = 0;
    // The division rounds up: 10 frames at step 4 take 3 rows.
    for (std::size_t l : frames) sum += std::max<int64_t>(1, int64_t((l + n - 1) / n));
    if (sum <= budget) return n;
  }
  return 16;
}

// The list must not be empty, since back() is read; 1, 2 and 3 give "Voices 1, 2 and 3".
std::string voice_list(const std::vector<std::size_t>& voices) {
  if (voices.size() == 1) return "Voice " + std::to_string(voices[0]);
  std::string s = "Voices ";
  for (std::size_t i = 0; i + 1 < voices.size(); ++i) s += (i ? ", " : "") + std::to_string(voices[i]);
  return s + " and " + std::to_string(voices.back());
}

}  // namespace

// A negative transpose is saved as its two's complement byte, so -2 becomes 254.
Json clip_rows(const std::vector<SwmClip>& clips) {
  Json out = Json::array();
  for (const SwmClip& c : clips) out.push_back(clip_value(c.start, uint8_t(uint16_t(c.transpose) & 0xFF), c.pattern));
  return out;
}

Result<ImportResult> import_swm(std::span<const uint8_t> bytes, uint64_t subtune) {
  auto file = parse(bytes, subtune);
  if (!file) return fail(file.error());
  SwmConversion cv;
  cv.file = std::move(*file);
  const SwmFile& f = cv.file;
  if (std::any_of(f.orderlists.begin(), f.orderlists.end(), [](const SwmOrderlist& o) { return o.loop_to != 0; }))
    tally(cv.changed,
          "An orderlist loops to an entry past its start, which Morvane's locator loop point does not follow here: "
          "the song loops to its start",
          0);
  if (f.tempo_conflict)
    tally(cv.changed,
          "The song's tempo program and its tempo effects can't share one base tempo in Morvane's swing: the program "
          "keeps its own, and tempo effects outside it are dropped",
          0);
  if (f.tempo_byte_count > 0)
    tally(cv.lost, "sequence tempo bytes ($B0-$EF), one track's tempo: Morvane's tempo is the whole song's",
          f.tempo_byte_count);
  SwmLane empty;
  empty.empty = true;
  // Added before any walk, so the empty lane is number 0 of the pool.
  cv.pool.push_back(empty);
  cv.first_walk = true;
  if (auto first = walk(cv); !first) return fail(first.error());
  // Pulse programs become curves when their curves fit the curve budget.
  {
    std::set<std::pair<uint8_t, uint8_t>> pulses;
    for (const SlotKey& k : cv.in_use)
      if (has_pulse_table(body_of(f, k.instrument))) pulses.insert({k.instrument, k.pulse});
    std::vector<std::vector<CurveRow>> distinct;
    uint32_t sum = 0;
    for (auto [i, s] : pulses) {
      auto c = pulse_curve(body_of(f, i), s);
      // Programs with the same rows are counted once.
      if (std::find(distinct.begin(), distinct.end(), c.rows) != distinct.end()) continue;
      sum += 2;
      // A curve costs 2, plus 2 for each CurveSet row and 3 for each other row: one set and two
      // others make 10.
      for (const CurveRow& r : c.rows) sum += std::holds_alternative<CurveSet>(r) ? 2 : 3;
      distinct.push_back(std::move(c.rows));
    }
    // Must be settled before the second walk. If the curves don't fit, the pulse programs are
    // measured frame by frame below; if they do, pf stays empty and passes with step 1.
    cv.pulse_curves = sum < 254;
    // The tables must hold every program one frame a row.
    std::set<std::tuple<uint8_t, uint8_t, uint8_t, uint32_t>> waves;
    std::set<std::pair<uint8_t, uint8_t>> cutoffs;
    for (const SlotKey& k : cv.in_use) {
      waves.insert({k.instrument, k.wave, k.chord, k.arp_speed});
      // Only status 2 is measured here; a program that merely switches the filter adds no cutoff
      // rows.
      if (filter_status_of(body_of(f, k.instrument)) == 2) cutoffs.insert({k.instrument, k.filter});
    }
    std::vector<std::size_t> wf, pf, cf;
    for (auto [i, s, c, r] : waves) wf.push_back(run_wave_table(body_of(f, i), s, c, r, f.chord_table).rows.size());
    if (!cv.pulse_curves)
      for (auto [i, s] : pulses) pf.push_back(run_pulse_table(body_of(f, i), s).rows.size());
    for (auto [i, s] : cutoffs) cf.push_back(run_filter_table(body_of(f, i), s).rows.size());
    const std::pair<const char*, const std::vector<std::size_t>*> kinds[] = {
        {"wave/pitch", &wf}, {"pulse", &pf}, {"cutoff", &cf}};
    for (auto [kind, frames] : kinds)
      if (const uint32_t n = table_step(*frames); n > 1)
        return fail(std::string(kind) +
                    " programs, written out step by step, need more rows than the 256-row table holds -- fitting them "
                    "means keeping one step in " +
                    std::to_string(n) + ", which makes every program " + std::to_string(n) + " times coarser");
  }
  // From here on losses are counted and slot glides stored. The slide speeds are gathered again
  // from an empty list.
  cv.first_walk = false;
  cv.speeds.clear();
  auto w = walk(cv);
  if (!w) return fail(w.error());
  if (w->patterns.empty())
    return fail("the subtune's order lists play no pattern, so there is nothing to import");
  {
    std::set<Cell> distinct;
    for (const Pattern& p : w->patterns)
      for (std::size_t i = 0; i + 3 <= p.cmds.size(); i += 3)
        if (p.cmds[i] || p.cmds[i + 1] || p.cmds[i + 2]) distinct.insert({p.cmds[i], p.cmds[i + 1], p.cmds[i + 2]});
    if (distinct.size() > 64)
      return fail("the song uses " + std::to_string(distinct.size()) +
                  " different effects with their values, more than the 64 a Morvane song holds");
  }
  if (auto refusal = too_many_patterns(w->patterns.size())) return fail(*refusal);

  // The filter: the opening most filtered notes play through, and the voices it is routed to.
  std::array<uint32_t, 3> notes{}, filtered{};
  std::vector<std::pair<std::pair<uint8_t, uint8_t>, uint32_t>> pairs;
  for (std::size_t v = 0; v < 3; ++v)
    for (const SwmClip& c : w->clips[v]) {
      // Counting goes by clips, so a pattern played three times counts its notes three times.
      const Pattern& p = w->patterns[c.pattern];
      for (std::size_t i = 0; i + 4 <= p.steps.size(); i += 4) {
        if (p.steps[i] == 0 || p.steps[i] == 96) continue;
        ++notes[v];
        const uint8_t s = p.steps[i + 2];
        if (s >= kSlots || cv.filter_status[s] == 0) continue;
        ++filtered[v];
        // A slot with no opening still counts as filtered for the routing but has no say in the
        // starting settings.
        if (!cv.opening[s]) continue;
        auto it = std::find_if(pairs.begin(), pairs.end(), [&](auto& q) { return q.first == *cv.opening[s]; });
        if (it == pairs.end()) pairs.push_back({*cv.opening[s], 1});
        else ++it->second;
      }
    }
  uint32_t volume = 0x0F, filter = 0, routing = 0;
  std::vector<std::size_t> unrouted;
  for (std::size_t v = 0; v < 3; ++v) {
    // A voice is routed when more than half of its notes are filtered: 5 of 9 is enough, 4 of 8 is
    // not.
    if (notes[v] < 2 * filtered[v]) routing |= 1u << v;
    else if (filtered[v] > 0) unrouted.push_back(v + 1);
  }
  if (!pairs.empty()) {
    // Only a higher count replaces the best, so a tie goes to the opening met first.
    auto best = pairs.begin();
    for (auto it = pairs.begin(); it != pairs.end(); ++it)
      if (it->second > best->second) best = it;
    // The pass band sits above the full volume, so band 1 gives 0x1F.
    volume = best->first.first * 16u + 0x0F;
    // Resonance takes the high nibble and one bit per voice the low one: resonance 15 with voices
    // 1 and 3 gives 0xF5.
    filter = best->first.second * 16u + routing;
    if (pairs.size() > 1)
      tally(cv.changed,
            "The song's filter programs open on " + std::to_string(pairs.size()) +
                " settings, and Morvane's filter starts on one: pass band " + std::to_string(best->first.first) +
                ", resonance " + std::to_string(best->first.second) + ", the one " + std::to_string(best->second) +
                " notes play through",
            0);
  }
  // On a tie the lower voice wins, and a song without filtered notes gets voice 1.
  std::size_t fv = 0;
  for (std::size_t v = 1; v < 3; ++v)
    if (filtered[v] > filtered[fv]) fv = v;
  const uint32_t filter_voice = filtered[fv] == 0 ? 1 : uint32_t(fv + 1);
  if (!unrouted.empty())
    tally(cv.changed,
          voice_list(unrouted) + (unrouted.size() == 1 ? " plays" : " play") +
              " filtered notes among mostly unfiltered ones, and Morvane's filter routing is the whole song's: left "
              "unfiltered",
          0);

  Json params = Json::object();
  params["volume"] = volume;
  params["filter"] = filter;
  params["speed"] = f.base_tempo;
  params["swing"] = f.swing;
  params["barlength"] = 4;
  params["filter_voice"] = filter_voice;
  params["tunestart"] = 0;
  params["tunelength"] = 0;
  params["tunerestart"] = 0;
  params["constant"] = 0;
  params["multispeed"] = 1;
  // multispeed itself stays 1; the song's frame speed goes into the voice rates instead.
  if (f.frame_speed > 1) {
    params["multispeed_mode"] = 1;
    params["voice_rates"] = Json::array({f.frame_speed, f.frame_speed, f.frame_speed});
  }
  ProjectParts parts{
      .params = std::move(params), .instruments = record_bytes(cv.records), .instr_glide = cv.glide, .names = cv.names};
  for (const auto& s : cv.speeds) parts.speeds.push_back(s);
  for (uint32_t n = 0; n < cv.pool.size(); ++n) parts.lanes.push_back(lane_json(cv, n));
  for (const auto& l : cv.lanes) parts.instr_lanes.push_back(l);
  add_patterns(parts, w->patterns);
  for (const auto& voice : w->clips) parts.arrangement.push_back(clip_rows(voice));
  // parts is moved from here, so speeds, lanes, patterns and clips must all be in it by now.
  Json out = project_value(std::move(parts));
  // The per-slot rates are written under the same condition as voice_rates above; keep the two
  // tests alike.
  if (f.frame_speed > 1) {
    Json rates = Json::array();
    for (const auto& r : cv.rates) rates.push_back(r);
    out["instr_rates"] = rates;
  }
  return import_result(std::move(out), std::move(cv.lost), std::move(cv.changed));
}

}  // namespace import::swm
