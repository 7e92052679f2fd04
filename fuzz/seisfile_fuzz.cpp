// Arbitrary bytes as a seismic file: each file class opens it and reads every
// trace through the cache; the first traces and the last are also read field
// by field, as raw bytes, as samples and as export traces. Nothing may crash,
// hang or read out of bounds. Then two objects of the class, one reading
// ahead and one not, walk the file backwards, forwards in steps and at
// random, and after a header write: they must read the same bytes and values,
// and the traces and surplus that recognition found.
#include "hdrdef.h"
#include "sgyfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// One scratch file per process, removed at exit.
struct Scratch {
    Scratch()
    {
        char tmpl[] = "/tmp/seisfile_fuzz_XXXXXX";
        const int fd = ::mkstemp(tmpl);
        if (fd >= 0)
            ::close(fd);
        path = tmpl;
    }
    ~Scratch() { ::unlink(path.c_str()); }
    std::string path;
};

const std::string& scratchPath()
{
    static const Scratch scratch;
    return scratch.path;
}

void exercise(SeisFile& f)
{
    f.name = scratchPath();
    f.useDelay = 1;
    f.setActive(true);
    if (!f.Active())
        return;
    volatile double sink = f.Co() + f.Si() + f.Tmax() + f.Jnk() + f.hed.val(7);
    for (int k = 0; k < f.hed.count(); ++k)
        sink = sink + f.hed.sval(k).size();
    const int n = f.Nt();
    for (long long i = 0; i < n; ++i) {
        Ttr t = f.Tt(i);
        if (t.smp && t.ns > 0)
            sink = sink + t.smp[t.ns - 1] + t.dly;
        // Every field and the export of a few traces; the others differ only
        // in their bytes.
        if (i >= 3 && i != n - 1) {
            sink = sink + f.Th(i, 6);
            continue;
        }
        for (int idx = 0; idx < f.ThCount(); ++idx)
            sink = sink + f.Th(i, idx);
        sink = sink + f.Rh(i, 3);
        if (const float* s = f.Rs(i); s && f.Ns() > 0)
            sink = sink + s[f.Ns() - 1];
        unsigned char* raw = nullptr;
        if (f.ReadRawTrace(raw, i, false) > 0)
            sink = sink + raw[0];
        delete[] raw;
        for (int fmt : {1, 5}) {
            int len = 0;
            char* out = f.MakeTrace(len, i, fmt == 1 ? 1 : 0, fmt, 0, 0);
            if (out && len > 0)
                sink = sink + out[len - 1];
            delete[] out;
        }
    }
    f.Tt(n);
    f.Tt(-1);
    f.setActive(false);
}

// Stops the run when the two objects disagree.
void same(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void sameTrace(SgyFile& a, SgyFile& b, long long i)
{
    // The raw reads of writes and those of values (through the read-ahead).
    for (auto read : {&SgyFile::ReadRawTrace, &SgyFile::PeekRawTrace}) {
        for (bool hdrOnly : {false, true}) {
            unsigned char *ra = nullptr, *rb = nullptr;
            const int na = (a.*read)(ra, i, hdrOnly), nb = (b.*read)(rb, i, hdrOnly);
            same(na == nb && (na <= 0 || std::memcmp(ra, rb, size_t(na)) == 0));
            delete[] ra;
            delete[] rb;
        }
    }
    const int ns = a.Ns();
    unsigned char ha[240], hb[240];
    const float* sa = a.Rs(i, ha);
    const float* sb = b.Rs(i, hb);
    same((sa == nullptr) == (sb == nullptr));
    if (sa && sb)
        same(std::memcmp(sa, sb, 4 * size_t(ns)) == 0 && std::memcmp(ha, hb, sizeof ha) == 0);
    const double va = a.Rh(i, 3), vb = b.Rh(i, 3);
    same(std::memcmp(&va, &vb, sizeof va) == 0);
}

template <class T>
void compareReadAhead(const uint8_t* data, size_t size, SeisLayout (*layoutOf)(const char*))
{
    T a, b;
    b.setReadAhead(false);
    a.name = b.name = scratchPath();
    // Recognition and opening agree on the kind, the traces and the surplus,
    // and an opening handed the layout reads as one that decides it.
    const SeisLayout l = layoutOf(a.name.c_str());
    a.setActive(true);
    b.Open(b.name, l);
    same(a.Active() == (l.kind != SeisNone));
    same(!a.Active() || (a.Nt() == l.nt && a.Jnk() == l.jnk));
    const long long n = a.Nt();
    same(n == b.Nt());
    if (!a.Active() || n <= 0)
        return;
    for (long long i = n - 1; i >= 0; --i)
        sameTrace(a, b, i);
    for (long long i = 0; i < n; i += 2)
        sameTrace(a, b, i);
    // Steps taken from the input: walks, jumps and turns.
    long long i = 0;
    for (size_t k = 0; k < size && k < 64; ++k) {
        i = ((i + (signed char)data[k]) % n + n) % n;
        sameTrace(a, b, i);
    }
    // A header written through the object that reads ahead shows in both.
    const long long w = n / 2;
    if (a.Wh(w, 3, 12345.0)) {
        for (long long k = w - 2; k <= w + 2; ++k)
            if (k >= 0 && k < n)
                sameTrace(a, b, k);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(scratchPath().c_str(), "wb");
    if (!out)
        return 0;
    if (size)
        std::fwrite(data, 1, size, out);
    std::fclose(out);
    {
        SgyFile f;
        exercise(f);
    }
    {
        SuFile f;
        exercise(f);
    }
    {
        CstFile f;
        exercise(f);
    }
    compareReadAhead<SgyFile>(data, size, segy_layout);
    compareReadAhead<SuFile>(data, size, su_layout);
    compareReadAhead<CstFile>(data, size, cst_layout);
    return 0;
}
