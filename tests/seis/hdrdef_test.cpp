/*
 * Checks the trace-header definition lists built into the global TraceHdrsSet and the types they
 * are made of. Key 0 holds an empty list, key 1 a 77-row list for a 240-byte header and key 2 a
 * 66-row list for a 256-byte header. Each TrHdrDefList keeps an index from name to row that append
 * must keep in step with its list. TrHdrDef::fieldInHeader decides whether a position and code fit
 * a header length. TrHdrsMap::listFor picks a list by key and falls back to key 0.
 */
#include "hdrdef.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Every test calls this only with keys 0, 1 and 2, which the first test shows are present.
const TrHdrDefList& builtIn(int key) { return TraceHdrsSet.sets[key]; }

TEST(TraceHdrsSet, HoldsTheThreeListsWithKeyOneCurrent)
{
    EXPECT_EQ(TraceHdrsSet.curKey, 1);
    EXPECT_EQ(TraceHdrsSet.sets.keys(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(builtIn(0).list.size(), 0);
    EXPECT_EQ(builtIn(0).kind, 0);
    // The count includes row 0, "Trace #", which has position 0 and code 0 and covers no header
    // bytes.
    EXPECT_EQ(builtIn(1).list.size(), 77);
    EXPECT_EQ(builtIn(1).kind, 1);
    EXPECT_EQ(builtIn(2).list.size(), 66);
    EXPECT_EQ(builtIn(2).kind, 2);
}

TEST(TraceHdrsSet, IndexMapsEveryNameToItsRow)
{
    for (int key : {1, 2}) {
        const TrHdrDefList& l = builtIn(key);
        // The index maps each name to a single row, so a size below the list's means two rows
        // share a name.
        ASSERT_EQ(l.index.size(), l.list.size()) << "names are not unique in list " << key;
        for (int r = 0; r < l.list.size(); ++r)
            EXPECT_EQ(l.index.value(l.list[r].name, -1), r) << key << " row " << r;
    }
    const auto& sgy = builtIn(1).index;
    EXPECT_EQ(sgy.value("DELRECT", -1), 36);
    EXPECT_EQ(sgy.value("NSMP", -1), 39);
    // The stored name keeps its trailing blank, and lookups compare exactly, so the trimmed name
    // is absent.
    EXPECT_EQ(sgy.value("YEAR ", -1), 58);
    EXPECT_FALSE(sgy.contains("YEAR"));
}

// One expected row: key and row pick it, and bytes is the expected bytesStr text, which is empty
// for the index row.
struct RowCase {
    int key, row;
    const char* name;
    const char* desc;
    int pos, fmt;
    const char* bytes;
};

// Rows picked for their texts (doubled and trailing blanks, misspellings)
// and their codes.
const RowCase kRows[] = {
    {1, 0, "Trace #", "Trace index", 0, 0, ""},
    {1, 1, "SEQWL", "Trace sequence number within line", 1, 4, "1-4"},
    {1, 3, "FFID", "FFID - Original field record number ", 9, 4, "9-12"},
    {1, 6, "CDP", "CDP ensemble  number ", 21, 4, "21-24"},
    {1, 8, "TRCID", "Trace identification code", 29, 2, "29-30"},
    {1, 26, "UNITS", "Coordinate units (1-lenm/ft 2-secarc)", 89, 2, "89-90"},
    {1, 36, "DELRECT", "Delay Recording time", 109, 2, "109-110"},
    {1, 39, "NSMP", "Number of samples in this trace", 115, 12, "115-116"},
    {1, 48, "STYP", "Sweep type 1-lin,2-parabol,2-exp,4-ohter", 133, 2, "133-134"},
    {1, 50, "SSTLE", "Sweep trace taper length at end   in ms", 137, 2, "137-138"},
    {1, 54, "LOCF", "Low cut frequency,  if used ", 149, 2, "149-150"},
    {1, 58, "YEAR ", "Year data recorded", 157, 2, "157-158"},
    {1, 73, "XLINE#", "Clossline Number", 193, 4, "193-196"},
    {1, 76, "TVMU", "Trace value measurement unit", 203, 2, "203-204"},
    {2, 0, "Trace #", "Trace Index", 0, 0, ""},
    {2, 1, "SP", "Shot Point Number", 5, 2, "5-6"},
    {2, 2, "CDP", "CDP Number", 13, 4, "13-16"},
    {2, 3, "W-01", "W-01", 1, 4, "1-4"},
    {2, 4, "W-02", "W-02", 5, 4, "5-8"},
    {2, 65, "W-63", "W-63", 249, 4, "249-252"},
};

TEST(TraceHdrsSet, SampleRowsAsTabled)
{
    for (const RowCase& c : kRows) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " row " << c.row);
        const TrHdrDef& d = builtIn(c.key).list.at(c.row);
        EXPECT_EQ(d.name, QString(c.name));
        EXPECT_EQ(d.desc, QString(c.desc));
        EXPECT_EQ(d.pos, c.pos);
        // The code is not always the byte count: NSMP has code 12 yet covers two bytes, "115-116".
        EXPECT_EQ(d.fmt, c.fmt);
        EXPECT_EQ(d.bytesStr(), QString(c.bytes));
        EXPECT_EQ(d.origin, 0);
        EXPECT_TRUE(d.expr.ExprString().isEmpty());
    }
}

