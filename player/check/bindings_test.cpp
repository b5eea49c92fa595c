// The bindings the packer makes name the player source's own switches and symbols: a name the
// source does not read would bind nothing and leave its switch at the source's default, with
// no error (a form the packer believes on, assembled off). Checked over the whole songs and
// the hand-built ones, for the preview's image and the compact export alike.
#include "player/player_source.h"
#include "player/check/song_run_testing.h"

#include <gtest/gtest.h>

#include "sidcore/base/fixtures.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/pack3/bind/player_bind.h"

#include <set>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// Every word of the source that could be a symbol: letters, digits, '_' and '.'.
std::set<std::string> source_words() {
  std::set<std::string> out;
  const std::string_view s = player3_source();
  std::size_t i = 0;
  const auto part = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
  };
  while (i < s.size()) {
    if (s[i] == ';') {  // a comment runs to the line's end
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (s[i] == '"') {  // a message
      for (++i; i < s.size() && s[i] != '"' && s[i] != '\n'; ++i) {}
      ++i;
      continue;
    }
    if (!part(s[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && part(s[j])) ++j;
    out.emplace(s.substr(i, j - i));
    i = j;
  }
  return out;
}

TEST(PlayerBindings, EveryNameThePackerBindsIsOneTheSourceReads) {
  MORVANE_NEED_FIXTURE_PATH(gt_fixture_dir(MORVANE_FIXTURES), "no GoatTracker fixtures");
  const std::set<std::string> words = source_words();
  std::vector<Song> songs;
  if (auto d = default_song()) songs.push_back(*d);
  for (const char* name : gt_fixture_names()) {
    auto s = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / name);
    ASSERT_TRUE(s) << name << ": " << s.error();
    songs.push_back(std::move(*s));
  }
  std::set<std::string> unread, bound;
  for (const Song& song : songs) {
    auto preview = song_image(song);
    ASSERT_TRUE(preview) << preview.error();
    pack3::export_::LayoutOptions compact;
    compact.compact = true;
    auto layout = pack3::export_::compact_layout(song, compact);
    ASSERT_TRUE(layout) << layout.error();
    for (const pack3::PlayerImage* img : {&*preview, &layout->image}) {
      auto defs = pack3::law_defs(img->packed, img->player_addr, std::nullopt);
      ASSERT_TRUE(defs) << defs.error();
      for (const asm6502::SymbolBinding& d : *defs) {
        bound.insert(d.name);
        if (!words.count(d.name)) unread.insert(d.name);
      }
    }
  }
  std::string list;
  for (const std::string& n : unread) list += " " + n;
  EXPECT_TRUE(unread.empty()) << "bound, but the source never reads them:" << list;
  EXPECT_GT(bound.size(), 50u);
}

}  // namespace
}  // namespace player::testing
