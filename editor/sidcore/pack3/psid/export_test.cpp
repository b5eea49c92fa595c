// The export: compact layout, PSID file, manifest text and the file pair, on hand-built packed
// songs with the real assembler, player and CPU; the round trip goes through the PSID loader.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/m6502/psid.h"
#include "sidcore/pack3/image/image_testing.h"
#include "sidcore/pack3/psid/idle_testing.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/pack3/psid/manifest.h"
#include "sidcore/pack3/psid/psid_writer.h"

namespace pack3 {
namespace {

using export_::LayoutOptions;
using testing::fixed_pass;
using testing::looping_song;

// The Song supplies the settings, while fixed_pass supplies the packed music, so a test can vary
// one without the other.
Song plain_song() {
  Song s = Song::new_song();
  s.loop_on = false;
  return s;
}

// The pointer takes two bytes, zp and zp + 1. $02 and $fe are the outermost values accepted: $fe
// uses $fe and $ff, while $ff would wrap to $00.
TEST(Layout, ZeroPageBytesThatWrapIntoTheIOPortAreRefused) {
  struct Case {
    uint8_t zp;
    const char* refusal;
  } cases[] = {
      {0x01, "zero page $01: $00/$01 is the 6510's I/O port, which the player's pointer would "
             "overwrite -- use $02-$fe"},
      {0x00, "zero page $00: $00/$01 is the 6510's I/O port, which the player's pointer would "
             "overwrite -- use $02-$fe"},
      {0xFF, "zero page $ff: the pointer's second byte wraps to $00, the 6510's I/O port -- use "
             "$02-$fe"},
      {0x02, nullptr},
      {0xFE, nullptr},
  };
  for (const Case& c : cases) {
    // The options are, in order, the base address (nullopt for the default), the bytes the search
    // may move the blob, the zero page byte, and whether the layout is compact.
    auto r = export_::compact_layout(plain_song(), {std::nullopt, 0, c.zp, true},
                                     fixed_pass(looping_song()));
    if (c.refusal) {
      ASSERT_FALSE(r) << int(c.zp);
      EXPECT_EQ(r.error(), c.refusal);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->image.zp_range->first, c.zp);
    }
  }
}

TEST(Layout, CompactIsOneBlockWithTheStateAfterTheBlob) {
  auto r = export_::compact_layout(plain_song(), {std::nullopt, 0, std::nullopt, true},
                                   fixed_pass(looping_song()));
  ASSERT_TRUE(r) << r.error();
  const PlayerImage& img = r->image;
  // the blob follows the code at once, or after the fewest bytes that keep its swing tables
  // (its first bytes) inside one page
  const uint32_t swing = img.packed.swing_tabs.size();
  // With 4 swing bytes and code ending at $0afe, the tables would span $0afe-$0b01. Gaps 0 and 1
  // still cross the page, and gap 2 puts them at $0b00-$0b03.
  uint32_t gap = 0;
  while (((img.code_end + gap) >> 8) != ((img.code_end + gap + swing - 1) >> 8)) ++gap;
  EXPECT_EQ(img.blob_addr, img.code_end + gap);
  // The data opens with its load address, low byte first: $00 $08 is $0800. The size check below
  // takes those 2 bytes off.
  EXPECT_EQ(r->data[0], 0x00);
  EXPECT_EQ(r->data[1], 0x08);
  EXPECT_EQ(r->data.size() - 2, img.blob_addr + img.blob.size() - 0x0800);
  uint16_t state = *img.symbols.get("state_begin");
  // The state follows the blob in memory but is not part of the data. Fewer than 256 bytes may lie
  // between them, enough for rounding up to a page.
  EXPECT_GE(state, img.blob_addr + img.blob.size());
  EXPECT_LT(state - (img.blob_addr + img.blob.size()), 256u);
  EXPECT_EQ(r->init, 0x0800);
  EXPECT_EQ(r->calls_per_frame, 1);
  // the swing tables of a pinned blob begin at its first byte and stay in one page
  EXPECT_EQ(img.blob_addr >> 8, (img.blob_addr + swing - 1) >> 8);
}

TEST(Layout, TheLowestBaseNamesTheStateBelowThePlayer) {
  // Without the compact layout the state lies one page below the player: $0400 gives $0300, which
  // is refused, and $0500 gives $0400, the first address past $03ff.
  auto preview = export_::compact_layout(plain_song(), {0x0400, 0, std::nullopt, false},
                                         fixed_pass(looping_song()));
  ASSERT_FALSE(preview);
  EXPECT_EQ(preview.error(),
            "the image at $0400 puts its state at $0300, inside the zero page, the stack and the "
            "vector page ($0000-$03ff) -- the lowest base this song takes is $0500");
  // The same base is accepted here because the compact layout puts the state after the blob, clear
  // of the low pages.
  auto compact = export_::compact_layout(plain_song(), {0x0400, 0, std::nullopt, true},
                                         fixed_pass(looping_song()));
  EXPECT_TRUE(compact) << compact.error();
  Song gen = plain_song();
  gen.params.pack_freq_gen = 1;
  auto refused = export_::compact_layout(gen, {std::nullopt, 0, std::nullopt, true},
                                         fixed_pass(looping_song()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "the compact layout with a generated frequency table is not built: the table wants a "
            "page of its own, and no song has asked for the pair");
}

// The text is read as hexadecimal. Repeated $ and lowercase 0x prefixes and a plus sign are
// accepted, an uppercase 0X is not, and "12345" fails because $12345 is above $ffff.
TEST(Layout, TheStateVariableReadsTheDevelopersForms) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {{"$$0x0x1a00", "1a00"},
               {"+20", "20"},
               {"$", "PKX_STATE: cannot parse integer from empty string"},
               {"12345", "PKX_STATE: number too large to fit in target type"},
               {"0X12", "PKX_STATE: invalid digit found in string"}};
  for (const Case& c : cases) {
    auto r = export_::read_state_addr(c.text);
    char buf[8];
    // The buffer is filled only on success, and the comparison below reads it only then.
    if (r) std::snprintf(buf, sizeof buf, "%x", *r);
    EXPECT_EQ(r ? std::string(buf) : r.error(), c.result) << c.text;
  }
}

TEST(Layout, TheSearchNeverRanksBehindTheFirstFit) {
  auto first = export_::compact_layout(plain_song(), {std::nullopt, 0, std::nullopt, true},
                                       fixed_pass(looping_song()));
  // The 2 lets the search try blob positions up to 2 bytes past the code; the first layout, with
  // 0, takes the first fit.
  auto searched = export_::compact_layout(plain_song(), {std::nullopt, 2, std::nullopt, true},
                                          fixed_pass(looping_song()));
  ASSERT_TRUE(first && searched);
  auto a = export_::run_check(first->image, 3000, 1);
  auto b = export_::run_check(searched->image, 3000, 1);
  ASSERT_TRUE(a && b);
  // A peak of 0 would make the next comparison hold without showing anything, so the first fit
  // must have measured something.
  EXPECT_GT(a->peak, 0u);
  EXPECT_LE(b->peak, a->peak);
  EXPECT_LE(searched->image.blob_addr - searched->image.code_end, 2);
}

TEST(Psid, TimerStubAndFreePages) {
  // The last three bytes jump to the address given, low byte first: $4c $34 $12 goes to $1234.
  EXPECT_EQ(timer_stub(2, 0x1234),
            (Bytes{0xA2, 0x63, 0xA0, 0x26, 0x8E, 0x04, 0xDC, 0x8C, 0x05, 0xDC, 0x4C, 0x34, 0x12}));
  // Bytes 1 and 3 are the low and high half of the timer value. The value plus one, times the
  // calls, is 19656, the cycles of a PAL frame: 6552 * 3 for $1997 and 4914 * 4 for $1331.
  Bytes three = timer_stub(3, 0), four = timer_stub(4, 0);
  EXPECT_EQ(three[1] | three[3] << 8, 0x1997);
  EXPECT_EQ(four[1] | four[3] << 8, 0x1331);
  // The end is exclusive and rounds up to a whole page, and the count runs to the last free page.
  // $c001 gives $c1, and $c1 to $cf is 15 pages; $cf01 rounds to $d0, which leaves none and gives
  // 0, 0. For $1234 the count is $9f - $13 + 1 = $8d.
  struct Case {
    uint32_t end;
    uint8_t start, pages;
  } cases[] = {{0xCF00, 0xCF, 1}, {0xCF01, 0, 0}, {0xD000, 0, 0}, {0xC001, 0xC1, 15},
               // below the BASIC ROM the range stops at $9fff instead of running through it
               {0x1234, 0x13, 0x8D}, {0x9F00, 0x9F, 1}};
  for (const Case& c : cases) {
    auto r = free_pages(c.end);
    ASSERT_TRUE(r) << c.end;
    EXPECT_EQ(*r, std::make_pair(c.start, c.pages)) << std::hex << c.end;
  }
  // $a080 rounds up to $a100, inside the BASIC ROM. That is an error, unlike an image that merely
  // leaves no page free.
  auto rom = free_pages(0xA080);
  ASSERT_FALSE(rom);
  EXPECT_EQ(rom.error(), "relocation range $a100-$cfff is one that SID players reject (it must avoid "
                         "$0000-$03ff, $a000-$bfff and $d000-$ffff at both ends)");
}

TEST(Psid, FoldToAscii) {
  auto text = [](std::string_view s) {
    auto f = fold_to_ascii(s);
    // The last of the 32 bytes must stay 0, or reading the field as a C string would run past the
    // array.
    EXPECT_EQ(f[31], 0);
    return std::string(reinterpret_cast<const char*>(f.data()));
  };
  EXPECT_EQ(text("M\xC3\xBCller"), "M\xFCller");
  // A letter outside Latin-1 loses its mark, while the o with an acute accent stays as the single
  // byte $f3. The literal is split because a hex escape would otherwise swallow the following d.
  EXPECT_EQ(text("\xC5\x81\xC3\xB3\x64\xC5\xBA"), "L\xF3" "dz");
  EXPECT_EQ(text("a\xE2\x80\x93" "b"), "a\x96" "b");
  // A combining accent is dropped and its base letter kept; it does not become a question mark.
  EXPECT_EQ(text("e\xCC\x81"), "e");
  // One character may become two, as the IJ ligature does, and one with no counterpart becomes a
  // question mark.
  EXPECT_EQ(text("\xC4\xB2sselmeer \xE2\x98\x83"), "IJsselmeer ?");
  // 40 characters are cut to 31, which leaves room for the closing 0.
  EXPECT_EQ(text(std::string(40, 'x')), std::string(31, 'x'));
  EXPECT_EQ(fold_to_ascii(""), (std::array<uint8_t, 32>{}));
}

TEST(Psid, HeaderByteForByte) {
  Song song = plain_song();
  song.params.sid_model = 2;
  auto r = write_psid(song, "Tune", "Me", "2026", {std::nullopt, 0, std::nullopt, true},
                      fixed_pass(looping_song()));
  ASSERT_TRUE(r) << r.error();
  const Bytes& f = r->file;
  Bytes head(f.begin(), f.begin() + 0x16);
  // Header words are stored high byte first, unlike the load address inside the data. The load
  // address field is 0, which tells a loader to take the address from the first two data bytes at
  // $7c.
  Bytes want = {'P', 'S', 'I', 'D', 0, 2, 0, 0x7C, 0, 0, 0x08, 0x00,
                static_cast<uint8_t>(r->layout.play >> 8), static_cast<uint8_t>(r->layout.play),
                0, 1, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(head, want);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[0x16])), "Tune");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[0x36])), "Me");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[0x56])), "2026");
  // The first free page is the state's end rounded up, not the file's, since the state takes
  // memory the file does not hold. An end of $1234 gives page $13.
  uint32_t end = *r->layout.image.symbols.get("state_end");
  uint8_t start = static_cast<uint8_t>((end + 255) / 256);
  // In the PSID flags, sid_model 2 sits in bits 4 and 5 as $20, and $04 marks PAL. The free range
  // runs to $9fff, hence $a0 - start pages.
  EXPECT_EQ(Bytes(f.begin() + 0x76, f.begin() + 0x7C),
            (Bytes{0x00, 0x24, start, static_cast<uint8_t>(0xA0 - start), 0, 0}));
  EXPECT_EQ(Bytes(f.begin() + 0x7C, f.end()), r->layout.data);
  EXPECT_FALSE(r->own_init);
}

