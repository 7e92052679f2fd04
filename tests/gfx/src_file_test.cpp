/*
 * Tests GfxSrcFile, which forwards trace queries to an attached SgyFile, together with the
 * defaults of the base GfxSrcSeis. The fixture writes a ramp file of four traces by 50 samples
 * into a temporary directory, and each test opens it. The tests link a source to the file with
 * setSfile and check the values it forwards. They also check that GfxObjSeis objects using the
 * source are flagged for a new preset when the file is attached or invalidated. Destroying either
 * the file or the source must break the links on both sides.
 */
#include "gfx_testutil.h"
#include "gfxobj.h"
#include "gfxsrcfile.h"
#include "gfxsrcseis.h"
#include "sgyfile.h"

#include <QTemporaryDir>

#include <memory>

using namespace gfxtest;

namespace {

// The base interface with a trace count of its own.
class CountedSrc : public GfxSrcSeis
{
public:
    // Sets the trace count directly, so the clamping in Tx can be checked against ten traces
    // without any file.
    explicit CountedSrc(int n) { nt = n; }
};

// Sample k of trace i holds i*100+k, so a value read back shows both its trace and its sample:
// trace 2, sample 7 reads 207.
std::vector<std::vector<float>> rampTraces(int nt, int ns)
{
    std::vector<std::vector<float>> t((size_t)nt, std::vector<float>((size_t)ns));
    for (int i = 0; i < nt; ++i)
        for (int k = 0; k < ns; ++k) t[(size_t)i][(size_t)k] = (float)(i * 100 + k);
    return t;
}

class FileSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("four.sgy");
        // The 2000 given here comes back as Si() 0.002 once the file is attached.
        ASSERT_TRUE(writeSegy(path, rampTraces(4, 50), 2000));
    }
    std::unique_ptr<SgyFile> open()
    {
        auto f = std::make_unique<SgyFile>();
        f->name = path.toStdString();
        f->setActive(true);
        return f;
    }
    QTemporaryDir dir;
    QString path;
};

TEST(SeisSource, NeutralAnswers)
{
    GfxSrcFile s;
    EXPECT_EQ(s.Nt(), 0);
    EXPECT_EQ(s.Ns(), 0);
    EXPECT_DOUBLE_EQ(s.Si(), 0.004);
    EXPECT_DOUBLE_EQ(s.Ti(), 25.0);
    EXPECT_DOUBLE_EQ(s.To(), 0.0);
    EXPECT_EQ(s.Ts(0), nullptr);
    EXPECT_EQ(s.Tt(0).hdr, nullptr);
    EXPECT_EQ(s.Tt(0).ns, 0);
    EXPECT_DOUBLE_EQ(s.Th(0, 3), 0.0);
    EXPECT_DOUBLE_EQ(s.Th(0, "FFID"), 0.0);
    EXPECT_DOUBLE_EQ(s.Tp(5), 0.0);
    EXPECT_DOUBLE_EQ(s.Tx(7), 0.0);
    EXPECT_EQ(s.GetTraceHeader(0), nullptr);
    // Detaching leaves other defaults than a fresh source has: Si 0.04 and Ti 1 instead of 0.004
    // and 25, even when nothing was attached.
    s.setSfile(nullptr);
    EXPECT_DOUBLE_EQ(s.Si(), 0.04);
    EXPECT_DOUBLE_EQ(s.Ti(), 1.0);

    CountedSrc ten(10);
    struct Case {
        double x, t;
    } cases[] = {{-3, 0}, {12.5, 9}, {10, 9}, {4.7, 4.7}, {0, 0}};
    // Tx clamps into 0..Nt-1: with ten traces, -3 gives 0, 12.5 and 10 give 9, and 4.7 passes
    // through unchanged.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ten.Tx(c.x), c.t) << c.x;
    ten.setTo(0.25);
    EXPECT_DOUBLE_EQ(ten.To(), 0.25);
    ten.Clear();
    EXPECT_EQ(ten.Nt(), 0);
    EXPECT_DOUBLE_EQ(ten.To(), 0.0);
}

