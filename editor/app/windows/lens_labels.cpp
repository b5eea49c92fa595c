// The help lens's labels: each view registers its widgets' texts while the lens is on.
#include "app/app.h"

namespace app {

void App::add_lens_label(const ImRect& rect, std::string_view text, std::optional<std::string> card) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  for (const char ch : text) {
    const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
    if (space) {
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back(' ');
    gap = false;
    out.push_back(ch);
  }
  LensLabel l;
  l.text = std::move(out);
  l.rect = rect;
  l.card = std::move(card);
  windows.lens_labels.push_back(std::move(l));
}

}  // namespace app
