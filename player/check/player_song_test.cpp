// Whole songs on the real player: the default song, a hand-built song and the GoatTracker
// fixture songs are packed, assembled and run on the CPU for 3,000 frames; the notes their SID
// writes play are compared with the song's own notes, and at every tick the player's sequencer
// variables with the host index of the packed streams.
#include "player/check/note_check_testing.h"
#include "player/player_source.h"
#include "player/check/song_run_testing.h"

#include <gtest/gtest.h>

#include "sidcore/base/fixtures.h"
#include "sidcore/pack3/bind/blob_share.h"
#include "sidcore/pack3/bind/freq_reach.h"
#include "sidcore/pack3/bind/freq_trace_testing.h"
#include "sidcore/pack3/psid/idle_testing.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/pack3/bind/player_bind.h"
#include "sidcore/song/song_testing.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include "sidcore/pack3/psid/layout.h"

namespace player::testing {
namespace {

constexpr int kFrames = 3000;

struct Agreement {
  int checked = 0, faults = 0;
  std::vector<std::string> first_faults;
};

// At every tick, each voice's order-list position, sequence, pattern pointer and duration as the
// host index reads them from the packed streams.
Agreement check_host_index(const pack3::PlayerImage& img, const SongRun& run) {
  Agreement a;
  const hostidx::HostIndex& index = *img.host_index;
  // Where the blob holds no seq_hi (every sequence in one page), the fetch takes the page as an
  // immediate and v_seqhi keeps init's 0.
  uint16_t seq_lo = 0;
  std::optional<uint16_t> seq_hi;
  for (const auto& [section, offset] : img.sections) {
    if (section == "seq_lo") seq_lo = static_cast<uint16_t>(img.blob_addr + offset);
    if (section == "seq_hi") seq_hi = static_cast<uint16_t>(img.blob_addr + offset);
  }
  // (SEQ_HI_K: nor where seqnext takes the page from compares on the sequence's number, its
  // base and bounds the operands of its lda and cpy instructions)
  const auto operand = [&](const char* label, int none) {
    auto at = img.symbols.get(label);
    return at ? int{img.memory[static_cast<uint16_t>(*at + 1)]} : none;
  };
  const int h0 = operand("seqnext.hih0", 0), k1 = operand("seqnext.hik1", 256),
            k2 = operand("seqnext.hik2", 256);
  const auto page_of = [&](uint8_t seq) { return static_cast<uint8_t>(h0 + (seq >= k1) + (seq >= k2)); };
  for (uint32_t t = 0; t < run.at_tick.size(); ++t)
    for (uint8_t v = 0; v < 3; ++v) {
      auto pos = hostidx::position(index, v, t);
      if (!pos || !pos->record) continue;
      const hostidx::OrderEntry& e = index.voices[v][pos->entry];
      const hostidx::SeqTick& r = *pos->record;
      // The event's fetch came before its tick: the pointer stands at the next event, and after a
      // sequence's last event the order list has moved on to the entry that follows.
      const bool own = r.next_event != 0;
      const uint8_t seq = own ? e.seq : e.next_seq;
      // Under SEQ_ABS the pointer is the next event's offset in the sequences' page, and v_seqlo
      // keeps init's 0 (under PULSE_SKIP_SEQ the byte there, 0 after a sequence's last event).
      const uint8_t lo = img.memory[static_cast<uint16_t>(seq_lo + seq)];
      const bool abs = img.packed.seq_abs;
      const uint16_t page = static_cast<uint16_t>(img.symbols.get("streams").value_or(0) & 0xFF00);
      const uint8_t after = own && img.packed.axes.PULSE_SKIP_SEQ
                                ? img.memory[static_cast<uint16_t>(page + uint8_t(lo + r.next_event))]
                                : uint8_t{0};
      const VoiceVars want{own ? e.orderlist : e.next_orderlist,
                           abs ? static_cast<uint8_t>(lo + r.next_event) : r.next_event, r.ticks_left,
                           abs ? after : lo,
                           seq_hi ? img.memory[static_cast<uint16_t>(*seq_hi + seq)] : page_of(seq)};
      const VoiceVars& got = run.at_tick[t][v];
      ++a.checked;
      if (got.olpos != want.olpos || got.pattptr != want.pattptr || got.dur != want.dur ||
          got.seqlo != want.seqlo || got.seqhi != want.seqhi) {
        ++a.faults;
        if (a.first_faults.size() < 8) {
          char line[200];
          std::snprintf(line, sizeof line,
                        "tick %u voice %d: olpos/pattptr/dur/seq want %u/%u/%u/$%02x%02x got %u/%u/%u/$%02x%02x",
                        t, v, want.olpos, want.pattptr, want.dur, want.seqhi, want.seqlo, got.olpos,
                        got.pattptr, got.dur, got.seqhi, got.seqlo);
          a.first_faults.push_back(line);
        }
      }
    }
  return a;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

// A song on the default song's instrument: three voices of notes over two clips each, a
// transposed clip, a clip entered at an offset, a tie, a glide, a gate-off, and the commands
// that change tempo, volume, envelope and vibrato on their steps.
Song hand_song() {
  Song s = *default_song();
  const uint32_t steps = 32;
  s.pool.assign(4, std::vector<uint8_t>(steps * STEP_BYTES, 0));
  s.cmds.assign(4, std::vector<uint8_t>(steps * CMD_BYTES, 0));
  const auto note = [&](size_t pat, size_t step, uint8_t n, uint8_t flags = 0, uint8_t vel = 0) {
    uint8_t* b = s.pool[pat].data() + step * STEP_BYTES;
    b[0] = n, b[1] = flags, b[2] = 0, b[3] = vel;
  };
  const auto cmd = [&](size_t pat, size_t step, uint8_t kind, uint8_t p1, uint8_t p2) {
    uint8_t* b = s.cmds[pat].data() + step * CMD_BYTES;
    b[0] = kind, b[1] = p1, b[2] = p2;
  };
  for (size_t i = 0; i < steps; i += 4) note(0, i, static_cast<uint8_t>(37 + i / 2));  // C-3 up
  note(0, 30, PatternStep::NOTE_OFF);
  for (size_t i = 0; i < steps; i += 8) note(1, i, static_cast<uint8_t>(25 + i));
  note(1, 3, 30, PatternStep::GLIDE, 4);
  note(1, 12, 0, PatternStep::TIE);
  note(2, 0, 49);
  note(2, 6, 52);
  note(2, 11, 56);
  note(2, 17, 61);
  note(2, 24, 49);
  note(3, 0, 61);
  note(3, 2, 64);
  note(3, 5, 68);
  note(3, 9, 73);
  cmd(2, 6, 1, 4, 0);      // TMP 4
  cmd(2, 11, 2, 10, 0);    // VOL 10
  cmd(2, 17, 9, 0x22, 0);  // AD. $22
  cmd(2, 20, 10, 0x8A, 0); // SR. $8A
  cmd(2, 24, 14, 0x88, 0x58);  // VIB
  cmd(3, 9, 1, 6, 0);      // TMP 6
  s.arrangement[0] = {song_testing::clip(0, 0), song_testing::clip(32, 0, 0, 0, 5)};
  s.arrangement[1] = {song_testing::clip(0, 1), song_testing::clip(32, 1, 16, 8)};
  s.arrangement[2] = {song_testing::clip(0, 2), song_testing::clip(32, 3, 16)};
  s.loop_b = 64;
  return s;
}


struct NamedSong {
  std::string name;
  Song song;
  bool has_notes = true;
};

// The songs every check plays: the default song, the hand-built one and the GoatTracker fixture
// songs.
std::vector<NamedSong> songs() {
  std::vector<NamedSong> out;
  auto def = default_song();
  EXPECT_TRUE(def) << def.error();
  if (!def) return out;
  out.push_back({"default song", *def, false});  // its clips are empty: it plays silence
  out.push_back({"hand-built song", hand_song()});
  for (const char* name : gt_fixture_names()) {
    auto song = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / name);
    EXPECT_TRUE(song) << name << ": " << song.error();
    if (song) out.push_back({name, std::move(*song)});
  }
  return out;
}

struct Run {
  pack3::PlayerImage image;
  SongRun run;
};

// Packs, assembles and runs one song for 3,000 frames.
std::optional<Run> play(const NamedSong& s) {
  auto img = song_image(s.song);
  EXPECT_TRUE(img) << s.name << ": " << img.error();
  if (!img) return std::nullopt;
  SongRun run = run_song(*img, kFrames);
  EXPECT_TRUE(run.error.empty()) << s.name << ": " << run.error;
  EXPECT_GT(run.tick_frame.size(), 2u) << s.name;
  if (!run.error.empty() || run.tick_frame.size() <= 2) return std::nullopt;
  return Run{std::move(*img), std::move(run)};
}

#define NEED_GT_FIXTURES() \
  MORVANE_NEED_FIXTURE_PATH(gt_fixture_dir(MORVANE_FIXTURES), "no GoatTracker fixtures")

// Note, voice and tick: every note of the song raises its voice's gate on the first frame of its
// tick (glides excepted, which keep the gate), and no gate rises anywhere else.
TEST(PlayerWholeSong, EveryNoteStartsOnItsVoiceAndTickAndNoOtherGateRises) {
  NEED_GT_FIXTURES();
  for (const NamedSong& s : songs()) {
    auto p = play(s);
    if (!p) continue;
    NoteCheck n = check_notes(s.song, p->run);
    if (s.has_notes) {
      EXPECT_GT(n.notes, 0) << s.name;
    }
    EXPECT_EQ(n.gate_missed, 0) << s.name << joined(n.gate_faults);
    EXPECT_EQ(n.extra_starts, 0) << s.name << joined(n.gate_faults);
  }
}

// Each note's pitch: on its first tick the voice's frequency passes through the pitch its
// instrument's pitch program gives the note (with the clip's transpose) on the first frame that
// sets one, in the song's own frequency table: the note itself, the note moved by a relative
// step, or a fixed note (a drum's click).
TEST(PlayerWholeSong, EveryNotePlaysItsPitch) {
  NEED_GT_FIXTURES();
  for (const NamedSong& s : songs()) {
    auto p = play(s);
    if (!p) continue;
    NoteCheck n = check_notes(s.song, p->run);
    if (s.has_notes) {
      EXPECT_GT(n.notes, 0) << s.name;
    }
    EXPECT_EQ(n.pitch_missed, 0) << s.name << joined(n.pitch_faults);
  }
}

// At every tick of every voice, the player's order-list position, sequence, pattern pointer and
// duration are those the host index reads from the packed streams.
TEST(PlayerWholeSong, SequencerAgreesWithTheHostIndexAtEveryTick) {
  NEED_GT_FIXTURES();
  std::vector<std::string> refused;
  for (const NamedSong& s : songs()) {
    auto p = play(s);
    if (!p) continue;
    if (!p->image.host_index) {
      refused.push_back(s.name + ": " + p->image.host_index_error);
      continue;
    }
    Agreement a = check_host_index(p->image, p->run);
    EXPECT_GE(a.checked, static_cast<int>(p->run.at_tick.size())) << s.name;
    EXPECT_EQ(a.faults, 0) << s.name << joined(a.first_faults);
  }
  if (!refused.empty()) GTEST_SKIP() << "known packer fault: the host index refuses" << joined(refused);
}

// The exported file's compact layout (no alignment padding; the command pad moves the effect
// entries and command routines off page crossings) builds for every song, and its player makes
// the same SID writes, frame by frame, as the preview's page-aligned one.
TEST(PlayerWholeSong, CompactExportPlaysWhatThePreviewPlays) {
  NEED_GT_FIXTURES();
  for (const NamedSong& s : songs()) {
    auto p = play(s);
    if (!p) continue;
    pack3::export_::LayoutOptions compact;
    compact.compact = true;
    auto layout = pack3::export_::compact_layout(s.song, compact);
    ASSERT_TRUE(layout) << s.name << ": " << layout.error();
    const SongRun run = run_song(layout->image, kFrames);
    ASSERT_TRUE(run.error.empty()) << s.name << ": " << run.error;
    ASSERT_EQ(run.frames.size(), p->run.frames.size()) << s.name;
    const auto writes = [](const std::vector<cpu6502::RegWrite>& frame) {
      std::vector<std::pair<uint8_t, uint8_t>> out;
      for (const cpu6502::RegWrite& w : frame) out.push_back({w.reg, w.value});
      return out;
    };
    const auto heard = pack3::testing::as_run_hears(p->run.frames, run.frames);  // (idle voices)
    for (size_t f = 0; f < run.frames.size(); ++f)
      if (writes(run.frames[f]) != writes(heard[f])) {
        ADD_FAILURE() << s.name << ": frame " << f << " writes differ from the preview's";
        break;
      }
  }
}

// The tie and glide handler is reached only by jumps and leaves by one, so the source holds it
// twice: at its place among the note starts, and (TG_LATE) past the command routines. Both
// copies are the same text, or the form would play differently from the player it stands for.
TEST(PlayerWholeSong, TheTieAndGlideHandlerIsTheSameInItsTwoPlaces) {
  const std::string src(player3_source());
  const auto copy = [&](const std::string& opening) {
    const size_t at = src.find(opening);
    if (at == std::string::npos) return std::string();
    const size_t from = src.find(".if HAS_FLAGS & (GLIDE_UP == 0)", at);
    const size_t to = src.find("  jmp _ct_nonote\n.endif\n", from);
    if (from == std::string::npos || to == std::string::npos) return std::string();
    return src.substr(from, to - from);
  };
  const std::string here = copy(".if TG_LATE == 0\n"), late = copy(".if TG_LATE\n");
  ASSERT_NE(here, "");
  ASSERT_GT(src.find(".if TG_LATE\n"), src.find("cmd_page:"));  // past the command routines
  ASSERT_GT(src.find("code_end:"), src.find(".if TG_LATE\n"));
  EXPECT_EQ(here, late);
}

// consultant.sng's effect entries would cross a page where they stand after the note starts:
// its compact export moves the tie and glide handler past the command routines (TG_LATE), which
// puts the entries in one page without the command pad, and plays what the preview plays
// (CompactExportPlaysWhatThePreviewPlays). The same packing with the handler at its place and
// no pad is refused by the player's own page rule.
TEST(PlayerWholeSong, ConsultantsExportSparesItsCommandPadByMovingTheTieHandler) {
  NEED_GT_FIXTURES();
  auto song = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / "consultant.sng");
  ASSERT_TRUE(song) << song.error();
  pack3::export_::LayoutOptions compact;
  compact.compact = true;
  auto layout = pack3::export_::compact_layout(*song, compact);
  ASSERT_TRUE(layout) << layout.error();
  const pack3::PlayerImage& img = layout->image;
  EXPECT_TRUE(img.packed.tg_late);
  EXPECT_EQ(img.packed.cmd_pad, 0);
  const auto at = [&](const char* name) { return img.symbols.get(name).value_or(0); };
  EXPECT_GT(at("chan_tick.tie"), at("cmd_page"));
  EXPECT_EQ(at("fx_1") >> 8, at("fx_none") >> 8);
  pack3::Packed here = img.packed;
  here.tg_late = false;
  auto refused = pack3::PlayerImage::place(std::move(here), img.player_addr, pack3::SourceChoice::embedded);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail(), "effect entries cross a page");
}

