// A compact packing assembled with some of its bindings replaced, for the tests that hold a code
// form to the writes of the code without it.
#pragma once

#include "sidcore/pack3/bind/player_testing.h"

#include "player/player_source.h"
#include "sidcore/pack3/bind/player_bind.h"

#include <algorithm>
#include <map>
#include <span>
#include <stdexcept>
#include <vector>

namespace player::testing {

// The compact packing `p` assembled at the export's own player address with `extra` bindings
// taking the place of the packer's, code and blob loaded (as build does at $0800).
inline Machine build_at(const pack3::Packed& p, uint16_t player_addr, const std::vector<asm6502::SymbolBinding>& extra) {
  auto defs = pack3::law_defs(p, player_addr, std::nullopt);
  if (!defs) throw std::runtime_error(defs.error());
  for (const asm6502::SymbolBinding& e : extra) {
    auto own = std::find_if(defs->begin(), defs->end(), [&](const auto& d) { return d.name == e.name; });
    if (own != defs->end()) *own = e;
    else defs->push_back(e);
  }
  auto out = asm6502::assemble(player3_source(), *defs, pack3::player_zero_page());
  if (!out) throw std::runtime_error(out.error());
  Machine m;
  for (auto& [name, addr] : out->symbols) m.symbols[name] = addr;
  const uint16_t load = static_cast<uint16_t>(out->bytes[0] | out->bytes[1] << 8);
  m.mem->load(load, std::span<const uint8_t>(out->bytes).subspan(2));
  std::map<uint8_t, uint16_t> handlers;
  for (uint8_t id : p.handler_ids)
    if (const pack3::Handler* h = pack3::handler_of(id); h && m.symbols.count(h->routine))
      handlers[id] = m.symbols[h->routine];
  auto tables = pack3::blob_layout(p, &handlers);
  if (!tables) throw std::runtime_error(tables.error());
  for (const pack3::BlobTable& t : *tables) m.mem->load(static_cast<uint16_t>(p.blob_addr + t.offset), t.bytes);
  return m;
}

}  // namespace player::testing
