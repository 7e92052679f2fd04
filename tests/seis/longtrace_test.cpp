// A file of traces longer than a cache record may be: it opens with its
// headers and header values, and nothing follows the length of its traces
// (no trace view, no samples, no output trace; records of the header alone).
// The longest trace that is held still reads in full. The files are sparse.
#include "filetest.h"
#include "sgyfile.h"

#include <gtest/gtest.h>

namespace {

class LongTraceFile : public fx::FileTest {};

TEST_F(LongTraceFile, TracesTooLongToHoldLeaveTheHeadersAlone)
{
    const long long longest = (DataStorage::kMaxRecord - 240) / 4;
    const struct {
        int nt, ns, fmt;
        bool tooLong;
    } cases[] = {
        {20, 300000000, 5, true},
        {3, int(longest) + 1, 5, true},
        {3, int(longest), 5, false},
        {3, int(longest) / 2 + 1, 6, true},  // eight bytes a sample: too long as stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ns << " samples of format " << c.fmt);
        const QString path = dir.filePath("long.sgy");
        ASSERT_TRUE(fx::writeSparse(path, c.nt, c.ns, c.fmt));
        SgyFile f;
        f.name = path.toStdString();
        f.setActive(true);
        ASSERT_EQ(f.Nt(), c.nt);
        ASSERT_EQ(f.Ns(), c.ns);
        EXPECT_EQ(f.tooLong, c.tooLong);
        EXPECT_EQ(c.ns > f.maxHeldNs(), c.tooLong);
        const int last = c.nt - 1;
        EXPECT_EQ(f.Th(last, "FFID"), c.nt);
        EXPECT_EQ(f.Rh(last, "CDP"), c.nt);
        int len = -1;
        char* out = f.MakeTrace(len, 0, 1, 5, 0, 0);
        if (c.tooLong) {
            EXPECT_EQ(f.cache.recSize, 240);
            EXPECT_EQ(f.cache.ns, 0);
            EXPECT_EQ(f.Tt(last).hdr, nullptr);
            EXPECT_EQ(f.Rs(last), nullptr);
            EXPECT_EQ(f.Ts(last), nullptr);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(len, 0);
        } else {
            const Ttr t = f.Tt(last);
            ASSERT_NE(t.smp, nullptr);
            EXPECT_EQ(t.ns, c.ns);
            EXPECT_EQ(t.smp[0], float(c.nt));
            EXPECT_EQ(t.smp[c.ns - 1], 0.0f);
            EXPECT_LE((long long)f.cache.nSlots * f.cache.recSize, DataStorage::kLongBytes);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(len, 240 + 4 * c.ns);
        }
        delete[] out;
    }
}

} // namespace