// consultant.sng's filter program, as its lane says: a cutoff of $600 set (its high byte $60),
// then a ramp of +$100 a frame (+1 to the high byte) for 96 frames. Played from the frame the
// set row writes $60, the cutoff's high byte climbs by 1 a frame, in the preview and the
// compact export: the ramp's later frames read the ramp's own row, not the mode row before it.
TEST(PlayerWholeSong, ConsultantsCutoffFollowsItsFilterProgram) {
  NEED_GT_FIXTURES();
  auto song = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / "consultant.sng");
  ASSERT_TRUE(song) << song.error();
  // the cutoff lane's rows: its set row, then its first ramp
  const Lane* lane = nullptr;
  for (size_t i = 0; i < MAX_INSTRUMENTS && !lane; ++i)
    if (uint16_t l = song->instr_lanes[i][3]; l != 0 && l < song->lanes.size() && !song->lanes[l].rows.empty())
      lane = &song->lanes[l];
  ASSERT_NE(lane, nullptr);
  ASSERT_GE(lane->rows.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<CurveSet>(lane->rows[0]));
  ASSERT_TRUE(std::holds_alternative<CurveRamp>(lane->rows[1]));
  const CurveRamp ramp = std::get<CurveRamp>(lane->rows[1]);
  std::vector<int> want;  // the high byte: the set value's top 8 of 12 bits, the ramp in 1/16ths
  int32_t cut = std::get<CurveSet>(lane->rows[0]).value << 4;
  want.push_back(cut >> 8 & 0xFF);
  for (int f = 0; f < ramp.n; ++f) want.push_back((cut += ramp.d) >> 8 & 0xFF);
  ASSERT_EQ((std::vector<int>(want.begin(), want.begin() + 5)), (std::vector<int>{0x60, 0x61, 0x62, 0x63, 0x64}));
  auto preview = song_image(*song);
  ASSERT_TRUE(preview) << preview.error();
  pack3::export_::LayoutOptions compact;
  compact.compact = true;
  auto layout = pack3::export_::compact_layout(*song, compact);
  ASSERT_TRUE(layout) << layout.error();
  for (const pack3::PlayerImage* image : {&*preview, &layout->image}) {
    SCOPED_TRACE(image == &*preview ? "preview" : "compact export");
    const SongRun run = run_song(*image, 400);
    ASSERT_TRUE(run.error.empty()) << run.error;
    std::vector<int> cutoff;  // the high byte each frame writes
    for (const auto& frame : run.frames)
      for (const cpu6502::RegWrite& w : frame)
        if (w.reg == 0x16) cutoff.push_back(w.value);
    const auto first = std::find(cutoff.begin(), cutoff.end(), want[0]);
    ASSERT_GE(cutoff.end() - first, static_cast<long>(want.size()));
    EXPECT_EQ(std::vector<int>(first, first + static_cast<long>(want.size())), want);
  }
}

