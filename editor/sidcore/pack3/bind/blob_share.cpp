#include "sidcore/pack3/bind/blob_share.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "sidcore/pack3/bind/freq_reach.h"

namespace pack3 {
namespace {

// The start of `needle` inside `hay`, or none.
std::optional<uint32_t> find_in(const Bytes& hay, const Bytes& needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  if (it == hay.end()) return std::nullopt;
  return static_cast<uint32_t>(it - hay.begin());
}

}  // namespace

// One pass: each part's starts of every length go in a table by their hash, and each part's
// ends, longest first, look their match up there (the bytes compared, so a hash that collides
// finds nothing), the first match of a pair being its longest.
std::vector<std::vector<uint32_t>> tail_overlaps(const std::vector<Bytes>& parts, const std::vector<size_t>& kept) {
  const size_t m = kept.size();
  std::vector<std::vector<uint32_t>> ov(m, std::vector<uint32_t>(m, 0));
  constexpr uint64_t kMul = 0x100000001B3ull;
  auto key = [](uint64_t hash, size_t k) { return hash ^ (uint64_t(k) * 0x9E3779B97F4A7C15ull); };
  // (hash key, part) of every start, sorted by key
  std::vector<std::pair<uint64_t, uint32_t>> starts;
  for (size_t b = 0; b < m; ++b) {
    const Bytes& p = parts[kept[b]];
    uint64_t h = 0;
    for (size_t k = 1; k < p.size(); ++k) {
      h = h * kMul + p[k - 1] + 1;
      starts.emplace_back(key(h, k), static_cast<uint32_t>(b));
    }
  }
  std::sort(starts.begin(), starts.end());
  std::vector<uint64_t> prefix, power;
  for (size_t a = 0; a < m; ++a) {
    const Bytes& p = parts[kept[a]];
    const size_t n = p.size();
    if (n < 2) continue;
    prefix.assign(n + 1, 0);
    power.assign(n + 1, 1);
    for (size_t i = 0; i < n; ++i) {
      prefix[i + 1] = prefix[i] * kMul + p[i] + 1;
      power[i + 1] = power[i] * kMul;
    }
    std::vector<uint32_t>& row = ov[a];
    for (size_t k = n - 1; k > 0; --k) {
      const uint64_t want = key(prefix[n] - prefix[n - k] * power[k], k);
      auto it = std::lower_bound(starts.begin(), starts.end(), std::pair<uint64_t, uint32_t>{want, 0});
      for (; it != starts.end() && it->first == want; ++it) {
        const uint32_t b = it->second;
        if (b == a || row[b] != 0) continue;
        const Bytes& q = parts[kept[b]];
        if (k < q.size() && std::equal(p.end() - static_cast<long>(k), p.end(), q.begin()))
          row[b] = static_cast<uint32_t>(k);
      }
    }
  }
  return ov;
}

uint32_t tail_overlap(const Bytes& a, const Bytes& b) {
  const size_t most = std::min(a.size(), b.size());
  for (size_t k = most == 0 ? 0 : most - 1; k > 0; --k)
    if (std::equal(a.end() - static_cast<long>(k), a.end(), b.begin())) return static_cast<uint32_t>(k);
  return 0;
}

namespace {

// The joins of share_bytes, which its `base` leaves alone: each part's home inside a kept part,
// the kept parts, and the chains they are joined into.
struct Joins {
  std::vector<std::optional<std::pair<size_t, uint32_t>>> home;
  std::vector<size_t> kept;
  std::vector<std::vector<std::pair<size_t, uint32_t>>> chain;
  std::vector<uint32_t> length;
  std::vector<bool> live;
};

Joins join_parts(const std::vector<Bytes>& parts) {
  const size_t n = parts.size();
  Joins j;
  // the parts longest first (input order among equals): each finds a home in a longer one
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return parts[a].size() > parts[b].size(); });
  std::vector<size_t>& kept = j.kept;  // parts stored in their own right
  auto& home = j.home;
  home.assign(n, std::nullopt);
  for (size_t i : order) {
    if (parts[i].empty()) continue;
    for (size_t k : kept)
      if (auto at = find_in(parts[k], parts[i])) {
        home[i] = {k, *at};
        break;
      }
    if (!home[i]) kept.push_back(i);
  }
  std::sort(kept.begin(), kept.end());
  // greedy joins: chains of kept parts, each part's start in its chain
  const size_t m = kept.size();
  const std::vector<std::vector<uint32_t>> ov = tail_overlaps(parts, kept);
  // chain c: its members (indices into kept) and their starts; head and tail for the overlaps
  auto& chain = j.chain;
  auto& length = j.length;
  auto& live = j.live;
  chain.resize(m);
  length.resize(m);
  live.assign(m, true);
  for (size_t c = 0; c < m; ++c) {
    chain[c] = {{c, 0}};
    length[c] = static_cast<uint32_t>(parts[kept[c]].size());
  }
  auto head = [&](size_t c) { return chain[c].front().first; };
  auto tail = [&](size_t c) { return chain[c].back().first; };
  while (true) {
    uint32_t best = 0;
    size_t ba = 0, bb = 0;
    for (size_t a = 0; a < m; ++a)
      for (size_t b = 0; b < m; ++b)
        if (a != b && live[a] && live[b] && ov[tail(a)][head(b)] > best) {
          best = ov[tail(a)][head(b)];
          ba = a;
          bb = b;
        }
    if (best == 0) break;
    const uint32_t shift = length[ba] - best;
    for (auto [member, start] : chain[bb]) chain[ba].push_back({member, start + shift});
    length[ba] = shift + length[bb];
    live[bb] = false;
  }
  return j;
}

