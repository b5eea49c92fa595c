// A packed song made runnable: the player assembled for it and its blob in a 64 KB C64 memory,
// with the assembly's symbol map (`PlayerImage`). `from_packed` assembles one image, `place`
// moves the blob up a page at a time while the player runs into it, `build` packs a song first.
//
// Thread contract: every call builds on its caller's thread and shares nothing; the only
// process-wide input is the developer variable PKX_FLAT, read on every assembly that allows it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/m6502/asm6502.h"
#include "sidcore/pack3/image/bend_trace.h"
#include "sidcore/pack3/hex_text.h"
#include "sidcore/pack3/bind/hostidx.h"
#include "sidcore/pack3/pack.h"
#include "sidcore/pack3/packed.h"
#include "sidcore/publish/publish.h"
#include "sidcore/song/song.h"

namespace pack3 {

// The main pass the image build packs with: the packer's own `main_pass`. Tests that need a
// fixed packing hand in their own.
const MainPass& default_main_pass();

// Every symbol of an assembly, name to 16-bit value.
struct Symbols {
  std::map<std::string, uint16_t, std::less<>> map;

  bool empty() const { return map.empty(); }
  std::optional<uint16_t> get(std::string_view name) const;
  // One (name, value + offset) pair, wrapping past $FFFF, for each listed name the map holds.
  std::vector<std::pair<std::string, uint16_t>> resolve_offsets(
      std::span<const std::pair<std::string, uint16_t>> pairs) const;
  // (value, name) of every symbol low <= value < high not named "state_...".
  std::vector<std::pair<uint16_t, std::string>> state_variables(uint16_t low, uint16_t high) const;
};

// Which player source an assembly may take: the developer's PKX_FLAT file when it is set (read
// through morvane::dev_switch), or only ever the embedded one (what the program plays, measures
// and writes: the store's preview, the analyses, the PSID and audio exports).
enum class SourceChoice : uint8_t { developer, embedded };

// The player source's `.assert` message where its code runs into the blob.
inline constexpr const char* kBlobAssertion = "the player runs into the blob";

struct PlayerImage : lib::BuiltImage {
  std::vector<uint8_t> memory;  // 65,536 bytes
  Bytes blob;                   // as memory holds it from blob_addr on
  Packed packed;                // its blob_addr equals the image's
  Symbols symbols;
  std::optional<std::pair<uint16_t, uint16_t>> zp_range;
  uint16_t player_addr = 0x0800;
  uint16_t blob_addr = 0x1000;
  uint16_t code_end = 0;
  // Made with the image so that a player taking it over (on the audio thread) needs no
  // allocation: the blob's sections by name and offset, and the host index of the packed song
  // (or the text it was refused with).
  std::vector<std::pair<std::string, uint32_t>> sections;
  // The compact export keeps only the frequency entries the song's own notes read: a note
  // struck live on such an image could read past them, so the live player refuses live notes.
  bool freq_trimmed = false;
  // Whether the image's init builds the frequency table in RAM (freq_lo's 128 entries, then
  // freq_hi's): the whole table by the player's generator (FREQ_GEN), or the compact image's
  // window from the seed its blob holds (FREQ_SEED). Else the blob holds the table, or its window.
  bool builds_freq_table() const noexcept;
  std::optional<hostidx::HostIndex> host_index;
  std::string host_index_error;

  // Packs the song with a copy of `options`, measures its bend lines on `trace` when the
  // options ask for it and the song has any, and places it. Without a trace nothing is measured.
  static morvane::Result<PlayerImage> build(const Song& song, const PackOptions& options,
                                            uint16_t player_addr, CapacitySlot* report,
                                            const MainPass& main = default_main_pass(),
                                            SourceChoice source = SourceChoice::developer,
                                            const FrameTrace& trace = {});
  // `build` with a report slot of its own, dropped afterwards.
  static morvane::Result<PlayerImage> build_quiet(const Song& song, const PackOptions& options,
                                                  uint16_t player_addr,
                                                  const MainPass& main = default_main_pass(),
                                                  SourceChoice source = SourceChoice::developer,
                                                  const FrameTrace& trace = {});
  // Assembles at most nine times, raising the blob a page after each refusal of the blob kind
  // (the code running into the blob: the source's assertion or the image's own check).
  static morvane::Result<PlayerImage> place(Packed packed, uint16_t player_addr,
                                            SourceChoice source = SourceChoice::developer);
  // One assembly: bindings, source, checks, command handlers, blob and memory.
  static morvane::Result<PlayerImage> from_packed(Packed packed, uint16_t player_addr,
                                                  SourceChoice source = SourceChoice::developer);

  // The symbols and failed assertions of the embedded player for one packing of the song.
  struct ExportAssembly {
    std::vector<std::pair<std::string, uint16_t>> symbols;
    std::vector<std::string> assertions;
  };
  static morvane::Result<ExportAssembly> assemble_export(const Song& song,
                                                         const PackOptions& options,
                                                         uint16_t player_addr,
                                                         const MainPass& main = default_main_pass());
  // Settles the bend line measurement once for an export: fills in `line_timings` or switches
  // `measure_lines` off (also when there is no trace to measure on).
  static morvane::Result<void> prepare_export(const Song& song, PackOptions& options,
                                              uint16_t player_addr,
                                              const MainPass& main = default_main_pass(),
                                              const FrameTrace& trace = {});
};

// The two assembly drivers: both passes over the source with the bindings and zero-page names.
morvane::Result<asm6502::AsmOutput> assemble_player(std::string_view source,
                                                    std::span<const asm6502::SymbolBinding> defs,
                                                    std::span<const std::string> zero_page);
struct CollectedAssembly {
  asm6502::AsmOutput output;
  std::vector<std::string> assertions;  // failed `.assert` messages, in source order
};
morvane::Result<CollectedAssembly> assemble_player_collecting(
    std::string_view source, std::span<const asm6502::SymbolBinding> defs,
    std::span<const std::string> zero_page);

// Command code to handler routine address, for every handler the assembly defines.
std::map<uint8_t, uint16_t> command_handlers(const Symbols& symbols);

// The player calls a frame the packed song takes: the song's multispeed under the whole-player
// form (each call a full one), the schedule's calls under the Instruments form; at least 1.
uint8_t calls_per_frame(const Packed& packed);


}  // namespace pack3
