// Reading a SID-Wizard file. Every position comes from the file's own counts and sizes, so
// every read is checked against the buffer and a malformed file is refused with one line.
#include <algorithm>

#include "sidcore/import/swm.h"
#include "sidcore/tables/arp_chord.h"

namespace import::swm {
namespace {

using morvane::fail;
using morvane::Result;

// UTF-8 with invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::span<const uint8_t> in) {
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    const uint8_t c = in[i];
    // The lead byte decides the sequence length: $C3 >> 5 is 6, so two bytes. A length of 0 marks
    // a byte that can't start a sequence, such as a stray continuation byte.
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= in.size();
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((in[i + k] & 0xC0) != 0x80) ok = false;
      else cp = cp << 6 | (in[i + k] & 0x3F);
    }
    // Well-formed bits can still be invalid UTF-8: a value written longer than needed ($C0 $80
    // decodes to 0), one above $10FFFF, or a surrogate half.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (ok) {
      out.append(reinterpret_cast<const char*>(in.data() + i), len);
      i += len;
    } else {
      // A bad sequence costs one byte, not its full length, so a valid character right behind a
      // broken lead byte is still found. The output can be longer than the input, as one bad byte
      // becomes three.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string num(uint64_t n) { return std::to_string(n); }

// "1 subtune", "3 subtunes".
std::string counted(uint64_t n, const char* what) { return num(n) + " " + what + (n == 1 ? "" : "s"); }

// Orderlist `i` of the file, as a musician finds it: its voice, and which of the file's it is.
std::string orderlist_name(uint32_t i, uint32_t count) {
  // Order lists come in groups of three, one for each voice: index 4 is voice 2 and order list 5.
  return "the order list of voice " + num(i % 3 + 1) + " (order list " + num(i + 1) + " of " + num(count) +
         ")";
}

}  // namespace

// Transpose stays in force for all later entries, while a volume goes to the next pattern alone.
// The bytes $92 $A5 $01 $02 give pattern 1 with transpose 2 and volume 5, then pattern 2 with
// transpose 2 and no volume. Bytes from $B0 to $FD add no entry; parse counts the tempo bytes
// among them.
SwmOrderlist parse_orderlist(std::span<const uint8_t> b) {
  SwmOrderlist out;
  int16_t transpose = 0;
  std::optional<uint8_t> volume;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const uint8_t c = b[i];
    if (c <= 0x7F) {
      out.entries.push_back({transpose, c, volume});
      volume.reset();
    } else if (c <= 0x9F) {
      // $90 is the centre, so $8C means -4 and the range is -16 to 15.
      transpose = int16_t(c - 0x90);
    } else if (c <= 0xAF) {
      volume = uint8_t(c & 0x0F);
    } else if (c == 0xFE) {
      out.loop_to = 0;
      return out;
    } else if (c == 0xFF) {
      // The byte behind $FF is the loop target, kept as it stands in the file without a check
      // against the entries. A list cut off at the $FF loops to 0.
      out.loop_to = i + 1 < b.size() ? b[i + 1] : 0;
      return out;
    }
  }
  return out;
}

