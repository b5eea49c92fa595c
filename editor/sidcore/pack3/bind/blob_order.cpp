// The order of the compact blob's tables: the search over the units the layout may move.
#include "sidcore/pack3/bind/player_bind_parts.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace pack3::bind_parts {
namespace {

// How much a read across a page costs the player (abs,y: a cycle), by table, in quarters of a
// blob byte: the walkers' tables are read every frame for each voice (a crossing outweighs a
// byte), the frequency table by the wave walker and the note start too, the instrument columns
// and the command parameters on a note or a command, the order lists and seq_lo where a
// sequence ends (the peak frames are often the ones where every voice's sequence ends).
uint32_t read_weight(const std::string& name) {
  if (name == "freq_lo" || name == "freq_hi" || name == "wtab_l" || name == "wtab_r" || name == "ptab")
    return 6;
  if (name == "ftab" || name == "atab" || name == "vtab" || name == "spd_l" || name == "spd_r") return 3;
  if (name == "ol0" || name == "ol1" || name == "ol2" || name == "seq_lo") return 2;
  if (name.starts_with("ins_") || name.starts_with("cmd_") || name.starts_with("bn") ||
      name.starts_with("ms_"))
    return 1;
  return 0;
}

// The programs are read at `table-1,y` too (their rows count from 1): a base one below the label.
bool read_below(const std::string& name) {
  return name == "wtab_l" || name == "wtab_r" || name == "ptab" || name == "ftab" || name == "atab" ||
         name == "vtab" || name == "spd_l" || name == "spd_r";
}

// An order's rank: the pad bytes (seq_hi's length where it stays), the weights of the tables
// more of whose reads cross a page than in the layout it is measured against (`extra`), the
// bytes and the weighted crossings.
struct CompactRank {
  uint32_t pad = 0, extra = 0, length = 0, hot = 0;
  bool operator<(const CompactRank& o) const {
    const uint32_t cost = 4 * length + hot, other = 4 * o.length + o.hot;
    if (pad != o.pad) return pad < o.pad;
    if (extra != o.extra) return extra < o.extra;
    if (cost != other) return cost < other;
    return length < o.length;
  }
};

// The order of the compact blob's tables: swing_tabs first (the tempo rows hold offsets into it),
// the rest in the order that keeps the sequences in one page with the fewest pad bytes (SEQ_PAGE
// drops seq_hi, SEQ_ABS wants the page) or their starts in the pages SEQ_HI_N's compares tell
// (SEQ_HI_K drops it too), then has the fewest blob bytes (the joins depend on what
// follows what) and weighted page crossings of the tables' abs,y reads together (read_weight; a
// read spans the label less `first`, one below for the programs, up to the last byte), then the
// fewest bytes. Searched from the tables' own order, from it with the sequences last and from it
// with some of the tables after the sequences moved before them, by moving one unit at a time
// while that ranks better; ties keep the earlier order. The result depends only on the tables'
// sizes and the bytes that join, not on cmd_lo/cmd_hi's (the handler addresses come after
// assembly).
// With the tables that may lie inside a host placed there (`contain`) or not; with `against`,
// another layout: for each table the first index from its label at which its reads cross a page
// there (kNoCross: none; a table whose reads cross from a lower index counts as extra), and its
// order, one more seed. The chosen layout's rank and crossings go to `ranked` and `crossed`.
constexpr uint32_t kNoCross = 0x10000;
struct Against {
  std::vector<uint32_t> crossed;
  std::vector<size_t> order;
};
CompactPlace order_tables(const std::vector<BlobTable>& t, const CompactUnits& u, uint16_t blob_addr,
                          bool contain, const Against* against, CompactRank& ranked,
                          std::vector<uint32_t>& crossed) {
  const size_t hi_at = u.seq_at + 1, streams_at = u.seq_at + 2;
  const uint32_t hi_len = static_cast<uint32_t>(t[hi_at].bytes.size());
  // homes[i]: each (host, start) where table i's bytes lie inside a host's, the hosts being the
  // tables that stay in the order and keep their bytes (no table that may itself lie inside one)
  std::vector<std::vector<std::pair<size_t, uint32_t>>> homes(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    const Bytes& b = t[i].bytes;
    if (!contain || !u.inside[i] || b.empty()) continue;
    for (size_t j = 0; j < t.size(); ++j) {
      const Bytes& h = t[j].bytes;
      if (j == i || !u.hosts[j] || u.inside[j] || h.size() < b.size()) continue;
      for (auto it = std::search(h.begin(), h.end(), b.begin(), b.end()); it != h.end();
           it = std::search(it + 1, h.end(), b.begin(), b.end()))
        homes[i].emplace_back(j, static_cast<uint32_t>(it - h.begin()));
    }
  }
  std::vector<size_t> block;  // the block's tables less those that lie inside a host
  for (size_t k : u.block)
    if (homes[k].empty()) block.push_back(k);
  const auto in_block = [&](size_t i) { return std::find(u.block.begin(), u.block.end(), i) != u.block.end(); };
  std::vector<size_t> base;
  for (size_t i = 0; i < t.size(); ++i) {
    if (!homes[i].empty()) continue;
    if (in_block(i) && (block.empty() || i != block.front())) continue;
    if (i == u.ol_at + 1 || i == u.ol_at + 2) continue;
    base.push_back(i);
  }
  // the shared block, laid out once for the place the tables' own order gives it (its parts'
  // order turned for the fewest page crossings there)
  std::optional<SharedBytes> block_laid;
  const auto block_bytes = [&](uint32_t at) -> const SharedBytes& {
    if (!block_laid) {
      std::vector<Bytes> parts;
      for (size_t k : block) parts.push_back(t[k].bytes);
      block_laid = share_bytes(parts, uint32_t{blob_addr} + at);
    }
    return *block_laid;
  };
  std::vector<uint8_t> weight(t.size()), below(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    weight[i] = i == hi_at || t[i].bytes.empty() ? 0 : static_cast<uint8_t>(read_weight(t[i].name));
    below[i] = read_below(t[i].name) ? 1 : 0;
  }
  // the tail overlaps met, by the two byte strings' ids: a table's index, kBlock the shared
  // block's bytes, kLists the shared order lists' (kUnknown: not yet found)
  const size_t kBlock = t.size(), kLists = t.size() + 1, ids = t.size() + 2;
  constexpr uint32_t kUnknown = UINT32_MAX;
  std::vector<uint32_t> overlaps(ids * ids, kUnknown);
  const auto bytes_of = [&](size_t id) -> const Bytes& {
    return id == kBlock ? block_laid->bytes : id == kLists ? u.ols->bytes : t[id].bytes;
  };
  const auto overlap = [&](size_t a, size_t b) {
    uint32_t& o = overlaps[a * ids + b];
    if (o == kUnknown) o = tail_overlap(bytes_of(a), bytes_of(b));
    return o;
  };
  const auto forget_overlaps = [&] { std::fill(overlaps.begin(), overlaps.end(), kUnknown); };
  using Rank = CompactRank;
  std::vector<uint32_t> cross(t.size(), kNoCross);
  const auto joins = [&](size_t i) { return u.joins[i] || (contain && u.inside[i]); };
  const auto hosts = [&](size_t i) { return u.hosts[i] || (contain && u.inside[i]); };
  // the offsets for `order` with `hi` bytes in seq_hi's place; whether the sequences cross a page
  std::vector<uint32_t> off(t.size(), 0);
  const auto lay = [&](const std::vector<size_t>& order, uint32_t hi, Rank& rank) {
    uint32_t at = 0;
    constexpr size_t kNone = SIZE_MAX;
    size_t before = kNone;  // the id of the bytes just laid, where the next may start inside
    for (size_t i : order) {
      if (!block.empty() && i == block.front()) {
        const SharedBytes& s = block_bytes(at);  // (laid out for its place before the join)
        if (before != kNone) at -= overlap(before, kBlock);
        for (size_t k = 0; k < block.size(); ++k) off[block[k]] = at + s.at[k];
        at += static_cast<uint32_t>(s.bytes.size());
        before = kBlock;
      } else if (i == u.ol_at && u.ol_shared) {
        if (before != kNone) at -= overlap(before, kLists);
        for (size_t k = 0; k < 3; ++k) off[u.ol_at + k] = at + u.ols->at[k];
        at += static_cast<uint32_t>(u.ols->bytes.size());
        before = kLists;
      } else if (i == u.ol_at) {
        for (size_t k = 0; k < 3; ++k) {
          off[u.ol_at + k] = at;
          at += static_cast<uint32_t>(t[u.ol_at + k].bytes.size());
        }
        before = kNone;
      } else if (i == hi_at) {
        off[i] = at;
        at += hi;
        before = kNone;
      } else {
        if (joins(i) && before != kNone) at -= overlap(before, i);
        off[i] = at;
        at += static_cast<uint32_t>(t[i].bytes.size());
        before = hosts(i) ? i : kNone;
      }
    }
    // a table inside a host: at the first start whose reads keep to one page where a crossing
    // costs the player, else the first
    for (size_t i = 0; i < t.size(); ++i) {
      if (homes[i].empty()) continue;
      off[i] = off[homes[i].front().first] + homes[i].front().second;
      for (auto [j, start] : homes[i]) {
        const uint32_t addr = uint32_t{blob_addr} + off[j] + start;
        if (weight[i] == 0 || !crosses_page(addr - t[i].first - below[i],
                                            static_cast<uint32_t>(t[i].bytes.size()) + t[i].first + below[i])) {
          off[i] = off[j] + start;
          break;
        }
      }
    }
    rank.length = at;
    rank.hot = 0;
    rank.extra = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      // (seq_hi, where it stays, is read as often as seq_lo; the weights leave it out, since the
      // order that drops it is not charged for its reads)
      const uint32_t w = weight[i], read = i == hi_at && hi > 0 ? 2 : w;
      cross[i] = kNoCross;
      if (read == 0) continue;
      const uint32_t addr = uint32_t{blob_addr} + off[i];
      // (the order lists are read at ol0-1,y and, under OL_FLAT, each at ol0 plus its offset)
      const bool list = i >= u.ol_at && i <= u.ol_at + 2;
      const uint32_t low = list ? uint32_t{blob_addr} + off[u.ol_at] - 1
                                : addr - t[i].first - below[i];
      const uint32_t n = i == hi_at ? hi : static_cast<uint32_t>(t[i].bytes.size());
      if ((low >> 8) != ((addr + n - 1) >> 8)) {
        rank.hot += w;
        cross[i] = 0x100 - (low & 0xFF);  // the first index from the label that crosses
        if (against && cross[i] < against->crossed[i]) rank.extra += read;
      }
    }
    return crosses_page(uint32_t{blob_addr} + off[streams_at], static_cast<uint32_t>(t[streams_at].bytes.size()));
  };
  // whether the sequences' starts, as `lay` placed them, lie in the pages SEQ_HI_N's compares tell
  const auto starts_fit = [&]() {
    if (u.hi_n == 0 || u.starts.empty()) return false;
    const uint32_t at = uint32_t{blob_addr} + off[streams_at];
    return ((at + u.starts.back()) >> 8) - ((at + u.starts.front()) >> 8) <= u.hi_n;
  };
  // an order's rank with seq_hi gone, else with seq_hi
  const auto rank_of = [&](const std::vector<size_t>& order) {
    Rank r;
    if (u.hi_free && (!lay(order, 0, r) || starts_fit())) return r;
    lay(order, hi_len, r);
    r.pad = hi_len;
    return r;
  };
  std::vector<size_t> seqs_last;
  for (size_t i : base)
    if (i < u.seq_at || i > streams_at) seqs_last.push_back(i);
  for (size_t i = u.seq_at; i <= streams_at; ++i) seqs_last.push_back(i);
  // and each set of the tables after the sequences moved before them (the one ranking best):
  // the sequences' page wants a number of bytes before them that one move seldom makes
  std::vector<size_t> after;
  for (size_t k = 0; k < base.size(); ++k)
    if (base[k] == streams_at) after.assign(base.begin() + static_cast<long>(k) + 1, base.end());
  std::vector<size_t> moved = base;
  Rank moved_rank = against ? Rank{} : rank_of(base);
  for (uint32_t mask = 1; !against && after.size() <= 8 && mask < (1u << after.size()); ++mask) {
    std::vector<size_t> order, ahead;
    for (size_t k = 0; k < after.size(); ++k)
      if (mask >> k & 1) ahead.push_back(after[k]);
    for (size_t i : base) {
      if (i == u.seq_at) order.insert(order.end(), ahead.begin(), ahead.end());
      if (std::find(ahead.begin(), ahead.end(), i) == ahead.end()) order.push_back(i);
    }
    if (const Rank r = rank_of(order); r < moved_rank) {
      moved_rank = r;
      moved = std::move(order);
    }
  }
  // the other layout's order, less the tables that now lie inside a host, the block where its
  // first table stood
  std::vector<size_t> theirs;
  if (against)
    for (size_t i : against->order) {
      if (in_block(i)) i = block.empty() ? t.size() : block.front();
      if (i < t.size() && std::find(base.begin(), base.end(), i) != base.end() &&
          std::find(theirs.begin(), theirs.end(), i) == theirs.end())
        theirs.push_back(i);
    }
  if (theirs.size() != base.size()) theirs = base;
  std::vector<size_t> best = base;
  Rank best_rank = rank_of(base);
  // (with another layout to start from, its order alone: the tables inside a host change it
  // little, and the search then costs a quarter)
  for (const std::vector<size_t>* seed : {&base, &seqs_last, &moved, &theirs}) {
    if (against && seed != &theirs) continue;
    if (seed != &base && *seed == base) continue;
    std::vector<size_t> order = *seed;
    Rank rank = rank_of(order);
    for (int round = 0; round < 3; ++round) {
      bool better = false;
      for (size_t a = 1; a < order.size(); ++a)
        for (size_t b = 1; b < order.size(); ++b) {
          if (a == b) continue;
          std::vector<size_t> next = order;
          const size_t moved = next[a];
          next.erase(next.begin() + static_cast<long>(a));
          next.insert(next.begin() + static_cast<long>(b), moved);
          if (const Rank r = rank_of(next); r < rank) {
            rank = r;
            order = std::move(next);
            better = true;
          }
        }
      if (!better) break;
    }
    if (rank < best_rank) {
      best_rank = rank;
      best = order;
    }
  }
  // With tables inside a host, the block laid with each of its tables first or last in it (the
  // rest shared as before), where that ranks better in the order found: its ends may then share
  // bytes with the tables around it.
  if (contain && block.size() > 1 && block_laid) {
    std::vector<SharedBytes> variants;
    variants.reserve(2 * block.size());
    for (size_t k = 0; k < block.size(); ++k) {
      const Bytes& end = t[block[k]].bytes;
      std::vector<Bytes> rest;
      for (size_t m = 0; m < block.size(); ++m)
        if (m != k) rest.push_back(t[block[m]].bytes);
      const SharedBytes r = share_bytes(rest);
      if (std::search(r.bytes.begin(), r.bytes.end(), end.begin(), end.end()) != r.bytes.end()) continue;
      for (bool last : {true, false}) {
        SharedBytes v;
        v.at.assign(block.size(), 0);
        const Bytes& a = last ? r.bytes : end;
        const Bytes& z = last ? end : r.bytes;
        const uint32_t join = static_cast<uint32_t>(a.size()) - tail_overlap(a, z);
        v.bytes = a;
        v.bytes.resize(join);
        v.bytes.insert(v.bytes.end(), z.begin(), z.end());
        for (size_t m = 0, q = 0; m < block.size(); ++m)
          v.at[m] = m == k ? (last ? join : 0) : (last ? 0 : join) + r.at[q++];
        variants.push_back(std::move(v));
      }
    }
    SharedBytes kept = *block_laid;
    const size_t at = static_cast<size_t>(std::find(best.begin(), best.end(), block.front()) - best.begin());
    std::vector<size_t> taken = best;
    for (const SharedBytes& v : variants) {
      block_laid = v;
      forget_overlaps();  // (the block's bytes changed)
      for (size_t b = 1; at < best.size() && b < best.size(); ++b) {
        std::vector<size_t> next = best;
        next.erase(next.begin() + static_cast<long>(at));
        next.insert(next.begin() + static_cast<long>(b), block.front());
        if (const Rank rv = rank_of(next); rv < best_rank) {
          best_rank = rv;
          kept = v;
          taken = std::move(next);
        }
      }
    }
    best = std::move(taken);
    block_laid = std::move(kept);
    forget_overlaps();
  }
  CompactPlace out;
  Rank r;
  if (best_rank.pad == hi_len && u.hi_free) {
    // seq_hi stays: fewer zeros in its place may still keep the sequences' page
    for (uint32_t k = 1; k <= hi_len && !out.pad; ++k)
      if (!lay(best, k, r) || starts_fit()) out.pad = k;
  } else if (u.hi_free) {
    out.pad = 0;
  }
  lay(best, out.pad.value_or(hi_len), r);
  r.pad = best_rank.pad;
  ranked = r;
  crossed = cross;
  out.off = off;
  out.order = best;
  return out;
}

}  // namespace

// The compact blob's order (order_tables): with the tables that may lie inside another's bytes
// placed there where that takes fewer bytes, keeps the sequences' page as well and adds no read
// across a page that the layout without it does not have (a crossing the peak frames may pay);
// else without.
CompactPlace compact_order(const std::vector<BlobTable>& t, const CompactUnits& u, uint16_t blob_addr) {
  CompactRank plain_rank, within_rank;
  Against plain_side;
  std::vector<uint32_t> within_cross;
  CompactPlace plain = order_tables(t, u, blob_addr, false, nullptr, plain_rank, plain_side.crossed);
  if (std::none_of(u.inside.begin(), u.inside.end(), [](bool b) { return b; })) return plain;
  plain_side.order = plain.order;
  CompactPlace within = order_tables(t, u, blob_addr, true, &plain_side, within_rank, within_cross);
  if (within_rank.pad <= plain_rank.pad && within_rank.extra == 0 && within_rank.length < plain_rank.length)
    return within;
  return plain;
}

}  // namespace pack3::bind_parts
