// The Shortcuts page's body drawn in a headless toolkit context: its rows list the ten page keys
// with the key texts the bindings give, and its buttons hand back their requests.
#include "shortcuts_page.h"

#include "ui/keys.h"

#include "deckwork/headless.h"
#include "deckwork/painter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pages {
namespace {

const deckwork::Theme& grey() { return deckwork::THEMES[0].theme; }

class ShortcutsPage : public ::testing::Test {
 protected:
  deckwork::Headless h;
  ShortcutsPageState st;
  std::array<std::optional<std::string>, 10> titles{};
  std::array<std::string, 10> names{};
  uint8_t current = 10;
  ShortcutsPageResult last;
  std::vector<ShortcutsPageResult> results;
  std::vector<deckwork::PaintRecord> painted;

  void SetUp() override {
    keys::reset_store();
    keycaps::clear_layout();
    titles[0] = "Song";
    titles[2] = "Clip editor";
  }
  void TearDown() override { keys::reset_store(); }
  void frame() {
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    deckwork::PaintLog log;
    h.ui().begin_frame(ImVec2(800, 600), 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("popup", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ShortcutsPageEnv env{titles, names, grey(), current, nullptr};
    last = shortcuts_page(st, env);
    results.push_back(last);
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
  const deckwork::PaintRecord* text(std::string_view t) const {
    for (const auto& r : painted)
      if (r.kind == deckwork::PaintRecord::Kind::Text && r.text == t) return &r;
    return nullptr;
  }
  template <class F>
  bool any(F f) const {
    for (const auto& r : results)
      if (f(r)) return true;
    return false;
  }
};

TEST_F(ShortcutsPage, ListsTheTenPageKeysWithTheirKeyTexts) {
  current = 0;
  frames(2);
  const auto* song = text("Ctrl+1  Song");
  ASSERT_TRUE(song) << "the key text padded to seven characters, a space, the title";
  EXPECT_EQ(song->colour, grey().accent) << "the page on screen";
  const auto* clip = text("Ctrl+3  Clip editor");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->colour, grey().text);
  const auto* empty = text("Ctrl+2  empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->colour, grey().text_dim);
  EXPECT_TRUE(text("Ctrl+0  empty"));
  // The key texts follow the bindings: a key taken off page_2 leaves its other one; none reads "no key".
  keys::with_bindings([](keys::BindingList& l) {
    std::erase_if(l, [](const keys::Binding& b) { return b.action == keys::page_action(1); });
  });
  names[2] = "Drums";
  frames(2);
  EXPECT_TRUE(text("no key  empty"));
  EXPECT_TRUE(text("Ctrl+3  Drums")) << "a named page goes by its name";
  // An empty slot has neither a name button nor an x.
  EXPECT_EQ(st.xs[1].GetWidth(), 0);
  EXPECT_GT(st.xs[2].GetWidth(), 0);
}

TEST_F(ShortcutsPage, RowsStoreTheXEmptiesThePencilNames) {
  frames(2);
  click(st.rows[4].GetCenter());
  EXPECT_TRUE(any([](const ShortcutsPageResult& r) { return r.store == 4; }));
  click(st.xs[2].GetCenter());
  EXPECT_TRUE(any([](const ShortcutsPageResult& r) { return r.empty == 2; }));
  click(st.names[2].GetCenter());
  ASSERT_TRUE(st.rename);
  EXPECT_EQ(*st.rename, (std::pair<uint8_t, std::string>{2, "Clip editor"}));
  frames(2);
  // Starting another row's rename hands the first one's result back.
  click(st.names[0].GetCenter());
  EXPECT_TRUE(any([](const ShortcutsPageResult& r) { return r.rename && r.rename->first == 2; }));
  EXPECT_EQ(st.rename->first, 0);
  // Escape drops a rename.
  h.key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  frame();
  h.key(false, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  frame();
  EXPECT_FALSE(st.rename);
}

TEST(ShortcutsNames, ARenameToTheOwnTitleLeavesThePageUnnamed) {
  EXPECT_EQ(renamed_page_name("  Clip editor ", "Clip editor"), "");
  EXPECT_EQ(renamed_page_name("   ", "Clip editor"), "");
  EXPECT_EQ(renamed_page_name(" Drums", "Clip editor"), "Drums");
  EXPECT_EQ(shortcut_row_label(0, "x").substr(0, 8), "Ctrl+1  ");
}

}  // namespace
}  // namespace pages
