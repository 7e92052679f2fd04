#include "seisfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Slot s of the cache, from its record address.
int slotOf(const DataStorage& c, const char* rec) { return int((rec - c.data) / c.recSize); }

TEST(DataStorage, EmptyAfterConstruction)
{
    DataStorage c;
    int tag = 5;
    EXPECT_EQ(c.getObject(0, &tag), nullptr);
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(c.putObject(0, &tag), nullptr);
    EXPECT_EQ(c.nKeys, 0);
    EXPECT_EQ(c.nSlots, 0);
}

TEST(DataStorage, InitSizesRecordsAndMarksEverythingEmpty)
{
    DataStorage c;
    ASSERT_TRUE(c.Init(10, 100, 240, 4));
    EXPECT_EQ(c.recSize, 640);
    EXPECT_EQ(c.hdrLen, 240);
    EXPECT_EQ(c.ns, 100);
    EXPECT_EQ(c.next, 0);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(c.slotOfKey[k], 0);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(c.keyOfSlot[s], -1);
        EXPECT_EQ(c.tags[s], 0);
    }
    ASSERT_TRUE(c.Init(3, 17, 2));
    EXPECT_EQ(c.recSize, 17);
    EXPECT_EQ(c.hdrLen, 0);
    EXPECT_EQ(c.ns, 0);
}

TEST(DataStorage, FirstInFirstOutEviction)
{
    DataStorage c;
    ASSERT_TRUE(c.Init(10, 4, 8, 3));
    char* r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = c.putObject(k, nullptr);
    EXPECT_EQ(r[3], r[0]);  // key 3 takes slot 0
    EXPECT_EQ(slotOf(c, r[3]), 0);
    EXPECT_EQ(c.getObject(0), nullptr);
    EXPECT_NE(c.getObject(1), nullptr);

    // Re-putting a cached key only rewrites its tag: nothing moves.
    int t = 9;
    EXPECT_EQ(c.putObject(1, &t), r[1]);
    EXPECT_EQ(c.next, 1);
    int got = 0;
    c.getObject(1, &got);
    EXPECT_EQ(got, 9);
    // A look-up refreshes nothing: the next new key still evicts key 1.
    c.getObject(1);
    EXPECT_EQ(c.putObject(7, nullptr), r[1]);
    EXPECT_EQ(c.getObject(1), nullptr);
    EXPECT_EQ(c.getObject(2), r[2]);
    EXPECT_EQ(c.getObject(7), r[1]);
}

TEST(DataStorage, ReadingPastTheSlotCountForgetsTheFirstTrace)
{
    DataStorage c;
    ASSERT_TRUE(c.Init(5000, 10, 240, 2048));
    for (int k = 0; k <= 2048; ++k)
        ASSERT_NE(c.putObject(k, nullptr), nullptr);
    EXPECT_EQ(c.getObject(0), nullptr);
    EXPECT_NE(c.getObject(1), nullptr);
    EXPECT_NE(c.getObject(2048), nullptr);
}

TEST(DataStorage, TagsAndReset)
{
    DataStorage c;
    ASSERT_TRUE(c.Init(4, 1, 0, 4));
    int t = 17, got = -1;
    char* rec = c.putObject(2, &t);
    rec[0] = 'x';
    EXPECT_EQ(c.getObject(2, &got), rec);
    EXPECT_EQ(got, 17);
    EXPECT_EQ(c.putObject(3, nullptr), rec + c.recSize);
    c.getObject(3, &got);
    EXPECT_EQ(got, 0);

    const int next = c.next;
    c.Reset();
    EXPECT_EQ(c.getObject(2, &got), nullptr);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(c.next, next);
    EXPECT_EQ(rec[0], 'x');  // the bytes stay for views still in use
    EXPECT_EQ(c.tags[0], 0);
    EXPECT_EQ(c.keyOfSlot[0], -1);
    EXPECT_EQ(c.slotOfKey[2], 0);
    EXPECT_EQ(c.slotOfKey[3], 0);
}

TEST(DataStorage, KeysOutsideTheRange)
{
    DataStorage c;
    ASSERT_TRUE(c.Init(3, 1, 0, 2));
    int t = 4, got = 1;
    for (int k : {-1, 3, INT_MIN, INT_MAX}) {
        EXPECT_EQ(c.putObject(k, &t), nullptr) << k;
        EXPECT_EQ(c.getObject(k, &got), nullptr) << k;
        EXPECT_EQ(got, 0);
    }
    EXPECT_EQ(c.next, 0);
}

TEST(DataStorage, ZeroKeysAndZeroSlots)
{
    DataStorage c;
    ASSERT_TRUE(c.Init(0, 10, 240, 0));
    EXPECT_EQ(c.getObject(0), nullptr);
    EXPECT_EQ(c.putObject(0, nullptr), nullptr);
    ASSERT_TRUE(c.Init(5, 10, 240, 0));
    EXPECT_EQ(c.putObject(1, nullptr), nullptr);
    EXPECT_EQ(c.getObject(1), nullptr);
    c.Reset();
}

