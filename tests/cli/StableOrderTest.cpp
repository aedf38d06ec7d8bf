// The console program's one sort, against the standard library's stable one:
// every length up to a few runs of each width, and keys with many equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "StableOrder.h"

namespace {

TEST(StableOrder, OrdersAsTheStandardStableSortDoes) {
  for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 31u, 64u, 1000u, 4097u}) {
    for (unsigned distinct : {1u, 3u, 1000u}) {
      std::vector<unsigned> keys(count);
      unsigned state = 12345u + static_cast<unsigned>(count) * 7u + distinct;
      for (unsigned& key : keys) {
        state = state * 1103515245u + 12345u;
        key = (state >> 8) % distinct;
      }
      std::vector<std::size_t> expected(count);
      std::iota(expected.begin(), expected.end(), std::size_t{0});
      std::stable_sort(expected.begin(), expected.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
      EXPECT_EQ(vek::cli::StableOrder(count, [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; }),
                expected)
          << count << " items of " << distinct << " keys";
    }
  }
}

}  // namespace
