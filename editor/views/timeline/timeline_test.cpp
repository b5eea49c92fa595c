// The timeline driven frame by frame through the toolkit's input queue on the real store, packer
// and audio callback: clips where the song's spans put them, drags that end in one undo step,
// linked and plain copies, split and merge, mute and solo heard in the chip's gate bits, and the
// automation lanes' TMP with its competition text.
#include "views/timeline/timeline_testing.h"

#include <cmath>

#include "mapping/compete_texts.h"
#include "mapping/mapping_testing.h"
#include "mapping/store_reads.h"
#include "csrc/sidchip/sidchip.h"
#include "sidcore/base/fixtures.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"

namespace {

using timeline_testing::labels;
using timeline_testing::project_text;
using timeline_testing::Rig;

// Every clip of the song is a filled block on its voice's row, from tick_to_x(start) to
// tick_to_x(end); every visible span of a voice lies inside a block of that voice.
void expect_clips_where_the_spans_put_them(Rig& r) {
  // The log has to exist before the frame is drawn, as it holds what is painted while it is there.
  deckwork::PaintLog log;
  r.frame();
  // A copy of the song is taken out, so the checks below run outside with_song on a song that
  // cannot change between the two loops.
  const auto song = lib::with_song([](const Song* s) { return *s; });
  const auto off = r.s.lane.row_offsets(r.s.lane_rows);
  const ImVec2 lanes = r.lanes();
  std::size_t checked = 0;
  for (std::size_t v = 0; v < 3; ++v) {
    // The rows of lanes and their tracks lie between the voice tracks, so a voice's row number is
    // not its voice number and has to be looked up by kind 1 and id.
    std::size_t row = 0;
    for (std::size_t i = 0; i < r.s.rows.size(); ++i)
      if (r.s.rows[i].kind == 1 && r.s.rows[i].id == v) row = i;
    const float top = lanes.y + off[row];
    std::vector<ImRect> blocks;
    for (std::size_t i = 0; i < song.arrangement[v].size(); ++i) {
      const ClipInst& c = song.arrangement[v][i];
      const float x0 = r.s.lane.tick_to_x(lanes.x, c.start), x1 = r.s.lane.tick_to_x(lanes.x, song.clip_end(c));
      // A clip that starts past the right edge need not be painted. One that starts inside and
      // ends outside must still have its full width, since x1 is not cut at the edge. The spans
      // below are skipped by the same bound, so none is left looking for a block that was passed
      // over here.
      if (x0 > r.area.Max.x) continue;  // off to the right
      bool found = false;
      // Both sides must match to a hundredth of a point, while the top may be 0.6 off, enough for
      // rounding to whole points. The bottom edge is not compared.
      for (const auto* f : log.of(deckwork::PaintRecord::Kind::Fill))
        if (std::abs(f->a.x - x0) < 0.01f && std::abs(f->b.x - x1) < 0.01f && std::abs(f->a.y - (top + 2)) < 0.6f) found = true;  // 2 points in from the row's edges
      EXPECT_TRUE(found) << "voice " << v << " clip " << i << " at " << x0 << ".." << x1 << " y " << top;
      // The height of 1 is a filler: the span check below compares left and right edges alone.
      blocks.emplace_back(ImVec2(x0, top), ImVec2(x1, top + 1));
      ++checked;
    }
    for (const VisibleSpan& sp : song.visible_spans(v)) {
      const float a = r.s.lane.tick_to_x(lanes.x, sp.tick), b = r.s.lane.tick_to_x(lanes.x, sp.tick + sp.len);
      if (a > r.area.Max.x) continue;
      // One block has to cover the span from end to end; two neighbouring blocks that cover it
      // between them do not count.
      EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(),
                              [&](const ImRect& k) { return k.Min.x <= a + 0.01f && k.Max.x >= b - 0.01f; }))
          << "span at tick " << sp.tick << " of voice " << v;
    }
  }
  // Without this the function would pass on a view where all clips lie off to the right and
  // nothing was compared.
  EXPECT_GT(checked, 0u);
}

TEST(TimelineClips, TheDefaultSongsClipsAreDrawnWhereTheirSpansAre) {
  Rig r;
  expect_clips_where_the_spans_put_them(r);
  // Three clips of 16 steps at tick 0 on the three voice rows.
  ASSERT_EQ(r.s.shown_clips.size(), 3u);
  for (const auto& c : r.s.shown_clips) {
    EXPECT_EQ(c.start, 0);
    EXPECT_EQ(c.length, 16);
  }
}

TEST(TimelineClips, AFixtureGoatTrackerSongsClipsAreDrawnWhereTheirSpansAre) {
  const auto song = mapping_testing::gt_song("consultant.sng");
  MORVANE_NEED_FIXTURE(!song, "consultant.sng");
  Rig r;
  lib::new_song(*song);
  // At half a point a tick more of a long song fits in the area, so more of its clips are compared
  // instead of skipped.
  r.s.lane.px_per_tick = 0.5f;
  expect_clips_where_the_spans_put_them(r);
}

// The tick at which voice v's gate first rises, playing from the start on the callback.
std::optional<uint32_t> first_gate_tick(Rig& r, std::size_t v, int buffers) {
  // The callback is opened on the first call and stays with the rig, so a test can call this again
  // after an edit and hear the new song.
  if (!r.playback) r.open_callback();
  lib::start_playback();
  for (int i = 0; i < buffers; ++i) {
    r.buffer();
    // A SID voice has seven registers and its control register is the fifth, with the gate in bit
    // 0. For voices 0, 1 and 2 that is register 4, 11 and 18.
    if (lib::sid_registers_now()[7 * v + 4] & 1) {
      // The position is read after the whole buffer has been played, so it can lie a little past
      // the rise itself. The callers allow one tick for this: up to 1 for a clip at 0, and 16 or
      // 17 for a clip at 16.
      const uint32_t at = lib::TRANSPORT_SHARED.play_pos.load();
      // Both ways out stop the transport and run four more buffers, so the callback has gone on
      // past the stop before the caller edits the song or starts it again.
      lib::stop();
      r.buffer(4);
      return at;
    }
  }
  lib::stop();
  r.buffer(4);
  return std::nullopt;
}

TEST(TimelineDrag, DraggingTwoClipsFourBeatsIsOneStepAndPlaysThereUndoGivesTheSongBack) {
  Rig r;
  r.with_notes();
  r.frame();
  // The project's text before the drag is the measure for the undo at the end, so it is taken
  // before anything is edited.
  const std::string before = project_text();
  const auto early = first_gate_tick(r, 0, 400);
  ASSERT_TRUE(early);
  EXPECT_LE(*early, 1u) << "voice 1 starts at once";

  // Pick V1's clip, add V2's with the pick gesture (Shift), drag V1's four beats on.
  const uint64_t v1 = app::clip_ref(0, 0), v2 = app::clip_ref(1, 0);
  const ImRect a = r.clip_rect(v1), b = r.clip_rect(v2);
  // Both rectangles were read from the frame before, which holds as picking moves no clip. The
  // plain click starts a new selection and the Shift-click adds to it, in the order of the clicks.
  r.click(a.GetCenter());
  r.click(b.GetCenter(), KMOD_LSHIFT);
  ASSERT_EQ(r.s.picked_clips, (std::vector<uint64_t>{v1, v2}));
  // Counted after the two clicks, so the difference checked below belongs to the drag alone.
  const std::size_t steps = labels().size();
  // Four beats of four ticks are 16 ticks, times the zoom to give points.
  const float beats4 = 4 * 4 * r.s.lane.px_per_tick;
  r.drag(a.GetCenter(), ImVec2(a.GetCenter().x + beats4, a.GetCenter().y));

  ASSERT_EQ(labels().size(), steps + 1) << "one step for the whole drag";
  EXPECT_EQ(labels().back(), "Move clips");
  const auto starts = lib::with_song([](const Song* s) {
    return std::array<uint32_t, 3>{s->arrangement[0][0].start, s->arrangement[1][0].start, s->arrangement[2][0].start};
  });
  // Voice 3's clip was not picked, so it stays at 0 while the other two go from 0 to 16 together.
  EXPECT_EQ(starts, (std::array<uint32_t, 3>{16, 16, 0}));
  EXPECT_EQ(r.s.picked_clips, (std::vector<uint64_t>{v1, v2})) << "the picks follow, first first";
  // The shown clips are the view's own list, so a frame has to pass before it gives the new start.
  r.frame();
  EXPECT_EQ(r.s.shown_clips[0].start, 16);

  // The next published image plays voice 1 from tick 16, not 0.
  const auto late = first_gate_tick(r, 0, 600);
  ASSERT_TRUE(late);
  EXPECT_GE(*late, 16u);
  EXPECT_LE(*late, 17u);

  // One undo has to do, since the drag of two clips was recorded as one step. Comparing the whole
  // project text also catches a change outside the two clips.
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(project_text(), before) << "undo gives the song back byte for byte";
}

// One point at the rig's zoom is a quarter of a tick, which comes to no move at all. The drop must
// then leave the undo list alone instead of adding a step that changes nothing.
TEST(TimelineDrag, AReleaseWhereThePressWasRecordsNothing) {
  Rig r;
  r.frame();
  const ImRect a = r.clip_rect(app::clip_ref(0, 0));
  const std::size_t steps = labels().size();
  r.drag(a.GetCenter(), ImVec2(a.GetCenter().x + 1, a.GetCenter().y));  // under one tick
  EXPECT_EQ(labels().size(), steps);
}

TEST(TimelineDrag, LinkedCopyKeepsThePatternPlainCopyMakesANewOne) {
  Rig r;
  r.frame();
  const ImRect a = r.clip_rect(app::clip_ref(0, 0));
  const float beats4 = 16 * r.s.lane.px_per_tick;
  const std::size_t steps = labels().size();
  // Alt makes the drop a linked copy: the clip at 0 stays and a second one at 16 plays the same
  // pattern, so an edit to that pattern is heard in both.
  r.drag(a.GetCenter(), ImVec2(a.GetCenter().x + beats4, a.GetCenter().y), KMOD_LALT);
  ASSERT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "Linked copy of a clip");
  auto v1 = lib::with_song([](const Song* s) { return s->arrangement[0]; });
  ASSERT_EQ(v1.size(), 2u);
  EXPECT_EQ(v1[1].start, 16u);
  EXPECT_EQ(v1[1].seq, v1[0].seq) << "the same pattern";
  // Counted before the plain copy. Patterns are numbered from 0, so the old count is also the
  // number the appended pattern gets.
  const std::size_t patterns = lib::with_song([](const Song* s) { return s->pattern_count(); });

  r.frame();
  // This is the linked copy at tick 16, so dragging it another 16 ticks puts the next copy at 32.
  // A frame is drawn first so that the new clip has its place on the screen.
  const ImRect c = r.clip_rect(app::clip_ref(0, 1));
  // Shift added to Alt asks for a plain copy, which gets a pattern of its own.
  r.drag(c.GetCenter(), ImVec2(c.GetCenter().x + beats4, c.GetCenter().y), KMOD_LALT | KMOD_LSHIFT);
  ASSERT_EQ(labels().size(), steps + 2);
  EXPECT_EQ(labels().back(), "Copy clip");
  v1 = lib::with_song([](const Song* s) { return s->arrangement[0]; });
  ASSERT_EQ(v1.size(), 3u);
  EXPECT_EQ(v1[2].start, 32u);
  EXPECT_EQ(v1[2].seq, patterns) << "a new pattern, appended";
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->pattern_count(); }), patterns + 1);
  // The pick goes over to the new clip and leaves the one that was dragged.
  EXPECT_EQ(r.s.picked_clips, (std::vector<uint64_t>{app::clip_ref(0, 2)}));
}

