/*
 * Exercises the SeisFile base through MemFile, an in-memory subclass that supplies trace bytes,
 * raw reads and writes, and the load step. Header values come from several routes: the trace cache
 * (Th), fresh raw reads (Rh), a given header buffer, and the writers Wh, Wvlist and Welist, which
 * write straight to the bytes and leave the cache stale. Trace views (Tt) fill the cache once per
 * trace and run the execProc hook once per fill. Links are QObjects whose Invalidate and setSfile
 * slots are called by name. main creates a QCoreApplication so that calls queued from other
 * threads can be delivered.
 */
#include "hdrdef.h"
#include "seisfile.h"
#include "seistrexpr.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Writes v as a big-endian 16-bit word at 1-based byte pos. For example, pos 109, v -10 gives 0xFF
// at index 108 and 0xF6 at 109, because the shift keeps only the low 16 bits of the two's
// complement.
void put2(unsigned char* b, int pos, int v)
{
    b[pos - 1] = (unsigned char)((v >> 8) & 0xFF);
    b[pos] = (unsigned char)(v & 0xFF);
}

// Writes a big-endian 32-bit word at 1-based pos; going through unsigned keeps the bit pattern of
// negative values.
void put4(unsigned char* b, int pos, int v)
{
    for (int k = 0; k < 4; ++k)
        b[pos - 1 + k] = (unsigned char)(((unsigned)v >> (8 * (3 - k))) & 0xFF);
}

// Reads back a put4 word; the final cast to int restores negatives such as -77.
int get4(const unsigned char* b, int pos)
{
    return int(((unsigned)b[pos - 1] << 24) | ((unsigned)b[pos] << 16) | ((unsigned)b[pos + 1] << 8) | b[pos + 2]);
}

// A big-endian file held in memory: traces of a 240-byte header and ns host
// floats. FFID (bytes 9-12) of trace i is 3i + 1, CDP (21-24) is 100 + i,
// sample j is i + j.
class MemFile : public SeisFile {
public:
    // SeisFile(nullptr) opens nothing, so each field a real file would read is set by hand. swap 1
    // makes header words big-endian, matching put4, while samples stay host floats because
    // LoadTrace copies them as they are.
    MemFile(int traces, int samples, double interval = 0.004) : SeisFile(nullptr)
    {
        hdrLen = 240;
        swap = 1;
        nt = traces;
        ns = samples;
        si = interval;
        // Four bytes per host float, so an 8-sample trace takes 240 + 32 bytes.
        traceSize = hdrLen + 4 * ns;
        hdrDefs = TraceHdrsSet.listFor(1);
        bytes.assign(size_t(nt) * traceSize, 0);
        for (int i = 0; i < nt; ++i) {
            unsigned char* t = trace(i);
            put4(t, 9, 3 * i + 1);
            put4(t, 21, 100 + i);
            float* s = reinterpret_cast<float*>(t + hdrLen);
            for (int j = 0; j < ns; ++j)
                s[j] = float(i + j);
        }
        // Slots are capped at 2048, so the 4000- and 5000-trace tests below hold more traces than
        // the cache.
        cache.Init(nt, ns, hdrLen, std::min(nt, 2048));
    }

    unsigned char* trace(long long i) { return bytes.data() + i * traceSize; }

    bool Active() override { return true; }

    // The first putObject gives the record to fill for trace i, or null, in which case nothing is
    // loaded. The second passes the delay tag, which exists only after LoadTrace has filled the
    // record, so the order cannot change.
    void ReadTrace(long long i) override
    {
        char* rec = cache.putObject(int(i), nullptr);
        if (!rec)
            return;
        int tag = 0;
        LoadTrace(i, rec, &tag);
        cache.putObject(int(i), &tag);
    }

    // Returns a new[] copy of the header or the whole trace, which the caller frees. Index checks
    // come first so that rawReads counts only real reads.
    int ReadRawTrace(unsigned char*& buf, long long i, bool hdrOnly) override
    {
        buf = nullptr;
        if (i < 0 || i >= nt)
            return -2;
        ++rawReads;
        const int n = hdrOnly ? hdrLen : traceSize;
        buf = new unsigned char[n];
        std::memcpy(buf, trace(i), n);
        return n;
    }

    // Writes into bytes only, so values already cached stay as they were until cache.Reset.
    int WriteRawTrace(unsigned char* buf, long long i, bool hdrOnly) override
    {
        if (!writable || i < 0 || i >= nt)
            return -1;
        std::memcpy(trace(i), buf, hdrOnly ? hdrLen : traceSize);
        return 0;
    }

