/*
 * Reads a GoatTracker song from a byte buffer into a GtSong for one subtune, or returns the text
 * of the first failure. One Cursor passes through the orderlists, instruments, tables, patterns
 * and extension blocks in file order, each reader starting where the last one stopped. The chosen
 * orderlists are then expanded into entries per voice, from which the wraps, the loop point and
 * the patterns in use follow. Older versions are converted and tempos gathered last, when the
 * tables, the multiplier and the used patterns are known.
 */
#include "sidcore/import/goattracker/gt_song.h"
#include "sidcore/import/goattracker/gt_routines.h"

#include <algorithm>
#include <set>

#include "sidcore/files/json_words.h"

namespace import::gt {
namespace {

using morvane::fail;
using morvane::Result;

constexpr const char* kCut = "unexpected end of file";

// A read position over the buffer; a read that does not fit fails without moving.
struct Cursor {
  Bytes b;
  std::size_t pos = 0;
  Result<uint8_t> u8() {
    if (pos >= b.size()) return fail(kCut);
    return b[pos++];
  }
  // The span returned is a view into the buffer, not a copy, so it lives no longer than the buffer
  // does.
  Result<Bytes> bytes(std::size_t n) {
    // Compares n with the room left instead of adding it to pos, so a large n cannot overflow; the
    // min keeps the unsigned subtraction from wrapping. Asking for 0 bytes at the very end
    // succeeds.
    if (n > b.size() - std::min(pos, b.size())) return fail(kCut);
    Bytes out = b.subspan(pos, n);
    pos += n;
    return out;
  }
  // Little-endian: the bytes 03 00 00 00 give 3.
  Result<uint32_t> u32() {
    auto r = bytes(4);
    if (!r) return fail(r.error());
    const Bytes v = *r;
    return uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
  }
};

// Does not check cp; the callers here pass U+FFFD or a single byte's value. 0xE9 takes the
// two-byte form and comes out as C3 A9.
void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | (cp >> 12 & 0x3F));
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// The length of a valid UTF-8 sequence at i, or 0 when none starts there.
std::size_t utf8_len(Bytes b, std::size_t i) {
  const uint8_t c = b[i];
  if (c < 0x80) return 1;
  // C0 and C1 could only start overlong forms, F5 and up would pass U+10FFFF, and 80 to BF are
  // continuation bytes, so none of them starts a sequence.
  std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > b.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b[i + k] & 0xC0) != 0x80) return 0;
  // Four lead bytes narrow the second byte further: E0 and F0 to shut out overlong forms, ED to
  // shut out surrogates, F4 to stay within U+10FFFF. Reading b[i + 1] is in range because n is at
  // least 2 here.
  const uint8_t d = b[i + 1];
  if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) ||
      (c == 0xF4 && d > 0x8F))
    return 0;
  return n;
}

// Bytes as UTF-8 with each invalid byte replaced by U+FFFD.
std::string lossy_utf8(Bytes b) {
  std::string out;
  for (std::size_t i = 0; i < b.size();) {
    const std::size_t n = utf8_len(b, i);
    if (n == 0) {
      put_utf8(out, 0xFFFD);
      // Moves on by one byte only, so a sequence cut short gives one U+FFFD for each of its bytes:
      // E2 82 at the end gives two.
      ++i;
      continue;
    }
    out.append(reinterpret_cast<const char*>(b.data() + i), n);
    i += n;
  }
  return out;
}

std::string signed_text(int v) {
  std::string out = v < 0 ? "" : "+";
  out += std::to_string(v);
  return out;
}

Result<void> check_ident(Bytes b) {
  if (b.size() < 4) return fail(kCut);
  // The raw bytes are what is compared; the lossy form serves the messages, which must be valid
  // text.
  const std::string id(b.begin(), b.begin() + 4);
  const std::string shown = lossy_utf8(b.first(4));
  if (id == "GTS2" || id == "GTS!")
    return fail(shown +
                " is a GoatTracker 1/2 song -- only the 4-table GTS3/GTS4/GTS5 shape is supported "
                "(its speedtable is synthesised on load)");
  if (id != "GTS3" && id != "GTS4" && id != "GTS5")
    return fail("not a GoatTracker song (ident " + json::quoted_text(shown) + ")");
  return {};
}

