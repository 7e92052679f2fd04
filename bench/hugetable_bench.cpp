// Paint cost of the virtual grid: a 1280x800 table of 10 columns is made to
// jump to 100 random rows and painted after each jump. The paint must not
// depend on the row count, so 10,000,000 rows are timed against 1,000.

#include "myhugetable.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// Per-paint figures for one row count, from one repetition.
struct Result {
    double msPerPaint = 0;
    double requestsPerPaint = 0;
};
// Across the 5 repetitions, only the one with the lowest ms per paint is kept.
std::map<qint64, Result> results;  // by row count, best repetition

void BM_PaintHugeTable(benchmark::State& state)
{
    const qint64 rows = state.range(0);
    MyHugeTable table;
    table.setColCount(10);
    table.setRowCount(rows);
    qint64 requests = 0;
    // A direct connection runs the handler inside render(), so every cell the paint asks for is
    // counted. The table outlives the lambda's use of requests.
    QObject::connect(&table, &MyHugeTable::cellDataRequest, &table,
                     [&requests](qint64 r, int c, QString& v) {
                         ++requests;
                         // Same text length at every row count: only the table is timed.
                         v = QString("%1").arg((r * 10 + c) % 1000000, 6, 10, QChar('0'));
                     },
                     Qt::DirectConnection);
    // Shown and given one event pass so that layout and the first paint happen before timing.
    table.resize(1280, 800);
    table.show();
    QApplication::processEvents();

    std::mt19937_64 gen(12345);
    // Fixed seed, so every repetition jumps to the same rows. The range assumes rows is at least
    // 1.
    std::uniform_int_distribution<qint64> pick(0, rows - 1);
    std::vector<qint64> jumps(100);
    for (qint64& j : jumps)
        j = pick(gen);

    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    size_t next = 0;
    qint64 paints = 0;
    // Cell requests made by the setup paint are discarded.
    requests = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        table.setCurRow(jumps[next]);
        // Iterations(100) uses each of the 100 jumps exactly once per repetition.
        next = (next + 1) % jumps.size();
        table.render(&image);
        ++paints;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(image.constBits());

    // paints is 100 here, so neither division is by zero.
    Result r{ms / double(paints), double(requests) / double(paints)};
    state.counters["ms_per_paint"] = r.msPerPaint;
    state.counters["requests_per_paint"] = r.requestsPerPaint;
    auto it = results.find(rows);
    if (it == results.end() || r.msPerPaint < it->second.msPerPaint)
        results[rows] = r;
}

}  // namespace

// Each row count is timed in 5 repetitions of 100 paints.
BENCHMARK(BM_PaintHugeTable)->Arg(1000)->Arg(10000000)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the benchmark runs without a display; a platform the
    // user set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto small = results.find(1000), large = results.find(10000000);
    // Only when both row counts ran, since a filter may skip one.
    if (small != results.end() && large != results.end() && small->second.msPerPaint > 0) {
        std::printf("\n1,000 rows:       %.3f ms per paint, %.0f cell requests per paint\n",
                    small->second.msPerPaint, small->second.requestsPerPaint);
        std::printf("10,000,000 rows:  %.3f ms per paint, %.0f cell requests per paint\n",
                    large->second.msPerPaint, large->second.requestsPerPaint);
        std::printf("ratio 10,000,000 / 1,000 rows: %.3f (best of the repetitions)\n",
                    large->second.msPerPaint / small->second.msPerPaint);
    }
    return 0;
}
