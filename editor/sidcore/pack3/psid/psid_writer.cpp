/*
 * Turns a song into a PSID file and, on request, its JSON manifest. The export call has
 * build_files settle the header texts and pass them to write_psid, which takes the laid-out
 * player, appends a timer stub if needed, works out the free pages and fills the header. Both
 * outputs are complete in memory before the first byte reaches the disk, and a failure at any
 * stage is passed up as a Result. The one mutable state shared between calls is the fixed release
 * year, held in an atomic.
 */
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/base/pal.h"
#include "sidcore/base/replace_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "sidcore/pack3/psid/manifest.h"

namespace pack3 {
namespace {

using morvane::fail;
using morvane::Result;

constexpr uint32_t kPalFrame = morvane::kPalFrameCycles;
constexpr size_t kHeader = 0x7C;

// Big-endian, as PSID header fields are; the load address and the 6502 operands elsewhere are
// little-endian. Bits above 16 are dropped, so a 32-bit field takes two calls, the first with v >>
// 16.
void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// Windows-1252's bytes $80-$9F by the characters they stand for.
int cp1252_byte(uint32_t c) {
  // A 0 marks a byte with no character. Code point 0 would match such an entry, so the caller must
  // deal with values up to $FF before asking.
  static const uint32_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i)
    if (high[i] == c) return 0x80 + i;
  return -1;
}

// The base letters of U+0100-U+017F; '?' where Windows-1252 or the IJ pair decide first.
constexpr std::string_view kLatinA =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo??RrRrRr"
    "SsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(kLatinA.size() == 128);

// The next code point of UTF-8 text; an invalid byte reads as one U+FFFD.
uint32_t next_code_point(std::string_view s, size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // The count of continuation bytes, from the lead byte's top bits; -1 for a byte that can't start
  // a sequence.
  int more = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  // A sequence cut off by the end of the text is refused here, before the loop could read past it.
  // For ASCII the added 1 keeps the test false on the last character.
  if (more < 0 || i + static_cast<size_t>(more) >= s.size() + (more == 0 ? 1 : 0)) {
    ++i;
    return more == 0 ? b : 0xFFFD;
  }
  // The mask keeps the lead byte's payload: $C3 $A9 gives 3, then 3 << 6 | $29 = $E9.
  uint32_t c = more == 0 ? b : b & (0x3F >> more);
  for (int k = 1; k <= more; ++k) {
    unsigned char n = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((n & 0xC0) != 0x80) {
      // Steps over the lead byte alone, so the byte that broke the sequence is read again as a
      // character of its own.
      ++i;
      return 0xFFFD;
    }
    c = c << 6 | (n & 0x3F);
  }
  i += static_cast<size_t>(more) + 1;
  return c;
}

}  // namespace

Bytes timer_stub(uint8_t calls, uint16_t init) {
  // The timer counts from t down through 0, hence the - 1: with a 19656-cycle frame, 2 calls give
  // 9827, or $2663. Zero calls count as one, which avoids a division by zero.
  uint32_t t = kPalFrame / (calls == 0 ? 1u : calls) - 1;
  // LDX #lo, LDY #hi, STX $DC04, STY $DC05, JMP init. A is left alone because a PSID host passes
  // the song number in it.
  return {0xA2, static_cast<uint8_t>(t), 0xA0, static_cast<uint8_t>(t >> 8), 0x8E, 0x04, 0xDC,
          0x8C, 0x05, 0xDC, 0x4C, static_cast<uint8_t>(init), static_cast<uint8_t>(init >> 8)};
}

// The range runs from the first free page up to $9F below the BASIC ROM, or up to $CF above
// it: a range that spans $A0-$BF (as start..$CF would whenever start is below $A0) is one SID
// players reject.
Result<std::pair<uint8_t, uint8_t>> free_pages(uint32_t end) {
  // Past $CF00 the next whole page would be $D0, in I/O space, so no range is offered: zero start,
  // zero pages. This is a success, not a refusal.
  if (end > 0xCF00) return std::make_pair(uint8_t{0}, uint8_t{0});
  // Rounds up to a whole page: an end of $1A01 gives start $1B, last $9F and $85 pages.
  uint32_t start = (end + 255) / 256;
  uint32_t last = start < 0xA0 ? 0x9F : 0xCF;
  bool in_rom = start >= 0xA0 && start <= 0xBF;
  if (end < 0x0301 || in_rom || last < start)
    return fail("relocation range " + hex2(start) + "00-" + hex2(last) + "ff is one that SID players "
                "reject (it must avoid $0000-$03ff, $a000-$bfff and $d000-$ffff at both ends)");
  return std::make_pair(static_cast<uint8_t>(start), static_cast<uint8_t>(last - start + 1));
}

