// The one sort of the console program's own: what resumen and its JSON reader
// put in order (an object's names, a folder's files, the machines, the
// outcomes), by their places, so that it is compiled once for every kind of
// item. A record file may hold a hundred thousand names or machines: sorting
// them one by one into place, or looking for each among the others, would
// take minutes.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace vek::cli {

// The places 0 to `count` - 1 in the order `before(a, b)` gives the items at
// them, stable: items neither of which is before the other keep their order.
// A merge sort: `count` log `count` calls of `before`.
std::vector<std::size_t> StableOrder(std::size_t count, const std::function<bool(std::size_t, std::size_t)>& before);

}  // namespace vek::cli