TEST(TimelineDrag, ACopyWithoutRoomIsRefusedWithItsSentence) {
  Rig r;
  // Filled to 255 patterns, the song can take one more, as the sentence below says. Two plain
  // copies need two new patterns, so the drop is refused as a whole instead of making the first
  // copy and failing on the second.
  lib::edit_song("Fill", [](Song& s) {
    while (s.pattern_count() < 255) s.new_clip(2, 64, 1);
  });
  r.frame();
  r.s.picked_clips = {app::clip_ref(0, 0), app::clip_ref(1, 0)};
  const std::size_t steps = labels().size();
  // The drop is called directly with both clips, without the mouse, so the refusal of the whole
  // group is what is tested and not the gesture.
  timeline::drop_clip_drag(r.s, r.s.picked_clips, 0, 16, timeline::DropMode::copy, false);
  EXPECT_EQ(labels().size(), steps);
  ASSERT_TRUE(r.status_line().message());
  EXPECT_EQ(r.status_line().message()->text,
            "No copy made: the song has room for the notes of 1 more clip(s) and the copy needs 2 - a linked copy needs none");
  // The same clips dropped at the same place as linked copies go through, because they play the
  // patterns already there.
  timeline::drop_clip_drag(r.s, r.s.picked_clips, 0, 16, timeline::DropMode::linked, false);
  EXPECT_EQ(labels().back(), "Linked copies of clips");
}

// A clip of 16 ticks is cut at tick 8 into two clips with a pattern each, and merging those two
// gives one clip of 16 ticks again. Split and merge add one undo step apiece.
TEST(TimelineClipEdits, SplitThenMergeGivesOneClipAgainEachOneStep) {
  Rig r;
  r.frame();
  const ImRect a = r.clip_rect(app::clip_ref(0, 0));
  const std::size_t steps = labels().size();
  // The split gesture (Ctrl) pressed on the clip at tick 8.
  const float x8 = r.s.lane.tick_to_x(r.lanes().x, 8);
  // The place of the press along the clip is the place of the cut, so the pointer is put at tick 8
  // and only its height comes from the clip's middle.
  r.click(ImVec2(x8, a.GetCenter().y), KMOD_LCTRL);
  ASSERT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "Split clip");
  auto v1 = lib::with_song([](const Song* s) { return s->arrangement[0]; });
  ASSERT_EQ(v1.size(), 2u);
  EXPECT_EQ(v1[0].start, 0u);
  EXPECT_EQ(v1[1].start, 8u);
  // The second half must not share the first half's pattern, or an edit in one half would reach
  // the other.
  EXPECT_NE(v1[0].seq, v1[1].seq);

  // The split changed the clips, so a frame is drawn before the two halves are looked up on the
  // screen.
  r.frame();
  r.click(r.clip_rect(app::clip_ref(0, 0)).GetCenter());
  r.click(r.clip_rect(app::clip_ref(0, 1)).GetCenter(), KMOD_LSHIFT);
  ASSERT_EQ(r.s.picked_clips.size(), 2u);
  timeline::merge_clips(r.s);
  ASSERT_EQ(labels().size(), steps + 2);
  EXPECT_EQ(labels().back(), "Merge clips");
  v1 = lib::with_song([](const Song* s) { return s->arrangement[0]; });
  ASSERT_EQ(v1.size(), 1u);
  EXPECT_EQ(lib::with_song([&](const Song* s) { return s->clip_length(v1[0]); }), 16u);
  // The merged clip takes the place of both picks, so the selection does not keep a reference to
  // the second half, which is gone.
  EXPECT_EQ(r.s.picked_clips, (std::vector<uint64_t>{app::clip_ref(0, 0)}));
}

// The check works on a song passed in, so it runs without the store or a rig. It answers with the
// ticks of the clips to merge, or with nothing when they overlap, another clip starts between
// them, or a pick is on another voice.
TEST(TimelineClipEdits, MergeRefusesOverlapsAndClipsBetween) {
  Song s = mapping_testing::default_song();
  // The first clip runs from 0 to 16, so one that starts at 8 lies half under it.
  s.arrangement[0].push_back(ClipInst{8, 0, 0, "", 0, 0});  // overlaps the first
  EXPECT_EQ(timeline::mergeable_clips(s, 0, {app::clip_ref(0, 0), app::clip_ref(0, 1)}), std::nullopt);
  // Moved to 16, it begins exactly where the first one ends. Touching is no overlap, and the clip
  // added at 40 comes after the run and does not matter.
  s.arrangement[0][1].start = 16;
  s.arrangement[0].push_back(ClipInst{40, 0, 0, "", 0, 0});
  EXPECT_EQ(timeline::mergeable_clips(s, 0, {app::clip_ref(0, 0), app::clip_ref(0, 1)}),
            (std::vector<uint32_t>{0, 16}));
  s.arrangement[0].push_back(ClipInst{20, 0, 1, "", 0, 0});  // unpicked, starts inside the run
  // The references count in the order of the list, so 0 and 2 are the clips at ticks 0 and 40. The
  // clips at 16 and 20 lie between them and are not picked.
  EXPECT_EQ(timeline::mergeable_clips(s, 0, {app::clip_ref(0, 0), app::clip_ref(0, 2)}), std::nullopt);
  // The second reference is to a clip of voice 2, and a merge works within the one voice asked
  // for.
  EXPECT_EQ(timeline::mergeable_clips(s, 0, {app::clip_ref(0, 0), app::clip_ref(1, 0)}), std::nullopt);
}

TEST(TimelineClipEdits, DeleteCutCopyAndPaste) {
  Rig r;
  r.frame();
  r.s.picked_clips = {app::clip_ref(1, 0)};
  // The text is taken while the clip is still there and stays in a local variable, so the paste
  // below does not depend on a clipboard.
  const std::string text = timeline::copy_clips(r.s, false);
  ASSERT_FALSE(text.empty());
  // The flag tells a cut from a plain delete. Here it shows in the label of the step, and the call
  // with false further down gives "Delete clips".
  timeline::delete_clips(r.s, true);
  EXPECT_EQ(labels().back(), "Cut clip");
  auto song = lib::with_song([](const Song* s) { return *s; });
  EXPECT_TRUE(song.arrangement[1].empty());
  // Taking away the last clip of a pattern would leave its notes with no clip to reach them by, so
  // the clip moves to the kept list with its pattern number.
  ASSERT_EQ(song.kept.size(), 1u) << "the only clip of its pattern is kept off the timeline";
  EXPECT_EQ(song.kept[0].seq, 1u);
  EXPECT_TRUE(r.s.picked_clips.empty());

  // The paste goes to the paste place, voice 3 at tick 32, not to the voice the clip was copied
  // from.
  r.s.paste_place = timeline::PastePlace{2, 32};
  timeline::paste_clips(r.s, text);
  EXPECT_EQ(labels().back(), "Paste clip");
  song = lib::with_song([](const Song* s) { return *s; });
  ASSERT_EQ(song.arrangement[2].size(), 2u);
  EXPECT_EQ(song.arrangement[2][1].start, 32u);
  // The notes are compared through the clip's window, against the kept clip, as the original is no
  // longer in the arrangement.
  EXPECT_EQ(song.clip_window(song.arrangement[2][1]), song.clip_window(song.kept[0])) << "the cut clip's notes";
  // The cut left its pattern in the song, so the paste finds the same notes there. The count stays
  // at the three patterns of the default song.
  EXPECT_EQ(song.pattern_count(), 3u) << "a pattern with the same notes is played again, none is added";

  r.s.picked_clips = {app::clip_ref(0, 0), app::clip_ref(2, 0)};
  timeline::delete_clips(r.s, false);
  EXPECT_EQ(labels().back(), "Delete clips");

  const std::size_t steps = labels().size();
  // Half the text is a damaged clip text. It must be refused before anything is placed, so the
  // undo list does not grow and the status line gives the reason.
  timeline::paste_clips(r.s, text.substr(0, text.size() / 2));
  EXPECT_EQ(labels().size(), steps) << "cut-short clip text pastes nothing";
  ASSERT_TRUE(r.status_line().message());
  EXPECT_EQ(r.status_line().message()->code, app::StatusCode::A03);
  EXPECT_TRUE(r.status_line().message()->text.starts_with("Nothing pasted: ")) << r.status_line().message()->text;
}

TEST(TimelineHeaders, TheMuteMaskGivesSoloTheLastWord) {
  timeline::HeaderState h;
  h.voice_mute = {true, true, false};
  // Bit v set means voice v is silenced: voices 1 and 2 muted give bits 0 and 1.
  EXPECT_EQ(timeline::voice_mute_mask(h), 0b011);
  h.voice_solo = {false, true, false};
  // With a solo set the mutes no longer count: the voices without a solo are silenced, whether
  // muted or not. Voice 3 was open and now falls silent, and voice 2 was muted and now plays, so
  // the mask goes from 011 to 101.
  EXPECT_EQ(timeline::voice_mute_mask(h), 0b101) << "V2 soloed plays though muted";
  h.record_armed = 0;
  h.keys_voices = 1;
  // With nothing armed for recording, the voices chosen for the keys are used. Once 4 is armed it
  // replaces them, so the answer is 4 and not 1 and 4 joined to 5.
  EXPECT_EQ(timeline::play_along_set(h), 1);
  h.record_armed = 4;
  EXPECT_EQ(timeline::play_along_set(h), 4);
}

// Whether voice v's gate rose in the chip itself over `buffers` of playing: the chip's envelope
// leaves its release phase (2) only while the voice's gate bit is set.
bool gate_rises(Rig& r, std::size_t v, int buffers) {
  if (!r.playback) r.open_callback();
  lib::start_playback();
  bool rose = false;
  for (int i = 0; i < buffers; ++i) {
    r.buffer();
    // The state is read from the chip, past the point where a mute takes effect, and not from the
    // registers the song asks for. The loop runs through all the buffers even after a rise, so a
    // muted voice is watched for the whole stretch.
    rose |= sid_voice_env_state(r.playback->sid, int(v)) != 2;
  }
  lib::stop();
  r.buffer(40);  // the song rewinds and every gate falls
  return rose;
}

