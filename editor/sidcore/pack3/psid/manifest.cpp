/*
 * Turns a finished player3 export into a JSON manifest that tells a host program which memory the
 * tune occupies, how to call it, and where to read each voice's state while it plays.
 * export_manifest works out the address ranges from the layout and resolves the player's symbols,
 * then passes the order list index to build_manifest_voices, which ties each step to a clip of the
 * song. A failed lookup returns an error, and the partly built manifest is dropped. manifest_text
 * is the separate last step that turns the result into text.
 */
#include "sidcore/pack3/psid/manifest.h"

#include <algorithm>

namespace pack3 {
namespace {

using morvane::fail;
using morvane::Result;

// Both ends are inclusive, so callers holding a half-open range pass end - 1.
std::string range_text(uint32_t first, uint32_t last) {
  return address_text(first) + "-" + address_text(last);
}

const char* const kStateBelow =
    "the page below the code, not in the file: it travels with the load address and every init "
    "call clears it";
const char* const kStateAfter =
    "after the blob, not in the file: it travels with the load address and every init call "
    "clears it";

}  // namespace

// Builds lower-case hex from the low nibble up, padded to at least four digits: 0 gives $0000 and
// 0xfb gives $00fb. The do-while yields a digit even for zero. A value above 0xffff is not cut and
// gets a fifth digit.
std::string address_text(uint32_t v) {
  static const char* const h = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), h[v & 15]);
    v >>= 4;
  } while (v != 0);
  while (digits.size() < 4) digits.insert(digits.begin(), '0');
  return "$" + digits;
}

std::vector<Json> build_manifest_voices(const std::array<std::vector<hostidx::OrderEntry>, 3>& entries,
                                        const std::array<uint32_t, 3>& loop_ticks, const Song& song,
                                        const VoiceSymbols& s) {
  std::vector<Json> voices;
  for (std::size_t v = 0; v < 3; ++v) {
    // Each symbol is voice 0's address; the other voices' bytes follow at a stride of 7, so voice
    // 2 reads at symbol + 14.
    const uint32_t off = static_cast<uint32_t>(7 * v);
    // The clip a step plays in is the one that sounds at its tick: a later clip laid over an
    // earlier one hides it there.
    std::vector<VisibleSpan> spans = song.visible_spans(v);
    Json steps = Json::array();
    for (const hostidx::OrderEntry& e : entries[v]) {
      // clip and name stay null when no visible span covers the step's tick.
      Json step = {{"orderlist", e.orderlist}, {"tick", e.tick}, {"ticks", e.ticks},
                   {"clip", nullptr}, {"name", nullptr}};
      for (const VisibleSpan& span : spans) {
        // Spans are half-open: one at tick 96 with length 48 covers 96 to 143. The first test must
        // come first, as it keeps the unsigned subtraction from wrapping.
        if (e.tick < span.tick || e.tick - span.tick >= span.len) continue;
        const auto& clips = song.arrangement[v];
        if (span.clip < clips.size()) {
          // Clips are numbered from 1 in the manifest, while span.clip counts from 0.
          step["clip"] = span.clip + 1;
          step["name"] = clips[span.clip].name;
        }
        break;
      }
      steps.push_back(std::move(step));
    }
    voices.push_back({{"gate", address_text(uint32_t{s.v_gate} + off)},
                      {"instrument", address_text(uint32_t{s.v_snd} + off)},
                      {"loop_tick", loop_ticks[v]},
                      {"mark", address_text(uint32_t{s.v_mark} + off)},
                      {"note", address_text(uint32_t{s.v_note} + off)},
                      {"orderlist", address_text(uint32_t{s.v_olpos} + off)},
                      {"steps", std::move(steps)},
                      {"voice", v + 1}});
  }
  return voices;
}

