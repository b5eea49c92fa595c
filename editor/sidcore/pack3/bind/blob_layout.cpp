// The data blob's tables with their offsets from BLOB_ADDR, and the instrument columns in blob order.
#include "sidcore/pack3/bind/player_bind.h"

#include <algorithm>
#include <map>
#include <optional>

#include "sidcore/pack3/bind/blob_share.h"
#include "sidcore/pack3/bind/freq_reach.h"
#include "sidcore/pack3/pass/capacity.h"
#include "sidcore/pack3/bind/player_bind_parts.h"

namespace pack3 {
namespace {

using morvane::fail;
using morvane::Result;

void push_table(std::vector<BlobTable>& out, std::string name, Bytes bytes) {
  out.push_back({std::move(name), std::move(bytes), 0, false});
}

}  // namespace

using bind_parts::column;
using bind_parts::compact_order;
using bind_parts::compact_reads;
using bind_parts::compact_reads_param;
using bind_parts::CompactPlace;
using bind_parts::CompactUnits;
using bind_parts::or_zero;
using bind_parts::swing_mask;
using bind_parts::wave_pre;
using bind_parts::wave_pre0;

std::vector<std::pair<std::string, Bytes>> instrument_tables(const InstrumentColumns& c) {
  std::vector<std::pair<std::string, Bytes>> out = {
      {"ins_ad", c.ins_ad},       {"ins_sr", c.ins_sr},         {"ins_gt", c.ins_gt},
      {"ins_fx", c.ins_fx},       {"ins_vparam", c.ins_vparam}, {"ins_vdelay", c.ins_vdelay},
      {"ins_fw", c.ins_fw},       {"ins_pulse", c.ins_pulse},   {"ins_filt", c.ins_filt},
      {"ins_wave", c.ins_wave}};
  for (auto [name, col] : {std::pair{"ins_vdepth", &c.ins_vdepth}, {"ins_glide", &c.ins_glide},
                           {"ins_fpg", &c.ins_fpg}, {"ins_arp", &c.ins_arp},
                           {"ins_arpspd", &c.ins_arpspd}, {"ins_rc", &c.ins_rc},
                           {"ins_rprof", &c.ins_rprof}})
    if (*col) out.push_back({name, **col});
  return out;
}

Result<std::vector<BlobTable>> blob_layout(const Packed& p,
                                           const std::map<uint8_t, uint16_t>* handlers,
                                           const TrimLookup& trim, SeqPages* pages) {
  std::vector<BlobTable> t;
  t.push_back({"swing_tabs", p.swing_tabs, 0, true});
  if (wave_pre(p) || wave_pre0(p)) {
    // WT_PRE: every byte a row's left byte is read from lies in $10-$fe; $ff, the jump, stays
    // (WT_PRE0: or is a wait row's 0, which stays too)
    Bytes l = p.wtab_l;
    for (uint8_t& b : l)
      if (b >= 0x10 && b != 0xFF) b = static_cast<uint8_t>(b - 0x10);
    push_table(t, "wtab_l", std::move(l));
  } else {
    push_table(t, "wtab_l", p.wtab_l);
  }
  push_table(t, "wtab_r", p.wtab_r);
  push_table(t, "ptab", p.ptab);
  push_table(t, "atab", p.atab);
  push_table(t, "vtab", p.vtab);
  push_table(t, "ftab", p.ftab);
  push_table(t, "spd_l", p.spd_l);
  push_table(t, "spd_r", or_zero(p.spd_r));
  for (auto& [name, bytes] : bend_point_tables(p.bend_points)) push_table(t, name, std::move(bytes));
  if (!p.ms_sched.empty()) push_table(t, "ms_sched", p.ms_sched);
  if (!p.ms_cls.empty()) push_table(t, "ms_cls", p.ms_cls);
  if (!p.ms_rows.empty()) {
    const auto& m = p.ms_rows;
    push_table(t, "ms_pw", column(m, [](const MsRow& r) { return r.pw; }));
    push_table(t, "ms_pp", column(m, [](const MsRow& r) { return r.pp; }));
    push_table(t, "ms_pf", column(m, [](const MsRow& r) { return r.pf; }));
    push_table(t, "ms_pv", column(m, [](const MsRow& r) { return r.pv; }));
    if (p.instrument_columns.ins_arp)
      push_table(t, "ms_pa", column(m, [](const MsRow& r) { return r.pa; }));
  }
  for (auto& [name, bytes] : bend_line_tables(p.bend_lines)) push_table(t, name, std::move(bytes));
  if (!p.start_rows.empty()) {
    Bytes rows = p.start_rows;
    rows.push_back(0xFF);
    push_table(t, "start_rows", std::move(rows));
  }
  // The compact image stores the tables the player reads only below their length overlapping
  // (blob_share.h): the instrument columns and the command parameters as one shared block, and
  // the sequences inside `streams`.
  // the voices' walk, made once for the sharing and the frequency trim (compact images only:
  // no other image does either)
  const std::optional<FreqReach> reach =
      p.compact && !p.freq_gen ? std::optional<FreqReach>(freq_reach_of(p)) : std::nullopt;
  const bool share = reach && blob_share_safe(p, *reach);
  const size_t columns_at = t.size();
  for (auto& [name, col] : instrument_tables(p.instrument_columns))
    if (!p.compact || compact_reads(p, name)) push_table(t, name, or_zero(col));
  Bytes lo{0}, hi{0}, p1{0}, p2{0};
  const bool masked = swing_mask(p);
  for (const PlayerCommandRow& r : p.command_rows) {
    auto found = handlers ? handlers->find(r.handler) : std::map<uint8_t, uint16_t>::const_iterator{};
    bool mapped = handlers && found != handlers->end();
    lo.push_back(mapped ? static_cast<uint8_t>(found->second) : r.handler);
    hi.push_back(mapped ? static_cast<uint8_t>(found->second >> 8) : 0);
    uint8_t first = static_cast<uint8_t>(r.p1);
    if (p.compact && (r.handler == 1 || r.handler == 6))
      first = static_cast<uint8_t>(first + (p.blob_addr & 0xFF));
    p1.push_back(first);
    // (SWING_MASK: a SWING row's length less 1, the reload's AND mask)
    p2.push_back(static_cast<uint8_t>(r.p2 - (r.handler == 6 && masked)));
  }
  // with sharing the parameters join the instrument columns' block; cmd_lo/cmd_hi, whose bytes
  // wait for the handler addresses, stay last
  // (a compact image leaves out a parameter table no routine of its reads)
  const bool reads_p1 = !p.compact || compact_reads_param(p, false);
  const bool reads_p2 = !p.compact || compact_reads_param(p, true);
  if (share) {
    if (reads_p1) push_table(t, "cmd_p1", std::move(p1));
    if (reads_p2) push_table(t, "cmd_p2", std::move(p2));
  }
  const size_t block_end = t.size();
  // sequence addresses are filled in once the offset of `streams` is known
  size_t seq_at = t.size();
  size_t n_seq = p.sequences.empty() ? 1 : p.sequences.size();
  push_table(t, "seq_lo", Bytes(n_seq, 0));
  push_table(t, "seq_hi", Bytes(n_seq, 0));
  SharedBytes seqs;
  if (share) {
    seqs = share_bytes(p.sequences);
  } else {
    for (const Bytes& s : p.sequences) {
      seqs.at.push_back(static_cast<uint32_t>(seqs.bytes.size()));
      seqs.bytes.insert(seqs.bytes.end(), s.begin(), s.end());
    }
  }
  push_table(t, "streams", or_zero(seqs.bytes));
  for (int v = 0; v < 3; ++v)
    push_table(t, "ol" + std::to_string(v), or_zero(p.orderlists[static_cast<size_t>(v)]));
  // FREQ_SEED (freq_reach.h): where init's generator and its seed take fewer bytes than the
  // kept window, the blob holds the seed (fseed_lo/fseed_hi bound `top` below their bytes, as
  // the generator indexes them by the note) and the fix list in the window's place
  const auto window = reach ? freq_window(p, *reach) : std::nullopt;
  const auto seed = window && p.freq_seed ? freq_seed(p, *window) : std::nullopt;
  if (seed) {
    push_table(t, "fseed_lo", seed->lo);
    push_table(t, "fseed_hi", seed->hi);
    push_table(t, "fseed_fix", seed->fix);
    t[t.size() - 3].first = t[t.size() - 2].first = seed->top;
  } else {
    push_table(t, "freq_lo", p.freq_gen ? Bytes{} : p.freq_lo);
    push_table(t, "freq_hi", p.freq_gen ? Bytes{} : p.freq_hi);
  }
  push_table(t, "cmd_lo", std::move(lo));
  push_table(t, "cmd_hi", std::move(hi));
  if (!share) {
    if (reads_p1) push_table(t, "cmd_p1", std::move(p1));
    if (reads_p2) push_table(t, "cmd_p2", std::move(p2));
  }

  // A compact image keeps the frequency table's entries the song can read (freq_reach.h), and
  // with sharing leaves out row 0 of the command parameters, which no read reaches (cmd_lo and
  // cmd_hi keep it: the live player finds a row's handler at its section's offset plus the
  // row); a developer's trim of a table goes first.
  const auto freq = reach ? freq_window(p, *reach) : std::nullopt;
  std::vector<bool> trimmed(t.size(), false);
  for (size_t i = 0; i < t.size(); ++i) {
    BlobTable& b = t[i];
    std::optional<std::pair<uint32_t, uint32_t>> w;
    if (trim) w = trim(b.name);
    if (w) {
      trimmed[i] = true;
      uint64_t end = uint64_t{w->first} + w->second;
      if (end > b.bytes.size())
        return fail("\tPKX_TRIM " + b.name + ": " + std::to_string(w->first) + "+" +
                    std::to_string(w->second) + " past " + std::to_string(b.bytes.size()) +
                    " bytes");
    } else if (freq && (b.name == "freq_lo" || b.name == "freq_hi")) {
      w = freq;
    } else if (share && (b.name == "cmd_p1" || b.name == "cmd_p2")) {
      w = {1, static_cast<uint32_t>(b.bytes.size() - 1)};
    }
    if (!w) continue;
    const uint64_t end = uint64_t{w->first} + w->second;
    b.bytes = Bytes(b.bytes.begin() + w->first, b.bytes.begin() + static_cast<long>(end));
    b.first = w->first;
  }
  // the shared block: every column and parameter table a developer's trim left alone
  std::vector<size_t> block;
  if (share)
    for (size_t i = columns_at; i < block_end; ++i)
      if (!trimmed[i]) block.push_back(i);
  // With sharing the order lists are stored as one, ol0 first (blob_share.h), and the tables
  // read only inside their bytes start inside the end of such a table placed just before them.
  const size_t ol_at = seq_at + 3;
  const bool ol_shared = share && !trimmed[ol_at] && !trimmed[ol_at + 1] && !trimmed[ol_at + 2];
  const SharedBytes ols = ol_shared ? share_bytes_first({t[ol_at].bytes, t[ol_at + 1].bytes,
                                                          t[ol_at + 2].bytes})
                                    : SharedBytes{};
  // cmd_lo/cmd_hi hold their bytes from the start where no row names a handler (each row's id
  // and 0 whether or not the handlers are known): e.g. row 0 alone
  const bool cmd_known = std::none_of(p.command_rows.begin(), p.command_rows.end(),
                                      [](const PlayerCommandRow& r) { return handler_of(r.handler) != nullptr; });
  // the tables read only inside their bytes that may lie anywhere inside another's: the block's
  // (at instrument numbers and command rows), the speed tables (at a speed entry, 1 up to their
  // length, through spd_l-1/spd_r-1) and the command table where its bytes are known (a row 1
  // and up; the live player's at its section plus the row)
  const auto inside = [&](size_t i) {
    if (!share || trimmed[i]) return false;
    const std::string& n = t[i].name;
    return (i >= columns_at && i < block_end) || n == "spd_l" || n == "spd_r" ||
           (cmd_known && (n == "cmd_lo" || n == "cmd_hi"));
  };
  const auto joins = [&](size_t i) {
    if (!share || trimmed[i]) return false;
    const std::string& n = t[i].name;
    return n == "streams" || (freq && (n == "freq_lo" || n == "freq_hi")) || n.starts_with("fseed_");
  };
  SharedBytes block_bytes;
  // The tables' offsets in the order `order` lists them.
  const auto place = [&](const std::vector<size_t>& order) {
    uint32_t at = 0;
    const Bytes* before = nullptr;  // the bytes just placed, where they may share their end
    const auto join = [&](const Bytes& next) {
      if (before) at -= tail_overlap(*before, next);
    };
    for (size_t i : order) {
      BlobTable& b = t[i];
      if (!block.empty() && i == block.front()) {
        std::vector<Bytes> parts;
        for (size_t k : block) parts.push_back(t[k].bytes);
        block_bytes = share_bytes(parts, uint32_t{p.blob_addr} + at);
        for (size_t k = 0; k < block.size(); ++k) t[block[k]].offset = at + block_bytes.at[k];
        at += static_cast<uint32_t>(block_bytes.bytes.size());
        before = &block_bytes.bytes;
        continue;
      }
      if (std::find(block.begin(), block.end(), i) != block.end()) continue;
      if (ol_shared && i >= ol_at && i <= ol_at + 2) {
        if (i == ol_at) {
          join(ols.bytes);
          for (size_t k = 0; k < 3; ++k) t[ol_at + k].offset = at + ols.at[k];
          at += static_cast<uint32_t>(ols.bytes.size());
          before = &ols.bytes;
        }
        continue;
      }
      if (b.page_start && !p.compact && !p.blob_pinned)
        at = ((uint32_t{p.blob_addr} + at + 255) & ~uint32_t{255}) - p.blob_addr;
      if (joins(i)) join(b.bytes);
      b.offset = at;
      at += static_cast<uint32_t>(b.bytes.size());
      before = joins(i) ? &b.bytes : nullptr;
    }
  };
  // The compact image's order is free (every read goes through a bound label), so it is chosen
  // (compact_order): the sequences in one page where any order keeps them there, the fewest
  // bytes, then the fewest hot abs,y reads across a page. Not where the player may read past the
  // frequency table's end: that read then finds freq_hi's first entry and cmd_lo's row 0, as in
  // every other image, only in the tables' own order.
  if (p.compact && !p.freq_gen && !(reach && reads_past_table(*reach))) {
    CompactUnits u;
    u.block = block;
    u.ol_at = ol_at;
    u.seq_at = seq_at;
    u.ol_shared = ol_shared;
    u.ols = &ols;
    u.hi_free = !trimmed[seq_at + 1];
    // SEQ_HI_N: the sequences in number order (each start at or after the last), more than a
    // page of them (so never in one): the compares for the fewest pages their starts' span may
    // take, two at most
    const bool ordered = p.sequences.size() >= 2 && p.sequences.size() < 255 &&
                         std::is_sorted(seqs.at.begin(), seqs.at.end()) &&
                         t[seq_at + 2].bytes.size() > 256;
    if (u.hi_free && ordered) {
      const uint32_t span = seqs.at.back() - seqs.at.front();
      if (span < 512 + 256) {
        u.hi_n = std::max<uint32_t>(1, span >> 8);
        u.starts = seqs.at;
      }
    }
    for (size_t i = 0; i < t.size(); ++i) {
      u.joins.push_back(joins(i));
      const std::string& n = t[i].name;
      u.hosts.push_back(share && n != "seq_lo" && n != "seq_hi" && n != "cmd_lo" && n != "cmd_hi");
      u.inside.push_back(inside(i));
    }
    // (a build lays the same tables out more than once: the bindings, then the image)
    std::string key = std::to_string(p.blob_addr) + (ol_shared ? "s" : "-") + (u.hi_free ? "h" : "-");
    for (uint32_t a : u.starts) key += std::to_string(a) + ';';
    for (size_t i = 0; i < t.size(); ++i) {
      key += t[i].name + ':' + std::to_string(t[i].first) + ':' + std::to_string(t[i].bytes.size()) +
             (u.joins[i] ? "j" : "") + (u.hosts[i] ? "h" : "") + (u.inside[i] ? "i" : "") + ':';
      if (u.hosts[i] || u.inside[i]) key.append(t[i].bytes.begin(), t[i].bytes.end());
    }
    for (size_t k : block) key += std::to_string(k) + ',';
    thread_local std::vector<std::pair<std::string, CompactPlace>> laid;
    auto hit = std::find_if(laid.begin(), laid.end(), [&](const auto& e) { return e.first == key; });
    if (hit == laid.end()) {
      if (laid.size() >= 16) laid.erase(laid.begin());
      laid.emplace_back(key, compact_order(t, u, p.blob_addr));
      hit = laid.end() - 1;
    }
    const CompactPlace c = hit->second;
    for (size_t i = 0; i < t.size(); ++i) t[i].offset = c.off[i];
    const uint32_t streams_addr = uint32_t{p.blob_addr} + t[seq_at + 2].offset;
    for (size_t k = 0; k < p.sequences.size(); ++k) {
      const uint32_t addr = streams_addr + seqs.at[k];
      t[seq_at].bytes[k] = static_cast<uint8_t>(addr);
      t[seq_at + 1].bytes[k] = static_cast<uint8_t>(addr >> 8);
    }
    if (pages) {
      // (seq_hi gone with the sequences across a page: the compares take the page)
      const Bytes& hi = t[seq_at + 1].bytes;
      *pages = SeqPages{u.hi_n};
      pages->on = u.hi_n && c.pad &&
                  crosses_page(streams_addr, static_cast<uint32_t>(t[seq_at + 2].bytes.size()));
      if (pages->on) {
        const auto first = [&](uint8_t page) {
          return static_cast<uint8_t>(std::find_if(hi.begin(), hi.end(), [&](uint8_t h) { return h >= page; }) -
                                      hi.begin());
        };
        pages->h0 = hi[0];
        pages->k1 = first(static_cast<uint8_t>(hi[0] + 1));
        pages->k2 = first(static_cast<uint8_t>(hi[0] + 2));
      }
    }
    if (c.pad && *c.pad == 0) t.erase(t.begin() + static_cast<long>(seq_at) + 1);
    else if (c.pad) t[seq_at + 1] = {"seq_pad", Bytes(*c.pad, 0), t[seq_at + 1].offset, false};
    // every byte the overlapping tables share holds one value (the image copies each table's
    // bytes in turn, so a fault here would pass unseen)
    std::vector<int> held;
    for (const BlobTable& b : t) {
      if (held.size() < b.offset + b.bytes.size()) held.resize(b.offset + b.bytes.size(), -1);
      for (size_t k = 0; k < b.bytes.size(); ++k) {
        int& at = held[b.offset + k];
        if (at >= 0 && at != b.bytes[k])
          return fail("the compact layout gives blob byte " + std::to_string(b.offset + k) +
                      " two values (" + b.name + ")");
        at = b.bytes[k];
      }
    }
    return t;
  }
  // Where the sequences (the bytes of `streams`) can lie in one page without seq_hi, the
  // player's fetch takes that page as an immediate and seqnext stores no high byte (SEQ_PAGE):
  // seq_hi goes, and the tables after it move down by its length less the fewest bytes of
  // `seq_pad` (zeros) that keep the page, none where the sequences then cross one whichever way.
  const auto symbol = [&](size_t i) { return uint32_t{p.blob_addr} + t[i].offset - t[i].first; };
  const uint32_t hi_len = static_cast<uint32_t>(t[seq_at + 1].bytes.size());
  const auto seq_pad = [&]() {
    std::optional<uint32_t> pad;
    const uint32_t n = static_cast<uint32_t>(t[seq_at + 2].bytes.size());
    for (uint32_t k = 0; k <= hi_len && !trimmed[seq_at + 1] && !pad; ++k) {
      const uint32_t streams_at = symbol(seq_at + 2) - hi_len + k;
      if ((streams_at >> 8) == ((streams_at + n - 1) >> 8)) pad = k;
    }
    return pad;
  };
  std::vector<size_t> order(t.size());
  for (size_t i = 0; i < t.size(); ++i) order[i] = i;
  place(order);
  std::optional<uint32_t> pad = seq_pad();
  // The compact image whose sequences cross a page where they stand may keep them in one by
  // placing them last, after seq_lo (and seq_hi, whose bytes then go): they end with the blob.
  if (!pad && p.compact && !p.freq_gen) {
    std::vector<size_t> last;
    for (size_t i = 0; i < t.size(); ++i)
      if (i < seq_at || i > seq_at + 2) last.push_back(i);
    for (size_t i = seq_at; i <= seq_at + 2; ++i) last.push_back(i);
    place(last);
    pad = seq_pad();
    if (!pad) place(order);
  }
  const uint32_t moved = pad ? hi_len - *pad : 0;
  // sequence k's address: the streams table plus the sequence's start in it
  const uint32_t streams_addr = uint32_t{p.blob_addr} + t[seq_at + 2].offset - moved;
  for (size_t k = 0; k < p.sequences.size(); ++k) {
    const uint32_t addr = streams_addr + seqs.at[k];
    t[seq_at].bytes[k] = static_cast<uint8_t>(addr);
    t[seq_at + 1].bytes[k] = static_cast<uint8_t>(addr >> 8);
  }
  if (pad) {
    const uint32_t hi_end = t[seq_at + 1].offset + hi_len;  // the tables placed after seq_hi
    for (size_t i = 0; i < t.size(); ++i)
      if (i != seq_at + 1 && t[i].offset >= hi_end) t[i].offset -= moved;
    if (*pad == 0) t.erase(t.begin() + static_cast<long>(seq_at) + 1);
    else t[seq_at + 1] = {"seq_pad", Bytes(*pad, 0), t[seq_at + 1].offset, false};
  }
  return t;
}

}  // namespace pack3
