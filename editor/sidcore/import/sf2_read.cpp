// Reading a SID Factory II file: the header block chain, the table directory, the music data,
// the tempo programs and the instrument names. Addresses come from the file, so each read goes
// through Sf2Memory, which answers "outside the file" instead of reading past the buffer.
#include <algorithm>

#include "sidcore/import/sf2.h"

namespace import::sf2 {
namespace {

using morvane::fail;
using morvane::Result;

constexpr const char* kOutside = "the SID Factory II file is damaged: its data points outside the file";

// Writes one Latin-1 character as UTF-8: values below $80 stay one byte, the rest take two. $E9,
// for instance, becomes $C3 $A9.
void append_latin1(std::string& out, uint8_t c) {
  if (c < 0x80) {
    out += char(c);
  } else {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  }
}

// A tempo program from row s of the TEMPO table: byte + 1 a row, up to a $7F row or row 63.
std::optional<std::vector<uint32_t>> tempo_program_at(const Sf2Memory& mem, const Sf2Table& t, uint32_t s) {
  // A start row past 63 skips the loop, and a $7F in row s ends it at once. Both give an empty
  // program, which is a valid answer and distinct from nullopt, a read outside the file.
  std::vector<uint32_t> out;
  for (uint32_t r = s; r <= 63; ++r) {
    auto b = mem.byte(t.address + r);
    if (!b) return std::nullopt;
    if (*b == 0x7F) break;
    // The table stores frames less one, so a byte of 5 is a row of 6 frames and the smallest row
    // is 1.
    out.push_back(uint32_t(*b) + 1);
  }
  return out;
}

// The table-text auxiliary block's instrument names; empty on any trouble.
std::vector<std::string> instrument_names(std::span<const uint8_t> file, uint16_t load, uint8_t id) {
  // File offset of n bytes at address a, or nullopt unless the whole run lies in the file. Unlike
  // Sf2Memory::offset it works in 64 bits and does not wrap at $FFFF, so a chain that runs off the
  // top ends instead of starting again. The 2 skips the load address at the head of the file.
  auto at = [&](uint64_t a, uint64_t n) -> std::optional<std::size_t> {
    if (a < load) return std::nullopt;
    const uint64_t off = a - load + 2;
    if (off + n > file.size()) return std::nullopt;
    return std::size_t(off);
  };
  // Does no range check of its own: each caller first gets its offset from at() or need() for the
  // bytes read here.
  auto u16 = [&](std::size_t o) { return uint32_t(file[o]) | uint32_t(file[o + 1]) << 8; };
  if (load > 0x0FFB) return {};
  auto head = at(0x0FFB, 2);
  if (!head) return {};
  // The word at $0FFB is the address of the first auxiliary block, not the block itself.
  uint64_t a = u16(*head);
  for (;;) {
    // The five bytes are a type, a version word and a size word. Type 0 ends the chain.
    auto blk = at(a, 5);
    if (!blk) return {};
    const uint8_t type = file[*blk];
    if (type == 0) return {};
    const uint32_t version = u16(*blk + 1);
    const uint32_t size = u16(*blk + 3);
    if (type == 4 && (version == 1 || version == 2)) {
      uint64_t p = a + 5;
      // Checks n bytes at the running position p. Each field must be checked before it is read and
      // p moved on after it, since every later field is found only by walking the earlier ones.
      auto need = [&](uint64_t n) { return at(p, n); };
      auto ec = need(1);
      if (!ec) return {};
      const uint32_t entries = file[*ec];
      ++p;
      for (uint32_t e = 0; e < entries; ++e) {
        auto io = need(4);
        if (!io) return {};
        const uint32_t tid = uint32_t(file[*io]) | uint32_t(file[*io + 1]) << 8 |
                             uint32_t(file[*io + 2]) << 16 | uint32_t(file[*io + 3]) << 24;
        p += 4;
        // Version 1 entries hold a single set and no set count; version 2 stores the count in
        // front of the sets.
        uint32_t sets = 1;
        if (version == 2) {
          auto so = need(2);
          if (!so) return {};
          sets = u16(*so);
          p += 2;
        }
        for (uint32_t s = 0; s < sets; ++s) {
          auto co = need(2);
          if (!co) return {};
          const uint32_t count = u16(*co);
          p += 2;
          std::vector<std::string> texts;
          for (uint32_t t = 0; t < count; ++t) {
            auto lo = need(1);
            if (!lo) return {};
            const uint32_t n = file[*lo];
            ++p;
            auto to = need(n);
            if (!to) return {};
            auto text = file.subspan(*to, n);
            // The text stops at its first zero byte, but p still moves by the full stored length
            // n, or the next length byte would be read from the padding.
            text = text.first(std::size_t(std::find(text.begin(), text.end(), 0) - text.begin()));
            texts.push_back(read_latin1(text));
            p += n;
          }
          if (tid == id) return texts;  // the first set of the first matching entry
        }
        if (tid == id) return {};      // a matching entry without a set
      }
    }
    // The step is at least 5 even for a block of size 0, so the walk always moves forward and ends
    // at type 0 or at the end of the file.
    a += 5 + uint64_t(size);
  }
}

}  // namespace

// The subtraction wraps at 64K, so an address below the load address turns into a large offset.
// With a load address of $1000, $0FFF gives $FFFF + 2 = 65537, which is past the end of any
// shorter file and so comes back as nullopt.
std::optional<std::size_t> Sf2Memory::offset(uint32_t address) const {
  const std::size_t off = std::size_t((address - load) & 0xFFFF) + 2;
  if (off >= file.size()) return std::nullopt;
  return off;
}

std::optional<uint8_t> Sf2Memory::byte(uint32_t address) const {
  auto o = offset(address);
  if (!o) return std::nullopt;
  return file[*o];
}

// Little-endian, and the high byte of a word at $FFFF comes from $0000. Either byte outside the
// file makes the whole word nullopt.
std::optional<uint16_t> Sf2Memory::word(uint32_t address) const {
  auto lo = byte(address), hi = byte((address + 1) & 0xFFFF);
  if (!lo || !hi) return std::nullopt;
  return uint16_t(*lo | *hi << 8);
}

std::string read_latin1(std::span<const uint8_t> bytes) {
  std::string out;
  for (uint8_t c : bytes) append_latin1(out, c);
  return out;
}

// Reads up to a zero byte and sets end to the address of that zero, because callers find the
// fields after the name relative to it. On failure end is left as it was. The loop bound stops a
// name with no zero after one turn through the 64K.
std::optional<std::string> read_name(const Sf2Memory& mem, uint32_t address, uint32_t& end) {
  std::string out;
  for (uint32_t i = 0; i < 0x10000; ++i) {
    const uint32_t a = (address + i) & 0xFFFF;
    auto b = mem.byte(a);
    if (!b) return std::nullopt;
    if (*b == 0) {
      end = a;
      return out;
    }
    // Codes 1 to 26 are the letters A to Z, so 1 becomes 65, 'A'. Other bytes are taken as
    // Latin-1.
    if (*b >= 1 && *b <= 26) out += char(*b + 64);
    else append_latin1(out, *b);
  }
  return std::nullopt;
}

// Joins low and high bytes kept in two separate tables; if the lengths differ, the extra bytes of
// the longer one are ignored.
std::vector<uint16_t> split_pointers(std::span<const uint8_t> low, std::span<const uint8_t> high) {
  std::vector<uint16_t> out;
  for (std::size_t i = 0; i < std::min(low.size(), high.size()); ++i) out.push_back(uint16_t(low[i] | high[i] << 8));
  return out;
}

std::optional<Sf2Orderlist> parse_orderlist(const Sf2Memory& mem, uint16_t address) {
  Sf2Orderlist out;
  // The transposition holds for all following entries until another transposition byte, so it
  // lives outside the loop and is copied into each entry.
  int16_t transpose = 0;
  for (uint32_t i = 0; i < 0x10000; ++i) {
    auto b = mem.byte((address + i) & 0xFFFF);
    if (!b) return std::nullopt;
    if (*b <= 0x7F) {
      out.entries.push_back({transpose, *b});
    } else if (*b <= 0xFD) {
      // The low seven bits are biased by 32: $A0 is 0, $A5 is +5 and $9E is -2.
      transpose = int16_t((*b & 0x7F) - 32);
    } else if (*b == 0xFE) {
      out.loop = 0;
      return out;
    } else {
      // $FF is followed by the loop position, which is stored as read, without a check against the
      // number of entries. $FE is stored as loop 0, so it reads the same as $FF $00.
      auto loop = mem.byte((address + i + 1) & 0xFFFF);
      if (!loop) return std::nullopt;
      out.loop = *loop;
      return out;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> read_sequence(const Sf2Memory& mem, uint16_t address) {
  std::vector<uint8_t> out;
  // The end mark $7F is kept in the result. Without one the sequence is cut after 401 bytes, so
  // callers can't count on a final $7F.
  for (uint32_t i = 0; i < 401; ++i) {
    auto b = mem.byte((address + i) & 0xFFFF);
    if (!b) return std::nullopt;
    out.push_back(*b);
    if (*b == 0x7F) break;
  }
  return out;
}

// Packs one to four row lengths into a word: the count times 4096, plus three bits a row for the
// frames over base, first row lowest. {6, 4} over base 4 gives 2 * 4096 + 2 + 0 * 8 = 8194. Four
// digits of 7 add up to 4095, so they never reach the count. A row under base or more than 7 over
// it has no word.
std::optional<uint32_t> swing_word(const std::vector<uint32_t>& program, uint32_t base) {
  if (program.empty() || program.size() > 4) return std::nullopt;
  uint32_t word = uint32_t(program.size()) * 4096, scale = 1;
  for (uint32_t v : program) {
    if (v < base || v - base > 7) return std::nullopt;
    word += (v - base) * scale;
    scale *= 8;
  }
  return word;
}

uint32_t mean_speed(const std::vector<uint32_t>& program) {
  if (program.empty()) return 1;
  uint64_t sum = 0;
  for (uint32_t v : program) sum += v;
  const uint64_t n = program.size();
  uint64_t q = sum / n;
  const uint64_t r = sum % n;
  // A mean that falls exactly between two numbers goes to the even one: {6, 7} gives 6 and {7, 8}
  // gives 8. The result is never below 1.
  if (2 * r > n || (2 * r == n && (q & 1))) ++q;
  return uint32_t(std::max<uint64_t>(q, 1));
}

// The steps depend on each other: the block chain gives the directory and the pointers, the
// orderlists give the sequences in use, and those give the instruments and the Td commands that
// the tempo choice needs. Any required read outside the file refuses it; only instrument names may
// be missing.
Result<Sf2File> parse_sf2_blocks(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4) return fail("not an SF2 file (too short)");
  if (bytes[2] != 0x37 || bytes[3] != 0x13) return fail("not an SF2 file ($1337 magic missing)");
  const Sf2Memory mem{bytes, uint16_t(bytes[0] | bytes[1] << 8)};
  std::map<uint8_t, std::pair<uint16_t, uint8_t>> blocks;
  uint32_t a = (mem.load + 2) & 0xFFFF;
  // Addresses wrap at 64K, so a damaged chain could circle forever; the guard ends it.
  for (uint32_t guard = 0;; ++guard) {
    auto id = mem.byte(a);
    if (!id || guard > 0x8000) return fail(kOutside);
    if (*id == 0xFF) break;
    auto size = mem.byte((a + 1) & 0xFFFF);
    if (!size) return fail(kOutside);
    // A repeated id replaces the earlier block, so the last one in the chain counts.
    blocks[*id] = {uint16_t((a + 2) & 0xFFFF), *size};
    a = (a + *size + 2) & 0xFFFF;
  }
  auto block = [&](uint8_t id) -> std::optional<std::pair<uint16_t, uint8_t>> {
    auto it = blocks.find(id);
    if (it == blocks.end()) return std::nullopt;
    return it->second;
  };
  Sf2File f;
  auto b1 = block(1);
  if (!b1) return fail("no block 1");
  uint32_t name_end = 0;
  if (!read_name(mem, (b1->first + 3) & 0xFFFF, name_end)) return fail(kOutside);
  // The driver's major version sits 5 bytes after the zero that ends the name, so its place moves
  // with the name's length.
  auto major = mem.byte((name_end + 5) & 0xFFFF);
  if (!major) return fail(kOutside);
  if (*major != 11) return fail("driver " + std::to_string(*major) + ", only 11 supported");
  f.driver_major = 11;
  auto b3 = block(3);
  if (!b3) return fail("no block 3");
  {
    const uint32_t end = (b3->first + b3->second) & 0xFFFF;
    uint32_t pos = b3->first;
    for (uint32_t guard = 0; pos < end; ++guard) {
      auto type = mem.byte(pos);
      if (!type || guard > 0x10000) return fail(kOutside);
      if (*type == 0xFF) break;
      auto tid = mem.byte((pos + 1) & 0xFFFF);
      uint32_t n = 0;
      // An entry has its type, id and one more byte before the name. The address, columns and rows
      // follow at 6, 8 and 10 bytes past the name's zero, and the next entry starts at 13.
      auto name = read_name(mem, (pos + 3) & 0xFFFF, n);
      if (!tid || !name) return fail(kOutside);
      auto addr = mem.word((n + 6) & 0xFFFF), cols = mem.word((n + 8) & 0xFFFF), rows = mem.word((n + 10) & 0xFFFF);
      if (!addr || !cols || !rows || !mem.byte((n + 12) & 0xFFFF)) return fail(kOutside);
      if (*name == "INSTRUMENTS") f.instruments_table_id = *tid;
      f.tables[*name] = Sf2Table{*name, *addr, *cols, *rows};
      const uint32_t next = n + 13;
      if (next > 0xFFFF) break;  // the next entry would wrap past the top of memory
      pos = next;
    }
  }
  auto b5 = block(5);
  if (!b5) return fail("no block 5");
  const uint32_t d = b5->first;
  auto T = mem.byte(d);
  auto ol = mem.word((d + 1) & 0xFFFF), oh = mem.word((d + 3) & 0xFFFF);
  auto Q = mem.byte((d + 5) & 0xFFFF);
  auto sl = mem.word((d + 6) & 0xFFFF), sh = mem.word((d + 8) & 0xFFFF);
  if (!T || !ol || !oh || !Q || !sl || !sh) return fail(kOutside);
  f.track_count = *T;
  f.sequence_count = *Q;
  auto bytes_at = [&](uint16_t addr, uint32_t n) -> std::optional<std::vector<uint8_t>> {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < n; ++i) {
      auto b = mem.byte((addr + i) & 0xFFFF);
      if (!b) return std::nullopt;
      out.push_back(*b);
    }
    return out;
  };
  auto olo = bytes_at(*ol, *T), ohi = bytes_at(*oh, *T), slo = bytes_at(*sl, *Q), shi = bytes_at(*sh, *Q);
  if (!olo || !ohi || !slo || !shi) return fail(kOutside);
  f.orderlist_pointers = split_pointers(*olo, *ohi);
  f.sequence_pointers = split_pointers(*slo, *shi);
  for (uint16_t p : f.orderlist_pointers) {
    auto list = parse_orderlist(mem, p);
    if (!list) return fail(kOutside);
    for (const Sf2OrderEntry& e : list->entries) {
      // This check is what keeps the sequence_pointers[s] lookup below within its bounds, so it
      // must come before the sequences are read.
      if (e.sequence >= f.sequence_count)
        return fail("the SID Factory II file is damaged: an orderlist plays sequence " +
                    std::to_string(e.sequence) + " of " + std::to_string(f.sequence_count));
      if (std::find(f.used_sequences.begin(), f.used_sequences.end(), e.sequence) == f.used_sequences.end())
        f.used_sequences.push_back(e.sequence);
    }
    f.orderlists.push_back(std::move(*list));
  }
  for (uint8_t s : f.used_sequences) {
    auto seq = read_sequence(mem, f.sequence_pointers[s]);
    if (!seq) return fail(kOutside);
    f.sequences[s] = std::move(*seq);
  }
  for (uint8_t s : f.used_sequences)
    for (uint8_t b : f.sequences[s])
      if (b >= 0xA0 && b <= 0xBF) {
        const uint8_t i = b & 0x1F;
        if (std::find(f.used_instruments.begin(), f.used_instruments.end(), i) == f.used_instruments.end())
          f.used_instruments.push_back(i);
      }
  std::sort(f.used_instruments.begin(), f.used_instruments.end());
  auto tempo = f.tables.find("TEMPO");
  if (tempo == f.tables.end()) return fail("the SID Factory II file has no TEMPO table");
  // The TEMPO rows that Td commands in played sequences switch to, without repeats.
  std::vector<uint32_t> starts;
  for (uint8_t s : f.used_sequences)
    for (uint8_t b : f.sequences[s]) {
      if (b < 0xC0) continue;
      auto cmds = f.tables.find("COMMANDS");
      if (cmds == f.tables.end()) return fail("the SID Factory II file plays commands but has no COMMANDS table");
      const uint32_t k = b & 0x3F;
      auto kind = mem.byte((cmds->second.address + k) & 0xFFFF);
      if (!kind) return fail(kOutside);
      if ((*kind & 0x0F) != 0x0D) continue;
      // The table is stored column by column, so column 2 of command k lies at address + 2 * rows
      // + k. With 64 rows and k = 3 that is 131 bytes in.
      auto row = mem.byte((cmds->second.address + 2u * cmds->second.rows + k) & 0xFFFF);
      if (!row) return fail(kOutside);
      if (std::find(starts.begin(), starts.end(), *row) == starts.end()) starts.push_back(*row);
    }
  auto song = tempo_program_at(mem, tempo->second, 0);
  if (!song) return fail(kOutside);
  f.song_tempo = *song;
  if (f.song_tempo.empty()) {
    f.speed = 6;
    f.swing = 0;
  } else {
    // Starts as the song's own shortest row and drops to the shortest Td row, because swing_word
    // refuses rows below the base. A song of {6} with a Td program {4, 5} gets base 4, so its
    // speed is 4 and its swing 4096 + 2 = 4098.
    uint32_t base = *std::min_element(f.song_tempo.begin(), f.song_tempo.end());
    // The shortest row of the programs the song's Td commands switch to: each plays as a swing.
    uint32_t td_low = UINT32_MAX;
    for (uint32_t s : starts) {
      auto p = tempo_program_at(mem, tempo->second, s);
      if (!p) return fail(kOutside);
      for (uint32_t v : *p) td_low = std::min(td_low, v);
    }
    // Without Td programs td_low is still UINT32_MAX, so neither this test nor the min below has
    // an effect.
    if (td_low < 2)
      return fail("a Td tempo program plays 1 frame a tick, where a tick lasts at least 2 frames");
    base = std::min(base, td_low);
    const uint32_t low = *std::min_element(f.song_tempo.begin(), f.song_tempo.end());
    if (auto w = swing_word(f.song_tempo, base)) {
      f.speed = base;
      f.swing = *w;
    } else if (auto w2 = swing_word(f.song_tempo, low)) {
      // The shared base put a song row more than 7 frames over it, so the song keeps its own
      // shortest row. A one-row program then needs no swing: {12} with a Td row of 3 ends as speed
      // 12, swing 0.
      f.speed = low;
      f.swing = f.song_tempo.size() > 1 ? *w2 : 0;
    } else {
      // No swing word can hold the program, so it plays evenly at its mean: {21, 1} becomes speed
      // 11 and passes the check below, although one of its rows is a single frame.
      f.speed = mean_speed(f.song_tempo);
      f.swing = 0;
    }
    // The shortest tick the song plays: its program's shortest row under a swing, else the speed.
    const uint32_t shortest = f.swing != 0 ? low : f.speed;
    if (shortest < 2)
      return fail("the song's tempo is " + std::to_string(shortest) +
                  " frame a tick, where a tick lasts at least 2 frames");
  }
  if (f.tables.count("INSTRUMENTS") && f.instruments_table_id)
    f.instrument_names = instrument_names(bytes, mem.load, *f.instruments_table_id);
  return f;
}

}  // namespace import::sf2
