#include "sidcore/pack3/psid/layout.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "sidcore/base/dev_switch.h"
#include "sidcore/m6502/cpu6502.h"
#include "sidcore/pack3/bind/blob_share.h"
#include "sidcore/pack3/bind/freq_reach.h"
#include "sidcore/song/song_export.h"

namespace pack3::export_ {
namespace {

using morvane::fail;
using morvane::Result;

using morvane::Refusal;
using morvane::RefusalKind;

// The page rule whose assertion refused the image; none where it was no page assertion.
const PageRule* page_rule_of(const Refusal& refusal) {
  if (refusal.kind() != RefusalKind::assertion) return nullptr;
  for (const PageRule& r : page_rules())
    if (refusal.detail() == r.text) return &r;
  return nullptr;
}

// A placement SEQ_ABS's fetch cannot take: one of its assertions, or no placement searched.
bool seq_abs_refusal(const Refusal& refusal) {
  if (refusal.kind() == RefusalKind::seq_abs) return true;
  if (refusal.kind() != RefusalKind::assertion) return false;
  for (const char* text : seq_abs_assertions())
    if (refusal.detail() == text) return true;
  return false;
}

// A pinned blob under which the code came out longer than at the blob's first address: there
// the sequences (or a table the code's forms read) fall across another page. Another pad may not.
constexpr const char* kMovedUnderItself = "pinned";
bool moved_under_itself(const Refusal& refusal) {
  return refusal.kind() == RefusalKind::blob_overlap && refusal.detail() == kMovedUnderItself;
}

// A placement that puts the region named `name` past the I/O page.
Refusal past_io_page(const std::string& sentence, const std::string& name) {
  return Refusal(sentence, RefusalKind::past_io_page, name);
}

Result<uint16_t> symbol(const PlayerImage& img, const char* name) {
  auto v = img.symbols.get(name);
  if (!v) return fail(std::string("player3 has no `") + name + "`");
  return *v;
}

// PKX_BLOB_PAD as a decimal unsigned 16-bit number; unset or unreadable is 0.
uint16_t blob_pad_from_env() {
  const auto v = morvane::dev_switch("PKX_BLOB_PAD");
  if (!v) return 0;
  std::string_view s = *v;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  uint32_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<uint32_t>(c - '0');
    if (n > 0xFFFF) return 0;
  }
  return static_cast<uint16_t>(n);
}

struct Try {
  double mean = 0;
  uint32_t peak = 0;
  uint32_t spent = 0;
  uint16_t cmd_pad = 0, blob_pad = 0;
};

// The lower peak first; then the fewer bytes, so that a placement spends bytes only to lower
// the peak; then the lower mean.
bool ranks_before(const Try& a, const Try& b) {
  if (a.peak != b.peak) return a.peak < b.peak;
  if (a.spent != b.spent) return a.spent < b.spent;
  if (a.mean != b.mean) return a.mean < b.mean;
  return a.cmd_pad < b.cmd_pad;
}

}  // namespace

const std::vector<PageRule>& page_rules() {
  static const std::vector<PageRule> rules = {
      {"effect entries cross a page", {"fx_none", "fx_1", "fx_2", "fx_3", "fx_4", "fx_5", "fx_6", "fx_7"}, 0},
      // (FX_NONE_FREE: fx_none's page is free, the vibrato's entries keep one)
      {"the vibrato's entries cross a page", {"fx_1", "fx_7", "fx_4"}, 0},
      {"fx_late crosses fx_none's page", {"fx_none", "fx_late"}, 0},
      {"CMD_VSKIP's effect entries cross fx_none's page", {"fx_none", "fx_8", "fx_9"}, 0},
      // (cured by stepping the pad a byte at a time)
      {"fx_bend crosses fx_none's page", {}, 0},
      {"the pitch bend's entries cross fx_none's page", {}, 0},
  };
  return rules;
}

const std::vector<const char*>& seq_abs_assertions() {
  static const std::vector<const char*> texts = {
      "SEQ_ABS: the sequences lie in more than one page",
  };
  return texts;
}

Result<uint16_t> read_state_addr(std::string_view s) {
  while (!s.empty() && s[0] == '$') s.remove_prefix(1);
  while (s.starts_with("0x")) s.remove_prefix(2);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return fail("PKX_STATE: cannot parse integer from empty string");
  uint32_t v = 0;
  bool big = false;
  for (char c : s) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return fail("PKX_STATE: invalid digit found in string");
    if (!big) v = v * 16 + static_cast<uint32_t>(d);
    big |= v > 0xFFFF;
  }
  if (big) return fail("PKX_STATE: number too large to fit in target type");
  return static_cast<uint16_t>(v);
}