    std::vector<unsigned char> bytes;
    // Atomic because worker threads trigger loads too.
    std::atomic<int> loads{0};
    std::atomic<int> rawReads{0};
    bool writable = true;

protected:
    // The delay is the signed 16-bit word at bytes 109-110 in milliseconds, and the tag is that
    // delay in samples, truncated after adding 0.5. With si 0.004: 100 ms gives 25.5, so 25; -10
    // ms gives -2.0, so -2.
    bool LoadTrace(long long i, char* rec, int* tag) override
    {
        ++loads;
        const unsigned char* t = trace(i);
        std::memcpy(rec, t, traceSize);
        const int d = short((t[108] << 8) | t[109]);
        *tag = int(d / (1000 * si) + 0.5);
        return true;
    }
};

// A display data source as the file sees it: two slots called by name.
class Link : public QObject {
    Q_OBJECT
public:
    // Counts the calls a SeisFile makes to each slot so the tests can check them.
    explicit Link(SeisFile* f = nullptr) : file(f) {}
    int invalidated = 0;
    int detached = 0;
    SeisFile* file;
public slots:
    void Invalidate() { ++invalidated; }
    // Besides counting, the slot unregisters from the file it held before taking f, so it works as
    // the file's farewell call.
    void setSfile(SeisFile* f)
    {
        ++detached;
        if (file)
            file->UnRegisterLink(this);
        file = f;
    }
};

// The SEG-Y list plus computed and misplaced fields, owned by the test.
TrHdrDefList testList()
{
    // The list of index 1 plus definitions that cannot be read normally. NUM works out for trace 4
    // of 6 as 5*1000 + 6 = 5006, which is what the tests expect.
    TrHdrDefList l(1);
    TrHdrDef twice("TWICE", "twice FFID", "");
    twice.expr.setExprString("H(9,4)*2");
    l.append(twice);
    TrHdrDef bad("BAD", "does not parse", "");
    bad.expr.setExprString("H(9,");
    l.append(bad);
    // Placed so that its bytes reach past byte 240 of the header.
    TrHdrDef outside("PAST", "beyond the header", 4, 238, true);
    l.append(outside);
    TrHdrDef unset;
    unset.name = "UNSET";
    l.append(unset);
    TrHdrDef num("NUM", "trace number", "");
    num.expr.setExprString("N*1000+L");
    l.append(num);
    return l;
}

// With no file behind it, every query gives an empty answer.
TEST(SeisFile, BaseAnswersAndPositions)
{
    SeisFile f(nullptr);
    EXPECT_EQ(f.typeName(), "SeisFile");
    EXPECT_EQ(f.typeIdx(), 0);
    EXPECT_FALSE(f.Active());
    EXPECT_EQ(f.fd, -1);
    EXPECT_EQ(f.Nt(), 0);
    EXPECT_EQ(f.Pm(), 1.0);
    EXPECT_EQ(f.txtEbcdic, 1);
    EXPECT_EQ(f.hed.flag, 1);
    EXPECT_EQ(f.hdrDefs, nullptr);
    EXPECT_EQ(f.ThCount(), 0);
    EXPECT_EQ(f.ThIdx("FFID"), -1);
    EXPECT_EQ(f.THdef(0), nullptr);
    EXPECT_EQ(f.Th(0, 1), 0.0);
    EXPECT_EQ(f.Tb(0), nullptr);
    // buf starts pointing at a non-null address so the test can see ReadRawTrace reset it to
    // nullptr.
    unsigned char* buf = reinterpret_cast<unsigned char*>(&f);
    EXPECT_EQ(f.ReadRawTrace(buf, 0, true), 0);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(f.AddTrcHeader("a", "b", 4, 1, ""), 0);
    EXPECT_TRUE(f.ReadTxtHed());
    EXPECT_EQ(f.txtEbcdic, 0);
    EXPECT_EQ(f.txtHed[0], ' ');
    EXPECT_EQ(f.txtHed[3199], ' ');
    int len = 7;
    EXPECT_EQ(f.MakeTrace(len, 0, 1, 1, 0, 0), nullptr);
    EXPECT_EQ(len, 0);

    // A zero step is ignored and the step stays 1.
    f.setPm(0);
    EXPECT_EQ(f.Pm(), 1.0);
    f.setPm(2.0);
    f.setPo(10.0);
    // Tp(3) is Po + 3*Pm, that is 10 + 3*2 = 16.
    EXPECT_EQ(f.Tp(3), 16.0);
    f.nt = 1;
    // With one trace, every position maps to trace 0.
    for (double x : {-5.0, 0.0, 12.0, 1e9})
        EXPECT_EQ(f.Tx(x), 0.0) << x;
    f.nt = 10;
    // Tx inverts Tp and clamps to 0..nt-1: (15-10)/2 = 2.5, 1000 clamps to 9, and (4-10)/2 = -3
    // clamps to 0.
    EXPECT_EQ(f.Tx(15.0), 2.5);
    EXPECT_EQ(f.Tx(1000.0), 9.0);
    EXPECT_EQ(f.Tx(4.0), 0.0);
    f.ns = 500;
    f.si = 0.002;
    // Tmax is ns*si, that is 500 * 0.002 = 1.0.
    EXPECT_DOUBLE_EQ(f.Tmax(), 1.0);
    EXPECT_EQ(f.Tmin(), 0.0);
}

