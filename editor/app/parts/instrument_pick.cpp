// The instrument-file popup's host: opens it for a file of several instruments, prepares its
// inputs each frame from the song before any preview, runs the previews its rows ask for, puts
// the picked instruments in as one step and closes it.
#include "app/app.h"
#include "app/parts/files_part.h"

#include "views/instrument/instrument_file_popup.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

namespace app {
namespace {

// Ends the popup's running preview: the song is as it was.
void end_pick_preview(InstrumentPick& pick) {
  if (pick.previewing && lib::audition_active()) lib::cancel_audition();
  pick.previewing.reset();
}

void close_pick(App& a) {
  if (a.files.instrument_pick) end_pick_preview(*a.files.instrument_pick);
  a.files.instrument_pick.reset();
}

// Starts, keeps or ends the preview of the row under the pointer.
void pick_preview_step(InstrumentPick& pick, std::optional<std::size_t> hover) {
  // Another edit ended the audition: the preview is over.
  if (pick.previewing && !lib::audition_active()) pick.previewing.reset();
  if (hover == pick.previewing) return;
  if (!hover || *hover >= pick.instruments.size()) {
    end_pick_preview(pick);
    return;
  }
  const InstrData data = pick.instruments[*hover];
  const uint8_t target = pick.target;
  lib::audition_song([=](Song& s) { (void)s.put_instrument(target, data); });
  pick.previewing = hover;
}

// The choice put in as one step; the popup closes when the store takes it.
void take_pick_choice(App& a, const InstrumentFileChoice& choice) {
  InstrumentPick& pick = *a.files.instrument_pick;
  end_pick_preview(pick);
  std::optional<std::string> refused;
  if (choice.kind == InstrumentFileChoice::Kind::One) {
    if (choice.index >= pick.instruments.size()) return;
    refused = lib::put_instruments(pick.target, {pick.instruments[choice.index]}, "Load instrument");
  } else {
    refused = lib::put_instruments(pick.target, pick.instruments, "Load instruments");
  }
  if (refused) pick.error = std::move(refused);
  else a.files.instrument_pick.reset();
}

}  // namespace

void instrument_pick_open(App& a, std::string file_name, std::vector<InstrData> instruments, uint8_t target) {
  close_pick(a);
  InstrumentPick pick;
  pick.file_name = std::move(file_name);
  pick.instruments = std::move(instruments);
  pick.target = target;
  a.files.instrument_pick = std::move(pick);
}

bool instrument_pick_escape(App& a, bool escape) {
  if (!escape || !a.files.instrument_pick) return false;
  close_pick(a);
  return true;
}

void instrument_pick_take_click(App& a) {
  if (!a.files.instrument_pick || !a.files.instrument_pick->area) return;
  ImGuiIO& io = ImGui::GetIO();
  const std::array<float, 4>& r = *a.files.instrument_pick->area;
  const ImVec2 m = io.MousePos;
  if (m.x >= r[0] && m.y >= r[1] && m.x < r[2] && m.y < r[3]) return;
  bool taken = false;
  for (const int b : {ImGuiMouseButton_Left, ImGuiMouseButton_Right})
    if (io.MouseClicked[b]) {
      io.MouseClicked[b] = false;
      io.MouseDown[b] = false;
      taken = true;
    }
  if (taken) close_pick(a);
}

void instrument_pick_frame(App& a, const deckwork::Theme& theme) {
  if (!a.files.instrument_pick) return;
  InstrumentPick& pick = *a.files.instrument_pick;
  InstrumentFilePopupInputs in;
  in.file_name = pick.file_name;
  in.target = pick.target;
  in.error = pick.error;
  in.theme = &theme;
  for (const InstrData& d : pick.instruments) in.names.push_back(d.name);
  lib::with_song_before_audition([&](const Song* s) {
    if (s && pick.target < s->names.size()) in.target_name = s->names[pick.target];
    in.refusals.clear();
    for (const InstrData& d : pick.instruments) {
      std::optional<std::string> why;
      if (s) {
        auto fit = s->check_instrument_fit(pick.target, d);
        if (!fit) why = fit.error();
      }
      in.refusals.push_back(std::move(why));
    }
    return 0;
  });

  // The usable area's centre less (160, 200), kept inside it.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 lo = vp->WorkPos, hi(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);
  ImVec2 at(lo.x + vp->WorkSize.x / 2 - 160, lo.y + vp->WorkSize.y / 2 - 200);
  at.x = std::max(std::min(at.x, hi.x - 320), lo.x + 4);
  at.y = std::max(std::min(at.y, hi.y - 220), lo.y + 4);
  ImGui::SetNextWindowPos(at);
  if (std::exchange(pick.opened, false)) ImGui::SetNextWindowFocus();
  bool outside = false;
  bool chose = false;
  if (ImGui::Begin("instr_pick", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoMove)) {
    chose = instrument_file_popup(in);
    const ImVec2 min = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    pick.area = std::array<float, 4>{min.x, min.y, min.x + size.x, min.y + size.y};
    // A press outside on the popup's first frame, before its area was known to the frame's start.
    const ImVec2 m = ImGui::GetIO().MousePos;
    const bool inside = m.x >= min.x && m.y >= min.y && m.x < min.x + size.x && m.y < min.y + size.y;
    outside = !inside && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right));
  }
  ImGui::End();
  if (chose) {
    take_pick_choice(a, in.choice);
    return;
  }
  if (outside) {
    close_pick(a);
    return;
  }
  pick_preview_step(pick, in.hover);
}

}  // namespace app
