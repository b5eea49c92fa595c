// The switch table against the player's source and the packer's bindings: a switch the source
// declares that the table lacks (or declares with another default), a requirement the source
// asserts that the table does not say, and a name or value the packer binds that the table does
// not allow each fail here.
#include "player/switches.h"

#include "player/player_source.h"
#include "player/check/random_song_testing.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace player::testing {
namespace {

std::string squeezed(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

bool a_number(std::string_view t) {
  if (t.empty()) return false;
  std::size_t i = (t[0] == '$' || t[0] == '%') ? 1 : 0;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (t[0] == '$' ? !hex : !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

struct Equ {
  std::string text;  // the first declaration's value, spaces squeezed
  int count = 0;
  std::string block;  // the section heading it is declared under
};

// The source's lines, its `.equ` declarations with the section each stands in, the requirements
// its assertions of the form `.assert (A == 0) | C "..."` (or `((A | B) == 0) | C`) make, and
// every word it reads.
struct Source {
  std::map<std::string, Equ> equs;
  std::map<std::string, std::set<std::string>> requires_;
  std::set<std::string> words;
};

Source read_source() {
  Source out;
  const std::string_view s = player3_source();
  std::string block;
  std::size_t at = 0;
  const auto part = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  while (at < s.size()) {
    std::size_t end = s.find('\n', at);
    if (end == std::string_view::npos) end = s.size();
    std::string_view line = s.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("; ----")) block = std::string(line.substr(7, line.find(" -", 7) - 7));
    if (line.empty()) block.clear();
    std::string_view code = line.substr(0, line.find(';'));
    // the words it reads, messages left out
    for (std::size_t i = 0; i < code.size();) {
      if (code[i] == '"') {
        std::size_t q = code.find('"', i + 1);
        i = q == std::string_view::npos ? code.size() : q + 1;
        continue;
      }
      if (!part(code[i])) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < code.size() && part(code[j])) ++j;
      out.words.emplace(code.substr(i, j - i));
      i = j;
    }
    std::string_view t = code.substr(std::min(code.find_first_not_of(" \t"), code.size()));
    if (t.starts_with(".equ ")) {
      t.remove_prefix(5);
      const std::size_t sp = t.find_first_of(" \t");
      const std::string name(t.substr(0, sp));
      Equ& e = out.equs[name];
      if (e.count++ == 0) {
        e.text = squeezed(sp == std::string_view::npos ? "" : t.substr(sp));
        e.block = block;
      }
    }
    if (t.starts_with(".assert (")) {
      const std::size_t q = t.find('"');
      const std::string cond = squeezed(t.substr(8, q - 8));
      std::string names, rest;
      if (cond.starts_with("((")) {
        const std::size_t close = cond.find(") == 0) | ");
        if (close == std::string::npos) continue;
        names = cond.substr(2, close - 2);
        rest = cond.substr(close + 10);
      } else {
        const std::size_t close = cond.find(" == 0) | ");
        if (close == std::string::npos || cond.find_first_of(" ()", 1) != close) continue;
        names = cond.substr(1, close - 1);
        rest = cond.substr(close + 9);
      }
      for (std::size_t i = 0; i < names.size();) {
        std::size_t j = names.find(" | ", i);
        out.requires_[names.substr(i, j == std::string::npos ? std::string::npos : j - i)].insert(rest);
        i = j == std::string::npos ? names.size() : j + 3;
      }
    }
  }
  return out;
}

std::set<std::string> split_requires(std::string_view text) {
  std::set<std::string> out;
  while (!text.empty()) {
    const std::size_t j = text.find("; ");
    out.emplace(text.substr(0, j));
    text = j == std::string_view::npos ? std::string_view{} : text.substr(j + 2);
  }
  return out;
}

TEST(PlayerSwitches, TheSourceDeclaresEverySwitchOnceAsTheTableSays) {
  const Source src = read_source();
  std::set<std::string_view> table;
  for (const Switch& w : switches()) {
    SCOPED_TRACE(std::string(w.name));
    EXPECT_TRUE(table.insert(w.name).second) << "named twice in the table";
    EXPECT_LE(w.lo, w.hi);
    const auto e = src.equs.find(std::string(w.name));
    switch (w.kind) {
      case SwitchKind::address:
      case SwitchKind::axis:
      case SwitchKind::form:
        ASSERT_NE(e, src.equs.end()) << "the source declares no such switch";
        EXPECT_EQ(e->second.count, 1) << "declared more than once";
        EXPECT_EQ(e->second.text, w.fallback) << "another default in the source";
        if (w.kind == SwitchKind::address) {
          EXPECT_EQ(e->second.block, "addresses");
        } else if (w.kind == SwitchKind::axis) {
          EXPECT_EQ(e->second.block, "switches (0 off)");
        } else {
          EXPECT_TRUE(e->second.block != "switches (0 off)" && e->second.block != "addresses");
        }
        break;
      case SwitchKind::derived:
        ASSERT_NE(e, src.equs.end()) << "the source derives no such name";
        EXPECT_FALSE(e->second.count == 1 && a_number(e->second.text)) << "a plain switch in the source";
        break;
      case SwitchKind::value:
        EXPECT_EQ(e, src.equs.end()) << "the source declares it";
        EXPECT_TRUE(src.words.count(std::string(w.name))) << "the source never reads it";
        break;
    }
  }
  // and every plain switch of the source is in the table
  for (const auto& [name, e] : src.equs)
    if (e.count == 1 && (a_number(e.text) || e.block == "addresses")) {
      EXPECT_TRUE(table.count(name)) << name << " (" << e.text
                                     << ") is declared in the source, not in the table";
    }
}

TEST(PlayerSwitches, WhatASwitchRequiresIsWhatTheSourceAsserts) {
  const Source src = read_source();
  ASSERT_GT(src.requires_.size(), 10u);
  for (const auto& [name, conds] : src.requires_) {
    const Switch* w = find_switch(name);
    if (!w) {  // a name the source derives from the switches, not one of them
      const auto e = src.equs.find(name);
      EXPECT_TRUE(e != src.equs.end() && !(e->second.count == 1 && a_number(e->second.text)))
          << name << " is asserted on, and is neither in the table nor derived in the source";
      continue;
    }
    EXPECT_EQ(split_requires(w->requires_), conds) << name;
  }
  for (const Switch& w : switches())
    if (!w.requires_.empty()) {
      EXPECT_TRUE(src.requires_.count(std::string(w.name))) << w.name << ": the source asserts none of it";
    }
}

TEST(PlayerSwitches, ThePackerBindsOnlyTheTablesSwitchesByTheirBinderInTheirRange) {
  // Random songs of every kind the differential test builds, in the preview's image and the
  // compact export: every upper-case name bound must be the table's, bound where it says and
  // to a value it allows; a switch the table calls unbound never is.
  std::vector<Song> songs;
  if (auto d = default_song()) songs.push_back(*d);
  for (uint32_t seed = 1; seed <= 80; ++seed) {
    SeededDice d(seed);
    songs.push_back(random_song(d).song);
  }
  for (uint8_t c = 1; c < static_cast<uint8_t>(NearCap::count); ++c)
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SeededDice d(1000 * c + seed);
      songs.push_back(random_song(d, static_cast<NearCap>(c)).song);
    }
  std::set<std::string> faults;
  std::size_t images = 0;
  for (const Song& song : songs) {
    auto preview = song_image(song);
    if (!preview) continue;
    pack3::export_::LayoutOptions compact;
    compact.compact = true;
    auto layout = pack3::export_::compact_layout(song, compact);
    std::vector<const pack3::PlayerImage*> imgs{&*preview};
    if (layout) imgs.push_back(&layout->image);
    for (const pack3::PlayerImage* img : imgs) {
      ++images;
      std::set<std::string> axes, flags;
      for (const pack3::AxisDef& d : pack3::axis_defs(img->packed, std::nullopt)) axes.insert(d.first);
      for (const pack3::AxisDef& d : pack3::flag_defs(img->packed)) flags.insert(d.first);
      auto defs = pack3::law_defs(img->packed, img->player_addr, std::nullopt);
      ASSERT_TRUE(defs) << defs.error();
      for (const asm6502::SymbolBinding& d : *defs) {
        if (d.name.empty() || d.name[0] < 'A' || d.name[0] > 'Z') continue;  // the tables' places
        const Switch* w = find_switch(d.name);
        if (!w) {
          faults.insert(d.name + ": bound, not in the table");
          continue;
        }
        const Binder by = axes.count(d.name)    ? Binder::axes
                          : flags.count(d.name) ? Binder::flags
                                                : Binder::law;
        if (by != w->by) faults.insert(d.name + ": bound by another binder than the table's");
        if (d.value < w->lo || d.value > w->hi)
          faults.insert(d.name + ": bound to " + std::to_string(d.value) + ", outside the table's range");
      }
    }
  }
  EXPECT_GT(images, 100u);
  std::string list;
  for (const std::string& f : faults) list += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << list;
}

}  // namespace
}  // namespace player::testing