namespace {
std::atomic<int> g_fixed_year{0};  // 0: the clock's
}  // namespace

std::string release_year() {
  if (const int fixed = g_fixed_year.load()) return std::to_string(fixed);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Without a local time, estimates the year from mean Gregorian years of 365.2425 days.
  if (!localtime_r(&now, &local)) return std::to_string(1970 + now / 31556952);
  return std::to_string(local.tm_year + 1900);
}

void fix_release_year(std::optional<int> year) { g_fixed_year.store(year.value_or(0)); }

std::array<uint8_t, 32> fold_to_ascii(std::string_view text) {
  std::string out;
  // A two-letter fold can take the length from 30 to 32, so the copy below has its own limit of
  // 31, which keeps the last byte zero.
  for (size_t i = 0; i < text.size() && out.size() < 31;) {
    uint32_t c = next_code_point(text, i);
    if (c <= 0xFF) {
      out.push_back(static_cast<char>(c));
    } else if (int b = cp1252_byte(c); b >= 0) {
      out.push_back(static_cast<char>(b));
    } else if (c == 0x0132) {
      out += "IJ";
    } else if (c == 0x0133) {
      out += "ij";
    } else if (c >= 0x0300 && c <= 0x036F) {
      // a combining mark adds nothing
    } else if (c >= 0x0100 && c <= 0x017F) {
      out.push_back(kLatinA[c - 0x100]);
    } else {
      out.push_back('?');
    }
  }
  std::array<uint8_t, 32> field{};
  for (size_t i = 0; i < out.size() && i < 31; ++i) field[i] = static_cast<uint8_t>(out[i]);
  return field;
}