// Bit 7 of a column says that another column follows, and is masked off the stored value. A row
// takes 1 to 4 bytes, and one that the data cuts short keeps the columns it has.
std::vector<SwmRow> decode_pattern(std::span<const uint8_t> b) {
  std::vector<SwmRow> rows;
  std::size_t i = 0;
  while (i < b.size()) {
    const uint8_t n = b[i];
    // Packed empty rows: $70 stands for 2 rows and $77 for 9. This has to be tested before the
    // plain note below, which would otherwise take these bytes as well.
    if (n >= 0x70 && n <= 0x77) {
      rows.insert(rows.end(), std::size_t(n - 0x6E), SwmRow{});
      ++i;
    } else if (n < 0x80) {
      rows.push_back({n, {}, {}, {}});
      ++i;
    } else if (i + 1 >= b.size()) {
      rows.push_back({uint8_t(n & 0x7F), {}, {}, {}});
      ++i;
    } else if (b[i + 1] < 0x80) {
      rows.push_back({uint8_t(n & 0x7F), b[i + 1], {}, {}});
      i += 2;
    } else if (i + 2 >= b.size()) {
      rows.push_back({uint8_t(n & 0x7F), uint8_t(b[i + 1] & 0x7F), {}, {}});
      i += 2;
    } else if (b[i + 2] >= 0x20) {
      // From $20 up the effect byte stands alone; below $20 a parameter byte follows it.
      rows.push_back({uint8_t(n & 0x7F), uint8_t(b[i + 1] & 0x7F), b[i + 2], {}});
      i += 3;
    } else {
      std::optional<uint8_t> p;
      if (i + 3 < b.size()) p = b[i + 3];
      rows.push_back({uint8_t(n & 0x7F), uint8_t(b[i + 1] & 0x7F), b[i + 2], p});
      // Steps by 4 even when the parameter is missing. The index then passes the end, which simply
      // ends the loop.
      i += 4;
    }
  }
  return rows;
}

// The result has one or two values and is not empty, which parse relies on when it takes the
// smallest value of the song's program.
std::vector<uint8_t> tempo_pair_program(uint8_t a, uint8_t b) {
  if (a & 0x80) return {uint8_t(a & 0x7F)};
  return {a, uint8_t(b & 0x7F)};
}

// Returns nullopt for an effect that sets no tempo, and an empty program when effect $12 names one
// past the end of the table. Callers have to tell the two apart; parse drops both.
std::optional<std::vector<uint8_t>> tempo_from_effect(uint8_t effect, uint8_t p, std::span<const uint8_t> table) {
  if (effect == 0x10) return std::vector<uint8_t>{uint8_t(p & 0x7F)};
  if (effect == 0x11) return std::vector<uint8_t>{uint8_t(p >> 4), uint8_t(p & 0x0F)};
  if (effect != 0x12) return std::nullopt;
  // Programs in the table are numbered from 1, and 0 is read as 1. In the table $06 $84 $85,
  // program 2 is found by skipping past the first byte with bit 7 set, which leaves $85, so the
  // result is the single tempo 5.
  const uint32_t k = p <= 1 ? 1 : p;
  std::size_t at = 0;
  for (uint32_t seen = 0; seen + 1 < k && at < table.size(); ++at)
    if (table[at] & 0x80) ++seen;
  std::vector<uint8_t> out;
  for (; at < table.size(); ++at) {
    out.push_back(uint8_t(table[at] & 0x7F));
    if (table[at] & 0x80) break;
  }
  return out;
}

