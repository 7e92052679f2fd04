// Listing a folder of 20 SEG-Y files of 100,000 traces of zeros (sparse),
// as the directory list recognises them: files with a -1 count of extended
// text headers against the same files with a count of 0, and files whose -1
// count is followed through 8 records of text to a real end record.
#include "util2.h"

#include <benchmark/benchmark.h>

#include "benchcolour.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kFiles = 20, kNs = 200, kNt = 100000, kTextRecords = 8;

// A folder of kFiles files whose binary header gives count extended text
// headers, with records of text after it (the last with the end stanza);
// the traces are a hole.
struct Folder {
    QTemporaryDir dir;
    explicit Folder(int count, int records)
    {
        std::vector<unsigned char> head(3600 + 3200 * size_t(records), ' ');
        unsigned char* bin = head.data() + 3200;
        std::memset(bin, 0, 400);
        si2(bin, 17, 4000, 1);
        si2(bin, 21, kNs, 1);
        si2(bin, 25, 5, 1);
        si2(bin, 305, count, 1);
        if (records > 0) std::memcpy(head.data() + 3600 + 3200 * (records - 1), "((SEG: EndText))", 16);
        const long long size = 3600 + 3200LL * records + (long long)kNt * (240 + 4 * kNs);
        for (int k = 0; k < kFiles; ++k) {
            QFile f(dir.filePath(QString("f%1.sgy").arg(k)));
            const qint64 n = qint64(head.size());
            if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(head.data()), n) != n ||
                !f.resize(size))
                std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        }
    }
    // The folder's entries recognised as a listing does; the sum of their
    // kinds, traces and skipped records, to compare the folders by.
    long long list() const
    {
        long long sum = 0;
        const QDir d(dir.path());
        for (const QString& name : d.entryList(QDir::Files, QDir::Name)) {
            const SeisLayout l = list_layout(QFile::encodeName(d.filePath(name)).constData());
            sum += l.kind * 1000000000LL + l.nt + l.textExt.records;
        }
        return sum;
    }
};

Folder& folder(int which)
{
    static std::unique_ptr<Folder> f[3];
    if (!f[which]) f[which] = std::make_unique<Folder>(which == 0 ? 0 : -1, which == 2 ? kTextRecords : 0);
    return *f[which];
}

template <int Which>
void BM_List(benchmark::State& state)
{
    const Folder& f = folder(Which);
    for (auto _ : state) benchmark::DoNotOptimize(f.list());
}

// The same listing with every file touched before it (untimed): nothing is
// known of the files, so every -1 count is searched: what the memo of
// searched counts saves.
template <int Which>
void BM_ListChanged(benchmark::State& state)
{
    const Folder& f = folder(Which);
    const QDir d(f.dir.path());
    std::vector<QByteArray> paths;
    for (const QString& name : d.entryList(QDir::Files, QDir::Name))
        paths.push_back(QFile::encodeName(d.filePath(name)));
    for (auto _ : state) {
        state.PauseTiming();
        for (const QByteArray& p : paths) ::utimensat(AT_FDCWD, p.constData(), nullptr, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(f.list());
    }
}

BENCHMARK(BM_List<0>)->Name("list_count0")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_List<1>)->Name("list_minus1_zeros")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_List<2>)->Name("list_minus1_text")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListChanged<0>)->Name("changed_count0")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListChanged<1>)->Name("changed_minus1_zeros")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListChanged<2>)->Name("changed_minus1_text")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const auto consoleOpts = vemlorbench::consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    vemlorbench::WallTimes rep(consoleOpts);
    benchmark::RunSpecifiedBenchmarks(&rep);
    // The same traces in every folder; the text records skipped only where
    // they end in a real end record.
    const long long plain = folder(0).list(), zeros = folder(1).list(), text = folder(2).list();
    const bool same = zeros == plain && text == plain + kFiles * kTextRecords;
    std::printf("folders recognised alike: %s\n", same ? "yes" : "NO, RESULTS DIFFER");
    if (rep.ms.count("list_count0") && rep.ms.count("list_minus1_zeros")) {
        const double r = rep.ms["list_minus1_zeros"] / rep.ms["list_count0"];
        std::printf("ratio -1 over zeros / count 0: %.2f  aim <= 3  %s\n", r, r <= 3 && same ? "met" : "MISSED");
    }
    if (rep.ms.count("list_count0") && rep.ms.count("list_minus1_text"))
        std::printf("ratio -1 over %d text records / count 0: %.2f\n", kTextRecords,
                    rep.ms["list_minus1_text"] / rep.ms["list_count0"]);
    // Every file searched at every listing, as without the memo.
    for (const char* k : {"minus1_zeros", "minus1_text"}) {
        const std::string changed = std::string("changed_") + k, listed = std::string("list_") + k;
        if (rep.ms.count(changed) && rep.ms.count("changed_count0") && rep.ms.count(listed))
            std::printf("%s searched at every listing: %.2f x count 0; keeping the records found saves %.0f %%\n", k,
                        rep.ms[changed] / rep.ms["changed_count0"], 100.0 * (1.0 - rep.ms[listed] / rep.ms[changed]));
    }
    benchmark::Shutdown();
    return 0;
}