Result<PsidExport> write_psid(const Song& song, std::string_view title, std::string_view author,
                              std::string_view released, const export_::LayoutOptions& options,
                              const MainPass& main) {
  // Must agree with the address the layout's data loads at, since the stub's address and the end
  // of the file are both counted from it.
  const uint32_t base = options.base.value_or(0x0800);
  auto layout = export_::compact_layout(song, options, main);
  if (!layout) return fail(layout.error());
  Bytes data = layout->data;
  const uint16_t init = layout->init;
  const uint8_t calls = layout->calls_per_frame;
  uint32_t header_init = init, speed = 0;
  if (calls >= 2) {
    // The data opens with a two-byte load address that takes no room in memory, hence the - 2.
    // With base $0800 and $1002 bytes of data, the stub lands at $1800. This must be computed
    // before the stub is inserted.
    header_init = base + static_cast<uint32_t>(data.size()) - 2;
    Bytes stub = timer_stub(calls, init);
    data.insert(data.end(), stub.begin(), stub.end());
    // One bit per song: set means the CIA timer drives play, clear means the vertical blank.
    speed = 0xFFFFFFFF;
  }
  // The free pages start past everything the player touches: the file's bytes and every work
  // region the layout lists (the state, and the frequency table init builds after it).
  uint32_t end = base + static_cast<uint32_t>(data.size()) - 2;
  auto regions = export_::work_regions(layout->image);
  if (!regions) return fail(regions.error());
  for (const export_::WorkRegion& r : *regions) end = std::max(end, r.end);
  if (end > 0xD000) return fail("the image ends at " + hex4(end) + ", past always-visible RAM");
  auto pages = free_pages(end);
  if (!pages) return fail(pages.error());
  Bytes file(kHeader, 0);
  std::memcpy(file.data(), "PSID", 4);
  put16(file, 0x04, 2);
  put16(file, 0x06, kHeader);
  // Zero tells the host to take the load address from the data's first two bytes.
  put16(file, 0x08, 0);
  put16(file, 0x0A, header_init);
  put16(file, 0x0C, layout->play);
  put16(file, 0x0E, 1);
  put16(file, 0x10, 1);
  put16(file, 0x12, speed >> 16);
  put16(file, 0x14, speed);
  auto put_text = [&](size_t at, std::string_view t) {
    std::array<uint8_t, 32> f = fold_to_ascii(t);
    std::copy(f.begin(), f.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put_text(0x16, title);
  put_text(0x36, author);
  put_text(0x56, released);
  // $04 marks the tune as PAL and bits 4-5 hold the SID model: a sid_model of 2 gives $24.
  put16(file, 0x76, 0x04 + ((song.params.sid_model & 3u) << 4));
  file[0x78] = pages->first;
  file[0x79] = pages->second;
  file.insert(file.end(), data.begin(), data.end());
  PsidExport out;
  out.file = std::move(file);
  out.own_init = header_init != init;
  out.sid_init = static_cast<uint16_t>(header_init);
  out.layout = std::move(*layout);
  return out;
}

namespace export_ {
namespace {

bool blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

std::string trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(a, b - a + 1));
}

// The file bytes, and the manifest text when `manifest` is set (a manifest that cannot be built
// then refuses the whole export); without it the manifest is neither built nor able to block.
Result<SidFiles> build_files(const Song& song, std::string_view fallback_title, const MainPass& main,
                             bool manifest, const FrameTrace& trace, const SeekMemory& seek) {
  const ExportSettings& x = song.export_;
  std::string title = blank(x.title) ? std::string(fallback_title) : x.title;
  std::string author = trimmed(x.author);
  std::string released = blank(x.released) ? release_year() : x.released;
  // The search value counts only for a compact export; otherwise it is passed as 0.
  LayoutOptions lo{x.base, x.compact ? x.search : uint16_t{0}, x.zp, x.compact, trace, seek};
  auto psid = write_psid(song, title, author, released, lo, main);
  if (!psid) return fail(psid.error());
  // Leaves before the song is cut, so nothing the manifest needs can fail this export.
  if (!manifest) return SidFiles{std::move(psid->file), {}};
  // The manifest's clips are those of the song as the export cut it.
  PackOptions scratch;
  auto cut = export_song(song, scratch);
  if (!cut) return fail(cut.error());
  // When the cut yields no song of its own, the song as given is described.
  auto m = export_manifest(psid->layout, *cut ? **cut : song,
                           psid->own_init ? std::optional<uint16_t>(psid->sid_init) : std::nullopt);
  if (!m) return fail(m.error());
  return SidFiles{std::move(psid->file), manifest_text(*m)};
}

}  // namespace

Result<SidFiles> build_sid(const Song& song, std::string_view fallback_title, const MainPass& main,
                           const FrameTrace& trace, const SeekMemory& seek) {
  return build_files(song, fallback_title, main, true, trace, seek);
}

Result<std::string> layout_summary(const Song& song, const LayoutOptions& options,
                                   const MainPass& main) {
  LayoutOptions o = options;
  // The summary is worked out with the search at 0, and the timer stub isn't counted, so its
  // figures are approximate.
  o.search = 0;
  auto layout = compact_layout(song, o, main);
  if (!layout) return fail(layout.error());
  auto regions = work_regions(layout->image);
  if (!regions) return fail(regions.error());
  const uint32_t base = layout->image.player_addr;
  const uint32_t n = static_cast<uint32_t>(layout->data.size()) - 2;
  const uint32_t file_end = base + n;
  uint32_t high = file_end, low = base, claimed = 0;
  for (const WorkRegion& r : *regions) {
    high = std::max(high, r.end);
    low = std::min(low, r.start);
    claimed += r.end - r.start;
  }
  // Work regions that start under the player are reported apart; otherwise one span from the base
  // to the highest end covers file and memory.
  if (low < base)
    return "About " + std::to_string(n) + " bytes of file at " + hex4(base) + "-" +
           hex4(file_end - 1) + ", and " + std::to_string(claimed) +
           " of working memory the player claims below it, from " + hex4(low) + ".";
  return "About " + std::to_string(high - base) + " bytes, one block: " + hex4(base) + "-" +
         hex4(high - 1) + ", the player's working memory included.";
}

}  // namespace export_

Result<void> write_file_atomically(const std::string& path, std::string_view bytes) {
  // Failures name the file asked for: its temporary name is ours, not the user's.
  if (auto written = morvane::write_file_replacing(path, bytes); !written)
    return fail(path + ": " + written.error().reason());
  return {};
}

Result<void> export_sid_file(const Song& song, const std::string& path,
                             std::string_view fallback_title, bool manifest, const MainPass& main,
                             const FrameTrace& trace, const export_::SeekMemory& seek) {
  auto files = export_::build_files(song, fallback_title, main, manifest, trace, seek);
  if (!files) return fail(files.error());
  std::string_view sid(reinterpret_cast<const char*>(files->sid.data()), files->sid.size());
  // The .sid goes first, so if writing the manifest then fails, the new .sid is already in place.
  if (auto ok = write_file_atomically(path, sid); !ok) return ok;
  if (manifest)
    if (auto ok = write_file_atomically(path + ".json", files->manifest); !ok) return ok;
  return {};
}

}  // namespace pack3
