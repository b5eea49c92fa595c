// The deduplicated arpeggio and waveform program lists of the shared lane pool.
#include "sidcore/song/song.h"

#include <algorithm>

namespace {

// A lane that has rows is never read as a program here, even when it also has data.
bool is_table(const Lane& l) { return !l.data.empty() && l.rows.empty(); }

// Instruments are visited in ascending order, and those whose lanes read as equal keys share one
// entry. The entry is filed under the first lane met, so the result is sorted by that lane, not by
// instrument. If instrument 0 uses lane 9 and instrument 1 uses an equal lane 4, the entry is
// filed under 9 with lanes {9, 4}.
template <class Key, class Read>
std::vector<Song::ArpEntry> group_instruments(const Song& s, uint8_t slot, Read read) {
  std::vector<std::pair<Key, uint16_t>> firsts;  // content -> first lane met
  std::map<uint16_t, Song::ArpEntry> entries;
  for (uint8_t i = 0; i < MAX_INSTRUMENTS; ++i) {
    if (!s.instrument_in_use(i)) continue;
    const uint16_t x = s.instr_lanes[i][slot];
    // Lane 0 counts as no lane, and an index past the pool is skipped before anything reads it.
    if (x == 0 || x >= s.lanes.size()) continue;
    auto key = read(x);
    if (!key) continue;
    auto it = std::find_if(firsts.begin(), firsts.end(), [&](const auto& f) { return f.first == *key; });
    if (it == firsts.end()) it = firsts.insert(firsts.end(), {*key, x});
    Song::ArpEntry& e = entries[it->second];
    if (std::find(e.lanes.begin(), e.lanes.end(), x) == e.lanes.end()) e.lanes.push_back(x);
    e.instruments.push_back(i);
  }
  std::vector<Song::ArpEntry> out;
  for (auto& [lane, e] : entries) out.push_back(std::move(e));
  return out;
}

// Visits the pattern cells first, then the automation events. A trailing group shorter than
// CMD_BYTES is ignored.
void each_command(const Song& s, auto fn) {
  for (const auto& cells : s.cmds)
    for (std::size_t k = 0; k + CMD_BYTES <= cells.size(); k += CMD_BYTES)
      fn(cells[k], cells[k + 1], cells[k + 2]);
  for (const auto& lane : s.automation)
    for (const LaneEvent& e : lane) fn(e.kind, e.p1, e.p2);
}

}  // namespace

// Gives nothing unless start and repeat are both at or before end, and end lies inside the data;
// end is inclusive.
std::optional<Song::Arpeggio> Song::arpeggio(uint16_t x) const {
  if (x >= lanes.size() || !is_table(lanes[x])) return std::nullopt;
  const Lane& l = lanes[x];
  if (l.end >= l.data.size() || l.end < l.start || l.end < l.repeat) return std::nullopt;
  // Counting from the lower index keeps both rebased positions from going below zero. With start
  // 2, repeat 4 and end 6, five steps are copied, start becomes 0 and repeat 2.
  const uint8_t first = std::min(l.start, l.repeat);
  Arpeggio a;
  a.steps.assign(l.data.begin() + first, l.data.begin() + l.end + 1);
  a.start = l.start - first;
  a.repeat = l.repeat - first;
  // Only the high nibble is kept, so lanes that differ in the low nibble alone still compare
  // equal.
  a.speed = l.speed >> 4;
  return a;
}

std::vector<Song::ArpEntry> Song::arpeggios() const {
  using Key = std::pair<Arpeggio, std::string>;
  // The name is part of the key, so equal steps under two names stay two entries.
  auto out = group_instruments<Key>(*this, 5, [&](uint16_t x) -> std::optional<Key> {
    auto a = arpeggio(x);
    if (!a) return std::nullopt;
    return Key{*a, lanes[x].name};
  });
  std::set<uint16_t> named_by_arp;
  each_command(*this, [&](uint8_t kind, uint8_t p1, uint8_t) {
    if (kind == CMD_ARP && p1 != 0) named_by_arp.insert(p1);
  });
  for (std::size_t x = 1; x < lanes.size(); ++x) {
    const auto lane = static_cast<uint16_t>(x);
    // Lanes no instrument reaches are listed if they are named and of kind 5, or if an ARP command
    // plays them, whatever their kind.
    const bool candidate = (lanes[x].kind == 5 && !lanes[x].name.empty()) || named_by_arp.contains(lane);
    if (!candidate) continue;
    const bool listed = std::any_of(out.begin(), out.end(), [&](const ArpEntry& e) {
      return std::find(e.lanes.begin(), e.lanes.end(), lane) != e.lanes.end();
    });
    auto a = arpeggio(lane);
    if (listed || !a) continue;
    // All lanes of an entry share content and name, so the front one can stand for the rest.
    auto match = std::find_if(out.begin(), out.end(), [&](const ArpEntry& e) {
      return arpeggio(e.lanes.front()) == a && lanes[e.lanes.front()].name == lanes[x].name;
    });
    if (match != out.end()) {
      match->lanes.push_back(lane);
      // Sorting can change the front lane: {9, 4} joined by 6 becomes {4, 6, 9}. The final sort of
      // the list relies on these fronts.
      std::sort(match->lanes.begin(), match->lanes.end());
    } else {
      out.push_back(ArpEntry{{lane}, {}});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ArpEntry& a, const ArpEntry& b) { return a.lanes.front() < b.lanes.front(); });
  return out;
}

