// The Open window on the real App over a deep folder of long names and a song with a long title
// and author, at the window and text sizes a musician uses: the path's crumbs give way so the
// folder shown keeps its name whole; a recent folder's long name in the Places column and the
// preview's texts too long for its panel end in "..." inside them (the preview's show whole
// under the pointer), where they were cut off mid-letter at the edge; a damaged song's sentence
// breaks onto lines inside the panel.
#include "app/app_testing.h"

#include "views/files/file_window.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace app::files_clipped_test {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::ScreenSize;
using testing::TempFolder;

class FilesClipped : public testing::ShippedPrefsTest {};

struct Screen {
  ScreenSize size;
  bool folder_whole;  // the folder's name fits the crumb row alone
};
const Screen kScreens[] = {{{{1920, 1440}, 1.0f}, true}, {{{1600, 1000}, 1.0f}, true},
                           {{{1280, 720}, 1.5f}, true},  {{{1280, 720}, 2.0f}, true},
                           {{{800, 600}, 1.5f}, true},   {{{800, 600}, 2.0f}, false}};

constexpr const char* kTitle = "A Title Much Too Long For The Preview Panel Of The Open Window";
constexpr const char* kAuthor = "Somebody Whose Name Is Also Far Too Long For That Panel";
constexpr const char* kFolder = "songs of the summer";
constexpr const char* kRecent = "and another one below it with a long name";
constexpr const char* kSong = "a song whose file name is longer than the preview panel is wide.morvane";

// The painted text, where any of it shows: whole inside its clip across.
bool whole_across(const deckwork::PaintRecord& t) {
  return t.b.x <= t.clip_min.x || t.a.x >= t.clip_max.x || t.b.y <= t.clip_min.y || t.a.y >= t.clip_max.y ||
         (t.a.x >= t.clip_min.x - 0.5f && t.b.x <= t.clip_max.x + 0.5f);
}

std::string where(const deckwork::PaintRecord& t) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "at %.0f..%.0f, clipped to %.0f..%.0f", t.a.x, t.b.x, t.clip_min.x,
                t.clip_max.x);
  return buf;
}

// The texts painted that are `whole`, or its start ended in "...".
std::vector<const deckwork::PaintRecord*> drawn_as(Driver& d, const std::string& whole) {
  std::vector<const deckwork::PaintRecord*> out;
  for (const deckwork::PaintRecord& t : d.log().items) {
    if (t.kind != deckwork::PaintRecord::Kind::Text || t.text.empty()) continue;
    const bool cut = t.text.size() > 3 && t.text.ends_with("...") &&
                     whole.starts_with(t.text.substr(0, t.text.size() - 3));
    if (t.text == whole || cut) out.push_back(&t);
  }
  return out;
}

bool hover_text_shown(Driver& d) {
  for (const ImGuiWindow* win : d.ui().context()->Windows)
    if ((win->Flags & ImGuiWindowFlags_Tooltip) && win->Active && !win->Hidden) return true;
  return false;
}