TEST(TimelineHeaders, MuteAndSoloInTheHeadersAreHeardInTheGateBits) {
  Rig r;
  r.with_notes();
  r.frame();
  // Heard before any button is pressed, as otherwise a voice without notes would pass the muted
  // check below.
  ASSERT_TRUE(gate_rises(r, 1, 200)) << "V2 plays at first";
  // The button is found by its voice row and its letter in what the last frame drew.
  const auto m2 = r.button(1, 'M');
  ASSERT_TRUE(m2) << "the M button of V2 is drawn";
  const std::size_t steps = labels().size();
  r.click(m2->GetCenter());
  EXPECT_EQ(r.s.headers.voice_mute, (std::array<bool, 3>{false, true, false}));
  // Mute belongs to the view and not to the song's undo list, so undo does not bring back an old
  // mute.
  EXPECT_EQ(labels().size(), steps) << "mute is no edit";
  EXPECT_FALSE(gate_rises(r, 1, 200)) << "V2 muted never raises its gate";
  // Voice 1 still plays, so the silence is voice 2's mute and not a stopped transport.
  EXPECT_TRUE(gate_rises(r, 0, 200));

  // Solo V1: V2 and V3 are silent, V1 plays, whatever V2's M says.
  r.click(m2->GetCenter());
  // The click before this one took the mute on voice 2 off again. Its silence below therefore
  // comes from voice 1's solo alone.
  r.click(r.button(0, 'S')->GetCenter());
  EXPECT_EQ(r.s.headers.voice_solo, (std::array<bool, 3>{true, false, false}));
  EXPECT_FALSE(gate_rises(r, 1, 200));
  EXPECT_FALSE(gate_rises(r, 2, 200));
  EXPECT_TRUE(gate_rises(r, 0, 200));
}

TEST(TimelineHeaders, TheHeaderStateRoundTripsThroughTheUiObject) {
  Rig r;
  timeline::HeaderState h;
  // A state with nothing set writes no object at all, so a song whose headers were left alone
  // gains no key.
  EXPECT_EQ(timeline::header_state_to_json(h), std::nullopt) << "nothing set: no ui key";
  h.voice_solo = {false, true, false};
  // Bit 63 is the last instrument the mask can hold. It would be lost if the shift or the way back
  // were done in 32 bits.
  h.instr_mute = uint64_t(1) << 63;
  h.voice_instr = {std::nullopt, 5, std::nullopt};
  h.arp_voices = 1, h.arp_order[0] = 2, h.arp_speed[0] = 3;
  const auto j = timeline::header_state_to_json(h);
  ASSERT_TRUE(j);
  // Sets are written as lists of numbers, so bit 63 becomes [63] and voice 2's solo becomes [1].
  // An arp entry holds on, order and speed. Parts that are not set, such as the voice mutes, are
  // left out.
  EXPECT_EQ(j->dump(),
            R"({"instr_mute":[63],"voice_arp":[[1,2,3],[0,0,0],[0,0,0]],"voice_instr":[null,5,null],"voice_solo":[1]})");
  timeline::header_state_from_json(r.s, j);
  EXPECT_EQ(r.s.headers.voice_solo, h.voice_solo);
  EXPECT_EQ(r.s.headers.voice_instr, h.voice_instr);
  EXPECT_EQ(r.s.headers.arp_speed, h.arp_speed);
  // Reading the state back also hands the mutes to the audio callback, without waiting for a frame
  // or a click. Voice 2 is soloed, so bits 0 and 2 are set.
  EXPECT_EQ(engine::CALLBACK_REQUESTS.voice_mutes.load(), 0b101) << "the engine mutes V1 and V3 at once";

  // Damaged entries fall back one by one; values out of range are dropped, not clipped.
  const Json bad = Json::parse(R"({"voice_mute":[2,7,-1,"x",0],"instr_solo":[63,64],"voice_arp":[[1,3,16]],
                                   "voice_oct":[9,null,7]})");
  // From the mute list 2 and 0 are taken while 7, -1 and the text are dropped. Instrument 63 stays
  // and 64 goes. The arp stays on for voice 1, but its order 3 and speed 16 are out of range and
  // become 0, not the nearest allowed value. Octave 9 is dropped and 7 is kept.
  timeline::header_state_from_json(r.s, bad);
  EXPECT_EQ(r.s.headers.voice_mute, (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(r.s.headers.instr_solo, uint64_t(1) << 63);
  EXPECT_EQ(r.s.headers.arp_voices, 1);
  EXPECT_EQ(r.s.headers.arp_order[0], 0);
  EXPECT_EQ(r.s.headers.arp_speed[0], 0);
  EXPECT_EQ(r.s.headers.voice_oct, (std::array<std::optional<uint8_t>, 3>{std::nullopt, std::nullopt, 7}));
}

// The same tempo command is looked at from both sides: first the lane's event alone and its effect
// on the tick lengths, then a second TMP in a clip on the same tick, which makes the two compete.
TEST(TimelineLanes, ATmpOnTheGlobalLaneChangesTheTickLengthsAndASecondOneCompetes) {
  Rig r;
  r.frame();
  // A clip at bar 2 on V1 (4/4, 4 ticks a beat: bar 2 begins at tick 16), so the song runs on.
  timeline::new_clip(r.s, 0, 16);
  EXPECT_EQ(labels().back(), "New clip");
  // Tick 20 lies past the default clips, which end at 16, so it has a length here because of the
  // clip just added.
  const auto frames_before = lib::tick_frames_at(20);
  ASSERT_TRUE(frames_before);
  EXPECT_EQ(*frames_before, 6.0) << "the song's speed";
  ASSERT_TRUE(timeline::add_lane_event(r.s, 3, 16, CMD_TMP, 3, 0));
  EXPECT_EQ(labels().back(), "Add automation lane event");
  // The change begins exactly at the event's tick: 15 still has six frames and 16 has three.
  EXPECT_EQ(lib::tick_frames_at(15), frames_before) << "before bar 2 nothing changes";
  ASSERT_TRUE(lib::tick_frames_at(16));
  EXPECT_EQ(*lib::tick_frames_at(16), 3.0) << "TMP 3: three frames a tick from bar 2";
  EXPECT_NE(lib::tick_frames_at(20), frames_before);

  // A TMP on the new clip's first step competes with the lane's.
  const auto pattern = lib::with_song([](const Song* s) { return s->arrangement[0].back().seq; });
  const auto text = lib::with_song([&](const Song* s) {
    // The question is asked before the command is in the song, with TMP 4 passed in as a proposal.
    // The skip leaves out the step that is being edited, so that a command does not compete with
    // itself.
    return app::first_competitor(*s, app::CommandPlace::clip_step(pattern, 0), {false, CMD_TMP, 4},
                                 app::skip_own_clip_command(pattern, 0));
  });
  EXPECT_EQ(text, "the global lane's TMP at tick 16 sets the tempo too");
  // The three bytes are the command and its two parameters on the pattern's first step, which
  // plays at tick 16, on the lane event's tick.
  lib::edit_song("Set command", [&](Song& s) {
    s.cmds[pattern][0] = CMD_TMP, s.cmds[pattern][1] = 4, s.cmds[pattern][2] = 0;
  });
  r.frame();
  EXPECT_EQ(timeline::lane_event_competition(r.s, 3, 16),
            "Competes with the TMP in clip 03 on voice 1 on this step: both set the tempo, and the player keeps the TMP "
            "in clip 03 on voice 1.");

  // A VOL asked for at the taken tick goes to the next free one.
  const std::size_t steps = labels().size();
  // A lane holds one event a tick whatever the kind, so the TMP at 16 blocks a VOL too. The call
  // still succeeds: it places the event at 17, says so in the status line and adds one undo step.
  EXPECT_TRUE(timeline::add_lane_event(r.s, 3, 16, CMD_VOL, 15, 0));
  EXPECT_EQ(r.status_line().message()->code, app::StatusCode::L03) << r.status_line().message()->text;
  EXPECT_EQ(r.status_line().message()->text, "Tick 16 is taken: placed at 17.");
  EXPECT_EQ(labels().size(), steps + 1);
}

TEST(TimelineLanes, AnOpenLaneShowsATrackPerKindAndItsEventsCompetingInRed) {
  Rig r;
  lib::edit_song("Lane", [](Song& s) {
    s.automation[3].push_back(LaneEvent{16, CMD_TMP, 3, 0});
    s.automation[0] = {{8, CMD_VOL, 9, 0}, {24, CMD_VOL, 12, 0}};
  });
  r.s.headers.lane_open[3] = true;
  // The lane was opened by writing to the header state, which is no edit of the song. A generation
  // the store does not have makes the next frame build the rows anew.
  r.s.seen_generation = UINT32_MAX;
  r.frame();
  // A row is its kind, its command and its id. Kind 0 is the markers, 1 a voice's track, 2 an
  // automation lane and 3 a track of an open lane, where the command says which. The id is the
  // voice, with 3 for the global lane, which comes before the voices.
  std::vector<timeline::TimelineRow> want{{0, 0, 0}, {2, 0, 3}, {3, CMD_TMP, 3}, {1, 0, 0}, {2, 0, 0},
                                          {1, 0, 1}, {2, 0, 1}, {1, 0, 2}, {2, 0, 2}};
  EXPECT_EQ(r.s.rows, want);
  // The open lane's header, then a track named by its kind; a closed lane counts its events.
  EXPECT_EQ(r.s.lane_rows[1].name, "Global");
  // An open lane's row is a header of 20 points above its tracks, and a closed one shrinks to 10.
  // Both go through the display's scale.
  EXPECT_EQ(r.s.lane_rows[1].height, deckwork::scaled(20));
  EXPECT_EQ(r.s.lane_rows[2].name, "Tempo");
  EXPECT_EQ(r.s.lane_rows[4].name, "Auto (2)");
  EXPECT_EQ(r.s.lane_rows[4].height, deckwork::scaled(10));
  EXPECT_EQ(r.s.lane_rows[6].name, "Auto") << "an empty lane shows no count";
}

TEST(TimelineMarkers, MarkersAddMoveAndRemoveOnlyWhenTheyChangeSomething) {
  Rig r;
  EXPECT_TRUE(timeline::add_marker_at(32));
  // A second marker on a taken tick is refused, so a tick has one marker at most and can stand for
  // it in the move and remove calls.
  EXPECT_FALSE(timeline::add_marker_at(32));
  EXPECT_TRUE(timeline::add_marker_at(8));
  EXPECT_FALSE(timeline::move_marker(8, 32)) << "never onto another marker";
  // The marker at 8 passes the one at 32 on its way to 40, so the list has to be put in order
  // again after the move.
  EXPECT_TRUE(timeline::move_marker(8, 40));
  const auto ticks = lib::with_song([](const Song* s) {
    std::vector<uint32_t> t;
    for (const Marker& m : s->markers) t.push_back(m.tick);
    return t;
  });
  EXPECT_EQ(ticks, (std::vector<uint32_t>{32, 40})) << "kept in tick order";
  EXPECT_TRUE(timeline::remove_marker_at(32));
  EXPECT_FALSE(timeline::remove_marker_at(32));
}

TEST(TimelineRuler, LocatorsKeepTheirOrderAndTheRecordRangeItsSpan) {
  Rig r;
  // The start 10.7 is cut to 10. The end was asked for at 2, before the start, and is raised to
  // 11, so the loop is not empty. The third locator was asked for at 5 and is raised to the start,
  // 10. Setting them also turns the loop on.
  timeline::set_locators_from_ruler(10.7, 2, 5);
  const auto l = lib::locators();
  EXPECT_EQ(l.loop_a, 10u);
  EXPECT_EQ(l.loop_b, 11u) << "the end at least one past the start";
  EXPECT_EQ(l.loop_r, 10u);
  EXPECT_TRUE(l.loop_on);
  // The record range was drawn from right to left. Its two ends change places instead of the later
  // one being pushed up as the loop's end is.
  timeline::set_record_range_from_ruler(48, 16);
  EXPECT_EQ(lib::record_range(), (std::array<uint32_t, 2>{16, 48}));
}

TEST(TimelineLayout, HeadersAreCompactBelow1200AndFitToggles) {
  Rig r;
  r.frame();
  EXPECT_EQ(r.s.lane.header_width, 63);
  EXPECT_EQ(r.s.header_title, "");
  // Values unlike the fitted ones, so that the second toggle can be seen to bring them back.
  r.s.lane.px_per_tick = 3, r.s.lane.scroll_tick = 5;
  timeline::toggle_fit(r.s);
  EXPECT_EQ(r.s.lane.scroll_tick, 0);
  // The rig's view is 784 wide and the compact headers take 63, which leaves 721 points for the 16
  // ticks of the song. That is about 45 points a tick, below the cap of 240.
  EXPECT_FLOAT_EQ(r.s.lane.px_per_tick, std::min((784.0f - 63) / 16, 240.0f));
  timeline::toggle_fit(r.s);
  EXPECT_EQ(r.s.lane.px_per_tick, 3);
  EXPECT_EQ(r.s.lane.scroll_tick, 5);
}

}  // namespace

