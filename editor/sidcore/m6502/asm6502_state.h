// Internal to the assembler: its state, the symbol table and the text helpers its files share.
#pragma once

#include "sidcore/m6502/asm6502.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace asm6502 {

enum class SymKind : uint8_t { bound, equ, label };

struct Sym {
  int64_t value = 0;
  uint64_t label_at = 0;     // for a bound name the source also defines as a label: its address
  SymKind kind = SymKind::equ;
  bool label_seen = false;   // label_at holds a value
};

// Bump storage for names: a view it hands out stays valid until reset().
class NameArena {
 public:
  std::string_view store(std::string_view s);
  void reset() {
    block_ = 0;
    used_ = 0;
    big_.clear();
  }

 private:
  static constexpr size_t kBlock = 16384;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> big_;  // names longer than a block, one each
  size_t block_ = 0;                          // the block being filled
  size_t used_ = 0;                           // bytes used in it
};

// Open-addressing name table; names live in its arena, so lookups take any string_view.
// A slot is in use when its generation is the table's, so clear() costs nothing per slot.
class Symbols {
 public:
  Symbols() : slots_(256) {}
  // Eight bytes at a time; names are short, so this beats a byte-wise hash.
  static uint32_t hash(std::string_view s) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    if (i < s.size()) {
      uint64_t w = 0;
      for (size_t k = i; k < s.size(); ++k) w = w << 8 | static_cast<uint8_t>(s[k]);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<uint32_t>(h >> 32);
  }
  const Sym* find(std::string_view name, uint32_t h) const {
    const Slot* s = slot(name, h);
    return s ? &s->sym : nullptr;
  }
  Sym* find(std::string_view name, uint32_t h) {
    return const_cast<Sym*>(static_cast<const Symbols*>(this)->find(name, h));
  }
  const Sym* find(std::string_view name) const { return find(name, hash(name)); }
  Sym* find(std::string_view name) { return find(name, hash(name)); }
  // Adds a name that is not in the table yet; returns the table's own copy of the name.
  std::string_view add(std::string_view name, uint32_t h, Sym sym) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::string_view own = names_.store(name);
    place(own, h, sym);
    ++count_;
    return own;
  }
  std::string_view add(std::string_view name, Sym sym) { return add(name, hash(name), sym); }
  // The table's copy of a name it holds (empty when absent).
  std::string_view stored(std::string_view name) const {
    const Slot* s = slot(name, hash(name));
    return s ? std::string_view(s->name, s->length) : std::string_view{};
  }
  // Forgets every name, keeping the storage for the next assembly.
  void clear() {
    if (++generation_ == 0) {
      for (Slot& s : slots_) s.generation = 0;
      generation_ = 1;
    }
    count_ = 0;
    names_.reset();
  }
  NameArena& arena() { return names_; }

 private:
  struct Slot {
    const char* name = nullptr;
    uint32_t length = 0;
    uint32_t hash = 0;
    uint32_t generation = 0;
    Sym sym;
  };
  // Names are short: compare them inline, eight bytes at a time.
  static bool same(const char* a, const char* b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    for (; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  const Slot* slot(std::string_view name, uint32_t h) const {
    size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.generation != generation_) return nullptr;
      if (s.hash == h && s.length == name.size() && same(s.name, name.data(), name.size()))
        return &s;
    }
  }
  void place(std::string_view name, uint32_t h, Sym sym) {
    size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    while (slots_[i].generation == generation_) i = (i + 1) & mask;
    slots_[i] = {name.data(), static_cast<uint32_t>(name.size()), h, generation_, sym};
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    uint32_t live = generation_;
    generation_ = 1;
    for (const Slot& s : old)
      if (s.generation == live) place({s.name, s.length}, s.hash, s.sym);
  }
  std::vector<Slot> slots_;
  NameArena names_;
  uint32_t generation_ = 1;
  size_t count_ = 0;
};

// What pass 0 learnt about one non-empty line, so pass 1 need not read its text again. Offsets
// count from the start of the source; the word starts the line's trimmed text.
enum class LineKind : uint8_t {
  cond_if, cond_else, cond_endif,
  skipped,      // met inside an inactive `.if`: not read beyond its first word
  equ, org, res, byte, assert_,
  unknown,      // a directive this assembler does not have
  label,
  instruction,  // form, opcode and twin flag decoded
};
struct Line {
  uint32_t line_no;
  uint32_t at, size;           // the trimmed text
  uint32_t word;               // length of the first word
  uint32_t operand_at, operand_size;
  uint32_t expr_at, expr_size;  // an instruction's expression
  uint32_t count;               // a `.byte` line's elements
  uint32_t match;               // an `.if`'s or `.else`'s next `.else`/`.endif` (its index)
  LineKind kind;
  Form form;
  uint8_t opcode;
  bool twin;
  bool active = true;  // an `.if`'s or `.else`'s: whether the lines after it were assembled
  // an `.if`'s: its condition read no label, so it reads the same in the second pass (whose
  // `.equ` values are the first pass's); an `.assert`'s: it held, reading no label
  bool fixed = false;
};

