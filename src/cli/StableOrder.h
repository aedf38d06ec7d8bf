// The one sort of the console program's own: what resumen and its JSON reader
// put in order (an object's names, a folder's files, the machines, the
// outcomes) and buscar's folders, by their places, so that it is compiled
// once for every kind of item. A record file may hold a hundred thousand
// names or machines: sorting them one by one into place, or looking for each
// among the others, would take minutes.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace vek::cli {

// The places 0 to `count` - 1 in the order `before(a, b)` gives the items at
// them, stable: items neither of which is before the other keep their order.
// A merge sort: `count` log `count` calls of `before`.
std::vector<std::size_t> StableOrder(std::size_t count, const std::function<bool(std::size_t, std::size_t)>& before);

// The items of `items` from `from` on put in `order`, places counted from `from`.
template <typename Item>
void Reorder(std::vector<Item>& items, std::size_t from, const std::vector<std::size_t>& order) {
  std::vector<Item> ordered;
  ordered.reserve(order.size());
  for (const std::size_t i : order) ordered.push_back(std::move(items[from + i]));
  for (std::size_t i = 0; i < order.size(); ++i) items[from + i] = std::move(ordered[i]);
}

}  // namespace vek::cli
