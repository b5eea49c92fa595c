// The clip editor's piano keys in the real App: the keys, their C names, the dark rows of the
// black keys and the computer keys' hints lie on the notes' own rows (note 1 is C-0), and a
// press on a key plays the note it is drawn as.
#include "app/app_clip_testing.h"

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include <imgui_internal.h>

namespace app {
namespace piano_keys_in_app {

using testing::Driver;
using testing::editor;

// Song notes: 1 is C-0, so C-n is 12n + 1.
constexpr uint8_t kB1 = 24, kC2 = 25, kC3 = 37, kC4 = 49;

// Voice 1's first clip of the default song holding B-1, C-3 and C-4, each two steps long, opened
// from the timeline, with rows from A#1 to D-4 in view.
void open_clip_with_notes(Driver& d) {
  d.resize(ImVec2(1600, 1400));  // a roll tall enough for rows A#1 to D-4
  d.frames(2);
  lib::edit_song("Set up", [](Song& s) {
    std::vector<uint8_t>& p = s.pool[s.arrangement[0][0].seq];
    ASSERT_GE(p.size(), 4u * 16);
    std::fill(p.begin(), p.begin() + 4 * 16, 0);
    p[4 * 0] = kB1, p[4 * 2] = PatternStep::NOTE_OFF;
    p[4 * 4] = kC3, p[4 * 6] = PatternStep::NOTE_OFF;
    p[4 * 8] = kC4, p[4 * 10] = PatternStep::NOTE_OFF;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  piano_roll::PianoRoll& roll = editor(d).roll;
  roll.row_height = 11;
  roll.top_pitch = float(kC4) + 3;
  d.frames(2);
  ASSERT_EQ(roll.row_height, 11.0f) << "the view keeps the zoom";
  ASSERT_LE(roll.top_pitch - (roll.grid_rect.GetHeight() / roll.row_height), float(kB1) - 1) << "B-1 in view";
}

// The vertical middle of pitch p's row as the last frame drew it.
float row_middle(Driver& d, int32_t p) {
  const piano_roll::PianoRoll& roll = editor(d).roll;
  return roll.grid_rect.Min.y + (roll.top_pitch - float(p) + 0.5f) * roll.row_height;
}

// A text the last frame drew on the keys column (left of the note grid, beside its rows).
const deckwork::PaintRecord* keys_text(Driver& d, std::string_view text) {
  const ImRect& g = editor(d).roll.grid_rect;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Text))
    if (r->text == text && r->b.x <= g.Min.x && r->a.y >= g.Min.y - 1 && r->b.y <= g.Max.y + 1) return r;
  return nullptr;
}
float middle_y(const deckwork::PaintRecord& r) { return (r.a.y + r.b.y) / 2; }

// Black keys are C#, D#, F#, G# and A#: (note - 1) mod 12 of 1, 3, 6, 8 or 10.
bool black_note(int32_t p) {
  const int c = (p - 1) % 12;
  return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
}

// The key drawn for a pitch, and whether it is drawn as a black key (short of the keys' right
// edge, as a piano's black keys are).
std::optional<bool> drawn_black(Driver& d, int32_t p) {
  const piano_roll::PianoRoll& roll = editor(d).roll;
  const float keys_right = roll.grid_rect.Min.x - 1;
  for (const piano_roll::PitchRect& k : roll.key_rects)
    if (k.pitch == p) return k.rect.Max.x < keys_right - 4;
  return std::nullopt;
}

// Whether the grid row of a pitch carries the black-key rows' dark wash: a quad of black at
// alpha 70 from the grid's left edge over the row's height, in the roll's draw list.
bool row_washed(Driver& d, int32_t p) {
  const piano_roll::PianoRoll& roll = editor(d).roll;
  const float top = roll.grid_rect.Min.y + (roll.top_pitch - float(p)) * roll.row_height;
  const ImU32 wash = deckwork::Color32::premultiplied(0, 0, 0, 70).to_imgui();
  for (const ImGuiWindow* w : d.ui().context()->Windows) {
    if (!w->Active || std::string_view(w->Name).find("##clip_roll") == std::string_view::npos) continue;
    const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
    for (int i = 0; i + 3 < v.Size; ++i)
      if (v[i].col == wash && v[i + 2].col == wash && std::abs(v[i].pos.x - roll.grid_rect.Min.x) < 0.5f &&
          std::abs(v[i].pos.y - top) < 0.5f && std::abs(v[i + 2].pos.y - (top + roll.row_height)) < 0.5f)
        return true;
  }
  return false;
}

TEST(AppClipPianoKeys, KeysNamesAndDarkRowsLieOnTheNotesOwnRows) {
  Driver d;
  open_clip_with_notes(d);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const struct {
    int32_t pitch;
    const char* note;
    const char* key_name;  // the C keys' names, empty for the others
  } rows[] = {
      {23, "A#1", ""},    {kB1, "B-1", ""}, {kC2, "C-2", "C2"}, {26, "C#2", ""},
      {kC3, "C-3", "C3"}, {38, "C#3", ""},  {42, "F-3", ""},    {43, "F#3", ""},
      {47, "A#3", ""},    {48, "B-3", ""},  {kC4, "C-4", "C4"}, {50, "C#4", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    const std::optional<bool> black = drawn_black(d, r.pitch);
    ASSERT_TRUE(black) << "its key is drawn";
    EXPECT_EQ(*black, black_note(r.pitch)) << "drawn as a black key";
    EXPECT_EQ(row_washed(d, r.pitch), black_note(r.pitch)) << "its grid row darkened as a black key's";
    if (*r.key_name) {
      const deckwork::PaintRecord* name = keys_text(d, r.key_name);
      ASSERT_NE(name, nullptr) << r.key_name << " is written on the keys";
      EXPECT_NEAR(middle_y(*name), row_middle(d, r.pitch), 2.0f) << r.key_name << " on the note's row";
    }
  }
  // The notes lie on the rows the keys name: the C notes on their C keys' rows, B-1 one row
  // under C2.
  const piano_roll::PianoRoll& roll = editor(d).roll;
  auto note_middle = [&](uint64_t id) -> std::optional<float> {
    for (const auto& n : roll.note_rects)
      if (n.id == id) return n.rect.GetCenter().y;
    return std::nullopt;
  };
  const struct {
    uint64_t step;
    const char* key_name;
    int rows_below;
  } notes[] = {{0, "C2", 1}, {4, "C3", 0}, {8, "C4", 0}};
  for (const auto& n : notes) {
    SCOPED_TRACE(n.step);
    const std::optional<float> y = note_middle(n.step);
    const deckwork::PaintRecord* name = keys_text(d, n.key_name);
    ASSERT_TRUE(y && name);
    EXPECT_NEAR(*y, middle_y(*name) + float(n.rows_below) * roll.row_height, 2.0f);
  }
  // Each computer key's hint is printed on the key of the note it plays, a white key for a
  // natural note and a black key for a sharp.
  ASSERT_FALSE(roll.key_labels.empty());
  std::size_t hints = 0;
  for (const auto& [pitch, text] : roll.key_labels) {
    SCOPED_TRACE(text);
    const float y = row_middle(d, pitch);
    if (y < roll.grid_rect.Min.y || y > roll.grid_rect.Max.y) continue;
    ++hints;
    const std::optional<bool> black = drawn_black(d, pitch);
    ASSERT_TRUE(black);
    EXPECT_EQ(*black, black_note(pitch)) << "note " << pitch;
    const deckwork::PaintRecord* drawn = keys_text(d, text);
    ASSERT_NE(drawn, nullptr);
    EXPECT_NEAR(middle_y(*drawn), y, 2.0f);
  }
  EXPECT_GT(hints, 0u) << "some hints are in view";
}

TEST(AppClipPianoKeys, APressOnTheKeyNamedC3PlaysC3) {
  Driver d;
  open_clip_with_notes(d);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(d.frames_until([] { return (lib::sid_registers_now()[4] & 1) == 0; }));
  const deckwork::PaintRecord* name = keys_text(d, "C3");
  ASSERT_NE(name, nullptr);
  const ImVec2 at((name->a.x + name->b.x) / 2, middle_y(*name));
  d.move(at);
  d.frame();
  testing::press_at(d, at, true);
  d.frame();
  EXPECT_EQ(editor(d).keys_held_note, std::optional<uint8_t>(kC3)) << "the note sent is C-3";
  EXPECT_TRUE(d.frames_until(
      [] { return (lib::sid_registers_now()[4] & 1) && (lib::voice_notes() & 0xFF) == kC3; }, 5000))
      << "voice 1 plays C-3";
  testing::press_at(d, at, false);
  d.frame();
  EXPECT_TRUE(d.frames_until([] { return (lib::sid_registers_now()[4] & 1) == 0; }, 5000)) << "and lets go";
}

}  // namespace piano_keys_in_app
}  // namespace app
