// The background jobs on a generated SEG-Y file of 1,000,000 traces x 250
// IEEE samples (page cache warm), each against a peer in the same run:
//   (a) forward trace search that finds nothing  vs segyio segy_traceheader
//       + segy_get_field over every trace;
//   (b) delay scan                                vs the same segyio loop on
//       the delay field;
//   (c) rewrite of two fields plus its undo       vs segyio reading and
//       writing the same header words (a rewrite loop and a restore loop;
//       the ratio to one loop is printed too), and vs one pread and one
//       pwrite of each 240-byte header, in a rewrite and a restore loop;
//       and, as the window runs them (each job on its own thread, from the
//       start of the rewrite to the end of its undo, undo file included),
//       against that loop in alternating rounds, medians compared;
//   (d) Save As of every trace                    vs cp of the file (and,
//       for scale, a plain read+write copy loop).
// Each pair checks that both sides computed the same result. The files live
// in a temporary folder beside the program and are deleted at the end.
#include "sgyfile.h"
#include "util2.h"
#include "jobs.h"

#include <benchmark/benchmark.h>

#include <segyio/segy.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kNs = 250;
// VEMLOR_BENCH_TRACES overrides the trace count (for a quick try).
const long long kNt = qEnvironmentVariableIsSet("VEMLOR_BENCH_TRACES") ? qEnvironmentVariableIntValue("VEMLOR_BENCH_TRACES") : 1000000;
const int kTraceSize = 240 + 4 * kNs;

std::string gDir;
std::string gFile;

int cdpOf(long long i) { return int(i % 50000) + 1; }
int delayOf(long long i) { return int((i * 7) % 1001) - 300; }

bool writeFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<unsigned char> head(3600, 0);
    std::memset(head.data(), 0x40, 3200);
    si2(head.data(), 3200 + 17, 2000, 1);
    si2(head.data(), 3200 + 21, kNs, 1);
    si2(head.data(), 3200 + 25, 5, 1);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::vector<unsigned char> tr(kTraceSize);
    for (long long i = 0; i < kNt && ok; ++i) {
        std::memset(tr.data(), 0, 240);
        si4(tr.data(), 1, int(i + 1), 1);
        si4(tr.data(), 17, int(i / 10), 1);
        si4(tr.data(), 21, cdpOf(i), 1);
        si2(tr.data(), 109, short(delayOf(i)), 1);
        si2(tr.data(), 115, kNs, 1);
        for (int j = 0; j < kNs; ++j)
            sieee4(tr.data(), 241 + 4 * j, float((j - 125) * 0.5 + double(i % 97)), 1);
        ok = std::fwrite(tr.data(), 1, tr.size(), f) == tr.size();
    }
    return std::fclose(f) == 0 && ok;
}

