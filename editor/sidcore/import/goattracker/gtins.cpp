/*
 * Reads a GoatTracker instrument by building a tiny GTS5 song around it, converting that song and
 * taking back the instrument its first note uses. Differences between the GTI versions must be
 * evened out before the song is built, because its GTS5 ident tells the song reader that the data
 * already has the newest layout. Table jumps are moved first, since they still name rows of the
 * song the instrument was saved from. A failure at any step comes back as a sentence for the user.
 */
#include "sidcore/import/goattracker/gtins.h"

#include <array>
#include <vector>

#include "sidcore/files/read_value.h"
#include "sidcore/import/goattracker/gt_convert.h"
#include "sidcore/song/song.h"

namespace import {
namespace {

using morvane::fail;
using morvane::Result;

constexpr const char* kTruncated = "a truncated GoatTracker instrument";

// One table in its two columns, which read_tables fills to the same length.
struct InsTable {
  std::vector<uint8_t> left, right;
};

Result<std::vector<InsTable>> read_tables(std::string_view b, std::size_t count) {
  std::vector<InsTable> tables;
  // The tables follow 4 ident bytes, 9 parameter bytes and a 16-byte name: 4 + 9 + 16 = 29.
  std::size_t p = 29;
  for (std::size_t t = 0; t < count; ++t) {
    if (p >= b.size()) return fail(kTruncated);
    const std::size_t n = uint8_t(b[p++]);
    // Compares with the bytes left after the count, so both column copies below stay inside the
    // file.
    if (b.size() - p < 2 * n) return fail(kTruncated);
    InsTable tab;
    tab.left.assign(b.begin() + p, b.begin() + p + n);
    tab.right.assign(b.begin() + p + n, b.begin() + p + 2 * n);
    p += 2 * n;
    tables.push_back(std::move(tab));
  }
  return tables;
}

// Jumps name rows of the song the instrument came from; they are moved to the file's rows.
Result<void> relocate_jumps(InsTable& t, uint8_t pointer, const char* name) {
  for (std::size_t i = 0; i < t.left.size(); ++i) {
    if (t.left[i] != 0xFF || t.right[i] == 0) continue;
    // pointer is the song row of the table's first row. With pointer $10, a jump to $10 gives 0
    // and is stored as row 1. Plain int lets a target before the table show up as negative.
    const int target = int(t.right[i]) - int(pointer);
    if (target < 0 || std::size_t(target) >= t.left.size())
      return fail(std::string("its ") + name + " table jumps to a row the file does not hold");
    t.right[i] = uint8_t(target + 1);
  }
  return {};
}

// Appends bytes one by one (GCC 12 warns falsely at -O3 on a range insert into this vector).
template <class Range>
void append(std::vector<uint8_t>& s, const Range& bytes) {
  for (auto b : bytes) s.push_back(static_cast<uint8_t>(b));
}

std::vector<uint8_t> song_bytes(const std::array<uint8_t, 9>& params, std::string_view name,
                                const std::vector<InsTable>& tables) {
  std::vector<uint8_t> s(100, 0);
  s[0] = 'G', s[1] = 'T', s[2] = 'S', s[3] = '5';
  // One subtune whose voices hold two patterns each: the first plays pattern 0 then 1, the others
  // pattern 1 twice, and restart position 1 keeps the loop off the note in pattern 0. The last
  // byte is the instrument count.
  const uint8_t head[] = {0x01, 0x03, 0x00, 0x01, 0xFF, 0x01, 0x03, 0x01, 0x01, 0xFF, 0x01,
                          0x03, 0x01, 0x01, 0xFF, 0x01, 0x01};
  append(s, head);
  // The song format has no lengths for these two, so they must be exactly 9 and 16 bytes.
  append(s, params);
  append(s, name);
  for (const InsTable& t : tables) {
    s.push_back(uint8_t(t.left.size()));
    append(s, t.left);
    append(s, t.right);
  }
  // Two patterns of two rows: pattern 0 plays one note with instrument 1, pattern 1 is a rest.
  const uint8_t tail[] = {0x02, 0x02, 0x90, 0x01, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00,
                          0x02, 0xBD, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00};
  append(s, tail);
  return s;
}

Result<Song> song_of(const Json& project) {
  // The converter's project may be an object or an array, and each form has its own reader; other
  // values are refused.
  Result<SaveFile> save = project.is_object() ? read_project_value(project)
                          : project.is_array() ? save_file_from_value_array(project)
                                               : Result<SaveFile>(fail("the value is not a song"));
  if (!save) return fail("the GoatTracker import wrote no song: " + save.error());
  return Song::from_save(std::move(*save));
}

// Looks through the first voice, where song_bytes put the note. A step is four bytes, with the
// note first and the instrument third; notes 0 and 96 are passed over, as is a clip whose sequence
// is not in the pool.
std::optional<uint8_t> first_note_instrument(const Song& song) {
  for (const ClipInst& clip : song.arrangement[0]) {
    if (clip.seq >= song.pool.size()) continue;
    const auto& steps = song.pool[clip.seq];
    for (std::size_t i = 0; i + 4 <= steps.size(); i += 4)
      if (steps[i] != 0 && steps[i] != 96) return steps[i + 2];
  }
  return std::nullopt;
}

}  // namespace

Result<InstrData> read_gt_instrument(std::string_view b) {
  if (b.size() < 4 || b.substr(0, 3) != "GTI") return fail("not a GoatTracker instrument");
  const char v = b[3];
  if (v == '!') return fail("a GoatTracker 1 instrument (GTI!); GoatTracker 2's (GTI2 to GTI5) are read");
  if (v < '2' || v > '5') return fail("not a GoatTracker instrument");
  // From here on 29 bytes are certain, so the parameter reads and the 16-byte name need no further
  // checks.
  if (b.size() <= 28) return fail(kTruncated);
  // GTI2 has no speed table; a fourth is made below so that later steps find four in every
  // version.
  auto tables = read_tables(b, v == '2' ? 3 : 4);
  if (!tables) return fail(tables.error());
  auto byte = [&](std::size_t i) { return uint8_t(b[i]); };
  const char* names[3] = {"wave", "pulse", "filter"};
  for (std::size_t t = 0; t < 3; ++t)
    if (auto ok = relocate_jumps((*tables)[t], byte(6 + t), names[t]); !ok) return fail(ok.error());
  if (v == '2') {
    const uint8_t vib = byte(10);
    InsTable speed;
    if (vib != 0) {
      // Splits the GTI2 vibrato byte into a speed table row: $A3 gives left $02 and right $38. A
      // zero byte leaves the table empty, and its pointer becomes 0.
      speed.left = {uint8_t(vib >> 4 & 7)};
      speed.right = {uint8_t((vib & 0x0F) << 4 | (vib & 0x80) >> 4)};
    }
    tables->push_back(std::move(speed));
  }
  // The two version steps add up: GTI2 and GTI3 get both, GTI4 gets the second alone.
  if (v <= '3') gt::double_pulse_speeds((*tables)[1].left, (*tables)[1].right);
  uint8_t gate = byte(11), first = byte(12);
  if (v <= '4') gt::move_gate_bits(gate, first);
  const auto& t = *tables;
  // The tables hold this instrument's rows and nothing else, so a table in use starts at row 1 and
  // an empty one gets 0, meaning no program. The vibrato delay is byte 9 in GTI2 and byte 10 in
  // later versions.
  const std::array<uint8_t, 9> params = {
      byte(4), byte(5), uint8_t(t[0].left.empty() ? 0 : 1), uint8_t(t[1].left.empty() ? 0 : 1),
      uint8_t(t[2].left.empty() ? 0 : 1), uint8_t(t[3].left.empty() ? 0 : 1),
      byte(v == '2' ? 9 : 10), gate, first};
  const std::string_view name_bytes = b.substr(13, 16);
  const std::vector<uint8_t> song = song_bytes(params, name_bytes, t);
  auto converted = gt::convert_gt_song(song, ImportOptions{});
  if (!converted) return fail("the GoatTracker import refused it: " + converted.error());
  auto made = song_of(converted->project);
  if (!made) return fail(made.error());
  // The number is read from the converted song, so nothing here relies on how the converter
  // numbers instruments.
  auto instr = first_note_instrument(*made);
  if (!instr) return fail("the GoatTracker import played no note");
  auto data = made->instrument_data(*instr);
  if (!data) return fail("the GoatTracker import made no instrument");
  data->name = gt::text_field(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(name_bytes.data()), name_bytes.size()));
  return *data;
}

}  // namespace import
