/*
 * Tests BinHed, a model of a 400-byte binary file header. It holds a byte image and a byte-order
 * flag, where 1 means high byte first and 0 means low byte first. Its 31 fields each have a byte
 * range, a size code, a description and an edit flag. Images are built with put2 and put4 and read
 * back through val, sval and bstr in both orders. The tests then cover the edit path: check
 * compares texts with the current values, misfit finds a value its field cannot hold, and update
 * writes either all changes or none. Copies between byte orders and headers built from bare values
 * are tested last.
 */
#include "seisfile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Big- or little-endian 16/32-bit words at a 1-based position of an image.
void put2(unsigned char* b, int pos, int v, int flag)
{
    // pos is 1-based, so the word starts at index pos-1; put2(img, 17, 4000, 1) stores 0x0F at
    // index 16 and 0xA0 at index 17.
    const unsigned char hi = (unsigned char)((v >> 8) & 0xFF), lo = (unsigned char)(v & 0xFF);
    b[pos - 1] = flag ? hi : lo;
    b[pos] = flag ? lo : hi;
}

void put4(unsigned char* b, int pos, int v, int flag)
{
    for (int k = 0; k < 4; ++k) {
        // Byte k is the k-th most significant; with flag 1 it lands at pos-1+k, and with flag 0
        // the order is reversed.
        const unsigned char byte = (unsigned char)(((unsigned)v >> (8 * (3 - k))) & 0xFF);
        b[pos - 1 + (flag ? k : 3 - k)] = byte;
    }
}

// Field number, its byte range, 2 or 4 bytes, and a value written at it.
struct FieldCase {
    int field;
    const char* range;
    int size;
    int value;
};

// Each start position is parsed from its range text, so a case needs only the range and the size.
const FieldCase kFields[] = {
    {0, "1-4", 4, 123456789}, {1, "5-8", 4, -7},     {3, "13-14", 2, 24},  {5, "17-18", 2, 4000},
    {7, "21-22", 2, 1500},    {9, "25-26", 2, 5},    {26, "59-60", 2, -2}, {27, "63-66", 4, 70000},
    {29, "303-304", 2, 1},    {30, "305-306", 2, 3},
};

// The field texts as sval gives them, which is the form that check, update and misfit compare
// against.
QVector<QString> texts(const BinHed& h)
{
    QVector<QString> t;
    for (int i = 0; i < h.count(); ++i)
        t.append(h.sval(i));
    return t;
}

TEST(BinHed, NewHeaderIsZeroAndBigEndian)
{
    BinHed h;
    EXPECT_EQ(h.flag, 1);
    for (unsigned char c : h.img)
        ASSERT_EQ(c, 0);
    EXPECT_EQ(h.count(), 31);
}

TEST(BinHed, FieldValuesAndRangesInBothByteOrders)
{
    for (int flag : {1, 0}) {
        unsigned char img[400] = {};
        for (const FieldCase& c : kFields) {
            // The start byte is the number before the dash in the range text.
            const int pos = QString(c.range).split('-')[0].toInt();
            if (c.size == 2)
                put2(img, pos, c.value, flag);
            else
                put4(img, pos, c.value, flag);
        }
        BinHed h;
        h.set(flag, img);
        for (const FieldCase& c : kFields) {
            SCOPED_TRACE(testing::Message() << "flag " << flag << " field " << c.field);
            EXPECT_EQ(h.val(c.field), c.value);
            EXPECT_EQ(h.sval(c.field), QString::number(c.value));
            EXPECT_EQ(h.bstr(c.field), QString(c.range));
        }
    }
}

TEST(BinHed, SampleIntervalBytesOfABigEndianImage)
{
    unsigned char img[400] = {};
    // 0x0FA0 = 4000, stored high byte first at bytes 17-18, the position of field 5.
    img[16] = 0x0F;
    img[17] = 0xA0;
    BinHed h;
    h.set(1, img);
    EXPECT_EQ(h.val(5), 4000);
    EXPECT_EQ(h.sval(5), "4000");
    EXPECT_EQ(h.bstr(7), "21-22");
    EXPECT_EQ(h.bstr(27), "63-66");
    EXPECT_EQ(h.bstr(30), "305-306");
}

TEST(BinHed, UnsignedFieldsReadAboveThe16BitSignedRange)
{
    unsigned char img[400] = {};
    // 40000 fits in 16 bits only when unsigned: field 5 reads it as is, while field 8 at bytes
    // 23-24 reads the same bits as signed, which is 40000-65536 = -25536.
    put2(img, 17, 40000, 1);
    BinHed h;
    h.set(1, img);
    EXPECT_EQ(h.val(5), 40000);  // code 12
    put2(img, 23, 40000, 1);
    h.set(1, img);
    EXPECT_EQ(h.val(8), 40000 - 65536);  // code 2
}