Result<void> read_instruments(Cursor& c, GtSong& s) {
  auto n = c.u8();
  if (!n) return fail(n.error());
  // Entry 0 is the empty instrument, so the file's 1-based instrument numbers index the vector
  // directly; read_extensions subtracts it again.
  s.instruments.assign(1, GtInstrument{});
  for (unsigned i = 0; i < *n; ++i) {
    auto body = c.bytes(25);
    if (!body) return fail(body.error());
    const Bytes p = *body;
    // A record is nine parameter bytes and then a 16-byte name. The braces fill GtInstrument by
    // position, so its members must stay in the order of p[0] to p[8].
    s.instruments.push_back(GtInstrument{text_field(p.subspan(9, 16)), p[0], p[1], p[2], p[3],
                                         p[4], p[5], p[6], p[7], p[8]});
  }
  return {};
}

// Each table is a length byte, the whole left column, then the whole right column, so both columns
// have the same length.
Result<void> read_tables(Cursor& c, GtSong& s) {
  for (std::size_t t = 0; t < 4; ++t) {
    auto n = c.u8();
    if (!n) return fail(n.error());
    auto left = c.bytes(*n);
    if (!left) return fail(left.error());
    auto right = c.bytes(*n);
    if (!right) return fail(right.error());
    s.table_left[t].assign(left->begin(), left->end());
    s.table_right[t].assign(right->begin(), right->end());
  }
  return {};
}

Result<void> read_patterns(Cursor& c, GtSong& s) {
  auto n = c.u8();
  if (!n) return fail(n.error());
  for (unsigned i = 0; i < *n; ++i) {
    auto rows = c.u8();
    if (!rows) return fail(rows.error());
    auto body = c.bytes(std::size_t(*rows) * 4);
    if (!body) return fail(body.error());
    s.patterns.emplace_back(body->begin(), body->end());
  }
  return {};
}

Result<void> read_extensions(Cursor& c, GtSong& s) {
  // Relies on read_instruments having run: with an empty vector the subtraction would wrap.
  const std::size_t n_instr = s.instruments.size() - 1;
  while (c.pos < c.b.size()) {
    const std::size_t at = c.pos;
    const uint8_t tag = c.b[c.pos++];
    if (tag == 0x1F) {
      auto five = c.bytes(5);
      if (!five) return fail(five.error());
      static const char* names[5] = {"finevib", "optpulse", "optrt", "ntsc", "sidmodel"};
      std::array<uint32_t, 3> words{};
      for (auto& w : words) {
        auto v = c.u32();
        if (!v) return fail(v.error());
        w = *v;
      }
      auto stereo = c.u8();
      if (!stereo) return fail(stereo.error());
      for (int k = 0; k < 5; ++k) s.extras[names[k]] = (*five)[k];
      s.extras["adparam"] = words[0];
      s.extras["multiplier"] = words[1];
      s.extras["maxsidchn"] = words[2];
      s.extras["stereo"] = *stereo;
    } else if (tag == 0x9A || tag == 0x9B) {
      // These blocks are stepped over and their content is not kept: one byte per instrument for
      // 0x9A, a single byte for 0x9B.
      auto body = c.bytes(tag == 0x9A ? n_instr : 1);
      if (!body) return fail(body.error());
    } else {
      // An unknown tag has no known length, so reading stops without failing. The tag itself
      // counts as trailing, and the cursor goes back to it so that parse_gt_song can tell that the
      // end was not reached.
      s.trailing_bytes = c.b.size() - at;
      c.pos = at;
      return {};
    }
  }
  return {};
}