namespace {

TEST(TimelineLanes, DraggingAnEventOnItsTrackIsOneStepAndARightClickTakesItOff) {
  Rig r;
  lib::edit_song("Lane", [](Song& s) {
    s.automation[3].push_back(LaneEvent{16, CMD_TMP, 3, 0});
    s.automation[3].push_back(LaneEvent{40, CMD_TMP, 5, 0});
  });
  r.s.headers.lane_open[3] = true;
  r.s.seen_generation = UINT32_MAX;
  r.frame();
  ASSERT_EQ(r.s.rows[2], (timeline::TimelineRow{3, CMD_TMP, 3}));
  const auto off = r.s.lane.row_offsets(r.s.lane_rows);
  // The middle between the row's top and the next row's top, so the pointer is on the TMP track
  // and not on its edge.
  const float y = r.lanes().y + (off[2] + off[3]) / 2;
  // A TMP track is a value track: a dragged event sits at the pointer's tick rounded.
  const float x16 = r.s.lane.tick_to_x(r.lanes().x, 16) + 0.5f, x40 = r.s.lane.tick_to_x(r.lanes().x, 40) + 2;
  const std::size_t steps = labels().size();
  // Eight ticks to the right of an event at 16 gives 24, and the pick follows it to the new tick.
  r.drag(ImVec2(x16, y), ImVec2(x16 + 8 * r.s.lane.px_per_tick, y));
  ASSERT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "Move automation lane event");
  auto lane = lib::with_song([](const Song* s) { return s->automation[3]; });
  ASSERT_EQ(lane.size(), 2u);
  EXPECT_EQ(lane[0].tick, 24u);
  EXPECT_EQ(r.s.picked_lane_events, (std::vector<timeline::LaneEventRef>{{3, 24}}));

  // Onto the other event: it stops short of it and says why.
  r.frame();
  const float x24 = r.s.lane.tick_to_x(r.lanes().x, 24) + 2;
  // The pointer is let go exactly at tick 40, which the other event holds. The dragged one is left
  // on some tick before it, so the two do not merge and neither is overwritten.
  r.drag(ImVec2(x24, y), ImVec2(x40 - 2, y));
  ASSERT_TRUE(r.status_line().message());
  EXPECT_EQ(r.status_line().message()->text, "Tick 40 already holds an event on this lane.");
  lane = lib::with_song([](const Song* s) { return s->automation[3]; });
  EXPECT_LT(lane[0].tick, 40u);

  const std::size_t before = labels().size();
  // Press and release get a frame apart, with the pointer moved there first, since the view reads
  // its input frame by frame.
  r.h.move(x40, y);
  r.frame();
  r.h.button(true, x40, y, SDL_BUTTON_RIGHT);
  r.frame();
  r.h.button(false, x40, y, SDL_BUTTON_RIGHT);
  r.frame();
  EXPECT_EQ(labels().size(), before + 1);
  EXPECT_EQ(labels().back(), "Remove automation lane event");
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->automation[3].size(); }), 1u);
}

}  // namespace

namespace {

TEST(TimelineLanes, TheTrackPickerOffersTheLanesKindsWithTheirCounts) {
  Rig r;
  r.frame();
  auto rows = timeline::track_picker_rows(r.s, 3);
  // The global lane offers five kinds and a voice's lane nine.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].text, "    TMP  Tempo");
  EXPECT_EQ(rows[4].text, "    CTO  Cutoff");
  EXPECT_EQ(timeline::track_picker_rows(r.s, 0).size(), 9u);
  lib::edit_song("Lane", [](Song& s) {
    s.automation[3].push_back(LaneEvent{16, CMD_TMP, 3, 0});
    s.automation[3].push_back(LaneEvent{32, CMD_TMP, 4, 0});
  });
  r.frame();
  rows = timeline::track_picker_rows(r.s, 3);
  // The count stands before the name in a fixed width, and blanks take its place when there are no
  // events, so the names stay in line.
  EXPECT_EQ(rows[0].text, "  2 TMP  Tempo");
  EXPECT_FALSE(rows[0].enabled) << "the lane already shows a TMP track";
  EXPECT_TRUE(rows[1].enabled);
  timeline::add_lane_track(r.s, 3, CMD_VOL);
  // The TMP track was shown because of its events and had not been added by hand. It stays in the
  // list when VOL is added, or adding one track would hide the other.
  EXPECT_EQ(r.s.headers.lane_tracks[3], (std::vector<uint8_t>{CMD_TMP, CMD_VOL}));
}

}  // namespace

namespace {

TEST(TimelineQueries, PickedRecordsSkipGoneEventsAndCompetitorsAreAsked) {
  std::array<std::vector<app::ViewLaneEvent>, 4> lanes;
  lanes[3] = {{16, CMD_TMP, 3, 0}, {40, CMD_VOL, 9, 0}};
  lanes[0] = {{8, CMD_ADS, 1, 2}};
  // There is no event at tick 17, so that reference is left out without an error. The others come
  // back in the order of the picks, not in the order of lanes or ticks.
  const auto rec = timeline::picked_lane_event_records({{3, 40}, {3, 17}, {0, 8}}, lanes);
  EXPECT_EQ(rec, (std::vector<timeline::LaneEventRecord>{{3, 40, CMD_VOL, 9, 0}, {0, 8, CMD_ADS, 1, 2}}));

  Rig r;
  EXPECT_EQ(timeline::instruments_in_order(), 1);
  // A TMP on the first step of a clip at tick 16: a SWG put on the Global lane there competes.
  timeline::new_clip(r.s, 0, 16);
  lib::edit_song("Set command", [](Song& s) {
    const auto p = s.arrangement[0].back().seq;
    s.cmds[p][0] = CMD_TMP, s.cmds[p][1] = 4;
  });
  // The event is not on the lane yet; the question is what it would compete with. SWG and TMP are
  // different commands, but both set the tempo, so they compete.
  const auto c = timeline::lane_competitor(3, 16, CMD_SWG, 0x12);
  EXPECT_FALSE(c.no_song);
  EXPECT_EQ(c.text, "the TMP in clip 03 on voice 1 at tick 16 sets the tempo too");
  // The clip's TMP is on its first step, at tick 16. At tick 17 there is nothing to compete with.
  EXPECT_EQ(timeline::lane_competitor(3, 17, CMD_SWG, 0x12).text, std::nullopt);
}

}  // namespace

namespace {

TEST(TimelineClipEdits, CopyAfterTheSelectionLaysTheRunStraightAfterIt) {
  Rig r;
  lib::edit_song("Place", [](Song& s) { s.arrangement[1][0].start = 8; });
  r.s.picked_clips = {app::clip_ref(0, 0), app::clip_ref(1, 0)};  // ticks 0..16 and 8..24
  r.s.paste_place = timeline::PastePlace{1, 3};
  // The picked clips together run from 0 to 24, so both copies move by 24: 0 becomes 24 and 8
  // becomes 32. The distance between the two voices is kept, which would not be so if each copy
  // were laid after its own original.
  timeline::copy_after_selection(r.s, true, false);
  EXPECT_EQ(labels().back(), "Linked copies of clips");
  const auto song = lib::with_song([](const Song* s) { return *s; });
  ASSERT_EQ(song.arrangement[0].size(), 2u);
  EXPECT_EQ(song.arrangement[0][1].start, 24u);
  EXPECT_EQ(song.arrangement[1][1].start, 32u);
  EXPECT_EQ(r.s.picked_clips, (std::vector<uint64_t>{app::clip_ref(0, 1), app::clip_ref(1, 1)}));
  // The paste place was on voice 2, where the copy runs from 32 to 48. It moves there from tick 3
  // and is ready for the next paste.
  EXPECT_EQ(r.s.paste_place->tick, 48) << "the end of the copies on the paste place's voice";
  // The copies are now the picked ones, so a second call goes on from them. They run from 24 to
  // 48, and the next clip on voice 1 starts at 48.
  timeline::copy_after_selection(r.s, false, false);
  EXPECT_EQ(labels().back(), "Copy clips");
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->arrangement[0][2].start; }), 48u);
}

}  // namespace