Result<std::optional<Song>> export_song(const Song& song, PackOptions& options,
                                        const SeekMemory& seek) {
  auto cut = song.loop_range_song();
  if (!cut) return std::optional<Song>{};
  options.range = std::make_pair(cut->loop_tick, cut->end_tick);
  for (const StateCommand& c : cut->state.commands)
    options.extra_commands.push_back({c.voice, c.kind, c.p1, c.p2});
  options.phase = cut->state.since_swing;
  // The routing instruments set lives only in the player: read it where the whole song's player
  // stands at the start point, and carry it in as an FRT command.
  if (song.loop_a != 0 && seek) {
    auto whole = PlayerImage::build_quiet(song, PackOptions::for_song(song), 0x0800);
    if (!whole) return fail(whole.error());
    if (whole->packed.axes.INS_ROUTE) {
      auto mem = seek(*whole, song.loop_a);
      if (!mem) return fail(mem.error());
      const auto rout = whole->symbols.get("flt_rout");
      const auto fctl = whole->symbols.get("play.fctl");
      if (rout && fctl && mem->size() == 65536) {
        const uint8_t r = (*mem)[*rout];
        if (r == (*mem)[static_cast<uint16_t>(*fctl + 1)])
          options.extra_commands.push_back({0, CMD_FRT, r, 0});
      }
    }
  }
  return std::optional<Song>(std::move(cut->song));
}

namespace {

// One packing of the song for the placement search (see compact_image).
class PackedOnce {
 public:
  PackedOnce(const Song& song, const MainPass& main) : song_(song), main_(main) {}

  // The image for `o`. Every call gives options that differ only in the placement fields:
  // the command pad, the blob's address and pin, and the state's address.
  Result<PlayerImage> image(const PackOptions& o, uint16_t base) {
    if (!packed_) {
      PackOptions copy = o;
      CapacitySlot report;
      static const PackLog quiet = [](const std::string&) {};
      packed_ = pack(song_, copy, quiet, &report, main_);
      if (*packed_) memo_freq_reach(**packed_);
    }
    if (!*packed_) return fail(packed_->error());
    Packed p = **packed_;
    p.cmd_pad = o.cmd_pad;
    p.tg_late = o.tg_late;
    p.blob_addr = o.blob_addr;
    p.blob_pinned = o.blob_pinned;
    p.state_addr = o.state_addr;
    auto img = PlayerImage::place(std::move(p), base, SourceChoice::embedded);
    // (the image's packing goes on without the memo: whoever changes it walks it anew)
    if (img) img->packed.memo = {};
    return img;
  }

 private:
  const Song& song_;
  const MainPass& main_;
  std::optional<Result<Packed>> packed_;
};

Result<PlayerImage> pin_blob(PackedOnce* once, const Song& song, PackOptions& options,
                             uint16_t base, const PlayerImage& image, uint16_t pad,
                             const MainPass& main) {
  // Where the code comes out longer under the pinned blob (its sequences then fall across a
  // page, and the code reads their page from a table), the blob is pinned again past that code:
  // once more at most, the longer code being the one the sequences in two pages want.
  uint16_t code_end = image.code_end;
  Result<PlayerImage> built = fail("unplaced");
  uint16_t asked = 0;
  for (int round = 0; round < 2; ++round) {
    asked = static_cast<uint16_t>(code_end + pad);
    options.blob_pinned = true;
    options.blob_addr = asked;
    built = once ? once->image(options, base)
                 : PlayerImage::build_quiet(song, options, base, main, SourceChoice::embedded);
    if (!built) return fail(built.error());
    if (built->code_end <= code_end) break;
    code_end = built->code_end;
  }
  // (code that comes out shorter under the pinned blob, its tables then in one page, leaves a
  // few bytes free before the blob: the image stands as it is)
  if (built->code_end > code_end || built->blob_addr != asked)
    return fail(Refusal("the compact layout moved under itself: code_end " + hex4(code_end) + " -> " +
                            hex4(built->code_end) + ", blob " + hex4(asked) + " -> " + hex4(built->blob_addr),
                        RefusalKind::blob_overlap, kMovedUnderItself));
  uint32_t n = static_cast<uint32_t>(built->packed.swing_tabs.size());
  uint32_t start = built->blob_addr;
  if (crosses_page(start, n))
    return fail("swing tables cross a page: " + hex4(start) + ".." + hex4(start + n));
  return built;
}

}  // namespace

