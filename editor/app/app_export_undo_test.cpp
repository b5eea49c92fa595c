// An Undo with File > Export... open holds: the window takes the song's export settings back
// instead of writing its own copy again, a Redo gives the change back, and a later change on the
// page is one step of its own.
#include "app/app_testing.h"

#include "views/pages/export_window.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace export_undo_test {

using testing::Driver;

std::vector<std::string> labels() { return lib::history_labels().first; }
ExportSettings settings_now() { return lib::export_settings().value_or(ExportSettings{}); }

TEST(AppExportUndo, AnUndoWithTheExportWindowOpenHoldsAndARedoGivesTheChangeBack) {
  for (const pages::ExportTarget target : {pages::ExportTarget::Midi, pages::ExportTarget::Audio}) {
    const bool midi = target == pages::ExportTarget::Midi;
    SCOPED_TRACE(midi ? "the MIDI page" : "the Audio page");
    Driver d;
    d.frame();
    d.app().settings.export_kind = uint8_t(target);
    d.app().files.export_window_requested = true;
    d.frames(3);
    pages::ExportWindow* w = d.app().files.export_window.get();
    ASSERT_NE(w, nullptr) << "the Export window opened";
    const ExportSettings opened = settings_now();
    const std::vector<std::string> steps = labels();

    // A time signature on the MIDI page; the mix switch on the Audio page.
    if (midi) {
      ASSERT_TRUE(d.click("3/4"));
    } else {
      const ImRect* mix = nullptr;
      for (const auto& [label, r] : w->drawn.controls)
        if (label == "The mix") mix = &r;
      ASSERT_NE(mix, nullptr) << "the mix switch is drawn";
      d.click_at(*mix);
    }
    d.frames(3);
    const ExportSettings changed = settings_now();
    ASSERT_NE(changed, opened) << "the click changed the song's export settings";
    ASSERT_EQ(labels().size(), steps.size() + 1);
    EXPECT_EQ(labels().back(), "export settings");

    ASSERT_TRUE(lib::undo());
    d.frames(5);
    EXPECT_EQ(settings_now(), opened) << "the Undo holds";
    EXPECT_EQ(labels().size(), steps.size() + 1) << "no step written again";
    EXPECT_EQ(lib::history_labels().second, steps.size() - 1) << "the change waits to be redone";
    if (midi) {
      EXPECT_EQ(w->midi, opened.midi) << "the page shows the song's settings again";
    } else {
      EXPECT_EQ(w->audio, opened.audio) << "the page shows the song's settings again";
    }

    ASSERT_TRUE(lib::redo());
    d.frames(3);
    EXPECT_EQ(settings_now(), changed) << "the Redo gives the change back";
    EXPECT_EQ(labels().size(), steps.size() + 1);
  }
}

}  // namespace export_undo_test
}  // namespace app
