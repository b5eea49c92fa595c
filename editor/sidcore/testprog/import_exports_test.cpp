// What an import accepts exports: a converted song packs into the player, or the import says what
// it changed to make it pack. No export refusal of an imported song speaks the packer's terms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/base/fixtures.h"
#include "sidcore/import/goattracker/gt_test_song.h"
#include "sidcore/import/import_test_util.h"
#include "sidcore/import/midi.h"
#include "sidcore/import/midi_test_file.h"
#include "sidcore/import/sf2.h"
#include "sidcore/import/swm_test_song.h"
#include "sidcore/pack3/psid/psid_writer.h"

namespace {

using import::gt::testing::SongBytes;

// A GoatTracker instrument whose vibrato names a speed-table row past the table's end.
TEST(ImportExports, AVibratoPastTheSpeedTableExportsOrIsReported) {
  for (uint8_t rows : {0, 1}) {
    SongBytes b;
    // ad, sr, wave, pulse, filter, vibrato row, vibrato delay, gate timer, first wave
    b.instruments = {{0x09, 0x00, 0x01, 0x00, 0x00, uint8_t(rows + 1), 4, 2, 0x09}};
    b.left[3] = std::vector<uint8_t>(rows, 0x02);
    b.right[3] = std::vector<uint8_t>(rows, 0x10);
    auto r = import::import_song(b.bytes(), {});
    ASSERT_TRUE(r) << r.error();
    auto save = read_project_value(r->project);
    ASSERT_TRUE(save) << save.error();
    const Song song = Song::from_save(std::move(*save));
    auto sid = pack3::export_::build_sid(song, "tune");
    EXPECT_TRUE(sid) << int(rows) << " rows: " << (sid ? "" : sid.error());
    bool said = false;
    for (const Note& n : r->lost) said |= n.what.find("vibrato") != std::string::npos;
    for (const Note& n : r->changed) said |= n.what.find("vibrato") != std::string::npos;
    EXPECT_TRUE(said) << int(rows) << " rows: the import says nothing of the vibrato it could not keep";
  }
}

// A GoatTracker 4XY on a speed-table row whose vibrato the player cannot take (a leg of 128
// frames) imports as something the export takes, and the report says what was lost.
TEST(ImportExports, AVibratoCommandThePlayerCannotTakeExportsAndIsReported) {
  SongBytes b;
  b.left[3] = {0x7E};
  b.right[3] = {0x03};
  b.patterns = {{{0x60, 1, 4, 1}, {0, 0, 4, 1}, {0, 0, 0, 0}, {0xFF, 0, 0, 0}}};
  auto r = import::import_song(b.bytes(), {});
  ASSERT_TRUE(r) << r.error();
  auto save = read_project_value(r->project);
  ASSERT_TRUE(save) << save.error();
  const Song song = Song::from_save(std::move(*save));
  auto sid = pack3::export_::build_sid(song, "tune");
  EXPECT_TRUE(sid) << (sid ? "" : sid.error());
  bool said = false;
  for (const Note& n : r->lost) said |= n.what.starts_with("4XY vibratos");
  EXPECT_TRUE(said);
}

// A MIDI import of as many clips as a voice's order list holds exports; one more is refused by
// the import itself, in its own words.
TEST(ImportExports, AMidiSongAtTheOrderListsEdgeExportsAndOnePastIsRefusedAtImport) {
  auto blocks = [](uint32_t n) {
    import::midi::testing::Track t;
    t.sig(0, 4, 2);
    for (uint32_t i = 0; i < n; ++i) t.on(i ? 62 : 0, 0, 60).off(2, 0, 60);
    t.end();
    return import::midi::testing::smf(4, {t});
  };
  auto fits = import::midi::import_midi(blocks(251), import::midi::MidiImportOptions{});
  ASSERT_TRUE(fits) << fits.error();
  auto save = read_project_value(fits->project);
  ASSERT_TRUE(save) << save.error();
  const Song song = Song::from_save(std::move(*save));
  ASSERT_EQ(song.arrangement[0].size(), 251u);
  auto sid = pack3::export_::build_sid(song, "tune");
  EXPECT_TRUE(sid) << (sid ? "" : sid.error());
  auto past = import::midi::import_midi(blocks(252), import::midi::MidiImportOptions{});
  ASSERT_FALSE(past);
  EXPECT_TRUE(past.error().starts_with("voice 1's order list would be 256 bytes")) << past.error();
}

// A SID-Wizard instrument whose filter program changes its cutoff every other frame, 70 times:
// more than the player's filter table holds as one program.
TEST(ImportExports, AFilterProgramPastThePlayersTableExportsAndIsReported) {
  import::swm::testing::SwmBytes b;
  b.bodies = {import::swm::testing::zigzag_filter_body(70)};
  b.note(25, 1);
  b.note(27, 1);
  auto r = import::import_song(b.bytes(), {});
  ASSERT_TRUE(r) << r.error();
  auto save = read_project_value(r->project);
  ASSERT_TRUE(save) << save.error();
  const Song song = Song::from_save(std::move(*save));
  auto sid = pack3::export_::build_sid(song, "tune");
  EXPECT_TRUE(sid) << (sid ? "" : sid.error());
  bool said = false;
  for (const Note& n : r->changed) said |= n.what.find("filter programs") != std::string::npos;
  EXPECT_TRUE(said) << "the import says nothing of the filter program it shortened";
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using import::testing::fixtures;

// A real song imported and, when the import takes it, packed into the player as Export does.
struct ImportThenPack {
  morvane::Result<import::ImportResult> imported;
  std::optional<morvane::Result<pack3::export_::SidFiles>> packed;
};

ImportThenPack import_then_pack(const std::vector<uint8_t>& bytes) {
  ImportThenPack out{import::import_song(bytes, {}), std::nullopt};
  if (!out.imported) return out;
  auto save = read_project_value(out.imported->project);
  EXPECT_TRUE(save) << save.error();
  if (save) out.packed = pack3::export_::build_sid(Song::from_save(std::move(*save)), "tune");
  return out;
}

bool reports_line(const import::ImportResult& r, const std::string& end) {
  for (const auto* notes : {&r.changed, &r.lost})
    for (const Note& n : *notes)
      if (import::display_text(n).ends_with(end)) return true;
  return false;
}

// The C64 memory of a SID Factory II file: the byte at an address, through the load address.
uint8_t& sf2_byte(std::vector<uint8_t>& file, uint16_t load, uint32_t address) {
  const std::size_t off = std::size_t((address - load) & 0xFFFF) + 2;
  if (off >= file.size()) {
    ADD_FAILURE() << "address $" << std::hex << address << " is outside the file";
    static uint8_t spare = 0;
    return spare;
  }
  return file[off];
}

// The first command row a sequence of the song plays, or none.
std::optional<uint32_t> first_played_command(const import::sf2::Sf2File& f) {
  for (uint8_t s : f.used_sequences)
    for (uint8_t b : f.sequences.at(s))
      if (b >= 0xC0 && b < 0xFF) return uint32_t(b & 0x3F);
  return std::nullopt;
}

// Damaged copies of real songs whose values the player cannot play: each is refused at import
// with its sentence, or imports with a counted line and then packs. None imports to be refused at
// export.
TEST(ImportExports, DamagedRealSongsAreRefusedAtImportOrPack) {
  const fs::path swm = fixtures() / "swm" / "rain8580.swm";
  const fs::path sf2 = fixtures() / "sf2" / "Driver_11_Test_-_Tie_Notes.sf2";
  MORVANE_NEED_FIXTURE_PATH(swm, "a SID-Wizard song is needed");
  MORVANE_NEED_FIXTURE_PATH(sf2, "a SID Factory II song is needed");

  // SID-Wizard framespeed (header byte 6): the player calls a voice at most 16 times a frame.
  const std::vector<uint8_t> wizard = import::testing::read_file(swm);
  for (uint8_t speed : {uint8_t(16), uint8_t(17), uint8_t(65), uint8_t(255)}) {
    SCOPED_TRACE("framespeed " + std::to_string(speed));
    std::vector<uint8_t> b = wizard;
    b[6] = speed;
    const ImportThenPack r = import_then_pack(b);
    if (speed > 16) {
      ASSERT_FALSE(r.imported);
      EXPECT_EQ(r.imported.error(), "the song is " + std::to_string(speed) +
                                        "x multispeed, and Morvane's player runs at most 16 times a frame");
      continue;
    }
    ASSERT_TRUE(r.imported) << r.imported.error();
    ASSERT_TRUE(r.packed);
    EXPECT_TRUE(*r.packed) << r.packed->error();
  }

  const std::vector<uint8_t> factory = import::testing::read_file(sf2);
  auto parsed = import::sf2::parse_sf2_blocks(factory);
  ASSERT_TRUE(parsed) << parsed.error();
  const uint16_t load = uint16_t(factory[0] | factory[1] << 8);
  const import::sf2::Sf2Table commands = parsed->tables.at("COMMANDS");
  const import::sf2::Sf2Table tempo = parsed->tables.at("TEMPO");
  const std::optional<uint32_t> played = first_played_command(*parsed);
  ASSERT_TRUE(played) << "the song plays no command to damage";
  auto command = [&](std::vector<uint8_t>& b, uint8_t kind, uint8_t p1, uint8_t p2) {
    sf2_byte(b, load, commands.address + *played) = kind;
    sf2_byte(b, load, commands.address + commands.rows + *played) = p1;
    sf2_byte(b, load, commands.address + 2u * commands.rows + *played) = p2;
  };

  // A T1 vibrato with a leg of 0 frames: Morvane's shortest leg is 2, counted in the report.
  {
    SCOPED_TRACE("T1 leg 0");
    std::vector<uint8_t> b = factory;
    command(b, 0x01, 0x00, 0x04);
    const ImportThenPack r = import_then_pack(b);
    ASSERT_TRUE(r.imported) << r.imported.error();
    EXPECT_TRUE(reports_line(*r.imported, "T1 vibratos with a leg of 0 frames play at 2, Morvane's shortest"));
    ASSERT_TRUE(r.packed);
    EXPECT_TRUE(*r.packed) << r.packed->error();
  }
  // The song's tempo program at 1 frame a tick (a TEMPO byte of 0): refused.
  {
    SCOPED_TRACE("tempo 1");
    std::vector<uint8_t> b = factory;
    sf2_byte(b, load, tempo.address) = 0x00;
    sf2_byte(b, load, tempo.address + 1) = 0x7F;
    const ImportThenPack r = import_then_pack(b);
    ASSERT_FALSE(r.imported);
    EXPECT_EQ(r.imported.error(), "the song's tempo is 1 frame a tick, where a tick lasts at least 2 frames");
  }
  // A Td command switching to a tempo program at 1 frame a tick, in a song whose own tempo is
  // slower: refused as well.
  {
    SCOPED_TRACE("Td to tempo 1");
    std::vector<uint8_t> b = factory;
    sf2_byte(b, load, tempo.address) = 0x05;
    sf2_byte(b, load, tempo.address + 1) = 0x7F;
    sf2_byte(b, load, tempo.address + 40) = 0x00;
    sf2_byte(b, load, tempo.address + 41) = 0x7F;
    command(b, 0x0D, 0x00, 40);
    const ImportThenPack r = import_then_pack(b);
    ASSERT_FALSE(r.imported) << "imported, and packs: " << (r.packed && *r.packed ? "yes" : r.packed->error());
    EXPECT_EQ(r.imported.error(),
              "a Td tempo program plays 1 frame a tick, where a tick lasts at least 2 frames");
  }
}

}  // namespace