namespace {

TEST(TimelineKeys, DeleteWithClipsAndLaneEventsPickedIsTwoSteps) {
  Rig r;
  lib::edit_song("Lane", [](Song& s) {
    for (uint16_t t : {4, 8, 12}) s.automation[3].push_back(LaneEvent{t, CMD_VOL, 9, 0});
  });
  r.frame();
  timeline::select_all_clips(r.s);
  EXPECT_EQ(r.s.picked_clips.size(), 3u);
  // One of the three clips is left unpicked, and two are still enough for the label in the plural.
  r.s.picked_clips.resize(2);
  r.s.picked_lane_events = {{3, 4}, {3, 8}, {3, 12}};
  const std::size_t steps = labels().size();
  timeline::delete_picked(r.s);
  // Clips and lane events are deleted by separate edits, the clips first, so it takes two undos to
  // bring everything back.
  ASSERT_EQ(labels().size(), steps + 2);
  EXPECT_EQ(labels()[steps], "Delete clips");
  EXPECT_EQ(labels()[steps + 1], "Remove automation lane events");
  EXPECT_TRUE(lib::with_song([](const Song* s) { return s->automation[3].empty(); }));
}

}  // namespace

namespace {

TEST(TimelineScopes, BoxesSpanEachVoicesRowsAndTheColumnNeverOutgrowsItsWidth) {
  const std::vector<timeline::TimelineRow> rows{{0, 0, 0}, {2, 0, 3}, {1, 0, 0}, {2, 0, 0}, {3, CMD_ADS, 0},
                                                {1, 0, 1}, {2, 0, 1}, {1, 0, 2}, {2, 0, 2}};
  std::vector<ImRect> rects;
  // Rows of 10 points are stacked from 0, so a row's number times 10 is its top edge.
  for (std::size_t i = 0; i < rows.size(); ++i) rects.emplace_back(ImVec2(700, 10.0f * i), ImVec2(800, 10.0f * i + 10));
  // A voice's box runs from its own track down to the last row that belongs to it. Voice 1 has
  // rows 2 to 4, so 20 to 50, and voice 3 has rows 7 and 8, so 70 to 90. The global lane's row
  // above them goes to no box.
  const auto boxes = timeline::voice_scope_rects(rects, rows);
  EXPECT_EQ(boxes[0].Min.y, 20);
  EXPECT_EQ(boxes[0].Max.y, 50) << "V1's track, its lane and its lane's track";
  EXPECT_EQ(boxes[2].Min.y, 70);
  EXPECT_EQ(boxes[2].Max.y, 90);

  float peak = std::numeric_limits<float>::quiet_NaN();
  // 16384 is half of the 32768 of full scale, so a constant run of it has an RMS of 0.5. The other
  // two voices are empty and must not pull the figure down. The last gain below is then 0.92 /
  // 1.25 = 0.736.
  std::array<std::vector<int16_t>, 3> samples{std::vector<int16_t>(64, 16384), {}, {}};
  EXPECT_FLOAT_EQ(timeline::scope_gain(0, true, samples, peak), 0.9f);
  EXPECT_FLOAT_EQ(timeline::scope_gain(1, false, samples, peak), 1.9f);
  EXPECT_FLOAT_EQ(timeline::scope_gain(1, true, samples, peak), 0.92f / 1.25f) << "2.5 x an RMS of 0.5";

  Rig r;
  r.in.scopes_shown = true;
  r.in.scope_width = 240;
  r.frame();
  EXPECT_EQ(r.s.lane.side_width, 240);
  // The area is 213 wide. Less the header's 63 and the 120 kept for the lanes that leaves 30,
  // although 240 was asked for.
  r.area = ImRect(ImVec2(8, 8), ImVec2(8 + 63 + 150, 592));
  r.frame();
  EXPECT_EQ(r.s.lane.side_width, 30) << "W - header - 120";
  // At 100 wide the same sum would be 83 below zero, so the column is dropped instead of getting a
  // negative width.
  r.area = ImRect(ImVec2(8, 8), ImVec2(8 + 100, 592));
  r.frame();
  EXPECT_EQ(r.s.lane.side_width, 0);
}

}  // namespace

namespace {

TEST(TimelineEventEditor, SwingWordsDigitsTitlesAndTheEdit) {
  // Read as one word with the second byte on top, the swing has its count in the upper four bits
  // and three bits for each value, the first value lowest. Count 4 with 1, 2, 3, 4 is $48D1, which
  // gives the bytes D1 and 48.
  EXPECT_EQ(timeline::swing_bytes({1, {3, 0, 0, 0}}), (std::pair<uint8_t, uint8_t>{0x03, 0x10}));
  // The 5 lies past the count of 1 and is ignored. What remains is a single 0, and that is written
  // as two zero bytes without a count.
  EXPECT_EQ(timeline::swing_bytes({1, {0, 5, 0, 0}}), (std::pair<uint8_t, uint8_t>{0, 0})) << "no swing, not $1000";
  EXPECT_EQ(timeline::swing_bytes({4, {1, 2, 3, 4}}), (std::pair<uint8_t, uint8_t>{0xD1, 0x48}));
  // Values past the count are left out of the bytes too: count 2 gives $2011, with no trace of the
  // 3 and the 4.
  EXPECT_EQ(timeline::swing_bytes({2, {1, 2, 3, 4}}), (std::pair<uint8_t, uint8_t>{0x11, 0x20}));
  EXPECT_EQ(timeline::swing_fields(0xD1, 0x48), (timeline::SwingFields{4, {1, 2, 3, 4}}));
  // The flag chooses the upper or the lower half of the byte, and the other half stays as it was:
  // A9 becomes AF or 39.
  EXPECT_EQ(timeline::with_nibble(0xA9, false, 0xF), 0xAF);
  EXPECT_EQ(timeline::with_nibble(0xA9, true, 0x3), 0x39);
  EXPECT_EQ(timeline::event_editor_title(1, CMD_CTO), "Voice 2 - Cutoff");
  EXPECT_EQ(timeline::event_editor_title(3, CMD_TMP), "Global - Tempo");

  Rig r;
  lib::edit_song("Lane", [](Song& s) {
    s.automation[3].push_back(LaneEvent{16, CMD_TMP, 3, 0});
    s.automation[3].push_back(LaneEvent{20, CMD_VOL, 9, 0});
  });
  // Tick 20 holds a VOL and the edited event is a TMP, yet the move is refused, because the lane
  // has room for one event a tick of whatever kind.
  EXPECT_FALSE(timeline::apply_event_editor(r.s, 3, 16, CMD_TMP, 20, 4, 0));
  EXPECT_EQ(r.status_line().message()->text, "Tick 20 already holds an event on this lane.");
  EXPECT_TRUE(timeline::apply_event_editor(r.s, 3, 16, CMD_TMP, 18, 4, 0));
  EXPECT_EQ(labels().back(), "Edit automation lane event");
  // Tick and value change in one step, and the event is the same one moved, not a second one
  // beside it.
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->automation[3][0]; }), (LaneEvent{18, CMD_TMP, 4, 0}));

  // The form draws for every kind without touching the song.
  const std::string before = timeline_testing::project_text();
  // The loop also takes 0 and 17, one to each side of the kinds 1 to 16. The first parameter,
  // 0xF5, is above the 15 that TMP and VOL go up to, and drawing the form with it must not report
  // a change.
  for (uint8_t kind = 0; kind <= 17; ++kind) {
    bool changed = false;
    uint16_t tick = 5;
    uint8_t p1 = 0xF5, p2 = 9;
    r.h.frame([&] { timeline::lane_event_form(changed, tick, kind, p1, p2); });
    EXPECT_FALSE(changed);
  }
  EXPECT_EQ(timeline_testing::project_text(), before);
}

}  // namespace

namespace {

TEST(TimelineDrag, ADragLetGoOverTheMarkersRowOrALaneDropsNothing) {
  Rig r;
  r.frame();
  // The rectangle serves all three drags, since the first two leave the clip where it was.
  const ImRect a = r.clip_rect(app::clip_ref(1, 0));
  const auto off = r.s.lane.row_offsets(r.s.lane_rows);
  const std::size_t steps = labels().size();
  const float x = a.GetCenter().x + 16 * r.s.lane.px_per_tick;
  r.drag(a.GetCenter(), ImVec2(x, r.lanes().y + off[0] + 5));  // the Markers row
  EXPECT_EQ(labels().size(), steps);
  r.frame();
  r.drag(a.GetCenter(), ImVec2(x, r.lanes().y + off[1] + 5));  // the Global lane
  EXPECT_EQ(labels().size(), steps);
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->arrangement[1][0].start; }), 0u);
  r.frame();
  // The same way across as in the drags before, but let go on the clip's own row. That it goes
  // through shows that the two others failed because of the row and not because of the distance.
  r.drag(a.GetCenter(), ImVec2(x, a.GetCenter().y));  // its own track
  EXPECT_EQ(labels().back(), "Move clip");
}

}  // namespace

