// Every refusal of the importers is one sentence: no line break, no full stop inside (but for an
// abbreviation) and none at its end, so the status line and `--import` print it as one line. It
// is read over real songs of each format, cut short, with their header marks and values damaged,
// and with bytes overwritten at random.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>

#include "sidcore/base/fixtures.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/import/import_test_util.h"

namespace {

namespace fs = std::filesystem;
using import::testing::fixtures;
using import::testing::read_file;

// Why `text` is not one sentence, or empty when it is.
std::string not_one_sentence(std::string text) {
  if (text.empty()) return "it is empty";
  if (text.find('\n') != std::string::npos) return "it holds a line break";
  if (text.back() == '.') return "it ends with a full stop";
  for (const char* abbreviation : {"e.g. ", "i.e. ", "etc. ", "vs. ", "approx. ", "no. "})
    for (size_t at; (at = text.find(abbreviation)) != std::string::npos;) text.erase(at, std::strlen(abbreviation));
  if (text.find(". ") != std::string::npos) return "it holds a full stop inside";
  // A "!" or "?" after a word ends a sentence; one in a file's mark ("GTS!") does not.
  for (size_t i = 1; i + 1 < text.size(); ++i)
    if ((text[i] == '!' || text[i] == '?') && text[i + 1] == ' ' && std::islower(static_cast<unsigned char>(text[i - 1])))
      return std::string("it holds \"") + text[i] + " \" inside";
  return "";
}

TEST(ImportRefusalSentences, TheJudgeTellsOneSentenceFromTwo) {
  const std::pair<const char*, bool> cases[] = {
      {"framespeed 0 is not a rate", true},
      {"6-channel (two-SID) song (maxsidchn absent): Morvane is one SID of three voices", true},
      {"a rate of 1.5 frames, e.g. half a tick", true},
      {"the song is empty. Save it first", false},
      {"the song is empty.", false},
      {"GTS! is a GoatTracker 1/2 song -- only the GTS5 shape is supported", true},
      {"it is empty! Save it first", false},
      {"two lines\nof text", false},
      {"", false},
  };
  for (const auto& [text, one] : cases) EXPECT_EQ(not_one_sentence(text).empty(), one) << text;
}

struct Refusals {
  std::size_t tried = 0, refused = 0;
};

// The import's and the probe's refusal of `bytes`, each judged.
void judge(const std::vector<uint8_t>& bytes, const std::string& what, Refusals& tally) {
  ++tally.tried;
  auto r = import::import_song(bytes, {});
  if (!r) {
    ++tally.refused;
    const std::string why = not_one_sentence(r.error());
    EXPECT_EQ(why, "") << what << ": \"" << r.error() << "\"";
  }
  auto info = import::probe_file(bytes, 0);
  if (!info) {
    const std::string why = not_one_sentence(info.error());
    EXPECT_EQ(why, "") << what << " (probe): \"" << info.error() << "\"";
  }
}

// The songs of a fixture folder; none but notes and licences.
std::vector<fs::path> songs_in(const char* folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(fixtures() / folder))
    if (e.path().extension() != ".md" && e.path().extension() != ".txt") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

struct Folder {
  const char* name;
  std::size_t cut_stride;  // every how many bytes a cut-short copy is tried
  std::size_t overwritten;  // how many copies with bytes overwritten at random
};

void damage_every_song(const Folder& folder) {
  MORVANE_NEED_FIXTURE_PATH(fixtures() / folder.name, "the fixture songs are needed");
  Refusals tally;
  std::mt19937 random(61);
  for (const fs::path& p : songs_in(folder.name)) {
    const std::vector<uint8_t> whole = read_file(p);
    const std::string name = p.filename().string();
    // Whole, and cut short.
    for (std::size_t n = 0; n <= whole.size(); n += (n < 64 ? 1 : folder.cut_stride))
      judge(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)),
            name + " cut at " + std::to_string(n), tally);
    // Each of the first 64 bytes (the marks, counts and values of every format's header) set
    // to 0 and to $FF.
    for (std::size_t at = 0; at < std::min<std::size_t>(64, whole.size()); ++at)
      for (const uint8_t value : {uint8_t(0), uint8_t(0xFF)}) {
        std::vector<uint8_t> b = whole;
        b[at] = value;
        judge(b, name + " with byte " + std::to_string(at) + " set to " + std::to_string(b[at]), tally);
      }
    // A few bytes anywhere overwritten at random.
    for (std::size_t k = 0; k < folder.overwritten && !whole.empty(); ++k) {
      std::vector<uint8_t> b = whole;
      std::string what = name + " with";
      for (int i = 0; i < 4; ++i) {
        const std::size_t at = random() % b.size();
        b[at] = uint8_t(random());
        what += " byte " + std::to_string(at) + " = " + std::to_string(b[at]);
      }
      judge(b, what, tally);
    }
  }
  // The damage reached the refusals: most of the copies were refused.
  EXPECT_GT(tally.refused * 2, tally.tried) << tally.refused << " of " << tally.tried;
}

TEST(ImportRefusalSentences, DamagedGoatTrackerSongs) {
  damage_every_song({"goattracker", 13, 60});
  damage_every_song({"goattracker-old", 13, 60});
}
TEST(ImportRefusalSentences, DamagedSidFactorySongs) { damage_every_song({"sf2", 97, 12}); }
TEST(ImportRefusalSentences, DamagedSidWizardSongs) { damage_every_song({"swm", 11, 60}); }
TEST(ImportRefusalSentences, DamagedMidiFiles) { damage_every_song({"midi", 29, 40}); }

}  // namespace