// The hook doubles the samples, so sample 5 of trace 3 (3+5 = 8) reads 16. It reads 16 again later
// rather than 32, which shows the hook runs once per load.
TEST(SeisFile, TraceViewsReadOnceAndRunTheHookOnce)
{
    MemFile f(10, 8);
    int hooks = 0;
    QObject::connect(&f, &SeisFile::execProc, [&](SeisFile* sf, int ns, double si, float* smp) {
        EXPECT_EQ(sf, &f);
        EXPECT_EQ(ns, 8);
        EXPECT_EQ(si, 0.004);
        for (int j = 0; j < ns; ++j)
            smp[j] *= 2;
        ++hooks;
    });
    // The index 1<<40 checks that huge indices are rejected without truncation, and loads staying
    // at 0 shows that no bad index reaches LoadTrace.
    for (long long i : {-1LL, 10LL, 1LL << 40}) {
        Ttr t = f.Tt(i);
        EXPECT_EQ(t.hdr, nullptr);
        EXPECT_EQ(t.smp, nullptr);
        EXPECT_EQ(t.ns, 0);
        EXPECT_EQ(t.dly, 0);
        EXPECT_EQ(f.Tb(i), nullptr);
    }
    EXPECT_EQ(f.loads, 0);

    Ttr t = f.Tt(3);
    ASSERT_NE(t.hdr, nullptr);
    EXPECT_EQ(get4(reinterpret_cast<unsigned char*>(t.hdr), 9), 10);
    EXPECT_EQ(t.ns, 8);
    EXPECT_EQ(t.smp, reinterpret_cast<float*>(t.hdr + 240));
    EXPECT_EQ(t.smp[5], 2.0f * 8);
    Ttr again = f.Tt(3);
    EXPECT_EQ(again.hdr, t.hdr);
    EXPECT_EQ(again.smp[5], 2.0f * 8);  // processed once only
    EXPECT_EQ(f.Tb(3), t.hdr);
    EXPECT_EQ(f.Ts(3), nullptr);  // the base has no samples of its own
    EXPECT_EQ(f.loads, 1);
    EXPECT_EQ(hooks, 1);

    // Reset drops the record, so the next view reloads from the unprocessed bytes and runs the
    // hook a second time.
    f.cache.Reset();
    EXPECT_EQ(f.Tt(3).smp[5], 16.0f);
    EXPECT_EQ(f.loads, 2);
    EXPECT_EQ(hooks, 2);
}

TEST(SeisFile, DelayOfTheTraceView)
{
    MemFile f(8, 4);
    put2(f.trace(5), 109, 100);
    put2(f.trace(6), 109, -10);
    f.useDelay = 1;
    // The second read comes from the cached tag. Setting useDelay to 0 hides that tag without
    // clearing it.
    EXPECT_EQ(f.Tt(5).dly, 25);
    EXPECT_EQ(f.Tt(5).dly, 25);
    EXPECT_EQ(f.Tt(6).dly, -2);
    f.useDelay = 0;
    EXPECT_EQ(f.Tt(5).dly, 0);
}

