// The Keys page drawn frame by frame in a headless toolkit context, driven through the input
// queue (clicks at the painted rectangles, keys pressed), with the frame's key capture run first
// as the main window runs it; checked through the binding store, the history, keys.txt in a
// config folder of the test's own, the requests and what was painted.
#include "keys_page.h"

#include "ui/actions.h"
#include "ui/config_folder_testing.h"
#include "ui/key_queries.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"

#include "deckwork/headless.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pages {
namespace {

using deckwork::PaintRecord;
using keys::Action;
using keys::KeyChord;
namespace key = keys::key;

Action id(std::string_view s) { return keys::action_def_by_id(s)->action; }
const deckwork::Theme& grey() { return deckwork::THEMES[0].theme; }

class KeysPage : public lib_testing::StoreTest {
 protected:
  ui_testing::ConfigFolder cfg;
  deckwork::Headless h;
  KeysPageState st;
  keys::ListenState listen;
  app::Status status;
  app::Requests requests;
  keys::MidiBindingsView midi;
  KeysPageResult result;
  ImVec2 size{1900, 1400};
  std::vector<PaintRecord> painted;
  bool page_shown = true;

  void SetUp() override {
    StoreTest::SetUp();
    keys::reset_store();
    keycaps::clear_layout();
    start("song");
  }
  void TearDown() override {
    keys::reset_store();
    StoreTest::TearDown();
  }

