// The read-ahead of the file classes: whatever the walk, every value read
// through the blocks is the value read without them, bit for bit, and every
// write shows in the next read of the bytes it wrote, from any thread.
#include "filetest.h"
#include "seistrexpr.h"
#include "sgyfile.h"
#include "traceblocks.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// A file class with its read-ahead in view.
template <class T>
class Probe : public T {
public:
    const TraceBlocks& readAhead() const { return this->blocks; }
};

template <class T>
std::unique_ptr<Probe<T>> openProbe(const std::string& path, bool readAhead)
{
    auto f = std::make_unique<Probe<T>>();
    f->setReadAhead(readAhead);
    f->name = path;
    f->useDelay = 1;
    f->setActive(true);
    return f;
}

uint64_t bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::vector<unsigned char> floatBytes(const float* p, int n)
{
    if (!p)
        return {};
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    return std::vector<unsigned char>(b, b + 4 * size_t(n));
}

struct Raw {
    int rc = 0;
    std::vector<unsigned char> bytes;
};

Raw raw(SeisFile& f, long long i, bool hdrOnly)
{
    Raw r;
    unsigned char* buf = nullptr;
    r.rc = f.ReadRawTrace(buf, i, hdrOnly);
    if (buf && r.rc > 0)
        r.bytes.assign(buf, buf + r.rc);
    delete[] buf;
    return r;
}

// Everything a's readers give for trace i equals b's.
void expectSameTrace(SgyFile& a, SgyFile& b, long long i)
{
    SCOPED_TRACE(testing::Message() << "trace " << i);
    const int ns = a.Ns();
    unsigned char ha[240] = {}, hb[240] = {};
    const std::vector<unsigned char> sa = floatBytes(a.Rs(i, ha), ns);
    const std::vector<unsigned char> sb = floatBytes(b.Rs(i, hb), ns);
    ASSERT_EQ(sa, sb);
    ASSERT_EQ(std::memcmp(ha, hb, sizeof ha), 0);
    for (bool hdrOnly : {false, true}) {
        const Raw ra = raw(a, i, hdrOnly), rb = raw(b, i, hdrOnly);
        ASSERT_EQ(ra.rc, rb.rc) << hdrOnly;
        ASSERT_EQ(ra.bytes, rb.bytes) << hdrOnly;
    }
    for (int idx = 0; idx < a.ThCount(); idx += 5)
        ASSERT_EQ(bits(a.Rh(i, idx)), bits(b.Rh(i, idx))) << idx;
    const Ttr ta = a.Tt(i), tb = b.Tt(i);
    ASSERT_EQ(ta.ns, tb.ns);
    ASSERT_EQ(ta.dly, tb.dly);
    ASSERT_EQ(std::memcmp(ta.hdr, tb.hdr, size_t(a.hdrLen)), 0);
    ASSERT_EQ(floatBytes(ta.smp, ta.ns), floatBytes(tb.smp, tb.ns));
}

// The walks of the test: forwards, backwards, with steps of 3 (still a
// walk), random, and back and forth across block edges.
std::vector<std::vector<long long>> walks(long long nt)
{
    std::vector<long long> fwd, bwd, step3, rnd, zigzag;
    for (long long i = 0; i < nt; ++i) {
        fwd.push_back(i);
        bwd.push_back(nt - 1 - i);
    }
    for (long long i = 1; i < nt; i += 3)
        step3.push_back(i);
    std::mt19937 rng(7);
    for (long long k = 0; k < nt; ++k)
        rnd.push_back(std::uniform_int_distribution<long long>(0, nt - 1)(rng));
    for (long long i = 0; i + 8 < nt; i += 8)
        for (long long d : {0, 5, 2, 8, 1, 7, 3})
            zigzag.push_back(i + d);
    return {fwd, bwd, step3, rnd, zigzag};
}