// The SEG-Y rows tile bytes 1 to 204 in order, with only the notch filter
// pair 145-148 missing: any slip in a position or a code breaks the chain.
TEST(TraceHdrsSet, SegyFieldsTileTheHeader)
{
    const TrHdrDefList& l = builtIn(1);
    // next is the first byte after the previous field; row 0 is skipped because it has no bytes.
    int next = 1;
    for (int r = 1; r < l.list.size(); ++r) {
        const TrHdrDef& d = l.list[r];
        // The gap before LOCF is the four bytes 145-148, so next moves from 145 to 149.
        if (d.name == "LOCF")
            next += 4;
        EXPECT_EQ(d.pos, next) << d.name.toStdString();
        EXPECT_TRUE(d.fmt == 2 || d.fmt == 4 || d.fmt == 12) << d.name.toStdString();
        EXPECT_TRUE(d.inHeader(240));
        next = d.pos + d.size();
    }
    // 205 means the last field ends on byte 204.
    EXPECT_EQ(next, 205);
}

TEST(TraceHdrsSet, CstWordsCoverTheHeader)
{
    const TrHdrDefList& l = builtIn(2);
    for (int k = 0; k < 63; ++k) {
        // Rows 1 and 2 (SP and CDP) overlap the words, so the words begin at row 3; W-63 sits at
        // 4*62+1 = 249 and ends on 252.
        const TrHdrDef& d = l.list[3 + k];
        EXPECT_EQ(d.name, QString::asprintf("W-%02d", k + 1));
        EXPECT_EQ(d.desc, d.name);
        EXPECT_EQ(d.pos, 4 * k + 1);
        EXPECT_EQ(d.fmt, 4);
    }
    for (int r = 1; r < l.list.size(); ++r)
        EXPECT_TRUE(l.list[r].inHeader(256)) << r;
    EXPECT_EQ(l.hdrLen(), 256);
    EXPECT_EQ(builtIn(1).hdrLen(), 240);
}

TEST(TrHdrDef, Constructors)
{
    TrHdrDef d;
    // Code -1 has no byte size, so the default field fits no header and has no byte text.
    EXPECT_EQ(d.fmt, -1);
    EXPECT_EQ(d.pos, 1);
    EXPECT_EQ(d.origin, 0);
    EXPECT_TRUE(d.name.isEmpty());
    EXPECT_TRUE(d.desc.isEmpty());
    EXPECT_TRUE(d.expr.ExprString().isEmpty());
    EXPECT_EQ(d.bytesStr(), QString());
    EXPECT_FALSE(d.inHeader(240));

    // Code 18 covers eight bytes, so position 7 gives "7-14"; the final true sets origin to 1.
    TrHdrDef u("OFFS", "Offset", 18, 7, true);
    EXPECT_EQ(u.origin, 1);
    EXPECT_EQ(u.bytesStr(), QString("7-14"));
    EXPECT_EQ(u.size(), 8);

    // This constructor sets code -2 and origin 1, but leaves the expression text empty.
    TrHdrDef e("X2", "Twice FFID", "H(9,4)*2");
    EXPECT_EQ(e.fmt, -2);
    EXPECT_EQ(e.pos, 1);
    EXPECT_EQ(e.origin, 1);
    EXPECT_EQ(e.name, QString("X2"));
    EXPECT_EQ(e.desc, QString("Twice FFID"));
    EXPECT_TRUE(e.expr.ExprString().isEmpty());
    EXPECT_EQ(e.bytesStr(), QString());
}

TEST(TrHdrDef, CopyCarriesTheExpression)
{
    TrHdrDef d("X2", "Twice FFID", -1, 1, true);
    d.expr.setExprString("H(9,4)*2");
    TrHdrDef c = d;
    EXPECT_EQ(c.expr.ExprString(), QString("H(9,4)*2"));
    EXPECT_FALSE(c.expr.Error());
    TrHdrDef a;
    a = d;
    EXPECT_EQ(a.expr.ExprString(), QString("H(9,4)*2"));
    EXPECT_EQ(a.name, QString("X2"));
}

struct FitCase {
    int pos, fmt, hdrLen;
    bool in;
};

