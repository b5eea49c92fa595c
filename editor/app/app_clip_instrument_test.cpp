// The clip editor's instrument box in the real App: a pick from its list gives the instrument to
// the picked notes as one "Set instrument" step, the rule the Inspector's row follows too.
#include "app/app_clip_testing.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace clip_instrument_in_app {

using testing::Driver;
using testing::editor;
using testing::history;
using testing::song_now;
using testing::step_bytes;

// The middle of row `i` of the open instrument list (the toolkit's combo popup window).
std::optional<ImVec2> list_row(int i) {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->WasActive || !std::string_view(w->Name).starts_with("##Combo_")) continue;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    return ImVec2(w->Pos.x + w->Size.x / 2, w->DC.CursorStartPos.y + (float(i) + 0.5f) * line);
  }
  return std::nullopt;
}

TEST(AppClipInstrument, APickFromTheBoxGivesThePickedNoteTheInstrumentAsOneStep) {
  Driver d;
  d.frames(2);
  // Two instruments; C-3 on clip steps 0 and 4 with instrument 00, a gate off on 8.
  lib::edit_song("Notes", [](Song& s) {
    if (s.names.size() < 2) s.names.resize(2);
    s.names[1] = "Lead";
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    for (uint32_t k : {0u, 4u}) p[4 * (c.offset + k)] = 37;
    p[4 * (c.offset + 8)] = PatternStep::NOTE_OFF;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
  const ClipInst c = song_now().arrangement[0][0];
  std::optional<ImRect> note;
  for (const piano_roll::IdRect& r : editor(d).roll.note_rects)
    if (r.id == 4) note = r.rect;
  ASSERT_TRUE(note) << "the note on step 4 is drawn";
  d.click_at(note->GetCenter());
  d.frames(40);
  ASSERT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{4}));
  const std::optional<ImRect> box = testing::header_button(d, "note_instr");
  ASSERT_TRUE(box) << "the picked note's instrument box shows";
  const Song before = song_now();
  const std::size_t steps = history().size();
  d.click_at(box->GetCenter());
  d.frames(2);
  const std::optional<ImVec2> lead = list_row(1);
  ASSERT_TRUE(lead) << "the box lists the song's instruments";
  d.click_at(*lead);
  d.frames(2);
  const Song after = song_now();
  EXPECT_EQ(step_bytes(after, c.seq, c.offset + 4), (std::array<uint8_t, 4>{37, 0, 1, 0}));
  EXPECT_EQ(step_bytes(after, c.seq, c.offset + 0), (std::array<uint8_t, 4>{37, 0, 0, 0})) << "not picked";
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Set instrument");
  ASSERT_TRUE(lib::undo());
  EXPECT_EQ(song_now().pool[c.seq], before.pool[c.seq]);
}

}  // namespace clip_instrument_in_app
}  // namespace app