struct Asm::State {
  Symbols symbols;
  std::vector<std::string> zero_page_class;
  std::array<uint8_t, 65536> image{};
  std::array<uint8_t, 65536> written{};
  uint32_t lowest = 0x10000;  // lowest and highest written address (none while lowest > highest)
  uint32_t highest = 0;
  uint64_t cursor = 0;
  struct Cond {
    bool active;
    bool else_seen;
  };
  std::vector<Cond> conditions;
  std::vector<std::pair<std::string_view, uint16_t>> symbol_list;  // names in the symbols' arena
  std::vector<std::string_view> bound_labels;  // bound names the source defines as labels
  std::optional<ZeroPageRange> zero_page_range;
  std::optional<std::vector<std::string>> assertions;
  int pass = 0;
  // Pass 0's reading of the source, replayed by pass 1 when it is given the same text.
  std::vector<Line> lines;
  std::string source;
  bool lines_ready = false;

  void mark_written(uint64_t at, size_t n) {
    lowest = std::min(lowest, static_cast<uint32_t>(at));
    highest = std::max(highest, static_cast<uint32_t>(at + n - 1));
  }
  // Back to the state of a fresh assembly, keeping every buffer's storage.
  void reset();
};

// A fresh state, reusing one this thread gave back when there is one.
std::unique_ptr<Asm::State> acquire_state();
// Gives a state back for this thread's next assembly.
void release_state(std::unique_ptr<Asm::State> st);

// Evaluates one expression text against the symbols; sets `*label_read` (when given) if the
// expression reads a label, whose value may move between the passes.
morvane::Result<int64_t> evaluate(const Symbols& symbols, std::string_view text, bool* label_read = nullptr);

// Name characters: letters and `_` start a name; they, digits and `.` continue it. A word (as
// `first_word` reads it) is letters, digits and `_` only.
constexpr uint8_t kNameStarts = 1, kNameContinues = 2, kWordChar = 4;
constexpr std::array<uint8_t, 256> make_name_classes() {
  std::array<uint8_t, 256> c{};
  for (int b = 'a'; b <= 'z'; ++b) c[b] = kNameStarts | kNameContinues | kWordChar;
  for (int b = 'A'; b <= 'Z'; ++b) c[b] = kNameStarts | kNameContinues | kWordChar;
  c['_'] = kNameStarts | kNameContinues | kWordChar;
  for (int b = '0'; b <= '9'; ++b) c[b] = kNameContinues | kWordChar;
  c['.'] = kNameContinues;
  return c;
}
inline constexpr std::array<uint8_t, 256> kNameClass = make_name_classes();
inline bool name_class(char c, uint8_t of) { return kNameClass[static_cast<uint8_t>(c)] & of; }
// True when the whole text is one symbol name.
inline bool is_name(std::string_view s) {
  if (s.empty() || !name_class(s[0], kNameStarts)) return false;
  for (size_t i = 1; i < s.size(); ++i)
    if (!name_class(s[i], kNameContinues)) return false;
  return true;
}

// Text helpers. White space is Unicode's (UTF-8); bytes that are not valid UTF-8 are not space.
size_t space_at_slow(std::string_view s, size_t i);
size_t space_before_slow(std::string_view s, size_t end);
inline bool ascii_space(uint8_t c) { return c == ' ' || static_cast<uint8_t>(c - 0x09) <= 4; }
// Length of the white-space character at i (0 when there is none or i is past the end).
inline size_t space_at(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  auto c = static_cast<uint8_t>(s[i]);
  if (c < 0x80) return ascii_space(c) ? 1 : 0;
  return space_at_slow(s, i);
}
// Length of the white-space character that ends at `end`, or 0.
inline size_t space_before(std::string_view s, size_t end) {
  if (end == 0) return 0;
  auto c = static_cast<uint8_t>(s[end - 1]);
  if (c < 0x80) return ascii_space(c) ? 1 : 0;
  return space_before_slow(s, end);
}
inline std::string_view trim(std::string_view s) {
  if (s.empty()) return s;
  auto head = static_cast<uint8_t>(s.front()), tail = static_cast<uint8_t>(s.back());
  if (head < 0x80 && tail < 0x80 && !ascii_space(head) && !ascii_space(tail)) return s;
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
inline std::string quoted(std::string_view s) {
  std::string q;
  q.reserve(s.size() + 2);
  q.push_back('`');
  q.append(s);
  q.push_back('`');
  return q;
}

}  // namespace asm6502