TEST(Psid, TwoCallsAFrameRunOnTheTimerStub) {
  Packed p = looping_song();
  // Both fields are needed: the axis builds the player for several calls a frame, and ms_calls
  // says how many.
  p.axes.MULSPEED = 1;
  p.ms_calls = 2;
  Song song = plain_song();
  song.params.multispeed = 4;  // the song's setting is not what the player does
  auto r = write_psid(song, "", "", "", {std::nullopt, 0, std::nullopt, true}, fixed_pass(p));
  ASSERT_TRUE(r) << r.error();
  const Bytes& f = r->file;
  // The data size without its 2 address bytes, added to the base $0800, is the first address after
  // the image, where the stub is appended.
  uint16_t stub = static_cast<uint16_t>(0x0800 + r->layout.data.size() - 2);
  EXPECT_EQ(f[0x0A] << 8 | f[0x0B], stub);
  // All 32 speed bits are set, so play is driven by the timer the stub programs and not by the
  // screen.
  EXPECT_EQ(Bytes(f.begin() + 0x12, f.begin() + 0x16), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(f.end() - 13, f.end()), timer_stub(2, r->layout.init));
  EXPECT_TRUE(r->own_init);
  // sid_init is what a SID player calls, the stub; layout.init is still the player's own init, to
  // which the stub jumps.
  EXPECT_EQ(r->sid_init, stub);
  // the state leaves room for the stub after the blob
  EXPECT_GE(*r->layout.image.symbols.get("state_begin"),
            r->layout.image.blob_addr + r->layout.image.blob.size() + 13);
  auto m = export_manifest(r->layout, song, r->sid_init);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ((*m)["sid_init"]["addr"], address_text(stub));
  EXPECT_EQ((*m)["calls_per_frame"], 2);
  // The image size leaves out the 2 address bytes but counts the 13 bytes of the stub.
  EXPECT_EQ((*m)["image"]["bytes"], r->layout.data.size() - 2 + 13);
}

