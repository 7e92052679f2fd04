// Files written by another library, read as that library read them
// (expected.json of the test-data folder).
#include "seisfixture.h"
#include "testdata.h"
#include "sgyfile.h"
#include "util2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

using vemlortest::testDataDir;

// The header words of expected.json by byte position, as defined fields.
const struct {
    int pos;
    const char* name;
} kWords[] = {{9, "FFID"},     {21, "CDP"},       {109, "DELRECT"}, {115, "NSMP"},
              {117, "SI"},     {189, "INLINE#"},  {193, "XLINE#"}};

// The kind the Open File action would choose: CST, then SU, then SEG-Y.
std::unique_ptr<SeisFile> openAsRecognised(const QString& path)
{
    std::unique_ptr<SeisFile> f;
    const QByteArray p = path.toLocal8Bit();
    if (is_cst_f(p.constData()))
        f = std::make_unique<CstFile>();
    else if (is_su_f(p.constData()))
        f = std::make_unique<SuFile>();
    else if (is_segy_f(p.constData()) != 0)
        f = std::make_unique<SgyFile>();
    else
        return nullptr;
    f->name = p.toStdString();
    f->setActive(true);
    return f;
}

// Everything expected.json says about one file, checked on an open file.
// wordOverride replaces one expected header word (position, value).
void checkFile(SeisFile& f, const QJsonObject& e, int overridePos = 0, int overrideVal = 0)
{
    ASSERT_TRUE(f.Active());
    ASSERT_EQ(f.Nt(), e["traces"].toInt());
    EXPECT_EQ(f.fileSize, e["size"].toInt());
    EXPECT_EQ(f.swap, e["byte_order"].toString() == "big" ? 1 : 0);
    if (e.contains("bin_format")) {
        EXPECT_EQ(f.format, e["bin_format"].toInt());
        EXPECT_DOUBLE_EQ(f.Si(), e["bin_interval_us"].toInt() / 1e6);
    }
    const QJsonObject samples = e["samples"].toObject();
    int ns = 0;
    for (const QString& t : samples.keys())
        for (const QString& j : samples[t].toObject().keys())
            ns = std::max(ns, j.toInt() + 1);
    EXPECT_EQ(f.Ns(), ns);

    const QJsonObject words = e["trace_header_words"].toObject();
    for (const QString& t : words.keys()) {
        const int i = t.toInt();
        const QJsonObject w = words[t].toObject();
        for (const auto& k : kWords) {
            const double want = k.pos == overridePos ? overrideVal : w[QString::number(k.pos)].toDouble();
            EXPECT_EQ(f.Th(i, k.name), want) << "trace " << i << " byte " << k.pos;
            EXPECT_EQ(f.Rh(i, k.name), want) << "trace " << i << " byte " << k.pos;
        }
    }
    for (const QString& t : samples.keys()) {
        const int i = t.toInt();
        const int weight = int(f.Th(i, "TWF"));
        Ttr view = f.Tt(i);
        ASSERT_EQ(view.ns, ns);
        const QJsonObject s = samples[t].toObject();
        for (const QString& j : s.keys()) {
            const float want = float(std::ldexp(s[j].toDouble(), -weight));
            EXPECT_FLOAT_EQ(view.smp[j.toInt()], want) << "trace " << i << " sample " << j.toInt();
        }
    }
    // The other library summed 8-bit samples in 8 bits, where |-128| stays -128.
    const bool int8 = f.typeIdx() == 1 && (f.format == 6 || f.format == 8);
    double sum = 0;
    for (int i = 0; i < f.Nt(); ++i) {
        const int weight = int(f.Th(i, "TWF"));
        const float* s = f.Rs(i);
        ASSERT_NE(s, nullptr);
        for (int j = 0; j < f.Ns(); ++j) {
            const double v = std::ldexp(double(s[j]), weight);
            sum += int8 && v == -128 ? v : std::fabs(v);
        }
    }
    const double want = e["sum_abs_all_samples"].toDouble();
    EXPECT_NEAR(sum, want, 1e-6 * want);
}

class RealFiles : public testing::Test {
protected:
    void SetUp() override
    {
        VEMLOR_REQUIRE_TESTDATA();
        expected = vemlortest::testDataExpected();
        ASSERT_FALSE(expected.isEmpty()) << "expected.json of " << testDataDir().toStdString() << " holds nothing";
    }
    QString path(const QString& name) const { return QDir(testDataDir()).filePath(name); }
    QJsonObject expected;
};

TEST_F(RealFiles, EveryRecognisedFileReadsAsTheOtherLibraryReadIt)
{
    int opened = 0;
    for (const QString& name : expected.keys()) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject e = expected[name].toObject();
        std::unique_ptr<SeisFile> f = openAsRecognised(path(name));
        if (!f) {
            // Only what the other library could not read either is refused.
            EXPECT_FALSE(e["readable_by_segyio"].toBool(true));
            continue;
        }
        EXPECT_EQ(f->typeIdx(), name.endsWith(".su") ? 2 : 1);
        checkFile(*f, e);
        ++opened;
    }
    EXPECT_EQ(opened, 17);  // every file with traces
}

TEST_F(RealFiles, TheFileWithoutTracesIsNotSegy)
{
    SgyFile f;
    f.name = path("text.sgy").toStdString();
    f.setActive(true);
    EXPECT_FALSE(f.Active());
    EXPECT_EQ(f.Nt(), 0);
}

TEST_F(RealFiles, SuFilesWithAndWithoutASampleInterval)
{
    // The SU files hold 0 at bytes 117-118: they are read at 4 ms, delays
    // included, while their own header keeps the 0; with an interval written
    // into every trace they read like the SEG-Y original.
    QTemporaryDir dir;
    for (const QString& name : {QString("small.su"), QString("small-lsb.su")}) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject e = expected[name].toObject();
        ASSERT_FALSE(e.isEmpty());
        QByteArray b = fx::readFile(path(name));
        const int flag = e["byte_order"].toString() == "big" ? 1 : 0;
        const int ts = 240 + 4 * 50;
        ASSERT_EQ(b.size() % ts, 0);
        for (int off = 0; off < b.size(); off += ts)
            fx::put2(b.data() + off, 109, 8, flag);  // a delay that needs an interval
        SuFile zero;
        zero.name = fx::writeFile(dir.filePath("zero-" + name), b);
        zero.setActive(true);
        zero.useDelay = 1;
        ASSERT_EQ(zero.Nt(), 25);
        EXPECT_TRUE(zero.siAssumed);
        EXPECT_DOUBLE_EQ(zero.Si(), 0.004);
        EXPECT_EQ(zero.hed.val(5), 0);
        EXPECT_EQ(zero.Tt(3).dly, 2);

        for (int off = 0; off < b.size(); off += ts)
            fx::put2(b.data() + off, 117, 4000, flag);
        SuFile f;
        f.name = fx::writeFile(dir.filePath(name), b);
        f.setActive(true);
        f.useDelay = 1;
        EXPECT_EQ(f.typeName(), "SU");
        EXPECT_EQ(f.format, 5);
        EXPECT_DOUBLE_EQ(f.Si(), 0.004);
        EXPECT_FALSE(f.siAssumed);
        EXPECT_EQ(f.hed.val(5), 4000);
        EXPECT_EQ(f.hed.val(7), 50);
        EXPECT_EQ(f.Tt(3).dly, 2);
        for (int off = 0; off < b.size(); off += ts)
            fx::put2(b.data() + off, 109, 0, flag);
        fx::writeFile(dir.filePath(name), b);
        f.cache.Reset();
        checkFile(f, e, 117, 4000);
    }
}

} // namespace
