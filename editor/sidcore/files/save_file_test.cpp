// The saved song on both roads, the project writer's exact layout and the round trip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sidcore/files/default_song.h"
#include "sidcore/files/record_desc.h"
#include "sidcore/files/read_test_util.h"
#include "sidcore/files/writer.h"

using testutil::via_text;
using testutil::via_value;

namespace {

// Pins the exact text the project writer produces and the exact records and messages the readers
// return. Builder functions supply songs from blank to every field set; the tests write them out,
// read the text back directly and again through a parsed `Json` value, then compare records and
// bytes. Other tests feed hand-made JSON to both roads, or go through the version check, the file
// write and the seed files. `kRequired` holds just the keys a project can't be read without; it is
// 95 characters long, and the columns expected in later messages count on that length.
const std::string kRequired =
    "\"version\":4,\"params\":[15,0,6,4,1,0,1,0,0],\"instruments\":[],\"pool\":[],\"cmds\":[],"
    "\"arrangement\":[]";

// The small song of the writer's documented example.
SaveFile example_song() {
  // The exact layout test spells this song out byte for byte, and other tests change a copy of it,
  // so a new value here changes what several of them expect.
  SaveFile f;
  f.version = 4;
  f.params.volume = 15;
  f.params.speed = 6;
  f.params.last_clip_wins = true;
  // Two instruments of 19 bytes each; the per-instrument tables below therefore have two entries
  // as well.
  f.instruments = std::vector<uint8_t>(38, 0);
  f.instruments[3] = 1;
  f.instruments[5] = 248;
  f.instr_glide = {0, 0};
  f.instr_pw12 = {{512, 3584, 0, 2048}, {0, 0, 0, 0}};
  f.instr_gt = {0, 0};
  f.instr_fw = {0, 0};
  f.instr_vibrato = {{2, 0, 0}, {0, 0, 0}};
  // Two rows of zeros rather than an empty list: the writer leaves the key out in both cases,
  // which is why it is absent from the expected layout.
  f.instr_vibgen = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  f.speeds = {{0, 96}};
  f.names = {"Lead", ""};
  f.lanes.resize(2);
  f.lanes[1].len = 1;
  f.lanes[1].data = {65};
  f.instr_lanes = {{1, 2, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}};
  // One pattern of two steps: 8 bytes at 4 a step here, 6 bytes at 3 a step in `cmds`. The clip
  // placed below names it as `seq` 0 with a `len` of 2.
  f.pool = {{37, 0, 0, 240, 0, 0, 0, 0}};
  f.cmds = {{0, 0, 0, 0, 0, 0}};
  f.arrangement = {{ClipInst{0, 0, 0, "Verse", 0, 2}}, {}, {}};
  f.loop_b = 16;
  f.markers = {Marker{0, "Start"}};
  // The first two bytes are the tick, low byte first: 44 + 1 * 256 = 300. The other three are kind
  // 2 and the parameters 15 and 0.
  f.automation = {{{44, 1, 2, 15, 0}}, {}, {}, {}};
  return f;
}

// Gives the compact form of the settings, so the layout tests can splice it into their expected
// text. That makes them blind to a mistake inside the params record itself; the next test compares
// that record with a literal.
std::string params_line(const Params& p) {
  std::string s;
  json::write_record(s, p);
  return s;
}

// A setting at its default is still written, unlike many fields of other records, so a new field
// in `Params` must be added to this literal at its place in the declaration. `hr_adsr` shows as
// 3840, the decimal of 0x0F00.
TEST(ProjectWriter, ParamsAreOneCompactRecordOfAllKeys) {
  Params p;
  p.volume = 15;
  p.tuning = -3;
  EXPECT_EQ(params_line(p),
            "{\"volume\":15,\"filter\":0,\"speed\":0,\"barlength\":0,\"filter_voice\":0,\"tunestart\":0,"
            "\"tunelength\":0,\"tunerestart\":0,\"constant\":0,\"swing\":0,\"hard_restart\":true,"
            "\"hr_adsr\":3840,\"hr_window\":0,\"adsr_sf2\":0,\"write_order\":0,\"pulse_fetch\":0,"
            "\"fx_tick0\":0,\"arp_lane\":0,\"vib_centre\":0,\"arp_first\":0,\"arp_sticky\":0,"
            "\"cutoff_bits\":0,\"sid_model\":2,\"origin\":0,\"multispeed\":1,\"multispeed_mode\":0,"
            "\"voice_rates\":[1,1,1],\"filter_law\":0,\"cutoff_seed\":0,\"glide_law\":0,\"filt_last\":0,"
            "\"cut_start\":0,\"pack_freq_gen\":0,\"pack_fold\":0,\"pack_clipstagger\":0,"
            "\"pack_gstagger\":0,\"low_raster\":0,\"freq_table\":0,\"tuning\":-3,\"bend_rule\":0,"
            "\"pitch_layer\":0,\"buffered_writes\":0,\"buffer_form\":0,\"note_delay\":0,"
            "\"time_sig\":[4,4],\"beat_ticks\":4,\"count_in\":0,\"count_song\":0,\"rec_click\":1,"
            "\"loop_take\":0,\"last_clip_wins\":false}");
}

// The layout mixes styles on purpose of the format: instruments break after 19 bytes, patterns and
// clips take a line per row with spaced commas, and small tables stay on one line without spaces.
// Keys for empty optional parts (`kept`, `import`, `rec_range`, `export`) are absent, while `ui`
// is written as null.
TEST(ProjectWriter, TheExampleSongIsLaidOutExactly) {
  SaveFile f = example_song();
  const std::string want =
      "{\n"
      "  \"version\": 4,\n"
      "  \"params\": " + params_line(f.params) + ",\n"
      "  \"instruments\": [\n"
      "    0, 0, 0, 1, 0, 248, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,\n"
      "    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n"
      "  ],\n"
      "  \"instr_glide\": [0, 0],\n"
      "  \"instr_pw12\": [[512,3584,0,2048],[0,0,0,0]],\n"
      "  \"instr_gt\": [0, 0],\n"
      "  \"instr_fw\": [0, 0],\n"
      "  \"instr_vibrato\": [[2,0,0],[0,0,0]],\n"
      "  \"speeds\": [[0,96]],\n"
      "  \"names\": [\"Lead\",\"\"],\n"
      "  \"lanes\": [\n"
      "    {\"start\":0,\"end\":0,\"repeat\":0,\"speed\":0,\"len\":0,\"data\":[]},\n"
      "    {\"start\":0,\"end\":0,\"repeat\":0,\"speed\":0,\"len\":1,\"data\":[65]}\n"
      "  ],\n"
      "  \"instr_lanes\": [\n"
      "    [1,2,1,1,1,1],\n"
      "    [1,1,1,1,1,1]\n"
      "  ],\n"
      "  \"pool\": [\n"
      "    [37, 0, 0, 240, 0, 0, 0, 0]\n"
      "  ],\n"
      "  \"cmds\": [\n"
      "    [0, 0, 0, 0, 0, 0]\n"
      "  ],\n"
      "  \"arrangement\": [\n"
      "    [[0, 0, 0, \"Verse\", 0, 2]],\n"
      "    [],\n"
      "    []\n"
      "  ],\n"
      "  \"loop_a\": 0,\n"
      "  \"loop_r\": 0,\n"
      "  \"loop_b\": 16,\n"
      "  \"loop_on\": false,\n"
      "  \"markers\": [{\"tick\":0,\"name\":\"Start\"}],\n"
      "  \"automation\": [\n"
      "    [[44, 1, 2, 15, 0]],\n"
      "    [],\n"
      "    [],\n"
      "    []\n"
      "  ],\n"
      "  \"ui\": null\n"
      "}\n";
  EXPECT_EQ(song::write_save_file(f), want);
  // One setting away from its default is enough to bring in the whole export block, placed between
  // `params` and `instruments`. Its `audio`, `midi` and `manifest` are still at their defaults and
  // stay out, but the unset `base` and `zp` appear as null.
  f.export_.title = "Verse";
  const std::string text = song::write_save_file(f);
  EXPECT_NE(text.find("  \"params\": " + params_line(f.params) + ",\n  \"export\": {\"title\":\"Verse\","
                      "\"author\":\"\",\"released\":\"\",\"compact\":true,\"search\":16,\"base\":null,"
                      "\"zp\":null},\n  \"instruments\": ["),
            std::string::npos);
}

TEST(ProjectWriter, ConditionalKeysAndOddValues) {
  SaveFile f = example_song();
  // Only zeros, so the key must vanish from the text although the list has two rows.
  f.instr_pw12 = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  f.lanes.clear();
  f.automation = {{}, {}, {}, {{44, 1, 2, 16, 0}}};
  // 244 is -12 semitones in two's complement; the file carries the unsigned byte, not the negative
  // number.
  f.arrangement[0][0].transpose = 244;
  // Holds a quote, a backslash followed by the letter t, a real tab and a two-byte UTF-8 letter.
  // The first three kinds must be escaped, and the letter must pass through as its raw bytes.
  f.names = {"q\"b\\t\t\xc3\xa9"};
  f.kept = {ClipInst{1, 2, 3, "k", 4, 5}, ClipInst{6, 7, 8, "", 0, 0}};
  f.rec_range = std::array<uint32_t, 2>{3, 9};
  f.instr_drum = {{0, 0, 1}};
  // Neither `file_changed` nor the two note lists hold anything, so the import line ends after
  // `imported`. A `subtune` of 0 is still written.
  f.import = Record{"a.sng", "GoatTracker", 0, 1, "now", std::nullopt, {}, {}};
  // The keys are given as b, then a, and come out as a, then b: the text of `ui` follows the key
  // order of the `Json` object, not that of the input.
  f.ui = Json::parse(R"({"b":-2.5,"a":[1,"x",null]})");
  const std::string text = song::write_save_file(f);
  EXPECT_EQ(text.find("instr_pw12"), std::string::npos);
  EXPECT_NE(text.find("  \"lanes\": [],\n"), std::string::npos);
  EXPECT_NE(text.find("    [[0, 244, 0, \"Verse\", 0, 2]],\n"), std::string::npos);
  EXPECT_NE(text.find("  \"automation\": [\n    [],\n    [],\n    [],\n    [[44, 1, 2, 16, 0]]\n  ],\n"),
            std::string::npos);
  EXPECT_NE(text.find("  \"names\": [\"q\\\"b\\\\t\\t\xc3\xa9\"],\n"), std::string::npos);
  EXPECT_NE(text.find("  \"kept\": [[1, 2, 3, \"k\", 4, 5], [6, 7, 8, \"\", 0, 0]],\n"), std::string::npos);
  EXPECT_NE(text.find("  \"rec_range\": [3, 9],\n"), std::string::npos);
  EXPECT_NE(text.find("  \"instr_drum\": [[0,0,1]],\n"), std::string::npos);
  EXPECT_NE(text.find("  \"import\": {\"file\":\"a.sng\",\"format\":\"GoatTracker\",\"subtune\":0,"
                      "\"multispeed\":1,\"imported\":\"now\"},\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("  \"ui\": {\"a\":[1,\"x\",null],\"b\":-2.5}\n}\n"));
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

// Covers which keys a single record leaves out. An empty marker name goes, while the three export
// texts are written even when empty, so omission is a rule of each field and not of its type. The
// string is cleared between records so that each comparison sees one record alone.
TEST(ProjectWriter, RecordOmissions) {
  std::string s;
  Lane curve;
  curve.end = 1;
  curve.repeat = 1;
  curve.len = 2;
  // A row is written as an object with one key, the variant's saved name: a bare number under
  // `Set`, an object with `d` and `n` under `Ramp`. The empty `data` is still written because
  // readers require it, while the empty `fixed`, `ctl`, `routes` and `name` are dropped.
  curve.rows = {CurveSet{1200}, CurveRamp{-3, 4}};
  curve.kind = 3;
  json::write_record(s, curve);
  EXPECT_EQ(s, "{\"start\":0,\"end\":1,\"repeat\":1,\"speed\":0,\"len\":2,\"data\":[],\"rows\":[{\"Set\":1200},"
               "{\"Ramp\":{\"d\":-3,\"n\":4}}],\"kind\":3}");
  s.clear();
  json::write_record(s, Marker{96, ""});
  EXPECT_EQ(s, "{\"tick\":96}");
  s.clear();
  ExportSettings e;
  json::write_record(s, e);
  EXPECT_EQ(s, "{\"title\":\"\",\"author\":\"\",\"released\":\"\",\"compact\":true,\"search\":16,\"base\":null,\"zp\":null}");
  s.clear();
  // Leaving the default in one field of `midi` and one of `audio` brings back each object with all
  // its keys, not just the changed one. Whole floats keep a decimal part, as in 2.0.
  e.midi.arps = 1;
  e.audio.rate = 48000;
  json::write_record(s, e);
  EXPECT_TRUE(s.ends_with(",\"audio\":{\"flac\":false,\"rate\":48000,\"mix\":true,\"voices\":0,\"instruments\":0,"
                          "\"each\":false,\"minus_chip\":false,\"noise_file\":false,\"passes\":0,"
                          "\"between_locators\":false,\"tail\":2.0,\"fade\":0.0,\"bpm\":null,"
                          "\"export_image\":false},\"midi\":{\"time_sig\":null,\"beat_ticks\":null,\"arps\":1}}"))
      << s;
  s.clear();
  InstrData d;
  d.drum = {0, 0, 1};
  // The position in `lanes` is the slot, so a slot without a lane has to be written as null;
  // dropping it would shift the later lanes down. In the same record the all-zero `rates` is left
  // out.
  d.lanes = {std::nullopt, Lane{}};
  json::write_record(s, d);
  EXPECT_EQ(s, "{\"name\":\"\",\"record\":[],\"glide\":0,\"pw12\":[0,0,0,0],\"gt\":0,\"fw\":0,\"vibrato\":[0,0,0],"
               "\"vibgen\":[0,0,0,0,0],\"sweepgen\":[0,0,0,0,0],\"drum\":[0,0,1],\"lanes\":[null,"
               "{\"start\":0,\"end\":0,\"repeat\":0,\"speed\":0,\"len\":0,\"data\":[]}]}");
  s.clear();
  AudioExport a;
  // JSON has no way to write infinity, so the writer puts null in its place.
  a.tail = std::numeric_limits<float>::infinity();
  a.fade = 2.5f;
  json::write_record(s, a);
  EXPECT_NE(s.find("\"tail\":null,\"fade\":2.5,"), std::string::npos);
}

TEST(ProjectWriter, ByteRowsAndRowBlocks) {
  using song::RowForm;
  EXPECT_EQ(song::format_byte_rows({1, 2, 3, 4}, RowForm::Pairs), (std::vector<std::string>{"[1,2]", "[3,4]"}));
  EXPECT_EQ(song::format_byte_rows({44, 1, 2, 16, 0}, RowForm::SpacedFives),
            (std::vector<std::string>{"[44, 1, 2, 16, 0]"}));
  // Only full groups become rows: seven bytes give two triples with one byte left over, or one
  // group of five with two left over.
  EXPECT_EQ(song::format_byte_rows({1, 2, 3, 4, 5, 6, 7}, RowForm::Triples).size(), 2u);
  EXPECT_EQ(song::format_byte_rows({1, 2, 3, 4, 5, 6, 7}, RowForm::SpacedFives).size(), 1u);
  EXPECT_EQ(song::rows_block({}), "[]");
  EXPECT_EQ(song::rows_block({"a", "b"}), "[\n    a,\n    b\n  ]");
  SaveFile f = example_song();
  // Cuts the 38 bytes to one whole instrument and one stray byte. Unlike the grouped rows above,
  // the instrument block keeps the remainder, on a short line of its own, so no byte of a damaged
  // table is lost on writing.
  f.instruments.resize(20);
  EXPECT_NE(song::write_save_file(f).find("0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,\n    0\n  ],"),
            std::string::npos);
}

// Every field away from its default (the never-written old tables too).
SaveFile full_song() {
  // Builds on the example song and pushes many values to the edge of their type, so a field that
  // is narrowed, read with the wrong sign or forgotten on one road shows up in the round trip. A
  // field added to the records needs a value here too, or its loss would go unseen.
  SaveFile f = example_song();
  f.version = 3;
  Params& p = f.params;
  p.filter = 1, p.barlength = 3, p.filter_voice = 2, p.tunestart = 5, p.tunelength = 6;
  p.tunerestart = 7, p.constant = 8, p.swing = 513, p.hard_restart = false, p.hr_adsr = 1;
  p.hr_window = 1, p.adsr_sf2 = 2, p.write_order = 3, p.pulse_fetch = 4, p.fx_tick0 = 5;
  p.arp_lane = 2, p.vib_centre = 1, p.arp_first = 2, p.arp_sticky = 1, p.cutoff_bits = 2;
  p.sid_model = 1, p.origin = 5, p.multispeed = 4, p.multispeed_mode = 1, p.voice_rates = {2, 3, 4};
  p.filter_law = 3, p.cutoff_seed = 4, p.glide_law = 2, p.filt_last = 1, p.cut_start = 1;
  p.pack_freq_gen = 1, p.pack_fold = 1, p.pack_clipstagger = 1, p.pack_gstagger = 1;
  p.low_raster = 1, p.freq_table = 1, p.tuning = -32768, p.bend_rule = 1, p.pitch_layer = 1;
  p.buffered_writes = 1, p.buffer_form = 1, p.note_delay = 1, p.time_sig = {7, 8};
  p.beat_ticks = 3, p.count_in = 2, p.count_song = 1, p.rec_click = 0, p.loop_take = 1;
  p.last_clip_wins = true;
  f.instr_vibgen = {{1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}};
  f.instr_sweepgen = {{5, 4, 3, 2, 1}, {0, 0, 0, 0, 9}};
  f.instr_rates = {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}};
  f.instr_drum = {{1, 2, 3}, {0, 0, 0}};
  f.lanes[0].fixed = {1, 0};
  f.lanes[0].ctl = {3};
  f.lanes[0].routing = 7;
  f.lanes[0].routes = {1, 2};
  f.lanes[0].rows = {CurveSet{65535}, CurveRamp{-32768, 250}, CurveRamp{32767, 0}};
  // The control byte 1 may not stand raw inside a JSON string, so the name comes back whole only
  // if the writer escapes it.
  f.lanes[0].name = "cut\x01off";
  f.lanes[0].kind = 3;
  f.kept = {ClipInst{4294967295u, 255, 255, "k\"ept", 4294967295u, 1}};
  f.loop_a = 1, f.loop_r = 2, f.loop_b = 4294967295u, f.loop_on = true;
  f.rec_range = std::array<uint32_t, 2>{0, 4294967295u};
  f.markers.push_back(Marker{4294967295u, ""});
  // `big` is the largest unsigned 64-bit number; held as a double it would round to 2^64, so it
  // survives only as an integer. `n` and `x` cover a negative integer and a small number with an
  // exponent.
  f.ui = Json::parse(R"({"mute":[true,false],"n":-7,"x":1.5e-7,"big":18446744073709551615,"s":"\u00e9"})");
  f.import = Record{"a", "b", UINT64_MAX, 3, "c", "d", {Note{"w", 1}}, {Note{"v", 4294967295u}}};
  ExportSettings& e = f.export_;
  e.title = "t", e.author = "a", e.released = "r", e.compact = false, e.search = 0;
  e.base = 0x1000, e.zp = 0xfb, e.manifest = true;
  // 0.1 and 1e-7 have no exact binary form; the text must carry enough digits for the reader to
  // land on the same float.
  e.audio = AudioExport{true, 48000, false, 7, UINT64_MAX, true, true, true, 3, true, 0.1f, 1e-7f, 133.5f, true};
  e.midi = MidiExport{std::array<uint8_t, 2>{6, 8}, 2, 2};
  // The text writer never puts out this list or the four tables below. The text round trip must
  // therefore clear them from what it expects, while the value form keeps them.
  f.instr_vib = {{1, 2}};
  f.arp = {1};
  f.wave = {2};
  f.filt = {3};
  f.pulse = {4};
  return f;
}

// Looks through a list of rows for a single nonzero value; an empty list, or one with only empty
// rows, gives false. The round trip uses it to mirror the writer's rule for dropping all-zero
// tables.
template <class T>
bool any_nonzero(const std::vector<T>& list) {
  for (const auto& g : list)
    for (auto v : g)
      if (v) return true;
  return false;
}

// All fields but the version stay at the reader's defaults, so the required settings are 0 here;
// this is not the song a user gets from `Song::new_song()`.
SaveFile blank_song() {
  SaveFile f;
  f.version = 4;
  return f;
}

TEST(ProjectRoundTrip, WriteReadWriteIsByteIdentical) {
  auto def = files::default_save_file();
  ASSERT_TRUE(def) << def.error();
  for (const SaveFile& song : {blank_song(), *def, example_song(), full_song()}) {
    const std::string first = song::write_save_file(song);
    auto back = read_project_text(first);
    ASSERT_TRUE(back) << back.error().text() << "\n" << first;
    // Equal bytes on the second write show that writing has settled: opening and saving a project
    // without edits doesn't alter the file.
    EXPECT_EQ(song::write_save_file(*back), first);
    // The value road reads the same record.
    auto value = parse_json_value(first);
    ASSERT_TRUE(value);
    auto via_value = read_project_value(std::move(*value));
    ASSERT_TRUE(via_value) << via_value.error();
    EXPECT_EQ(*via_value, *back);
    // Everything but the never-written old tables comes back.
    SaveFile expect = song;
    // A table of zeros is not written and so comes back empty: the example song's two rows of
    // `instr_vibgen` return as no rows. The tables passed here must match those the writer drops;
    // `instr_gt`, for one, is written even when zero and must not be added.
    auto zero = [](auto& list) {
      if (!any_nonzero(list)) list.clear();
    };
    zero(expect.instr_pw12);
    zero(expect.instr_vibgen);
    zero(expect.instr_sweepgen);
    zero(expect.instr_rates);
    zero(expect.instr_drum);
    expect.instr_vib.clear();
    expect.arp.clear();
    expect.wave.clear();
    expect.filt.clear();
    expect.pulse.clear();
    EXPECT_EQ(*back, expect);
    // Repeats the comparison field by field so that a failure names the saved key. The inner
    // lambda is compiled for every field type, and the `if constexpr` keeps it from comparing two
    // fields of different types; at run time index `i` picks the same field in both records.
    json::each_field(expect, [&](size_t i, const auto& m) {
      json::visit_field(*back, i, [&](auto& b) {
        if constexpr (std::is_same_v<std::decay_t<decltype(b)>, std::decay_t<decltype(m)>>) {
          EXPECT_TRUE(b == m) << json::Desc<SaveFile>::keys[i];
        }
        return true;
      });
    });
  }
}

TEST(DefaultSong, TheEmbeddedTextReadsAsTheDescribedSong) {
  std::string_view text = files::default_song_text();
  // The size and the line ends are fixed as well: the embedded text uses CR LF, whereas the
  // project writer puts out LF alone. Changing the embedded song means updating this number.
  EXPECT_EQ(text.size(), 9743u);
  EXPECT_TRUE(text.starts_with("{\r\n  \"version\": 3,\r\n"));
  EXPECT_TRUE(text.ends_with("  \"ui\": null\r\n}\r\n"));
  auto r = files::default_save_file();
  ASSERT_TRUE(r) << r.error();
  const SaveFile& f = *r;
  // Reading keeps the version found in the text and doesn't raise it to 4.
  EXPECT_EQ(f.version, 3u);
  EXPECT_EQ(f.params.volume, 15);
  EXPECT_EQ(f.params.speed, 6);
  EXPECT_EQ(f.params.barlength, 4);
  EXPECT_EQ(f.params.filter_voice, 1);
  EXPECT_EQ(f.params.tunelength, 1);
  EXPECT_EQ(f.params.origin, 5);
  EXPECT_TRUE(f.params.last_clip_wins);
  EXPECT_EQ(f.params.arp_first, 0);
  EXPECT_EQ(f.params.tuning, 0);
  ASSERT_EQ(f.instruments.size(), 64u * 19);
  EXPECT_EQ(std::vector<uint8_t>(f.instruments.begin(), f.instruments.begin() + 6),
            (std::vector<uint8_t>{0, 0, 0, 1, 0, 0xf8}));
  EXPECT_EQ(f.instr_pw12.size(), 64u);
  EXPECT_EQ(f.instr_pw12[0], (std::array<uint16_t, 4>{512, 3584, 0, 2048}));
  EXPECT_EQ(f.instr_vibrato[0], (std::array<uint8_t, 3>{2, 0, 0}));
  EXPECT_EQ(f.names, std::vector<std::string>{""});
  ASSERT_EQ(f.lanes.size(), 8u);
  EXPECT_EQ(f.lanes[7].data, std::vector<uint8_t>{65});
  EXPECT_EQ(f.lanes[7].len, 1);
  EXPECT_EQ(f.instr_lanes[0], (std::vector<uint16_t>{1, 7, 3, 4, 5, 6}));
  EXPECT_EQ(f.instr_lanes[63], (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(f.pool.size(), 3u);
  // 64 bytes at 4 a step and 48 command bytes at 3 a step both make 16 steps, which is also where
  // the loop ends.
  EXPECT_EQ(f.pool[2].size(), 64u);
  EXPECT_EQ(f.cmds[1].size(), 48u);
  ASSERT_EQ(f.arrangement.size(), 3u);
  // The third list places pattern 2 at tick 0 with a `len` of 0, which means it plays to the
  // pattern's end.
  EXPECT_EQ(f.arrangement[2], (std::vector<ClipInst>{ClipInst{0, 0, 2, "", 0, 0}}));
  EXPECT_EQ(f.loop_b, 16u);
  EXPECT_FALSE(f.loop_on);
  EXPECT_FALSE(f.ui);
  EXPECT_EQ(f.export_, ExportSettings{});
}

TEST(SaveFileRead, RequiredFieldsFormsAndDefaults) {
  auto r = read_project_text("{" + kRequired + "}");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->export_, ExportSettings{});
  EXPECT_FALSE(r->rec_range);
  EXPECT_FALSE(r->import);
  // The array form gives fields by position. These are the first three of the 35, and `mid` fills
  // the next 17, up to `pulse`, with empty lists. The three lists after that are required, so an
  // array that stops after three elements is refused with length 20: the 17 optional places are
  // defaulted and place 20, counted from 0, is `pool`.
  const std::string v4 = "[4,[15,0,6,4,1,0,1,0,0],[],";
  const std::string mid = "[],[],[],[],[],[],[],[],[],[],[],[],[],[],[],[],[],";
  // The text road adds a line and column; the value road has none once the text is parsed, and
  // marks a parse failure with `parse: `. They also differ in order: with a bad `version` before a
  // bad `arp`, the text road reports `version` and the value road `arp`, as the object's keys are
  // sorted. An unknown key is skipped on the text road without checking number ranges. Columns
  // follow from `kRequired`: brace, 95 characters and brace fill 97, so a stray x is at 98.
  struct Case {
    std::string text, from_text, from_value;
  } cases[] = {
      {"{}", "missing field `version` at line 1 column 2", "missing field `version`"},
      {"[]", "invalid length 0, expected struct SaveFile with 35 elements at line 1 column 2",
       "invalid length 0, expected struct SaveFile with 35 elements"},
      {"[1]", "invalid length 1, expected struct SaveFile with 35 elements at line 1 column 3",
       "invalid length 1, expected struct SaveFile with 35 elements"},
      {"[4,[15,0,6,4,1,0,1,0,0],[]]",
       "invalid length 20, expected struct SaveFile with 35 elements at line 1 column 27",
       "invalid length 20, expected struct SaveFile with 35 elements"},
      {v4 + mid + "[],[],[]]", "ok", "ok"},
      {v4 + mid + "[],[],[],[],[],0,0,0,false,null,[],null,null,[],{},5]",
       "trailing characters at line 1 column 130", "invalid length 36, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct SaveFile at line 1 column 1",
       "invalid type: integer `5`, expected struct SaveFile"},
      {"", "EOF while parsing a value at line 1 column 0", "parse: EOF while parsing a value at line 1 column 0"},
      {"{\"version\":4,\"params\":[1,0,0,0,0,0,0,0,0]}", "missing field `instruments` at line 1 column 42",
       "missing field `instruments`"},
      {"{\"version\":4,\"instruments\":[]}", "missing field `params` at line 1 column 30", "missing field `params`"},
      {"{" + kRequired + "}x", "trailing characters at line 1 column 98",
       "parse: trailing characters at line 1 column 98"},
      {"{" + kRequired + ",\"params\":5}", "duplicate field `params` at line 1 column 105", "invalid type: integer `5`, expected struct Params"},
      {"{\"version\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 13",
       "invalid value: integer `-1`, expected u32"},
      {"{\"version\":7," + kRequired.substr(12) + "}", "ok", "ok"},
      {"{" + kRequired + ",\"loop_on\":1}", "invalid type: integer `1`, expected a boolean at line 1 column 108",
       "invalid type: integer `1`, expected a boolean"},
      {"{" + kRequired + ",\"rec_range\":[5]}", "invalid length 1, expected an array of length 2 at line 1 column 112",
       "invalid length 1, expected an array of length 2"},
      {"{" + kRequired + ",\"rec_range\":[1,2,3]}", "trailing characters at line 1 column 115",
       "invalid length 3, expected fewer elements in array"},
      {"{" + kRequired + ",\"export\":null}", "invalid type: null, expected struct ExportSettings at line 1 column 110",
       "invalid type: null, expected struct ExportSettings"},
      {"{" + kRequired + ",\"rec_range\":null,\"ui\":null,\"import\":null}", "ok", "ok"},
      {"{" + kRequired + ",\"instr_pw12\":[[1,2,3]]}",
       "invalid length 3, expected an array of length 4 at line 1 column 118",
       "invalid length 3, expected an array of length 4"},
      {"{" + kRequired + ",\"automation\":[[[1,2,3,4,5]],[]]}", "ok", "ok"},
      {"{" + kRequired + ",\"colour\":[1e999,\"\\ud800\",[[[[]]]]]}", "ok", "parse: number out of range at line 1 column 112"},
      {"{" + kRequired + ",\"colour\":[1,]}", "expected value at line 1 column 110",
       "parse: trailing comma at line 1 column 110"},
      {"{\"version\":-1,\"arp\":true}", "invalid value: integer `-1`, expected u32 at line 1 column 13",
       "invalid type: boolean `true`, expected a sequence"},
      {"\xff", "stream did not contain valid UTF-8", "parse: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(via_text<SaveFile>(c.text), c.from_text) << c.text;
    EXPECT_EQ(via_value<SaveFile>(c.text), c.from_value) << c.text;
  }
  auto ui = read_project_text("{" + kRequired + ",\"ui\":{\"a\":[1,\"x\",null],\"b\":-2.5}}");
  ASSERT_TRUE(ui);
  EXPECT_EQ(*ui->ui, Json::parse(R"({"a":[1,"x",null],"b":-2.5})"));
  // A repeated key is an error on the text road, but a parsed object keeps one entry per key and
  // the last one wins, so 9 replaces 4.
  auto dup = parse_json_value("{" + kRequired + ",\"version\":9}");
  EXPECT_EQ(read_project_value(std::move(*dup))->version, 9u);
}

TEST(SaveFileRead, EveryFieldKindRefusesAWrongType) {
  for (size_t i = 0; i < 35; ++i) {
    const std::string key(json::Desc<SaveFile>::keys[i]);
    // `ui` takes any JSON value, so a string there is no error.
    if (key == "ui") continue;
    std::string want = "a sequence";
    // The prefix also matches `loop_on`, which is a bool; the next line corrects it and must stay
    // after this one.
    if (key == "version" || key.starts_with("loop_")) want = "u32";
    if (key == "loop_on") want = "a boolean";
    if (key == "params") want = "struct Params";
    if (key == "rec_range") want = "an array of length 2";
    if (key == "import") want = "struct Record";
    if (key == "export") want = "struct ExportSettings";
    const std::pair<std::string, std::string> required[] = {
        {"version", "4"}, {"params", "[15,0,6,4,1,0,1,0,0]"}, {"instruments", "[]"},
        {"pool", "[]"},   {"cmds", "[]"},                     {"arrangement", "[]"}};
    // The wrong value goes first, so the text road meets it before anything else. The other
    // required keys follow with good values, leaving this fault as the only one, and the key under
    // test is skipped there to avoid a duplicate.
    std::string text = "{\"" + key + "\":\"x\"";
    for (const auto& [k, v] : required)
      if (k != key) text += ",\"" + k + "\":" + v;
    text += "}";
    const std::string msg = "invalid type: string \"x\", expected " + want;
    EXPECT_TRUE(via_text<SaveFile>(text).starts_with(msg + " at line 1 column ")) << key << ": " << via_text<SaveFile>(text);
    EXPECT_EQ(via_value<SaveFile>(text), msg) << key;
  }
}

TEST(SaveFileRead, EveryPrefixOfAProjectIsRefusedAsCutOff) {
  SaveFile f = example_song();
  f.params.tuning = -3;
  f.export_.audio.tail = 2.5f;
  f.import = Record{"a", "b", 0, 1, "c", "d", {Note{"w", 1}}, {}};
  // Written as a raw two-byte letter, so one of the cuts falls between its bytes. Together with
  // the negative and fractional numbers above, it makes the prefixes end inside many kinds of
  // token.
  f.ui = Json::parse(R"({"s":"\u00e9","x":[1.5,null,true]})");
  const std::string text = song::write_save_file(f);
  // Stops one short because the text ends in a brace and a newline: without the newline alone it
  // is still a complete project and would read.
  for (size_t n = 0; n < text.size() - 1; ++n) {
    auto r = read_project_text(std::string_view(text).substr(0, n));
    ASSERT_FALSE(r) << n;
    // A cut inside a character leaves bytes that are not UTF-8.
    EXPECT_TRUE(r.error().is_eof() || r.error().msg == json::kNotUtf8) << n << ": " << r.error().text();
    EXPECT_EQ(r.error().text().find('\n'), std::string::npos);
  }
}

TEST(SaveFileRead, UiNestsUpToTheBudget) {
  auto nest = [](int depth) {
    return "{" + kRequired + ",\"ui\":" + std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']') + "}";
  };
  // The project object is itself one level, so 126 arrays make 127 levels, the deepest that reads.
  EXPECT_EQ(via_text<SaveFile>(nest(126)), "ok");
  const std::string deep = nest(127);
  // The find gives the 0-based place of the key's quote; 5 more characters reach the first
  // bracket, and adding 127 gives the 1-based column of the 127th bracket, the one that goes too
  // deep.
  EXPECT_EQ(via_text<SaveFile>(deep), "recursion limit exceeded at line 1 column " + std::to_string(deep.find("\"ui\":[") + 5 + 127));
  EXPECT_TRUE(via_text<SaveFile>(nest(129)).starts_with("recursion limit exceeded at line 1 column "));
}

TEST(SaveFileRead, VersionsOneToFourOpen) {
  // The version check belongs to `open_project_text`: the plain reader takes any u32, as the case
  // with version 7 above shows. Blank songs are enough here, since only the number differs.
  auto with_version = [](uint32_t v) {
    SaveFile f = blank_song();
    f.version = v;
    return song::write_save_file(f);
  };
  for (uint32_t v = 1; v <= 4; ++v) EXPECT_TRUE(open_project_text(with_version(v))) << v;
  EXPECT_EQ(open_project_text(with_version(5)).error(),
            "project file version 5 was written by a newer build (this one knows up to 4) -- it is "
            "refused rather than half-read");
  EXPECT_EQ(open_project_text(with_version(0)).error(),
            "project file version 0 predates this build and has no migration (known: [1, 2, 3, 4])");
  EXPECT_EQ(open_project_text("{}").error(), "missing field `version` at line 1 column 2");
}

// Some editors save a UTF-8 text with a byte-order mark before it: the project opens as without
// it, and a fault after it is placed as the editor shows the text. A mark anywhere else, or a
// part of one, is still a fault at its place.
TEST(SaveFileRead, AByteOrderMarkBeforeTheProjectIsSkipped) {
  const std::string text = song::write_save_file(blank_song());
  const std::string bom = "\xEF\xBB\xBF";
  auto opened = open_project_text(bom + text);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(song::write_save_file(*opened), text);
  // The column is 2, just as for the same text without the mark, so the three bytes are not
  // counted.
  EXPECT_EQ(open_project_text(bom + "{}").error(), "missing field `version` at line 1 column 2");
  EXPECT_FALSE(open_project_text(bom + bom + text));
  EXPECT_FALSE(open_project_text("\xEF\xBB" + text));
  EXPECT_FALSE(open_project_text(" " + bom + text));
}

TEST(ProjectFile, WrittenUnderATemporaryNameAndRenamed) {
  auto dir = std::filesystem::temp_directory_path() / ("morvane_h5_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  auto path = dir / "song.morvane";
  {
    // The stream is a temporary and closes at the end of the statement, so the old text is on disk
    // before the write that has to replace it.
    std::ofstream(path) << "old";
  }
  ASSERT_TRUE(files::write_project_file(path, example_song()));
  std::stringstream got;
  got << std::ifstream(path).rdbuf();
  EXPECT_EQ(got.str(), song::write_save_file(example_song()));
  EXPECT_FALSE(std::filesystem::exists(dir / "song.morvane.tmp"));
  // The parent folder doesn't exist and the write must not create it; the system's own reason has
  // to reach the caller in the error.
  auto bad = files::write_project_file(dir / "missing" / "x.morvane", example_song());
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("No such file or directory"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(FuzzSeeds, EverySeedOfTheProjectCorporaReads) {
  const std::filesystem::path root = std::filesystem::path(MORVANE_SOURCE_DIR) / "fuzz" / "corpus";
  for (const char* dir : {"project_text", "project_value"}) {
    ASSERT_TRUE(std::filesystem::exists(root / dir)) << dir;
    for (const auto& entry : std::filesystem::directory_iterator(root / dir)) {
      std::stringstream s;
      s << std::ifstream(entry.path(), std::ios::binary).rdbuf();
      auto value = parse_json_value(s.str());
      ASSERT_TRUE(value) << entry.path() << ": " << value.error().text();
      // The folders hold more than projects. Clip text also carries a `version`, so that key alone
      // doesn't mark a project and `sidclips` has to be ruled out too. Each seed must still parse
      // as JSON before it is skipped.
      if (!value->contains("version") || value->contains("sidclips")) continue;
      auto save = read_project_text(s.str());
      EXPECT_TRUE(save) << entry.path() << ": " << save.error().text();
    }
  }
}

}  // namespace

namespace {

// The value form keeps the old tables that the text writer drops, so the full song must come back
// equal with nothing cleared first.
TEST(ValueWriters, ValueFormReadsBackToTheSameRecord) {
  SaveFile f = full_song();
  Json v = json::to_value(f);
  EXPECT_TRUE(v.contains("instr_vib"));
  EXPECT_TRUE(v.contains("arp"));
  EXPECT_TRUE(v["ui"].is_object());
  auto back = read_project_value(v);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, f);
  // Empty lists and unset optionals leave no key, except `ui`, which is present as null just as in
  // the text.
  Json blank = json::to_value(blank_song());
  EXPECT_FALSE(blank.contains("markers"));
  EXPECT_FALSE(blank.contains("rec_range"));
  EXPECT_FALSE(blank.contains("import"));
  EXPECT_TRUE(blank["ui"].is_null());
  EXPECT_EQ(json::to_value(Marker{96, ""}), Json::parse(R"({"tick":96})"));
  EXPECT_EQ(json::to_value(CurveRow(CurveRamp{-3, 4})), Json::parse(R"({"Ramp":{"d":-3,"n":4}})"));
}

}  // namespace