TEST(Manifest, TextLayoutAndContent) {
  Song song = plain_song();
  // There is one name for two records: instrument 0 has it, and instrument 7 lies past the end of
  // the list, so its name comes out empty below. The quotes test the escaping.
  song.names = {"lead \"one\""};
  Packed p = looping_song();
  p.images.records = {RecordImage{0, {}}, RecordImage{7, {}}};
  auto psid = write_psid(song, "", "", "", {std::nullopt, 0, std::nullopt, true}, fixed_pass(p));
  ASSERT_TRUE(psid) << psid.error();
  // Without a stub address the sid_init key is left out altogether, not written as null.
  auto m = export_manifest(psid->layout, song, std::nullopt);
  ASSERT_TRUE(m) << m.error();
  std::string text = manifest_text(*m);
  EXPECT_EQ(text.substr(0, 14), "{\n  \"blob\": {\n");
  // The text ends at the closing brace, with no newline after it.
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(text.find("\"sid_init\""), std::string::npos);
  // keys of every object in byte order
  for (auto [a, b] : {std::pair{"\"play\"", "\"player\""}, {"\"readback\"", "\"records\""},
                      {"\"sid\"", "\"state\""}, {"\"state\"", "\"stop\""},
                      {"\"voices\"", "\"volume\""}, {"\"zeropage\"", "\"zeropage_bytes\""}})
    EXPECT_LT(text.find(a), text.find(b)) << a;
  EXPECT_NE(text.find("\"name\": \"lead \\\"one\\\"\""), std::string::npos);
  EXPECT_EQ((*m)["records"][1]["name"], "");
  EXPECT_EQ((*m)["records"][1]["instrument"], 7);
  EXPECT_EQ((*m)["zeropage"], "$00fc-$00fd");  // the pointer's high byte is claimed too
  EXPECT_EQ((*m)["zeropage_bytes"], 2);
  EXPECT_EQ((*m)["claim"].size(), 1u);
  EXPECT_EQ((*m)["state"]["note"],
            "after the blob, not in the file: it travels with the load address and every init "
            "call clears it");
  EXPECT_EQ((*m)["volume"]["song_moves_it"], false);
  EXPECT_EQ((*m)["voices"][2]["voice"], 3);
  // The variables of a voice lie 7 bytes after those of the voice before, so voice 2, at index 1,
  // is v_gate + 7. The index counts from 0, the voice number from 1.
  EXPECT_EQ((*m)["voices"][1]["gate"],
            address_text(*psid->layout.image.symbols.get("v_gate") + 7));
}

