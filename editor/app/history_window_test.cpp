// The history window in the real App: its rows are the history's labels, the current step lit
// and those after it dimmed, the flip key on the step flip goes back to; a click on a row makes
// that step's song current and republished; its own undo, redo, flip and close keys.
#include "app/app_testing.h"
#include "app/frame_parts.h"
#include "app/hosts/keys_bridge.h"

#include "ui/keys.h"
#include "views/pages/import_page.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/publish/publish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace app {
namespace {

using testing::Driver;
namespace fs = std::filesystem;

constexpr const char* kHistory = "Morvane - History";

Song song_now() {
  return lib::with_song([](const Song* s) { return *s; });
}

// A labelled edit that changes the first note of voice 1's first clip to `note`, so that every
// step's song differs from the others.
void edit_note(Driver& d, const std::string& label, uint8_t note) {
  lib::edit_song(label, [note](Song& s) {
    const uint8_t p = s.arrangement[0][0].seq;
    for (std::size_t at = 0; at < s.pool[p].size(); at += STEP_BYTES)
      if (s.pool[p][at] >= 1 && s.pool[p][at] <= PatternStep::NOTE_MAX) {
        s.pool[p][at] = note;
        return;
      }
  });
  d.frame();
}

// The text drawn in the history window with this label, or null.
const deckwork::PaintRecord* row_text(Driver& d, const std::string& label) { return d.find(label); }

// A row-high fill of this colour drawn under a row's label (the lit or hovered row), or null.
const deckwork::PaintRecord* fill_under(Driver& d, const deckwork::PaintRecord& text, deckwork::Color32 c) {
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Fill && r.colour == c && r.a.y <= text.a.y && r.b.y >= text.b.y && r.a.x <= text.a.x &&
        r.b.x - r.a.x > 100 && r.b.y - r.a.y < 30)
      return &r;
  return nullptr;
}

