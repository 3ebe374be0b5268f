// Counters the summary reads, and the table of solver floors.
#include "bench_support.h"

namespace calvera_bench {

namespace {
// The table is a function-local static, built on first use, so register_floor() can run from
// another file's static initialiser whatever the initialisation order.
std::vector<std::pair<std::string, std::string>> &floor_table() {
    static std::vector<std::pair<std::string, std::string>> table;
    return table;
}
}  // namespace

// Pairs keep registration order, and a repeated prefix adds a second entry.
void register_floor(const std::string &solver_prefix, const std::string &floor_name) {
    floor_table().emplace_back(solver_prefix, floor_name);
}

// This is the live table, not a copy: a later register_floor() may invalidate iterators into it.
const std::vector<std::pair<std::string, std::string>> &floor_pairs() { return floor_table(); }

void set_layer_points(benchmark::State &state, double layer_points) {
    state.counters["layer_points"] = layer_points;
}

void set_threads(benchmark::State &state, int threads) { state.counters["threads"] = threads; }

}  // namespace calvera_bench