namespace {

using timeline_testing::labels;
using timeline_testing::Rig;

timeline::LaneGroupDrag group(std::vector<timeline::LaneEventRecord> events, bool copy) {
  timeline::LaneGroupDrag g;
  g.events = std::move(events);
  g.copy = copy;
  // The drag carries its own copy of the four lanes, taken when the group is built. The song
  // therefore has to be edited before this is called.
  g.lanes = lib::with_song([](const Song* s) {
    std::array<std::vector<app::ViewLaneEvent>, 4> lanes;
    for (std::size_t l = 0; l < 4; ++l)
      for (const LaneEvent& e : s->automation[l]) {
        app::ViewLaneEvent v;
        v.tick = e.tick, v.kind = e.kind, v.p1 = e.p1, v.p2 = e.p2;
        lanes[l].push_back(v);
      }
    return lanes;
  });
  return g;
}

TEST(TimelineLaneGroups, AGroupStopsAtTheLastPlaceWhereAllItsEventsLand) {
  Rig r;
  lib::edit_song("Lane", [](Song& s) {
    s.automation = {};
    // The event at 40 belongs to none of the groups below. It stands in the way, and it is listed
    // after 50, so the lane here is not in tick order.
    s.automation[0] = {{10, CMD_MRK, 1, 0}, {11, CMD_MRK, 2, 0}, {30, CMD_MRK, 3, 0}, {50, CMD_MRK, 4, 0}, {40, CMD_MRK, 9, 0}};
  });
  struct Case {
    const char* what;
    std::vector<timeline::LaneEventRecord> events;
    bool copy;
    int32_t wanted, fits;
  };
  // In the first case +10 would put 30 on the taken 40, while +9 gives 19, 39 and 59, which are
  // free. In the second, 11 is freed by the event that leaves it; in the copy it stays, so nothing
  // fits and the answer is 0. The last stops at 65535 - 50 = 65485.
  const std::vector<Case> cases{
      {"three right by 10, one blocked at +10", {{0, 10, CMD_MRK, 1, 0}, {0, 30, CMD_MRK, 3, 0}, {0, 50, CMD_MRK, 4, 0}}, false, 10, 9},
      {"two adjacent moved by 1: the left tick is theirs", {{0, 10, CMD_MRK, 1, 0}, {0, 11, CMD_MRK, 2, 0}}, false, 1, 1},
      {"two adjacent copied by 1: it is taken", {{0, 10, CMD_MRK, 1, 0}, {0, 11, CMD_MRK, 2, 0}}, true, 1, 0},
      {"not before tick 0", {{0, 10, CMD_MRK, 1, 0}}, false, -12, -10},
      {"past tick 65535", {{0, 50, CMD_MRK, 4, 0}}, false, 70000, 65485},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The answer is one distance for the whole group, so the events keep their spacing instead of
    // piling up at the one that is blocked.
    EXPECT_EQ(timeline::fitting_lane_delta(group(c.events, c.copy), c.wanted), c.fits);
  }
}

TEST(TimelineLaneGroups, ShiftPicksTwoEventsAndDraggingOneMovesBothInOneStep) {
  Rig r;
  lib::edit_song("Lane", [](Song& s) {
    s.automation = {};
    s.automation[3] = {{16, CMD_TMP, 3, 0}, {40, CMD_TMP, 5, 0}};
  });
  r.s.headers.lane_open[3] = true;
  r.s.seen_generation = UINT32_MAX;
  r.frame();
  ASSERT_EQ(r.s.rows[2], (timeline::TimelineRow{3, CMD_TMP, 3}));
  const auto off = r.s.lane.row_offsets(r.s.lane_rows);
  const float y = r.lanes().y + (off[2] + off[3]) / 2;
  // Two points at four points a tick put the pointer in the middle of the tick.
  const auto x = [&](double t) { return r.s.lane.tick_to_x(r.lanes().x, t) + 2; };
  r.click(ImVec2(x(16), y));
  r.click(ImVec2(x(40), y), KMOD_LSHIFT);
  ASSERT_EQ(r.s.picked_lane_events, (std::vector<timeline::LaneEventRef>{{3, 16}, {3, 40}}));
  const std::size_t steps = labels().size();
  // The drag starts on an event that is already picked, so the selection is kept and both go
  // along: 16 to 24 and 40 to 48.
  r.drag(ImVec2(x(16), y), ImVec2(x(16) + 8 * r.s.lane.px_per_tick, y));
  ASSERT_EQ(labels().size(), steps + 1);
  EXPECT_EQ(labels().back(), "Move automation lane events");
  auto lane = lib::with_song([](const Song* s) { return s->automation[3]; });
  std::vector<uint16_t> ticks;
  for (const LaneEvent& e : lane) ticks.push_back(e.tick);
  // The test asks which ticks are taken and does not rest on the order of the lane's list.
  std::sort(ticks.begin(), ticks.end());
  EXPECT_EQ(ticks, (std::vector<uint16_t>{24, 48}));
  EXPECT_EQ(r.s.picked_lane_events, (std::vector<timeline::LaneEventRef>{{3, 24}, {3, 48}}));

  // Alt held: a copy of both; the originals stay.
  r.frame();
  // Four ticks on, the copies of 24 and 48 are at 28 and 52, so the lane has four events.
  r.drag(ImVec2(x(24), y), ImVec2(x(24) + 4 * r.s.lane.px_per_tick, y), KMOD_LALT);
  EXPECT_EQ(labels().back(), "Copy automation lane events");
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->automation[3].size(); }), 4u);
  // A Shift-click on a picked event takes it out again.
  r.frame();
  // The picks had moved to the copies at 28 and 52. Taking out 28 leaves 52 alone, which also
  // shows that the originals are no longer picked.
  r.click(ImVec2(x(28), y), KMOD_LSHIFT);
  EXPECT_EQ(r.s.picked_lane_events, (std::vector<timeline::LaneEventRef>{{3, 52}}));
}

TEST(TimelineLaneGroups, ABandOverATrackPicksTheEventsItTouches) {
  Rig r;
  lib::edit_song("Lane", [](Song& s) {
    s.automation = {};
    // The event at 90 lies outside the band, so that picking the whole track would fail the test.
    s.automation[3] = {{16, CMD_TMP, 3, 0}, {40, CMD_TMP, 5, 0}, {90, CMD_TMP, 6, 0}};
  });
  r.s.headers.lane_open[3] = true;
  r.s.seen_generation = UINT32_MAX;
  r.frame();
  ASSERT_EQ(r.s.rows[2], (timeline::TimelineRow{3, CMD_TMP, 3}));
  std::optional<std::size_t> v1;
  for (std::size_t i = 0; i < r.s.rows.size(); ++i)
    if (r.s.rows[i].kind == 1 && r.s.rows[i].id == 0) v1 = i;
  // The row is looked up and has to be found, since the press must land on a voice's track. Voice
  // 1's clip ends at tick 16, so at tick 60 the press meets no clip and starts a band.
  ASSERT_TRUE(v1);
  const auto off = r.s.lane.row_offsets(r.s.lane_rows);
  const auto y = [&](std::size_t row) { return r.lanes().y + (off[row] + off[row + 1]) / 2; };
  const auto x = [&](double t) { return r.s.lane.tick_to_x(r.lanes().x, t); };
  // From empty room on V1 at tick 60 up to the TMP track at tick 12.
  r.drag(ImVec2(x(60), y(*v1)), ImVec2(x(12), y(2)));
  // The band was drawn to the left and upwards, from 60 to 12, so its corners have to be put in
  // order before 16 and 40 are found inside it.
  EXPECT_EQ(r.s.picked_lane_events, (std::vector<timeline::LaneEventRef>{{3, 16}, {3, 40}}));
}

}  // namespace

namespace {

TEST(TimelineValueTracks, TheHeightGivesTheValueWithinTheKindsRange) {
  struct Case {
    uint8_t kind;
    float f;  // of the way down the track
    int want;
  };
  // The top of the track is the most and the bottom the least, which is 1 for TMP and 0 for VOL
  // and CTO. Half of VOL's 15 is 7.5 and rounds to 8; a quarter of the way down CTO is 191.25 and
  // gives 191. Heights above or below the track stay at the ends of the range.
  for (const Case& c : {Case{CMD_CTO, 0, 255}, Case{CMD_CTO, 1, 0}, Case{CMD_TMP, 1, 1}, Case{CMD_TMP, 0, 15},
                        Case{CMD_VOL, 0.5f, 8}, Case{CMD_VOL, -0.5f, 15}, Case{CMD_VOL, 1.5f, 0},
                        Case{CMD_CTO, 0.25f, 191}}) {
    EXPECT_EQ(int(timeline::value_at_height(c.kind, c.f)), c.want) << int(c.kind) << " at " << c.f;
  }
  EXPECT_FALSE(timeline::value_track_range(CMD_SWG)) << "a block track has no height scale";
}

}  // namespace