TEST(SeisFile, HeaderValuesFromTheCache)
{
    MemFile f(6, 4);
    // Field 0 is the 1-based trace number rather than a stored word.
    EXPECT_EQ(f.Th(2, 0), 3.0);  // "Trace #"
    EXPECT_EQ(f.Th(2, "FFID"), 7.0);
    EXPECT_EQ(f.Th(2, f.ThIdx("CDP")), 102.0);
    EXPECT_EQ(f.ThIdx("CDP"), 6);
    EXPECT_EQ(f.ThCount(), 77);
    ASSERT_NE(f.THdef(39), nullptr);
    EXPECT_EQ(f.THdef(39)->name, "NSMP");
    EXPECT_EQ(f.THdef(77), nullptr);
    EXPECT_EQ(f.THdef(-1), nullptr);
    EXPECT_EQ(f.Th(2, "NOSUCH"), 0.0);
    EXPECT_EQ(f.Th(2, 77), 0.0);
    EXPECT_EQ(f.Th(2, -1), 0.0);
    EXPECT_EQ(f.Th(6, "FFID"), 0.0);  // no such trace
    // The buffer overloads read the given header without the cache, so only the Th(2, ...) calls
    // count as loads.
    EXPECT_EQ(f.Th(nullptr, 2, 3), 0.0);
    EXPECT_EQ(f.Th(f.trace(4), 4, QString("FFID")), 13.0);
    EXPECT_EQ(f.Th(f.trace(4), 4, 0), 5.0);
    EXPECT_EQ(f.loads, 1);  // only trace 2 went through the cache
}

TEST(SeisFile, ComputedAndUntrustedDefinitions)
{
    MemFile f(6, 4);
    TrHdrDefList list = testList();
    f.hdrDefs = &list;
    // From the cache: 2 * FFID 7 = 14. From trace 3's own header: 2 * 10 = 20.
    EXPECT_EQ(f.Th(2, "TWICE"), 14.0);
    EXPECT_EQ(f.Th(f.trace(3), 3, "TWICE"), 20.0);
    EXPECT_EQ(f.Th(2, "BAD"), 0.0);
    EXPECT_EQ(f.Th(4, "NUM"), 5006.0);
    // A definition whose bytes pass the end of the header reads 0 and
    // writes nothing.
    std::memset(f.trace(1) + 236, 0x11, 4);
    // Bytes 237-240 are set non-zero so that the 0 read back cannot come from zeroed bytes.
    EXPECT_EQ(f.Th(1, "PAST"), 0.0);
    EXPECT_EQ(f.Rh(1, "PAST"), 0.0);
    const std::vector<unsigned char> before = f.bytes;
    EXPECT_FALSE(f.Wh(1, "PAST", 5.0));
    EXPECT_FALSE(f.Wh(1, "UNSET", 5.0));
    EXPECT_EQ(f.Th(1, "UNSET"), 0.0);
    QMap<QString, double> values{{"PAST", 9.0}, {"UNSET", 9.0}};
    // The call reports true even though it skips both fields, and the byte comparison after it
    // shows that nothing was written.
    EXPECT_TRUE(f.Wvlist(1, &values));
    EXPECT_EQ(f.bytes, before);
}

TEST(SeisFile, FreshReadsAndWrites)
{
    MemFile f(6, 4);
    // Field 0 is answered as i + 1 without a raw read, even for trace 100, which is past nt.
    EXPECT_EQ(f.Rh(4, 0), 5.0);
    EXPECT_EQ(f.Rh(100, 0), 101.0);
    EXPECT_EQ(f.rawReads, 0);
    EXPECT_EQ(f.Rh(4, "FFID"), 13.0);
    EXPECT_EQ(f.Rh(4, "NOSUCH"), 0.0);
    EXPECT_EQ(f.Rh(9, "FFID"), 0.0);

    EXPECT_EQ(f.Th(4, "FFID"), 13.0);  // cached now
    // The written value is truncated toward zero, so -77.9 is stored as -77.
    EXPECT_TRUE(f.Wh(4, "FFID", -77.9));
    EXPECT_EQ(get4(f.trace(4), 9), -77);
    EXPECT_EQ(f.Rh(4, "FFID"), -77.0);
    EXPECT_EQ(f.Th(4, "FFID"), 13.0);  // the cache is the caller's to reset
    f.cache.Reset();
    EXPECT_EQ(f.Th(4, "FFID"), -77.0);

    // Writes fail for a computed field, an unknown name, an index past nt, or a file that refuses
    // writes; the final check shows the refused write left -77.
    EXPECT_FALSE(f.Wh(4, 0, 1.0));  // the trace index is not stored
    EXPECT_FALSE(f.Wh(4, "NOSUCH", 1.0));
    EXPECT_FALSE(f.Wh(9, "FFID", 1.0));
    f.writable = false;
    EXPECT_FALSE(f.Wh(4, "FFID", 1.0));
    EXPECT_EQ(get4(f.trace(4), 9), -77);
}

