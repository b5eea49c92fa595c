// A view beside the main window that floats in it (the host gives it no window of its own) and
// a modal window opening in the same frame, in the real App: the program runs on, the modal shows
// in front and the floating panel stays, at the default window and in a small window at large
// text.
#include "app/app_testing.h"
#include "app/windows/detached.h"

#include "ui/editor_prefs.h"
#include "ui/requests.h"
#include "views/files/file_window.h"
#include "views/pages/export_window.h"

#include "deckwork/theme.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>

namespace app::detached_modal_test {
namespace {

using app::testing::Driver;

class DetachedUnderModal : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override {
    deckwork::set_ui_scale(1.0f);
    install_shared_prefs(EditorPrefs{});
  }
};

struct Size {
  ImVec2 window;
  float text;
};

const Size kSizes[] = {{{1920, 1440}, 1.0f}, {{800, 600}, 2.0f}};

std::string size_name(const Size& s) {
  return std::to_string(int(s.window.x)) + " x " + std::to_string(int(s.window.y)) + " at " +
         std::to_string(int(s.text * 100)) + " % text";
}

// The toolkit window of the floating panel, shown in this frame; null when it is not.
const ImGuiWindow* shown_window(const std::string& name) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
  return w && w->Active ? w : nullptr;
}

std::string panel_name(Detached which) {
  return std::string(detached_info(which).title) + "###" + detached_info(which).id;
}

// Where a window stands in the drawing order (later is in front); -1 when it is not there.
int display_index(const ImGuiWindow* w) {
  const ImVector<ImGuiWindow*>& all = ImGui::GetCurrentContext()->Windows;
  for (int i = 0; i < all.Size; ++i)
    if (all[i] == w) return i;
  return -1;
}

// The file window's modal, shown in this frame and in front of `panel`.
void expect_modal_in_front(const char* modal, const ImGuiWindow* panel) {
  const ImGuiWindow* top = ImGui::GetTopMostPopupModal();
  ASSERT_NE(top, nullptr) << "a modal is up";
  EXPECT_NE(std::string(top->Name).find(modal), std::string::npos) << top->Name;
  EXPECT_GT(display_index(top), display_index(panel)) << "the modal is in front of the panel";
}

// The musician's sequence: View > Inspector, its Detach button, then Save As at once.
TEST_F(DetachedUnderModal, SaveAsRightAfterDetachingTheInspectorOpensTheFileWindowOverIt) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size_name(size));
    deckwork::set_ui_scale(size.text);
    Driver d(std::nullopt, size.window);
    d.frames(3);
    ASSERT_TRUE(d.click("View"));
    ASSERT_TRUE(d.click("Inspector"));
    d.frames(2);
    ASSERT_TRUE(d.app().windows.inspector_open);
    ASSERT_TRUE(d.click("Detach"));
    ASSERT_TRUE(d.app().windows.detached.inspector_detached);
    d.key(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);  // Save As, in the frame the floating panel first shows
    d.frames(3);
    ASSERT_NE(d.app().files.file_window, nullptr) << "the Save As window is open";
    EXPECT_EQ(d.app().files.file_window_for.kind, FileRequest::SaveAs);
    const ImGuiWindow* panel = shown_window(panel_name(Detached::Inspector));
    ASSERT_NE(panel, nullptr) << "the Inspector still floats in the main window";
    EXPECT_FALSE(d.app().windows.detached.own[size_t(Detached::Inspector)]);
    EXPECT_NE(d.find("Nothing picked here"), nullptr) << "and shows its content";
    expect_modal_in_front("files", panel);
  }
}

// Each view that can float, opened in the same frame as each modal window of the toolkit.
TEST_F(DetachedUnderModal, EveryFloatingViewOpenedWithAModalStaysBehindIt) {
  struct View {
    const char* name;
    std::function<void(App&)> open;
    std::string window;
  };
  const View views[] = {
      {"signal path", [](App& a) { a.windows.signal_window = true; }, panel_name(Detached::SignalPath)},
      {"transport", [](App& a) { a.windows.transport_detached = true; }, panel_name(Detached::Transport)},
      {"spectrum", [](App& a) { a.windows.spectrum_window = true; }, panel_name(Detached::Spectrum)},
      {"Inspector", [](App& a) { a.windows.inspector_open = true; }, "Inspector###morvane_inspector_docked"},
      {"detached Inspector",
       [](App& a) {
         a.windows.inspector_open = true;
         a.windows.detached.inspector_detached = true;
       },
       panel_name(Detached::Inspector)},
  };
  struct Modal {
    const char* name;
    const char* window;
    std::function<void(Driver&)> open;   // pushes its input or request for the next frame
    std::function<void(Driver&)> after;  // lets its key go
  };
  const Modal modals[] = {
      {"Save As", "files", [](Driver& d) { d.push_key_event(true, SDLK_s, KMOD_LCTRL | KMOD_LSHIFT); },
       [](Driver& d) { d.push_key_event(false, SDLK_s); }},
      {"Export", "export", [](Driver& d) { d.app().files.export_window_requested = true; }, [](Driver&) {}},
  };
  for (const Size& size : kSizes)
    for (const Modal& m : modals)
      for (const View& v : views) {
        SCOPED_TRACE(std::string(v.name) + " with " + m.name + ", " + size_name(size));
        deckwork::set_ui_scale(size.text);
        Driver d(std::nullopt, size.window);
        d.frames(3);
        v.open(d.app());
        m.open(d);
        d.frame();
        m.after(d);
        d.frames(3);
        const ImGuiWindow* panel = shown_window(v.window);
        ASSERT_NE(panel, nullptr) << "the view floats in the main window";
        expect_modal_in_front(m.window, panel);
      }
}

}  // namespace
}  // namespace app::detached_modal_test