// Reads the file from both ends. The tempos, tables and instruments are taken backward from the
// end, the order lists and patterns forward from the header, and the two walks must meet at the
// same offset. Order lists and patterns of all subtunes are read, but just the requested one is
// checked for pattern numbers and searched for tempos.
Result<SwmFile> parse(std::span<const uint8_t> b, uint64_t subtune) {
  // The fixed header offsets used below, up to the author field's end at 66, are in range once
  // this has passed.
  if (b.size() < 66)
    return fail("the file is only " + counted(b.size(), "byte") +
                ", too short for a SID-Wizard song, whose header alone takes 66");
  const std::string magic(b.begin() + 2, b.begin() + 6);
  if (magic != "SWM1") {
    // Only a 2SID or 3SID tune's own mark is one; any other letter after "SWM" is a damaged header.
    const char version = char(b[5]);
    const bool more_sids = magic.starts_with("SWM") && (version == 'S' || version == 'T' || version == '2' || version == '3');
    if (!more_sids)
      return fail("the SID-Wizard header is damaged: its mark reads " + utf8_lossy(b.subspan(2, 4)) +
                  ", where a song's reads SWM1");
    return fail(utf8_lossy(b.subspan(2, 4)) +
                " -- only single-SID SWM1 songs import (the 2SID .sws / 3SID .swt fold onto 3 voices first)");
  }
  SwmFile f;
  f.format = magic;
  {
    std::string a = utf8_lossy(b.subspan(26, 40));
    while (!a.empty() && (a.back() == '\0' || a.back() == ' ')) a.pop_back();
    f.author = a;
  }
  f.frame_speed = b[6];
  f.orderlist_count = b[14];
  f.pattern_count = b[15];
  f.instrument_count = b[16];
  f.chord_table_len = b[17];
  f.tempo_table_len = b[18];
  f.slide_flag = !(b[21] == 2 || b[21] == 4 || b[21] == 5);
  // Rounds up to whole groups of three, so 4 order lists make 2 subtunes. Zero is handled apart
  // because the unsigned subtraction would wrap.
  f.subtunes = f.orderlist_count == 0 ? 1 : (f.orderlist_count - 1u) / 3u + 1u;
  if (f.frame_speed == 0) return fail("its multispeed reads 0 player calls a frame, so the file is damaged");
  // The player steps a voice at most 16 times a frame: a faster song would import and never export.
  if (f.frame_speed > 16)
    return fail("the song is " + num(f.frame_speed) +
                "x multispeed, and Morvane's player runs at most 16 times a frame");
  // Must come before the subtune is used as an index into the tempo pairs and the order lists.
  if (subtune >= f.subtunes)
    return fail("subtune " + num(subtune) + " requested, the song has " + num(f.subtunes));
  // Tail, backward; p is one past the last byte not yet taken.
  std::size_t p = b.size();
  for (uint32_t s = 0; s < f.subtunes; ++s) {
    if (p < 2)
      return fail("the file is too short to hold the tempos of its " + counted(f.subtunes, "subtune"));
    // The walk goes backward, so the last subtune's pair is read first; inserting at the front
    // leaves pair 0 belonging to subtune 0.
    f.tempo_pairs.insert(f.tempo_pairs.begin(), {b[p - 2], b[p - 1]});
    p -= 2;
  }
  // Compared before subtracting, since p is unsigned and would wrap to a huge offset. The chord
  // table and the instruments below are guarded the same way.
  if (p < f.tempo_table_len)
    return fail("the file is too short to hold its tempo table of " + counted(f.tempo_table_len, "byte"));
  f.tempo_table.assign(b.begin() + std::ptrdiff_t(p - f.tempo_table_len), b.begin() + std::ptrdiff_t(p));
  p -= f.tempo_table_len;
  if (p < f.chord_table_len)
    return fail("the file is too short to hold its chord table of " + counted(f.chord_table_len, "byte"));
  f.chord_table.assign(b.begin() + std::ptrdiff_t(p - f.chord_table_len), b.begin() + std::ptrdiff_t(p));
  p -= f.chord_table_len;
  std::vector<SwmInstrument> instruments;
  for (uint32_t i = 0; i < f.instrument_count; ++i) {
    // Read from the end: the first read is the last instrument.
    const uint32_t number = f.instrument_count - i;
    if (p < 9)
      return fail("the file is too short to hold instrument " + num(number) + " of its " +
                  num(f.instrument_count));
    SwmInstrument in;
    in.name = utf8_lossy(b.subspan(p - 8, 8));
    // An instrument is stored as body, one length byte and 8 bytes of name. Read from the end, the
    // name comes first, and the length then tells where the body starts.
    const std::size_t n = b[p - 9];
    if (p - 9 < n)
      return fail("instrument " + num(number) + " says it takes " + counted(n, "byte") +
                  ", more than the file holds before it, so the file is damaged");
    in.body.assign(b.begin() + std::ptrdiff_t(p - 9 - n), b.begin() + std::ptrdiff_t(p - 9));
    p -= 9 + n;
    instruments.insert(instruments.begin(), std::move(in));
  }
  const std::size_t tail = p;
  // A blank entry at index 0 lets the instruments be indexed by the numbers the song uses, which
  // start at 1. The patterns get the same blank entry further down.
  f.instruments.resize(1);
  f.instruments.insert(f.instruments.end(), instruments.begin(), instruments.end());
  // Orderlists, forward.
  std::size_t s = 66;
  for (uint32_t i = 0; i < f.orderlist_count; ++i) {
    if (s >= b.size()) return fail("the file ends before " + orderlist_name(i, f.orderlist_count));
    std::size_t t = s;
    while (t < b.size() && b[t] < 0xFE) ++t;
    if (t >= b.size()) return fail("the file ends inside " + orderlist_name(i, f.orderlist_count));
    // $FE is followed directly by the length byte, $FF by its loop target first. The length counts
    // from the list's start up to itself, so $01 $FE has length 2. As it is a single byte, a list
    // longer than 255 bytes can't match and is refused.
    const std::size_t size_at = t + (b[t] == 0xFE ? 1 : 2);
    if (size_at >= b.size() || b[size_at] != size_at - s)
      return fail(orderlist_name(i, f.orderlist_count) + " has a wrong length at offset " + num(size_at) +
                  ", so the file is damaged");
    // The end mark and the loop target stay in the copy because parse_orderlist needs them; the
    // length byte is left out.
    f.orderlist_bytes.emplace_back(b.begin() + std::ptrdiff_t(s), b.begin() + std::ptrdiff_t(size_at));
    s = size_at + 1;
  }
  // Patterns, forward; numbered from 1 in the messages, as the order lists name them.
  const auto ends_inside = [](uint32_t i) {
    return "the file ends inside pattern " + num(i + 1) + ", so it is cut short";
  };
  f.patterns.resize(1);
  f.pattern_rows.resize(1);
  for (uint32_t i = 0; i < f.pattern_count; ++i) {
    const std::size_t start = s;
    std::size_t at = s;
    uint64_t u = 0, r = 0;
    for (;;) {
      if (at + 1 >= b.size()) return fail(ends_inside(i));
      const uint8_t c = b[at];
      // A pattern ends where two bytes equal the running length plus 1 and the row count modulo
      // 256. One row of two bytes ends with 3, 1. This is tested before the byte is read as data,
      // so the first match ends the pattern.
      if (c == u + 1 && b[at + 1] == r % 256) break;
      if (c >= 0x70 && c <= 0x77) {
        // A packed byte adds the rows it stands for to both totals, though it takes one byte in
        // the file: $70 adds 2 to the length and to the rows but moves on by 1.
        u += c - 0x6E, r += c - 0x6E;
        ++at;
        continue;
      }
      std::size_t len = 1;
      if (c >= 0x80) {
        // These lengths must agree with the column rules in decode_pattern, or the rows decoded
        // later would differ from the ones counted here. A four-byte row may reach past the
        // buffer; the check at the top of the loop then refuses it.
        if (b[at + 1] < 0x80) len = 2;
        else if (at + 2 >= b.size())
          return fail(ends_inside(i));
        else len = b[at + 2] >= 0x20 ? 3 : 4;
      }
      u += len, r += 1;
      at += len;
      if (at - start > 512)
        return fail("pattern " + num(i + 1) + " has no end within 512 bytes, so the file is damaged");
    }
    SwmPattern pat;
    pat.data.assign(b.begin() + std::ptrdiff_t(start), b.begin() + std::ptrdiff_t(at));
    // Stored modulo 256, so a pattern of 256 rows reads 0 here; the decoded rows hold the full
    // number.
    pat.rows = uint8_t(r % 256);
    f.pattern_rows.push_back(decode_pattern(pat.data));
    f.patterns.push_back(std::move(pat));
    s = at + 2;
  }
  // The tail is found from the file's end: a cut or damaged file seldom lets the two meet.
  if (s > tail)
    return fail("the last pattern ends at offset " + num(s) + ", " + counted(s - tail, "byte") +
                " past where the instruments and tables at the file's end begin, so the file is cut short or "
                "damaged");
  if (s < tail)
    return fail("the last pattern ends at offset " + num(s) + ", " + counted(tail - s, "byte") +
                " before the instruments and tables at the file's end begin, so the file is damaged");
  for (std::size_t v = 0; v < 3; ++v) {
    // Subtune 1 uses lists 3 to 5. A voice whose list isn't in the file keeps its empty default.
    const std::size_t k = std::size_t(subtune) * 3 + v;
    if (k < f.orderlist_bytes.size()) {
      f.orderlists[v] = parse_orderlist(f.orderlist_bytes[k]);
      // The tempo search below indexes the decoded patterns by these numbers without a check, so 0
      // and numbers past the count have to be refused here.
      for (const SwmOrderEntry& e : f.orderlists[v].entries)
        if (e.pattern == 0 || e.pattern > f.pattern_count)
          return fail("voice " + num(v + 1) + "'s order list plays pattern " + num(e.pattern) +
                      ", but the file " +
                      (f.pattern_count == 0   ? std::string("holds no pattern")
                       : f.pattern_count == 1 ? std::string("holds only pattern 1")
                                              : "holds patterns 1 to " + num(f.pattern_count) + " only"));
      for (uint8_t c : f.orderlist_bytes[k]) {
        // Stops at the end mark so that a loop target between $B0 and $EF is not counted as a
        // tempo byte.
        if (c >= 0xFE) break;
        if (c >= 0xB0 && c <= 0xEF) ++f.tempo_byte_count;
      }
    }
  }
  const auto& pair = f.tempo_pairs[std::size_t(subtune)];
  f.song_program = tempo_pair_program(pair[0], pair[1]);
  // The song's own program goes in first, so the list is not empty even when no tempo effect is
  // played.
  f.tempo_programs.push_back(f.song_program);
  for (const SwmOrderlist& ol : f.orderlists)
    for (const SwmOrderEntry& e : ol.entries)
      for (const SwmRow& row : f.pattern_rows[e.pattern])
        if (row.effect && *row.effect < 0x20 && row.param)
          if (auto prog = tempo_from_effect(*row.effect, *row.param, f.tempo_table); prog && !prog->empty())
            f.tempo_programs.push_back(std::move(*prog));
  auto at_least_1 = [](uint32_t v) { return v == 0 ? 1u : v; };
  const bool single = std::all_of(f.tempo_programs.begin(), f.tempo_programs.end(), [](auto& p) { return p.size() == 1; });
  if (single) {
    // When all programs are a single value no swing is needed, and the base is the song's own
    // tempo, not the smallest one.
    f.base_tempo = at_least_1(f.song_program.front());
    f.swing = 0;
    f.single_tempos = true;
  } else {
    // A shared base must not exceed any value in use, because swing adds frames on top of it: [6]
    // and [6, 4] give 4. A tempo of 0 would give base 0, which is raised to 1.
    uint32_t base = 255;
    for (const auto& prog : f.tempo_programs)
      for (uint8_t v : prog) base = std::min<uint32_t>(base, v);
    f.base_tempo = at_least_1(base);
    if (auto code = pack3::arp_chord_code(f.song_program, uint8_t(f.base_tempo))) {
      f.swing = *code;
    } else {
      // An effect's low tempo can pull the shared base so far down that the song's own program no
      // longer has a code over it. The base then comes from the song's program alone, and the
      // conflict flag records that the effects couldn't share it. If that has no code either,
      // swing is 0.
      f.base_tempo = at_least_1(*std::min_element(f.song_program.begin(), f.song_program.end()));
      auto own = pack3::arp_chord_code(f.song_program, uint8_t(f.base_tempo));
      f.swing = own ? *own : 0;
      f.tempo_conflict = true;
    }
  }
  return f;
}

}  // namespace import::swm
