// cstseeds DIR: writes the CST seed files of the fuzz targets into DIR.
//
// Mutating SEG-Y and SU files never makes a CST file: recognition wants the
// sample interval, the record length, the format word and the file size to
// agree. These seeds are CST files from the start, in every sample format
// the reader decodes (1, 2, 3 and 8) and one it reads as zeros (7), with one
// trace and with a few hundred, with no samples and with padding past one
// 512-byte block. They are built by the tests' own CST writer, which does not
// use the reader. The files in fuzz/seeds/ are its output:
//
//   cmake --build build-fuzz --target cstseeds && build-fuzz/fuzz/cstseeds fuzz/seeds
#include "seisfixture.h"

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: cstseeds DIR\n");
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
        const QString path = dir.filePath(QString::fromLatin1(s.name));
        if (fx::writeFile(path, fx::build(c)).empty()) {
            std::fprintf(stderr, "cstseeds: cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
