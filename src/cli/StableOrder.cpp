/*
 * Sorts places instead of items with a bottom-up merge sort, alternating two buffers; fewer than
 * two items need no pass.
 */
#include "StableOrder.h"

#include <algorithm>

namespace vek::cli {

std::vector<std::size_t> StableOrder(std::size_t count, const std::function<bool(std::size_t, std::size_t)>& before) {
  std::vector<std::size_t> order(count), merged(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  // Runs of 1, 2, 4... merged in pairs; of two equal items, the left one first.
  for (std::size_t width = 1; width < count; width *= 2) {
    for (std::size_t start = 0; start < count; start += 2 * width) {
      // Both ends are clamped for a short last run: with 5 items and width 2, start 4 gives middle
      // 5 and end 5, so item 4 is copied alone.
      const std::size_t middle = std::min(start + width, count), end = std::min(start + 2 * width, count);
      std::size_t left = start, right = middle, out = start;
      while (left < middle && right < end) merged[out++] = before(order[right], order[left]) ? order[right++] : order[left++];
      while (left < middle) merged[out++] = order[left++];
      while (right < end) merged[out++] = order[right++];
    }
    // Each pass fills the whole of `merged`, so the old `order` can serve as scratch next.
    order.swap(merged);
  }
  return order;
}

}  // namespace vek::cli