template <class T>
void expectSameWalks(const std::string& path, long long nt)
{
    auto a = openProbe<T>(path, true);
    auto b = openProbe<T>(path, false);
    ASSERT_EQ(a->Nt(), nt);
    ASSERT_EQ(b->Nt(), nt);
    for (const std::vector<long long>& w : walks(nt)) {
        a->cache.Reset();
        b->cache.Reset();
        for (long long i : w) {
            expectSameTrace(*a, *b, i);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
    // The walks were served by blocks, never more than two of them.
    EXPECT_GT(a->readAhead().fills(), 0);
    EXPECT_LE(a->readAhead().heldBytes(), TraceBlocks::kBlocks * TraceBlocks::kMaxBytes);
    EXPECT_EQ(b->readAhead().fills(), 0);
    EXPECT_EQ(b->readAhead().heldBytes(), 0);
}

class ReadAhead : public fx::FileTest {};

double sampleOf(int fmt, int i, int j)
{
    const int v = (i * 37 + j * 11) % 200 - 100;
    return (fmt == 1 || fmt == 4 || fmt == 5) ? v * 0.5 : v;
}

TEST_F(ReadAhead, SegyEveryFormatAndByteOrder)
{
    for (int fmt = 1; fmt <= 8; ++fmt) {
        for (int flag : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "format " << fmt << " flag " << flag);
            fx::Sgy s;
            s.fmt = fmt;
            s.flag = flag;
            s.nt = 500;
            s.ns = 31;
            s.junk = 77;  // surplus bytes after the last trace
            s.sample = [fmt](int i, int j) { return sampleOf(fmt, i, j); };
            s.header = [flag](int i, unsigned char* h) {
                fx::put4(h, 21, 1000 + i, flag);
                fx::put2(h, 109, (i % 9) * 4 - 16, flag);  // delay
                fx::put2(h, 169, i % 5 == 0 ? 1 : 0, flag);  // weighting
            };
            expectSameWalks<SgyFile>(write(fx::build(s)), 500);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST_F(ReadAhead, SuAndCstLayouts)
{
    for (int flag : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "SU flag " << flag);
        fx::Su s;
        s.flag = flag;
        s.nt = 400;
        s.ns = 50;
        s.header = [flag](int i, unsigned char* h) { fx::put2(h, 109, i % 7, flag); };
        expectSameWalks<SuFile>(write(fx::build(s), "a.su"), 400);
        if (HasFatalFailure())
            return;
    }
    for (int fmt : {1, 2, 3, 4, 7, 8}) {
        SCOPED_TRACE(testing::Message() << "CST format " << fmt);
        fx::Cst c;
        c.fmt = fmt;
        c.nt = 300;
        c.scale = 1;
        c.word = [](int i, int j) { return uint32_t(i * 7919 + j * 104729) ^ 0x3F000000u; };
        expectSameWalks<CstFile>(write(fx::build(c), "a.cst"), 300);
        if (HasFatalFailure())
            return;
    }
}

// Traces near the block limit: two to a block at most.
TEST_F(ReadAhead, LargeTraces)
{
    fx::Sgy s;
    s.fmt = 5;
    s.ns = 100000;
    s.nsInLongWord = true;
    s.nt = 7;
    s.sample = [](int i, int j) { return double(i * 3 + (j % 1000)); };
    expectSameWalks<SgyFile>(write(fx::build(s)), 7);
}

// The file shrinks after opening: the trace cut in its middle and the traces
// gone after it read as without blocks (zeros, short raw reads), in both
// directions, and the traces before them stay exact.
TEST_F(ReadAhead, LastShortAndCutTraces)
{
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards);
        fx::Sgy s;
        s.nt = 120;
        s.ns = 25;
        s.fmt = 1;
        s.header = [](int i, unsigned char* h) { fx::put4(h, 21, 7 * i, 1); };
        const std::string path = write(fx::build(s), backwards ? "b.sgy" : "f.sgy");
        auto a = openProbe<SgyFile>(path, true);
        auto b = openProbe<SgyFile>(path, false);
        ASSERT_EQ(a->Nt(), 120);
        const long long ts = a->traceSize;
        ASSERT_EQ(::truncate(path.c_str(), 3600 + 115 * ts + 240 + 10), 0);
        a->cache.Reset();
        b->cache.Reset();
        for (long long k = 0; k < 120; ++k) {
            const long long i = backwards ? 119 - k : k;
            expectSameTrace(*a, *b, i);
            ASSERT_FALSE(HasFatalFailure());
        }
        EXPECT_EQ(raw(*a, 115, false).rc, -1);
        EXPECT_EQ(raw(*a, 115, true).rc, 240);
        EXPECT_EQ(raw(*a, 116, true).rc, -1);
        EXPECT_EQ(a->Rh(114, "CDP"), 7.0 * 114);
        EXPECT_EQ(a->Rh(117, "CDP"), 0.0);
        EXPECT_EQ(a->Rs(118)[3], 0.0f);
        EXPECT_GT(a->readAhead().fills(), 0);
    }
}

// --- writes ------------------------------------------------------------------

struct Writer {
    const char* name;
    bool segyOnly;
    std::function<bool(SgyFile&, long long)> write;
};

std::vector<Writer> writers()
{
    return {
        {"Wh", false, [](SgyFile& f, long long i) { return f.Wh(i, "CDP", 50000.0 + i); }},
        {"Wvlist", false,
         [](SgyFile& f, long long i) {
             QMap<QString, double> v{{"CDP", 60000.0 + i}, {"NOSUCH", 1.0}};
             return f.Wvlist(i, &v);
         }},
        {"Welist", false,
         [](SgyFile& f, long long i) {
             QMap<QString, SeisTrExpr> e;
             e.insert("CDP", SeisTrExpr(f.hdrLen == 256 ? "H(13,4)*3+1" : "H(21,4)*3+1"));
             return f.Welist(i, &e);
         }},
        {"WriteRawTrace header", false,
         [](SgyFile& f, long long i) {
             Raw r = raw(f, i, true);
             if (r.rc <= 0)
                 return false;
             for (size_t k = 0; k < r.bytes.size(); k += 3)
                 r.bytes[k] ^= 0x5A;
             return f.WriteRawTrace(r.bytes.data(), i, true) >= 0;
         }},
        {"WriteRawTrace whole", false,
         [](SgyFile& f, long long i) {
             Raw r = raw(f, i, false);
             if (r.rc <= 0)
                 return false;
             for (size_t k = 0; k < r.bytes.size(); k += 7)
                 r.bytes[k] = (unsigned char)(r.bytes[k] + 1);
             return f.WriteRawTrace(r.bytes.data(), i, false) >= 0;
         }},
        {"UpdateBinHed", true,
         [](SgyFile& f, long long) {
             QVector<QString> t;
             for (int k = 0; k < f.hed.count(); ++k)
                 t.append(f.hed.sval(k));
             t[0] = QString::number(f.hed.val(0) + 1);
             return f.UpdateBinHed(t);
         }},
        {"UpdateTxtHed", true, [](SgyFile& f, long long) { return f.UpdateTxtHed("C 1 rewritten\n"); }},
    };
}

// The stored bytes of trace i as the file holds them now.
std::vector<unsigned char> fileTrace(const std::string& path, long long off, int n)
{
    QFile q(QString::fromStdString(path));
    if (!q.open(QIODevice::ReadOnly) || !q.seek(off))
        return {};
    const QByteArray b = q.read(n);
    return std::vector<unsigned char>(b.begin(), b.end());
}

// Trace i and its neighbours, read by the file with blocks, are what the
// file holds and what a file without blocks reads.
template <class T>
void expectCurrent(Probe<T>& a, const std::string& path, long long i)
{
    auto b = openProbe<T>(path, false);
    const long long stride = a.traceStep > 0 ? a.traceStep : a.traceSize;
    const long long base = a.typeIdx() == 1 ? 3600 : 0;
    a.cache.Reset();
    for (long long k : {i - 1, i, i + 1, i + 2}) {
        if (k < 0 || k >= a.Nt())
            continue;
        EXPECT_EQ(raw(a, k, false).bytes, fileTrace(path, base + k * stride, a.traceSize)) << k;
        expectSameTrace(a, *b, k);
    }
}

// Walks forward so that blocks hold traces around i.
void walkOver(SgyFile& f, long long upTo)
{
    for (long long k = 0; k <= upTo && k < f.Nt(); ++k)
        f.Rh(k, 1);
}

template <class T>
void writeThenRead(const std::string& path, bool fromWorker, bool readInWorker)
{
    auto a = openProbe<T>(path, true);
    ASSERT_GT(a->Nt(), 100);
    for (const Writer& w : writers()) {
        if (w.segyOnly && a->typeIdx() != 1)
            continue;
        SCOPED_TRACE(w.name);
        for (long long i : {1LL, 41LL, (long long)a->Nt() - 1}) {
            SCOPED_TRACE(i);
            walkOver(*a, a->Nt() - 1);
            walkOver(*a, i + 3);
            const long long fillsBefore = a->readAhead().fills();
            bool ok = false;
            if (fromWorker)
                std::thread([&] { ok = w.write(*a, i); }).join();
            else
                ok = w.write(*a, i);
            ASSERT_TRUE(ok);
            // The write updated the block rather than dropping it.
            const Raw r = raw(*a, i, false);
            EXPECT_EQ(a->readAhead().fills(), fillsBefore);
            EXPECT_EQ(r.rc, a->traceSize);
            if (readInWorker)
                std::thread([&] { expectCurrent(*a, path, i); }).join();
            else
                expectCurrent(*a, path, i);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST_F(ReadAhead, WritesShowInTheNextRead)
{
    fx::Sgy s;
    s.nt = 300;
    s.ns = 40;
    s.text = QByteArray(3200, 'C');
    const std::string sgy = write(fx::build(s));
    fx::Su su;
    su.nt = 200;
    const std::string suPath = write(fx::build(su), "a.su");
    fx::Cst c;
    c.nt = 150;
    const std::string cst = write(fx::build(c), "a.cst");
    struct Way {
        bool writeInWorker, readInWorker;
    };
    for (Way way : {Way{false, false}, Way{true, false}, Way{false, true}, Way{true, true}}) {
        SCOPED_TRACE(testing::Message() << "write in worker " << way.writeInWorker << ", read in worker "
                                        << way.readInWorker);
        writeThenRead<SgyFile>(sgy, way.writeInWorker, way.readInWorker);
        writeThenRead<SuFile>(suPath, way.writeInWorker, way.readInWorker);
        writeThenRead<CstFile>(cst, way.writeInWorker, way.readInWorker);
        if (HasFatalFailure())
            return;
    }
}

// A worker rewrites the headers one trace after the other while this thread
// walks the file back and forth: a trace whose write has returned always
// reads with its new value, here and in the worker, and no read sees a value
// that was never written.
TEST_F(ReadAhead, WorkerWritesWhileTheOwnerWalks)
{
    const int nt = 2000;
    fx::Sgy s;
    s.nt = nt;
    s.ns = 60;
    s.fmt = 3;
    s.header = [](int i, unsigned char* h) { fx::put4(h, 21, i, 1); };
    auto f = openProbe<SgyFile>(write(fx::build(s)), true);
    ASSERT_EQ(f->Nt(), nt);
    std::atomic<int> written{-1};
    std::atomic<int> bad{0};
    std::thread worker([&] {
        for (int i = 0; i < nt; ++i) {
            bad += !f->Wh(i, "CDP", 100000.0 + i);
            written.store(i, std::memory_order_release);
            for (int k = std::max(0, i - 2); k <= std::min(nt - 1, i + 2); ++k) {
                const double v = f->Rh(k, "CDP");
                bad += v != (k <= i ? 100000.0 + k : double(k));
            }
        }
    });
    for (int pass = 0; pass < 6 && written.load() < nt - 1; ++pass) {
        for (int k = 0; k < nt; ++k) {
            const int i = pass % 2 ? nt - 1 - k : k;
            const int done = written.load(std::memory_order_acquire);
            const double v = f->Rh(i, "CDP");
            const double hdr = fx::get4(f->Tt(i).hdr, 21, 1);
            if (i <= done)
                bad += v != 100000.0 + i;
            else
                bad += v != i && v != 100000.0 + i;
            bad += hdr != i && hdr != 100000.0 + i;
            if (k % 256 == 0)
                f->cache.Reset();
        }
    }
    worker.join();
    EXPECT_EQ(bad.load(), 0);
    for (int i = 0; i < nt; i += 97)
        EXPECT_EQ(f->Rh(i, "CDP"), 100000.0 + i);
}

// --- the walk detection on its own --------------------------------------------

class Blocks : public fx::FileTest {
protected:
    // A sparse file of nt traces of ts bytes; trace i begins with i.
    int sparse(long long nt, int ts, const std::vector<long long>& marked)
    {
        const std::string path = write(QByteArray(), "blocks.bin");
        const int fd = ::open(path.c_str(), O_RDWR);
        for (long long i : marked)
            ::pwrite(fd, &i, sizeof i, i * ts);
        if (::ftruncate(fd, nt * ts) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
};

TEST_F(Blocks, WalksReadBlocksRandomReadsDoNot)
{
    const long long nt = 1000000;
    const int ts = 1000;
    std::vector<long long> marked;
    for (long long i = 0; i < 300; ++i) {
        marked.push_back(i);
        marked.push_back(nt - 1 - i);
    }
    const int fd = sparse(nt, ts, marked);
    ASSERT_GE(fd, 0);
    TraceBlocks b;
    b.setLayout(fd, 0, ts, ts, nt);

    // A bisection's reads come alone.
    std::mt19937_64 rng(3);
    for (int k = 0; k < 2000; ++k)
        EXPECT_EQ(b.trace(std::uniform_int_distribution<long long>(0, nt - 1)(rng)), nullptr);
    EXPECT_EQ(b.fills(), 0);
    EXPECT_EQ(b.heldBytes(), 0);

    // A forward walk: the first trace alone, then blocks growing to 1 MiB.
    EXPECT_EQ(b.trace(0), nullptr);
    for (long long i = 1; i < 300; ++i) {
        const unsigned char* p = b.trace(i);
        ASSERT_NE(p, nullptr) << i;
        long long v;
        std::memcpy(&v, p, sizeof v);
        ASSERT_EQ(v, i);
    }
    EXPECT_EQ(b.fills(), 3);  // 16 traces, then 65, then 262
    EXPECT_LE(b.heldBytes(), TraceBlocks::kMaxBytes);

    // A backward walk from the last trace keeps the first walk's block and
    // never reads past the last trace.
    EXPECT_EQ(b.trace(nt - 1), nullptr);
    for (long long i = nt - 2; i > nt - 300; --i) {
        const unsigned char* p = b.trace(i);
        ASSERT_NE(p, nullptr) << i;
        long long v;
        std::memcpy(&v, p, sizeof v);
        ASSERT_EQ(v, i);
    }
    EXPECT_NE(b.trace(200), nullptr);
    EXPECT_LE(b.heldBytes(), TraceBlocks::kBlocks * TraceBlocks::kMaxBytes);

    // Written bytes replace what a block holds of them, and only those.
    const long long w = 123456789;
    b.written(250LL * ts + 500, &w, sizeof w);
    long long got;
    std::memcpy(&got, b.trace(250) + 500, sizeof got);
    EXPECT_EQ(got, w);
    std::memcpy(&got, b.trace(250), sizeof got);
    EXPECT_EQ(got, 250);
    // Across the edge of two traces of the backward walk's block.
    const unsigned long long w2 = 0x1122334455667788ull;
    b.written((nt - 200) * ts - 4, &w2, sizeof w2);
    uint32_t tail;
    std::memcpy(&tail, b.trace(nt - 201) + ts - 4, sizeof tail);
    EXPECT_EQ(tail, 0x55667788u);
    std::memcpy(&got, b.trace(nt - 200), sizeof got);
    EXPECT_EQ(got, 0x11223344LL | (((nt - 200) >> 32) << 32));
    EXPECT_EQ(b.fills(), 6);  // no block read again for the writes

    b.setEnabled(false);
    EXPECT_EQ(b.trace(251), nullptr);
    EXPECT_EQ(b.heldBytes(), 0);
    ::close(fd);
}

TEST_F(Blocks, LayoutsWithoutRoomReadNoBlock)
{
    const int fd = sparse(8, 600000, {});
    ASSERT_GE(fd, 0);
    TraceBlocks b;
    b.setLayout(fd, 0, 600000, 600000, 8);  // two traces pass 1 MiB
    for (long long i = 0; i < 8; ++i)
        EXPECT_EQ(b.trace(i), nullptr);
    b.setLayout(fd, 0, 1000, 1000, 1);  // one trace: nothing to walk
    EXPECT_EQ(b.trace(0), nullptr);
    b.setLayout(fd, 0, 1000, 1000, 4000);
    b.trace(0);
    EXPECT_NE(b.trace(1), nullptr);
    b.clear();
    EXPECT_EQ(b.trace(2), nullptr);
    EXPECT_EQ(b.heldBytes(), 0);
    EXPECT_EQ(b.fills(), 0);
    ::close(fd);
}

} // namespace