TEST(DataStorage, SizesThatCannotBeHadLeaveItEmpty)
{
    DataStorage c;
    ASSERT_TRUE(c.Init(2, 1, 0, 2));
    EXPECT_FALSE(c.Init(2, INT_MAX, 240, 2));  // record size overflows
    EXPECT_EQ(c.nKeys, 0);
    EXPECT_EQ(c.putObject(0, nullptr), nullptr);
    EXPECT_FALSE(c.Init(-1, 10, 2));
    EXPECT_FALSE(c.Init(2, -10, 2));
    EXPECT_FALSE(c.Init(2, 10, -2));
    EXPECT_FALSE(c.Init(2, -1, 0, 2));
    EXPECT_EQ(c.getObject(0), nullptr);
}

TEST(DataStorage, ClearAndAssign)
{
    DataStorage a;
    ASSERT_TRUE(a.Init(6, 3, 8, 4));
    a.putObject(1, nullptr)[0] = 'q';
    DataStorage b;
    ASSERT_TRUE(b.Assign(a));
    EXPECT_EQ(b.nKeys, 6);
    EXPECT_EQ(b.nSlots, 4);
    EXPECT_EQ(b.recSize, 20);
    EXPECT_EQ(b.hdrLen, 8);
    EXPECT_EQ(b.ns, 3);
    EXPECT_EQ(b.getObject(1), nullptr);  // records are not copied
    a.Clear();
    EXPECT_EQ(a.nKeys, 0);
    EXPECT_EQ(a.next, 0);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.getObject(1), nullptr);
    EXPECT_EQ(a.putObject(1, nullptr), nullptr);
}

// Whatever the trace length, at most 2048 records and about 512 MiB of them;
// up to 65,535 samples every file of up to 2048 traces is held whole, and a
// longer record still gets a slot until it passes the longest held.
TEST(DataStorage, BoundedInRecordsAndBytesOverTraceLengths)
{
    const long long longest = (DataStorage::kMaxRecord - 240) / 4;
    const struct {
        long long ns;
        bool fits;
    } lengths[] = {{0, true},          {10, true},         {1000, true},         {65535, true},
                   {65536, true},      {100000, true},     {4000000, true},      {longest, true},
                   {longest + 1, false}, {300000000, false}, {536870851, false}};
    EXPECT_LE(DataStorage::kMaxBytes, 2048LL * (256 + 4 * 65535));
    EXPECT_GE(DataStorage::kMaxBytes, 2048LL * (240 + 4 * 65535));
    for (const auto& l : lengths) {
        for (long long nt : {1LL, 3LL, 2048LL, 5000LL, 10000000LL}) {
            SCOPED_TRACE(testing::Message() << l.ns << " samples, " << nt << " traces");
            const long long rec = 240 + 4 * l.ns;
            const int held = DataStorage::slotsFor(nt, rec);
            EXPECT_LE(held, DataStorage::kMaxSlots);
            EXPECT_LE(held, nt);
            EXPECT_LE(held * rec, DataStorage::kMaxBytes);
            EXPECT_EQ(held > 0, l.fits);
            if (l.ns <= 65535) {
                EXPECT_EQ(held, std::min(nt, 2048LL));
            }
            if (!l.fits || rec > INT_MAX)
                continue;
            // Asked for a slot a trace, the cache holds no more than the bounds.
            DataStorage c;
            ASSERT_TRUE(c.Init(int(std::min(nt, (long long)INT_MAX)), int(l.ns), 240, int(std::min(nt, 100000LL))));
            EXPECT_LE(c.nSlots, DataStorage::kMaxSlots);
            EXPECT_LE((long long)c.nSlots * c.recSize, DataStorage::kMaxBytes);
            EXPECT_GE(c.nSlots, held);
            ASSERT_TRUE(c.Init(int(nt), int(l.ns), 240, held));
            EXPECT_EQ(c.nSlots, held);
            // Every slot gives a whole record inside the memory, first in, first out.
            const int keys = int(std::min<long long>(nt, held + 2LL));
            for (int k = 0; k < keys; ++k) {
                char* r = c.putObject(k, nullptr);
                ASSERT_NE(r, nullptr);
                EXPECT_EQ(slotOf(c, r), k % held);
            }
        }
    }
    DataStorage c;
    EXPECT_FALSE(c.Init(1, int(DataStorage::kMaxBytes / 4), 240, 1)) << "a record above the bound";
    EXPECT_EQ(c.nSlots, 0);
}

// The memory of a cache that goes is the next one's: a file opened after
// another fills pages already touched.
TEST(DataStorage, MemoryIsKeptForTheNextCache)
{
    DataStorage a;
    ASSERT_TRUE(a.Init(100, 65535, 240, 100));
    char* mem = a.data;
    std::memset(mem, 1, size_t(a.nSlots) * size_t(a.recSize));
    a.Clear();
    DataStorage b;
    ASSERT_TRUE(b.Init(50, 1000, 240, 50));
    EXPECT_EQ(b.data, mem);
    char* r = b.putObject(49, nullptr);
    ASSERT_NE(r, nullptr);
    std::memset(r, 2, size_t(b.recSize));
    DataStorage c;  // while b holds the kept memory, c has its own
    ASSERT_TRUE(c.Init(50, 1000, 240, 50));
    EXPECT_NE(c.data, mem);
    EXPECT_EQ(r[0], 2);
}

} // namespace