Result<PlayerImage> place_blob(const Song& song, PackOptions& options, uint16_t base,
                               const PlayerImage& image, uint16_t pad, const MainPass& main) {
  return pin_blob(nullptr, song, options, base, image, pad, main);
}

Result<std::vector<WorkRegion>> work_regions(const PlayerImage& image) {
  auto begin = symbol(image, "state_begin");
  if (!begin) return fail(begin.error());
  auto end = symbol(image, "state_end");
  if (!end) return fail(end.error());
  std::vector<WorkRegion> out = {{"state", *begin, *end}};
  // (FREQ_SEED: the compact image's init builds its window there, the blob holding its seed)
  if (image.builds_freq_table()) {
    auto lo = symbol(image, "freq_lo");
    if (!lo) return fail(lo.error());
    out.push_back({"frequency table", *lo, uint32_t{*lo} + 256});
  }
  return out;
}

Result<uint16_t> lowest_address(const ExportLayout& layout) {
  auto regions = work_regions(layout.image);
  if (!regions) return fail(regions.error());
  uint32_t low = layout.image.player_addr;
  for (const WorkRegion& r : *regions) low = std::min(low, r.start);
  return static_cast<uint16_t>(low);
}

Result<RunCost> run_check(const PlayerImage& image, uint32_t frames, uint8_t calls) {
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(image.memory.begin(), image.memory.end(), mem->ram.begin());
  cpu6502::Cpu6502 cpu;
  auto init = symbol(image, "init");
  if (!init) return fail(init.error());
  auto play = symbol(image, "play");
  if (!play) return fail(play.error());
  if (auto ok = cpu.run_call(*mem, *init); !ok) return fail(ok.error());
  RunCost cost;
  uint64_t sum = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    uint64_t before = cpu.cycles;
    for (uint8_t c = 0; c < calls; ++c) {
      if (auto ok = cpu.run_call(*mem, *play); !ok) return fail(ok.error());
      mem->log.clear();
    }
    uint32_t used = static_cast<uint32_t>(cpu.cycles - before);
    cost.peak = std::max(cost.peak, used);
    sum += used;
  }
  cost.mean = frames ? static_cast<double>(sum) / frames : 0.0;
  return cost;
}

