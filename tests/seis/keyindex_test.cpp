// The trace cache of a file of many traces keeps its keys in a hash index
// sized by the slots: it must answer exactly as the first-in, first-out cache
// does, whatever the keys.
#include "seisfile.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace {

// The cache as a plain model: slot of each cached key, key of each slot.
struct FifoModel {
    explicit FifoModel(int nSlots) : keyOf(size_t(nSlots), -1), tagOf(size_t(nSlots), 0) {}
    int put(int key, int tag)
    {
        auto it = slotOf.find(key);
        int s;
        if (it != slotOf.end()) {
            s = it->second;
        } else {
            s = next;
            if (keyOf[size_t(s)] >= 0)
                slotOf.erase(keyOf[size_t(s)]);
            keyOf[size_t(s)] = key;
            slotOf[key] = s;
            next = (next + 1) % int(keyOf.size());
        }
        tagOf[size_t(s)] = tag;
        return s;
    }
    int get(int key) const
    {
        auto it = slotOf.find(key);
        return it == slotOf.end() ? -1 : it->second;
    }
    void reset()
    {
        slotOf.clear();
        std::fill(keyOf.begin(), keyOf.end(), -1);
        std::fill(tagOf.begin(), tagOf.end(), 0);
    }
    std::map<int, int> slotOf;
    std::vector<int> keyOf, tagOf;
    int next = 0;
};

TEST(KeyIndex, ManyKeysAnswerAsTheFifoCache)
{
    struct Case {
        int nKeys, nSlots, keySpan;
    };
    // Few slots and keys crowded together (long probe runs, many evictions
    // and moves), the files' own 2048 slots, and the first key count indexed.
    for (Case c : {Case{10000000, 5, 40}, Case{10000000, 64, 300}, Case{10000000, 2048, 6000},
                   Case{DataStorage::kDenseKeys, 37, 200}}) {
        SCOPED_TRACE(testing::Message() << c.nKeys << " keys, " << c.nSlots << " slots");
        DataStorage d;
        ASSERT_TRUE(d.Init(c.nKeys, 3, 8, c.nSlots));
        EXPECT_EQ(d.slotOfKey, nullptr);
        FifoModel m(c.nSlots);
        std::mt19937 rng(11);
        auto key = [&] {
            const int r = int(rng() % 10);
            if (r == 0)
                return c.nKeys - 1 - int(rng() % 3);  // the last keys
            if (r == 1)
                return int(rng() % 8) * (c.nKeys / 8);  // keys far apart
            return int(rng() % unsigned(c.keySpan));
        };
        for (int op = 0; op < 60000; ++op) {
            const int k = key();
            const int r = int(rng() % 1000);
            if (r < 550) {
                int tag = int(rng() % 100);
                char* rec;
                if (r % 2) {
                    rec = d.putObject(k, &tag);
                } else {
                    // A fill as the file classes make it: the slot first,
                    // its tag once the trace is read.
                    std::lock_guard<std::recursive_mutex> lock(d.guard);
                    rec = d.putLocked(k, nullptr);
                    d.setTag(rec, tag);
                }
                ASSERT_NE(rec, nullptr);
                ASSERT_EQ(int((rec - d.data) / d.recSize), m.put(k, tag)) << op;
            } else if (r < 998) {
                int tag = -1;
                const char* rec = d.getObject(k, &tag);
                const int s = m.get(k);
                ASSERT_EQ(rec ? int((rec - d.data) / d.recSize) : -1, s) << op << " key " << k;
                ASSERT_EQ(tag, s < 0 ? 0 : m.tagOf[size_t(s)]);
            } else {
                d.Reset();
                m.reset();
            }
        }
        EXPECT_EQ(d.next, m.next);
        for (int s = 0; s < c.nSlots; ++s)
            EXPECT_EQ(d.keyOfSlot[s], m.keyOf[size_t(s)]);
        EXPECT_EQ(d.putObject(c.nKeys, nullptr), nullptr);
        EXPECT_EQ(d.getObject(-1), nullptr);
        // Sized again, the cache knows no key it held, not even the last.
        const int last = c.keySpan - 1;
        ASSERT_NE(d.putObject(last, nullptr), nullptr);
        ASSERT_TRUE(d.Init(c.nKeys, 3, 8, 2));
        EXPECT_EQ(d.getObject(last), nullptr);
    }
}

TEST(KeyIndex, SizingForMillionsOfKeysTakesNoKeyArray)
{
    DataStorage d;
    ASSERT_TRUE(d.Init(2000000000, 1000, 240, 2048));
    EXPECT_EQ(d.slotOfKey, nullptr);
    int t = 3, got = 0;
    char* rec = d.putObject(1999999999, &t);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(d.getObject(1999999999, &got), rec);
    EXPECT_EQ(got, 3);
    d.Clear();
    EXPECT_EQ(d.getObject(1999999999), nullptr);
    // Below the threshold the keys keep their array.
    ASSERT_TRUE(d.Init(DataStorage::kDenseKeys - 1, 10, 240, 4));
    EXPECT_NE(d.slotOfKey, nullptr);
}

} // namespace