  void frame() {
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    deckwork::PaintLog log;
    h.ui().begin_frame(size, 1.0f, 1.0f / 60.0f);
    // As the main window's frame starts: the listening row takes its key first.
    app::apply_key_capture(listen, page_shown, h.kit().input, status, &h.io());
    keys::clear_held();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("prefs", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    KeysPageEnv env{listen, status, requests, grey(), &midi, false, {}};
    result = draw_input_page(st, env, ImRect(ImVec2(0, 0), size));
    ImGui::End();
    h.ui().end_frame();
    painted = log.items;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void click(ImVec2 p) {
    h.move(p.x, p.y);
    frame();
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    frame();
  }
  void hover(ImVec2 p) {
    h.move(p.x, p.y);
    frames(2);
  }
  void tap(SDL_Keycode k, SDL_Scancode s, uint16_t mod = 0) {
    h.key(true, k, s, mod);
    frame();
    h.key(false, k, s, mod);
    frame();
  }
  const KeysRowLayout& row(std::string_view action_id) {
    const KeysRowLayout* r = st.row_of(action_id);
    EXPECT_TRUE(r) << action_id;
    static KeysRowLayout none;
    return r ? *r : none;
  }
  // The texts painted inside a rectangle.
  std::vector<const PaintRecord*> texts_in(const ImRect& r) const {
    std::vector<const PaintRecord*> out;
    for (const PaintRecord& p : painted)
      if (p.kind == PaintRecord::Kind::Text && r.Contains(ImVec2((p.a.x + p.b.x) / 2, (p.a.y + p.b.y) / 2)))
        out.push_back(&p);
    return out;
  }
  const PaintRecord* text_in(const ImRect& r, std::string_view text) const {
    for (const PaintRecord* p : texts_in(r))
      if (p->text == text) return p;
    return nullptr;
  }
  // Whether the frame's input sets the action off (as a view drawn after the capture asks).
  bool triggers(Action a, SDL_Keycode k, SDL_Scancode s) {
    h.key(true, k, s);
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    h.ui().begin_frame(size, 1.0f, 1.0f / 60.0f);
    app::apply_key_capture(listen, page_shown, h.kit().input, status, &h.io());
    const bool hit = keys::action_triggered(h.kit().input, a);
    h.ui().end_frame();
    h.key(false, k, s);
    frame();
    return hit;
  }
  std::vector<std::string> labels() { return lib::history_labels().first; }
};

TEST_F(KeysPage, ANewKeyForPlayPauseCapturedOnItsRow) {
  frames(3);
  ASSERT_TRUE(st.row_of("play"));
  EXPECT_TRUE(text_in(row("play").row, "Play / Pause"));
  EXPECT_TRUE(text_in(row("play").row, "Space"));
  EXPECT_TRUE(text_in(row("play").row, "F2"));
  EXPECT_TRUE(triggers(id("play"), SDLK_SPACE, SDL_SCANCODE_SPACE));

  // The x on each of its two keys takes it off.
  for (const char* old : {"Space", "F2"}) {
    hover(row("play").row.GetCenter());
    ASSERT_FALSE(row("play").xs.empty()) << "the x boxes show while the pointer is over the row";
    click(row("play").xs.front().second.GetCenter());
    EXPECT_EQ(labels().back(), std::string("Key ") + old + " off: Play / Pause");
  }
  EXPECT_TRUE(keys::bound_keys(id("play")).empty());
  h.move(5, 5);
  frames(2);
  EXPECT_TRUE(text_in(row("play").row, "-")) << "a row with no key";

  // Its dot listens; the strip says for what.
  hover(row("play").dot.GetCenter());
  EXPECT_EQ(st.hover, "Listen: then press a key to add it, or a key, button or knob on a MIDI controller");
  click(row("play").dot.GetCenter());
  EXPECT_TRUE(listen.listens_to(id("play")));
  frame();
  EXPECT_EQ(st.strip_text,
            "Listening for Play / Pause: press a key, or a key, button or knob on a MIDI controller. Esc stops.");
  tap(SDLK_F10, SDL_SCANCODE_F10);
  EXPECT_FALSE(listen.listening());
  frame();
  EXPECT_TRUE(st.strip_text.starts_with("A row's dot listens")) << "the strip is back at rest";
  EXPECT_EQ(keys::bound_keys(id("play")), (std::vector<KeyChord>{{key::F10, 0}}));
  EXPECT_EQ(labels().back(), "Key F10: Play / Pause");
  EXPECT_FALSE(status) << "F10 was nobody's: no K01";
  EXPECT_EQ(ui_testing::read_file(cfg.folder() / "keys.txt"), "play F10\n");
  EXPECT_TRUE(text_in(row("play").row, "F10"));

  // The old key no longer plays; the new one does.
  EXPECT_FALSE(triggers(id("play"), SDLK_SPACE, SDL_SCANCODE_SPACE));
  EXPECT_TRUE(triggers(id("play"), SDLK_F10, SDL_SCANCODE_F10));
  EXPECT_EQ(keys::shortcut_text(id("play")), "F10");
}

TEST_F(KeysPage, WhileARowListensItsKeyPressDoesNothingElse) {
  frames(2);
  click(row("stop").dot.GetCenter());
  ASSERT_TRUE(listen.listens_to(id("stop")));
  // Space, Play / Pause's key, goes to Stop and plays nothing this frame.
  EXPECT_FALSE(triggers(id("play"), SDLK_SPACE, SDL_SCANCODE_SPACE));
  EXPECT_EQ(keys::bound_keys(id("stop")), (std::vector<KeyChord>{{key::Space, 0}}));
  ASSERT_TRUE(status.has(app::StatusCode::K01));
  EXPECT_EQ(status.message()->text, "Space moved to Stop (Transport) from Play / Pause (Transport)");
  // A second dot takes the listening over; the same dot stops it.
  click(row("loop").dot.GetCenter());
  EXPECT_TRUE(listen.listens_to(id("loop")));
  click(row("loop").dot.GetCenter());
  EXPECT_FALSE(listen.listening());
  // Leaving the page ends a listen.
  click(row("loop").dot.GetCenter());
  page_shown = false;
  frame();
  EXPECT_FALSE(listen.listening());
}

TEST_F(KeysPage, RowKindsShowTheirKeys) {
  frames(3);
  EXPECT_TRUE(text_in(row("octave").row, "MIDI only"));
  EXPECT_TRUE(text_in(row("stop").row, "-")) << "Stop ships no key";
  keys::add_action_key(id("close"), {key::F9, 0});
  frames(2);
  const PaintRecord* esc = text_in(row("close").row, "Esc");
  ASSERT_TRUE(esc);
  EXPECT_EQ(esc->colour, grey().text_dim) << "a fixed key is dimmed";
  EXPECT_FALSE(text_in(row("close").row, "F9")) << "a fixed row shows its fixed key alone";
  hover(row("close").caps.front().second.GetCenter());
  EXPECT_EQ(st.hover, "Esc backs out of everything, so it can't move. MIDI can take it too.");
}

TEST_F(KeysPage, SwitchingANoteSectionOffFreesItsKeys) {
  frames(3);
  // M plays note_11 while "Note keys, Oct - 1" is on: on mute's row it is dimmed.
  const PaintRecord* m = text_in(row("voices_mute").row, "M");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->colour, grey().text_dim);
  hover(row("voices_mute").caps.front().second.GetCenter());
  EXPECT_EQ(st.hover, "M plays B (Note keys, Oct - 1) while that section is switched on, and does this only while it is off.");
  EXPECT_FALSE(result.section_switched);
  click(st.switches[0].GetCenter());
  EXPECT_EQ(keys::notes_off(), 1);
  EXPECT_EQ(labels().back(), "Note keys, Oct - 1 switched off");
  EXPECT_EQ(ui_testing::read_file(cfg.folder() / "keys.txt"), "notes_off oct-1\n");
  frame();
  m = text_in(row("voices_mute").row, "M");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->colour, grey().text);
  // The section's dots do nothing now.
  click(row("note_0").dot.GetCenter());
  EXPECT_FALSE(listen.listening());
  // A listening note row of a section switched off stops listening.
  click(row("note_12").dot.GetCenter());
  ASSERT_TRUE(listen.listens_to(keys::note_action(12)));
  h.move(st.switches[1].GetCenter().x, st.switches[1].GetCenter().y);
  frame();
  h.button(true, st.switches[1].GetCenter().x, st.switches[1].GetCenter().y);
  frame();
  h.button(false, st.switches[1].GetCenter().x, st.switches[1].GetCenter().y);
  frame();
  EXPECT_EQ(result.section_switched, 1) << "the App drops the held keys that no longer play";
  EXPECT_FALSE(listen.listening());
}

TEST_F(KeysPage, RestoreLoadAndSaveButtons) {
  frames(2);
  click(st.restore_button.GetCenter());
  EXPECT_EQ(labels().size(), 1u) << "greyed out while every key is as it ships";
  keys::add_action_key(id("stop"), {key::K, keys::kCtrl});
  keys::set_mouse_binding(7, {true, true, false});
  frames(2);
  click(st.restore_button.GetCenter());
  EXPECT_EQ(labels().back(), "Every key as it ships");
  EXPECT_TRUE(keys::keys_are_shipped());
  EXPECT_EQ(keys::mouse_bindings()[7], (deckwork::MouseMods{true, true, false})) << "the mouse keys stay";
  click(st.load_button.GetCenter());
  ASSERT_TRUE(requests.file);
  EXPECT_EQ(requests.file->kind, app::FileRequest::LoadKeys);
  click(st.save_button.GetCenter());
  EXPECT_EQ(requests.file->kind, app::FileRequest::SaveKeys);
}

TEST_F(KeysPage, TheMidiColumnShowsTheBindings) {
  midi.controllers.push_back({"KK S49", {{0, 0, 21, id("play")}, {1, 0, 60, id("stop")}}});
  midi.any.push_back({0, 0, 7, id("play")});
  midi.any.push_back({0, 0, 8, id("play")});
  midi.any.push_back({0, 0, 9, id("loop")});
  frames(3);
  EXPECT_TRUE(text_in(row("play").midi, "CC 21"));
  EXPECT_TRUE(text_in(row("play").midi, "1")) << "the controller's badge";
  EXPECT_TRUE(text_in(row("play").midi, "+2"));
  EXPECT_TRUE(text_in(row("stop").midi, "Key 60"));
  const PaintRecord* loop = text_in(row("loop").midi, "CC 9");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->colour, grey().accent_alt);
  EXPECT_TRUE(text_in(row("record").midi, "-"));
  hover(row("play").midi.GetCenter());
  EXPECT_EQ(st.hover,
            "CC 21, channel 1, on controller 1 (KK S49)\nCC 7, channel 1, on any controller\n"
            "CC 8, channel 1, on any controller");
}

