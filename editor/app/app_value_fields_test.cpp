// The value fields of the timeline's event editor, the clip editor's gutter and the Inspector in
// the real App: a value typed there that the player build does not play in the command is refused
// with C02, the refusal's reason on the status line, the song and its history as they were; a
// value it plays goes in as one step.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"

#include "views/timeline/timeline.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace app::value_fields_tests {
namespace {

using testing::Driver;
using Cmd = std::array<uint8_t, 3>;

enum class View { EventForm, Gutter, Inspector };

struct Case {
  const char* what;
  View view;
  Cmd start;               // the command the field edits
  const char* field;       // the field's label
  std::string typed;       // decimal
  std::optional<Cmd> now;  // the command after; none: refused
  std::string status;      // the status line's text when refused
};

// The song's lanes the cases name: an arpeggio and a pulse program an RPT can point at, both
// given to instrument 0 here as the Lanes panel does.
struct Lanes {
  uint8_t arp = 0, pulse = 0;
};
Lanes song_lanes() {
  lib::new_arpeggio(0);
  lib::edit_song("Test arpeggio", [](Song& s) {
    Lane& l = s.lanes[s.instr_lanes[0][5]];
    l.data = {0, 4, 7};
    l.start = 0, l.repeat = 0, l.end = 2, l.speed = 0x00;
  });
  lib::add_curve_program(0, 2);
  const Song s = testing::song_now();
  Lanes l;
  for (const auto& a : s.arpeggios())
    for (uint16_t lane : a.lanes)
      if (lane < 256 && !l.arp) l.arp = uint8_t(lane);
  for (uint8_t lane : s.repoint_targets(2))
    if (lane != 0 && lane != l.arp && !l.pulse) l.pulse = lane;
  return l;
}

// Voice 1 plays pattern 0 from tick 0; the command is on voice 1's automation lane at tick 4
// (the event editor, the Inspector) or on the pattern's step 4 (the gutter).
void place(const Case& c) {
  lib::edit_song("Set up", [&](Song& s) {
    testing::one_pattern_on_voice_1(s);
    if (c.view == View::Gutter) {
      s.cmds[0][4 * CMD_BYTES] = c.start[0], s.cmds[0][4 * CMD_BYTES + 1] = c.start[1];
      s.cmds[0][4 * CMD_BYTES + 2] = c.start[2];
    } else {
      s.automation[0].push_back(LaneEvent{4, c.start[0], c.start[1], c.start[2]});
    }
  });
}

Cmd command_now(View v) {
  const Song s = testing::song_now();
  if (v == View::Gutter)
    return Cmd{s.cmds[0][4 * CMD_BYTES], s.cmds[0][4 * CMD_BYTES + 1], s.cmds[0][4 * CMD_BYTES + 2]};
  for (const LaneEvent& e : s.automation[0])
    if (e.tick == 4) return Cmd{e.kind, e.p1, e.p2};
  return Cmd{};
}

// The value the Inspector draws right of its row label `label`.
std::optional<ImRect> inspector_field(Driver& d, const std::string& label) {
  const deckwork::PaintRecord* l = d.find(label);
  if (!l) return std::nullopt;
  std::optional<ImRect> field;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.a.x > l->b.x && r.a.x < l->b.x + 200 &&
        std::abs(r.a.y - l->a.y) < 4 && r.text != label)
      field = ImRect(r.a, r.b);  // the last: the Inspector is drawn over the main window
  return field;
}

// The field of the case's view, the command's editor open on it.
std::optional<ImRect> open_field(Driver& d, const Case& c) {
  switch (c.view) {
    case View::EventForm: {
      timeline::TimelineState& s = *d.app().timeline;
      // Opened as a double-click on the event opens it: next to the pointer.
      s.event_popup_anchor.reset();
      d.move(ImVec2(400, 300));
      d.frame();
      s.event_popup = timeline::EventPopup{0, c.start[0], 4};
      d.frames(4);
      for (const auto& [label, r] : s.event_popup_rects)
        if (label == c.field) return r;
      return std::nullopt;
    }
    case View::Gutter: {
      d.app().settings.clip_rows = {true, false, false, false};
      d.frames(2);
      testing::open_from_timeline(d, clip_ref(0, 0));
      d.frames(2);
      std::optional<ImRect> mark;
      for (const piano_roll::IdRect& r : testing::editor(d).roll.mark_rects)
        if (r.id == 4 * 4) mark = r.rect;
      if (!mark) return std::nullopt;
      d.frames(30);
      d.click_at(ImVec2(mark->Min.x + 3, mark->Min.y + 3));
      d.move(ImVec2(5, 5));
      d.frames(2);
      return testing::header_button(d, std::string("gutter ") + c.field);
    }
    case View::Inspector: {
      d.app().windows.inspector_open = true;
      d.app().tabs.focus_region = 0;
      d.app().timeline->picked_lane_events = {{0, 4}};
      d.frames(3);
      return inspector_field(d, c.field);
    }
  }
  return std::nullopt;
}

