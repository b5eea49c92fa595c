#include "import_cli.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "cmdline.h"
#include "sidcore/base/read_file.h"
#include "sidcore/base/replace_file.h"
#include "sidcore/files/json_write.h"
#include "sidcore/files/read_text.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/song/song.h"

namespace app {
namespace {

void say(std::FILE* to, const std::string& path, const std::string& what) {
  std::fprintf(to, "%s: %s\n", path.c_str(), what.c_str());
}

void print_report(const import::ImportResult& r) {
  for (const Note& n : r.lost) std::printf("  LOST: %s\n", import::display_text(n).c_str());
  for (const Note& n : r.changed) std::printf("  CHANGED: %s\n", import::display_text(n).c_str());
}

// A --subtune past the song's last: the format's own refusal of the file comes first (a song it
// cannot import at all is refused for that), else a line that counts the subtunes as the option
// does, from 0. Nothing when the subtune is one the song has.
std::optional<std::string> missing_subtune(std::span<const uint8_t> data,
                                           const import::ImportOptions& options) {
  if (options.subtune == 0) return std::nullopt;
  auto info = import::probe_file(data, 0);
  if (!info) return info.error();
  const uint64_t count = info->subtunes;
  if (options.subtune < count) return std::nullopt;
  import::ImportOptions first = options;
  first.subtune = 0;
  if (auto r = import::import_song(data, first); !r) return r.error();
  std::string s =
      "subtune " + std::to_string(options.subtune) + " requested, but --subtune counts from 0 and ";
  if (count == 0) return s + "the song has no subtune";
  if (count == 1) return s + "the song has 1 subtune: --subtune=0";
  return s + "the song has " + std::to_string(count) +
         " subtunes: --subtune=0 to --subtune=" + std::to_string(count - 1);
}

}  // namespace

int run_import(const std::vector<std::string>& args, const char* filt_stop_env) {
  const ImportArgs ia = parse_import_args(args, filt_stop_env);
  if (ia.operands.size() != 2) {
    std::fprintf(stderr, "%s\n", kImportUsage);
    return 2;
  }
  const std::string& in = ia.operands[0];
  const std::string& out = ia.operands[1];
  // The project text would replace the song it came from: refused before anything is written.
  std::error_code same_ec;
  if (std::filesystem::equivalent(in, out, same_ec)) {
    say(stderr, out, "is the song being imported; the project must go to another file");
    return 2;
  }
  const auto bytes = morvane::read_user_file(in);
  if (!bytes) {
    say(stderr, in, bytes.error());
    return 2;
  }
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  // A project is opened in the window, not imported: nothing to convert, nothing written.
  if (import::is_morvane_project(data)) {
    say(stderr, in,
        "it is already a Morvane song, there is nothing to import: start morvane and open it with File > "
        "Open");
    return 1;
  }
  const char* name = import::format_name(import::sniff_format(data));
  import::ImportOptions options;
  options.multiplier = ia.multiplier;
  options.subtune = ia.subtune;
  options.filter_stop = ia.filt_stop;
  if (auto refusal = missing_subtune(data, options)) {
    say(stderr, in, *refusal);
    return 1;
  }
  auto result = import::import_song(data, options);
  if (!result) {
    say(stderr, in, result.error());
    return 1;
  }
  std::string text;
  json::write_compact(text, result->project);
  // Opened as the editor opens a project before anything is written, then written whole under
  // a temporary name and moved into place: a converted song the editor cannot open, or a write
  // that fails, never replaces the output.
  auto opened = open_project_text(text);
  if (!opened) {
    say(stderr, in, "the converted song does not open: " + opened.error());
    return 1;
  }
  (void)Song::from_save(std::move(*opened));
  if (auto written = morvane::write_file_replacing(out, text); !written) {
    say(stderr, out, written.error().reason());
    return 2;
  }
  print_report(*result);
  std::printf("%s -> %s (%s)\n", in.c_str(), out.c_str(), name);
  return 0;
}

}  // namespace app
