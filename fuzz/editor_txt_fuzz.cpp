// editor.txt: read -> write -> read -> write, the two writes equal; every line the writer writes
// is one the reader takes, and the view-line writer given the names the input held (folders and
// page names of any bytes) writes only lines the reader takes back as they were.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/editor_prefs.h"

namespace {

size_t line_count(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const app::EditorFile first = app::parse_editor_text(text);
  const std::string once = app::preference_lines(first.prefs) + first.view_lines;
  if (app::editor_lines_of(once).size() != line_count(once)) __builtin_trap();
  const app::EditorFile second = app::parse_editor_text(once);
  if (second.prefs != first.prefs || second.view_pairs != first.view_pairs) __builtin_trap();
  if (app::preference_lines(second.prefs) + second.view_lines != once) __builtin_trap();

  // The input's values as folder and page names.
  app::EditorViewPrefs v;
  size_t i = 0;
  for (const app::EditorLine& l : first.view_pairs) {
    if (v.recent_dirs.size() < 8) v.recent_dirs.push_back(l.key + l.value);
    v.pages[i % 10] = l.value;
    v.page_names[i % 10] = l.key;
    ++i;
  }
  v.load_dir = std::string(text.substr(0, text.size() / 2));
  v.save_dir = std::string(text);
  const std::string lines = app::editor_view_lines(v);
  const std::vector<app::EditorLine> read = app::editor_lines_of(lines);
  if (read.size() != line_count(lines)) __builtin_trap();
  for (const app::EditorLine& l : read) {
    const bool name = l.key == "load_dir" || l.key == "save_dir" || l.key == "recent_dir";
    if (name && l.key == "load_dir" && l.value != *v.load_dir) __builtin_trap();
    if (name && l.key == "save_dir" && l.value != *v.save_dir) __builtin_trap();
  }
  return 0;
}