// The contrast ratio of two colours, by the WCAG 2 formula (1 to 21).
double contrast(deckwork::Color32 a, deckwork::Color32 b) {
  const auto luminance = [](deckwork::Color32 c) {
    const auto lin = [](int v) {
      const double x = v / 255.0;
      return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void push_window_key(Driver& d, SDL_Keycode k, uint16_t mod) {
  for (bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
    if (e.key.keysym.scancode == SDL_SCANCODE_UNKNOWN && k >= SDLK_a && k <= SDLK_z)
      e.key.keysym.scancode = SDL_Scancode(SDL_SCANCODE_A + (k - SDLK_a));
    if (k == SDLK_ESCAPE) e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.keysym.mod = down ? mod : 0;
    d.host().window(kHistory)->queue().push(e);
    d.frame();
  }
}

// Three labelled steps after "Open", undone once, the window open in a window of its own.
struct ThreeSteps {
  Driver d;
  std::vector<Song> songs;
  ThreeSteps() {
    d.host().own_windows = true;
    d.frame();
    songs.push_back(song_now());
    const std::pair<const char*, uint8_t> edits[] = {{"draw note", 40}, {"Move notes", 42}, {"quantize notes", 44}};
    for (auto [label, note] : edits) {
      edit_note(d, label, note);
      songs.push_back(song_now());
    }
    d.key(SDLK_z, KMOD_LCTRL);  // undo: the cursor on "Move notes", "Quantize notes" after it
    d.key(SDLK_z, KMOD_LCTRL | KMOD_LALT);  // the history key opens the window
    d.frames(2);
  }
};

TEST(HistoryWindow, RowsAreTheLabelsWithTheCurrentLitLaterStepsDimmedTheFlipKeyAndTheSavedMark) {
  ThreeSteps s;
  Driver& d = s.d;
  ASSERT_TRUE(d.app().windows.history_shown);
  ASSERT_NE(d.host().window(kHistory), nullptr);
  const deckwork::Theme& t = theme_of(d.app());
  const auto [labels, cursor] = lib::history_labels();
  ASSERT_EQ(labels, (std::vector<std::string>{"Open", "draw note", "Move notes", "quantize notes"}));
  ASSERT_EQ(cursor, 2u);
  const char* shown[] = {"Open", "Draw note", "Move notes", "Quantize notes"};  // first letters upper case
  float last_y = -1;
  for (std::size_t i = 0; i < 4; ++i) {
    const deckwork::PaintRecord* r = row_text(d, shown[i]);
    ASSERT_NE(r, nullptr) << shown[i];
    EXPECT_GT(r->a.y, last_y) << "rows top to bottom in history order";
    last_y = r->a.y;
    if (i == cursor) continue;  // the lit row's text: below
    EXPECT_EQ(r->colour, i < cursor ? t.text : t.text_dim) << shown[i];
  }
  EXPECT_NE(fill_under(d, *row_text(d, "Move notes"), t.highlight), nullptr) << "the lit row";
  for (const deckwork::Color32 c : {t.highlight, t.widget_hover})
    EXPECT_EQ(fill_under(d, *row_text(d, "Draw note"), c), nullptr) << "an unlit row the pointer is not over";
  // The undo left flip's target on "Quantize notes": the flip key stands on that row alone.
  const std::vector<const deckwork::PaintRecord*> flips = d.find_all("Ctrl+B");
  ASSERT_EQ(flips.size(), 1u);
  EXPECT_NEAR(flips[0]->a.y, row_text(d, "Quantize notes")->a.y, 1.0f);
  EXPECT_GT(flips[0]->a.x, row_text(d, "Quantize notes")->b.x);
  // The song as it opened is the saved one; once saved, the current step is.
  const auto saved_row = [&] {
    const std::vector<const deckwork::PaintRecord*> marks = d.find_all("saved");
    EXPECT_EQ(marks.size(), 1u);
    for (std::size_t i = 0; i < 4 && !marks.empty(); ++i)
      if (std::abs(row_text(d, shown[i])->a.y - marks[0]->a.y) < 4) return std::string(shown[i]);
    return std::string();
  };
  EXPECT_EQ(saved_row(), "Open");
  lib::mark_saved();
  d.frame();
  EXPECT_EQ(saved_row(), "Move notes");
}

// In either theme the lit row's label and its saved mark read well against the highlight under them.
TEST(HistoryWindow, TheLitRowIsReadableInBothThemes) {
  ThreeSteps s;
  Driver& d = s.d;
  lib::mark_saved();  // the saved mark on the lit row, "Move notes"
  for (const int theme : {0, 1}) {
    SCOPED_TRACE(theme);
    d.app().editor_txt.prefs.theme = theme;
    d.frames(2);
    const deckwork::Theme& t = theme_of(d.app());
    const deckwork::PaintRecord* label = row_text(d, "Move notes");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(fill_under(d, *label, t.highlight), nullptr) << "the lit row";
    EXPECT_GE(contrast(label->colour, t.highlight), 4.5) << "the label";
    const std::vector<const deckwork::PaintRecord*> marks = d.find_all("saved");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_GE(contrast(marks[0]->colour, t.highlight), 4.5) << "the saved mark";
  }
}

TEST(HistoryWindow, AClickOnARowMakesThatStepsSongCurrentAndRepublishedAndKeepsTheLaterSteps) {
  ThreeSteps s;
  Driver& d = s.d;
  for (const std::size_t k : {std::size_t(0), std::size_t(3), std::size_t(1)}) {
    const uint32_t serial = lib::PUBLISHED.image_serial.load();
    const char* shown[] = {"Open", "Draw note", "Move notes", "Quantize notes"};
    const deckwork::PaintRecord* r = row_text(d, shown[k]);
    ASSERT_NE(r, nullptr) << shown[k];
    d.window_click(kHistory, ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2));
    d.frames(2);
    EXPECT_EQ(lib::history_labels().second, k);
    EXPECT_EQ(lib::history_labels().first.size(), 4u) << "a jump drops nothing";
    EXPECT_TRUE(song_now() == s.songs[k]) << "step " << k;
    EXPECT_GT(lib::PUBLISHED.image_serial.load(), serial) << "the song of step " << k << " republished";
  }
  // A click on the lit row asks for nothing.
  const uint64_t moves = lib::history_moves();
  const deckwork::PaintRecord* lit = row_text(d, "Draw note");
  d.window_click(kHistory, ImVec2((lit->a.x + lit->b.x) / 2, (lit->a.y + lit->b.y) / 2));
  d.frames(2);
  EXPECT_EQ(lib::history_moves(), moves);
  // An edit after the jump drops the steps after it.
  edit_note(d, "Draw note", 50);
  EXPECT_EQ(lib::history_labels().first, (std::vector<std::string>{"Open", "draw note", "Draw note"}));
}

TEST(HistoryWindow, ItsOwnKeysUndoRedoFlipAndCloseItWhileEscInTheMainWindowDoesNot) {
  ThreeSteps s;
  Driver& d = s.d;
  push_window_key(d, SDLK_z, KMOD_LCTRL);
  d.frames(2);
  EXPECT_EQ(lib::history_labels().second, 1u) << "undo";
  EXPECT_TRUE(song_now() == s.songs[1]);
  push_window_key(d, SDLK_y, KMOD_LCTRL);
  d.frames(2);
  EXPECT_EQ(lib::history_labels().second, 2u) << "redo";
  push_window_key(d, SDLK_b, KMOD_LCTRL);
  d.frames(2);
  EXPECT_EQ(lib::history_labels().second, 1u) << "flip back to the step before the last move";
  EXPECT_TRUE(song_now() == s.songs[1]);
  // Undo in the main window moves the lit row, which the window scrolls to.
  d.key(SDLK_z, KMOD_LCTRL);
  d.frames(2);
  EXPECT_EQ(lib::history_labels().second, 0u);
  EXPECT_EQ(d.app().windows.history_window->index.load(), 0);
  EXPECT_GE(contrast(row_text(d, "Open")->colour, theme_of(d.app()).highlight), 4.5) << "the lit row";
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_TRUE(d.app().windows.history_shown) << "Esc in the main window leaves it open";
  push_window_key(d, SDLK_ESCAPE, 0);
  d.frames(2);
  EXPECT_FALSE(d.app().windows.history_shown);
  EXPECT_EQ(d.host().window(kHistory), nullptr);
  // The history key opens it again, scrolled to the lit row anew.
  d.key(SDLK_z, KMOD_LCTRL | KMOD_LALT);
  d.frames(2);
  EXPECT_TRUE(d.app().windows.history_shown);
  push_window_key(d, SDLK_z, KMOD_LCTRL | KMOD_LALT);
  d.frames(2);
  EXPECT_FALSE(d.app().windows.history_shown) << "the history key in the window closes it";
}

TEST(HistoryWindow, TheHintNamesTheFlipKeyOrNoKeyAndTheSpaceKeyInItPlays) {
  Driver d;
  d.host().own_windows = true;
  d.app().windows.history_shown = true;
  d.frames(2);
  std::string hint;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.a.y < d.find("Open")->a.y) hint += r.text + " ";
  EXPECT_NE(hint.find("Ctrl+B flips back to the step you were on."), std::string::npos) << hint;
  EXPECT_TRUE(d.find_all("Ctrl+B").empty()) << "one step: no previous step, no marker";
  push_window_key(d, SDLK_SPACE, 0);
  EXPECT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; }));
  lib::stop();
  // Flip unbound: "no key" in the hint, and no marker on the previous step.
  struct ShippedKeysAfter {
    ~ShippedKeysAfter() { keys::restore_shipped_keys(); }
  } restore;
  keys::with_bindings([](keys::BindingList& l) {
    std::erase_if(l, [](const keys::Binding& b) { return b.action == keys::Action{keys::kind::Flip, 0}; });
  });
  edit_note(d, "Draw note", 50);
  d.frames(2);
  ASSERT_TRUE(lib::history_previous().has_value());
  std::string unbound;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.a.y < d.find("Open")->a.y) unbound += r.text + " ";
  EXPECT_NE(unbound.find("no key flips back to the step you were on."), std::string::npos) << unbound;
  EXPECT_TRUE(d.find_all("Ctrl+B").empty());
}

