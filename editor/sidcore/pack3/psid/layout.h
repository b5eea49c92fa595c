// Where an exported player, its blob and its working memory lie in C64 memory: the preview's own
// layout, the developer's PKX_COMPACT form and the compact layout with its command and blob pads
// and the placement search, each checked by running the player.
//
// Thread contract: runs on its caller's thread on the caller's song (read only); reads the
// developer variables PKX_STATE, PKX_COMPACT and PKX_BLOB_PAD on every call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/image/bend_trace.h"
#include "sidcore/pack3/image/image.h"

namespace pack3::export_ {

// The whole song's 64 KB player memory once a live player on `image` has been restarted and
// sought to `tick`: the export reads the state in force at its start point from it. The packer
// cannot run the live player itself, so the caller hands it in; none carries nothing of it.
using SeekMemory =
    std::function<morvane::Result<Bytes>(const PlayerImage& image, uint32_t tick)>;

struct LayoutOptions {
  std::optional<uint16_t> base;  // none: $0800
  uint16_t search = 0;           // placement-search budget in bytes; counts only when compact
  std::optional<uint8_t> zp;     // none: the player's own $fc
  bool compact = false;
  // The probe image's frame trace, for measuring bend lines; none: the bend packer's own lengths.
  FrameTrace trace = {};
  // The live player sought to the locator start point, for the state the cut song starts with.
  SeekMemory seek = {};
  // The compact export may play wave-start and filter-start variants as their base records
  // (PackOptions).
  bool wave_starts = true;
  bool filter_starts = true;
};

struct ExportLayout {
  Bytes data;  // load address (low first), then memory from the load address to the blob's end
  PlayerImage image;
  uint16_t init = 0;
  uint16_t play = 0;
  uint8_t calls_per_frame = 1;
};

// Memory the player claims that the file does not hold; end exclusive.
struct WorkRegion {
  std::string name;
  uint32_t start = 0;
  uint32_t end = 0;
  bool operator==(const WorkRegion&) const = default;
};

// A page assertion the command pad can cure: its message in the player's source, the symbols
// that must share one page (none: the pad steps a byte at a time) and the amount taken off the
// last one.
struct PageRule {
  const char* text;
  std::vector<const char*> symbols;
  uint16_t minus;
};
const std::vector<PageRule>& page_rules();
// The player's assertions that refuse a placement of the sequences under SEQ_ABS: the search
// retries such a placement and, where none is kept, packs without SEQ_ABS.
const std::vector<const char*>& seq_abs_assertions();

struct RunCost {
  uint32_t peak = 0;
  double mean = 0;
};

// The placement search never spends more than this many bytes, whatever the song asks for.
inline constexpr uint16_t kSearchCap = 64;

morvane::Result<ExportLayout> compact_layout(const Song& song, const LayoutOptions& options,
                                             const MainPass& main = default_main_pass());
// The song the export plays: none (the song as it is) or the song cut to its locator range;
// the options receive the range's start state. With `seek`, a start point past tick 0 also
// carries the filter routing the whole song's player had reached there (an FRT command).
morvane::Result<std::optional<Song>> export_song(const Song& song, PackOptions& options,
                                                 const SeekMemory& seek = {});
morvane::Result<PlayerImage> place_blob(const Song& song, PackOptions& options, uint16_t base,
                                        const PlayerImage& image, uint16_t pad,
                                        const MainPass& main = default_main_pass());
morvane::Result<std::vector<WorkRegion>> work_regions(const PlayerImage& image);
morvane::Result<uint16_t> lowest_address(const ExportLayout& layout);
morvane::Result<RunCost> run_check(const PlayerImage& image, uint32_t frames, uint8_t calls);

// The developer variable PKX_STATE read as an address ("$", "0x" prefixes dropped), or its reason.
morvane::Result<uint16_t> read_state_addr(std::string_view text);

}  // namespace pack3::export_
