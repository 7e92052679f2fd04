#include "tracebuilder.h"

#include "hdrdef.h"
#include "sgyfile.h"
#include "util2.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <typeinfo>

namespace {

// Where the samples per trace go when the SEG-Y list does not say.
const int kNsmpFmt = 12;
const int kNsmpPos = 115;
// The trace's weighting factor: the samples written already carry it.
const int kWeightPos = 169;
// Binary-header fields by their index in BinHed, and the revision 2 words
// beyond them (offsets into the 400-byte image).
const int kBinSi = 5;
const int kBinNs = 7;
const int kWideNsAt = 68;
const int kWideSiAt = 72;

// A value its field cannot hold is not written as the low bits that would
// fit: that would be another, plausible value. 0, which SEG-Y reads as "not
// given", takes its place.
double fitting(int code, double v) { return fmtHolds(code, v, true) ? v : 0.0; }

// The words of the standard SEG-Y trace header by their widths, bytes first
// to last. The six-byte fields are their parts: the transduction constant
// and the source measurement a 4-byte mantissa and a 2-byte exponent, the
// source energy direction three 2-byte words. Bytes 233-240 (the header
// name of revision 2) are characters.
struct WordRun {
    int first, last, width;
};
constexpr WordRun kStdWords[] = {
    {1, 28, 4},    {29, 36, 2},   {37, 68, 4},   {69, 72, 2},   {73, 88, 4},   {89, 180, 2}, {181, 200, 4},
    {201, 204, 2}, {205, 208, 4}, {209, 224, 2}, {225, 228, 4}, {229, 232, 2}, {233, 240, 1},
};

// A stored SEG-Y or SU trace header as it reads in the output byte order:
// each word of the standard layout turned round when the orders differ.
void standardHeader(unsigned char* o, const unsigned char* raw, int swap, int outFlag)
{
    std::memcpy(o, raw, TraceBuilder::kTraceHeaderBytes);
    if (swap == outFlag)
        return;
    for (const WordRun& r : kStdWords)
        if (r.width > 1)
            for (int p = r.first; p <= r.last; p += r.width)
                std::reverse(o + p - 1, o + p - 1 + r.width);
}

} // namespace

TraceBuilder::TraceBuilder(SeisFile* f, const TrHdrDefList* defs, int outFmt, int outFlag)
    : f(f), outFmt(outFmt), outFlag(outFlag), hdrLen(f ? f->hdrLen : 0), swap(f ? f->swap : 0), nsmpFmt(kNsmpFmt),
      nsmpPos(kNsmpPos), textExt(0), addHdrs(0), revision(0), firstStored(0)
{
    std::memset(txt, ' ', sizeof txt);
    if (!f)
        return;
    std::memcpy(txt, f->txtHed, sizeof txt);
    bin = f->hed;
    // None of these in SU and CST files.
    textExt = f->layout.textExt.records;
    addHdrs = f->layout.addHdrs;
    revision = f->layout.revision;
    firstStored = f->layout.firstStored;
    sgyHeader = (f->typeIdx() == SeisSegy || f->typeIdx() == SeisSu) && hdrLen >= kTraceHeaderBytes;

    // Read here, not through the global map's operator[]: jobs must not add
    // entries to it.
    auto it = TraceHdrsSet.sets.constFind(1);
    if (it == TraceHdrsSet.sets.constEnd())
        return;
    const TrHdrDefList& target = it.value();
    if (defs) {
        for (const TrHdrDef& d : std::as_const(defs->list)) {
            const int t = target.index.value(d.name, -1);
            if (t < 0 || t >= target.list.size())
                continue;
            const TrHdrDef& td = target.list.at(t);
            if (td.fmt == 0 || !storedField(td, kTraceHeaderBytes))
                continue;
            const int srcFmt = d.fmt == 0 ? 0 : storedField(d, hdrLen) ? d.fmt : -1;
            // Integers and doubles in the code they are read in come out as
            // the same bytes, so a source in the output's byte order can be
            // copied as it lies.
            const bool exact = srcFmt == td.fmt && (srcFmt == 1 || srcFmt == 2 || srcFmt == 12 || srcFmt == 4 ||
                                                    srcFmt == 18);
            const int size = srcFmt % 10;
            if (exact && (swap == outFlag || size == 1)) {
                FieldMap* last = fields.isEmpty() ? nullptr : &fields.last();
                if (last && last->copy > 0 && last->srcPos + last->copy == d.pos &&
                    last->dstPos + last->copy == td.pos)
                    last->copy += size;
                else
                    fields.append(FieldMap{srcFmt, d.pos, td.fmt, td.pos, size});
            } else {
                fields.append(FieldMap{srcFmt, d.pos, td.fmt, td.pos, 0});
            }
        }
    }
    const int k = target.index.value(QStringLiteral("NSMP"), -1);
    if (k >= 0 && k < target.list.size() && storedField(target.list.at(k), kTraceHeaderBytes)) {
        nsmpFmt = target.list.at(k).fmt;
        nsmpPos = target.list.at(k).pos;
    }
}