TEST_F(KeysPage, TheMouseBlockMarksCollidingGestures) {
  size = ImVec2(1900, 2800);  // the whole page in view, the Mouse block under the columns
  frames(3);
  EXPECT_TRUE(st.mouse_side_by_side);
  ASSERT_EQ(st.mouse_rows.size(), 13u);
  for (const MouseRowLayout& m : st.mouse_rows) EXPECT_FALSE(m.red);
  keys::set_mouse_binding(10, {false, false, true});  // tl_zoom on Shift, as tl_range
  frames(2);
  for (const MouseRowLayout& m : st.mouse_rows)
    EXPECT_EQ(m.red, m.gesture == 10 || m.gesture == 11) << m.gesture;
  hover(ImVec2(st.mouse_rows[10].row.Min.x + 20, st.mouse_rows[10].row.Min.y + 10));
  EXPECT_EQ(st.hover,
            "Its keys, Shift, are also those of \"the record range, pressed or dragged on the ruler\" here, "
            "where both are decided, so one of the two can never happen. Give one of them other keys.");
  // Picking keys in a row's list is one step; the entry it has already makes none.
  click(st.mouse_rows[10].list.GetCenter());
  frames(2);  // the list's popup settles where it stands
  auto entry = [&](std::string_view text) -> std::optional<ImVec2> {
    for (const auto& [t, r] : st.menu_items)
      if (t == text) return r.GetCenter();
    return std::nullopt;
  };
  auto shift = entry("Shift");
  ASSERT_TRUE(shift) << "the list is open";
  click(*shift);
  EXPECT_EQ(labels().size(), 1u) << "the entry it has: no step";
  click(st.mouse_rows[10].list.GetCenter());
  frames(2);
  auto ctrl = entry("Ctrl (as it ships)");
  ASSERT_TRUE(ctrl);
  click(*ctrl);
  EXPECT_EQ(labels().back(), "Zoom to the span dragged on the ruler on Ctrl");
  EXPECT_EQ(ui_testing::read_file(cfg.folder() / "keys.txt"), "");
  frame();
  for (const MouseRowLayout& m : st.mouse_rows) EXPECT_FALSE(m.red);
  // Undo puts the gesture's keys back and rewrites keys.txt.
  ASSERT_TRUE(lib::undo());
  keys::sync_from_history();
  EXPECT_EQ(keys::mouse_gesture("tl_zoom"), (deckwork::MouseMods{false, false, true}));
  EXPECT_EQ(ui_testing::read_file(cfg.folder() / "keys.txt"), "mouse tl_zoom Shift\n");
  size = ImVec2(800, 2800);
  frames(2);
  EXPECT_FALSE(st.mouse_side_by_side) << "below 828 the halves stack";
}

