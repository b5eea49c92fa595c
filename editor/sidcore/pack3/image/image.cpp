/*
 * Turns a packed song into a 64 KiB memory image: the player source is assembled with the song's
 * definitions, the blob tables are laid out, and both are copied into place. build packs the song,
 * times its bend lines where that applies, and hands the result to place, which moves the blob up
 * while the player runs into it. from_packed makes a single attempt at the address given.
 * assemble_export stops after the assembly and returns symbols and assertions without an image.
 */
#include "sidcore/pack3/image/image.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "player/player_source.h"
#include "sidcore/base/dev_switch.h"
#include "sidcore/pack3/image/bendmeasure.h"
#include "sidcore/pack3/pass/pass.h"
#include "sidcore/pack3/bind/player_bind.h"

namespace pack3 {
namespace {

using morvane::fail;
using morvane::Result;

constexpr uint32_t kMemory = 65536;
// Attempts in place's loop, each $100 above the one before. One more follows the loop, so the blob
// ends at most 8 x $100 = $800 above its first address.
constexpr int kMoves = 8;

const PackLog& silent_log() {
  static const PackLog log = [](const std::string&) {};
  return log;
}

// The player source text: the PKX_FLAT file when allowed and set, else the embedded one.
Result<std::string> read_flat(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::string("PKX_FLAT ") + path + ": cannot open the file");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail(std::string("PKX_FLAT ") + path + ": cannot read the file");
  return text.str();
}

}  // namespace

const MainPass& default_main_pass() {
  static const MainPass pass = &main_pass;
  return pass;
}