namespace {

using deckwork::Color32;
using deckwork::PaintRecord;

TEST(TimelineLaneTracks, TheValueScaleRunsOverTheBandAndEveryKindHasItsOwnColour) {
  // A track from y 100 to 160: the value band runs from 104 (the most) to 156 (the least).
  struct Case {
    uint8_t kind, p1;
    float y;
  };
  // TMP 8 is 7 of the 14 steps from 1 to 15, so it sits halfway between 156 and 104, at 130. VOL
  // 20 and TMP 0 are outside their ranges and are drawn at the end of the band, not beyond it.
  for (const Case& c :
       {Case{CMD_CTO, 255, 104}, Case{CMD_CTO, 0, 156}, Case{CMD_VOL, 15, 104}, Case{CMD_VOL, 20, 104},
        Case{CMD_TMP, 1, 156}, Case{CMD_TMP, 0, 156}, Case{CMD_TMP, 15, 104}, Case{CMD_TMP, 8, 130}}) {
    EXPECT_FLOAT_EQ(timeline::lane_value_y(c.kind, c.p1, 100, 160), c.y)
        << command_mnemonic(c.kind) << " " << int(c.p1);
  }
  // HSV (frac(kind x 0.137), 0.45, 0.92), each channel x 255 cut to a whole number (Python's
  // colorsys gives TMP 234.6, 215.8, 129.03; VOL 166.6, 234.6, 129.03; FLT 129.03, 234.6, 178.2).
  EXPECT_EQ(timeline::lane_kind_colour(CMD_TMP), Color32::rgb(234, 215, 129));
  EXPECT_EQ(timeline::lane_kind_colour(CMD_VOL), Color32::rgb(166, 234, 129));
  EXPECT_EQ(timeline::lane_kind_colour(CMD_FLT), Color32::rgb(129, 234, 178));
  // Only the hue depends on the kind. Whatever it is, the strongest channel is 0.92 x 255 = 234.6
  // and the weakest 0.92 x 0.55 x 255 = 129.03, which are cut to 234 and 129.
  for (uint8_t k = 1; k <= 16; ++k) {
    const Color32 c = timeline::lane_kind_colour(k);
    EXPECT_EQ(std::max({c.r, c.g, c.b}), 234) << int(k);
    EXPECT_EQ(std::min({c.r, c.g, c.b}), 129) << int(k);
  }
}

TEST(TimelineLaneTracks, TheHitTestTakesTheNearestEventWithinItsReach) {
  // Tracks from y 0 to 68 (a value band of 4..64), the lanes' left edge at x 0, no scroll.
  const ImRect track(ImVec2(0, 0), ImVec2(2000, 68));
  struct Case {
    const char* what;
    std::vector<app::ViewLaneEvent> items;
    uint8_t kind;
    float px_per_tick;
    ImVec2 pointer;
    std::optional<double> hit;  // the tick hit
  };
  // At 40 points a tick the middle of tick 10 is at x 420, so 440 is 20 away and 441 is 21. Value
  // tracks measure in both directions: TMP 1 has its handle at y 64, and 5 across with 5 down is
  // about 7.07, just past 7. VOL 6 is at y 40, with handles at x 50 and 60, both 5 from the
  // pointer.
  const std::vector<Case> cases{
      // A block's point is its tick's middle, x(tick + 0.5); the reach there is max(7, ppt / 2).
      {"40 px a tick: 20 px from the middle reaches", {{10, CMD_FLT, 1, 0}}, CMD_FLT, 40, {440, 30}, 10},
      {"40 px a tick: 21 px does not", {{10, CMD_FLT, 1, 0}}, CMD_FLT, 40, {441, 30}, std::nullopt},
      {"10 px a tick: 7 px reaches", {{10, CMD_FLT, 1, 0}}, CMD_FLT, 10, {112, 30}, 10},
      {"10 px a tick: 7.5 px does not", {{10, CMD_FLT, 1, 0}}, CMD_FLT, 10, {97.5f, 30}, std::nullopt},
      {"a block track measures across only", {{10, CMD_FLT, 1, 0}}, CMD_FLT, 10, {105, 0}, 10},
      {"as near to two blocks: the lower tick",
       {{10, CMD_FLT, 1, 0}, {11, CMD_FLT, 2, 0}},
       CMD_FLT,
       40,
       {440, 30},
       10},
      {"one point nearer the later block: it",
       {{10, CMD_FLT, 1, 0}, {11, CMD_FLT, 2, 0}},
       CMD_FLT,
       40,
       {441, 30},
       11},
      {"another kind's event takes no part",
       {{10, CMD_SWG, 1, 0}, {12, CMD_FLT, 2, 0}},
       CMD_FLT,
       10,
       {105, 30},
       std::nullopt},
      // A value track's point is the handle (x(tick), y(p1)), the reach 7 whatever the zoom.
      {"on the handle", {{10, CMD_TMP, 15, 0}}, CMD_TMP, 10, {102, 6}, 10},
      {"right under the handle, far below it", {{10, CMD_TMP, 15, 0}}, CMD_TMP, 10, {100, 60}, std::nullopt},
      {"7 px across from a low handle", {{10, CMD_TMP, 1, 0}}, CMD_TMP, 40, {407, 64}, 10},
      {"5 across and 5 down is past 7", {{10, CMD_TMP, 1, 0}}, CMD_TMP, 40, {405, 59}, std::nullopt},
      {"as near to two handles: the lower tick",
       {{10, CMD_VOL, 6, 0}, {12, CMD_VOL, 6, 0}},
       CMD_VOL,
       5,
       {55, 40},
       10},
      {"the nearer of two handles", {{10, CMD_CTO, 255, 0}, {11, CMD_CTO, 0, 0}}, CMD_CTO, 4, {42, 60}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const deckwork::LaneView v{0, 0, c.px_per_tick};
    // The answer is a place in the list of events, not a tick, so the tick is looked up through it
    // below.
    const auto i = timeline::nearest_lane_point(c.items, c.kind, track, v, c.pointer,
                                                timeline::lane_point_reach(c.kind, c.px_per_tick));
    // Whether there is a hit at all is settled first, as the lines below read both values.
    ASSERT_EQ(i.has_value(), c.hit.has_value());
    if (i) {
      EXPECT_EQ(c.items[*i].tick, *c.hit);
    }
  }
  EXPECT_FLOAT_EQ(timeline::lane_point_reach(CMD_FLT, 40), 20);
  EXPECT_FLOAT_EQ(timeline::lane_point_reach(CMD_FLT, 10), 7);
  EXPECT_FLOAT_EQ(timeline::lane_point_reach(CMD_TMP, 40), 7);
}

// The global lane open on a TMP track (events at 16 and 40), an empty VOL track and an FLT
// track; voice 1's lane closed with an MRK; the song running to tick 80.
struct LaneRig {
  Rig r;
  LaneRig() {
    // The clip starts at 64 and is 16 ticks long, which is what puts the song's end at 80, where
    // the last level of a value track stops.
    timeline::new_clip(r.s, 0, 64);
    lib::edit_song("Lane", [](Song& s) {
      s.automation = {};
      s.automation[3] = {{16, CMD_TMP, 3, 0}, {24, CMD_FLT, 0xF3, 1}, {40, CMD_TMP, 9, 0}};
      s.automation[0] = {{8, CMD_MRK, 1, 0}};
    });
    r.s.headers.lane_open[3] = true;
    r.s.seen_generation = UINT32_MAX;
    // This frame gives the lane the tracks that its events call for. VOL has no event and is added
    // to them by hand, and the next frame lays out the row for it.
    r.frame();
    timeline::add_lane_track(r.s, 3, CMD_VOL);
    r.frame();
  }
  ImRect row(timeline::TimelineRow want) {
    // The offsets have one entry more than there are rows, so the entry after a row is its lower
    // edge, for the last row too.
    const auto off = timeline::drawn_row_offsets(r.s);
    for (std::size_t i = 0; i < r.s.rows.size(); ++i)
      if (r.s.rows[i] == want)
        return ImRect(ImVec2(r.lanes().x, r.lanes().y + off[i]),
                      ImVec2(r.area.Max.x, r.lanes().y + off[i + 1]));
    // A missing row fails the test but does not end it, as this function has a value to return;
    // the empty rectangle lets the caller go on.
    ADD_FAILURE() << "no row " << int(want.kind) << "/" << int(want.param) << "/" << want.id;
    return {};
  }
  float x(double tick) const { return r.s.lane.tick_to_x(r.lanes().x, tick); }
};

bool near(ImVec2 a, ImVec2 b) { return std::abs(a.x - b.x) < 0.01f && std::abs(a.y - b.y) < 0.01f; }

const PaintRecord* drawn(const deckwork::PaintLog& log, PaintRecord::Kind k, ImVec2 a, ImVec2 b) {
  // Both corners must match, and for a line they are its ends in the order it was drawn. The first
  // match in painting order is returned, or null, so callers check it before they read the colour.
  for (const PaintRecord& p : log.items)
    if (p.kind == k && near(p.a, a) && near(p.b, b)) return &p;
  return nullptr;
}

TEST(TimelineLaneTracks, AValueTrackIsASteppedEnvelopeAndAnEmptyTrackTellsHowToAddOne) {
  LaneRig g;
  const ImRect tmp = g.row({3, CMD_TMP, 3});
  // Four points at the top and the bottom are kept free, so the track needs more than 8 for a band
  // at all; 16 makes sure that it is a useful one.
  ASSERT_GT(tmp.GetHeight(), 16);
  const float y3 = (tmp.Max.y - 4) - 2.0f / 14 * (tmp.GetHeight() - 8);  // TMP 3 of 1..15
  const float y9 = (tmp.Max.y - 4) - 8.0f / 14 * (tmp.GetHeight() - 8);
  const Color32 c = Color32::rgb(234, 215, 129);  // TMP's colour
  deckwork::PaintLog log;
  g.r.frame();
  // From 16 to 40 at the height of 3: the fill under the level, the level, the step up to 9.
  const PaintRecord* fill =
      drawn(log, PaintRecord::Kind::Fill, ImVec2(g.x(16), y3), ImVec2(g.x(40), tmp.Max.y - 4));
  ASSERT_TRUE(fill) << "the fill under the first level";
  // Colours are held with the alpha already multiplied in: 234, 215 and 129 times 0.18 round to
  // 42, 39 and 23, and the alpha is 255 x 0.18 = 45.9, so 46.
  EXPECT_EQ(fill->colour, Color32::unmultiplied(42, 39, 23, 46)) << "the colour x 0.18, alpha 46";
  const PaintRecord* level = drawn(log, PaintRecord::Kind::Line, ImVec2(g.x(16), y3), ImVec2(g.x(40), y3));
  ASSERT_TRUE(level) << "the first level";
  EXPECT_EQ(level->colour, c);
  EXPECT_FLOAT_EQ(level->width, 1.5f);
  // The level changes at once at the event's tick and does not slope towards it, so the join is an
  // upright line from the old height to the new.
  const PaintRecord* step = drawn(log, PaintRecord::Kind::Line, ImVec2(g.x(40), y3), ImVec2(g.x(40), y9));
  ASSERT_TRUE(step) << "the step at tick 40";
  EXPECT_FLOAT_EQ(step->width, 1.5f);
  // The last level runs on to the song's end at tick 80.
  EXPECT_TRUE(drawn(log, PaintRecord::Kind::Line, ImVec2(g.x(40), y9), ImVec2(g.x(80), y9)))
      << "the last level";
  const PaintRecord* handle =
      drawn(log, PaintRecord::Kind::Fill, ImVec2(g.x(16) - 3, y3 - 3), ImVec2(g.x(16) + 3, y3 + 3));
  ASSERT_TRUE(handle) << "a handle on the first event";
  EXPECT_EQ(handle->colour, c);
  EXPECT_TRUE(log.of(PaintRecord::Kind::CircleStroke).empty()) << "no ring with nothing hovered or picked";

  // The empty VOL track: the hint, and no line of its own.
  const ImRect vol = g.row({3, CMD_VOL, 3});
  const PaintRecord* hint = log.find_text("double-click to add an event");
  ASSERT_TRUE(hint);
  EXPECT_NEAR(hint->a.x, vol.Min.x + 6, 0.01f);
  EXPECT_NEAR((hint->a.y + hint->b.y) / 2, vol.GetCenter().y, 1.0f);
  EXPECT_EQ(hint->colour, g.r.theme().text_dim);
  // Lines on the row's own edges are allowed, as they part it from its neighbours. A line is
  // counted when both its ends are strictly inside the row and it starts within the lanes.
  for (const PaintRecord* l : log.of(PaintRecord::Kind::Line))
    EXPECT_FALSE(l->a.x >= vol.Min.x && l->a.y > vol.Min.y && l->a.y < vol.Max.y && l->b.y > vol.Min.y &&
                 l->b.y < vol.Max.y)
        << "a line on the empty track at " << l->a.x << "," << l->a.y << " " << l->b.x << "," << l->b.y
        << " w " << l->width;

  // The FLT track: its line in the grid's colour, the block one tick wide 4 in from the edges.
  const ImRect flt = g.row({3, CMD_FLT, 3});
  EXPECT_TRUE(drawn(log, PaintRecord::Kind::Line, ImVec2(flt.Min.x, flt.GetCenter().y),
                    ImVec2(flt.Max.x, flt.GetCenter().y)));
  const PaintRecord* block =
      drawn(log, PaintRecord::Kind::Fill, ImVec2(g.x(24), flt.Min.y + 4), ImVec2(g.x(25), flt.Max.y - 4));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->colour, Color32::unmultiplied(23, 42, 32, 46));  // FLT (129, 234, 178) x 0.18
  const PaintRecord* outline =
      drawn(log, PaintRecord::Kind::Stroke, ImVec2(g.x(24), flt.Min.y + 4), ImVec2(g.x(25), flt.Max.y - 4));
  ASSERT_TRUE(outline);
  // The channels 129, 234 and 178 times 0.55 round to 71, 129 and 98, and 255 x 0.55 is 140.
  EXPECT_EQ(outline->colour, Color32::unmultiplied(71, 129, 98, 140));  // x 0.55, alpha 140
}

TEST(TimelineLaneTracks, TheHoveredEventIsRingedOrLitInItsColourAndAPickedOneInWhite) {
  LaneRig g;
  const ImRect tmp = g.row({3, CMD_TMP, 3}), flt = g.row({3, CMD_FLT, 3});
  const float y9 = (tmp.Max.y - 4) - 8.0f / 14 * (tmp.GetHeight() - 8);
  const Color32 white = Color32::rgb(255, 255, 255), tmp_c = Color32::rgb(234, 215, 129),
                flt_c = Color32::rgb(129, 234, 178);
  // The log keeps a circle as the box around it, so a ring of radius 6 is looked for by its
  // corners.
  const auto ring = [&](const deckwork::PaintLog& log) -> const PaintRecord* {
    return drawn(log, PaintRecord::Kind::CircleStroke, ImVec2(g.x(40) - 6, y9 - 6),
                 ImVec2(g.x(40) + 6, y9 + 6));
  };
  const auto outline = [&](const deckwork::PaintLog& log) -> const PaintRecord* {
    return drawn(log, PaintRecord::Kind::Stroke, ImVec2(g.x(24), flt.Min.y + 4),
                 ImVec2(g.x(25), flt.Max.y - 4));
  };
  {
    // 4 points right of and 4 below the handle at 40: within 7.
    g.r.h.move(g.x(40) + 4, y9 + 4);
    deckwork::PaintLog log;
    g.r.frame();
    // The pointer is about 5.7 points from the handle, since 4 across and 4 down are measured
    // together.
    ASSERT_TRUE(ring(log)) << "a ring round the hovered handle";
    EXPECT_EQ(ring(log)->colour, tmp_c);
    EXPECT_FLOAT_EQ(ring(log)->width, 1.5f);
    EXPECT_EQ(log.of(PaintRecord::Kind::CircleStroke).size(), 1u);
  }
  {
    // Straight below the handle, far from it: nothing hovered.
    g.r.h.move(g.x(40), tmp.Max.y - 2);
    deckwork::PaintLog log;
    g.r.frame();
    // The pointer has the handle's x but is far below it, so a hit test that went by the tick
    // alone would draw a ring here.
    EXPECT_TRUE(log.of(PaintRecord::Kind::CircleStroke).empty());
  }
  {
    // Over the FLT block at 24, 10 points past its middle (the reach at 4 px a tick is 7): not
    // lit; at 6 points: lit, its outline in its colour.
    g.r.h.move(g.x(24.5) + 10, flt.GetCenter().y);
    deckwork::PaintLog far;
    g.r.frame();
    ASSERT_TRUE(outline(far));
    // The block is drawn either way; what tells the hover is its outline, dim here and in full
    // colour below.
    EXPECT_EQ(outline(far)->colour, Color32::unmultiplied(71, 129, 98, 140));
    g.r.h.move(g.x(24.5) + 6, flt.GetCenter().y);
    deckwork::PaintLog lit;
    g.r.frame();
    ASSERT_TRUE(outline(lit));
    EXPECT_EQ(outline(lit)->colour, flt_c);
    EXPECT_TRUE(
        drawn(lit, PaintRecord::Kind::Fill, ImVec2(g.x(24), flt.Min.y + 4), ImVec2(g.x(25), flt.Max.y - 4))
            ->colour == Color32::unmultiplied(39, 70, 53, 77))
        << "the lit fill: x 0.3, alpha 77";
  }
  {
    // Picked and hovered: white.
    g.r.s.picked_lane_events = {{3, 40}, {3, 24}};
    g.r.h.move(g.x(40), y9);
    deckwork::PaintLog log;
    g.r.frame();
    ASSERT_TRUE(ring(log));
    EXPECT_EQ(ring(log)->colour, white);
    ASSERT_TRUE(outline(log));
    // The pointer is on the handle at 40 and not on the block at 24, so the block's white outline
    // comes from the pick alone.
    EXPECT_EQ(outline(log)->colour, white);
  }
}

TEST(TimelineLaneTracks, AClosedLanesRowDrawsEveryEventAsAPlainBlockOverItsLine) {
  LaneRig g;
  const ImRect v1 = g.row({2, 0, 0}), global = g.row({2, 0, 3});
  deckwork::PaintLog log;
  g.r.frame();
  const Color32 mrk = timeline::lane_kind_colour(CMD_MRK);
  const PaintRecord* block =
      drawn(log, PaintRecord::Kind::Fill, ImVec2(g.x(8), v1.Min.y + 1), ImVec2(g.x(9), v1.Max.y - 1));
  ASSERT_TRUE(block) << "the MRK as a block one tick wide, 1 in from the row's edges";
  // Rounds to the nearest whole number and keeps it within a byte, so that the expected colour can
  // be worked out from any kind's colour.
  const auto times = [](uint8_t k, float f) {
    return uint8_t(std::clamp(float(k) * f + 0.5f, 0.0f, 255.0f));
  };
  // On the closed lane the fill has the dim 0.55 shade that an open track uses for a block's
  // outline, and the outline below has the full colour.
  EXPECT_EQ(block->colour,
            Color32::unmultiplied(times(mrk.r, 0.55f), times(mrk.g, 0.55f), times(mrk.b, 0.55f), 140));
  const PaintRecord* edge =
      drawn(log, PaintRecord::Kind::Stroke, ImVec2(g.x(8), v1.Min.y + 1), ImVec2(g.x(9), v1.Max.y - 1));
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->colour, mrk);
  // A row of 10 points has no room for text, so neither the command's name nor its value may be
  // written.
  EXPECT_TRUE(log.find_text("MRK") == nullptr &&
              log.find_text(app::command_value_text(CMD_MRK, 1, 0)) == nullptr)
      << "no label on the closed lane";
  // Both lanes' rows draw their line in the grid's colour; the open one nothing else.
  for (const ImRect& row : {v1, global}) {
    const PaintRecord* line = drawn(log, PaintRecord::Kind::Line, ImVec2(row.Min.x, row.GetCenter().y),
                                    ImVec2(row.Max.x, row.GetCenter().y));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->colour, g.r.theme().border_hi);
  }
  // (The row's own background spans it from its left edge; its events, the first at tick 16, would not.)
  for (const PaintRecord* f : log.of(PaintRecord::Kind::Fill))
    EXPECT_FALSE(f->a.y >= global.Min.y && f->b.y <= global.Max.y && f->a.x > global.Min.x + 1)
        << "a shape on the open lane's row " << f->a.x << "," << f->a.y << " " << f->b.x << "," << f->b.y;
}