TEST(Manifest, RefusalsInOrder) {
  auto psid = write_psid(plain_song(), "", "", "", {std::nullopt, 0, std::nullopt, true},
                         fixed_pass(looping_song()));
  ASSERT_TRUE(psid) << psid.error();
  // The copy is damaged step by step and never repaired, so each new message shows that its check
  // runs before those that failed earlier. The order of checks is therefore state_end, zero page,
  // volume operand, v_olpos.
  export_::ExportLayout l = psid->layout;
  l.image.symbols.map.erase("v_olpos");
  auto r = export_manifest(l, plain_song(), std::nullopt);
  EXPECT_EQ(r.error(), "the image has no `v_olpos`, which player3 always has");
  l.image.symbols.map.erase("play.fvol");
  r = export_manifest(l, plain_song(), std::nullopt);
  EXPECT_EQ(r.error(), "the image has no volume operand (`play.fvol`), which player3 always has");
  l.image.zp_range.reset();
  r = export_manifest(l, plain_song(), std::nullopt);
  EXPECT_EQ(r.error(), "the image addresses no zero page, which player3 always does");
  l.image.symbols.map.erase("state_end");
  r = export_manifest(l, plain_song(), std::nullopt);
  EXPECT_EQ(r.error(), "player3 has no `state_end`");
}

