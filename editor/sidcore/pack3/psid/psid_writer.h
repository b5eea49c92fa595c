// The PSID version 2 file of an export: the 124-byte header, the layout's data, the CIA timer
// stub for players called more than once a frame, the free-page range; the header texts folded
// to 32-byte fields; and the export that writes the .sid and its manifest under temporary names.
//
// Thread contract: runs on its caller's thread (the export job); shares nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sidcore/base/result.h"
#include "sidcore/pack3/psid/layout.h"

namespace pack3 {

struct PsidExport {
  Bytes file;
  export_::ExportLayout layout;
  bool own_init = false;  // the timer stub is the header's init
  uint16_t sid_init = 0;  // the header's init address
};

// The 13-byte stub that sets CIA 1 timer A for `calls` calls a frame and jumps to `init`.
Bytes timer_stub(uint8_t calls, uint16_t init);
// The free-page range (start page, pages) for a file whose memory ends at `end` (exclusive),
// or the refusal for a range SID players reject.
morvane::Result<std::pair<uint8_t, uint8_t>> free_pages(uint32_t end);
// The text in Windows-1252 with other letters folded to their base letter, cut to 31 bytes and
// padded with zeros to 32.
std::array<uint8_t, 32> fold_to_ascii(std::string_view text);

// What a blank "Released" field becomes: the year now on this computer's clock (local time), or
// the year fixed by fix_release_year. Any thread.
std::string release_year();
// Fixes the year release_year gives (tests); none goes back to the clock.
void fix_release_year(std::optional<int> year);

morvane::Result<PsidExport> write_psid(const Song& song, std::string_view title,
                                       std::string_view author, std::string_view released,
                                       const export_::LayoutOptions& options,
                                       const MainPass& main = default_main_pass());

namespace export_ {
struct SidFiles {
  Bytes sid;
  std::string manifest;
};
// The file bytes and the manifest text, from the song's export settings.
morvane::Result<SidFiles> build_sid(const Song& song, std::string_view fallback_title,
                                    const MainPass& main = default_main_pass(),
                                    const FrameTrace& trace = {}, const SeekMemory& seek = {});
// One sentence on the export's size and memory.
morvane::Result<std::string> layout_summary(const Song& song, const LayoutOptions& options,
                                            const MainPass& main = default_main_pass());
}  // namespace export_

// The trace, when given, measures the song's bend lines on the probe image, and the seek reads
// the state at a later start point (see LayoutOptions).
// Writes `path` and, when asked, `path`.json, each under NAME.tmp renamed into place; nothing is
// written when the export refuses. A manifest nobody asked for is not built, so it never blocks
// the .sid.
morvane::Result<void> export_sid_file(const Song& song, const std::string& path,
                                      std::string_view fallback_title, bool manifest,
                                      const MainPass& main = default_main_pass(),
                                      const FrameTrace& trace = {},
                                      const export_::SeekMemory& seek = {});

// Writes bytes to NAME.tmp and renames it to `path`; the system's reason on failure.
morvane::Result<void> write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace pack3