TEST_F(FileSource, ForwardsToTheAttachedFile)
{
    auto f = open();
    ASSERT_EQ(f->Nt(), 4);
    GfxSrcFile s;
    GfxObjSeis a, b;
    a.setSrc(&s);
    b.setSrc(&s);
    a.DoPreset();
    b.DoPreset();
    // Both objects were preset before the attach; attaching must mark each one stale again.
    s.setSfile(f.get());
    EXPECT_TRUE(a.NeedPreset());
    EXPECT_TRUE(b.NeedPreset());
    EXPECT_EQ(s.Nt(), 4);
    EXPECT_EQ(s.Ns(), 50);
    EXPECT_DOUBLE_EQ(s.Si(), 0.002);
    EXPECT_DOUBLE_EQ(s.To(), 0.0);
    const Ttr t = s.Tt(2);
    ASSERT_NE(t.hdr, nullptr);
    ASSERT_EQ(t.ns, 50);
    EXPECT_FLOAT_EQ(t.smp[7], 207.0f);
    ASSERT_NE(s.Ts(3), nullptr);
    EXPECT_FLOAT_EQ(s.Ts(3)[49], 349.0f);
    // Index 4 lies past the last of four traces, so the header comes back null.
    EXPECT_EQ(s.Tt(4).hdr, nullptr);
    EXPECT_DOUBLE_EQ(s.Th(2, 0), 3.0);  // the trace number
    EXPECT_DOUBLE_EQ(s.Th(1, "NSMP"), 50.0);
    f->setPm(2.0);
    f->setPo(10.0);
    // With Pm 2 and Po 10, Tp(3) = 3*2+10 = 16 and Tx(14) = (14-10)/2 = 2; Tx(100) would be 45 but
    // clamps to the last trace, 3.
    EXPECT_DOUBLE_EQ(s.Tp(3), 16.0);
    EXPECT_DOUBLE_EQ(s.Tx(14.0), 2.0);
    EXPECT_DOUBLE_EQ(s.Tx(100.0), 3.0);

    s.setSfile(f.get());  // again: still one link
    EXPECT_EQ(f->links.count(&s), 1);
}

TEST_F(FileSource, FileChangesRepresetTheLinkedObjects)
{
    auto f = open();
    GfxSrcFile s;
    GfxObjSeis a;
    a.setSrc(&s);
    s.setSfile(f.get());
    a.DoPreset();
    ASSERT_FALSE(a.NeedPreset());
    // Invalidate reaches the object only through the file's link to the source and the source's
    // link to the object.
    f->Invalidate();
    EXPECT_TRUE(a.NeedPreset());
}

TEST_F(FileSource, DestroyingTheFileDetachesTheSource)
{
    auto f = open();
    GfxSrcFile s;
    s.setSfile(f.get());
    // The file's destructor clears sfile in the linked source, which then answers like a detached
    // one.
    f.reset();
    EXPECT_EQ(s.sfile, nullptr);
    EXPECT_EQ(s.Nt(), 0);
    EXPECT_DOUBLE_EQ(s.Si(), 0.04);
    EXPECT_EQ(s.Tt(0).hdr, nullptr);
}

TEST_F(FileSource, DestroyingTheSourceUnlinksFileAndObjects)
{
    auto f = open();
    auto s = std::make_unique<GfxSrcFile>();
    GfxObjSeis a, b;
    a.setSrc(s.get());
    b.setSrc(s.get());
    s->setSfile(f.get());
    // The source's destructor removes itself from the file's links, leaving no null entry, and
    // clears the source of both objects.
    s.reset();
    EXPECT_FALSE(f->links.contains(nullptr));
    EXPECT_TRUE(f->links.isEmpty());
    EXPECT_EQ(a.Src(), nullptr);
    EXPECT_EQ(b.SeisSrc(), nullptr);
    f->Invalidate();  // nobody left to call
}

}  // namespace
