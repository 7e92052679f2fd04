// The table of SEG-Y sample-format codes, the plain forms of their trace
// decoders and the table of forms (see util2samples_loops.h).
#include "util2.h"

#include "util2samples_loops.h"

#include <algorithm>
#include <atomic>

namespace segysamples {

namespace plain {

template <int K, bool Swap>
void run(float* out, const unsigned char* in, int n)
{
    loop<K, Swap>(out, in, n);
}

const Runs kRuns = {Forms::Plain, VEMLOR_SAMPLES_RUNS(run)};

} // namespace plain

namespace {

// A form's table with the decoders of the narrower forms under it wherever
// it has none of its own.
Runs complete(const Runs& r, const Runs& under)
{
    // Starts from the form's own decoders and fills each null slot, kind by kind and byte order by
    // byte order, from the narrower table.
    Runs c = r;
    for (int k = 0; k < kKinds; ++k)
        for (int o = 0; o < 2; ++o)
            if (!c.run[k][o]) c.run[k][o] = under.run[k][o];
    return c;
}

const Runs& table(Forms f)
{
#if VEMLOR_SAMPLES_X86
    // Built once, on first use: AVX2 slots it lacks come from the plain table. AVX-512 is then
    // layered on top of that result, so it falls back to the AVX2 decoders, not the plain ones.
    static const Runs a2 = complete(avx2::kRuns, plain::kRuns);
    static const Runs a512 = complete(avx512::kRuns, a2);
    if (f == Forms::Avx512) return a512;
    if (f == Forms::Avx2) return a2;
#endif
    (void)f;
    // Reached for Plain, and for every request on a build without x86 forms.
    return plain::kRuns;
}

std::atomic<const Runs*>& active()
{
    // Starts with the widest form the processor supports. forceForms can later swap the table.
    static std::atomic<const Runs*> r{&table(widestForms())};
    return r;
}

// The decoders of a kind, in the forms in use.
template <int K>
void samplesOf(float* out, const unsigned char* in, int n, int flag)
{
    // Does nothing for n <= 0. A nonzero flag picks the byte-swapping entry. A relaxed load is
    // enough because every pointer stored here points to a table built before the store.
    if (n > 0) active().load(std::memory_order_relaxed)->run[K][flag ? 1 : 0](out, in, n);
}

template <int K>
float sampleOf(const unsigned char* p, int flag)
{
    return flag ? sampleAt<K, true>(p) : sampleAt<K, false>(p);
}

template <>
float sampleOf<KIbm32>(const unsigned char* p, int flag)
{
    return ibmword2ieee(util2_detail::load32(p, flag));
}

template <int K>
constexpr SegySampleCode row(int code, const char* name)
{
    return {code, kindBytes(K), name, sampleOf<K>, samplesOf<K>};
}

// A new code is one row here, in the order of the codes.
constexpr SegySampleCode kCodes[] = {
    row<KIbm32>(1, "IBM Float (32 bit)"),
    row<KInt32>(2, "Integer   (32 bit)"),
    row<KInt16>(3, "Integer   (16 bit)"),
    row<KHost32>(4, "Fixed point with gain (obsolete)(16 bit) - Not supported"),
    row<KIeee32>(5, "IEEE Float(32 bit)"),
    row<KIeee64>(6, "IEEE Float (64 bit)"),
    row<KInt8>(6, "Integer   (8 bit) - Non standard"),  // code 6 as older writers used it
    row<KInt24>(7, "Integer   (24 bit)"),
    row<KInt8>(8, "Integer   (8 bit)"),
    row<KInt64>(9, "Integer   (64 bit)"),
    row<KUint32>(10, "Unsigned Integer (32 bit)"),
    row<KUint16>(11, "Unsigned Integer (16 bit)"),
    row<KUint64>(12, "Unsigned Integer (64 bit)"),
    row<KZero>(13, "Not used"),
    row<KZero>(14, "Not used"),
    row<KUint24>(15, "Unsigned Integer (24 bit)"),
    row<KUint8>(16, "Unsigned Integer (8 bit)"),
};
// kMaxCode is the code of the last row, so the rows must stay in ascending code order. Otherwise
// codes above the last row would read as unknown.
constexpr int kRows = int(sizeof kCodes / sizeof kCodes[0]);
constexpr int kMaxCode = kCodes[kRows - 1].code;
constexpr SegySampleCode kUnknown = row<KZero>(0, "Unknown");

// The first row of each code, by code.
struct ByCode {
    const SegySampleCode* first[kMaxCode + 1] = {};
    constexpr ByCode()
    {
        // Walking backwards lets the earliest row of a code win. Code 6 first maps to the IEEE
        // 64-bit row, and the 8-bit row can only be reached by byte count.
        for (int r = kRows - 1; r >= 0; --r) first[kCodes[r].code] = &kCodes[r];
    }
};
constexpr ByCode kByCode;

} // namespace

Forms widestForms()
{
    static const Forms widest = processorHas(Forms::Avx512) ? Forms::Avx512
                                : processorHas(Forms::Avx2) ? Forms::Avx2
                                                            : Forms::Plain;
    return widest;
}

Forms forms() { return active().load(std::memory_order_relaxed)->forms; }

// Clamped by the enum's ordering to the widest form the processor has, so forcing a wider form
// than it supports gives its own widest.
void forceForms(Forms widest) { active().store(&table(std::min(widest, widestForms())), std::memory_order_relaxed); }

const char* formsName(Forms f)
{
    switch (f) {
    case Forms::Plain: return "plain";
    case Forms::Avx2: return "AVX2";
    case Forms::Avx512: break;
    }
    // Avx512 falls out of the switch here, as does any value outside the enum.
    return "AVX-512";
}

} // namespace segysamples

const SegySampleCode& segy_sample_row(int code, int bytes)
{
    using namespace segysamples;
    // Codes outside 1 to kMaxCode, or without a row, give kUnknown, which has zero bytes and
    // decodes to zeros.
    if (code < 1 || code > kMaxCode || !kByCode.first[code]) return kUnknown;
    const SegySampleCode* r = kByCode.first[code];
    // Bytes 0 or a matching width take the first row. For code 6, bytes 1 finds the 8-bit row in
    // the loop below; bytes 8, 0 or any other width return the 64-bit IEEE row.
    if (bytes == 0 || r->bytes == bytes) return *r;
    for (const SegySampleCode* o = r + 1; o < kCodes + kRows && o->code == code; ++o)
        if (o->bytes == bytes) return *o;
    return *r;
}

const SegySampleCode* segy_sample_rows(int& count)
{
    count = segysamples::kRows;
    return segysamples::kCodes;
}

int segy_sample_max_code() { return segysamples::kMaxCode; }

void ibmf4_n(float* out, const unsigned char* in, int n, int flag) { segy_samples_n(1, out, in, n, flag); }

void ieee4_n(float* out, const unsigned char* in, int n, int flag) { segy_samples_n(5, out, in, n, flag); }