// The compact layout's image for the options: the first command pad that keeps the page rules,
// the blob after the code at the fewest bytes that keep the swing tables in one page or, with a
// search budget, the placement that runs cheapest, and the state after the blob.
static Result<PlayerImage> compact_image(const Song& song, PackOptions& opts, uint16_t base,
                                         const LayoutOptions& lo, const MainPass& main) {
  // The placements tried differ only in the command pad, the blob's and the state's addresses,
  // which the packer copies into its result and only the assembly reads: the song is packed
  // once, and each placement assembles a copy of that packing with its own addresses.
  PackedOnce once(song, main);
  auto build = [&](const PackOptions& o) { return once.image(o, base); };
  // a placement whose sequences cross a page under SEQ_ABS: refused by the player's assertion
  auto abs_refused = [&](const Refusal& why) { return opts.seq_abs && seq_abs_refusal(why); };
  // (or one under which the code comes out longer: the next pad is tried as well)
  auto pad_refused = [&](const Refusal& why) { return abs_refused(why) || moved_under_itself(why); };
  // First fit of the command pad, the page rules read from one assembly at pad 0.
  auto first_fit = [&](PackOptions& o) -> Result<std::pair<PlayerImage, uint32_t>> {
    std::optional<std::vector<std::pair<std::string, uint16_t>>> rule_symbols;
    std::optional<PlayerImage> fit;
    uint32_t j = 0;
    while (j <= 255) {
      o.cmd_pad = static_cast<uint16_t>(j);
      auto img = build(o);
      if (img) {
        fit = std::move(*img);
        break;
      }
      const PageRule* rule = page_rule_of(img.error());
      if (!rule) return fail(img.error());
      if (!rule_symbols) {
        PackOptions at_zero = o;
        at_zero.cmd_pad = 0;
        auto assembled = PlayerImage::assemble_export(song, at_zero, base, main);
        if (!assembled) return fail(assembled.error());
        rule_symbols = std::move(assembled->symbols);
      }
      std::vector<uint32_t> addrs;
      for (size_t i = 0; i < rule->symbols.size(); ++i)
        for (const auto& [name, value] : *rule_symbols)
          if (name == rule->symbols[i]) {
            bool last = i + 1 == rule->symbols.size();
            addrs.push_back(last ? static_cast<uint16_t>(value - rule->minus) : value);
          }
      uint32_t next = j + 1;
      if (!addrs.empty()) {
        uint32_t low = *std::min_element(addrs.begin(), addrs.end());
        uint32_t high = *std::max_element(addrs.begin(), addrs.end());
        for (uint32_t a = j + 1; a <= 255; ++a)
          if (((low + a) ^ (high + a)) < 256) {
            next = a;
            break;
          }
      }
      j = next;
    }
    if (!fit) return fail("no CMD_PAD under 256 keeps the effect entries inside one page");
    return std::pair{std::move(*fit), j};
  };
  auto fitted = first_fit(opts);
  if (!fitted) return fail(fitted.error());
  // A command pad is bytes the file carries for nothing: with the tie and glide handler moved
  // past the command routines (TG_LATE) the effect entries stand lower, and may need less pad
  // or none. The form is kept where its code ends lower; it writes what the other does.
  if (fitted->second > 0) {
    PackOptions late = opts;
    late.tg_late = true;
    if (auto other = first_fit(late); other && other->first.code_end < fitted->first.code_end) {
      opts = late;
      fitted = std::move(other);
    }
  }
  std::optional<PlayerImage> fit = std::move(fitted->first);
  const uint32_t j = fitted->second;
  uint32_t n = static_cast<uint32_t>(fit->packed.swing_tabs.size());
  uint16_t k = 0;
  while (k < 255 && crosses_page(uint32_t{fit->code_end} + k, n)) ++k;
  uint16_t take_pad = static_cast<uint16_t>(j);
  uint16_t take_blob = k;
  PlayerImage taken = *fit;
  const uint16_t budget = std::min(lo.search, kSearchCap);
  std::optional<PlayerImage> chosen;  // the search's pick, already built
  if (budget > 0) {
    // The search tries the blob at the first fit and at the next budget / 4 bytes above it (at
    // least one), the command pad kept at its first fit: one assembly for every four bytes of
    // budget, where each pair of pads cost one before. The blob's address is what the tables'
    // page crossings turn on, and the bytes nearest the first fit are the ones an export keeps
    // smallest with. Each placement runs 3,000 frames; the lowest peak wins, then the fewest
    // bytes, then the lowest mean.
    const uint32_t blob0 = uint32_t{fit->code_end} + k;
    const uint8_t calls = calls_per_frame(fit->packed);
    const uint32_t tries_wanted = 1u + std::max<uint32_t>(1, budget / 4u);
    std::vector<std::pair<Try, PlayerImage>> finals;
    opts.cmd_pad = static_cast<uint16_t>(j);
    uint32_t tried = 0;
    for (uint32_t d = k; d <= uint32_t{k} + budget && tried < tries_wanted; ++d) {
      if (crosses_page(uint32_t{fit->code_end} + d, n)) continue;
      ++tried;
      PackOptions o = opts;
      auto placed = pin_blob(&once, song, o, base, *fit, static_cast<uint16_t>(d), main);
      // (a placement under which the effect entries cross a page is not one to pick)
      if (!placed && (pad_refused(placed.error()) || page_rule_of(placed.error()))) continue;
      if (!placed) return fail(placed.error());
      auto cost = run_check(*placed, 3000, calls);
      if (!cost) return fail(cost.error());
      const uint32_t at = uint32_t{fit->code_end} + d;
      finals.push_back({{cost->mean, cost->peak, at - blob0, static_cast<uint16_t>(j),
                         static_cast<uint16_t>(d)},
                        std::move(*placed)});
    }
    // (the first fit's own placement may be refused under SEQ_ABS: then it is not among them;
    // where every one searched was refused otherwise, the blob moves on from the first fit below)
    if (finals.empty() && opts.seq_abs)
      return fail(RefusalKind::seq_abs, "SEQ_ABS: no placement searched keeps the sequences in one page");
    if (!finals.empty()) {
      std::stable_sort(finals.begin(), finals.end(),
                       [](const auto& x, const auto& y) { return ranks_before(x.first, y.first); });
      take_pad = finals.front().first.cmd_pad;
      take_blob = finals.front().first.blob_pad;
      chosen = std::move(finals.front().second);
    }
  }
  opts.cmd_pad = take_pad;
  Result<PlayerImage> placed = chosen ? Result<PlayerImage>(std::move(*chosen))
                                      : pin_blob(&once, song, opts, base, taken, take_blob, main);
  // Under SEQ_ABS a few bytes of pad may move the sequences into one page: no more than the
  // pointer set-up SEQ_ABS leaves out of fetch, so the export stays no longer than without it.
  // So may they where the code came out longer under the pinned blob. Where the code's forms
  // that read the blob's tables changed with its address and moved the effect entries across a
  // page, the blob moves on (up to a page) until they keep theirs.
  const uint16_t pad_from = take_blob;
  const auto moves_on = [&](const Refusal& why, uint16_t d) {
    return (pad_refused(why) && d <= pad_from + 8) || (page_rule_of(why) && d <= pad_from + 255);
  };
  for (uint16_t d = static_cast<uint16_t>(pad_from + 1); !placed && moves_on(placed.error(), d); ++d) {
    if (crosses_page(uint32_t{taken.code_end} + d, n)) continue;
    auto padded = pin_blob(&once, song, opts, base, taken, d, main);
    if (padded) take_blob = d;
    placed = std::move(padded);
  }
  if (!placed) return fail(placed.error());
  auto end = symbol(*placed, "state_end");
  if (!end) return fail(end.error());
  auto begin = symbol(*placed, "state_begin");
  if (!begin) return fail(begin.error());
  uint32_t len = static_cast<uint16_t>(*end - *begin);
  uint32_t s = uint32_t{placed->blob_addr} + static_cast<uint32_t>(placed->blob.size());
  if (calls_per_frame(placed->packed) >= 2) s += 13;
  if (len > 0 && len <= 256 && crosses_page(s, len)) s = (s + 255) & ~uint32_t{255};
  if (s + len > 0xD000)
    return fail(past_io_page(
        "the compact layout puts the state at " + hex4(s) + ", past the I/O page at $d000", "state"));
  opts.state_addr = static_cast<uint16_t>(s);
  auto final_image = pin_blob(&once, song, opts, base, taken, take_blob, main);
  if (!final_image) return fail(final_image.error());
  // (FREQ_SEED's table stands at the page after the state)
  auto regions = work_regions(*final_image);
  if (!regions) return fail(regions.error());
  for (const WorkRegion& r : *regions)
    if (r.end > 0xD000)
      return fail(past_io_page(
          "the compact layout puts the " + r.name + " at " + hex4(r.start) + ", past the I/O page at $d000",
          r.name));
  return final_image;
}