// An imported song, like one just opened, counts as saved until its first edit: the window marks
// its "Load" step and the title carries no unsaved mark. The window, the title and the question
// before closing follow that one mark through an edit, an undo back to the load and a save under
// a name of its own.
TEST(HistoryWindow, AnImportedSongsSavedMarkIsTheOneTheTitleAndTheCloseQuestionFollow) {
  const fs::path song = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(song, "a GoatTracker song");
  testing::TempConfig cfg;
  Driver d;
  d.host().own_windows = true;
  d.frame();
  ASSERT_TRUE(d.import_dropped(song.string())) << "the Import tab and its Import";
  ASSERT_TRUE(lib::import_record()) << "the converted song is open";
  ASSERT_FALSE(d.app().files.song_path) << "with no file of its own";
  d.key(SDLK_z, KMOD_LCTRL | KMOD_LALT);  // the history key opens the window
  d.frames(2);
  ASSERT_NE(d.host().window(kHistory), nullptr);
  // The row the one "saved" mark stands on, by its label.
  const auto saved_row = [&](std::initializer_list<const char*> shown) {
    const std::vector<const deckwork::PaintRecord*> marks = d.find_all("saved");
    if (marks.size() != 1) return "marks: " + std::to_string(marks.size());
    for (const char* label : shown)
      if (const deckwork::PaintRecord* r = row_text(d, label); r && std::abs(r->a.y - marks[0]->a.y) < 4)
        return std::string(label);
    return std::string("no row");
  };
  const auto close_asks = [&] {
    d.host().close_asked = true;
    d.frames(2);
    const bool asked = d.app().files.pending_request.has_value() && !d.host().closed;
    if (asked) d.key(SDLK_ESCAPE);  // Cancel
    return asked;
  };
  EXPECT_EQ(lib::history_labels().first, std::vector<std::string>{"Load"});
  EXPECT_EQ(saved_row({"Load"}), "Load");
  EXPECT_EQ(d.host().title, "Morvane");

  edit_note(d, "Draw note", 40);
  d.frame();
  EXPECT_EQ(saved_row({"Load", "Draw note"}), "Load") << "the mark stays where the song was taken in";
  EXPECT_EQ(d.host().title, "*Morvane");
  EXPECT_TRUE(close_asks()) << "an edited import is unsaved";
  EXPECT_FALSE(d.app().files.pending_request) << "Escape answered Cancel";

  d.key(SDLK_z, KMOD_LCTRL);  // back to the song as imported
  d.frame();
  EXPECT_EQ(lib::history_labels().second, 0u);
  EXPECT_EQ(d.host().title, "Morvane");

  d.key(SDLK_y, KMOD_LCTRL);
  const fs::path file = cfg.root() / "consultant.morvane";
  d.app().save_as(file);
  d.frame();
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(saved_row({"Load", "Draw note"}), "Draw note") << "the step written to the file";
  EXPECT_EQ(d.host().title, "Morvane - consultant.morvane");
  EXPECT_FALSE(close_asks()) << "a saved song closes without the question";
  EXPECT_TRUE(d.host().closed);
}

}  // namespace
}  // namespace app