class Files : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time out of each other's directory.
  // The tests count entries, so a stray file would fail them.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("morvane_sid_" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
  }
};

// The year on the clock in UTC, from the calendar of the standard library.
std::string utc_year_now() {
  // The system clock counts from the Unix epoch in UTC, so flooring to days gives the UTC date
  // whatever the local time zone is.
  const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return std::to_string(int(std::chrono::year_month_day(days).year()));
}

// A Released field that is empty or only white space becomes the year now, or the year fixed for
// the run; any other text is written as it stands.
TEST(Psid, ABlankReleasedFieldIsTheYearNow) {
  const char* tz = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer from getenv. Afterwards tz
  // serves only to tell whether the variable was set at all.
  const std::string old_tz = tz ? tz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  auto released_of = [](const std::string& typed) {
    Song song = plain_song();
    song.export_.released = typed;
    auto files = export_::build_sid(song, "tune", fixed_pass(looping_song()));
    EXPECT_TRUE(files) << files.error();
    // $56 is the offset of the released field in the header, which ends in a 0 and can be read as
    // a C string.
    return files ? std::string(reinterpret_cast<const char*>(&files->sid[0x56])) : std::string();
  };
  const std::string year = utc_year_now();
  for (const std::string typed : {"", "   ", "\t\n"}) EXPECT_EQ(released_of(typed), year) << "\"" << typed << "\"";
  EXPECT_EQ(released_of("1987 Hubbard"), "1987 Hubbard");
  // The fixed year outlasts this call and applies to later exports too, so it is cleared again
  // below; otherwise other tests that expect the current year would see 1987.
  fix_release_year(1987);
  EXPECT_EQ(release_year(), "1987");
  EXPECT_EQ(released_of(" "), "1987");
  fix_release_year(std::nullopt);
  EXPECT_EQ(release_year(), year) << "the clock again";
  // An unset TZ is not the same as an empty one, so it is removed again and not set to an empty
  // text.
  if (tz) ::setenv("TZ", old_tz.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST_F(Files, TheSidAndItsManifestAreWrittenWholeAndNothingOnRefusal) {
  std::string sid = (dir / "tune.sid").string();
  Song song = plain_song();
  ASSERT_TRUE(export_sid_file(song, sid, "tune", true, fixed_pass(looping_song())));
  EXPECT_TRUE(std::filesystem::exists(sid));
  // The manifest's name is the whole SID name with .json added: tune.sid.json.
  EXPECT_TRUE(std::filesystem::exists(sid + ".json"));
  EXPECT_EQ(entries(), 2u);  // no .tmp left behind
  std::ifstream in(sid, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.substr(0, 4), "PSID");
  EXPECT_EQ(bytes.substr(0x16, 4), std::string("tune"));  // the fallback title
  EXPECT_EQ(bytes.substr(0x56, 4), release_year()) << "a blank Released is the year now";
  // Zero page $01 makes the layout refuse. The count staying at 2 shows that neither file, nor a
  // temporary one, was left behind.
  song.export_.zp = 1;
  std::string other = (dir / "other.sid").string();
  auto refused = export_sid_file(song, other, "x", true, fixed_pass(looping_song()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(entries(), 2u);
  // a manifest nobody asked for is not written
  song.export_.zp.reset();
  ASSERT_TRUE(export_sid_file(song, other, "x", false, fixed_pass(looping_song())));
  EXPECT_FALSE(std::filesystem::exists(other + ".json"));
}

TEST_F(Files, AManifestNobodyAskedForNeverBlocksTheSid) {
  // Voice 3's orderlist names a sequence the song lacks: the player is assembled and the file
  // laid out, but the host index, and with it the manifest, refuses.
  Packed p = looping_song();
  // The orderlist at index 2 is voice 3. Its 5 names a sequence, but the song has just the two
  // numbered 0 and 1.
  p.orderlists[2] = Bytes{0x05, 0xFF, 0x00};
  const std::string refusal = "voice 3: orderlist names sequence 5, of 2";
  // build_sid makes the manifest along with the file, so it refuses here even though the SID alone
  // could be built.
  auto with = export_::build_sid(plain_song(), "x", fixed_pass(p));
  ASSERT_FALSE(with);
  EXPECT_EQ(with.error(), refusal);
  std::string sid = (dir / "tune.sid").string();
  auto asked = export_sid_file(plain_song(), sid, "x", true, fixed_pass(p));
  ASSERT_FALSE(asked);
  EXPECT_EQ(asked.error(), refusal);
  // The manifest's refusal must come before the first write, or a SID without its manifest would
  // be left on disk.
  EXPECT_EQ(entries(), 0u);
  ASSERT_TRUE(export_sid_file(plain_song(), sid, "x", false, fixed_pass(p)));
  EXPECT_TRUE(std::filesystem::exists(sid));
  EXPECT_EQ(entries(), 1u);
  std::ifstream in(sid, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  // Loading the bytes again shows that the file written without a manifest is a complete PSID and
  // not a partial one.
  auto loaded = cpu6502::load_psid(bytes);
  EXPECT_TRUE(loaded) << loaded.error();
}

// One frame's SID writes as (register, value), cycles dropped.
using Frame = std::vector<std::pair<uint8_t, uint8_t>>;

// Runs init once and then play once for each frame. The log is cleared after init, so its writes
// do not count as frame 0, and after each play call, so a frame holds just its own writes. EXPECT
// is used because ASSERT cannot return from a function with a result.
std::vector<Frame> run_frames(cpu6502::CpuMemory& mem, uint16_t init, uint16_t play, int frames) {
  cpu6502::Cpu6502 cpu;
  std::vector<Frame> out;
  EXPECT_TRUE(cpu.run_call(mem, init));
  mem.log.clear();
  for (int f = 0; f < frames; ++f) {
    EXPECT_TRUE(cpu.run_call(mem, play));
    Frame w;
    for (const cpu6502::RegWrite& x : mem.log) w.emplace_back(x.reg, x.value);
    mem.log.clear();
    out.push_back(std::move(w));
  }
  return out;
}

TEST(RoundTrip, TheExportedFilePlaysTheLiveImagesWritesFrameByFrame) {
  Packed p = player::testing::simple_song({0x81, 0xA0, 0x30, 0x83, 0xA0, 0x34, 0x00}, 2);
  Song song = plain_song();
  // The live image is built once and serves as the reference for the three layouts, all made from
  // the same packed song.
  auto live = PlayerImage::build_quiet(song, PackOptions{}, 0x0800, fixed_pass(p));
  ASSERT_TRUE(live) << live.error();
  // The cases are compact at the default base, compact at $2000 with the pointer at $40, and the
  // layout that is not compact. Moving the code or the pointer must not change a single write.
  for (LayoutOptions lo : {LayoutOptions{std::nullopt, 0, std::nullopt, true},
                           LayoutOptions{0x2000, 0, 0x40, true},
                           LayoutOptions{std::nullopt, 0, std::nullopt, false}}) {
    auto psid = write_psid(song, "", "", "", lo, fixed_pass(p));
    ASSERT_TRUE(psid) << psid.error();
    auto file = cpu6502::load_psid(psid->file);
    ASSERT_TRUE(file) << file.error();
    auto exported = std::make_unique<cpu6502::CpuMemory>();
    // The exported side takes memory and addresses from the loaded file alone, while the live side
    // uses its own memory and symbols, so a wrong header field shows up as differing writes.
    file->copy_into(*exported);
    auto own = std::make_unique<cpu6502::CpuMemory>();
    std::copy(live->memory.begin(), live->memory.end(), own->ram.begin());
    // The export runs first because its writes decide which voices are taken out of the live run.
    // as_run_hears fails the test if a write it takes out is not 0.
    auto b = run_frames(*exported, file->init, file->play, 3000);
    // (the live image's writes as the file's player hears them: a compact export leaves out
    // the voices that only rest)
    auto a = testing::as_run_hears(run_frames(*own, *live->symbols.get("init"), *live->symbols.get("play"), 3000), b);
    // This must stop the test on a mismatch, since the loop indexes both runs with the same f.
    ASSERT_EQ(a.size(), b.size());
    std::size_t notes = 0;
    for (std::size_t f = 0; f < a.size(); ++f) {
      ASSERT_EQ(a[f], b[f]) << "frame " << f;
      notes += a[f].size();
    }
    // Two silent runs would also compare equal. More than 3000 writes in 3000 frames means more
    // than one a frame on average.
    EXPECT_GT(notes, 3000u);  // the song really plays
  }
}

}  // namespace
}  // namespace pack3
