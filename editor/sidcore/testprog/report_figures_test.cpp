// The packer's two reports on the GoatTracker fixture songs (imported): the statistics report's
// figures against what the packed bytes hold, the law report's keys in their fixed order, and
// packing twice gives the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_songs_testing.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/pack3/pack.h"
#include "sidcore/pack3/pass/report_testing.h"

namespace {

namespace fs = std::filesystem;

// The first word of every law report line, in the order the report writes them.
const std::vector<std::string> kLawKeys = {
    "origin", "rules", "multispeed", "filter_law", "freq_table", "gate_tick", "cutoff_seed",
    "cutoff_bits", "filt_last", "cut_start", "glide_law", "pulse_fetch", "arp_lane", "arp_first",
    "arp_sticky", "fx_tick0", "vib_centre", "bend_rule", "pitch_layer", "write_order",
    "buffered_writes", "instr_gt", "pulse:"};

std::vector<std::string> first_words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line.substr(0, line.find(' ')));
  return out;
}

TEST(PackReports, GoatTrackerSongsReportWhatTheirPackedBytesHold) {
  GOATTRACKER_SONGS_OR_SKIP(songs);
  for (const auto& [name, song] : songs) {
    SCOPED_TRACE(name);
    pack3::PackOptions oa = pack3::PackOptions::for_song(song), ob = oa;
    auto a = pack3::pack(song, oa);
    ASSERT_TRUE(a) << a.error();
    auto b = pack3::pack(song, ob);
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(*a, *b) << "packing twice";
    pack3::testing::expect_figures_match(*a);
    EXPECT_EQ(first_words(a->law_report), kLawKeys) << a->law_report;
    EXPECT_EQ(a->law_report.rfind("origin 2 (GoatTracker)\nrules gt\n", 0), 0u) << a->law_report;
    EXPECT_EQ(a->law_report.back(), '\n');
  }
}

}  // namespace