double seconds(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

struct Pair {
    const char* name;
    double aim;                                       // largest ours/peer accepted
    double ours = 0, peer = 0, peer1 = 0, floor = 0;  // seconds
    bool same = false;
};
std::vector<Pair> gPairs;

void report(benchmark::State& state, const Pair& p)
{
    state.counters["traces_per_s"] = double(kNt) / p.ours;
    state.counters["peer_traces_per_s"] = double(kNt) / p.peer;
    state.counters["ratio_to_peer"] = p.ours / p.peer;
    gPairs.push_back(p);
}

// segyio over every trace header: the values of one field.
struct SegyLoop {
    segy_file* fp = nullptr;
    long trace0 = 0;
    int trsize = 0;
    explicit SegyLoop(const char* mode)
    {
        fp = segy_open(gFile.c_str(), mode);
        std::vector<char> bin(static_cast<size_t>(segy_binheader_size()));
        if (fp && segy_binheader(fp, bin.data()) == SEGY_OK) {
            trace0 = segy_trace0(bin.data());
            trsize = segy_trsize(segy_format(bin.data()), segy_samples(bin.data()));
        }
    }
    ~SegyLoop()
    {
        if (fp)
            segy_close(fp);
    }
};

// segyio's header read and field value over every trace, while f(i, v) is true.
template <class F>
void eachField(int field, F f)
{
    SegyLoop s("rb");
    std::vector<char> th(SEGY_TRACE_HEADER_SIZE);
    for (long long i = 0; i < kNt && s.fp; ++i) {
        int32_t v = 0;
        if (segy_traceheader(s.fp, int(i), th.data(), s.trace0, s.trsize) != SEGY_OK)
            break;
        segy_get_field(th.data(), field, &v);
        if (!f(i, v))
            break;
    }
}

void runOurs(Worker* w)
{
    w->process();
    delete w;
}

void BM_SearchNothing(benchmark::State& state)
{
    Pair p{"(a) search finding nothing vs segyio header loop", 1.0};
    for (auto _ : state) {
        SgyFile f;
        f.name = gFile;
        f.setActive(true);
        int hit = -2;
        QString fin;
        auto* w = new TraceFindWorker(&f, 0, "CDP", -7, ">", "=");
        QObject::connect(w, &TraceFindWorker::efind, [&hit](int t) { hit = t; });
        QObject::connect(w, &Worker::efin, [&fin](QString m) { fin = m; });
        auto t0 = std::chrono::steady_clock::now();
        runOurs(w);
        p.ours = seconds(t0);

        long long found = -1;
        t0 = std::chrono::steady_clock::now();
        eachField(SEGY_TR_ENSEMBLE, [&found](long long i, int32_t v) {
            if (v == -7)
                found = i;
            return v != -7;
        });
        p.peer = seconds(t0);
        p.same = hit == -2 && found == -1 && fin == "Trace Not Found";
        state.SetIterationTime(p.ours);
    }
    report(state, p);
}

void BM_DelayScan(benchmark::State& state)
{
    Pair p{"(b) delay scan vs segyio header loop", 1.0};
    for (auto _ : state) {
        SgyFile f;
        f.name = gFile;
        f.setActive(true);
        int lo = 1, hi = -1;
        auto* w = new DelayScanWorker(&f);
        QObject::connect(w, &DelayScanWorker::edelay, [&](int a, int b) {
            lo = a;
            hi = b;
        });
        auto t0 = std::chrono::steady_clock::now();
        runOurs(w);
        p.ours = seconds(t0);

        int plo = 0, phi = 0;
        t0 = std::chrono::steady_clock::now();
        eachField(SEGY_TR_DELAY_REC_TIME, [&](long long i, int32_t v) {
            if (i == 0 || v < plo)
                plo = v;
            if (i == 0 || v > phi)
                phi = v;
            return true;
        });
        p.peer = seconds(t0);
        p.same = lo == plo && hi == phi && lo == -300 && hi > lo;
        if (!p.same)
            std::printf("delay range: ours %d..%d, segyio %d..%d\n", lo, hi, plo, phi);
        state.SetIterationTime(p.ours);
    }
    report(state, p);
}

// CDP and SP of a header as stored (big-endian).
void fieldsOf(long long i, int& cdp, int& sp)
{
    SgyFile f;
    f.name = gFile;
    f.setActive(true);
    cdp = int(f.Rh(i, "CDP"));
    sp = int(f.Rh(i, "SP"));
}

// The floor of a rewrite and its undo: each header read with one pread and
// written back whole with one pwrite, twice (rewrite, then restore); the
// seconds taken, or -1 when the values read back are not those written.
double preadPwriteLoops()
{
    const int fd = ::open(gFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::vector<int32_t> old(size_t(kNt) * 2);
    unsigned char h[240];
    bool ok = true;
    ::sync();
    const auto t0 = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 2 && ok; ++pass) {
        for (long long i = 0; i < kNt && ok; ++i) {
            const off_t at = off_t(3600 + i * kTraceSize);
            ok = ::pread(fd, h, sizeof h, at) == ssize_t(sizeof h);
            if (pass == 0) {
                old[size_t(i) * 2] = i4(h, 21, 1);
                old[size_t(i) * 2 + 1] = i4(h, 17, 1);
                si4(h, 21, int(2 * (i + 1)), 1);
                si4(h, 17, int(2 * (i + 1) + 1), 1);
            } else {
                si4(h, 21, old[size_t(i) * 2], 1);
                si4(h, 17, old[size_t(i) * 2 + 1], 1);
            }
            ok = ok && ::pwrite(fd, h, sizeof h, at) == ssize_t(sizeof h);
        }
    }
    const double t = seconds(t0);
    ::close(fd);
    int c = 0, sp = 0;
    fieldsOf(kNt - 1, c, sp);
    return ok && c == cdpOf(kNt - 1) && sp == int((kNt - 1) / 10) ? t : -1;
}

void BM_RewriteAndUndo(benchmark::State& state)
{
    Pair p{"(c) rewrite of two fields + undo vs segyio read+write", 2.0};
    Pair q{"(c) rewrite of two fields + undo vs pread+pwrite, twice", 1.5};
    for (auto _ : state) {
        const std::string undo = gDir + "/undo.tmp";
        QMap<QString, SeisTrExpr> m;
        m.insert("CDP", SeisTrExpr("N*2"));
        m.insert("SP", SeisTrExpr("H(21,4)+1"));
        QString fin1, fin2;
        bool updatedRight = false;
        {
            SgyFile f;
            f.name = gFile;
            f.setActive(true);
            auto* up = new ChangeThExprWorker(&f, m, QString::fromStdString(undo), 0);
            QObject::connect(up, &Worker::efin, [&fin1](QString s) { fin1 = s; });
            auto* un = new ChangeThExprWorker(&f, m, QString::fromStdString(undo), 1);
            QObject::connect(un, &Worker::efin, [&fin2](QString s) { fin2 = s; });
            ::sync();
            auto t0 = std::chrono::steady_clock::now();
            runOurs(up);
            const double tUp = seconds(t0);
            int c = 0, s = 0;
            fieldsOf(kNt - 1, c, s);
            updatedRight = c == int(2 * kNt) && s == c + 1;
            t0 = std::chrono::steady_clock::now();
            runOurs(un);
            p.ours = tUp + seconds(t0);
        }
        int c0 = 0, s0 = 0;
        fieldsOf(kNt - 1, c0, s0);
        const bool restored = c0 == cdpOf(kNt - 1) && s0 == int((kNt - 1) / 10);

        // The same words by segyio: rewrite, then put the old values back.
        SegyLoop sg("r+b");
        std::vector<char> th(SEGY_TRACE_HEADER_SIZE);
        std::vector<int32_t> old(size_t(kNt) * 2);
        bool ok = sg.fp != nullptr;
        ::sync();
        auto t0 = std::chrono::steady_clock::now();
        for (long long i = 0; i < kNt && ok; ++i) {
            ok = segy_traceheader(sg.fp, int(i), th.data(), sg.trace0, sg.trsize) == SEGY_OK;
            int32_t cdp = 0;
            segy_get_field(th.data(), SEGY_TR_ENSEMBLE, &cdp);
            segy_get_field(th.data(), SEGY_TR_ENERGY_SOURCE_POINT, &old[size_t(i) * 2 + 1]);
            old[size_t(i) * 2] = cdp;
            segy_set_field(th.data(), SEGY_TR_ENSEMBLE, int32_t(2 * (i + 1)));
            segy_set_field(th.data(), SEGY_TR_ENERGY_SOURCE_POINT, int32_t(2 * (i + 1) + 1));
            ok = ok && segy_write_traceheader(sg.fp, int(i), th.data(), sg.trace0, sg.trsize) == SEGY_OK;
        }
        segy_flush(sg.fp, false);
        p.peer1 = seconds(t0);
        for (long long i = 0; i < kNt && ok; ++i) {
            ok = segy_traceheader(sg.fp, int(i), th.data(), sg.trace0, sg.trsize) == SEGY_OK;
            segy_set_field(th.data(), SEGY_TR_ENSEMBLE, old[size_t(i) * 2]);
            segy_set_field(th.data(), SEGY_TR_ENERGY_SOURCE_POINT, old[size_t(i) * 2 + 1]);
            ok = ok && segy_write_traceheader(sg.fp, int(i), th.data(), sg.trace0, sg.trsize) == SEGY_OK;
        }
        segy_flush(sg.fp, false);
        p.peer = seconds(t0);
        p.same = ok && fin1.isEmpty() && fin2 == "Undone" && updatedRight && restored;

        q.ours = p.ours;
        q.peer = preadPwriteLoops();
        q.same = p.same && q.peer > 0;
        state.SetIterationTime(p.ours);
    }
    report(state, p);
    gPairs.push_back(q);
}

// Runs w on its own thread as the window does, its end reaching this (the
// GUI) thread queued; returns its end message once the thread is gone.
QString runAsWindow(Worker* w)
{
    QString fin;
    QEventLoop loop;
    QObject::connect(w, &Worker::efin, &loop, [&fin](QString s) { fin = s; });
    QPointer<QThread> th = startJob(w);
    QObject::connect(th, &QThread::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(30 * 60 * 1000, &loop, &QEventLoop::quit);  // a bound, never reached
    if (th)
        loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return fin;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The rewrite and its undo as the user runs them in the window, from the
// start of the rewrite job to the end of the undo job, against the
// pread+pwrite loops, in alternating rounds (VEMLOR_BENCH_ROUNDS, 5 by
// default); the medians are compared.
void BM_RewriteAndUndoAsTheWindow(benchmark::State& state)
{
    Pair p{"(c) rewrite + undo as the window runs them vs pread+pwrite", 1.5};
    const int rounds = qEnvironmentVariableIsSet("VEMLOR_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("VEMLOR_BENCH_ROUNDS") : 5;
    const QString undo = QString::fromStdString(gDir + "/undo.tmp");
    QMap<QString, SeisTrExpr> m;
    m.insert("CDP", SeisTrExpr("N*2"));
    m.insert("SP", SeisTrExpr("H(21,4)+1"));
    const int probe = ::open(gFile.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t lastAt = off_t(3600 + (kNt - 1) * kTraceSize);
    for (auto _ : state) {
        std::vector<double> ours, peer;
        bool same = probe >= 0;
        for (int r = 0; r < std::max(rounds, 1); ++r) {
            {
                SgyFile f;
                f.name = gFile;
                f.setActive(true);
                ::sync();
                const auto t0 = std::chrono::steady_clock::now();
                auto* rewrite = new ChangeThExprWorker(&f, m, undo, 0);
                // The window keeps what the rewrite wrote for its undo.
                const ChangeThExprWorker::Layout made = rewrite->layout();
                const QString up = runAsWindow(rewrite);
                // The last header as the rewrite left it: one pread of 8 bytes.
                unsigned char b[8] = {};
                same = same && ::pread(probe, b, 8, lastAt + 16) == 8 && up.isEmpty() &&
                       i4(b, 5, 1) == int(2 * kNt) && i4(b, 1, 1) == int(2 * kNt) + 1;
                const QString un = runAsWindow(new ChangeThExprWorker(&f, made, undo));
                ours.push_back(seconds(t0));
                same = same && un == "Undone";
            }
            int c = 0, s = 0;
            fieldsOf(kNt - 1, c, s);
            same = same && c == cdpOf(kNt - 1) && s == int((kNt - 1) / 10);
            const double t = preadPwriteLoops();
            same = same && t > 0;
            peer.push_back(t);
        }
        p.ours = median(ours);
        p.peer = median(peer);
        p.same = same;
        std::printf("%d rounds: ours %.3f..%.3f s, pread+pwrite %.3f..%.3f s\n", int(ours.size()),
                    *std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()),
                    *std::min_element(peer.begin(), peer.end()), *std::max_element(peer.begin(), peer.end()));
        state.SetIterationTime(p.ours);
    }
    if (probe >= 0)
        ::close(probe);
    gPairs.push_back(p);
}

void BM_SaveAll(benchmark::State& state)
{
    Pair p{"(d) Save As of every trace vs cp", 1.5};
    for (auto _ : state) {
        const std::string out = gDir + "/saved.sgy", copy = gDir + "/copy.sgy";
        SgyFile f;
        f.name = gFile;
        f.setActive(true);
        QString fin = "x";
        auto* w = new SaveAsWorker(&f, QString::fromStdString(out), "Trace #", 1, int(kNt), 0, 0, 0, 5, false);
        QObject::connect(w, &Worker::efin, [&fin](QString s) { fin = s; });
        // Both sides start without dirty pages waiting to be written back.
        ::sync();
        auto t0 = std::chrono::steady_clock::now();
        runOurs(w);
        p.ours = seconds(t0);
        ::sync();
        const std::string cmd = "cp '" + gFile + "' '" + copy + "'";
        t0 = std::chrono::steady_clock::now();
        const int rc = std::system(cmd.c_str());
        p.peer = seconds(t0);
        // The floor of any copy through user space: read and write in 4 MiB
        // pieces (cp moves the bytes inside the kernel instead).
        ::unlink(copy.c_str());
        ::sync();
        t0 = std::chrono::steady_clock::now();
        {
            const int in = ::open(gFile.c_str(), O_RDONLY), outFd = ::open(copy.c_str(), O_WRONLY | O_CREAT, 0644);
            std::vector<char> buf(4 << 20);
            ssize_t r = 0;
            while (in >= 0 && outFd >= 0 && (r = ::read(in, buf.data(), buf.size())) > 0)
                if (::write(outFd, buf.data(), size_t(r)) != r)
                    break;
            ::close(in);
            ::close(outFd);
        }
        p.floor = seconds(t0);
        // Same size, and the samples of a trace in the middle read alike.
        SgyFile o;
        o.name = out;
        o.setActive(true);
        bool same = rc == 0 && fin.isEmpty() && getfilesize64(out.c_str()) == getfilesize64(copy.c_str()) &&
                    o.Nt() == int(kNt);
        for (long long i : {0LL, kNt / 2, kNt - 1}) {
            std::vector<float> a(kNs);
            const float* s = f.Rs(i);
            if (!s)
                same = false;
            else
                std::memcpy(a.data(), s, sizeof(float) * kNs);
            const float* b = o.Rs(i);
            same = same && b && std::memcmp(a.data(), b, sizeof(float) * kNs) == 0 &&
                   o.Rh(i, "CDP") == f.Rh(i, "CDP");
        }
        p.same = same;
        ::unlink(out.c_str());
        ::unlink(copy.c_str());
        state.SetIterationTime(p.ours);
    }
    report(state, p);
}

} // namespace

BENCHMARK(BM_SearchNothing)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelayScan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteAndUndo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteAndUndoAsTheWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, size_t(n)) : std::string("./x");
    QTemporaryDir tmp(QString::fromStdString(exe.substr(0, exe.rfind('/')) + "/jobs_bench_XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    gDir = tmp.path().toStdString();
    gFile = gDir + "/big.sgy";
    std::printf("generating %lld traces x %d samples (%.2f GB) in %s\n", kNt, kNs,
                (3600.0 + double(kNt) * kTraceSize) / 1e9, gDir.c_str());
    if (!writeFile(gFile)) {
        std::fprintf(stderr, "cannot write %s\n", gFile.c_str());
        return 1;
    }
    // Warm the page cache the same way for every reader.
    std::system(("cat '" + gFile + "' > /dev/null").c_str());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-56s %12s %12s %8s %6s  %s\n", "job", "ours tr/s", "peer tr/s", "ratio", "aim", "result");
    int missed = 0;
    for (const Pair& p : gPairs) {
        const double r = p.ours / p.peer;
        const bool met = r <= p.aim;
        missed += !met || !p.same;
        std::printf("%-56s %12.0f %12.0f %8.2f %6.1f  %s%s\n", p.name, double(kNt) / p.ours, double(kNt) / p.peer, r,
                    p.aim, p.same ? "same result" : "RESULTS DIFFER", met ? "" : "  AIM MISSED");
        if (p.floor > 0)
            std::printf("%-56s %12s %12.0f %8.2f\n", "    (d) against a read+write copy loop", "",
                        double(kNt) / p.floor, p.ours / p.floor);
        if (p.peer1 > 0)
            std::printf("%-56s %12s %12.0f %8.2f\n", "    (c) against one segyio read+write loop", "",
                        double(kNt) / p.peer1, p.ours / p.peer1);
    }
    std::printf(missed ? "\n%d aim(s) missed or result(s) differ\n" : "\nevery aim met\n", missed);
    return 0;
}
