/*
 * Checks the compiled-in action table and its lookups through the public functions of
 * ui/actions.h, with no fixture or state shared between the tests. The first tests fix the table's
 * shape: groups, sizes, running positions, unique ids and one row for each action. The next ones
 * follow equality, table order and id lookup, then the shipped chords, fixed keys and clashes
 * between rows. Chords are compared through their keys-file text, so these expectations also rest
 * on key_file_text and parse_chord_word from ui/keys.h. The counts are exact, so a row or shipped
 * chord added to the table means new numbers here.
 */
#include "ui/actions.h"
#include "ui/keys.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using keys::Action;
using keys::ActionDef;
namespace kind = keys::kind;

// Joins chords as a keys file spells them, in list order: Space and F2 give "Space, F2", and an
// empty list gives "". Order matters to the callers, since a row with its two chords swapped
// yields a different text.
std::string chords_text(const std::vector<keys::KeyChord>& chords) {
  std::string out;
  for (auto c : chords) out += (out.empty() ? "" : ", ") + keys::key_file_text(c);
  return out;
}

TEST(ActionTable, HasFifteenGroupsOf192RowsWithUniqueIds) {
  const auto groups = keys::action_table();
  // Stops the test on a wrong count, because the loop below indexes titles and sizes by group
  // number.
  ASSERT_EQ(groups.size(), 15u);
  const std::vector<std::string_view> titles = {
      "Transport", "Play-along", "Envelope", "Vibrato", "Edit", "File", "View", "Pages",
      "Timeline", "Clip editor", "Instrument editor", "Tracker", "Note keys, Oct - 1",
      "Note keys, Oct", "Note keys, Oct + 1"};
  const std::vector<std::size_t> sizes = {29, 26, 4, 3, 14, 6, 10, 13, 10, 23, 2, 23, 12, 12, 5};
  std::size_t total = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    EXPECT_EQ(groups[g].title, titles[g]);
    EXPECT_EQ(groups[g].rows.size(), sizes[g]) << titles[g];
    for (const ActionDef& d : groups[g].rows) {
      EXPECT_EQ(d.group, g);
      // The total runs on across groups, so a position counts through the whole table: with 29
      // rows in group 0, the first row of group 1 must be at 29.
      EXPECT_EQ(d.position, total) << d.id;
      ++total;
    }
  }
  EXPECT_EQ(total, 192u);
  std::set<std::string_view> ids;
  for (const ActionDef& d : keys::action_rows()) EXPECT_TRUE(ids.insert(d.id).second) << d.id;
}

