// Internal to the assembler: its state, the symbol table and the text helpers its files share.
#pragma once

#include "sidcore/m6502/asm6502.h"

#include <cstring>
#include <deque>
#include <unordered_map>

namespace asm6502 {

enum class SymKind : uint8_t { bound, equ, label };

struct Sym {
  int64_t value = 0;
  SymKind kind = SymKind::equ;
};

// Open-addressing name table; names are owned by the table, so lookups take any string_view.
class Symbols {
 public:
  Symbols() : slots_(256) {}
  const Sym* find(std::string_view name) const {
    size_t mask = slots_.size() - 1;
    for (size_t i = hash(name) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.name == name) return &s.sym;
    }
  }
  Sym* find(std::string_view name) {
    return const_cast<Sym*>(static_cast<const Symbols*>(this)->find(name));
  }
  // Adds a name that is not in the table yet.
  void add(std::string_view name, Sym sym) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    names_.emplace_back(name);
    place(names_.back(), sym);
    ++count_;
  }

 private:
  struct Slot {
    std::string_view name;
    Sym sym;
    bool used = false;
  };
  static size_t hash(std::string_view s) {  // FNV-1a
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  void place(std::string_view name, Sym sym) {
    size_t mask = slots_.size() - 1;
    size_t i = hash(name) & mask;
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = {name, sym, true};
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.used) place(s.name, s.sym);
  }
  std::vector<Slot> slots_;
  std::deque<std::string> names_;  // stable storage behind the slots' views
  size_t count_ = 0;
};

struct Asm::State {
  Symbols symbols;
  std::vector<std::string> zero_page_class;
  std::array<uint8_t, 65536> image{};
  std::array<uint8_t, 65536> written{};
  uint64_t cursor = 0;
  struct Cond {
    bool active;
    bool else_seen;
  };
  std::vector<Cond> conditions;
  std::vector<std::pair<std::string, uint16_t>> symbol_list;
  std::unordered_map<std::string, uint64_t> bound_labels;
  std::optional<ZeroPageRange> zero_page_range;
  std::optional<std::vector<std::string>> assertions;
  int pass = 0;
};

// Evaluates one expression text against the symbols.
morvane::Result<int64_t> evaluate(const Symbols& symbols, std::string_view text);

// Text helpers. White space is Unicode's (UTF-8); bytes that are not valid UTF-8 are not space.
size_t space_at_slow(std::string_view s, size_t i);
size_t space_before_slow(std::string_view s, size_t end);
// Length of the white-space character at i (0 when there is none or i is past the end).
inline size_t space_at(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  auto c = static_cast<uint8_t>(s[i]);
  if (c < 0x80) return (c == ' ' || static_cast<uint8_t>(c - 0x09) <= 4) ? 1 : 0;
  return space_at_slow(s, i);
}
// Length of the white-space character that ends at `end`, or 0.
inline size_t space_before(std::string_view s, size_t end) {
  if (end == 0) return 0;
  auto c = static_cast<uint8_t>(s[end - 1]);
  if (c < 0x80) return (c == ' ' || static_cast<uint8_t>(c - 0x09) <= 4) ? 1 : 0;
  return space_before_slow(s, end);
}
inline std::string_view trim(std::string_view s) {
  size_t from = 0;
  while (size_t w = space_at(s, from)) from += w;
  size_t to = s.size();
  while (to > from) {
    size_t w = space_before(s, to);
    if (!w) break;
    to -= w;
  }
  return s.substr(from, to - from);
}
size_t char_length(std::string_view s, size_t i);     // bytes of the UTF-8 character at i

// Number formats of the messages.
std::string hex(uint64_t v, int min_digits = 1);  // lower-case, no prefix
inline std::string hex0x(int64_t v) { return "0x" + hex(static_cast<uint64_t>(v)); }
inline std::string quoted(std::string_view s) { return "`" + std::string(s) + "`"; }

}  // namespace asm6502