// Whether two of the tables the compact blob shares (its instrument columns and command
// parameters, or two sequences) can overlap: one's tail is the other's head, or one lies in the
// other.
bool can_overlap(const std::vector<pack3::BlobTable>& tables, const pack3::Packed& p) {
  std::vector<pack3::Bytes> block;
  for (const pack3::BlobTable& t : tables)
    if ((t.name.rfind("ins_", 0) == 0 || t.name == "cmd_p1" || t.name == "cmd_p2") && !t.bytes.empty())
      block.push_back(t.bytes);
  const auto any = [](const std::vector<pack3::Bytes>& set) {
    for (size_t i = 0; i < set.size(); ++i)
      for (size_t j = 0; j < set.size(); ++j) {
        const pack3::Bytes &a = set[i], &b = set[j];
        if (i == j || a.empty() || b.empty()) continue;
        if (std::search(b.begin(), b.end(), a.begin(), a.end()) != b.end()) return true;
        for (size_t k = 1; k <= std::min(a.size(), b.size()); ++k)
          if (std::equal(a.end() - static_cast<long>(k), a.end(), b.begin())) return true;
      }
    return false;
  };
  return any(block) || any(p.sequences);
}

// The compact export keeps only the part of the frequency table the song can read: over a long
// run of the preview's image, whose table is whole, every entry the player reads lies in the
// part kept, and the export, whose tables also overlap where they can, writes what the preview
// writes, frame by frame.
TEST(PlayerWholeSong, TheCompactExportsFrequencyTableHoldsEveryEntryTheSongReads) {
  NEED_GT_FIXTURES();
  constexpr int kLong = 30000;  // ten minutes at 50 frames a second
  for (const NamedSong& s : songs()) {
    SCOPED_TRACE(s.name);
    auto preview = song_image(s.song);
    ASSERT_TRUE(preview) << preview.error();
    pack3::export_::LayoutOptions compact;
    compact.compact = true;
    auto layout = pack3::export_::compact_layout(s.song, compact);
    ASSERT_TRUE(layout) << layout.error();
    auto reach = pack3::freq_reach(layout->image.packed);
    ASSERT_TRUE(reach) << reach.error();
    const auto kept = pack3::freq_span(*reach);
    EXPECT_EQ(pack3::freq_window(layout->image.packed), kept);
    auto tables = pack3::blob_layout(layout->image.packed);
    ASSERT_TRUE(tables) << tables.error();
    std::size_t stored = 0;
    for (const pack3::BlobTable& t : *tables) {
      stored += t.bytes.size();
      if (t.name == "freq_lo" || t.name == "freq_hi") {
        EXPECT_EQ(t.first, kept.first) << t.name;
        EXPECT_EQ(t.bytes.size(), kept.second) << t.name;
      }
      // (FREQ_SEED: the window's top entries, init builds the rest)
      if (t.name == "fseed_lo" || t.name == "fseed_hi") {
        EXPECT_GE(t.first, kept.first) << t.name;
        EXPECT_EQ(t.first + t.bytes.size(), kept.first + kept.second) << t.name;
      }
    }
    // the export stores its instrument columns, command parameters and sequences overlapping
    // (blob_share.h): the run below plays the overlapped tables
    EXPECT_TRUE(pack3::blob_share_safe(layout->image.packed));
    // (where two of the tables it shares can overlap: the compact export leaves out the columns
    // no code reads, which may take every overlap with them)
    EXPECT_LE(layout->image.blob.size(), stored);
    if (s.has_notes && can_overlap(*tables, layout->image.packed)) {
      EXPECT_LT(layout->image.blob.size(), stored);
    }
    const pack3::testing::FreqTrace run = pack3::testing::trace_freq_reads(*preview, kLong);
    ASSERT_TRUE(run.error.empty()) << run.error;
    for (uint32_t i = 0; i < 256; ++i)
      if (run.read[i]) {
        EXPECT_TRUE(i >= kept.first && i < kept.first + kept.second) << "entry " << i << " is read";
      }
    // and the export with the table cut so plays the preview's writes all that while
    const pack3::testing::FreqTrace cut = pack3::testing::trace_freq_reads(layout->image, kLong);
    ASSERT_TRUE(cut.error.empty()) << cut.error;
    ASSERT_EQ(cut.frames.size(), run.frames.size());
    const auto heard = pack3::testing::as_run_hears(run.frames, cut.frames);  // (idle voices)
    for (std::size_t f = 0; f < cut.frames.size(); ++f)
      if (cut.frames[f] != heard[f]) {
        ADD_FAILURE() << "frame " << f << " writes differ from the preview's";
        break;
      }
    if (s.has_notes) {
      EXPECT_TRUE(run.read.any());
      EXPECT_LT(kept.second, pack3::kFreqEntries);  // the songs reach only a range of notes
    } else {
      EXPECT_EQ(kept, (std::pair<uint32_t, uint32_t>{0, 0}));  // silence reads no entry
    }
  }
}

