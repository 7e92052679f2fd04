#include "util2.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class Recognise : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString write(const QString& name, const Bytes& data)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
        return path;
    }
};

// A SEG-Y file: text and binary header, then nt traces of ns samples of bps
// bytes each, then junk surplus bytes.
Bytes segy(int flag, int si, int ns, int fmt, int nt, int bps, int junk = 0, bool nsInWideWord = false)
{
    Bytes b(3600 + size_t(nt) * (240 + size_t(ns) * bps) + junk, 0);
    for (int i = 0; i < 3200; ++i) b[i] = 0x40;
    unsigned char* bin = b.data() + 3200;
    si2(bin, 17, short(si), flag);
    if (nsInWideWord) si4(bin, 63, ns, flag);
    else si2(bin, 21, short(ns), flag);
    si2(bin, 25, short(fmt), flag);
    return b;
}

TEST_F(Recognise, SegyByteOrdersAndSurplus)
{
    int flag = -1, framed = -1, junk = -1;
    EXPECT_EQ(is_segy_f(write("le.sgy", segy(0, 2000, 1500, 5, 3, 4)), flag, framed, junk), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(framed, 0);
    EXPECT_EQ(junk, 0);
    EXPECT_EQ(is_segy_f(write("be.sgy", segy(1, 2000, 1500, 5, 3, 4)), flag, framed, junk), 1);
    EXPECT_EQ(flag, 1);

    const QString surplus = write("junk.sgy", segy(1, 2000, 1500, 5, 10, 4, 7));
    EXPECT_EQ(is_segy_f(surplus, flag, framed, junk), 2);
    EXPECT_EQ(junk, 7);
    EXPECT_EQ(is_segy_f(surplus), 2);
    EXPECT_EQ(is_segy_f(surplus.toLocal8Bit().constData()), 2);

    // Bytes per sample by format: 2 for format 3, 1 for 6 and 8.
    EXPECT_EQ(is_segy_f(write("f3.sgy", segy(1, 4000, 75, 3, 4, 2))), 1);
    EXPECT_EQ(is_segy_f(write("f8.sgy", segy(1, 4000, 75, 8, 4, 1))), 1);
    EXPECT_EQ(is_segy_f(write("f6.sgy", segy(0, 4000, 75, 6, 4, 1))), 1);
    // The other codes of the current standard at their own sizes.
    const struct {
        int fmt, bps;
    } sizes[] = {{6, 8}, {7, 3}, {9, 8}, {10, 4}, {11, 2}, {12, 8}, {15, 3}, {16, 1}};
    for (const auto& c : sizes) {
        EXPECT_EQ(is_segy_f(write("fn.sgy", segy(1, 4000, 75, c.fmt, 5, c.bps))), 1) << c.fmt;
        EXPECT_EQ(is_segy_f(write("fn.sgy", segy(0, 4000, 75, c.fmt, 5, c.bps, 1))), 2) << c.fmt;
    }
    // The sample count may stand only in the 4-byte word at bytes 63-66.
    EXPECT_EQ(is_segy_f(write("wide.sgy", segy(1, 1000, 70000, 5, 1, 4, 0, true)), flag, framed, junk), 1);
    EXPECT_EQ(flag, 1);
}

TEST_F(Recognise, SegyRejections)
{
    EXPECT_EQ(is_segy_f(write("3840.sgy", Bytes(3840, 0x40))), 0);
    Bytes exact = segy(1, 2000, 1, 5, 1, 4);  // 3600 + 244 bytes: just over 3840
    EXPECT_EQ(is_segy_f(write("small.sgy", exact)), 1);
    exact.resize(3840);
    EXPECT_EQ(is_segy_f(write("cut.sgy", exact)), 0);
    EXPECT_EQ(is_segy_f(write("fmt0.sgy", segy(1, 2000, 100, 0, 3, 4))), 0);
    // Codes of no sample format of the standard.
    for (int fmt : {13, 14, 17, 300, -1})
        EXPECT_EQ(is_segy_f(write("fmtx.sgy", segy(1, 2000, 100, fmt, 3, 4))), 0) << fmt;
    // No interval in the binary header is no reason to refuse a file: its
    // interval is then the first trace header's, or assumed.
    EXPECT_EQ(is_segy_f(write("si0.sgy", segy(1, 0, 100, 1, 3, 4))), 1);
    EXPECT_EQ(is_segy_f(write("ns0.sgy", segy(1, 2000, 0, 1, 3, 4))), 0);
    // A negative wide sample count is no count at all.
    EXPECT_EQ(is_segy_f(write("nsneg.sgy", segy(1, 2000, -5, 1, 3, 4, 0, true))), 0);
    Bytes garbage(20000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + 7);
    EXPECT_EQ(is_segy_f(write("garbage.bin", garbage)), 0);
    EXPECT_EQ(is_segy_f(dir.filePath("missing.sgy")), 0);
    EXPECT_EQ(is_segy_f(dir.path()), 0);
}

TEST_F(Recognise, FramedSegyIsNotOffered)
{
    // Text header, binary header and each trace wrapped in big-endian lengths.
    const int ns = 100;
    Bytes b;
    auto record = [&b](const Bytes& body) {
        unsigned char len[4];
        si4(len, 1, int(body.size()), 1);
        b.insert(b.end(), len, len + 4);
        b.insert(b.end(), body.begin(), body.end());
        b.insert(b.end(), len, len + 4);
    };
    record(Bytes(3200, 0x40));
    Bytes bin(400, 0);
    si2(bin.data(), 17, 2000, 1);
    si2(bin.data(), 21, ns, 1);
    si2(bin.data(), 25, 1, 1);
    record(bin);
    for (int t = 0; t < 3; ++t) record(Bytes(240 + 4 * ns, 0));
    int flag = -1, framed = -1, junk = -1;
    EXPECT_EQ(is_segy_f(write("framed.sgy", b), flag, framed, junk), 0);
    EXPECT_EQ(framed, 1);
}

Bytes su(int flag, int ns, int si, int nt)
{
    Bytes b(size_t(nt) * (240 + 4 * size_t(ns)), 0);
    si2(b.data(), 115, short(ns), flag);
    si2(b.data(), 117, short(si), flag);
    return b;
}

TEST_F(Recognise, Su)
{
    int flag = -1;
    EXPECT_TRUE(is_su_f(write("le.su", su(0, 50, 4000, 25)).toLocal8Bit().constData(), flag));
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(is_su_f(write("be.su", su(1, 50, 4000, 25)), flag));
    EXPECT_EQ(flag, 1);
    Bytes odd = su(1, 50, 4000, 25);
    odd.push_back(0);
    EXPECT_FALSE(is_su_f(write("odd.su", odd)));
    EXPECT_FALSE(is_su_f(write("ns0.su", su(1, 0, 4000, 25))));
    // A zero sample interval, as many SU writers leave it, still reads as SU.
    EXPECT_TRUE(is_su_f(write("si0.su", su(1, 50, 0, 25)), flag));
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(is_su_f(write("short.su", Bytes(240, 0))));
    // The owner must be able to read it.
    const QString locked = write("locked.su", su(1, 50, 4000, 2));
    ::chmod(locked.toLocal8Bit().constData(), 0);
    EXPECT_FALSE(is_su_f(locked));
    EXPECT_FALSE(is_su_f(dir.path()));
}

Bytes cst(int si, int len, unsigned fmtWord, int cdp, long long size)
{
    Bytes b(size_t(size), 0);
    si4(b.data(), 13, cdp, 0);
    si4(b.data(), 33, si, 0);
    si4(b.data(), 37, len, 0);
    si4(b.data(), 41, int(fmtWord), 0);
    return b;
}

TEST_F(Recognise, Cst)
{
    // si 2000 us, 4000 ms, 2-byte samples: ns 2000, trace 4256 bytes, step 4608.
    int cdp = 0;
    EXPECT_TRUE(is_cst_f(write("a.cst", cst(2000, 4000, 1u << 20, 4711, 2 * 4608)), cdp));
    EXPECT_EQ(cdp, 4711);
    EXPECT_FALSE(is_cst_f(write("b.cst", cst(2000, 4000, 1u << 20, 1, 2 * 4608 + 256))));
    EXPECT_FALSE(is_cst_f(write("c.cst", cst(2000, 4000, 1u << 20, 1, 4256))));
    // Four-byte formats: trace 8256 bytes, step 8704.
    for (unsigned fmt : {3u, 4u, 7u, 8u})
        EXPECT_TRUE(is_cst_f(write("d.cst", cst(2000, 4000, fmt << 20, 1, 8704)))) << fmt;
    for (unsigned fmt : {0u, 5u, 6u, 9u, 4095u})
        EXPECT_FALSE(is_cst_f(write("e.cst", cst(2000, 4000, fmt << 20, 1, 8704)))) << fmt;
    EXPECT_FALSE(is_cst_f(write("f.cst", cst(999, 4000, 1u << 20, 1, 4608))));
    EXPECT_FALSE(is_cst_f(write("g.cst", cst(2000, -4000, 1u << 20, 1, 4608))));
    EXPECT_FALSE(is_cst_f(write("h.cst", Bytes(256, 0))));
    EXPECT_FALSE(is_cst_f(dir.filePath("none.cst")));
}

// Open File and the directory listing ask in different orders and take a
// SEG-Y answer differently.
TEST_F(Recognise, OpenAndListOrders)
{
    // 840 four-byte samples make a 3600-byte trace either way: three SU
    // traces are the SEG-Y headers and two SEG-Y traces as well.
    Bytes both = segy(1, 2000, 840, 5, 2, 4);
    si2(both.data(), 115, 840, 1);
    si2(both.data(), 117, 2000, 1);
    struct Case {
        const char* name;
        Bytes data;
        SeisKind open, list;
    } cases[] = {
        {"both.sgy", both, SeisSu, SeisSegy},
        {"junk.sgy", segy(1, 2000, 1500, 5, 10, 4, 7), SeisSegy, SeisNone},
        {"whole.sgy", segy(0, 2000, 1500, 5, 3, 4), SeisSegy, SeisSegy},
        {"a.su", su(1, 50, 4000, 25), SeisSu, SeisSu},
        {"a.cst", cst(2000, 4000, 1u << 20, 1, 2 * 4608), SeisCst, SeisCst},
        {"none.bin", Bytes(5000, 0x5a), SeisNone, SeisNone},
    };
    for (const Case& c : cases) {
        const QByteArray path = write(c.name, c.data).toLocal8Bit();
        EXPECT_EQ(open_kind(path.constData()), c.open) << c.name;
        EXPECT_EQ(list_kind(path.constData()), c.list) << c.name;
    }
}

// Files written by another library: every one is recognised as what it is.
TEST(RecogniseRealFiles, AgreeWithTheOtherLibrary)
{
    VEMLOR_REQUIRE_TESTDATA();
    const QString root = vemlortest::testDataDir();
    const QJsonObject all = vemlortest::testDataExpected();
    ASSERT_FALSE(all.isEmpty());
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QString path = QDir(root).filePath(it.key());
        const QJsonObject e = it.value().toObject();
        const int wantFlag = e.value("byte_order").toString() == "big" ? 1 : 0;
        SCOPED_TRACE(it.key().toStdString());
        int flag = -1, framed = -1, junk = -1, cdp = 0;
        if (it.key() == "text.sgy") {
            EXPECT_EQ(is_segy_f(path), 0);
        } else if (it.key().endsWith(".su")) {
            EXPECT_TRUE(is_su_f(path, flag));
            EXPECT_EQ(flag, wantFlag);
            EXPECT_EQ(is_segy_f(path), 0);
        } else {
            EXPECT_EQ(is_segy_f(path, flag, framed, junk), 1);
            EXPECT_EQ(flag, wantFlag);
            EXPECT_EQ(framed, 0);
            EXPECT_EQ(getfilesize64(path), e.value("size").toInteger());
        }
        EXPECT_FALSE(is_cst_f(path, cdp));
    }
}

} // namespace
