// The export manifest: one JSON document beside a PSID file that tells a programmer where the
// player loads, what it calls and claims, the bytes a host may poke or read, and which packed
// record is which song instrument.
//
// Thread contract: pure; runs on the export's thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/json.h"
#include "sidcore/pack3/bind/hostidx.h"
#include "sidcore/pack3/psid/layout.h"

namespace pack3 {

// `own_init`: the address of the file's own init routine when the writer appended it.
morvane::Result<Json> export_manifest(const export_::ExportLayout& layout, const Song& song,
                                      std::optional<uint16_t> own_init);

// The five per-voice symbols, in this order.
struct VoiceSymbols {
  uint16_t v_snd = 0, v_note = 0, v_gate = 0, v_mark = 0, v_olpos = 0;
};
std::vector<Json> build_manifest_voices(const std::array<std::vector<hostidx::OrderEntry>, 3>& entries,
                                        const std::array<uint32_t, 3>& loop_ticks, const Song& song,
                                        const VoiceSymbols& symbols);

// The manifest's text: two-space indent, keys in byte order, no line end after the last brace.
std::string manifest_text(const Json& manifest);

// "$" and at least four lowercase hexadecimal digits.
std::string address_text(uint32_t v);

}  // namespace pack3