Result<Json> export_manifest(const export_::ExportLayout& layout, const Song& song,
                             std::optional<uint16_t> own_init) {
  const PlayerImage& img = layout.image;
  auto regions = export_::work_regions(img);
  if (!regions) return fail(regions.error());
  const uint32_t L = img.player_addr;
  // E is one past the last image byte. Two bytes of layout.data are left out of the image, and the
  // init named by own_init adds 13 at the end. With L = $1000 and 0x802 bytes of data, E is $1800,
  // or $180d with own_init.
  const uint32_t E = L + static_cast<uint32_t>(layout.data.size()) - 2 + (own_init ? 13 : 0);
  // Region 0 is the state block, half-open from S0 to S1; the code below relies on it being first.
  const uint32_t S0 = (*regions)[0].start, S1 = (*regions)[0].end;
  Json claim = Json::array();
  // State that starts before the image ends lies below the code, so every region is claimed apart
  // from the image. Otherwise, including E == S0, a single range from L to S1 - 1 takes in the
  // image, the state and any gap between them.
  if (E > S0) {
    for (const export_::WorkRegion& r : *regions) claim.push_back(range_text(r.start, r.end - 1));
    claim.push_back(range_text(L, E - 1));
  } else {
    claim.push_back(range_text(L, S1 - 1));
    // A generated frequency table outside that block is claimed on its own.
    for (std::size_t i = 1; i < regions->size(); ++i) {
      const export_::WorkRegion& r = (*regions)[i];
      if (r.start < L || r.end > S1) claim.push_back(range_text(r.start, r.end - 1));
    }
  }
  if (!img.zp_range) return fail("the image addresses no zero page, which player3 always does");
  auto fvol = img.symbols.get("play.fvol");
  if (img.symbols.empty() || !fvol)
    return fail("the image has no volume operand (`play.fvol`), which player3 always has");
  const Packed& p = img.packed;
  // Handler id 2 is the Volume command; its presence means the song itself overwrites the volume
  // byte a host would poke.
  bool moves = std::find(p.handler_ids.begin(), p.handler_ids.end(), uint8_t{2}) != p.handler_ids.end();
  const char* when = p.axes.BUF_WRITES && !p.axes.BUF_VOICE ? "the call after next" : "the next call";
  std::string song_part = moves ? "this song changes its own volume too: each of its Volume "
                                  "commands writes this byte as it plays"
                                : "this song never changes it, so a poke holds until the next init";
  // The pointer at ZP is read as ZP and ZP+1, though only ZP appears as an operand.
  uint32_t zp_first = img.zp_range->first;
  // With $fb as the only operand, the range becomes $00fb-$00fc and zeropage_bytes is 2.
  uint32_t zp_last = std::max<uint32_t>(img.zp_range->second, zp_first + 1);
  Json m = Json::object();
  m["player"] = "player3";
  m["load"] = address_text(L);
  m["init"] = address_text(layout.init);
  m["play"] = address_text(layout.play);
  m["calls_per_frame"] = layout.calls_per_frame;
  m["stop"] = nullptr;
  m["image"] = {{"bytes", E - L}, {"span", range_text(L, E - 1)}};
  m["blob"] = {{"addr", address_text(img.blob_addr)}, {"bytes", img.blob.size()}};
  // The note is picked by the same E > S0 test as the claim, so the two must change together.
  m["state"] = {{"bytes", static_cast<uint16_t>(S1 - S0)},
                {"note", E > S0 ? kStateBelow : kStateAfter},
                {"span", range_text(S0, S1 - 1)}};
  m["claim"] = std::move(claim);
  m["zeropage"] = range_text(zp_first, zp_last);
  m["zeropage_bytes"] = zp_last - zp_first + 1;
  // The symbol marks the instruction; its operand, the byte to poke, is one further on.
  m["volume"] = {{"addr", address_text(uint32_t{*fvol} + 1)},
                 {"note", std::string("poke 0-15 between play calls and ") + when +
                              " writes it to $d418, the filter's bits untouched; init puts the "
                              "song's own volume back, and " + song_part},
                 {"song_moves_it", moves},
                 {"values", "$00-$0f"}};
  m["sid"] = "$d400-$d418";
  m["notes"] = {"the player touches nothing outside claim + zeropage + sid",
                "call init once, then play calls_per_frame times per frame, evenly spaced",
                "stop = stop calling play; silence = write 0 to $d400-$d418; restart = init",
                "the code is SELF-MODIFYING (stream cursors live in operands)"};
  if (own_init)
    m["sid_init"] = {{"addr", address_text(*own_init)},
                     {"note", "the .sid's own init: it sets CIA 1 timer A to call play "
                              "calls_per_frame times a frame and goes on to init; a demo that "
                              "calls play itself calls init"}};
  VoiceSymbols vs;
  // All five addresses must resolve before the voices are built, because each is written through
  // its slot pointer and the first missing symbol ends the export.
  for (auto [name, slot] : {std::pair{"v_snd", &vs.v_snd}, {"v_mark", &vs.v_mark},
                            {"v_olpos", &vs.v_olpos}, {"v_note", &vs.v_note},
                            {"v_gate", &vs.v_gate}}) {
    auto v = img.symbols.get(name);
    if (!v) return fail(std::string("the image has no `") + name + "`, which player3 always has");
    *slot = *v;
  }
  auto index = hostidx::build(p);
  if (!index) return fail(index.error());
  m["voices"] = build_manifest_voices(index->voices, index->loop_tick, song, vs);
  Json records = Json::array();
  for (std::size_t k = 0; k < p.images.records.size(); ++k) {
    uint8_t i = p.images.records[k].instrument;
    // The record number k is what a voice's instrument byte holds during play, so this table maps
    // it back to the song's instrument. An instrument index past the song's names gets an empty
    // name.
    records.push_back({{"instrument", i},
                       {"name", i < song.names.size() ? song.names[i] : std::string()},
                       {"record", k}});
  }
  m["records"] = std::move(records);
  // These texts describe how the player uses the bytes listed under voices, so they have to follow
  // any change in the player's behaviour.
  m["readback"] = {
      "each voice's bytes are read between play calls",
      "instrument: the record the voice sounds, or sounded last; records names the song's "
      "instrument it is. Before the voice's first note it holds 0, which is record 0's value too",
      "note: the note the voice was given, as an index into the player's frequency table (0-127); "
      "its pitch program plays relative to it",
      "gate: $ff while the voice's note is held, $fe once it is let go",
      "mark: the value of the voice's last MARK command; init clears it to 0",
      "orderlist: the step the voice plays, as a steps entry's orderlist value -- through a step's "
      "last event it already holds the next step's; the steps give where each starts, in ticks "
      "from the song's start, and the clip it is, by its place on the voice; past the last step "
      "the voice goes back to loop_tick"};
  return m;
}

std::string manifest_text(const Json& manifest) {
  // Song and clip names may hold invalid UTF-8, on which a strict dump would throw; replace writes
  // U+FFFD instead. Valid non-ASCII characters are written as they are, not escaped.
  return manifest.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace pack3