TEST(TimelineLaneTracks, PressesLandOnTheEventTheHitTestGives) {
  Rig r;
  lib::edit_song("Lane", [](Song& s) {
    s.automation = {};
    s.automation[3] = {{2, CMD_TMP, 3, 0}, {3, CMD_TMP, 5, 0}, {6, CMD_FLT, 0xF3, 1}};
  });
  r.s.headers.lane_open[3] = true;
  r.s.seen_generation = UINT32_MAX;
  // Neighbouring ticks are 40 points apart at this zoom, so half a tick is 20 points and the edges
  // of the reach can be hit exactly.
  r.s.lane.px_per_tick = 40;
  r.frame();
  const auto mid = [&](const timeline::TimelineRow& want) { return r.row_mid(want); };
  const auto x = [&](double t) { return r.s.lane.tick_to_x(r.lanes().x, t); };
  struct Case {
    const char* what;
    uint8_t kind;
    float x;
    std::vector<timeline::LaneEventRef> picked;
  };
  // 6 / 40 is 0.15, so half a tick is the limit on the value track. At 2.5 both events are exactly
  // that far and the earlier one wins; 2.6 is 0.4 from the event at 3; 4 is a whole tick from it
  // and hits nothing.
  const std::vector<Case> cases{
      // A value track's press goes by tick: within max(6 / 40, 0.5) ticks, the earlier of two.
      {"halfway between two TMPs: the earlier", CMD_TMP, x(2.5), {{3, 2}}},
      {"a little nearer the later", CMD_TMP, x(2.6), {{3, 3}}},
      {"over half a tick from both", CMD_TMP, x(4), {}},
      // A block track's: within 20 points (half a tick) of the block's middle.
      {"19 points right of the block's middle", CMD_FLT, x(6.5) + 19, {{3, 6}}},
      {"22 points right of it", CMD_FLT, x(6.5) + 22, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k = 0; k < 30; ++k) r.frame();  // no double-click with the last case's click
    // A pick that matches no event is put in first. A press that hits has to replace it and a
    // press on empty room has to clear it, so a press that did nothing would fail both kinds of
    // case.
    r.s.picked_lane_events = {{3, 99}};
    r.click(ImVec2(c.x, mid({3, c.kind, 3})));
    EXPECT_EQ(r.s.picked_lane_events, c.picked);
  }
}

}  // namespace

namespace {

TEST(TimelineLaneTracks, HoveringACompetingEventsBlockSaysWhatItCompetesWith) {
  Rig r;
  r.frame();
  timeline::new_clip(r.s, 0, 16);
  ASSERT_TRUE(timeline::add_lane_event(r.s, 3, 16, CMD_TMP, 3, 0));
  const auto pattern = lib::with_song([](const Song* s) { return s->arrangement[0].back().seq; });
  lib::edit_song("Set command", [&](Song& s) {
    s.cmds[pattern][0] = CMD_TMP, s.cmds[pattern][1] = 4, s.cmds[pattern][2] = 0;
  });
  r.frame();
  const auto sentence = timeline::lane_event_competition(r.s, 3, 16);
  // The sentence has to exist, as the cases below compare the hover text with it and two empty
  // values would be equal.
  ASSERT_TRUE(sentence) << "the lane's TMP competes with the clip's";
  const auto mid = [&](const timeline::TimelineRow& want) { return r.row_mid(want); };
  const auto x = [&](double t) { return r.s.lane.tick_to_x(r.lanes().x, t); };
  struct Case {
    const char* what;
    bool open;
    timeline::TimelineRow row;
    float x;
    bool says;
  };
  // The block spans one tick (4 points) from x(16).
  const std::vector<Case> cases{
      {"the closed lane's row, on the block", false, {2, 0, 3}, x(16) + 3, true},
      {"the closed lane's row, past the block", false, {2, 0, 3}, x(17) + 1, false},
      {"the open lane's own row", true, {2, 0, 3}, x(16) + 3, false},
      {"its TMP track", true, {3, CMD_TMP, 3}, x(16) + 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same event is shown by the lane's row while it is closed and by its own track while it
    // is open. The generation is reset for each case so that the rows follow the switch.
    r.s.headers.lane_open[3] = c.open;
    r.s.seen_generation = UINT32_MAX;
    r.frame();
    r.h.move(c.x, mid(c.row));
    r.frame();
    // The second frame is for the tooltip: ImGui keeps a new one hidden while it measures its
    // size, so it can be seen a frame later.
    r.frame();
    // In the cases without a block under the pointer the text must be empty, so the sentence of
    // the case before may not stay behind.
    EXPECT_EQ(r.s.hover_text, c.says ? sentence : std::nullopt);
    bool shown = false;
    // ImGui keeps its window objects from earlier frames, so finding a tooltip in the list is not
    // enough: it must be active in this frame and not hidden.
    for (ImGuiWindow* w : r.h.ui().context()->Windows)
      shown |= (w->Flags & ImGuiWindowFlags_Tooltip) && w->Active && !w->Hidden;
    EXPECT_EQ(shown, c.says) << "the hover text shown";
  }
}

}  // namespace
