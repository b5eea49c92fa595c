/*
 * Checks copying clips to text, reading that text back and pasting it into a song. Most tests
 * build a song with sample(), write clips with write_clips, read them through read_ok and then
 * inspect the record or hand it to paste_clips. The refusal tests feed hand-built JSON instead, so
 * that a single part is wrong at a time. read_clips has three outcomes: no value for foreign text,
 * a value holding an error for clip text that cannot be used, and a value holding the clips.
 */
#include "sidcore/docs/clipfile.h"

#include <gtest/gtest.h>

namespace {

// A song whose pattern 1 holds a note on instrument 0, a glide on speed row 1 and an FX. cell
// naming row 1; placed on voices 1 and 2 at ticks 64 and 96.
Song sample() {
  // Steps take four bytes and commands three, so steps[4] to steps[7] and cmds[3] to cmds[5] both
  // belong to step 1. Within a step, byte 0 is the note, byte 1 the flags, byte 2 the instrument
  // and byte 3 the speed row.
  Song s = Song::new_song();
  s.names[0] = "Lead";
  s.instruments[0][5] = 0xF8;
  // Speed rows are named from 1, so this first entry is the row 1 that the glide and the FX. cell
  // refer to.
  s.speeds = {{1, 2}};
  auto& steps = s.pool[1];
  steps[0] = 30;  // note, instrument 0
  steps[4] = 32;
  steps[5] = PatternStep::GLIDE | PatternStep::GLIDE_SPEED;
  steps[7] = 1;
  s.cmds[1][3] = CMD_FX;
  s.cmds[1][5] = 1;
  s.arrangement[1][0].start = 64;
  s.arrangement[1][0].seq = 1;
  s.arrangement[2][0].start = 96;
  return s;
}

// The pairs carry the song's own voices and starts; write_clips makes them relative.
std::vector<std::pair<std::size_t, ClipInst>> both_clips(const Song& s) {
  return {{1, s.arrangement[1][0]}, {2, s.arrangement[2][0]}};
}

// Tests the optional and then the Result inside it. A failure is recorded without stopping the
// test, and an empty record is returned, so callers that index into the clips assert on the size
// first where that matters.
Clips read_ok(const std::string& text) {
  auto r = clipfile::read_clips(text);
  EXPECT_TRUE(r && *r) << (r && !*r ? r->error() : std::string("not clip text"));
  return r && *r ? **r : Clips{};
}

// The lowest voice is 1 and the lowest start 64, so voices 1 and 2 become 0 and 1, and ticks 64
// and 96 become 0 and 32. The 64 step bytes are 16 steps.
TEST(ClipText, VoicesAndStartsAreRelativeToTheFirstCopied) {
  Song s = sample();
  Clips c = read_ok(clipfile::write_clips(s, both_clips(s), false));
  ASSERT_EQ(c.clips.size(), 2u);
  EXPECT_EQ(c.clips[0].voice, 0u);
  EXPECT_EQ(c.clips[0].start, 0u);
  EXPECT_EQ(c.clips[1].voice, 1u);
  EXPECT_EQ(c.clips[1].start, 32u);
  EXPECT_EQ(c.clips[0].steps.size(), 64u);
}

// Speed rows are numbers into one song's table, so a plain copy must not carry them: the glide
// loses its flags and its row, and the FX. cell goes.
TEST(ClipText, APlainCopyDropsWhatNamesItsSong) {
  Song s = sample();
  Clips plain = read_ok(clipfile::write_clips(s, both_clips(s), false));
  EXPECT_EQ(plain.clips[0].steps[5], 0);  // glide bits cleared
  EXPECT_EQ(plain.clips[0].steps[7], 0);
  EXPECT_EQ(plain.clips[0].cmds[3], 0);   // the FX. cell emptied
  EXPECT_TRUE(plain.speeds.empty());
  EXPECT_TRUE(plain.instruments.empty());

  Clips full = read_ok(clipfile::write_clips(s, both_clips(s), true));
  EXPECT_EQ(full.clips[0].steps[7], 1);
  EXPECT_EQ(full.clips[0].cmds[3], CMD_FX);
  // The glide and the FX. cell both name row 1, yet the row is carried once, under its number in
  // the source song.
  ASSERT_EQ(full.speeds.size(), 1u);
  EXPECT_EQ(full.speeds[0].number, 1);
  EXPECT_EQ(full.speeds[0].speed, (std::array<uint8_t, 2>{1, 2}));
  ASSERT_EQ(full.instruments.size(), 1u);
  EXPECT_EQ(full.instruments[0].instr.name, "Lead");
}

TEST(ClipText, AClipRunningPastItsPatternCopiesWhatItShows) {
  // A 2-step pattern under a 5-step clip: the copy holds the two steps, then three empty ones,
  // and pastes back.
  Song s = Song::new_song();
  // Two steps make 8 step bytes and 6 command bytes. Shown at length 5, the clip must come out as
  // 20 and 15 bytes, filled up with zeros.
  s.pool[1] = {30, 0, 0, 0, 32, 0, 0, 0};
  s.cmds[1] = {CMD_FX, 1, 0, 0, 0, 0};
  ClipInst& c = s.arrangement[0][0];
  c.seq = 1;
  c.len = 5;
  Clips copied = read_ok(clipfile::write_clips(s, {{0, c}}, true));
  ASSERT_EQ(copied.clips.size(), 1u);
  EXPECT_EQ(copied.clips[0].steps,
            (std::vector<uint8_t>{30, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(copied.clips[0].cmds.size(), 15u);
  EXPECT_EQ(copied.clips[0].cmds[0], CMD_FX);
  // Pasting proves that the padded copy is still a consistent clip, with three command bytes for
  // each four step bytes.
  auto placed = clipfile::paste_clips(s, copied, false);
  ASSERT_TRUE(placed) << placed.error();
}

TEST(ClipText, WritesTheFixedLayout) {
  Song s = Song::new_song();
  // Cuts the pattern to a single step, which keeps the expected text short.
  s.pool[0].resize(4);
  s.cmds[0].resize(3);
  std::string text = clipfile::write_clips(s, {{0, s.arrangement[0][0]}}, false);
  EXPECT_EQ(text,
            "{\n  \"sidclips\": 1,\n  \"version\": 4,\n  \"clips\": [\n"
            "    {\"voice\": 0, \"start\": 0, \"transpose\": 0, \"name\": \"\",\n"
            "     \"steps\": [0,0,0,0],\n     \"cmds\": [0,0,0]}\n  ]\n}\n");
  // The new song holds no pattern 200, so the clip is left out and the text still has a
  // well-formed, empty clips array.
  ClipInst missing;
  missing.seq = 200;
  EXPECT_EQ(clipfile::write_clips(s, {{0, missing}}, false),
            "{\n  \"sidclips\": 1,\n  \"version\": 4,\n  \"clips\": [\n\n  ]\n}\n");
}

// Text pasted from a chat or document may arrive inside a Markdown fence. The two forms differ in
// the language tag, the leading spaces and the line ends around the closing fence, and both must
// give the same record as the bare text.
TEST(ClipText, FencedTextReadsAsTheBareText) {
  Song s = sample();
  std::string text = clipfile::write_clips(s, both_clips(s), true);
  Clips bare = read_ok(text);
  EXPECT_EQ(read_ok("```json\n" + text + "```\n"), bare);
  EXPECT_EQ(read_ok("  ```\n" + text + "\n```"), bare);
}

TEST(ClipText, CutAndForeignTexts) {
  Song s = sample();
  std::string text = clipfile::write_clips(s, both_clips(s), false);
  // The searched piece is 10 characters long, so the cut falls right after the opening bracket.
  // The sidclips key is still there, which is what lets the reader tell cut clip text from foreign
  // text.
  std::string cut = text.substr(0, text.find("\"clips\": [") + 10);
  auto r = clipfile::read_clips(cut);
  // The outer value is present and the inner one failed: recognised as clip text, but unusable.
  ASSERT_TRUE(r && !*r);
  EXPECT_EQ(r->error(), "the text stops before the clips do, its last lines missing");
  EXPECT_FALSE(clipfile::read_clips("{\"other\": [1, 2"));  // cut, but not clip text
  EXPECT_FALSE(clipfile::read_clips("hello"));
  EXPECT_FALSE(clipfile::read_clips("{\"version\": 4}"));
}

TEST(ClipText, Refusals) {
  // Builds one clip as JSON from raw arrays, so that a case can pair steps and commands that do
  // not fit each other.
  auto clip = [](const std::string& steps, const std::string& cmds, int voice = 0) {
    return "{\"voice\":" + std::to_string(voice) + ",\"start\":0,\"steps\":" + steps +
           ",\"cmds\":" + cmds + "}";
  };
  // The extra text lands after the clips array inside the outer object, so it has to begin with a
  // comma.
  auto text = [](const std::string& clips, const std::string& more = "", int sidclips = 1,
                 int version = 4) {
    return "{\"sidclips\":" + std::to_string(sidclips) + ",\"version\":" + std::to_string(version) +
           ",\"clips\":[" + clips + "]" + more + "}";
  };
  // Two steps: 8 step bytes with 6 command bytes. Cases that add a bad program or instrument start
  // from this, so the clip itself cannot be the cause of the refusal.
  const std::string good = clip("[0,0,0,0,0,0,0,0]", "[0,0,0,0,0,0]");
  const std::string damaged =
      "damaged clips: a clip's steps, commands or voice are not what a clip can hold";
  struct Case {
    std::string text;
    std::string sentence;
  };
  // In order: a newer sidclips number, a newer version, no clips, 3 command bytes where 2 steps
  // need 6, no steps, and voice 3 where voices run 0 to 2. Then come programs with slot 6 outside
  // 0 to 5, table data in a curve slot, and end 2 with one data byte. Last is a short record,
  // whose instrument number 10 is shown in hex as 0A.
  std::vector<Case> cases = {
      {text(good, "", 2), "clips copied from a newer Morvane; update this one to paste them"},
      {text(good, "", 1, 5), "clips copied from a newer Morvane; update this one to paste them"},
      {text(""), "the text holds no clips"},
      {text(clip("[0,0,0,0,0,0,0,0]", "[0,0,0]")), damaged},
      {text(clip("[]", "[]")), damaged},
      {text(clip("[0,0,0,0]", "[]", 3)), damaged},
      {text(good, ",\"lanes\":[{\"number\":3,\"slot\":6,\"start\":0,\"end\":0,\"repeat\":0,"
                  "\"speed\":0,\"data\":[1]}]"),
       "damaged clips: a program for no instrument slot"},
      {text(good, ",\"lanes\":[{\"number\":3,\"slot\":4,\"start\":0,\"end\":0,\"repeat\":0,"
                  "\"speed\":0,\"data\":[1]}]"),
       "the vibrato program 3: is a table; that slot takes a curve"},
      {text(good, ",\"lanes\":[{\"number\":9,\"slot\":1,\"start\":0,\"end\":2,\"repeat\":0,"
                  "\"speed\":0,\"data\":[1]}]"),
       "the waveform program 9: has a loop outside its steps"},
      {text(good, ",\"instruments\":[{\"number\":10,\"record\":[1,2]}]"),
       "instrument 0A: its record is 2 bytes, not 19"},
  };
  for (const Case& c : cases) {
    auto r = clipfile::read_clips(c.text);
    ASSERT_TRUE(r) << c.text;
    ASSERT_FALSE(*r) << c.text;
    EXPECT_EQ(r->error(), c.sentence) << c.text;
  }
  auto ok6 = clipfile::read_clips(text(good));
  ASSERT_TRUE(ok6 && *ok6);
  // An empty command array is accepted as well as a full one; a partial one is refused above.
  auto ok0 = clipfile::read_clips(text(clip("[0,0,0,0,0,0,0,0]", "[]")));
  ASSERT_TRUE(ok0 && *ok0);
}

// Version 1 numbers are translated on reading: command 12 becomes 7 with its parameters kept, 8 is
// emptied along with its parameters, and 2 stays as it is. The record then reports version 4.
TEST(ClipText, OldCommandNumbersAreBroughtUpToDate) {
  std::string t =
      "{\"sidclips\":1,\"version\":1,\"clips\":[{\"voice\":0,\"start\":0,"
      "\"steps\":[0,0,0,0,0,0,0,0,0,0,0,0],\"cmds\":[12,1,2,8,3,4,2,5,6]}]}";
  Clips c = read_ok(t);
  EXPECT_EQ(c.version, 4u);
  EXPECT_EQ(c.clips[0].cmds, (std::vector<uint8_t>{7, 1, 2, 0, 0, 0, 2, 5, 6}));
}

// Everything the clips name is already in the song, so the linked paste finds matches for
// instruments, rows and patterns and adds none. The second start stays 32 because the paste tick
// defaults to 0.
TEST(PasteClips, BackIntoItsOwnSongAddsNothingAndLinks) {
  Song s = sample();
  Clips c = read_ok(clipfile::write_clips(s, both_clips(s), true));
  Song before = s;
  auto placed = clipfile::paste_clips(s, c, true);
  ASSERT_TRUE(placed) << placed.error();
  ASSERT_EQ(placed->size(), 2u);
  EXPECT_EQ((*placed)[0].second.seq, 1);  // the same pattern: a linked copy
  EXPECT_EQ((*placed)[1].first, 1u);
  EXPECT_EQ((*placed)[1].second.start, 32u);
  EXPECT_EQ(s.pool.size(), before.pool.size());
  EXPECT_EQ(s.names.size(), 1u);
  EXPECT_EQ(s.speeds.size(), 1u);
  // Without linking, even identical notes get new patterns, so two clips add two.
  auto own = clipfile::paste_clips(s, c, false);
  ASSERT_TRUE(own);
  EXPECT_EQ(s.pool.size(), before.pool.size() + 2);  // each clip a pattern of its own
}

TEST(PasteClips, InstrumentsAndRowsComeIntoAnotherSong) {
  Song src = sample();
  Clips c = read_ok(clipfile::write_clips(src, both_clips(src), true));
  Song dst = Song::new_song();
  // Occupies row 1 with a different speed, so the copied row 1 has to become row 2 and the glide
  // must follow it.
  dst.speeds = {{9, 9}};
  auto placed = clipfile::paste_clips(dst, c, true);
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(dst.names.size(), 2u);  // Lead differs from the new song's instrument 0
  EXPECT_EQ(dst.speeds.size(), 2u);
  const auto& steps = dst.pool[(*placed)[0].second.seq];
  EXPECT_EQ(steps[2], 1);  // the note now plays instrument 1
  EXPECT_EQ(steps[7], 2);  // the glide's row is row 2 here
}

// Runs into two limits, instruments and patterns, and compares the whole song before and after
// each refusal.
TEST(PasteClips, RefusalsLeaveTheSongAsItWas) {
  Song src = sample();
  src.names.resize(4);
  for (int i = 1; i < 4; ++i) {
    // Matching ignores names, so a differing record byte is what makes these count as four
    // separate instruments.
    src.instruments[i][4] = static_cast<uint8_t>(i);
    src.pool[1][i * 4 * 2] = 30;  // notes on steps 2, 4, 6
    src.pool[1][i * 4 * 2 + 2] = static_cast<uint8_t>(i);
  }
  Clips c = read_ok(clipfile::write_clips(src, both_clips(src), true));
  Song full = Song::new_song();
  full.names.resize(62);
  // With 62 slots taken, room is left for 2. The byte 0xEE differs from all copied instruments, so
  // none of the four is matched.
  for (int i = 0; i < 62; ++i) full.instruments[i][4] = 0xEE;
  Song before = full;
  auto r = clipfile::paste_clips(full, c, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "the clips play 4 instrument(s) this song does not have, and it has room for 2 more");
  EXPECT_EQ(full, before);

  Song many = Song::new_song();
  // With 255 patterns the first clip would still fit and the second would not. The refusal
  // therefore comes after a pattern was already added to the working copy, and the song must not
  // show it.
  many.pool.resize(255, std::vector<uint8_t>(64, 0));
  many.cmds.resize(255, std::vector<uint8_t>(48, 0));
  Clips plain = read_ok(clipfile::write_clips(src, both_clips(src), false));
  Song many_before = many;
  auto r2 = clipfile::paste_clips(many, plain, false);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error(), "the song holds the notes of 256 clips, the most it can");
  EXPECT_EQ(many, many_before);
  // One clip alone takes the last free pattern, number 255, the highest a byte can name.
  plain.clips.pop_back();
  auto r3 = clipfile::paste_clips(many, plain, false);
  ASSERT_TRUE(r3);
  EXPECT_EQ((*r3)[0].second.seq, 255);
}

}  // namespace