TEST(AppValueFields, AValueThePlayerBuildRefusesIsRefusedWithItsReasonAndAPlayableOneGoesIn) {
  Driver d;
  d.frames(2);
  const bool was_hex = d.app().settings.hex_data;
  d.app().settings.hex_data = false;
  const Lanes lanes = song_lanes();
  ASSERT_NE(lanes.arp, 0) << "the song has an arpeggio";
  ASSERT_NE(lanes.pulse, 0) << "the song has a pulse program";
  const std::string arp = std::to_string(lanes.arp), pulse = std::to_string(lanes.pulse);
  const std::vector<Case> cases = {
      {"event editor: an ARP on a lane that holds a pulse program",
       View::EventForm,
       {CMD_ARP, lanes.arp, 0},
       "arpeggio",
       pulse,
       std::nullopt,
       "No ARP here: lane " + pulse + ", which holds no arpeggio."},
      {"event editor: an ARP back to none plays",
       View::EventForm,
       {CMD_ARP, lanes.arp, 0},
       "arpeggio",
       "0",
       Cmd{CMD_ARP, 0, 0},
       ""},
      {"event editor: an RPT of the pulse to an arpeggio's lane",
       View::EventForm,
       {CMD_RPT, 2, lanes.pulse},
       "lane",
       arp,
       std::nullopt,
       "No RPT here: lane " + arp + ", which holds no pulse program an RPT can point at."},
      {"event editor: an RPT stopping the pulse, turned to the wave",
       View::EventForm,
       {CMD_RPT, 2, 0},
       "program",
       "1",
       std::nullopt,
       "No RPT here: it stops the wave program, and a wave program can't stop."},
      {"event editor: an RPT stopping the pulse, turned to the filter",
       View::EventForm,
       {CMD_RPT, 2, 0},
       "program",
       "3",
       Cmd{CMD_RPT, 3, 0},
       ""},
      {"gutter: the depth of a VIB with a leg of 1 frame",
       View::Gutter,
       {CMD_VIB, 0x81, 0x20},
       "depth",
       "48",
       std::nullopt,
       "No VIB here: a leg of 1 frame (the Vibrato takes 2 to 127)."},
      {"gutter: the depth of a VIB with a leg of 8 frames",
       View::Gutter,
       {CMD_VIB, 0x88, 0x20},
       "depth",
       "48",
       Cmd{CMD_VIB, 0x88, 48},
       ""},
      {"Inspector: the depth of a VIB with a leg of 0 frames",
       View::Inspector,
       {CMD_VIB, 0x00, 0x20},
       "depth",
       "48",
       std::nullopt,
       "No VIB here: a leg of 0 frames (the Vibrato takes 2 to 127)."},
      {"Inspector: the depth of a VIB with a leg of 8 frames",
       View::Inspector,
       {CMD_VIB, 0x08, 0x20},
       "depth",
       "200",
       Cmd{CMD_VIB, 0x08, 200},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.app().timeline->event_popup.reset();
    d.app().status.clear();
    place(c);
    d.frames(2);
    const Song before = testing::song_now();
    const std::vector<std::string> steps = testing::history();
    const auto field = open_field(d, c);
    ASSERT_TRUE(field) << c.field << " is drawn";
    testing::type_into_field(d, *field, c.typed);
    d.frames(2);
    if (c.now) {
      EXPECT_EQ(command_now(c.view), *c.now);
      EXPECT_EQ(testing::history().size(), steps.size() + 1) << "one step";
      continue;
    }
    EXPECT_EQ(command_now(c.view), c.start) << "the command unchanged";
    EXPECT_EQ(testing::song_now().automation, before.automation) << "the lanes unchanged";
    EXPECT_EQ(testing::song_now().cmds, before.cmds) << "the commands unchanged";
    EXPECT_EQ(testing::history(), steps) << "no history step";
    const auto& m = d.app().status.message();
    if (!m) {  // each row's failure reported, the rows after it still run
      ADD_FAILURE() << "a status line";
      continue;
    }
    EXPECT_EQ(m->code, StatusCode::C02);
    EXPECT_EQ(m->text, c.status);
  }
  d.app().settings.hex_data = was_hex;
}

}  // namespace
}  // namespace app::value_fields_tests