Result<ExportLayout> compact_layout(const Song& song_in, const LayoutOptions& lo,
                                    const MainPass& main) {
  const uint16_t base = lo.base.value_or(0x0800);
  if (lo.zp && *lo.zp < 2)
    return fail("zero page " + hex2(*lo.zp) +
                ": $00/$01 is the 6510's I/O port, which the player's pointer would overwrite -- "
                "use $02-$fe");
  // The pointer's second byte at $ff+1 wraps to $00, the I/O port, just the same.
  if (lo.zp && *lo.zp == 0xFF)
    return fail("zero page $ff: the pointer's second byte wraps to $00, the 6510's I/O port -- "
                "use $02-$fe");
  PackOptions opts = PackOptions::for_song(song_in);
  auto cut = export_song(song_in, opts, lo.seek);
  if (!cut) return fail(cut.error());
  const Song& song = *cut ? **cut : song_in;
  opts.zero_page = lo.zp;
  opts.blob_addr = static_cast<uint16_t>(opts.blob_addr + base - 0x0800);
  if (const auto state = morvane::dev_switch("PKX_STATE")) {
    auto at = read_state_addr(*state);
    if (!at) return fail(at.error());
    opts.state_addr = *at;
  }
  if (auto ok = PlayerImage::prepare_export(song, opts, base, main, lo.trace); !ok) return fail(ok.error());
  auto build = [&](const PackOptions& o) {
    return PlayerImage::build_quiet(song, o, base, main, SourceChoice::embedded);
  };

  std::optional<PlayerImage> image;
  if (!lo.compact) {
    auto first = build(opts);
    if (!first) return fail(first.error());
    if (morvane::dev_switch_set("PKX_COMPACT")) {
      auto placed = place_blob(song, opts, base, *first, blob_pad_from_env(), main);
      if (!placed) return fail("PKX_COMPACT: " + placed.error());
      image = std::move(*placed);
    } else {
      image = std::move(*first);
    }
  } else {
    if (opts.freq_gen)
      return fail("the compact layout with a generated frequency table is not built: the table "
                  "wants a page of its own, and no song has asked for the pair");
    opts.pad_trim = true;
    opts.compact = true;
    // First with SEQ_ABS, the fetch that reads the sequences' page by absolute offsets: shorter
    // and cheaper, where the placement keeps the sequences in one page. Else without it.
    // A seeded frequency window wants a page after the state: where that page would pass the
    // I/O page, the blob keeps the window instead.
    auto attempt = [&](PackOptions& o) {
      auto r = compact_image(song, o, base, lo, main);
      if (!r && o.freq_seed && r.error().kind() == RefusalKind::past_io_page &&
          r.error().detail() == "frequency table") {
        o.freq_seed = false;
        r = compact_image(song, o, base, lo, main);
      }
      return r;
    };
    auto attempt_form = [&](bool wave_starts, bool filter_starts) {
      PackOptions tried = opts;
      tried.wave_starts = wave_starts;
      tried.filter_starts = filter_starts;
      tried.seq_abs = true;
      auto placed = attempt(tried);
      if (!placed && seq_abs_refusal(placed.error())) {
        tried = opts;
        tried.wave_starts = wave_starts;
        tried.filter_starts = filter_starts;
        placed = attempt(tried);
      }
      return placed;
    };
    bool waves = lo.wave_starts, filters = lo.filter_starts;
    auto placed = attempt_form(waves, filters);
    if (!placed) return fail(placed.error());
    // Start variants played as their base records save column bytes for command rows and a
    // routine; where the placed export comes out no smaller without one of the forms, it is
    // built without it.
    const auto end = [](const PlayerImage& i) { return uint32_t{i.blob_addr} + static_cast<uint32_t>(i.blob.size()); };
    if (placed->packed.wave_start_variants > 0)
      if (auto without = attempt_form(false, filters); without && end(*without) <= end(*placed)) {
        placed = std::move(without);
        waves = false;
      }
    if (placed->packed.filter_start_variants > 0)
      if (auto without = attempt_form(waves, false); without && end(*without) <= end(*placed)) placed = std::move(without);
    image = std::move(*placed);
  }

  ExportLayout out;
  auto init = symbol(*image, "init");
  if (!init) return fail(init.error());
  auto play = symbol(*image, "play");
  if (!play) return fail(play.error());
  out.init = *init;
  out.play = *play;
  out.calls_per_frame = calls_per_frame(image->packed);
  uint32_t stop = uint32_t{image->blob_addr} + static_cast<uint32_t>(image->blob.size());
  out.data = {static_cast<uint8_t>(base), static_cast<uint8_t>(base >> 8)};
  if (stop > base) out.data.insert(out.data.end(), image->memory.begin() + base, image->memory.begin() + stop);
  out.image = std::move(*image);
  uint32_t end = uint32_t{base} + static_cast<uint32_t>(out.data.size()) - 2;
  if (end > 0xD000) {
    uint32_t size = end - base;
    uint32_t fits = size <= 0xD000 ? (0xD000 - size) & ~uint32_t{0xFF} : 0;
    return fail("the image at " + hex4(base) + " ends at " + hex4(end) +
                ", past the I/O page at $d000 (" + std::to_string(size) +
                " bytes; the highest page it fits at is " + hex4(fits) + ")");
  }
  auto low = lowest_address(out);
  if (!low) return fail(low.error());
  if (*low < 0x0400) {
    std::string what = "code";
    if (auto regions = work_regions(out.image))
      for (const WorkRegion& r : *regions)
        if (r.start == *low) {
          what = r.name;
          break;
        }
    return fail("the image at " + hex4(base) + " puts its " + what + " at " + hex4(*low) +
                ", inside the zero page, the stack and the vector page ($0000-$03ff) -- the lowest "
                "base this song takes is " + hex4(uint32_t{base} - *low + 0x0400));
  }
  return out;
}

}  // namespace pack3::export_
