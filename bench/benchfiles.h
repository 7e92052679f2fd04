// SEG-Y files the benchmarks read: big-endian IBM floats, 1000 samples at
// 4 ms, trace i numbered i + 1 with CDP 3i + 7 and a sine of its own. A file
// of the right size is kept from an earlier run.
#ifndef VEMLOR_BENCHFILES_H
#define VEMLOR_BENCHFILES_H

#include "util2.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vemlorbench {

const int kFileNs = 1000;
const int kFileTraceSize = 240 + 4 * kFileNs;

// CDP of trace i: distinct per trace, so that a trace read in the wrong
// place changes a sum of them.
inline int cdpOf(long long i) { return int(3 * i + 7); }

// Writes the file of nt traces at path; "" when it cannot.
inline std::string ensureFile(const std::string& path, long long nt)
{
    const long long size = 3600 + nt * kFileTraceSize;
    if (getfilesize64(path.c_str()) == size)
        return path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return std::string();
    std::vector<unsigned char> head(3600, 0);
    std::memset(head.data(), 0x40, 3200);
    si2(head.data(), 3200 + 17, 4000, 1);
    si2(head.data(), 3200 + 21, kFileNs, 1);
    si2(head.data(), 3200 + 25, 1, 1);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::vector<unsigned char> tr(kFileTraceSize);
    for (long long i = 0; i < nt && ok; ++i) {
        std::memset(tr.data(), 0, 240);
        si4(tr.data(), 1, int(i + 1), 1);
        si4(tr.data(), 21, cdpOf(i), 1);
        for (int j = 0; j < kFileNs; ++j)
            sibmf4(tr.data(), 241 + 4 * j, float(std::sin(0.01 * j + 0.001 * double(i)) * 1000.0));
        ok = std::fwrite(tr.data(), 1, tr.size(), f) == tr.size();
    }
    ok = std::fclose(f) == 0 && ok;
    return ok ? path : std::string();
}

// A file of nt traces of which only the first is written: the rest is a hole
// (no disk space, traces of zeros).
inline std::string ensureSparse(const std::string& path, long long nt)
{
    const long long size = 3600 + nt * kFileTraceSize;
    if (getfilesize64(path.c_str()) == size)
        return path;
    if (ensureFile(path, 1).empty() || ::truncate(path.c_str(), size) != 0)
        return std::string();
    return path;
}

} // namespace vemlorbench

#endif