TEST(SeisFile, SeveralValuesInOneWrite)
{
    MemFile f(3, 4);
    // Unknown names are skipped and the call still succeeds; an index past nt, or no definition
    // list, makes it fail.
    QMap<QString, double> values{{"FFID", 42.0}, {"NOSUCH", 1.0}, {"CDP", 7.0}};
    EXPECT_TRUE(f.Wvlist(2, &values));
    EXPECT_EQ(get4(f.trace(2), 9), 42);
    EXPECT_EQ(get4(f.trace(2), 21), 7);
    EXPECT_FALSE(f.Wvlist(3, &values));
    f.hdrDefs = nullptr;
    EXPECT_FALSE(f.Wvlist(2, &values));
}

TEST(SeisFile, ExpressionsSeeTheValuesWrittenBeforeThem)
{
    MemFile f(3, 4);
    QMap<QString, SeisTrExpr> exprs;
    // QMap visits keys in order, so CDP is written before FFID is computed. CDP becomes 101 + 1000
    // = 1101, then FFID becomes 1101 * 10 = 11010. oldValue keeps each field's value from before
    // the call.
    exprs.insert("FFID", SeisTrExpr("H(21,4)*10"));
    exprs.insert("CDP", SeisTrExpr("H(21,4)+1000"));
    exprs.insert("NOSUCH", SeisTrExpr("1"));
    ASSERT_TRUE(f.Welist(1, &exprs));
    EXPECT_EQ(get4(f.trace(1), 21), 1101);
    EXPECT_EQ(get4(f.trace(1), 9), 11010);
    EXPECT_EQ(exprs["CDP"].oldValue, 101.0);
    EXPECT_EQ(exprs["FFID"].oldValue, 4.0);

    // An expression that cannot be computed, or whose value is not finite,
    // writes nothing: neither its field nor the fields before it.
    for (const char* bad : {"sqrt(0-1)", "0/0", "1/0", "1e+300*1e+300"}) {
        SCOPED_TRACE(bad);
        exprs.clear();
        exprs.insert("CDP", SeisTrExpr("5"));
        // FFID comes after CDP in key order, so a whole-trace comparison shows that the earlier
        // CDP value of 5 was not written either.
        exprs.insert("FFID", SeisTrExpr(bad));
        const std::vector<unsigned char> before(f.trace(2), f.trace(2) + f.traceSize);
        EXPECT_FALSE(f.Welist(2, &exprs));
        EXPECT_EQ(std::vector<unsigned char>(f.trace(2), f.trace(2) + f.traceSize), before);
    }
    EXPECT_FALSE(f.Welist(5, &exprs));
}

TEST(SeisFile, ExpressionOnAFreshHeader)
{
    MemFile f(3, 4);
    SeisTrExpr e("H(9,4)+N");
    // FFID 7 of trace 2 plus its 1-based number 3.
    EXPECT_EQ(f.Re(2, &e), 7.0 + 3.0);
    EXPECT_EQ(f.Re(7, &e), 0.0);
    SeisTrExpr bad("(");
    EXPECT_EQ(f.Re(2, &bad), 0.0);
    // An expression reading past the 240-byte header gives 0 and leaves Error() set.
    SeisTrExpr outside("H(300,4)");
    EXPECT_EQ(f.Re(2, &outside), 0.0);
    EXPECT_TRUE(outside.Error());
    EXPECT_EQ(f.Re(2, nullptr), 0.0);
}

TEST(SeisFile, LinksAreToldOfChangesAndOfTheEnd)
{
    auto* f = new MemFile(2, 2);
    Link a(f), b(f);
    QObject plain;  // no such slots: skipped
    // Registering a twice gives it two calls per change; unregistering removes every entry for a;
    // the plain QObject, which lacks the slots, is passed over.
    f->RegisterLink(&a);
    f->RegisterLink(&a);
    f->RegisterLink(&b);
    f->RegisterLink(&plain);
    f->setPo(1.0);
    EXPECT_EQ(a.invalidated, 2);
    EXPECT_EQ(b.invalidated, 1);
    f->UnRegisterLink(&a);
    f->Invalidate();
    EXPECT_EQ(a.invalidated, 2);
    EXPECT_EQ(b.invalidated, 2);
    f->RegisterLink(&a);
    // Deleting the file calls setSfile once on each registered link, and a's copy of the slot
    // clears its pointer.
    delete f;
    EXPECT_EQ(a.detached, 1);
    EXPECT_EQ(b.detached, 1);
    EXPECT_EQ(a.file, nullptr);
}