TEST(BinHed, RevisionShowsItsTwoBytesInEitherOrder)
{
    for (int flag : {0, 1}) {
        unsigned char img[400] = {};
        // The revision bytes are shown as major.minor, first byte first, whatever the flag, so 1,0
        // gives "1.0" and 2,255 gives "2.255".
        img[300] = 1;
        img[301] = 0;
        BinHed h;
        h.set(flag, img);
        EXPECT_EQ(h.sval(28), "1.0");
        img[300] = 2;
        img[301] = 255;
        h.set(flag, img);
        EXPECT_EQ(h.sval(28), "2.255");
    }
}

TEST(BinHed, DescriptionsAndEditFlags)
{
    BinHed h;
    EXPECT_EQ(h.name(0), "  Job identification number");
    EXPECT_EQ(h.name(5), "* Sample interval (microseconds) for reel");
    EXPECT_EQ(h.name(27), "- SSC Co SEG-Y samples number");
    EXPECT_EQ(h.name(30), "  Number of Extended Textual Headers");
    // Only these four fields refuse editing; every other field from 0 to 30 allows it.
    const int locked[] = {5, 7, 9, 30};
    for (int i = 0; i < 31; ++i) {
        bool isLocked = false;
        for (int l : locked)
            isLocked |= l == i;
        EXPECT_EQ(h.edit(i), !isLocked) << i;
    }
}

TEST(BinHed, FieldNumbersOutsideTheTable)
{
    BinHed h;
    // Indexes outside 0..30 give empty or zero answers, and setVal on them leaves the image all
    // zero.
    for (int i : {-1, 31, 1000}) {
        EXPECT_FALSE(h.edit(i));
        EXPECT_EQ(h.name(i), QString());
        EXPECT_EQ(h.val(i), 0);
        EXPECT_EQ(h.bstr(i), QString());
        EXPECT_EQ(h.sval(i), QString());
        h.setVal(i, 99);
    }
    for (unsigned char c : h.img)
        ASSERT_EQ(c, 0);
}

struct CheckCase {
    const char* what;
    int field;         // field whose text is replaced, -1 none
    const char* text;  // its new text
    int extra;         // texts appended after the 31
    int expect;
};

// Outcomes: 0 means no text differs, 1 means something changed, -1 means a text that won't parse
// or doesn't fit, and -2 means more texts than fields. A bad text wins over a surplus, and a lone
// "1" equals revision 1.0.
const CheckCase kChecks[] = {
    {"equal texts", -1, "", 0, 0},
    {"one changed value", 3, "25", 0, 1},
    {"not an integer", 10, "12a", 0, -1},
    {"too many texts", -1, "", 1, -2},
    {"too many texts after a bad one", 2, "x", 1, -1},
    {"revision changed", 28, "2.1", 0, 1},
    {"revision as a lone number", 28, "1", 0, 0},
    {"revision garbage", 28, "1.x", 0, -1},
    {"revision out of range", 28, "256.0", 0, -1},
};

TEST(BinHed, CheckOutcomes)
{
    unsigned char img[400] = {};
    // Nonzero field 3 and revision 1.0 give the unchanged texts values that are not all zero.
    put2(img, 13, 24, 1);
    img[300] = 1;
    BinHed h;
    h.set(1, img);
    for (const CheckCase& c : kChecks) {
        SCOPED_TRACE(c.what);
        QVector<QString> t = texts(h);
        if (c.field >= 0)
            t[c.field] = c.text;
        for (int k = 0; k < c.extra; ++k)
            t.append("0");
        EXPECT_EQ(h.check(t), c.expect);
    }
    // An empty list compares nothing and counts as unchanged.
    EXPECT_EQ(h.check({}), 0);
}

TEST(BinHed, BadTextAfterAChangedOneChangesNothing)
{
    unsigned char img[400] = {};
    put4(img, 5, 11, 1);
    BinHed h;
    h.set(1, img);
    QVector<QString> t = texts(h);
    t[1] = "12";
    // check alone reports the change as 1; once a bad text is added, check gives -1, update
    // refuses everything, and the image stays as it was.
    const int ok = h.check(t);
    t[3] = "x";
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(h.check(t), -1);
    EXPECT_FALSE(h.update(t));
    EXPECT_EQ(h.val(1), 11);
    EXPECT_EQ(std::memcmp(h.img, img, 400), 0);
}

TEST(BinHed, UpdateWritesDifferingValuesAndTheRevision)
{
    BinHed h;
    // A zero image with flag 0, so written words go low byte first.
    h.set(0, std::vector<unsigned char>(400, 0).data());
    QVector<QString> t = texts(h);
    EXPECT_FALSE(h.update(t));
    t[1] = "-5";
    t[27] = "123456";
    t[28] = "1.0";
    EXPECT_TRUE(h.update(t));
    EXPECT_EQ(h.val(1), -5);
    EXPECT_EQ(h.val(27), 123456);
    EXPECT_EQ(h.img[300], 1);
    EXPECT_EQ(h.img[301], 0);
    // -5 is 0xFFFFFFFB, so its low byte 0xFB comes first at bytes 5-8.
    EXPECT_EQ(h.img[4], 0xFB);  // little-endian -5
    EXPECT_EQ(h.check(texts(h)), 0);
    // Fewer texts than fields compare only those given.
    EXPECT_FALSE(h.update({"0", "-5"}));
    EXPECT_TRUE(h.update({"0", "6"}));
    EXPECT_EQ(h.val(1), 6);
}