TEST_F(KeysPage, ColumnsFollowTheWidth) {
  EXPECT_EQ(split_columns(300).size(), 1u) << "narrower than one column still shows one";
  EXPECT_LE(split_columns(100000).size(), 15u) << "at most 15";
  EXPECT_GT(split_columns(100000).size(), 10u);
  const auto four = split_columns(4 * 428 + 24);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(four.front().first, 0u);
  EXPECT_EQ(four.back().second, keys::kActionGroups);
  for (std::size_t i = 1; i < four.size(); ++i) EXPECT_EQ(four[i].first, four[i - 1].second);
  frames(2);
  EXPECT_EQ(st.columns, split_columns(size.x).size());
  EXPECT_EQ(st.rows.size(), keys::kActionRows);
}

// In a narrow page the longest action name ends in "..." after a start of it, and shows whole
// as the hover text under the pointer; a name that fits shows no hover text of its own.
TEST_F(KeysPage, ALongActionNameIsCutWithDotsAndShowsWholeUnderThePointer) {
  size = ImVec2(300, 6000);  // every row in sight
  frames(2);
  const KeysRowLayout* longest = nullptr;
  std::string whole;
  for (const KeysRowLayout& r : st.rows) {
    const std::string name = app::capitalize_first(keys::action_def(r.action)->label);
    if (name.size() > whole.size()) longest = &r, whole = name;
  }
  ASSERT_TRUE(longest);
  const ImRect label = longest->label;
  const std::vector<const PaintRecord*> shown = texts_in(label);
  ASSERT_EQ(shown.size(), 1u) << whole;
  const std::string& cut = shown.front()->text;
  ASSERT_GT(cut.size(), 3u) << cut;
  EXPECT_EQ(cut.substr(cut.size() - 3), "...") << cut;
  EXPECT_EQ(whole.rfind(cut.substr(0, cut.size() - 3), 0), 0u) << cut << " is a start of " << whole;
  hover(label.GetCenter());
  EXPECT_EQ(st.hover, whole);
  // The shortest name fits.
  const KeysRowLayout* shortest = nullptr;
  std::size_t fewest = SIZE_MAX;
  for (const KeysRowLayout& r : st.rows) {
    const std::size_t n = keys::action_def(r.action)->label.size();
    if (n < fewest) shortest = &r, fewest = n;
  }
  ASSERT_TRUE(shortest);
  st.hover.clear();
  hover(shortest->label.GetCenter());
  EXPECT_EQ(st.hover, "");
}

TEST_F(KeysPage, TheRowMenuPutsShippedKeysBackAndForgetsKeys) {
  keys::add_action_key(id("stop"), {key::Space, 0});
  frames(3);
  h.move(row("play").label.GetCenter().x, row("play").label.GetCenter().y);
  frame();
  h.button(true, row("play").label.GetCenter().x, row("play").label.GetCenter().y, SDL_BUTTON_RIGHT);
  frame();
  h.button(false, row("play").label.GetCenter().x, row("play").label.GetCenter().y, SDL_BUTTON_RIGHT);
  frames(2);
  EXPECT_EQ(st.menu_for, id("play"));
  std::optional<ImVec2> back;
  for (const auto& [t, r] : st.menu_items)
    if (t == "Back to Space, F2") back = r.GetCenter();
  ASSERT_TRUE(back);
  click(*back);
  EXPECT_EQ(labels().back(), "Keys as they ship: Play / Pause");
  EXPECT_TRUE(keys::bound_keys(id("stop")).empty());
  ASSERT_TRUE(status.has(app::StatusCode::K01));
  EXPECT_EQ(status.message()->text, "Space moved to Play / Pause (Transport) from Stop (Transport)");
}

}  // namespace
}  // namespace pages
