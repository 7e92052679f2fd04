// SEG-Y files the benchmarks read: big-endian IBM floats (or the samples
// of another code in either byte order), 1000 samples at 4 ms, trace i
// numbered i + 1 with CDP 3i + 7 and a sine of its own. A file of the right
// size is kept from an earlier run.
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

// The folder of the running program, where the benchmark files are kept.
inline std::string exeDir()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p = n > 0 ? std::string(buf, size_t(n)) : std::string("./x");
    return p.substr(0, p.rfind('/'));
}

const int kFileNs = 1000;
const int kFileTraceSize = 240 + 4 * kFileNs;

// CDP of trace i: distinct per trace, so that a trace read in the wrong
// place changes a sum of them.
inline int cdpOf(long long i) { return int(3 * i + 7); }

// The value of sample j of trace i, before it is stored.
inline double sampleOf(long long i, int j) { return std::sin(0.01 * j + 0.001 * double(i)) * 1000.0; }

// v (a sampleOf value) as sample-format code stores it at p, in the byte
// order flag: each type gets values across much of its range.
inline void storeSample(unsigned char* p, int code, double v, int flag)
{
    using namespace util2_detail;
    const double u = v + 1000.0;  // 0 to 2000, for the unsigned types
    switch (code) {
    case 1: {
        sibmf4(p, 1, float(v));
        if (!flag)
            swap4(p);
        break;
    }
    case 2: store32(p, uint32_t(int32_t(v * 1e6)), flag); break;
    case 3: store16(p, uint16_t(int16_t(v * 30)), flag); break;
    case 4: {
        const float f = float(v);
        std::memcpy(p, &f, 4);
        break;
    }
    case 5: sieee4(p, 1, float(v), flag); break;
    case 6: sieee8(p, 1, v * 1e35, flag); break;
    case 7:
    case 15: {
        const uint32_t w = code == 7 ? uint32_t(int32_t(v * 8000)) : uint32_t(u * 8000);
        for (int k = 0; k < 3; ++k)
            p[flag ? 2 - k : k] = uint8_t(w >> (8 * k));
        break;
    }
    case 8: p[0] = uint8_t(int8_t(v / 8)); break;
    case 9: store64(p, uint64_t(std::llround(std::ldexp(v, 40))), flag); break;
    case 10: store32(p, uint32_t(u * 2e6), flag); break;
    case 11: store16(p, uint16_t(u * 32), flag); break;
    case 12: store64(p, uint64_t(std::ldexp(u, 53)), flag); break;
    case 16: p[0] = uint8_t(u / 8); break;
    default: break;
    }
}

// Bytes of a trace of the benchmark files of a sample-format code.
inline int traceSizeOf(int code) { return 240 + segy_sample_bytes(code) * kFileNs; }

// Writes the file of nt traces at path, its samples of the code in the byte
// order flag; "" when it cannot.
inline std::string ensureCodeFile(const std::string& path, long long nt, int code, int flag)
{
    const int traceSize = traceSizeOf(code);
    const long long size = 3600 + nt * traceSize;
    if (getfilesize64(path.c_str()) == size)
        return path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return std::string();
    std::vector<unsigned char> head(3600, 0);
    std::memset(head.data(), 0x40, 3200);
    si2(head.data(), 3200 + 17, 4000, flag);
    si2(head.data(), 3200 + 21, kFileNs, flag);
    si2(head.data(), 3200 + 25, short(code), flag);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::vector<unsigned char> tr(static_cast<size_t>(traceSize));
    const int bytes = segy_sample_bytes(code);
    for (long long i = 0; i < nt && ok; ++i) {
        std::memset(tr.data(), 0, 240);
        si4(tr.data(), 1, int(i + 1), flag);
        si4(tr.data(), 21, cdpOf(i), flag);
        for (int j = 0; j < kFileNs; ++j)
            storeSample(tr.data() + 240 + bytes * j, code, sampleOf(i, j), flag);
        ok = std::fwrite(tr.data(), 1, tr.size(), f) == tr.size();
    }
    ok = std::fclose(f) == 0 && ok;
    return ok ? path : std::string();
}

// The big-endian IBM file of nt traces at path; "" when it cannot be written.
inline std::string ensureFile(const std::string& path, long long nt) { return ensureCodeFile(path, nt, 1, 1); }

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
