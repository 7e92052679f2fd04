/*
 * Tests the EBCDIC and ASCII converters, in their length-bounded and zero-terminated forms, and
 * checks chosen table entries against known bytes. The EBCDIC-to-ASCII table gives a space for any
 * code it does not map, and that space is how the round-trip test tells unmapped codes from mapped
 * ones. Further tests cover the text-header EBCDIC check, the cutting of long Tprintf output, and
 * the QString-path file helpers.
 */
#include "util2.h"
#include "util2qt.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

TEST(Ebcdic, HelloBothWays)
{
    const char ebc[] = {char(0xC8), char(0x85), char(0x93), char(0x93), char(0x96)};
    char out[6] = {};
    ebasdn(out, ebc, 5);
    EXPECT_STREQ(out, "Hello");
    char back[5];
    asebdn(back, out, 5);
    EXPECT_EQ(std::memcmp(back, ebc, 5), 0);

    // The zero-terminated forms stop at the first zero and terminate.
    const unsigned char z[] = {0xC8, 0x85, 0x00, 0x93};
    // Prefilled with 0xEE so that any byte written past the terminator shows: "He" and its zero
    // fill exactly three bytes.
    unsigned char zo[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ebasd(zo, z);
    EXPECT_STREQ(reinterpret_cast<char*>(zo), "He");
    EXPECT_EQ(zo[3], 0xEE);
    char ao[4] = {'x', 'x', 'x', 'x'};
    asebd(ao, "Hi");
    EXPECT_EQ(uint8_t(ao[0]), 0xC8);
    EXPECT_EQ(uint8_t(ao[1]), 0x89);
    EXPECT_EQ(ao[2], 0);
    EXPECT_EQ(ao[3], 'x');
}

TEST(Ebcdic, TableEntries)
{
    struct Pair {
        int ebcdic, ascii;
    };
    // The last three pairs are codes with no ASCII partner, which come out as a space.
    const Pair cases[] = {{0x40, ' '}, {0x4B, '.'}, {0x5A, ']'}, {0x6A, '|'}, {0x79, '`'}, {0x7D, '\''},
                          {0x7F, '"'}, {0xA1, '~'}, {0xC0, '{'}, {0xD0, '}'},  {0xE0, '\\'}, {0xF0, '0'},
                          {0xF9, '9'}, {0xE9, 'Z'}, {0xA9, 'z'}, {0x76, 0xEE}, {0xFE, 0x97}, {0x00, ' '},
                          {0xFF, ' '}, {0x41, ' '}};
    for (const Pair& p : cases) EXPECT_EQ(ebasc(uint8_t(p.ebcdic)), p.ascii) << std::hex << p.ebcdic;

    EXPECT_EQ(asebc(char(0xE0)), 0xAA);  // code page 866 small letter er
    // An ASCII-side byte with no EBCDIC partner, control characters included, becomes 0x40, the
    // EBCDIC blank.
    EXPECT_EQ(asebc(char(0xB0)), 0x40);
    EXPECT_EQ(asebc(char(0x9A)), 0x7D);  // the hard sign becomes an apostrophe
    EXPECT_EQ(ebasc(uint8_t(asebc(char(0x9A)))), '\'');
    EXPECT_EQ(asebc(' '), 0x40);
    EXPECT_EQ(asebc('\n'), 0x40);
    EXPECT_EQ(asebc(char(0x7F)), 0x40);
    EXPECT_EQ(asebc(char(0xFF)), 0x40);
}

TEST(Ebcdic, EveryMappedCodeComesBack)
{
    int mapped = 0;
    for (int e = 0; e < 256; ++e) {
        const int a = ebasc(uint8_t(e));
        // A space result is skipped because it stands both for "unmapped" and for 0x40 itself, so
        // only the other codes must come back unchanged.
        if (a == ' ') continue;
        ++mapped;
        EXPECT_EQ(asebc(char(a)), e) << std::hex << e;
    }
    EXPECT_EQ(mapped, 94 + 63);
    // Bytes 0x80-0xFF index the table as unsigned values.
    char all[256], out[256];
    for (int i = 0; i < 256; ++i) all[i] = char(i);
    asebdn(out, all, 256);
    ebasdn(out, all, 256);
}

TEST(Ebcdic, TextHeaderDetection)
{
    // With 1700 of 3200 bytes EBCDIC blanks the header counts as EBCDIC, but with exactly 1600,
    // half, it does not, so the cutoff lies between 1601 and 1700.
    std::string h(3200, 'A');
    std::fill(h.begin(), h.begin() + 1700, char(0x40));
    std::fill(h.begin() + 1700, h.end(), ' ');
    EXPECT_TRUE(is_txthdr_ebcdic(h.data()));
    std::fill(h.begin(), h.begin() + 1600, char(0x40));
    std::fill(h.begin() + 1600, h.end(), ' ');
    EXPECT_FALSE(is_txthdr_ebcdic(h.data()));
    EXPECT_FALSE(is_txthdr_ebcdic(std::string(3200, 'C').data()));
}

TEST(Tprintf, FormatsAndCutsLongOutput)
{
    EXPECT_STREQ(Tprintf("%d-%d", 9, 12), "9-12");
    const std::string big(6000, 'x');
    const char* s = Tprintf("%s", big.c_str());
    // A 6000-character result is cut to 4095 characters.
    EXPECT_EQ(std::strlen(s), 4095u);
}

TEST(FileHelpers, QStringPathsAndSizes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The non-ASCII name makes the QString overloads and the toLocal8Bit char* overload reach the
    // same file, so both report 10 bytes.
    const QString path = dir.filePath(QString::fromUtf8("trace \xc3\xa9.dat"));
    FILE* f = fopen_q(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("0123456789", 1, 10, f);
    std::fclose(f);

    EXPECT_EQ(getfilesize64(path), 10);
    EXPECT_EQ(getfilesize64(path.toLocal8Bit().constData()), 10);
    const int fd = open_q(path, O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
    EXPECT_EQ(getfilesize64(fd), 10);
    EXPECT_EQ(tell64(fd), 3);  // the size query leaves the position alone
    ::close(fd);

    EXPECT_EQ(unlink_q(path), 0);
    EXPECT_EQ(getfilesize64(path), -1);
    // errno is cleared first so that a stale ENOENT cannot satisfy the check after the second
    // unlink.
    errno = 0;
    EXPECT_EQ(unlink_q(path), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(open_q(path, O_RDONLY, 0), -1);
    EXPECT_EQ(fopen_q(path, "rb"), nullptr);
}

} // namespace
