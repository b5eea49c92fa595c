// The entries of the note frequency table (`freq_lo`/`freq_hi`) the player can ever read for a
// packed song, worked out from the packed record alone, and the window of the table the compact
// export keeps: from the lowest such index to the highest. The player's reads stay as they are:
// the export binds `freq_lo`/`freq_hi` to the kept part's address less its first index.
//
// What the analysis follows, read off player3.flat.s (every `freq_lo`/`freq_hi` read):
//   - a note: the sequence's note byte plus the voice's transpose, an 8-bit add (seqnext's
//     transpose pairs, fetch's `adc v_trans`); a tie reads freq[note] at once, a glide's
//     portamento reads freq[v_note] as its target
//   - the wave program's pitch rows: an absolute note ($01-$7f), or (v_note + r) & $7f for a
//     relative row $80 + r; a relative 0 row reads the arpeggio's offset in place of r under
//     ARP_TAB; under WAVE_ACC the result becomes v_note (from ACC_ROW on under WAVE_ACC_ROW)
//   - the arpeggio: (v_note + offset) & $7f, each offset a row of atab the walker reaches
//   - the note-relative vibrato depth and speed (HAS_VIBFX, CALCSPEED): freq[v_note + 1] -
//     freq[v_note], the second read 8 bits past the first without a mask
//   - v_note is 0 before a voice's first note: a command that may start a pitch program or an
//     effect before then (or a start row) counts 0 among the voice's notes
// Every voice is walked as the player walks it (its order list from position 0 with transpose
// 0, each sequence's events decoded as fetch decodes them under the song's switches), so each
// voice's notes, instruments and command rows are exact. An instrument's programs start with a
// plain note of that instrument and run on under the tied and glided notes after it: they are
// crossed with those notes; the programs commands start, and every program under WAVE_ACC (or
// where a flag left over by a note that did not start makes plain notes uncertain), with all
// the voice's notes. Crossing can only widen the range. An index past 127 (the tables' end: the
// player would read the next table's bytes), a read past a table's end, a list or stream the
// walk cannot follow, or an image with live rows cannot be bounded: the whole table is kept.
//
// Thread contract: pure functions over a Packed; any thread.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <utility>

#include "sidcore/base/result.h"
#include "sidcore/pack3/packed.h"

namespace pack3 {

// The number of entries in each half of the note frequency table.
inline constexpr uint32_t kFreqEntries = 128;

// Every index of the note frequency table the player can read for `p`, or the reason the reads
// cannot be bounded.
morvane::Result<std::bitset<kFreqEntries>> freq_reach(const Packed& p);

// Whether the reads could not be bounded because the player may read past the tables' end (the
// semitone width at note 127 reads entry 128): such a read lands on the byte after freq_lo's and
// freq_hi's last entries, which the blob's order decides.
bool reads_past_table(const morvane::Result<std::bitset<kFreqEntries>>& reach);

// The lowest and highest index of a reach as (first, count); (0, 0) for no index at all.
std::pair<uint32_t, uint32_t> freq_span(const std::bitset<kFreqEntries>& reach);

using FreqReach = morvane::Result<std::bitset<kFreqEntries>>;

// A packing's walk, made once (Packed::memo).
struct ReachMemo {
  FreqReach reach;
};

// The walk of `p`: its memo's where it has one, else made now.
FreqReach freq_reach_of(const Packed& p);
// Keeps the walk of `p` in its memo (a compact image's only: no other is walked).
void memo_freq_reach(Packed& p);

// The part (first, count) of the 128-entry tables a compact image keeps, or none: the whole
// table (not a compact image, a generated table, tables of another length, or reads that cannot
// be bounded). The second form takes the walk's result already made for `p`.
std::optional<std::pair<uint32_t, uint32_t>> freq_window(const Packed& p);
std::optional<std::pair<uint32_t, uint32_t>> freq_window(const Packed& p, const FreqReach& reach);

// FREQ_SEED (compact images only): init builds the kept window in RAM (freq_lo at FREQ_ADDR,
// freq_hi 128 above it, read at the note as before) from the window's top entries, stored raw,
// and a list of fixes: every entry n below them is T[n+12] >> 1, its low byte then incremented
// (no carry) where n is listed. The list runs down from the highest index and ends with $ff,
// which no index matches; the entries below the window are made too, by the same rule, and
// never read.
struct FreqSeed {
  uint32_t top = 0;  // the first stored entry; the generator makes every one below it
  Bytes lo, hi;      // the stored entries from `top` up to the window's end
  Bytes fix;         // the indices whose entry is one more than the halved one, then $ff
};

// The bytes the generator's code takes in init (player3.flat.s, FREQ_SEED).
inline constexpr uint32_t kFreqSeedCode = 48;

// The 256 bytes of the RAM table (freq_lo's 128, then freq_hi's) as init's generator leaves
// them, from a table of zeros: a step-for-step model of its loops.
std::array<uint8_t, 2 * kFreqEntries> freq_seed_run(const FreqSeed& s);

// The seed for the window (first, count) of p's table: the fewest stored entries (12 at
// least) below which every entry follows by the rule, taken only where the seed, its list
// and the generator's code are shorter than the window's two halves and the modelled
// generator gives every entry of the window exactly; else none.
std::optional<FreqSeed> freq_seed(const Packed& p, std::pair<uint32_t, uint32_t> window);

// Whether an event of p's sequences, decoded as fetch decodes them, ends in a key-off ($7f);
// none where a sequence cannot be decoded.
std::optional<bool> streams_key_off(const Packed& p);

}  // namespace pack3