int TraceBuilder::traceBytes() const
{
    const int n = f ? f->Ns() : -1;
    const long long total = outSamplesAt() + 4LL * n;
    return n < 0 || total > INT_MAX ? 0 : int(total);
}

long long TraceBuilder::headerBytes() const { return kFileHeaderBytes + 3200LL * textExt; }

bool TraceBuilder::fileHeader(unsigned char* out)
{
    char image[kTextBytes];
    for (size_t k = 0; k < sizeof image; ++k) {
        const unsigned char c = static_cast<unsigned char>(txt[k]);
        image[k] = c < 32 || c > 127 ? ' ' : char(c);
    }
    asebdn(reinterpret_cast<char*>(out), image, kTextBytes);
    BinHed b;
    b.set(1, outFmt, &bin);
    // The count says what follows in this file: the records found when the
    // input's count was -1, none when it could not be followed.
    b.setVal(30, textExt);
    // The 16-bit counts describe this file's traces; where they cannot, the
    // output is revision 2, whose wider words hold what they do not.
    const int ns = f->Ns();
    const int siUs = f->layout.siUs;
    const bool wideNs = !fmtHolds(b.code(kBinNs), ns);
    const bool wideSi = !fmtHolds(b.code(kBinSi), siUs);
    b.setVal(kBinNs, int(fitting(b.code(kBinNs), ns)));
    if (wideSi)
        b.setVal(kBinSi, 0);
    const bool rev2 = revision >= 2 || wideNs || wideSi;
    if (rev2) {
        // The revision is two bytes, major then minor, in either byte order;
        // the traces keep their additional headers, and a stated start is
        // where this file's traces start.
        b.img[300] = revision >= 2 ? bin.img[300] : 2;
        b.img[301] = revision >= 2 ? bin.img[301] : 0;
        sFmt(2, b.img, 307, addHdrs, 1);
        const unsigned long long first = firstStored > 0 ? (unsigned long long)headerBytes() : 0;
        util2_detail::store64(b.img + 320, first, 1);
        // A sample count that overrides the 16-bit one stays where it does
        // (a header of the other byte order has no value there); one the
        // 16-bit count cannot hold is always given.
        if (wideNs || int32_t(util2_detail::load32(bin.img + kWideNsAt, bin.flag)) > 0)
            util2_detail::store32(b.img + kWideNsAt, uint32_t(ns), 1);
        if (wideSi)
            sieee8(b.img, kWideSiAt + 1, double(siUs), 1);
    }
    std::memcpy(out + kTextBytes, b.img, sizeof b.img);
    return textExt == 0 || static_cast<SgyFile*>(f)->ReadTextExt(out + kFileHeaderBytes);
}

bool TraceBuilder::build(unsigned char* out, long long i, const unsigned char* raw, int got)
{
    if (!raw || got < hdrLen || got < 1 || traceBytes() == 0)
        return false;
    buildHeader(out, i, raw);
    // The additional headers as stored; what the trace does not hold reads
    // as zero.
    const int add = outSamplesAt() - kTraceHeaderBytes;
    if (add > 0) {
        const int held = std::clamp(got - hdrLen, 0, add);
        std::memcpy(out + kTraceHeaderBytes, raw + hdrLen, size_t(held));
        std::memset(out + kTraceHeaderBytes + held, 0, size_t(add - held));
    }
    buildSamples(out, raw, got);
    return true;
}