TEST_F(FilesClipped, TheCrumbsAndThePreviewKeepTheirTextsInsideTheWindow) {
  TempFolder tmp("files-clipped");
  ASSERT_FALSE(tmp.path.empty());
  const fs::path folder = tmp.path / "a folder with a rather long name" / kRecent / kFolder;
  fs::create_directories(folder);
  Song song = lib::default_song();
  song.export_.title = kTitle;
  song.export_.author = kAuthor;
  const std::string text = lib::song_json(song, std::nullopt, std::nullopt);
  ASSERT_TRUE(lib::write_via_tmp(folder / kSong, text));
  ASSERT_TRUE(lib::write_via_tmp(folder / "damaged.morvane", text.substr(0, text.size() / 2)));
  bool preview_seen = false, sentence_seen = false;
  for (const Screen& screen : kScreens) {
    const ScreenSize& s = screen.size;
    SCOPED_TRACE(testing::size_name(s.window, s.text));
    deckwork::set_ui_scale(s.text);
    Driver d(std::nullopt, s.window);
    d.frames(2);
    d.app().settings.recent_dirs = {folder.parent_path()};
    d.key(SDLK_o, KMOD_LCTRL);
    ASSERT_NE(d.app().files.file_window, nullptr) << "Ctrl+O opens the file window";
    browser::FileWindow& w = *d.app().files.file_window;
    w.navigate(folder);
    ASSERT_TRUE(d.frames_until([&] { return !w.listing_rx && w.entries.size() == 2; }));
    const auto select = [&](const std::string& name) {
      for (const browser::FileEntry& e : w.entries)
        if (e.name == name) w.select_entry(e);
      ASSERT_TRUE(d.frames_until([&] { return !w.preview_rx; }));
      d.frames(3);
    };
    ASSERT_NO_FATAL_FAILURE(select(kSong));

    // The folder shown is the path's last crumb: whole where it fits the row alone, else its
    // start ended in "...", inside the row either way.
    const std::vector<const deckwork::PaintRecord*> last = drawn_as(d, kFolder);
    ASSERT_FALSE(last.empty()) << "the folder's crumb is drawn";
    for (const deckwork::PaintRecord* t : last) {
      if (screen.folder_whole) {
        EXPECT_EQ(t->text, kFolder) << "the folder's own crumb is not shortened";
      }
      EXPECT_TRUE(whole_across(*t)) << "\"" << t->text << "\" " << where(*t);
    }

    // The recent folder's long name, in the Places column where it shows.
    for (const deckwork::PaintRecord* t : drawn_as(d, kRecent))
      EXPECT_TRUE(whole_across(*t)) << "\"" << t->text << "\" " << where(*t);

    // The preview's heading and values, where the panel shows: whole, or ended in "..." inside it.
    const std::string file_name = kSong;
    for (const std::string& text : {file_name, std::string(kTitle), std::string(kAuthor)}) {
      SCOPED_TRACE(text);
      for (const deckwork::PaintRecord* t : drawn_as(d, text)) {
        preview_seen = preview_seen || t->text != text || t->a.x > s.window.x / 2;
        EXPECT_TRUE(whole_across(*t)) << "\"" << t->text << "\" " << where(*t);
      }
    }
    // Under the pointer a shortened value shows whole, in a hover text.
    for (const deckwork::PaintRecord* t : drawn_as(d, kTitle)) {
      if (t->text == kTitle) continue;
      EXPECT_FALSE(hover_text_shown(d));
      d.move(ImVec2((t->a.x + t->b.x) / 2, (t->a.y + t->b.y) / 2));
      d.frames(3);
      EXPECT_TRUE(hover_text_shown(d)) << "the title whole under the pointer";
      break;
    }

    // A damaged song's sentence says why on lines inside the panel.
    d.move(ImVec2(0, 0));
    ASSERT_NO_FATAL_FAILURE(select("damaged.morvane"));
    const deckwork::Color32 warn = deckwork::THEMES[size_t(d.app().theme_index())].theme.warn;
    std::string sentence;
    for (const deckwork::PaintRecord& t : d.log().items)
      if (t.kind == deckwork::PaintRecord::Kind::Text && t.colour == warn && !t.text.empty()) {
        EXPECT_TRUE(whole_across(t)) << "\"" << t.text << "\" " << where(t);
        sentence += (sentence.empty() ? "" : " ") + t.text;
      }
    if (!sentence.empty()) {  // where the panel shows
      sentence_seen = true;
      EXPECT_EQ(sentence.rfind("Not a song Morvane can open: ", 0), 0u) << sentence;
      EXPECT_EQ(sentence.find("..."), std::string::npos) << "the sentence whole: " << sentence;
    }
    d.key(SDLK_ESCAPE);
    d.frames(2);
  }
  EXPECT_TRUE(preview_seen) << "the preview panel showed at some size";
  EXPECT_TRUE(sentence_seen) << "and the damaged song's sentence in it";
}

}  // namespace
}  // namespace app::files_clipped_test
