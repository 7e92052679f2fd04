#include "seisfile.h"

#include <gtest/gtest.h>

#include <climits>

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

} // namespace