void TraceBuilder::buildHeader(unsigned char* o, long long i, const unsigned char* raw)
{
    // Bytes the header list does not describe are kept; from a CST header
    // only the fields the lists share come over.
    if (sgyHeader)
        standardHeader(o, raw, swap, outFlag);
    else
        std::memset(o, 0, kTraceHeaderBytes);
    for (const FieldMap& m : std::as_const(fields)) {
        if (m.copy > 0) {
            std::memcpy(o + m.dstPos - 1, raw + m.srcPos - 1, size_t(m.copy));
            continue;
        }
        const double v = m.srcFmt == 0 ? double(i + 1) : m.srcFmt < 0 ? 0.0 : iFmt(m.srcFmt, raw, m.srcPos, swap);
        sFmt(m.dstFmt, o, m.dstPos, fitting(m.dstFmt, v), outFlag);
    }
    // Past 65,535 samples the 16-bit count is 0: the binary header's 32-bit
    // count gives the length then.
    sFmt(nsmpFmt, o, nsmpPos, fitting(nsmpFmt, f->Ns()), outFlag);
    std::memset(o + kWeightPos - 1, 0, 2);
}

void TraceBuilder::buildSamples(unsigned char* o, const unsigned char* raw, int got)
{
    const int n = f->Ns();
    unsigned char* d = o + outSamplesAt();
    // IEEE singles in, the same out: the bytes as they are, which is what
    // decoding them and writing them back would give.
    const int kind = f->typeIdx();
    if ((kind == SeisSegy || kind == SeisSu) && f->layout.sampleRow().code == 5 && outFmt == 5 && swap == outFlag &&
        got >= inSamplesAt() + 4LL * n && i2(raw, kWeightPos, swap) == 0) {
        std::memcpy(d, raw + inSamplesAt(), size_t(n) * 4);
        return;
    }
    // The samples as the file's trace views decode them; what the raw trace
    // does not hold reads as zero there too.
    const unsigned char* trace = raw;
    const int ts = std::max(f->traceSize, 0);
    if (got < ts) {
        if (padded.size() < ts)
            padded.resize(ts);
        std::memcpy(padded.data(), raw, size_t(got));
        std::memset(padded.data() + got, 0, size_t(ts - got));
        trace = padded.data();
    }
    if (smp.size() < n)
        smp.resize(n);
    float* s = smp.data();
    f->DecodeTrace(trace, s);
    if (outFmt == 5) {
        for (int j = 0; j < n; ++j)
            sieee4(d, 4 * j + 1, s[j], outFlag);
    } else {
        for (int j = 0; j < n; ++j)
            sibmf4(d, 4 * j + 1, s[j]);
        if (!outFlag)
            for (int j = 0; j < n; ++j)
                swap4(d + 4 * j);
    }
}

bool TraceBuilder::blocks() const
{
    return f && typeid(*f) == typeid(SgyFile) && f->format == 5 && outFmt == 5 && swap == outFlag &&
           hdrLen == kTraceHeaderBytes && f->traceSize == traceBytes();
}

bool TraceBuilder::readBlock(unsigned char* out, long long first, long long count)
{
    const long long n = count * traceBytes();
    return blocks() && static_cast<SgyFile*>(f)->ReadStoredTraces(out, first, count) == n;
}

void TraceBuilder::rebuild(unsigned char* io, long long i)
{
    const int ts = traceBytes();
    // The header is built from a copy of the stored one; a weighted trace
    // needs its stored samples too.
    const bool weighted = i2(io, kWeightPos, swap) != 0;
    const int keep = weighted ? ts : kTraceHeaderBytes;
    if (scratch.size() < keep)
        scratch.resize(keep);
    std::memcpy(scratch.data(), io, size_t(keep));
    buildHeader(io, i, scratch.data());
    if (weighted)
        buildSamples(io, scratch.data(), ts);
}
