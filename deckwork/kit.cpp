#include "deckwork/kit.h"

#include <imgui_internal.h>

#include <algorithm>

namespace deckwork {

Kit* kit_of(ImGuiContext* ctx) { return ctx ? static_cast<Kit*>(ctx->IO.UserData) : nullptr; }

Kit& kit() {
  Kit* k = kit_of(ImGui::GetCurrentContext());
  IM_ASSERT(k && "no deckwork context is current");
  return *k;
}

float window_zoom(const Kit& k) { return k.zoom > 0.0f ? std::clamp(k.zoom, 0.25f, 4.0f) : 1.0f; }

double pulse_time(double period) { return kit().pulses_still ? period / 4 : ImGui::GetTime(); }

Ui::Ui(FontCache& fonts) : ctx_(nullptr) {
  prev_ = ImGui::GetCurrentContext();
  ctx_ = ImGui::CreateContext(fonts.atlas());
  kit_.fonts = &fonts;
  ImGuiIO& io = ctx_->IO;
  io.UserData = &kit_;
  io.IniFilename = nullptr;  // the layout is the application's, not the toolkit's
  io.LogFilename = nullptr;
  io.MouseDragThreshold = kDragThreshold;
  io.ConfigWindowsMoveFromTitleBarOnly = true;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // meshes past 64K vertices
  install_key_map(io);
  kit_.get_clipboard = [] { return std::string(); };
  kit_.set_clipboard = [](const std::string&) {};
  if (prev_) ImGui::SetCurrentContext(prev_);
}

Ui::~Ui() {
  ImGuiContext* cur = ImGui::GetCurrentContext();
  ImGui::DestroyContext(ctx_);  // makes no context current when it was current
  if (cur && cur != ctx_) ImGui::SetCurrentContext(cur);
}

ImGuiIO& Ui::io() { return ctx_->IO; }

void Ui::begin_frame(ImVec2 size, float framebuffer_scale, float dt) {
  prev_ = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ctx_->IO;
  // A frame begun within another context's frame (a further window drawn in the main window's)
  // takes that one's zoom: the program's windows zoom together.
  if (prev_ && prev_ != ctx_ && prev_->WithinFrameScope)
    if (const Kit* outer = kit_of(prev_)) kit_.zoom = outer->zoom;
  const float z = window_zoom(kit_);
  io.DisplaySize = ImVec2(size.x / z, size.y / z);
  io.DisplayFramebufferScale = ImVec2(framebuffer_scale * z, framebuffer_scale * z);
  kit_.pixels_per_point = framebuffer_scale * z;
  queue_.set_zoom(z);
  io.DeltaTime = dt > 0.0f ? dt : 1.0f / 60.0f;
  io.FontDefault = kit_.fonts->default_font(kit_.text_size);
  kit_.repaint = false;
  kit_.cursor = CursorShape::Default;
  kit_.custom_cursor = -1;
  queue_.feed(io, kit_.input, kit_.get_clipboard);
  ImGui::NewFrame();
  // The toolkit keeps a text field's edit state (caret, undo steps) after the field lets go of
  // the keyboard and takes it up again when the same field is activated, over whatever text the
  // program put in it meanwhile (a clamped number, a trimmed name, another item's text under the
  // same id): an undo step past the end of a shorter text then ends the program. A field that
  // does not hold the keyboard starts afresh when it takes it again.
  if (ctx_->InputTextState.ID != 0 && ctx_->InputTextState.ID != ctx_->ActiveId) ctx_->InputTextState.ID = 0;
  in_frame_ = true;
}

ImDrawData* Ui::end_frame() {
  ImGui::SetCurrentContext(ctx_);
  ImGui::Render();
  in_frame_ = false;
  ImDrawData* d = ImGui::GetDrawData();
  if (prev_ && prev_ != ctx_) ImGui::SetCurrentContext(prev_);
  return d;
}

}  // namespace deckwork
