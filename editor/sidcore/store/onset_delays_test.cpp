// The onset cache key against CPython's own SipHash-1-3 (PYTHONHASHSEED=0 zeroes its keys;
// hash(bytes) is then SipHash-1-3 of the bytes), and the click-delay arithmetic worked by hand.
#include "sidcore/store/onset_delays.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

TEST(OnsetDelays, TheCacheKeyIsSipHash13OverTheImageAndTheSongsBeat) {
  // PYTHONHASHSEED=0 python3 -c 'import struct; print(hex(hash(struct.pack("<Q", len(i)) +
  //   bytes(i) + bytes([model, beat, ts]) + struct.pack("<I", end)) & (2**64 - 1)))'
  std::vector<uint8_t> ten(10);
  std::iota(ten.begin(), ten.end(), 0);
  std::vector<uint8_t> big;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) big.push_back(uint8_t(i));
  EXPECT_EQ(lib::onset_cache_key({}, 2, 4, 4, 0), 0x9b817d04ce3a7c97ull);
  EXPECT_EQ(lib::onset_cache_key(ten, 1, 4, 3, 64), 0x6a772e59ce2cb514ull);
  EXPECT_EQ(lib::onset_cache_key(big, 2, 6, 4, 1000), 0xa56b5c77b7ac0c56ull);
}

TEST(OnsetDelays, TheLastFourMeasurementsAreFoundAgain) {
  lib::OnsetCache<int> cache;
  for (int k = 1; k <= 4; ++k) cache.put(uint64_t(k), k * 10);
  EXPECT_EQ(cache.find(1), 10);
  cache.put(5, 50);  // the fifth drops the oldest
  EXPECT_EQ(cache.find(1), std::nullopt);
  EXPECT_EQ(cache.find(2), 20);
  EXPECT_EQ(cache.find(5), 50);
}

TEST(OnsetDelays, TheEstimateOfAnUnmeasuredSong) {
  struct Case {
    uint8_t multispeed, mode, buffered, form;
    double ms;
  };
  const double frame = 19.950294;
  const Case cases[] = {
      {1, 0, 0, 0, 33.85861},
      {4, 1, 0, 0, 33.85861},           // multispeed mode 1 counts as one call a frame
      {1, 0, 1, 0, 33.85861 + frame},   // buffered writes wait one more frame
      {1, 0, 1, 1, 33.85861},           // ... except in buffer form 1
      {2, 0, 0, 0, frame / 2 + 0.6},
      {4, 0, 1, 2, frame / 4 + 0.6 + frame / 4},
  };
  for (const Case& c : cases) {
    Params p;
    p.multispeed = c.multispeed;
    p.multispeed_mode = c.mode;
    p.buffered_writes = c.buffered;
    p.buffer_form = c.form;
    EXPECT_NEAR(lib::onset_estimate_ms(p), c.ms, 1e-9) << int(c.multispeed) << int(c.mode);
  }
}

TEST(OnsetDelays, ClickDelaysAreHeldTo0To80Ms) {
  std::array<std::optional<double>, 8> m{};
  m[1] = 95;     // 95 ms: held to 80
  m[2] = -10;    // a negative sum: 0
  m[3] = 12.3456;
  m[7] = 20;     // all three voices: the fallback of the sets not measured
  const std::array<uint32_t, 8> t = lib::click_delay_table(m, 33.0, 1.5);
  EXPECT_EQ(t, (std::array<uint32_t, 8>{21'500, 80'000, 0, 13'845, 21'500, 21'500, 21'500, 21'500}));
  // Without a median for all three voices the estimate stands in.
  const std::array<uint32_t, 8> e = lib::click_delay_table({}, 33.0, 1.5);
  EXPECT_EQ(e[0], 34'500u);
  EXPECT_EQ(e[7], 34'500u);
}

}  // namespace