// Returns the lowest lane that already plays the chord, or appends one. The search also covers
// unnamed kind 5 lanes that arpeggios() leaves out, so repeated calls reuse a lane made earlier.
std::optional<uint16_t> Song::arpeggio_for_chord(const std::vector<uint8_t>& steps, uint8_t speed) {
  std::set<uint16_t> searched;
  for (const ArpEntry& e : arpeggios()) searched.insert(e.lanes.begin(), e.lanes.end());
  for (std::size_t x = 1; x < lanes.size(); ++x)
    if (lanes[x].kind == 5) searched.insert(static_cast<uint16_t>(x));
  for (uint16_t x : searched) {
    // An ARP command names its lane in one byte, so a lane from 256 up could not be played by it.
    if (x >= 256 || x >= lanes.size() || !is_table(lanes[x])) continue;
    const Lane& l = lanes[x];
    // Only a lane that repeats from its own start matches, since any other would leave part of the
    // chord out of the repeat.
    if (l.end >= l.data.size() || l.start > l.end || l.repeat > l.end || l.repeat != l.start) continue;
    if ((l.speed >> 4) != speed) continue;
    if (std::equal(l.data.begin() + l.start, l.data.begin() + l.end + 1, steps.begin(), steps.end()))
      return x;
  }
  // With no steps, size() - 1 would wrap around; with 256 lanes, the new index would not fit in a
  // byte.
  if (steps.empty() || lanes.size() >= 256) return std::nullopt;
  Lane l;
  l.data = steps;
  l.end = static_cast<uint8_t>(steps.size() - 1);
  l.speed = static_cast<uint8_t>(speed << 4);
  l.len = static_cast<uint8_t>(steps.size());
  l.kind = 5;
  lanes.push_back(std::move(l));
  return static_cast<uint16_t>(lanes.size() - 1);
}

// Counts commands, not distinct lanes: one lane played by a cell and an automation event gives 2.
std::size_t Song::arp_uses(const std::vector<uint16_t>& ls) const {
  std::size_t n = 0;
  each_command(*this, [&](uint8_t kind, uint8_t p1, uint8_t) {
    if (kind == CMD_ARP && p1 != 0 && std::find(ls.begin(), ls.end(), p1) != ls.end()) ++n;
  });
  return n;
}

// Only ARP commands block deletion; instruments that use the lanes are not looked at.
morvane::Result<void> Song::arpeggio_deletable(const std::vector<uint16_t>& ls) const {
  if (const std::size_t n = arp_uses(ls); n > 0)
    return morvane::fail(std::to_string(n) +
                         " ARP command(s) in the song play this arpeggio; take them out to delete it");
  return {};
}

std::optional<Song::WaveProgram> Song::wave_program(uint16_t x) const {
  if (x >= lanes.size() || !is_table(lanes[x])) return std::nullopt;
  const Lane& l = lanes[x];
  if (!(l.start <= l.repeat && l.repeat <= l.end && l.end < l.data.size())) return std::nullopt;
  // When the repeat point lies after start, the first step is left out, so lanes that differ only
  // there share a program. When repeat equals start, that step comes round again and must stay in.
  const std::size_t first = l.repeat != l.start ? l.start + 1u : l.start;
  WaveProgram w;
  w.steps.assign(l.data.begin() + static_cast<std::ptrdiff_t>(first), l.data.begin() + l.end + 1);
  if (l.fixed.size() == l.data.size())
    w.fixed.assign(l.fixed.begin() + static_cast<std::ptrdiff_t>(first), l.fixed.begin() + l.end + 1);
  // Both positions count from start, not from the first copied step. With start 0, repeat 1 and
  // end 2, steps holds two values while repeat stays 1 and end 2.
  w.repeat = l.repeat - l.start;
  w.end = l.end - l.start;
  w.speed = l.speed;
  return w;
}

// Unlike arpeggios(), this lists only lanes that an instrument in use reaches through slot 1.
std::vector<Song::ArpEntry> Song::wave_programs() const {
  return group_instruments<WaveProgram>(*this, 1, [&](uint16_t x) { return wave_program(x); });
}
