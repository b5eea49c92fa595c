// The filter tables' build: the chunked, many-lane solve gives every entry the one chain per block
// gives, on every path (AVX2 or baseline lanes, any chunk length, any number of threads).

#include "csrc/sidchip/filter_model.h"
#include "csrc/sidchip/spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace sidchip::test {
namespace {

template <class T>
void fnv1a(uint64_t& h, const std::vector<T>& v) {
  const auto* p = reinterpret_cast<const unsigned char*>(v.data());
  for (std::size_t i = 0; i < v.size() * sizeof(T); ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
}

// The integrators' Vgdt^2 of each summer entry, with a 0 before the first: the 8580's table, and for
// the 6581, which holds none (its chain reads the squares from its own gate entries), the same
// squares (nVddt - s)^2 made here, so the sums recorded with both models' tables still apply.
std::vector<uint32_t> summer_squares(const FilterModelConfig& m) {
  if (const auto* m8580 = dynamic_cast<const FilterModelConfig8580*>(&m)) return m8580->summer_vgdt_2;
  const auto top = static_cast<uint32_t>(static_cast<const FilterModelConfig6581&>(m).n_vddt());
  std::vector<uint32_t> squares(m.summer.size() + 1, 0);
  for (std::size_t i = 0; i < m.summer.size(); ++i) squares[i + 1] = (top - m.summer[i]) * (top - m.summer[i]);
  return squares;
}

uint64_t solved_tables_hash(const FilterModelConfig& m) {
  uint64_t h = 14695981039346656037ull;
  for (const auto* t : {&m.mixer, &m.summer, &m.volume, &m.resonance, &m.opamp_rev}) fnv1a(h, *t);
  fnv1a(h, summer_squares(m));
  return h;
}

// Recorded from the build before its blocks were cut into chunks (each block one chain on one
// lane of four, on one thread of up to eight).
constexpr uint64_t kHash6581 = 0x335bb63fd52aa62bull;
constexpr uint64_t kHash8580 = 0xb9bce8d64543f049ull;

TEST(FilterTablesBuild, EveryEntryAsTheOneChainPerBlockBuilt) {
  EXPECT_EQ(solved_tables_hash(FilterModelConfig6581::get()), kHash6581);
  EXPECT_EQ(solved_tables_hash(FilterModelConfig8580::get()), kHash8580);
  // The baseline lanes, where the AVX2 ones would run.
  ChunkedSolve::force_baseline(true);
  EXPECT_EQ(solved_tables_hash(*FilterModelConfig6581::build()), kHash6581);
  EXPECT_EQ(solved_tables_hash(*FilterModelConfig8580::build()), kHash8580);
  ChunkedSolve::force_baseline(false);
}

// The plain solver, entry after entry of each block, as the expected table.
std::vector<std::vector<uint16_t>> one_chain_per_block(const FilterModelConfig& m,
                                                       const std::vector<OpAmpSolver::Block>& blocks) {
  OpAmpSolver solver(m.opamp_points(), m.vddt, m.vmin, m.vmax);
  std::vector<std::vector<uint16_t>> out;
  for (const OpAmpSolver::Block& b : blocks) {
    solver.reset();
    std::vector<uint16_t>& t = out.emplace_back(b.count);
    for (std::size_t j = 0; j < b.count; ++j) {
      const double vo = solver.solve(b.n, m.vmin + static_cast<double>(j) / m.n16 / b.divisor);
      t[j] = static_cast<uint16_t>(std::clamp(std::trunc((vo - m.vmin) * m.n16), 0.0, 65535.0));
    }
  }
  return out;
}

TEST(FilterTablesBuild, ChunkedSolveGivesTheOneChainsEntries) {
  struct Case {
    std::size_t chunk_length;
    bool baseline;
    int threads;
  };
  // Length 1: no chunk's record ever meets the chain before it, so each is solved again whole.
  const Case cases[] = {{1, false, 1}, {1, true, 2}, {3, false, 3}, {64, true, 1},  {65, false, 2},
                        {700, true, 3}, {700, false, 3}, {8192, false, 1}, {1u << 20, true, 1}};
  for (const FilterModelConfig* m : {static_cast<const FilterModelConfig*>(&FilterModelConfig6581::get()),
                                     static_cast<const FilterModelConfig*>(&FilterModelConfig8580::get())}) {
    // Gains and divisors as the summer, mixer, volume and resonance blocks have them: powers of two
    // and not, a one-entry block and an empty one.
    std::vector<std::vector<uint16_t>> tables = {std::vector<uint16_t>(9000), std::vector<uint16_t>(6000),
                                                 std::vector<uint16_t>(1), std::vector<uint16_t>(5000),
                                                 std::vector<uint16_t>(4100), std::vector<uint16_t>(0)};
    auto blocks_into = [&](std::vector<std::vector<uint16_t>>& t) {
      return std::vector<OpAmpSolver::Block>{{t[0].data(), 9000, 7.0, 7.0},      {t[1].data(), 6000, 6.4, 4.0},
                                             {t[2].data(), 1, 0.0, 1.0},         {t[3].data(), 5000, 15.0 / 12, 1.0},
                                             {t[4].data(), 4100, 1.4, 3.0},      {t[5].data(), 0, 2.0, 2.0}};
    };
    const auto expected = one_chain_per_block(*m, blocks_into(tables));
    for (const Case& c : cases) {
      for (auto& t : tables) std::fill(t.begin(), t.end(), uint16_t{0xABCD});
      const auto blocks = blocks_into(tables);
      ChunkedSolve::force_baseline(c.baseline);
      ChunkedSolve solve(m->opamp_points(), m->vddt, m->vmin, m->vmax, m->n16, blocks, c.chunk_length);
      std::vector<std::thread> others;
      for (int t = 1; t < c.threads; ++t) others.emplace_back([&] { solve.work(); });
      solve.work();
      for (auto& t : others) t.join();
      solve.join();
      ChunkedSolve::force_baseline(false);
      for (std::size_t b = 0; b < tables.size(); ++b)
        EXPECT_EQ(tables[b], expected[b]) << "block " << b << ", chunks of " << c.chunk_length
                                          << (c.baseline ? ", baseline" : "") << ", threads " << c.threads;
    }
  }
}

}  // namespace
}  // namespace sidchip::test
