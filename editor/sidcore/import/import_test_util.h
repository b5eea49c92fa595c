// Test helpers shared by the importers' tests: fixture files, and an imported project opened as
// the editor opens one (the value reader, the project text and the song).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/json_write.h"
#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/report.h"
#include "sidcore/song/song.h"

namespace import::testing {

inline std::vector<uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

inline std::filesystem::path fixtures() { return std::filesystem::path(MORVANE_FIXTURES); }

// Skips the test when the fixture folder is absent (fails under CI instead).
inline bool have_fixtures(const char* sub) {
  if (std::filesystem::exists(fixtures() / sub)) return true;
  const char* ci = std::getenv("CI");
  if (ci && std::string(ci) == "true") ADD_FAILURE() << "no fixtures in " << (fixtures() / sub);
  return false;
}

// Whether `refused` lists the fixture `name`; when it does, its import must have been refused
// with the sentence listed.
inline bool refused_as_listed(const morvane::Result<ImportResult>& r, const std::string& name,
                              const std::map<std::string, std::string>& refused) {
  auto it = refused.find(name);
  if (it == refused.end()) return false;
  EXPECT_FALSE(r) << name;
  if (!r) {
    EXPECT_EQ(r.error(), it->second) << name;
  }
  return true;
}

struct Opened {
  ImportResult result;
  SaveFile save;
  Song song;
};

// The project read back through the value reader and the project text, then made a song.
inline std::optional<Opened> open_result(ImportResult r) {
  auto save = read_project_value(r.project);
  EXPECT_TRUE(save) << save.error();
  if (!save) return std::nullopt;
  std::string text;
  json::write_compact(text, r.project);
  auto from_text = open_project_text(text);
  EXPECT_TRUE(from_text) << from_text.error();
  if (from_text) {
    EXPECT_EQ(*from_text, *save);
  }
  Song song = Song::from_save(*save);
  return Opened{std::move(r), std::move(*save), std::move(song)};
}

inline std::vector<std::string> lines(const std::vector<Note>& notes) {
  std::vector<std::string> out;
  for (const Note& n : notes) out.push_back(display_text(n));
  return out;
}

// Whether a report line is one of the sentences, with or without its count ("12 x ..."); a
// sentence's {placeholders} stand for any text.
inline bool is_sentence(const std::string& line, const std::vector<std::string>& sentences) {
  for (const std::string& t : sentences) {
    std::string re = "(\\d+ x )?";
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '{') {
        const std::size_t close = t.find('}', i);
        if (close != std::string::npos) {
          re += ".+";
          i = close;
          continue;
        }
      }
      if (std::string("\\^$.|?*+()[]{}").find(t[i]) != std::string::npos) re += '\\';
      re += t[i];
    }
    if (std::regex_match(line, std::regex(re))) return true;
  }
  return false;
}

}  // namespace import::testing