TEST(ActionTable, EveryKindFindsExactlyOneRowForEachOfItsMembers) {
  // Kinds absent from this map are tried with parameter 0 alone. Note is filled in by the loop
  // instead, with its 29 semitones 0 to 28.
  const std::map<uint8_t, std::vector<uint8_t>> families = {
      {kind::Legato, {0, 1, 2}}, {kind::Arp, {0, 1, 2}}, {kind::ArpSpeed, {0, 1, 2}},
      {kind::RecArm, {0, 1, 2}}, {kind::Marker, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {kind::Arm, {0, 1, 2, 3}},  {kind::Page, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (unsigned k = 0; k < kind::kCount; ++k) {
    std::vector<uint8_t> params = {0};
    if (auto f = families.find(uint8_t(k)); f != families.end()) params = f->second;
    if (k == kind::Note) {
      params.clear();
      for (uint8_t n = 0; n < 29; ++n) params.push_back(n);
    }
    for (uint8_t p : params) {
      int hits = 0;
      // Counts matches over all rows, since action_def stops at the first and would hide a second
      // row for the same action.
      for (const ActionDef& d : keys::action_rows()) hits += d.action == Action{uint8_t(k), p};
      EXPECT_EQ(hits, 1) << "kind " << k << " param " << int(p);
      ASSERT_NE(keys::action_def({uint8_t(k), p}), nullptr);
      EXPECT_EQ(keys::action_def({uint8_t(k), p})->action, (Action{uint8_t(k), p}));
    }
  }
  // Each of these lies one past a valid range: markers end at 8, pages at 9 and kinds at 135. They
  // must find nothing rather than a neighbouring row.
  EXPECT_EQ(keys::action_def({kind::Marker, 9}), nullptr);
  EXPECT_EQ(keys::action_def({136, 0}), nullptr);
  EXPECT_FALSE(keys::table_position({136, 0}));
  EXPECT_FALSE(keys::table_position({kind::Page, 10}));
}

TEST(ActionTable, ParametersCountOnlyForTheFamilies) {
  EXPECT_NE((Action{kind::Marker, 2}), (Action{kind::Marker, 3}));
  EXPECT_EQ(keys::action_def({kind::Marker, 2})->id, "marker_3");
  EXPECT_EQ(keys::action_def({kind::Marker, 3})->id, "marker_4");
  // Play is no family, so a stray parameter is ignored both by equality and by the lookup built on
  // it.
  EXPECT_EQ((Action{kind::Play, 5}), (Action{kind::Play, 0}));
  EXPECT_EQ(keys::action_def({kind::Play, 5})->id, "play");
  EXPECT_EQ(keys::action_def({kind::Arm, 3})->id, "arm");
  EXPECT_EQ(keys::action_def({kind::Note, 28})->id, "note_28");
}

// By kind number voice up (105) comes before drums (107) and follow (108), yet the table puts it
// after both. Sorting by kind would therefore give a different order from sorting by table
// position.
TEST(ActionTable, OrderFollowsTheTableNotTheKinds) {
  const auto drums = keys::table_position({kind::ClipDrums, 0});
  const auto follow = keys::table_position({kind::ClipFollow, 0});
  const auto voice_up = keys::table_position({kind::ClipVoiceUp, 0});
  ASSERT_TRUE(drums && follow && voice_up);
  EXPECT_LT(*drums, *follow);
  EXPECT_LT(*follow, *voice_up);
}

TEST(ActionTable, LookupsByIdTakeTheWholeIdExactly) {
  ASSERT_NE(keys::action_def_by_id("page_10"), nullptr);
  EXPECT_EQ(keys::action_def_by_id("page_10")->action, keys::page_action(9));
  // "page_1" is a prefix of "page_10", so a lookup that matched prefixes could return the wrong
  // page here.
  EXPECT_EQ(keys::action_def_by_id("page_1")->action, keys::page_action(0));
  EXPECT_EQ(keys::action_def_by_id("Play"), nullptr);
  EXPECT_EQ(keys::action_def_by_id("pla"), nullptr);
  EXPECT_EQ(keys::action_def_by_id("play "), nullptr);
  EXPECT_EQ(keys::action_def_by_id(""), nullptr);
}

// An empty text means the row ships no chord the user could change. Copy is such a row: its Ctrl+C
// is a fixed key, checked in a later test, and is not listed among its shipped chords.
TEST(ActionTable, ShippedKeysAsTheTableWritesThem) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"play", "Space, F2"},
      {"stop", ""},
      {"clip_back", "Ctrl+Left"},
      {"arm_v1", "Shift+1"},
      {"redo", "Ctrl+Shift+Z, Ctrl+Y"},
      {"quit", "Ctrl+Q"},
      {"history", "Ctrl+Alt+Z"},
      {"delete", "Delete, Backspace"},
      {"close", "Escape"},
      {"copy", ""},
      {"page_1", "Ctrl+1, F26"},
      {"page_10", "Ctrl+0, F25"},
      {"page_back", "Alt+Left"},
      {"notes_earlier", "Shift+Alt+Left"},
      {"col_left", "Left, Shift+Tab"},
      {"gate_off", "Minus"},
      {"gate_on", "Plus"},
      {"note_0", "Z"},
      {"note_12", "Q, Place+Comma"},
      {"note_13", "2, L"},
      {"note_15", "3, Place+Semicolon"},
      {"note_16", "E, Place+Slash"},
      {"note_27", "0"},
  };
  for (auto [id, text] : cases) {
    const ActionDef* d = keys::action_def_by_id(id);
    ASSERT_NE(d, nullptr) << id;
    EXPECT_EQ(chords_text(d->shipped), text) << id;
  }
  int none = 0, one = 0, two = 0;
  for (const ActionDef& d : keys::action_rows()) {
    none += d.shipped.empty();
    one += d.shipped.size() == 1;
    two += d.shipped.size() == 2;
    // Every shipped chord reads back from its file text.
    for (auto c : d.shipped) EXPECT_EQ(keys::parse_chord_word(keys::key_file_text(c)), c) << d.id;
  }
  // 55 + 117 + 20 makes 192, the whole table, so no row ships more than two chords.
  EXPECT_EQ(none, 55);
  EXPECT_EQ(one, 117);
  EXPECT_EQ(two, 20);
}

