// Entry point of the benchmark program. It runs the registered benchmarks
// with the usual console table, adds to every run that reports its work the
// time per layer-point and, for a solver, the ratio to its floor measured in
// the same run, and ends with a summary: the per-layer-point figures, how
// the cost per layer-point holds from 100 to 1000 layers, and the speed-up
// of the threaded runs over their one-thread run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.h"

namespace {

// One run in the summary. Single-threaded runs are measured in CPU time,
// threaded runs in real time: on a quiet machine the two agree, on a shared
// one the CPU time of a single thread is still the cost of the code, while
// only real time says what several threads gain.
struct Figure {
    double ns_per_layer_point = 0.0;       // CPU time, or real time if threaded
    double real_ns_per_layer_point = 0.0;  // real time
    double seconds = 0.0;                  // real time per iteration
    double threads = 0.0;                  // 0 when the run does not report it
    double ratio_to_floor = 0.0;
};

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run> &reports) override {
        std::vector<Run> annotated = reports;
        for (Run &run : annotated) {
            if (run.error_occurred) continue;
            // With repetitions, the median stands for the run; the single
            // repetitions (reported before it) and the other aggregates only
            // appear in the table above.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const auto lp = run.counters.find("layer_points");
            if (lp == run.counters.end() || lp->second.value <= 0.0) continue;
            Figure f;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            f.seconds = run.GetAdjustedRealTime() / unit;
            f.real_ns_per_layer_point = f.seconds * 1e9 / lp->second.value;
            const auto th = run.counters.find("threads");
            if (th != run.counters.end()) f.threads = th->second.value;
            f.ns_per_layer_point = f.threads > 0.0
                                       ? f.real_ns_per_layer_point
                                       : run.GetAdjustedCPUTime() / unit * 1e9 / lp->second.value;
            const std::string name = run.run_name.str();
            run.counters["ns_per_lp"] = benchmark::Counter(f.ns_per_layer_point);
            const Figure *floor_figure = find_floor(floor_of(name));
            if (floor_figure) {
                f.ratio_to_floor = f.ns_per_layer_point / floor_figure->ns_per_layer_point;
                run.counters["x_floor"] = benchmark::Counter(f.ratio_to_floor);
            }
            if (!figures_.count(name)) order_.push_back(name);
            figures_[name] = f;
        }
        ConsoleReporter::ReportRuns(annotated);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        GetOutputStream().flush();
        std::FILE *out = stdout;
        std::fflush(out);
        std::fprintf(out,
                     "\nSummary (per iteration; a layer-point is one layer at one sweep "
                     "point; ns/layer-pt is CPU time for one thread, real time for "
                     "threaded runs)\n");
        std::fprintf(out, "%-64s %12s %12s %9s\n", "benchmark", "ns/layer-pt", "real ns/l-p",
                     "x floor");
        for (const std::string &name : order_) {
            const Figure &f = figures_[name];
            char ratio[32] = "-";
            if (f.ratio_to_floor > 0.0)
                std::snprintf(ratio, sizeof ratio, "%.2f", f.ratio_to_floor);
            std::fprintf(out, "%-64s %12.2f %12.2f %9s\n", name.c_str(), f.ns_per_layer_point,
                         f.real_ns_per_layer_point, ratio);
        }

        bool header = false;
        for (const std::string &name : order_) {
            const std::size_t at = name.find("layers:1000/");
            if (at == std::string::npos) continue;
            std::string base = name;
            base.replace(at, 12, "layers:100/");
            if (!figures_.count(base)) continue;
            if (!header) {
                std::fprintf(out, "\nCost per layer-point, 1000 layers over 100 layers\n");
                header = true;
            }
            std::fprintf(out, "%-64s %10.3f\n", name.c_str(),
                         figures_[name].ns_per_layer_point / figures_[base].ns_per_layer_point);
        }

        header = false;
        for (const std::string &name : order_) {
            const Figure &f = figures_[name];
            if (f.threads <= 0.0) continue;
            const std::string base = with_one_thread(name);
            if (!figures_.count(base)) continue;
            if (!header) {
                std::fprintf(out,
                             "\nParallel speed-up over the one-thread run of the same "
                             "sweep\n%-64s %8s %10s %11s\n",
                             "benchmark", "threads", "speed-up", "/ threads");
                header = true;
            }
            const double speedup = figures_[base].seconds / f.seconds;
            std::fprintf(out, "%-64s %8.0f %10.2f %11.2f\n", name.c_str(), f.threads, speedup,
                         speedup / f.threads);
        }
        std::fflush(out);
    }

  private:
    static std::string floor_of(const std::string &name) {
        for (const auto &pair : calvera_bench::floor_pairs())
            if (name.compare(0, pair.first.size(), pair.first) == 0) return pair.second;
        return "";
    }

    // The first run measured so far whose name is the floor's name, or
    // starts with it followed by an argument or the "/real_time" mark.
    const Figure *find_floor(const std::string &floor) const {
        if (floor.empty()) return nullptr;
        for (const std::string &name : order_)
            if (name == floor || name.compare(0, floor.size() + 1, floor + "/") == 0)
                return &figures_.at(name);
        return nullptr;
    }

    // The same benchmark name with its "threads:K" argument set to 1.
    static std::string with_one_thread(const std::string &name) {
        const std::size_t at = name.find("threads:");
        if (at == std::string::npos) return name;
        std::size_t end = at + 8;
        while (end < name.size() && name[end] != '/') ++end;
        return name.substr(0, at) + "threads:1" + name.substr(end);
    }

    std::map<std::string, Figure> figures_;
    std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char **argv) {
    // Colours only on a terminal, unless asked for either way.
    bool colour = isatty(fileno(stdout)) != 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--benchmark_color=false" || arg == "--benchmark_color=no") colour = false;
        if (arg == "--benchmark_color=true" || arg == "--benchmark_color=yes") colour = true;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter(colour ? benchmark::ConsoleReporter::OO_ColorTabular
                                    : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
