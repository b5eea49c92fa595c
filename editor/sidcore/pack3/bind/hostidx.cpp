/*
 * Turns a packed tune's byte streams into tables from which a voice's state at a given tick can be
 * looked up. build decodes the sequences first, since an orderlist entry lasts as long as its
 * sequence, then lays the entries of the three orderlists end to end in ticks and resolves their
 * loops. position answers from that index without going back to the bytes. Apart from that path,
 * shorten_transposes and drop_loop_operands rewrite orderlists in place into tighter forms, which
 * list_entry reads back once the matching fields of Packed are set.
 */
#include "sidcore/pack3/bind/hostidx.h"

#include <string>

namespace hostidx {
namespace {

// Offsets wrap at 256, so a long stream with no zero between events could be decoded round and
// round; this bound ends it.
constexpr uint32_t kMaxEvents = 256;

}  // namespace

// i must be the start of an entry, as an operand would be read as an entry of its own. Nothing
// comes back past the end of the list or when a two-byte entry lacks its operand. Callers reach
// the following entry by adding the size.
std::optional<ListEntry> list_entry(const pack3::Packed& packed, const pack3::Bytes& list, std::size_t i) {
  if (i >= list.size()) return std::nullopt;
  const uint8_t b = list[i];
  const auto& form = packed.ol_short;
  if (b < (form ? form->first : 0xFE)) return ListEntry{ListEntry::kSequence, b, 1};
  // The subtraction wraps at 256: with a first transpose byte of $20 and a bias of $22, byte $2e
  // gives transpose $0c and byte $20 gives $fe.
  if (form && b != 0xFF) return ListEntry{ListEntry::kTranspose, uint8_t(b - form->second), 1};
  // This has to come before the operand check below, which would refuse a one-byte jump that ends
  // its list.
  if (b == 0xFF && packed.ol_loop0) return ListEntry{ListEntry::kJump, 0, 1};
  if (i + 1 >= list.size()) return std::nullopt;
  return ListEntry{b == 0xFF ? ListEntry::kJump : ListEntry::kTranspose, list[i + 1], 2};
}

// Folds the $fe nn pairs into single bytes, nn plus one bias shared by all three lists, and
// returns (sequences, bias) as list_entry expects it in ol_short. New lists are built aside, so a
// list keeps its pair form until its own jumps have resolved. Sequence numbers are copied as they
// are and must lie below `sequences`, or they would read back as transposes.
std::optional<std::pair<uint8_t, uint8_t>> shorten_transposes(std::array<pack3::Bytes, 3>& lists,
                                                              std::size_t sequences) {
  // Transposes get the byte values from `sequences` to $fd, so at least one value has to be left
  // there.
  if (sequences == 0 || sequences > 0xFD) return std::nullopt;
  std::array<bool, 256> used{};
  bool any = false;
  for (const pack3::Bytes& list : lists)
    for (std::size_t i = 0; i < list.size(); i += list[i] >= 0xFE ? 2 : 1)
      if (list[i] == 0xFE && i + 1 < list.size()) used[list[i + 1]] = any = true;
  if (!any) return std::nullopt;
  // The lowest bias that puts all used transposes in range wins. With $20 sequences and transposes
  // $00, $0c and $fe, bias $21 would send $fe to $1f, a sequence number; $22 gives $22, $2e and
  // $20.
  for (unsigned bias = 0; bias < 256; ++bias) {
    bool fits = true;
    for (unsigned t = 0; t < 256 && fits; ++t) {
      const unsigned b = (t + bias) & 0xFF;
      fits = !used[t] || (b >= sequences && b <= 0xFD);
    }
    if (!fits) continue;
    std::array<pack3::Bytes, 3> out;
    for (std::size_t v = 0; v < 3; ++v) {
      const pack3::Bytes& list = lists[v];
      std::vector<int> at(list.size() + 1, -1);  // a pair-form position -> its entry's new one
      std::vector<std::size_t> jumps;  // the jumps' operands in `out`
      for (std::size_t i = 0; i < list.size();) {
        at[i] = static_cast<int>(out[v].size());
        const uint8_t b = list[i];
        if (b < 0xFE) {
          out[v].push_back(b);
          ++i;
          continue;
        }
        if (i + 1 >= list.size()) return std::nullopt;
        if (b == 0xFE) {
          out[v].push_back(static_cast<uint8_t>(list[i + 1] + bias));
        } else {
          jumps.push_back(out[v].size() + 1);
          out[v].push_back(0xFF);
          out[v].push_back(list[i + 1]);
        }
        i += 2;
      }
      // Jump operands are offsets into the old list, and the map is complete only after the walk.
      // In $fe 03 05 $ff 02 the entry at 2 moves to 1, so the operand becomes 1. Entries never
      // move to a higher offset, so the result still fits a byte.
      for (std::size_t j : jumps) {
        const uint8_t target = out[v][j];
        if (target >= at.size() || at[target] < 0) return std::nullopt;  // not an entry's start
        out[v][j] = static_cast<uint8_t>(at[target]);
      }
    }
    lists = std::move(out);
    return std::pair<uint8_t, uint8_t>{static_cast<uint8_t>(sequences), static_cast<uint8_t>(bias)};
  }
  return std::nullopt;
}

// Strips the jump's operand where all three lists end in a two-byte jump to offset 0. The lists
// are all checked before the first is cut, so false means nothing changed. Afterwards they read
// correctly only with ol_loop0 set.
bool drop_loop_operands(std::array<pack3::Bytes, 3>& lists,
                        const std::optional<std::pair<uint8_t, uint8_t>>& ol_short) {
  pack3::Packed form;
  form.ol_short = ol_short;
  for (const pack3::Bytes& list : lists) {
    std::size_t i = 0;
    std::optional<ListEntry> e;
    while ((e = list_entry(form, list, i)) && e->kind != ListEntry::kJump) i += e->size;
    if (!e || e->value != 0 || e->size != 2 || i + 2 != list.size()) return false;
  }
  for (pack3::Bytes& list : lists) list.pop_back();
  return true;
}

// Expands a stream into one record per tick. Instrument, duration and glide byte stick from event
// to event, while commands, tie, glide flag and note delay start afresh with each event's record.
// No instrument is assumed at the start: ticks before the first one set have has_instr 0, and the
// orderlist supplies theirs.
morvane::Result<std::vector<SeqTick>> decode_sequence(const std::vector<uint8_t>& stream) {
  std::vector<SeqTick> out;
  // (a tick an event byte or two, most often: the room made once, not grown tick by tick)
  out.reserve(2 * stream.size());
  // The player's sequence pointer is a byte: offsets wrap at 256 as its own do.
  uint8_t at = 0;
  auto ran_off = [&](unsigned offset) {
    return morvane::fail("stream ran off its end at " + std::to_string(offset));
  };
  bool has_instr = false;
  uint8_t instr = 0;
  uint8_t duration = 0;
  bool have_duration = false;
  uint8_t glide_byte = 0;
  for (uint32_t event = 1;; ++event) {
    if (at >= stream.size()) return ran_off(at);
    const uint8_t start = at;
    // Only the first event can meet the terminator here, giving an empty sequence; later ones are
    // caught by the look-ahead after the note.
    if (stream[at] == 0) return out;
    SeqTick t;
    // Up to two command slots: $c0-$ff names row (b & $3f) + 1, $bf nn names row nn.
    auto slot = [&](uint8_t& cmd) -> morvane::Result<bool> {
      if (at >= stream.size()) return ran_off(at);
      const uint8_t b = stream[at];
      if (b >= 0xC0) {
        cmd = uint8_t((b & 0x3F) + 1);
        ++at;
        return true;
      }
      if (b == 0xBF) {
        const uint8_t next = uint8_t(at + 1);
        if (next >= stream.size()) return ran_off(next);
        cmd = stream[next];
        at = uint8_t(at + 2);
        return true;
      }
      return false;
    };
    auto first = slot(t.cmd1);
    if (!first) return morvane::fail(first.error());
    if (*first) {
      auto second = slot(t.cmd2);
      if (!second) return morvane::fail(second.error());
    }
    // Prefixes and the duration, any number, in any order, as the player's fetch reads them:
    // the first byte below $80 is the event's note.
    for (;;) {
      if (at >= stream.size()) return ran_off(at);
      const uint8_t b = stream[at];
      // $80 to $8f last 1 to 16 ticks, and $90 to $9f the same with a tie: $93 is 4 ticks, tied.
      if (b >= 0x80 && b <= 0x9F) {
        duration = uint8_t((b & 0x0F) + 1);
        t.tie = b >= 0x90 ? 1 : 0;
        have_duration = true;
        ++at;
        continue;
      }
      if (b >= 0xA0 && b <= 0xAF) {
        instr = uint8_t(b & 0x0F), has_instr = true, t.sets_instr = 1;
        ++at;
        continue;
      }
      if (b < 0xB0 || b > 0xB8) break;
      // These three carry no operand. $b1 zeroes the sticky glide byte, while $b8 glides with the
      // one already held.
      if (b == 0xB1 || b == 0xB4 || b == 0xB8) {
        if (b != 0xB4) t.glide = 1;
        if (b == 0xB1) glide_byte = 0;
        ++at;
        continue;
      }
      // The other prefixes take an operand, which is stepped over even when nothing is kept from
      // it, as for $b3.
      const uint8_t next = uint8_t(at + 1);
      if (next >= stream.size()) return ran_off(next);
      const uint8_t arg = stream[next];
      if (b == 0xB0) instr = arg, has_instr = true, t.sets_instr = 1;
      if (b == 0xB2 || b == 0xB5 || b == 0xB6) t.glide = 1, glide_byte = arg;
      if (b == 0xB7) t.note_delay = arg;
      at = uint8_t(at + 2);
    }
    if (!have_duration)
      return morvane::fail("the event at " + std::to_string(start) +
                           " inherits a duration no earlier event set");
    if (at >= stream.size()) return ran_off(at);
    t.note = stream[at];
    ++at;
    if (at >= stream.size()) return ran_off(at);
    t.has_instr = has_instr ? 1 : 0;
    t.instr = instr;
    t.duration = duration;
    t.glide_byte = glide_byte;
    t.event_at = start;
    const bool last = stream[at] == 0;
    t.next_event = last ? 0 : at;
    // The event's ticks differ only in ticks_left, which runs down to 0: a duration of 4 gives 3,
    // 2, 1, 0.
    for (uint8_t k = 0; k < duration; ++k) {
      t.ticks_left = uint8_t(duration - 1 - k);
      out.push_back(t);
    }
    if (last) return out;
    if (event >= kMaxEvents) return morvane::fail("stream did not terminate within 256 events");
  }
}

// Gives, per entry, (1, instrument) for what its sequence leaves set at its end, or (0, 0) if it
// sets none, so that whatever was carried in passes through.
std::vector<std::pair<uint8_t, uint8_t>> entry_instruments(
    const std::vector<OrderEntry>& entries, const std::vector<std::vector<SeqTick>>& sequences) {
  std::vector<std::pair<uint8_t, uint8_t>> out;
  for (const OrderEntry& e : entries) {
    std::pair<uint8_t, uint8_t> v{0, 0};
    if (e.seq < sequences.size())
      for (auto it = sequences[e.seq].rbegin(); it != sequences[e.seq].rend(); ++it)
        if (it->has_instr) {
          v = {1, it->instr};
          break;
        }
    out.push_back(v);
  }
  return out;
}

// Fails on the first sequence that does not decode, an orderlist that names a missing sequence or
// is cut short, or a loop whose carried instrument would change what is heard.
morvane::Result<HostIndex> build(const pack3::Packed& packed) {
  HostIndex index;
  index.sequences.reserve(packed.sequences.size());
  for (std::size_t s = 0; s < packed.sequences.size(); ++s) {
    auto d = decode_sequence(packed.sequences[s]);
    if (!d) return morvane::fail("sequence " + std::to_string(s) + ": " + d.error());
    index.sequences.push_back(std::move(*d));
  }
  const std::size_t nseq = index.sequences.size();
  for (std::size_t v = 0; v < 3; ++v) {
    const pack3::Bytes& list = packed.orderlists[v];
    auto& entries = index.voices[v];
    uint32_t sum = 0;
    uint8_t transpose = 0;
    // Offsets are bytes to the player; a list past 255 bytes is walked no further.
    const std::size_t n = std::min<std::size_t>(list.size(), 256);
    for (std::size_t i = 0; i < n;) {
      if (list[i] == 0xFF) break;  // the jump, in either form
      const auto entry = list_entry(packed, list, i);
      if (!entry) return morvane::fail("orderlist ends inside a $fe pair");
      if (entry->kind == ListEntry::kTranspose) {
        transpose = entry->value;
        i += entry->size;
        continue;
      }
      const uint8_t b = entry->value;
      if (b >= nseq)
        return morvane::fail("voice " + std::to_string(v + 1) + ": orderlist names sequence " +
                             std::to_string(b) + ", of " + std::to_string(nseq));
      OrderEntry e;
      e.tick = sum;
      e.ticks = uint32_t(index.sequences[b].size());
      e.at = uint8_t(i);
      e.orderlist = uint8_t(i + 1);
      e.seq = b;
      e.transpose = transpose;
      entries.push_back(e);
      sum += e.ticks;  // at most 256 x 256 x 16 ticks: no wrap
      ++i;
    }
    index.pass_ticks[v] = sum;
    std::size_t loop = 0;
    // The jump is looked up from the list's end. Without one, or with a target beyond the last
    // entry, the loop goes back to the first entry.
    for (std::size_t i = list.size(); i-- > 0;) {
      if (list[i] != 0xFF) continue;
      const auto jump = list_entry(packed, list, i);
      if (jump && !entries.empty()) {
        // A target may sit on a transpose, which has no entry of its own, so the first entry at or
        // after it is taken: in $fe 02 05 $ff 00 the target 0 finds the entry at 2.
        for (std::size_t j = 0; j < entries.size(); ++j)
          if (entries[j].at >= jump->value) {
            loop = j;
            break;
          }
      }
      break;
    }
    if (entries.empty()) continue;
    index.loop_tick[v] = entries[loop].tick;
    // The last entry is followed by the loop entry: with three entries and loop 1, the order runs
    // 0, 1, 2, 1.
    for (std::size_t j = 0; j < entries.size(); ++j) {
      const OrderEntry& next = entries[j + 1 < entries.size() ? j + 1 : loop];
      entries[j].next_orderlist = next.orderlist;
      entries[j].next_seq = next.seq;
      entries[j].next_transpose = next.transpose;
    }
    const auto sets = entry_instruments(entries, index.sequences);
    // First pass: instrument 0 is carried in until some entry sets another.
    uint8_t carried = 0;
    for (std::size_t j = 0; j < entries.size(); ++j) {
      entries[j].instr_in = entries[j].instr_in_loop = carried;
      if (sets[j].first) carried = sets[j].second;
    }
    // A carried-in instrument is heard only by an entry that plays a note before its sequence
    // sets an instrument of its own: rests, gate offs and holds before that play nothing with
    // it, so a loop whose entries play their notes with their own instruments settles whatever
    // is carried round it.
    auto hears_carried = [&](const OrderEntry& e) {
      if (e.seq >= index.sequences.size()) return true;
      for (const SeqTick& t : index.sequences[e.seq]) {
        if (t.has_instr) return false;
        if (t.note < 0x7E) return true;
      }
      return false;
    };
    bool changed = false;
    // One further round is enough. A loop that sets an instrument ends on the same one each time,
    // and a loop that sets none hands on what it received.
    for (std::size_t j = loop; j < entries.size(); ++j) {
      if (entries[j].instr_in_loop != carried && hears_carried(entries[j])) changed = true;
      entries[j].instr_in_loop = carried;
      if (sets[j].first) carried = sets[j].second;
    }
    if (changed)
      return morvane::fail("voice " + std::to_string(v + 1) +
                           ": the sticky instrument does not settle round the loop");
  }
  return index;
}

// Finds what a voice plays at a tick counted from the start, for any number of loops. Nothing
// comes back for a voice out of range or with no entries.
std::optional<Position> position(const HostIndex& index, std::size_t voice, uint64_t tick) {
  if (voice >= 3) return std::nullopt;
  const auto& entries = index.voices[voice];
  if (entries.empty()) return std::nullopt;
  const uint64_t pass = index.pass_ticks[voice], loop = index.loop_tick[voice];
  uint64_t p = tick;
  bool looping = false;
  if (tick >= pass) {
    // A loop of zero ticks would make the remainder below divide by zero.
    if (loop >= pass) return std::nullopt;
    // With a pass of 96 ticks and the loop at 32, tick 100 becomes 32 + 68 % 64 = 36.
    p = loop + (tick - loop) % (pass - loop);
    looping = true;
  }
  std::size_t j = 0;
  // Taking the last entry that has started skips empty sequences, which share their start tick
  // with the entry after them.
  for (std::size_t k = 0; k < entries.size(); ++k)
    if (entries[k].tick <= p) j = k;
  const OrderEntry& e = entries[j];
  if (e.seq >= index.sequences.size()) return std::nullopt;
  const auto& seq = index.sequences[e.seq];
  const uint64_t at = p - e.tick;
  if (at >= seq.size()) return std::nullopt;
  Position pos;
  pos.entry = j;
  // This points into the index, which must outlive the Position and keep its sequences unchanged.
  pos.record = &seq[at];
  pos.looping = looping;
  pos.instrument = pos.record->has_instr ? pos.record->instr
                                          : (looping ? e.instr_in_loop : e.instr_in);
  return pos;
}

}  // namespace hostidx