// Turns the restart, a byte position in the list, into an entry index. An entry has one fixed
// transpose, so the jump works only if the voice arrives with the transpose of the first pass. For
// 05 F2 06 FF 00 the end leaves +2 but entry 0 has +0, so a problem is returned.
GtWrap wrap_of(const std::vector<uint8_t>& list, const GtExpanded& x) {
  const std::size_t q = x.terminated ? x.restart : 0;
  auto it = x.positions.find(q);
  // A transpose or repeat byte with no pattern after it maps to one past the last entry, hence the
  // second test.
  if (it == x.positions.end() || it->second >= x.entries.size()) return GtWrap{{}, "past the end"};
  // A restart on a transpose byte sets the transpose afresh, so what the end left does not matter.
  if (q < list.size() && list[q] >= 0xE0 && list[q] <= 0xFE) return GtWrap{it->second, {}};
  const int first = x.entries[it->second].transpose;
  if (first == x.end_transpose) return GtWrap{it->second, {}};
  return GtWrap{{}, "transpose " + signed_text(x.end_transpose) + " at the wrap, " +
                        signed_text(first) + " on the first pass"};
}

void analyse_tempo(GtSong& s) {
  const uint32_t base6 = 6u * s.multiplier;
  // Starting with the base tempo keeps the list from being empty, which the dereferences of lo and
  // hi below need.
  s.tempos = {base6};
  const auto& sl = s.table_left[SPEED];
  const auto& sr = s.table_right[SPEED];
  for (uint8_t p : s.used_patterns)
    for (const auto& row : pattern_rows(s, p)) {
      const uint8_t cmd = row[2], par = row[3];
      // par is a 1-based speed-table row; 0 and rows past the table's end are skipped.
      if (cmd == 0x0E && par != 0 && std::size_t(par - 1) < sl.size()) {
        const uint8_t l = sl[par - 1], r = sr[par - 1];
        // Packed raw, left in the low byte and right in the high byte, while the tempos list takes
        // 0 and 1 as 1.
        s.funk_tempos.push_back(uint16_t(l | r << 8));
        s.tempos.push_back(l < 2 ? 1 : l);
        s.tempos.push_back(r < 2 ? 1 : r);
      } else if (cmd == 0x0F && par >= 3 && par <= 127) {
        s.tempos.push_back(par);
      }
    }
  const auto [lo, hi] = std::minmax_element(s.tempos.begin(), s.tempos.end());
  // A spread under 8 lets every tempo be written as 0 to 7 above the lowest. With base 6 and a
  // funk row of 9 and 5, speed is 5 and swing is 0x1001: one value, 1 above the base.
  if (!s.funk_tempos.empty() && *hi - *lo < 8) {
    s.speed = *lo;
    const uint64_t v[1] = {base6};
    s.swing = swing_code(v, *lo).value_or(0);
    s.swing_fits = true;
  } else {
    s.speed = base6;
    s.swing = 0;
    s.swing_fits = false;
  }
}

// Orderlists of the whole file: S subtunes of K lists.
Result<std::vector<std::vector<uint8_t>>> read_orderlists(Cursor& c, std::size_t count) {
  std::vector<std::vector<uint8_t>> lists;
  for (std::size_t i = 0; i < count; ++i) {
    auto len = c.u8();
    if (!len) return fail(len.error());
    // The length byte leaves out the list's last byte, so 00 FF 00 is stored with length 2. Lists
    // of other subtunes are read too, since the instruments come after all of them.
    auto body = c.bytes(std::size_t(*len) + 1);
    if (!body) return fail(body.error());
    lists.emplace_back(body->begin(), body->end());
  }
  return lists;
}

void convert_old_version(GtSong& s) {
  const char v = s.ident[3];
  // check_ident has limited the digit to 3, 4 or 5, so version 3 gets both conversions and version
  // 4 only the second. Run this once per song: a second pass would double the pulse speeds again.
  if (v < '4') double_pulse_speeds(s.table_left[PULSE], s.table_right[PULSE]);
  if (v < '5')
    for (std::size_t i = 1; i < s.instruments.size(); ++i)
      move_gate_bits(s.instruments[i].gate_timer, s.instruments[i].first_wave);
}

