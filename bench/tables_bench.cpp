// Paint cost of the View tab's value table in the real window: 10 header
// columns, 100 random jumps, one paint after each. A cell must not cost more
// on a file of 10,000,000 traces than on one of 1,000 (aim: ratio <= 1.5),
// nor cost a whole trace read and its processing: 4,000-sample traces with
// normalisation on are timed against 250-sample traces with processing off
// (aim: ratio <= 2). The big files are sparse: only the headers the paints
// show are written. Every painted cell is checked against the values the
// files were generated with.
#include "jobs.h"
#include "mainwindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

const int kFieldPos[10] = {1, 5, 9, 13, 17, 21, 25, 37, 41, 73};  // 32-bit words
const char* const kFieldName[10] = {"SEQWL", "SEQWR", "FFID", "TRCFLD", "SP",
                                    "CDP",   "TRCNUM", "DSREG", "RGE", "SRCX"};
const int kJumps = 100;
const int kSpread = 80;  // rows written around each jump target

int fieldValue(long long i, int k) { return int((i * (k + 3) + k) % 100000) - 50000; }

void put4(unsigned char* p, int v)
{
    const unsigned u = unsigned(v);
    p[0] = (unsigned char)(u >> 24);
    p[1] = (unsigned char)(u >> 16);
    p[2] = (unsigned char)(u >> 8);
    p[3] = (unsigned char)u;
}

std::vector<long long> jumpsFor(long long nt)
{
    std::mt19937_64 gen(2718);
    std::uniform_int_distribution<long long> pick(0, nt - 1);
    std::vector<long long> out(kJumps);
    for (long long& j : out)
        j = pick(gen);
    return out;
}

// A big-endian IEEE SEG-Y file. Headers are written for every trace of a
// small file and around the jump targets of a big one; the rest reads zero.
struct TestFile {
    QString path;
    long long nt;
    int ns;
    std::set<long long> written;
};