TEST(TrHdrDef, InHeaderBoundsTheValueBytes)
{
    // A field fits when it starts at byte 1 or later and its last byte is within the length: 237
    // with code 4 ends on 240 and fits, 238 ends on 241 and does not. The INT_MAX rows show the
    // end is found without wrapping, and codes 0, -1 and -2 never fit.
    const FitCase cases[] = {
        {1, 1, 240, true},        {240, 1, 240, true},   {237, 4, 240, true},
        {238, 4, 240, false},     {239, 2, 240, true},   {240, 2, 240, false},
        {233, 18, 240, true},     {234, 18, 240, false}, {253, 4, 256, true},
        {254, 4, 256, false},     {241, 4, 256, true},   {0, 2, 240, false},
        {-5, 2, 240, false},      {INT_MIN, 4, 240, false}, {INT_MAX, 18, 240, false},
        {INT_MAX, 1, INT_MAX, true}, {1, 0, 240, false},  {1, -1, 240, false},
        {1, -2, 240, false},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(TrHdrDef::fieldInHeader(c.pos, c.fmt, c.hdrLen), c.in)
            << c.pos << " " << c.fmt << " " << c.hdrLen;
        TrHdrDef d("F", "F", c.fmt, c.pos, true);
        EXPECT_EQ(d.inHeader(c.hdrLen), c.in);
    }
}

TEST(TrHdrDef, BytesStrOfAnUncheckedPosition)
{
    // bytesStr checks no bounds and prints the end in a wider type: INT_MAX plus 7 shows as
    // 2147483654.
    EXPECT_EQ(TrHdrDef("F", "F", 18, INT_MAX, true).bytesStr(), QString("2147483647-2147483654"));
    EXPECT_EQ(TrHdrDef("F", "F", 2, -3, true).bytesStr(), QString("-3--2"));
}

TEST(TrHdrDefList, OtherKindsAreEmpty)
{
    for (int kind : {0, 3, -1, 99}) {
        // Any kind other than 1 or 2 gives an empty list and a kind of 0.
        TrHdrDefList l(kind);
        EXPECT_TRUE(l.list.isEmpty());
        EXPECT_TRUE(l.index.isEmpty());
        EXPECT_EQ(l.kind, 0);
    }
}

TEST(TrHdrDefList, AppendKeepsTheIndex)
{
    TrHdrDefList l(1);
    // The new row goes at the end, row 77, and the index gains its name.
    EXPECT_TRUE(l.append(TrHdrDef("OFFS", "Offset", 4, 37, true)));
    EXPECT_EQ(l.list.size(), 78);
    EXPECT_EQ(l.index.value("OFFS", -1), 77);
    EXPECT_EQ(l.list.last().origin, 1);

    // A name already present (built-in or appended), a blank name and a default row are refused,
    // and the list stays at 78 rows.
    EXPECT_FALSE(l.append(TrHdrDef("FFID", "again", 4, 1, true)));
    EXPECT_FALSE(l.append(TrHdrDef("OFFS", "again", 4, 1, true)));
    EXPECT_FALSE(l.append(TrHdrDef("  ", "blank", 4, 1, true)));
    EXPECT_FALSE(l.append(TrHdrDef()));
    EXPECT_EQ(l.list.size(), 78);
    EXPECT_EQ(l.list[3].desc, QString("FFID - Original field record number "));
    // Names compare exactly: a trimmed twin of a built-in is a new name.
    EXPECT_TRUE(l.append(TrHdrDef("YEAR", "Year", 2, 157, true)));
    EXPECT_EQ(l.index.value("YEAR", -1), 78);
    EXPECT_EQ(l.index.value("YEAR ", -1), 58);
}

TEST(TrHdrsMap, ListForFallsBackToKeyZero)
{
    // A map built with nullptr still holds the three built-in lists, with key 1 current.
    TrHdrsMap m(nullptr);
    EXPECT_EQ(m.curKey, 1);
    EXPECT_EQ(m.listFor(1), &m.sets[1]);
    EXPECT_EQ(m.listFor(2)->list.size(), 66);
    // Key 3 is absent, so key 0's list stands in.
    EXPECT_EQ(m.listFor(3), &m.sets[0]);

    m.sets.remove(0);
    m.sets.remove(2);
    // With key 0 gone, listFor puts back an empty key-0 list; it does not recreate key 2.
    TrHdrDefList* p = m.listFor(2);
    ASSERT_TRUE(m.sets.contains(0));
    EXPECT_EQ(p, &m.sets[0]);
    EXPECT_TRUE(p->list.isEmpty());
    EXPECT_FALSE(m.sets.contains(2));

    // A bound list changed in place is seen through the pointer.
    TrHdrDefList* sgy = m.listFor(1);
    TrHdrDefList edited(1);
    edited.append(TrHdrDef("OFFS", "Offset", 4, 37, true));
    // Assigning to an existing key replaces the value in place, so the pointer taken earlier stays
    // valid.
    m.sets[1] = edited;
    EXPECT_EQ(m.listFor(1), sgy);
    EXPECT_EQ(sgy->list.size(), 78);
}

} // namespace
