// The sentences the main pass refuses a song with where the builders give it a count or a
// place: one function each, so the words live in one spot.
#pragma once

#include <cstdint>
#include <string>

#include "sidcore/base/result.h"

namespace pack3 {

// "{need} command rows > {cap}", the cap 64, or 255 under the command escape.
morvane::Refusal command_rows_refusal(uint64_t need, bool escape);
std::string sequences_refusal(uint64_t count);
std::string bend_lines_refusal(uint64_t lines);
std::string bend_start_refusal(const std::string& place);

// The fused glide rule's refusals.
std::string fused_needs_quillbox();
std::string fused_needs_steady_tick(const std::string& why);
std::string fused_has_bend(const std::string& place);
std::string fused_vbc_on_slide(const std::string& place);
std::string fused_late_note(const std::string& place, const std::string& late);
std::string fused_instrument_multispeed();
std::string fused_second_page_vibrato();

}  // namespace pack3
