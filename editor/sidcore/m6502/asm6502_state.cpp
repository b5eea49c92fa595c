// The assembler state's storage: the name arena and the per-thread reuse of one state, so an
// assembly does not clear and fault in 128 KB of image and flags, nor regrow its buffers.
#include "sidcore/m6502/asm6502_state.h"

namespace asm6502 {

std::string_view NameArena::store(std::string_view s) {
  if (s.size() > kBlock) {
    big_.push_back(std::make_unique<char[]>(s.size()));
    std::memcpy(big_.back().get(), s.data(), s.size());
    return {big_.back().get(), s.size()};
  }
  if (blocks_.empty() || used_ + s.size() > kBlock) {
    if (!blocks_.empty()) ++block_;
    if (block_ == blocks_.size()) blocks_.push_back(std::make_unique<char[]>(kBlock));
    used_ = 0;
  }
  char* at = blocks_[block_].get() + used_;
  if (!s.empty()) std::memcpy(at, s.data(), s.size());
  used_ += s.size();
  return {at, s.size()};
}

void Asm::State::reset() {
  symbols.clear();
  zero_page_class.clear();
  if (lowest <= highest) {
    std::memset(image.data() + lowest, 0, highest - lowest + 1);
    std::memset(written.data() + lowest, 0, highest - lowest + 1);
  }
  lowest = 0x10000;
  highest = 0;
  cursor = 0;
  conditions.clear();
  symbol_list.clear();
  bound_labels.clear();
  zero_page_range.reset();
  assertions.reset();
  pass = 0;
  lines.clear();
  source.clear();
  lines_ready = false;
}

namespace {

// One spare state per thread. The flag outlives the holder, so a state given back while the
// thread is being torn down is simply freed.
thread_local bool spare_gone = false;
struct Spare {
  std::unique_ptr<Asm::State> state;
  ~Spare() { spare_gone = true; }
};
thread_local Spare spare;

}  // namespace

std::unique_ptr<Asm::State> acquire_state() {
  if (!spare_gone && spare.state) return std::move(spare.state);
  return std::make_unique<Asm::State>();
}

void release_state(std::unique_ptr<Asm::State> st) {
  if (spare_gone || spare.state) return;  // st is freed here
  st->reset();
  spare.state = std::move(st);
}

}  // namespace asm6502