TEST(SeisFile, InvalidateFromAnotherThreadIsQueuedToTheLink)
{
    MemFile f(2, 2);
    Link a(&f);
    f.RegisterLink(&a);
    // Invalidate called from another thread only posts the slot call, which runs when this thread
    // delivers posted events.
    std::thread([&] { f.Invalidate(); }).join();
    EXPECT_EQ(a.invalidated, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(a.invalidated, 1);
    // a is destroyed before f, and f's destructor calls setSfile on every link still registered,
    // so a leaves first.
    f.UnRegisterLink(&a);
}

// The worker reads 3999 further traces past the 2048-slot cache while a view of trace 0 is held.
TEST(SeisFile, AViewStaysWhileAnotherThreadReadsManyTraces)
{
    MemFile f(4000, 16);
    TrHdrDefList list = testList();
    f.hdrDefs = &list;
    Ttr t = f.Tt(0);
    ASSERT_NE(t.hdr, nullptr);
    std::thread worker([&] {
        for (int i = 1; i < 4000; ++i) {
            ASSERT_EQ(f.Th(i, "FFID"), 3.0 * i + 1);
            ASSERT_EQ(f.Th(i, "TWICE"), 2.0 * (3 * i + 1));
            Ttr w = f.Tt(i);
            ASSERT_NE(w.hdr, nullptr);
            ASSERT_EQ(w.smp[15], float(i + 15));
        }
    });
    worker.join();
    EXPECT_EQ(get4(reinterpret_cast<unsigned char*>(t.hdr), 9), 1);
    EXPECT_EQ(t.smp[15], 15.0f);
    // As the test asserts, the worker's reads leave the cache untouched, so the held view and its
    // slot survive.
    EXPECT_EQ(f.Tt(0).hdr, t.hdr);  // still cached: the worker filled nothing
}

// A worker reads headers through the cache (and its expression fields) and
// empties it now and then, while this thread reads trace views.
TEST(SeisFile, WorkerHeadersWhileTheOwnerReadsTraces)
{
    MemFile f(5000, 32);
    TrHdrDefList list = testList();
    f.hdrDefs = &list;
    std::atomic<int> hooks{0};
    // Adding 0.5 exactly once is what the owner's sample checks rely on; a second hook run would
    // give i + 1.
    QObject::connect(&f, &SeisFile::execProc, [&](SeisFile*, int ns, double, float* smp) {
        for (int j = 0; j < ns; ++j)
            smp[j] += 0.5f;
        ++hooks;
    });
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread worker([&] {
        unsigned r = 1;
        for (int n = 0; !stop && n < 200000; ++n) {
            // Fixed-seed linear congruential steps keep the order of traces the same on every run.
            r = r * 1103515245u + 12345u;
            const int i = int(r % 5000);
            if (f.Th(i, "FFID") != 3.0 * i + 1 || f.Th(i, "TWICE") != 2.0 * (3 * i + 1) ||
                f.Th(i, "NUM") != 1000.0 * (i + 1) + 5000)
                ++bad;
            // Reset from the worker while the owner holds views tests that emptying the cache from
            // another thread is handled.
            if (n % 997 == 0)
                f.cache.Reset();
        }
    });
    unsigned r = 7;
    for (int n = 0; n < 60000; ++n) {
        r = r * 1103515245u + 12345u;
        const int i = int(r % 5000);
        Ttr t = f.Tt(i);
        ASSERT_NE(t.hdr, nullptr);
        ASSERT_EQ(get4(reinterpret_cast<unsigned char*>(t.hdr), 9), 3 * i + 1);
        ASSERT_EQ(t.smp[0], i + 0.5f);
        ASSERT_EQ(t.smp[31], i + 31.5f);
        ASSERT_EQ(f.Th(i, "TWICE"), 2.0 * (3 * i + 1));
    }
    stop = true;
    worker.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(hooks, 0);
}

} // namespace

// The QCoreApplication must exist before the tests run, because the cross-thread test delivers
// queued calls through it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "seisfile_test.moc"