TEST(BinHed, CopyIntoTheOtherByteOrder)
{
    unsigned char img[400];
    std::memset(img, 0xEE, sizeof img);  // undescribed bytes must not survive
    put2(img, 17, 2000, 0);
    put2(img, 21, 1500, 0);
    put4(img, 1, -77, 0);
    img[300] = 1;
    img[301] = 0;
    BinHed src;
    src.set(0, img);
    BinHed out;
    // The middle argument is written into field 9, seen as 00 05 at bytes 25-26; every other
    // described field is re-encoded high byte first.
    out.set(1, 5, &src);
    EXPECT_EQ(out.flag, 1);
    // 2000 = 0x07D0, now stored high byte first.
    EXPECT_EQ(out.img[16], 0x07);
    EXPECT_EQ(out.img[17], 0xD0);
    EXPECT_EQ(out.img[24], 0x00);
    EXPECT_EQ(out.img[25], 0x05);
    EXPECT_EQ(out.val(7), 1500);
    EXPECT_EQ(out.val(0), -77);
    // The revision goes through an integer like every field: 1.0 read
    // little-endian is 1, written big-endian as 00 01.
    EXPECT_EQ(out.img[300], 0);
    EXPECT_EQ(out.img[301], 1);
    // These bytes lie outside every field, for example 61-62 between fields 26 and 27; they come
    // out zero rather than 0xEE.
    for (int b : {60, 61, 66, 100, 200, 306, 399})
        EXPECT_EQ(out.img[b], 0) << "byte " << b + 1;
}

TEST(BinHed, CopyInTheSameByteOrderKeepsEveryByte)
{
    unsigned char img[400];
    for (int k = 0; k < 400; ++k)
        img[k] = (unsigned char)(k * 7);
    BinHed src;
    src.set(1, img);
    BinHed out;
    // In the same order the copy keeps every byte except field 9, and writing src's old field 9
    // value back makes the images identical.
    out.set(1, 1, &src);
    EXPECT_EQ(out.val(9), 1);
    out.setVal(9, src.val(9));
    EXPECT_EQ(std::memcmp(out.img, img, 400), 0);
    // Converting a header into itself.
    src.set(0, 3, &src);
    EXPECT_EQ(src.flag, 0);
    EXPECT_EQ(src.val(9), 3);
}

TEST(BinHed, HeaderOfAFileWithoutOne)
{
    BinHed h;
    // The arguments are flag, sample interval, sample count and the value for field 9: 2000 goes
    // to field 5 as D0 07, 750 = 0x02EE goes to field 7 as EE 02, and 5 goes to field 9.
    h.set(0, 2000, 750, 5);
    EXPECT_EQ(h.flag, 0);
    EXPECT_EQ(h.val(5), 2000);
    EXPECT_EQ(h.val(7), 750);
    EXPECT_EQ(h.val(9), 5);
    EXPECT_EQ(h.img[16], 0xD0);
    int nonzero = 0;
    for (unsigned char c : h.img)
        nonzero += c != 0;
    EXPECT_EQ(nonzero, 5);  // D0 07, EE 02, 05
}

} // namespace

// misfit returns the first field whose text its code cannot hold, or -1 when all fit. update then
// refuses the whole set, including the valid change to field 1. The cases show code 2 holds
// -32768..32767, code 12 holds 0..65535, and code 4 holds the full signed 32-bit range.
TEST(BinHed, ValuesTheirFieldsCannotHoldAreRefusedWhole)
{
    unsigned char img[400] = {};
    put4(img, 5, 11, 1);
    BinHed h;
    h.set(1, img);
    struct Case {
        int field;  // 3: code 2, 6: code 12, 0: code 4
        const char* text;
        bool fits;
    };
    const Case cases[] = {
        {3, "32767", true},  {3, "-32768", true},     {3, "32768", false},      {3, "-32769", false},
        {3, "70000", false}, {6, "65535", true},      {6, "0", true},           {6, "65536", false},
        {6, "-1", false},    {0, "2147483647", true}, {0, "-2147483648", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QVector<QString> t = texts(h);
        t[1] = "12";  // a change before the field, kept out too
        t[c.field] = c.text;
        EXPECT_EQ(h.misfit(t), c.fits ? -1 : c.field);
        BinHed u = h;
        EXPECT_EQ(u.update(t), c.fits);
        if (c.fits) {
            EXPECT_EQ(u.sval(c.field), c.text);
            EXPECT_EQ(u.val(1), 12);
        } else {
            EXPECT_EQ(std::memcmp(u.img, img, 400), 0);
        }
    }
    EXPECT_EQ(h.code(3), 2);
    EXPECT_EQ(h.code(6), 12);
    EXPECT_EQ(h.code(0), 4);
    // Outside the table the code is 0.
    EXPECT_EQ(h.code(31), 0);
}
