// Blob tables stored overlapping in the compact export: a table whose bytes all lie inside
// another, or whose start equals another's end, starts inside it, so the shared bytes are
// stored once. Only tables the player reads at an index below their own length may be placed
// so: a read past a table's end would see whatever follows it in the new layout.
//
// Which tables the compact export overlaps (read off player3.flat.s):
//   - the instrument columns, each read as `lda ins_*,y` at an instrument number; the
//     sequences name instruments by record number (below the column length, which every column
//     shares), and v_instr/v_snd start at 0 (a column of no records is its one-byte 0)
//   - cmd_p1/cmd_p2, read at a command row the sequences or the start rows name (1 and up:
//     do_cmds skips row 0, so the compact export leaves their row 0 out and binds the symbols
//     one below their bytes)
//   - the sequences inside `streams`: fetch reads a sequence from its start up to its end byte
//     (0) and no further, through the pointer seq_lo/seq_hi hold (SEQ_HI_K: seq_lo and the page
//     seqnext's compares take from the number, where sharing keeps the starts in number order)
//   - the order lists, each read at a position inside its own bytes (the walk checks it): ol1
//     and ol2 may start inside ol0 or each other, ol0 first (v_oloff is a list's offset from
//     ol0) and ol_end the end of the last
//   - at their ends: the shared block, `streams`, the order lists and the frequency table's
//     kept part (or FREQ_SEED's seed and fix list, which init reads) are read only inside their
//     bytes, so each starts inside the end of the table placed just before it as far as their
//     bytes agree; that table keeps its bytes, so it may be any whose bytes are known when the
//     layout is made (not seq_lo/seq_hi, which the layout fills in, nor cmd_lo/cmd_hi, which
//     wait for the handlers). The compact blob's order is its own choice (compact_order in
//     player_bind.cpp), the sequences kept in one page (or their starts in SEQ_HI_N's pages).
//   - anywhere inside another table's bytes, where they hold its own: the instrument columns and
//     the command parameters (taken out of the shared block), the speed tables (read at a speed
//     entry, 1 up to their length, through spd_l-1/spd_r-1) and cmd_lo/cmd_hi where no command
//     row names a handler (their bytes, each row's id and 0, are then known before assembly);
//     compact_order takes such a layout where it is shorter, keeps the sequences' page and makes
//     no table's reads cross a page from a lower index than the layout without it does.
// Everything else keeps its bytes to itself, in particular swing_tabs (offset 0: the tempo and
// swing rows hold offsets into it), the programs read with a row ahead or behind (wtab, ptab,
// vtab, ftab, atab), seq_lo/seq_hi, whose bytes are the layout's own addresses, and cmd_lo/cmd_hi
// where a row names a handler, whose address fills their bytes in only after assembly (the
// layout must not depend on them).
//
// Thread contract: pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sidcore/pack3/bind/freq_reach.h"
#include "sidcore/pack3/packed.h"

namespace pack3 {

// The byte strings stored as one: the shared bytes and each string's start in them.
struct SharedBytes {
  Bytes bytes;
  std::vector<uint32_t> at;
  bool operator==(const SharedBytes&) const = default;
};

// Lays `parts` out overlapping: a part found inside a longer one (or an equal one earlier)
// starts there; the rest are joined greedily, the pair with the largest overlap of one's end
// and the other's start first (ties to the lowest indices), and what is left joins end to end
// in input order; with `base` (the address the bytes will lie at), in the rotation of that
// order in which the fewest parts cross a page. An empty part starts at 0.
SharedBytes share_bytes(const std::vector<Bytes>& parts, std::optional<uint32_t> base = std::nullopt);

// As share_bytes, but with part 0 at the start of the bytes (the order lists: v_oloff holds each
// list's offset from ol0 as one byte): the shared layout where it puts part 0 first, else part
// 0 followed by the rest shared, those inside part 0 starting there.
SharedBytes share_bytes_first(const std::vector<Bytes>& parts);

// Whether the n bytes from `start` cross a page boundary (none do where n is 0).
inline bool crosses_page(uint32_t start, uint32_t n) {
  return n > 0 && (start >> 8) != ((start + n - 1) >> 8);
}

// The longest k below both lengths with a's last k bytes equal to b's first k: how far b may
// start inside a's end.
uint32_t tail_overlap(const Bytes& a, const Bytes& b);

// tail_overlap(parts[kept[a]], parts[kept[b]]) for every a != b, as row a, column b (0 where a
// equals b), in about the time of reading every part once.
std::vector<std::vector<uint32_t>> tail_overlaps(const std::vector<Bytes>& parts, const std::vector<size_t>& kept);

// Whether the compact image of `p` may overlap its tables: a compact image with no live rows
// whose every voice the walk can follow (each sequence it plays read inside its bytes, each
// command row it runs in the table; freq_reach.h) and whose instrument columns are all of one
// length. The second form takes the walk's result already made for `p`.
bool blob_share_safe(const Packed& p);
bool blob_share_safe(const Packed& p, const FreqReach& reach);

}  // namespace pack3