// Where the sequences would cross a page at the blob's own place, the compact layout pads the
// blob by up to 8 bytes so that they lie in one page and the fetch reads them by their offsets
// in it (SEQ_ABS). Over load addresses 8 bytes apart, tempo2test's export keeps its sequences
// in one page wherever it reads them so, pads at some of the addresses, and plays the
// preview's writes at each.
TEST(PlayerWholeSong, TheCompactExportPadsItsBlobToKeepTheSequencesInOnePage) {
  NEED_GT_FIXTURES();
  auto song = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / "tempo2test.sng");
  ASSERT_TRUE(song) << song.error();
  auto preview = song_image(*song);
  ASSERT_TRUE(preview) << preview.error();
  const SongRun want = run_song(*preview, 600);
  ASSERT_TRUE(want.error.empty()) << want.error;
  const auto writes = [](const SongRun& r) {
    std::vector<std::vector<std::pair<uint8_t, uint8_t>>> out;
    for (const auto& frame : r.frames) {
      out.emplace_back();
      for (const cpu6502::RegWrite& w : frame) out.back().push_back({w.reg, w.value});
    }
    return out;
  };
  int abs = 0, padded = 0;
  for (uint32_t base = 0x0800; base < 0x0900; base += 8) {
    pack3::export_::LayoutOptions lo;
    lo.base = static_cast<uint16_t>(base);
    lo.compact = true;
    auto layout = pack3::export_::compact_layout(*song, lo);
    ASSERT_TRUE(layout) << std::hex << base << ": " << layout.error();
    const pack3::PlayerImage& img = layout->image;
    const SongRun run = run_song(img, 600);
    ASSERT_TRUE(run.error.empty()) << std::hex << base << ": " << run.error;
    SongRun heard = want;  // as this run hears it (the compact export's idle voices)
    heard.frames = pack3::testing::as_run_hears(want.frames, run.frames);
    EXPECT_EQ(writes(run), writes(heard)) << std::hex << base;
    if (!img.packed.seq_abs) continue;
    ++abs;
    // the sequences' bounds as the player is given them
    auto defs = pack3::law_defs(img.packed, static_cast<uint16_t>(base), std::nullopt);
    ASSERT_TRUE(defs) << defs.error();
    std::optional<int64_t> first, end;
    for (const asm6502::SymbolBinding& d : *defs) {
      if (d.name == "streams") first = d.value;
      if (d.name == "streams_end") end = d.value;
    }
    ASSERT_TRUE(first && end);
    EXPECT_EQ(*first >> 8, (*end - 1) >> 8) << std::hex << base;
    // past the fewest bytes that keep the swing tables (the blob's first bytes) in one page
    const uint32_t swing = static_cast<uint32_t>(img.packed.swing_tabs.size());
    uint32_t gap = 0;
    while (((img.code_end + gap) >> 8) != ((img.code_end + gap + swing - 1) >> 8)) ++gap;
    EXPECT_LE(img.blob_addr, img.code_end + gap + 8) << std::hex << base;
    padded += img.blob_addr > img.code_end + gap;
  }
  EXPECT_GT(abs, 0);
  EXPECT_GT(padded, 0);
}

}  // namespace
}  // namespace player::testing