Result<void> check_two_sid(GtSong& s, const std::array<GtExpanded, 6>& x, bool at_end) {
  if (s.orderlist_count != 6) return {};
  auto it = s.extras.find("maxsidchn");
  // Six lists are accepted only if the extension block gives maxsidchn 3 and nothing unknown
  // follows; the last three lists then count towards dropped_notes.
  if (it == s.extras.end() || it->second != 3 || !at_end) {
    const std::string v = it == s.extras.end() ? "absent" : std::to_string(it->second);
    return fail("6-channel (two-SID) song (maxsidchn " + v +
                "): Morvane is one SID of three voices, and picking three of six voices would be "
                "a different arrangement, not a lossy one");
  }
  for (std::size_t k = 3; k < 6; ++k)
    s.dropped_notes = count_note_rows(s.patterns, std::span(&x[k].entries, 1), s.dropped_notes);
  return {};
}

}  // namespace

std::string text_field(Bytes field) {
  std::string out;
  for (uint8_t b : field) {
    if (b == 0) break;  // the tracker's texts end at their first zero byte
    // Control characters (C0, DEL and C1) are dropped: the texts are shown and saved as text.
    if (b < 0x20 || (b >= 0x7F && b < 0xA0)) continue;
    put_utf8(out, b);
  }
  return out;
}

std::vector<std::array<uint8_t, 4>> pattern_rows(const GtSong& song, std::size_t pattern) {
  std::vector<std::array<uint8_t, 4>> rows;
  if (pattern >= song.patterns.size()) return rows;
  const auto& p = song.patterns[pattern];
  for (std::size_t i = 0; i + 4 <= p.size(); i += 4) {
    // The end row is left out, and so is whatever is stored after it.
    if (p[i] == 0xFF) break;
    rows.push_back({p[i], p[i + 1], p[i + 2], p[i + 3]});
  }
  return rows;
}

GtExpanded expand_orderlist(Bytes list) {
  GtExpanded x;
  int16_t t = 0;
  unsigned r = 0;
  std::size_t c = 0;
  std::size_t pos = 0;
  // Limits the walk to 4096 steps, where each repeat of a pattern is a step of its own.
  while (pos < list.size() && c <= 4095) {
    const uint8_t b = list[pos];
    if (b == 0xFF) {
      x.terminated = true;
      x.restart = pos + 1 < list.size() ? list[pos + 1] : 0;
      break;
    }
    ++c;
    if (b >= 0xE0) {
      // F0 is no transpose: E0 gives -16 and FE gives +14. It stays in force until the next such
      // byte.
      t = int16_t(b - 0xF0);
      x.positions.emplace(pos, x.entries.size());
      ++pos;
    } else if (b >= 0xD0) {
      r = b - 0xD0;
      x.positions.emplace(pos, x.entries.size());
      ++pos;
    } else {
      x.entries.push_back(GtOrderEntry{t, b});
      // pos stays on the pattern byte while repeats remain, so D2 05 gives three entries. The D2
      // maps to the first of them and the 05 to the last, as a restart on the 05 itself would play
      // it once.
      if (r > 0) {
        --r;
      } else {
        x.positions[pos] = x.entries.size() - 1;
        ++pos;
      }
    }
  }
  x.end_transpose = t;
  return x;
}

// Each difference takes three bits, the first value lowest, and the number of values is added from
// bit 12 up. 6 and 9 over base 5 give 1 + (4 << 3) + 0x2000 = 0x2021.
std::optional<uint32_t> swing_code(std::span<const uint64_t> values, uint64_t base) {
  uint64_t code = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] < base || values[i] - base > 7) return std::nullopt;
    code += (values[i] - base) << (3 * i);
  }
  return uint32_t(code + values.size() * 0x1000);
}

// Walks the bytes as if each subtune had six lists and returns false at the first that lacks the
// shape: a non-zero length, 0xFF as its second-last byte, a restart no greater than the length,
// and at least one byte after it. A count of 0 gives true, but parse_gt_song then fails on the
// subtune number.
bool six_orderlists(Bytes b, std::size_t pos) {
  if (pos >= b.size()) return false;
  const unsigned subtunes = b[pos];
  std::size_t p = pos + 1;
  for (unsigned s = 0; s < subtunes * 6u; ++s) {
    if (p >= b.size()) return false;
    const std::size_t len = b[p];
    if (len == 0 || p + len + 2 >= b.size()) return false;
    if (b[p + len] != 0xFF || b[p + len + 1] > len) return false;
    p += len + 2;
  }
  return true;
}