std::optional<uint16_t> Symbols::get(std::string_view name) const {
  auto it = map.find(name);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// Names without a symbol are dropped, so the result can be shorter than `pairs` and must be
// matched by name, not by index. The sum wraps at 16 bits.
std::vector<std::pair<std::string, uint16_t>> Symbols::resolve_offsets(
    std::span<const std::pair<std::string, uint16_t>> pairs) const {
  std::vector<std::pair<std::string, uint16_t>> out;
  for (const auto& [name, offset] : pairs)
    if (auto v = get(name)) out.emplace_back(name, static_cast<uint16_t>(*v + offset));
  return out;
}

// The range is half open: a symbol at `low` is listed, one at `high` is not. Names that start with
// "state_" are left out even when their value lies inside.
std::vector<std::pair<uint16_t, std::string>> Symbols::state_variables(uint16_t low,
                                                                      uint16_t high) const {
  std::vector<std::pair<uint16_t, std::string>> out;
  for (const auto& [name, value] : map)
    if (value >= low && value < high && !name.starts_with("state_")) out.emplace_back(value, name);
  return out;
}

Result<asm6502::AsmOutput> assemble_player(std::string_view source,
                                           std::span<const asm6502::SymbolBinding> defs,
                                           std::span<const std::string> zero_page) {
  return asm6502::assemble(source, defs, zero_page);
}

Result<CollectedAssembly> assemble_player_collecting(std::string_view source,
                                                     std::span<const asm6502::SymbolBinding> defs,
                                                     std::span<const std::string> zero_page) {
  CollectedAssembly out;
  auto r = asm6502::assemble(source, defs, zero_page, &out.assertions);
  if (!r) return fail(r.error());
  out.output = std::move(*r);
  return out;
}

// A handler whose routine has no symbol in this assembly gets no entry. Should two rows share an
// id, the later one found stays.
std::map<uint8_t, uint16_t> command_handlers(const Symbols& symbols) {
  std::map<uint8_t, uint16_t> out;
  for (const Handler& h : handler_table())
    if (auto v = symbols.get(h.routine)) out[h.id] = *v;
  return out;
}

uint8_t calls_per_frame(const Packed& packed) {
  // the whole player's count, or the Instruments form's schedule (MULSPEED): the pass puts
  // either in ms_calls
  return packed.ms_calls == 0 ? 1 : packed.ms_calls;
}

namespace {

// One assembly of `packed`, which it takes over only when the image is made: a refusal leaves it
// as it was, for the next try (place's moves need no copy of the packed song each).
Result<PlayerImage> assemble_image(Packed& packed, uint16_t player_addr, SourceChoice source) {
  auto defs = law_defs(packed, player_addr);
  if (!defs) return fail(defs.error());
  // Owns the text of a PKX_FLAT file while `text` is only a view of it, so it has to live until
  // the assembly is done.
  std::string flat_text;
  std::string_view text = player::player3_source();
  if (source == SourceChoice::developer)
    if (const auto flat = morvane::dev_switch("PKX_FLAT")) {
      auto read = read_flat(flat->c_str());
      if (!read) return fail(read.error());
      flat_text = std::move(*read);
      text = flat_text;
    }
  auto out = assemble_player(text, *defs, player_zero_page());
  // The source's own overlap assertion is given the blob_overlap kind, because place retries on
  // that kind alone. Other refusals go back unchanged.
  if (!out && out.error().kind() == morvane::RefusalKind::assertion &&
      out.error().detail() == kBlobAssertion)  // the source's own check of code_end
    return fail(morvane::Refusal(out.error(), morvane::RefusalKind::blob_overlap));
  if (!out) return fail(out.error());
  PlayerImage img;
  // (the names moved in: the assembler's list is not read again)
  for (auto& [name, value] : out->symbols) img.symbols.map.insert_or_assign(std::move(name), value);
  auto code_end = img.symbols.get("code_end");
  if (!code_end) return fail("player3.flat.s produced no `code_end`");
  // An equal address passes: code_end may be the blob's first byte. The refusal has the same kind
  // as the assertion above, so place treats both alike.
  if (*code_end > packed.blob_addr)
    return fail(morvane::RefusalKind::blob_overlap,
                "the player runs into the blob: code_end=" + hex4(*code_end) +
                    " BLOB_ADDR=" + hex4(packed.blob_addr));
  auto bplop = img.symbols.get("play.bplop"), ndlp = img.symbols.get("play.ndlp");
  if (bplop && ndlp) {
    // A 6502 branch takes two bytes and reaches at most 127 bytes past them, which makes 129 from
    // its own address. From $1000 the furthest target is $1081.
    uint16_t reach = static_cast<uint16_t>(*bplop + 129);
    if (*ndlp > reach)
      return fail("play.ndlp is " + std::to_string(*ndlp - reach) +
                  " bytes past play.bplop's reach");
  }
  // The layout takes the routine addresses of this very assembly, so it can only follow it and is
  // made anew for each blob address tried.
  std::map<uint8_t, uint16_t> handlers = command_handlers(img.symbols);
  auto sections = blob_layout(packed, &handlers);
  if (!sections) return fail(sections.error());
  uint64_t length = 0;
  // The length is the furthest end of a table, not the sum of their sizes, so the order of the
  // tables does not matter and gaps between them stay 0 in the blob.
  for (const BlobTable& t : *sections) length = std::max<uint64_t>(length, t.offset + t.bytes.size());
  // Added in 64 bits so that the sum cannot wrap. A blob at $ff00 may hold 256 bytes, ending
  // exactly at 65536; 257 are refused.
  if (uint64_t{packed.blob_addr} + length > kMemory)
    return fail("the blob runs past $ffff: " + std::to_string(length) + " bytes at " +
                hex4(packed.blob_addr));
  img.blob.assign(static_cast<size_t>(length), 0);
  for (const BlobTable& t : *sections)
    std::copy(t.bytes.begin(), t.bytes.end(), img.blob.begin() + t.offset);
  img.memory.assign(kMemory, 0);
  const std::vector<uint8_t>& bytes = out->bytes;
  if (bytes.size() > 2) {
    // The output starts with its load address, low byte first: $00 $08 means $0800, and the byte
    // at index 2 lands there. Addresses past $ffff wrap to the start of memory.
    uint32_t load = static_cast<uint32_t>(bytes[0] | bytes[1] << 8);
    for (size_t i = 2; i < bytes.size(); ++i) img.memory[(load + i - 2) & 0xFFFF] = bytes[i];
  }
  // The bound checked above keeps this copy inside the 64 KiB.
  std::copy(img.blob.begin(), img.blob.end(), img.memory.begin() + packed.blob_addr);
  img.zp_range = out->zero_page_range;
  // Under SEQ_ABS the player may address no zero page at all; it still takes the pointer pair
  // it was given (ZP: $fc unless bound), which the export states as the player's.
  if (!img.zp_range && packed.seq_abs) {
    const uint16_t zp = packed.zero_page.value_or(0xFC);
    img.zp_range = std::pair<uint16_t, uint16_t>{zp, zp};
  }
  img.player_addr = player_addr;
  img.blob_addr = packed.blob_addr;
  img.code_end = *code_end;
  for (const BlobTable& t : *sections) {
    img.sections.emplace_back(t.name, t.offset);
    // A frequency table counts as trimmed when it starts past the first note or holds fewer bytes
    // than the packed song's table. A generated table is not judged this way.
    if (!packed.freq_gen && (t.name == "freq_lo" || t.name == "freq_hi"))
      img.freq_trimmed |= t.first != 0 || t.bytes.size() < packed.freq_lo.size();
    img.freq_trimmed |= t.name == "fseed_lo";  // FREQ_SEED: init builds the window alone
  }
  // Streams the host index refuses do not refuse the image; the reason is kept beside it instead.
  if (auto index = hostidx::build(packed)) img.host_index = std::move(*index);
  else img.host_index_error = index.error();
  // The move comes after the last refusal and the last read of `packed`. Any earlier, a failed
  // attempt would leave place with an emptied song to retry.
  img.packed = std::move(packed);
  return img;
}

}  // namespace

Result<PlayerImage> PlayerImage::from_packed(Packed packed, uint16_t player_addr,
                                             SourceChoice source) {
  return assemble_image(packed, player_addr, source);
}

bool PlayerImage::builds_freq_table() const noexcept {
  return packed.freq_gen || std::any_of(sections.begin(), sections.end(),
                                        [](const auto& s) { return s.first == "fseed_lo"; });
}

// Only an overlap is worth another address, so success or any other refusal returns at once. Each
// retry assembles from scratch, since the definitions depend on the packed song's blob address.
Result<PlayerImage> PlayerImage::place(Packed packed, uint16_t player_addr, SourceChoice source) {
  for (int count = 0; count < kMoves; ++count) {
    auto img = assemble_image(packed, player_addr, source);
    if (img || img.error().kind() != morvane::RefusalKind::blob_overlap) return img;
    // Held at $ffff because the 16-bit sum would wrap: $ff80 + $100 would become $0080, below the
    // player.
    packed.blob_addr = packed.blob_addr >= 0xFF00 ? uint16_t{0xFFFF}
                                                  : static_cast<uint16_t>(packed.blob_addr + 0x100);
  }
  // The last attempt's refusal, overlap included, goes to the caller as it is.
  return from_packed(std::move(packed), player_addr, source);
}

Result<PlayerImage> PlayerImage::build(const Song& song, const PackOptions& options,
                                       uint16_t player_addr, CapacitySlot* report,
                                       const MainPass& main, SourceChoice source,
                                       const FrameTrace& trace) {
  PackOptions copy = options;
  auto packed = pack(song, copy, silent_log(), report, main);
  if (!packed) return fail(packed.error());
  // Options that already hold timings, or that ask for a probe, are packed once. The probe
  // condition also keeps a probe build from starting a measurement of its own.
  if (trace && copy.measure_lines && !copy.probe && !copy.line_timings &&
      !packed->bend_extras.empty()) {
    auto measured = measure_bend_lines(song, copy, player_addr, report, main, trace);
    if (!measured) return fail(measured.error());
    // An empty result keeps the first packing, and `report` then still holds what that packing put
    // there.
    if (*measured) packed = std::move((*measured)->second);
  }
  return place(std::move(*packed), player_addr, source);
}

// The capacity report goes into a local slot and is dropped, for callers that want only the image.
Result<PlayerImage> PlayerImage::build_quiet(const Song& song, const PackOptions& options,
                                             uint16_t player_addr, const MainPass& main,
                                             SourceChoice source, const FrameTrace& trace) {
  CapacitySlot report;
  return build(song, options, player_addr, &report, main, source, trace);
}

// Uses the embedded source whatever PKX_FLAT says, and makes one assembly at the packed blob
// address without moving it. Bend lines are not measured here, so measured timings take part only
// when the options already hold them.
Result<PlayerImage::ExportAssembly> PlayerImage::assemble_export(const Song& song,
                                                                 const PackOptions& options,
                                                                 uint16_t player_addr,
                                                                 const MainPass& main) {
  PackOptions copy = options;
  CapacitySlot report;
  auto packed = pack(song, copy, silent_log(), &report, main);
  if (!packed) return fail(packed.error());
  auto defs = law_defs(*packed, player_addr);
  if (!defs) return fail(defs.error());
  auto out = assemble_player_collecting(player::player3_source(), *defs, player_zero_page());
  if (!out) return fail(out.error());
  return ExportAssembly{std::move(out->output.symbols), std::move(out->assertions)};
}

}  // namespace pack3