bool makeFile(TestFile& f)
{
    QFile out(f.path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray head(3600, 0);
    std::memset(head.data(), 0x40, 3200);
    unsigned char* bin = reinterpret_cast<unsigned char*>(head.data()) + 3200;
    bin[16] = 0x0F, bin[17] = 0xA0;  // 4000 us
    bin[20] = (unsigned char)(f.ns >> 8), bin[21] = (unsigned char)f.ns;
    bin[25] = 5;  // IEEE floats
    out.write(head);
    const long long step = 240 + 4LL * f.ns;
    if (!out.resize(3600 + f.nt * step))
        return false;
    if (f.nt <= 100000) {
        for (long long i = 0; i < f.nt; ++i)
            f.written.insert(i);
    } else {
        for (long long j : jumpsFor(f.nt))
            for (long long i = std::max(0LL, j - kSpread); i <= std::min(f.nt - 1, j + kSpread); ++i)
                f.written.insert(i);
    }
    QByteArray h(240, 0);
    for (long long i : f.written) {
        h.fill(0);
        unsigned char* p = reinterpret_cast<unsigned char*>(h.data());
        for (int k = 0; k < 10; ++k)
            put4(p + kFieldPos[k] - 1, fieldValue(i, k));
        out.seek(3600 + i * step);
        out.write(h);
    }
    return out.error() == QFileDevice::NoError;
}

struct Result {
    double msPerPaint = 0;
    long long cells = 0;
    long long wrong = 0;
};
std::map<std::tuple<long long, int, bool>, Result> results;  // (traces, samples, norm)

QTemporaryDir* scratch = nullptr;

void BM_ValueTable(benchmark::State& state)
{
    const long long nt = state.range(0);
    const int ns = int(state.range(1));
    const bool norm = state.range(2) != 0;
    TestFile f{scratch->filePath(QString("t%1_%2.sgy").arg(nt).arg(ns)), nt, ns, {}};
    if (!makeFile(f)) {
        state.SkipWithError("cannot write the test file");
        return;
    }

    MainWindow w;
    w.resize(1280, 800);
    w.show();
    w.findChild<QTabWidget*>("SeisTab")->setCurrentIndex(1);
    w.findChild<QTabWidget*>("hdrsLstTab")->setCurrentIndex(0);
    w.findChild<QCheckBox*>("ckFilt")->setChecked(false);
    w.findChild<QCheckBox*>("ckAgc")->setChecked(false);
    w.findChild<QCheckBox*>("ckNorm")->setChecked(norm);
    // The listing of the start folder first: arriving after the open, it
    // would make a folder row current, which closes the file.
    for (int i = 0; i < 2000 && jobsRunning(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    w.openFile(f.path);
    SeisFile* sf = w.sfile();
    auto* chooser = w.findChild<MyStringTable*>("hdrListCkGrid");
    auto* values = w.findChild<MyHugeTable*>("hdrListDtGrid");
    if (!sf || sf->Nt() != nt || !chooser || !values) {
        state.SkipWithError("the window did not open the test file");
        return;
    }
    // The ten fields ticked; the chooser reports a tick as a click on its
    // box does.
    for (int k = 0; k < 10; ++k)
        chooser->setCheck(sf->ThIdx(kFieldName[k]) - 1, 0, Qt::Checked);
    emit chooser->rowEvent(sf->ThIdx(kFieldName[9]) - 1, RowChecked);
    QApplication::processEvents();
    MyHugeTable& grid = *values;

    // Cells painted in a checking pass, compared with the generated values.
    bool recording = false;
    Result r;
    QObject::connect(&grid, &MyHugeTable::cellDataRequest, &grid,
                     [&](qint64 row, int col, QString& v) {
                         if (!recording)
                             return;
                         const int idx = grid.colTag(col);
                         double want = double(row + 1);
                         if (idx > 0) {
                             int k = 0;
                             while (k < 10 && sf->ThIdx(kFieldName[k]) != idx)
                                 ++k;
                             want = f.written.count(row) ? fieldValue(row, k) : 0;
                         }
                         ++r.cells;
                         if (v != HdrValueText(want))
                             ++r.wrong;
                     },
                     Qt::DirectConnection);

    const std::vector<long long> jumps = jumpsFor(nt);
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    size_t next = 0;
    double ms = 0;
    long long paints = 0;
    for (auto _ : state) {
        grid.setCurCell(jumps[next], -1);  // selects the trace: not timed
        next = (next + 1) % jumps.size();
        QApplication::processEvents();
        const auto t0 = std::chrono::steady_clock::now();
        grid.render(&image);
        const double one = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(one / 1000.0);
        ms += one;
        ++paints;
        recording = true;
        grid.render(&image);
        recording = false;
    }
    benchmark::DoNotOptimize(image.constBits());
    r.msPerPaint = ms / double(paints);
    state.counters["ms_per_paint"] = r.msPerPaint;
    state.counters["wrong_cells"] = double(r.wrong);
    const auto key = std::make_tuple(nt, ns, norm);
    auto it = results.find(key);
    if (it == results.end() || r.msPerPaint < it->second.msPerPaint)
        results[key] = r;
    QFile::remove(f.path);
}

} // namespace

BENCHMARK(BM_ValueTable)
    ->Args({1000, 250, 0})
    ->Args({10000000, 250, 0})
    ->Args({1000, 4000, 1})
    ->Args({10000000, 4000, 1})
    ->Iterations(kJumps)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    scratch = &dir;
    // A settings store of its own: the user's is neither read nor changed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto get = [](long long nt, int ns, bool norm) -> const Result* {
        auto it = results.find(std::make_tuple(nt, ns, norm));
        return it == results.end() || it->second.msPerPaint <= 0 ? nullptr : &it->second;
    };
    bool allRight = true;
    for (const auto& kv : results) {
        std::printf("%9lld traces, %4d samples, normalisation %-3s: %.3f ms per paint, %lld cells checked, %lld wrong\n",
                    std::get<0>(kv.first), std::get<1>(kv.first), std::get<2>(kv.first) ? "on" : "off",
                    kv.second.msPerPaint, kv.second.cells, kv.second.wrong);
        allRight = allRight && kv.second.wrong == 0 && kv.second.cells > 0;
    }
    if (!allRight)
        std::printf("SOME PAINTED CELLS DIFFER FROM THE GENERATED VALUES: the ratios below compare wrong results\n");
    auto ratio = [](const char* what, const Result* a, const Result* b, double aim) {
        if (!a || !b) {
            std::printf("%s: not measured\n", what);
            return;
        }
        const double q = a->msPerPaint / b->msPerPaint;
        std::printf("%s: %.3f (aim <= %.1f: %s)\n", what, q, aim, q <= aim ? "met" : "MISSED");
    };
    std::printf("\n");
    ratio("10,000,000 / 1,000 traces, 250 samples, processing off", get(10000000, 250, false),
          get(1000, 250, false), 1.5);
    ratio("10,000,000 / 1,000 traces, 4,000 samples, normalisation on", get(10000000, 4000, true),
          get(1000, 4000, true), 1.5);
    ratio("4,000 samples normalised / 250 samples plain, 10,000,000 traces", get(10000000, 4000, true),
          get(10000000, 250, false), 2.0);
    ratio("4,000 samples normalised / 250 samples plain, 1,000 traces", get(1000, 4000, true),
          get(1000, 250, false), 2.0);
    return 0;
}