// The joins of the last few part lists shared on this thread: the compact export lays the same
// sequences and columns out again at each address it tries.
const Joins& joins_of(const std::vector<Bytes>& parts) {
  struct Kept {
    std::vector<Bytes> parts;
    Joins joins;
  };
  constexpr size_t kKept = 8;
  thread_local std::vector<Kept> kept;
  thread_local size_t next = 0;
  if (kept.capacity() < kKept) kept.reserve(kKept);  // (no move while a caller holds one)
  for (const Kept& k : kept)
    if (k.parts == parts) return k.joins;
  Kept fresh{parts, join_parts(parts)};
  if (kept.size() < kKept) {
    kept.push_back(std::move(fresh));
    return kept.back().joins;
  }
  Kept& slot = kept[next];
  next = (next + 1) % kKept;
  slot = std::move(fresh);
  return slot.joins;
}

}  // namespace

SharedBytes share_bytes(const std::vector<Bytes>& parts, std::optional<uint32_t> base) {
  const size_t n = parts.size();
  SharedBytes out;
  const Joins& joins = joins_of(parts);
  const auto& home = joins.home;
  const auto& kept = joins.kept;
  const auto& chain = joins.chain;
  const auto& length = joins.length;
  const auto& live = joins.live;
  const size_t m = kept.size();
  // the chains left end to end: in input order, or with `base` the rotation of that order in
  // which the fewest parts cross a page (a read across one costs the player a cycle)
  std::vector<size_t> chains;
  for (size_t c = 0; c < m; ++c)
    if (live[c]) chains.push_back(c);
  auto place = [&](size_t rotation) {
    SharedBytes s;
    s.at.assign(n, 0);
    std::vector<uint32_t> kept_at(m, 0);
    for (size_t r = 0; r < chains.size(); ++r) {
      const size_t c = chains[(r + rotation) % chains.size()];
      const uint32_t start = static_cast<uint32_t>(s.bytes.size());
      s.bytes.resize(start + length[c]);
      for (auto [member, at] : chain[c]) {
        const Bytes& b = parts[kept[member]];
        std::copy(b.begin(), b.end(), s.bytes.begin() + start + at);
        kept_at[member] = start + at;
      }
    }
    std::vector<uint32_t> at_of(n, 0);
    for (size_t c = 0; c < m; ++c) at_of[kept[c]] = kept_at[c];
    // a contained part's home is kept (the longer parts were placed first), so one step does
    for (size_t i = 0; i < n; ++i)
      s.at[i] = home[i] ? at_of[home[i]->first] + home[i]->second : at_of[i];
    return s;
  };
  out = place(0);
  if (base && chains.size() > 1) {
    auto crossings = [&](const SharedBytes& s) {
      size_t k = 0;
      for (size_t i = 0; i < n; ++i) {
        const uint32_t a = *base + s.at[i];
        if (crosses_page(a, static_cast<uint32_t>(parts[i].size()))) ++k;
      }
      return k;
    };
    size_t best = crossings(out);
    for (size_t r = 1; r < chains.size() && best > 0; ++r) {
      SharedBytes s = place(r);
      if (const size_t k = crossings(s); k < best) {
        best = k;
        out = std::move(s);
      }
    }
  }
  return out;
}

SharedBytes share_bytes_first(const std::vector<Bytes>& parts) {
  SharedBytes shared = share_bytes(parts);
  if (parts.empty() || shared.at[0] == 0) return shared;
  // part 0, then the parts not inside it shared and joined to its end
  SharedBytes s;
  s.bytes = parts[0];
  s.at.assign(parts.size(), 0);
  std::vector<Bytes> rest;
  std::vector<size_t> rest_of;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    if (auto at = find_in(parts[0], parts[i])) {
      s.at[i] = *at;
    } else {
      rest.push_back(parts[i]);
      rest_of.push_back(i);
    }
  }
  if (!rest.empty()) {
    const SharedBytes r = share_bytes(rest);
    const uint32_t join = static_cast<uint32_t>(parts[0].size()) - tail_overlap(parts[0], r.bytes);
    s.bytes.resize(join);
    s.bytes.insert(s.bytes.end(), r.bytes.begin(), r.bytes.end());
    for (size_t k = 0; k < rest.size(); ++k) s.at[rest_of[k]] = join + r.at[k];
  }
  return s;
}

namespace {

// Everything but the walk: a compact image without live rows, its columns of one length.
bool share_layout_fits(const Packed& p) {
  if (!p.compact || p.freq_gen || p.live_rows || p.arp_rows) return false;
  const auto columns = {&p.instrument_columns.ins_ad, &p.instrument_columns.ins_sr,
                        &p.instrument_columns.ins_gt, &p.instrument_columns.ins_fx,
                        &p.instrument_columns.ins_vparam, &p.instrument_columns.ins_vdelay,
                        &p.instrument_columns.ins_fw, &p.instrument_columns.ins_pulse,
                        &p.instrument_columns.ins_filt, &p.instrument_columns.ins_wave};
  const size_t n = p.instrument_columns.ins_ad.size();
  for (const Bytes* c : columns)
    if (c->size() != n) return false;
  for (const auto* c : {&p.instrument_columns.ins_glide, &p.instrument_columns.ins_fpg,
                        &p.instrument_columns.ins_arp, &p.instrument_columns.ins_arpspd,
                        &p.instrument_columns.ins_vdepth, &p.instrument_columns.ins_rc,
                        &p.instrument_columns.ins_rprof})
    if (*c && (*c)->size() != n) return false;
  return true;
}

}  // namespace

bool blob_share_safe(const Packed& p, const FreqReach& reach) {
  return share_layout_fits(p) && static_cast<bool>(reach);
}

bool blob_share_safe(const Packed& p) {
  return share_layout_fits(p) && static_cast<bool>(freq_reach(p));
}

}  // namespace pack3