TEST(ActionTable, OnlyFourRowsHaveAFixedKeyAndTwelveAreValueKnobs) {
  std::map<std::string_view, std::string> fixed;
  std::set<std::string_view> knobs;
  int notes = 0;
  for (const ActionDef& d : keys::action_rows()) {
    // fixed_chord_of yields a chord only for a real key, so ordinary rows, knobs and note keys
    // stay out of this map.
    if (auto c = keys::fixed_chord_of(d)) fixed[d.id] = keys::key_file_text(*c);
    if (d.fixed.key == keys::kValueKnob) knobs.insert(d.id);
    if (d.fixed.key == keys::kNoteKey) {
      ++notes;
      EXPECT_EQ(d.action.kind, kind::Note) << d.id;
    }
  }
  EXPECT_EQ(fixed, (std::map<std::string_view, std::string>{
                       {"copy", "Ctrl+C"}, {"cut", "Ctrl+X"}, {"paste", "Ctrl+V"}, {"close", "Escape"}}));
  EXPECT_EQ(knobs, (std::set<std::string_view>{"octave", "instr", "arp_speed_v1", "arp_speed_v2",
                                               "arp_speed_v3", "env_attack", "env_decay",
                                               "env_sustain", "env_release", "vib_rate",
                                               "vib_depth", "vib_delay"}));
  EXPECT_EQ(notes, 29);
}

// Two ordinary actions that ship one chord are never heard in the same place; only the note
// keys share chords with actions of their views (M, S, L and R), by design.
TEST(ActionTable, NoTwoOrdinaryActionsShipOneChordInOnePlace) {
  const auto rows = keys::action_rows();
  std::set<std::string> shared_with_notes;
  // Starting j at i + 1 visits each pair of rows once and never compares a row with itself.
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = i + 1; j < rows.size(); ++j)
      for (auto a : rows[i].shipped)
        for (auto b : rows[j].shipped) {
          // Equality includes the modifiers, so Place+Comma and a plain Comma count as different
          // chords.
          if (!(a == b)) continue;
          const bool note = rows[i].action.is_note() || rows[j].action.is_note();
          if (note) {
            shared_with_notes.insert(keys::key_file_text(a));
            continue;
          }
          // Views are bits, so an AND of 0 means the two rows are never read in the same place and
          // may ship the same chord.
          EXPECT_EQ(rows[i].views & rows[j].views, 0)
              << rows[i].id << " and " << rows[j].id << " share " << keys::key_file_text(a);
        }
  EXPECT_EQ(shared_with_notes, (std::set<std::string>{"L", "M", "R", "S"}));
  // Up ships on one action for each place.
  int up = 0;
  for (const ActionDef& d : rows)
    for (auto c : d.shipped) up += c == keys::KeyChord{keys::key::Up, 0};
  EXPECT_EQ(up, 4);
}

TEST(ActionTable, TitlesAndViews) {
  EXPECT_EQ(keys::action_title({kind::Play, 0}), "Play / Pause (Transport)");
  EXPECT_EQ(keys::action_title({kind::Note, 12}), "C (Note keys, Oct)");
  EXPECT_EQ(keys::action_title({kind::Delete, 0}), "Delete what is selected (Edit)");
  EXPECT_EQ(keys::action_title({136, 0}), "");
  // Delete is heard in the timeline but not in the tracker, where RowUp lives. An action without a
  // row shares no view with anything.
  EXPECT_TRUE(keys::share_a_view({kind::Delete, 0}, {kind::TlUp, 0}));
  EXPECT_FALSE(keys::share_a_view({kind::Delete, 0}, {kind::RowUp, 0}));
  EXPECT_FALSE(keys::share_a_view({kind::Delete, 0}, {136, 0}));
  EXPECT_EQ(keys::action_def({kind::Fill, 0})->views,
            keys::kTimeline | keys::kClipEditor | keys::kInstrumentEditor);
  EXPECT_EQ(keys::action_def({kind::CopyWith, 0})->views, keys::kTimeline);
  EXPECT_EQ(keys::action_def({kind::RowUp, 0})->views, keys::kTracker);
}

TEST(CapitalizeFirst, RaisesTheFirstCharacterOnly) {
  EXPECT_EQ(app::capitalize_first("play from the top"), "Play from the top");
  EXPECT_EQ(app::capitalize_first(""), "");
  EXPECT_EQ(app::capitalize_first("C#"), "C#");
  // The first character may span several bytes: C3 A9 becomes C3 89 while the later é stays small.
  // The ß below grows into two letters, so the result can have more characters than the input.
  EXPECT_EQ(app::capitalize_first("\xC3\xA9t\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // été
  EXPECT_EQ(app::capitalize_first("\xC3\x9F"), "SS");                            // ß
}

}  // namespace
