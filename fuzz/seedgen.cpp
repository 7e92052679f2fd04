// seedgen DIR: writes the seed files of the fuzz targets into DIR.
//
// Mutating SEG-Y and SU files never makes a CST file: recognition wants the
// sample interval, the record length, the format word and the file size to
// agree. The CST seeds are CST files from the start, in every sample format
// the reader decodes (1, 2, 3 and 8) and one it reads as zeros (7), with one
// trace and with a few hundred, with no samples and with padding past one
// 512-byte block. Nor do the real SEG-Y files have extended text headers:
// the SEG-Y seeds count two (big-endian), -1 ended by the stanza in EBCDIC
// (little-endian) and three before traces that divide 3200 bytes; one more
// is of revision 2, with additional trace headers and a stated first trace
// offset. They are
// built by the tests' own writer, which does not use the readers (only the
// EBCDIC table of the codecs). The files
// in fuzz/seeds/ are its output:
//
//   cmake --build build-fuzz --target seedgen && build-fuzz/fuzz/seedgen fuzz/seeds
#include "seisfixture.h"
#include "util2.h"

#include <QDir>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct Seed {
    const char* name;
    int fmt;     // format code
    int siUs;    // sample interval in microseconds
    int lenMs;   // record length in milliseconds: lenMs / (siUs / 1000) samples
    int nt;      // traces
};

const Seed seeds[] = {
    {"cst-f1-1trace.cst", 1, 2000, 16, 1},
    {"cst-f2-300traces.cst", 2, 4000, 16, 300},
    {"cst-f3-3traces.cst", 3, 1000, 12, 3},
    {"cst-f7-2traces.cst", 7, 2000, 8, 2},
    // 100 samples of 4 bytes: 656 bytes, padded to two blocks.
    {"cst-f8-2traces-padded.cst", 8, 1000, 100, 2},
    {"cst-f1-0samples.cst", 1, 2000, 0, 5},
};

// Stored word of sample j of trace i in format fmt: small values of both
// signs.
uint32_t word(int fmt, int i, int j)
{
    const int v = (i * 7 + j * 13) % 61 - 30;
    switch (fmt) {
    case 1: return uint16_t(int16_t(v * 100));
    // A 12-bit mantissa in the upper bits and an exponent of 0-15 below.
    case 2: return uint16_t((uint16_t(int16_t(v * 60)) << 4) | uint16_t((i + j) & 15));
    default: {
        const float f = float(v) / 8;
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    }
    }
}

struct SgySeed {
    const char* name;
    int flag;   // byte order
    int count;  // stored count of extended text headers
    int records;
    int ns;
};

const SgySeed sgySeeds[] = {
    {"sgy-ext2-msb.sgy", 1, 2, 2, 10},
    {"sgy-ext-variable-lsb.sgy", 0, -1, 2, 10},
    {"sgy-ext3-320byte-traces.sgy", 1, 3, 3, 20},
};

QByteArray sgySeed(const SgySeed& s)
{
    fx::Sgy g;
    g.flag = s.flag;
    g.fmt = 5;
    g.ns = s.ns;
    g.nt = 4;
    g.extCount = s.count;
    g.header = [flag = s.flag](int i, unsigned char* h) { fx::put4(h, 21, 700 + i, flag); };
    for (int k = 0; k < s.records; ++k) {
        QByteArray r = QByteArray("C 1 TEXT ") + char('0' + k);
        if (s.count < 0 && k == s.records - 1)
            r = "((SEG: ENDTEXT))";
        r += QByteArray(3200 - int(r.size()), ' ');
        if (s.count < 0)
            asebdn(r.data(), r.constData(), int(r.size()));
        g.ext.append(r);
    }
    return fx::build(g);
}

// Revision 2: two additional trace headers after each standard one, and a
// first trace offset 400 bytes past the file headers (little-endian).
QByteArray rev2Seed()
{
    fx::Sgy g;
    g.flag = 0;
    g.fmt = 5;
    g.ns = 10;
    g.nt = 4;
    g.revision = 2;
    g.addCount = 2;
    g.addHdrs = 2;
    g.lead = 400;
    g.firstOffset = 3600 + 400;
    g.header = [](int i, unsigned char* h) { fx::put4(h, 21, 700 + i, 0); };
    return fx::build(g);
}

bool writeSeed(const QDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!fx::writeFile(path, bytes).empty())
        return true;
    std::fprintf(stderr, "seedgen: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: seedgen DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (const Seed& s : seeds) {
        fx::Cst c;
        c.fmt = s.fmt;
        c.siUs = s.siUs;
        c.lenMs = s.lenMs;
        c.nt = s.nt;
        // Each trace's scaling exponent, bytes 49-52: 0, 1 or 2.
        c.header = [](int i, unsigned char* h) { fx::put4(h, 49, i % 3, 0); };
        c.word = [fmt = s.fmt](int i, int j) { return word(fmt, i, j); };
        if (!writeSeed(dir, s.name, fx::build(c)))
            return 1;
    }
    for (const SgySeed& s : sgySeeds)
        if (!writeSeed(dir, s.name, sgySeed(s)))
            return 1;
    if (!writeSeed(dir, "sgy-rev2-m2-offset-lsb.sgy", rev2Seed()))
        return 1;
    return 0;
}
