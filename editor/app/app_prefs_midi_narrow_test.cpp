// The MIDI page of the Preferences window in a window of 1366 x 768 with the manual's column
// beside the page: the sentence under Bindings, while a controller has none, wraps inside the
// page's column and ends there, clear of the manual beside it.
#include "app/app_testing.h"
#include "app/hosts/midi_host.h"
#include "app/midi_port_testing.h"

#include "views/pages/midi_page.h"

#include "deckwork/painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::prefs_midi_narrow_test {
namespace {

using testing::box;
using testing::Driver;

TEST(PrefsMidiNarrow, TheBindingsSentenceWrapsInsideThePagesColumnBesideTheManual) {
  testing::TempConfig config;
  Driver d(config.dir(), ImVec2(1366, 768));
  testing::TestMidiPorts ports(d.app(), {"Keys 49"});
  d.frames(3);
  testing::open_preferences_section(d, "MIDI");
  d.frames(2);
  // The manual's column beside the page, as the musician has it at first.
  d.click_at(d.app().windows.prefs_help_at);
  d.frames(3);
  ASSERT_TRUE(d.app().settings.settings_help);
  const ImRect page = midi_state(d.app()).page.drawn.at("page");
  // The sentence's pieces in the paint log, in the order painted, from its first word on.
  const std::string sentence = pages::kNoBindings;
  std::vector<const deckwork::PaintRecord*> pieces;
  std::string joined;
  for (const deckwork::PaintRecord& r : d.log().items) {
    if (r.kind != deckwork::PaintRecord::Kind::Text || r.text.empty()) continue;
    const std::string next = joined.empty() ? r.text : joined + " " + r.text;
    if ((joined.empty() && r.text.starts_with("None yet.")) || (!joined.empty() && sentence.starts_with(next))) {
      pieces.push_back(&r);
      joined = next;
    }
    if (joined == sentence) break;
  }
  ASSERT_EQ(joined, sentence) << "the whole sentence is painted";
  for (const deckwork::PaintRecord* r : pieces) {
    EXPECT_LE(r->b.x, page.Max.x + 0.5f) << "\"" << r->text << "\" ends past the page's column " << box(page);
    EXPECT_LE(r->b.x, r->clip_max.x + 0.5f) << "\"" << r->text << "\" is cut by its clip";
    EXPECT_GE(r->a.x, page.Min.x);
  }
  EXPECT_GT(pieces.size(), 1u) << "the column is narrower than the sentence: it takes more than a line";
}

}  // namespace
}  // namespace app::prefs_midi_narrow_test