void double_pulse_speeds(std::vector<uint8_t>& left, std::vector<uint8_t>& right) {
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    // Rows with a left byte of 0x80 or more are not speed rows and keep their right byte.
    if (left[i] >= 0x80 || right[i] == 0) continue;
    const int r = int8_t(right[i]) * 2;
    // The speed is signed and saturates: 0xF0 (-16) becomes 0xE0 (-32), while 0x50 (80) stops at
    // 0x7F (127).
    right[i] = uint8_t(int8_t(std::clamp(r, -128, 127)));
  }
}

void move_gate_bits(uint8_t& gate_timer, uint8_t& first_wave) {
  // Must come before the mask below, which clears the bit 7 read here. Gate 0x02 with wave 0x89
  // becomes 0x82 and 0x09; with wave 0x00 the gate becomes 0x42.
  gate_timer = uint8_t(gate_timer | (first_wave & 0x80) | ((first_wave & 0x7F) == 0 ? 0x40 : 0));
  first_wave &= 0x7F;
}

Result<GtSong> parse_gt_song(Bytes bytes, uint64_t subtune, std::optional<uint32_t> multiplier) {
  if (auto ok = check_ident(bytes); !ok) return fail(ok.error());
  // The fixed header is 100 bytes, the ident and three 32-byte texts. The ident is checked first,
  // so a short file of another kind is reported as such.
  if (bytes.size() < 100) return fail(kCut);
  GtSong s;
  s.ident = lossy_utf8(bytes.first(4));
  s.title = text_field(bytes.subspan(4, 32));
  s.author = text_field(bytes.subspan(36, 32));
  s.copyright = text_field(bytes.subspan(68, 32));
  Cursor c{bytes, 100};
  s.orderlist_count = six_orderlists(bytes, 100) ? 6 : 3;
  auto count = c.u8();
  if (!count) return fail(count.error());
  s.subtune_count = *count;
  auto lists = read_orderlists(c, std::size_t(*count) * s.orderlist_count);
  if (!lists) return fail(lists.error());
  // Compared before the cast and the multiplication below, so a huge subtune number cannot wrap
  // into range.
  if (subtune >= *count)
    return fail("subtune " + std::to_string(subtune) + " requested, song has " +
                std::to_string(*count));
  const std::size_t first = std::size_t(subtune) * s.orderlist_count;
  s.orderlists.assign(lists->begin() + first, lists->begin() + first + s.orderlist_count);
  // The order is that of the file, and read_extensions also needs the instrument count.
  for (auto step : {read_instruments, read_tables, read_patterns, read_extensions})
    if (auto ok = step(c, s); !ok) return fail(ok.error());
  uint32_t m = multiplier ? *multiplier : s.extras.contains("multiplier") ? s.extras["multiplier"] : 1;
  // A multiplier of 0 counts as 1, which keeps the base tempo above 0.
  s.multiplier = m == 0 ? 1 : m;
  std::array<GtExpanded, 6> x;
  for (std::size_t k = 0; k < s.orderlist_count; ++k) x[k] = expand_orderlist(s.orderlists[k]);
  if (auto ok = check_two_sid(s, x, c.pos == bytes.size()); !ok) return fail(ok.error());
  std::set<uint8_t> used;
  for (std::size_t v = 0; v < 3; ++v) {
    s.voices[v] = x[v].entries;
    s.wraps[v] = wrap_of(s.orderlists[v], x[v]);
    for (const auto& e : x[v].entries) used.insert(e.pattern);
  }
  // The first test matters because three absent restarts would compare equal. If the voices do not
  // all restart at the same entry, loop_index stays 0.
  if (s.wraps[0].restart && s.wraps[0].restart == s.wraps[1].restart &&
      s.wraps[0].restart == s.wraps[2].restart)
    s.loop_index = *s.wraps[0].restart;
  s.used_patterns.assign(used.begin(), used.end());
  for (uint8_t p : s.used_patterns)
    if (p >= s.patterns.size())
      return fail("orderlist references pattern " + std::to_string(p) + ", song has " +
                  std::to_string(s.patterns.size()));
  convert_old_version(s);
  analyse_tempo(s);
  return s;
}

}  // namespace import::gt
