// Value codecs, byte order, text-header encoding and file recognition.
//
// Byte positions are 1-based (position p is buffer byte p-1, as SEG-Y counts
// header bytes). The byte-order flag is 1 for a big-endian value and 0 for a
// little-endian one; the host is little-endian.
#ifndef VEMLOR_UTIL2_H
#define VEMLOR_UTIL2_H

#include <array>
#include <cfloat>
#include <cstdint>
#include <cstring>

class QString;

// ---- value-format codes -------------------------------------------------
// One row per code, in the order the codes are offered for choice: the code,
// its name, its size in bytes (the code modulo 10), the values a field of it
// holds, lo to hi (integers only when integral: a fraction is dropped toward
// zero when stored), and its reader and writer at a 1-based position.
struct ValueFormat {
    int code;
    const char* name;
    int size;
    bool integral;
    double lo, hi;
    double (*read)(const unsigned char* buf, int pos, int flag);
    void (*write)(unsigned char* buf, int pos, double v, int flag);
};
const int NFMT = 7;
// The row of a code; null for a code outside the table.
const ValueFormat* valueFormat(int code);
// The table's names and codes, as parallel arrays.
extern const std::array<const char*, NFMT> _fname;
extern const std::array<int, NFMT> _fcode;

// ---- raw words ---------------------------------------------------------
// Called once per sample when a trace is decoded, so they are inline: memcpy
// keeps unaligned positions legal and compiles, with the swap, to one load and
// one bswap.
namespace util2_detail {

inline uint16_t load16(const unsigned char* p, int flag)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return flag ? __builtin_bswap16(v) : v;
}

inline uint32_t load32(const unsigned char* p, int flag)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return flag ? __builtin_bswap32(v) : v;
}

inline uint64_t load64(const unsigned char* p, int flag)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return flag ? __builtin_bswap64(v) : v;
}

inline void store16(unsigned char* p, uint16_t v, int flag)
{
    if (flag) v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
}

inline void store32(unsigned char* p, uint32_t v, int flag)
{
    if (flag) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

inline void store64(unsigned char* p, uint64_t v, int flag)
{
    if (flag) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

} // namespace util2_detail

// The IEEE single of a host-order IBM word: the value exactly, rounded once to
// the nearest single; magnitudes beyond the single range give +-FLT_MAX.
float ibmword2ieee_slow(uint32_t w);
inline float ibmword2ieee(uint32_t w)
{
    // Normalising the 24-bit fraction loses no bit, so wherever the result is
    // a normal single it is exact and built from bits alone.
    const uint32_t f = w & 0xFFFFFF;
    if (f == 0) return 0.0f;
    const int lz = __builtin_clz(f) - 8;
    const int e = int((w >> 22) & 0x1FC) - 130 - lz;  // biased IEEE exponent: 4E - 130 - lz
    if (unsigned(e - 1) < 254u) {
        const uint32_t bits = (w & 0x80000000u) | (uint32_t(e) << 23) | ((f << lz) & 0x7FFFFF);
        float r;
        std::memcpy(&r, &bits, 4);
        return r;
    }
    return ibmword2ieee_slow(w);
}

// ---- readers ------------------------------------------------------------
inline int i1(const unsigned char* buf, int pos) { return buf[pos - 1]; }
inline int i2(const unsigned char* buf, int pos, int flag) { return int16_t(util2_detail::load16(buf + pos - 1, flag)); }
inline int ui2(const unsigned char* buf, int pos, int flag) { return util2_detail::load16(buf + pos - 1, flag); }
inline int i4(const unsigned char* buf, int pos, int flag) { return int32_t(util2_detail::load32(buf + pos - 1, flag)); }
inline unsigned int ui4(const unsigned char* buf, int pos, int flag) { return util2_detail::load32(buf + pos - 1, flag); }
inline float ieee4(const unsigned char* buf, int pos, int flag)
{
    const uint32_t w = util2_detail::load32(buf + pos - 1, flag);
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}
inline double ieee8(const unsigned char* buf, int pos, int flag)
{
    const uint64_t w = util2_detail::load64(buf + pos - 1, flag);
    double v;
    std::memcpy(&v, &w, 8);
    return v;
}
inline float ibmf4(const unsigned char* buf, int pos, int flag)
{
    return ibmword2ieee(util2_detail::load32(buf + pos - 1, flag));
}

// n consecutive samples from in, for decoding whole traces; the loops
// vectorise, and the results equal ibmf4 / ieee4 sample by sample.
void ibmf4_n(float* out, const unsigned char* in, int n, int flag);
void ieee4_n(float* out, const unsigned char* in, int n, int flag);

// ---- SEG-Y samples ------------------------------------------------------
// The table of SEG-Y sample-format codes: each row gives a code's bytes a
// sample, its name as the file summary shows it and its decoders. A code
// without a row has no samples that can be read (0 bytes, samples 0.0) and
// the name "Unknown".
//
// The codes: an IBM single (1), a signed 32-, 16-, 8-, 24- or 64-bit integer
// (2, 3, 8, 7, 9), an IEEE single or double (5, 6), an unsigned 32-, 16-,
// 64-, 24- or 8-bit integer (10, 11, 12, 15, 16); code 4 (obsolete fixed
// point with gain) takes the four bytes as a host-order IEEE single, never
// reversed; 13 and 14 are not used (0 bytes). Integers round to the nearest
// float; a finite double beyond the float range gives +-FLT_MAX.
//
// Older writers gave code 6 to one-byte integers: the table has that
// reading as a row of its own (code 6, 1 byte), which a file takes when its
// layout reads it at one byte a sample (SeisLayout::sampleRow).
struct SegySampleCode {
    int code;
    int bytes;         // stored bytes of a sample; 0 when none can be read
    const char* name;  // as the file summary shows it
    // One sample at p, and n consecutive samples from in (the trace
    // decoder gives the same bits as the sample decoder one by one).
    float (*sample)(const unsigned char* p, int flag);
    void (*samples)(float* out, const unsigned char* in, int n, int flag);
};
// The row of code, as a file of bytes a sample reads it (0: as the code
// stands); a row of 0 bytes named "Unknown" for a code the table lacks.
const SegySampleCode& segy_sample_row(int code, int bytes = 0);
// The rows, in the order of their codes; count gets their number.
const SegySampleCode* segy_sample_rows(int& count);
// The highest code of the table.
int segy_sample_max_code();

inline int segy_sample_bytes(int code) { return segy_sample_row(code).bytes; }
// The stored sample at p as a float (0.0 for a code the table lacks).
inline float segy_sample(int code, const unsigned char* p, int flag) { return segy_sample_row(code).sample(p, flag); }
// n consecutive samples from in, equal to segy_sample one by one.
inline void segy_samples_n(int code, float* out, const unsigned char* in, int n, int flag)
{
    segy_sample_row(code).samples(out, in, n, flag);
}

// The forms of the trace decoders: each code has a plain form and, where
// they pay, forms for wider instruction sets, every one giving the plain
// form's bits. The widest the processor has are chosen once at start; a
// test may force a narrower set, to compare each form with the plain one.
namespace segysamples {
enum class Forms { Plain, Avx2, Avx512 };
// The widest forms the processor has.
Forms widestForms();
// The forms in use.
Forms forms();
// Uses the forms no wider than widest (and than widestForms()) from now on.
void forceForms(Forms widest);
const char* formsName(Forms f);
} // namespace segysamples

// ---- writers ------------------------------------------------------------
inline void si1(unsigned char* buf, int pos, char v) { buf[pos - 1] = static_cast<unsigned char>(v); }
inline void si2(unsigned char* buf, int pos, short v, int flag) { util2_detail::store16(buf + pos - 1, uint16_t(v), flag); }
inline void si4(unsigned char* buf, int pos, int v, int flag) { util2_detail::store32(buf + pos - 1, uint32_t(v), flag); }
inline void sieee4(unsigned char* buf, int pos, float v, int flag)
{
    uint32_t w;
    std::memcpy(&w, &v, 4);
    util2_detail::store32(buf + pos - 1, w, flag);
}
inline void sieee8(unsigned char* buf, int pos, double v, int flag)
{
    uint64_t w;
    std::memcpy(&w, &v, 8);
    util2_detail::store64(buf + pos - 1, w, flag);
}
// IBM single, always most significant byte first (the order of big-endian files).
void sibmf4(unsigned char* buf, int pos, float v);

// ---- byte swaps ---------------------------------------------------------
void swap2(void* p);
void swap4(void* p);
void swap8(void* p);
// The value with its bytes reversed when flag is nonzero. swapi2 yields the
// 16 bits as an unsigned value.
unsigned short swapi2(short v, int flag);
int swapi4(int v, int flag);
float swapf4(float v, int flag);

// ---- IEEE / IBM ---------------------------------------------------------
// n IEEE single words converted in place to IBM singles laid out most
// significant byte first in memory.
void toibm(int* words, int n);
// The big-endian IBM encoding of x, in the four bytes of a float (to be stored
// byte for byte, not used as a number).
float ieee2ibm(float x);
// raw carries the four bytes of an IBM single as they lie in memory; with a
// nonzero flag they are reversed first.
float ibm2ieee(float raw, int flag);

// ---- value-format access ------------------------------------------------
// One value of the given code at pos, by its row of the table; codes outside
// the table read 0.0 and write nothing. The caller keeps pos + size - 1
// inside the buffer.
double iFmt(int code, const unsigned char* buf, int pos, int flag);
void sFmt(int code, unsigned char* buf, int pos, double v, int flag);
// Whether a field of the code holds v, so that sFmt stores v and not another
// value: a finite v within the row's range, and an integer for an integer
// code (IEEE and IBM singles hold the single range, a double any finite
// value).
// With dropFraction an integer code takes v truncated toward zero (what
// sFmt stores), so only the range counts. False for codes outside the table.
bool fmtHolds(int code, double v, bool dropFraction = false);
// The values fmtHolds accepts for the code, as words for a message, e.g.
// "integers from -32768 to 32767"; "" for codes outside the table.
QString fmtValues(int code);

// ---- EBCDIC / ASCII -----------------------------------------------------
int ebasc(unsigned char c);
void ebasd(unsigned char* out, const unsigned char* in);
void ebasdn(char* out, const char* in, int n);
int asebc(char c);
void asebd(char* out, const char* in);
void asebdn(char* out, const char* in, int n);
// Over 3200 bytes: more EBCDIC blanks (0x40) than ASCII blanks (0x20).
bool is_txthdr_ebcdic(const char* buf);

// ---- where the traces of a SEG-Y file start -------------------------------
// Extended text headers, 3200-byte records counted by the signed 16-bit word
// at binary-header bytes 305-306 (file bytes 3505-3506), lie between the
// binary header and the first trace. A count of -1 means as many records as
// it takes to reach the one that holds the stanza ((SEG: EndText)); the
// search ends at the first record that cannot be text (one holding a byte
// 0x00-0x08, which neither ASCII nor EBCDIC text has, or one mostly
// unprintable in both).
struct SegyTextExt {
    int count = 0;    // the stored count
    int records = 0;  // records skipped before the first trace
    // A count that cannot be followed: the traces are read from 3600.
    bool ignored() const { return count != 0 && records == 0; }
    // File offset of the first trace.
    long long start() const { return 3600 + 3200LL * records; }
};
// Most records a -1 count is followed through: as many as a count can
// state, so that an output file can give the number found.
const int kMaxTextExt = 32767;
// The layout of the file open on fd, of size bytes, whose binary header is
// bin (400 bytes, byte order flag). The count is ignored when it is below -1,
// when a -1 count finds no end stanza before a record that cannot be text or
// the end of the file, and when the records it counts leave
// no room for a trace header before the end of the file. A -1 count is
// followed once for a file (see segy_layout).
SegyTextExt segy_text_ext(int fd, long long size, const unsigned char* bin, int flag);
// Whether a 3200-byte record holds ((SEG: EndText)), in ASCII or EBCDIC,
// in any case and with any spaces inside the brackets.
bool has_end_text_stanza(const unsigned char* rec);

// ---- file recognition ---------------------------------------------------
// The kinds of seismic file, numbered as the directory list's tags and
// SeisFile::typeIdx number them.
enum SeisKind { SeisNone = 0, SeisSegy = 1, SeisSu = 2, SeisCst = 3 };

// Where the traces of a seismic file lie, how long each is and how its
// samples are stored: what the recognisers decide and what the file classes
// take over when they open the file (recognition hands it on), so that the
// two never disagree. kind is SeisNone for a file of no kind; the other
// members are then 0.
//
// SEG-Y samples per trace: the 16-bit count at binary-header bytes 21-22, or
// the 32-bit one at 63-66 when that is 0; from revision 2 on the 32-bit count
// at 69-72 overrides both when it is above 0.
struct SeisLayout {
    SeisKind kind = SeisNone;
    int flag = 0;            // byte order of the words
    int format = 0;          // sample-format code
    int bytesPerSample = 0;  // segy_sample_bytes(format); 1 for code-6 files that hold only bytes
    int ns = 0;              // samples per trace
    int siUs = 0;            // sample interval as stored, in microseconds
    // A SEG-Y binary header without an interval: siUs is the first trace
    // header's (bytes 117-118), which gives one.
    bool siInTrace = false;
    int hdrLen = 0;          // the standard trace header: 240 (SEG-Y, SU) or 256 (CST)
    int traceSize = 0;       // stored bytes of a trace, every header included
    int traceStep = 0;       // distance from one trace to the next
    SegyTextExt textExt;     // extended text headers (SEG-Y)
    int revision = 0;        // major SEG-Y revision (byte 3501)
    // Additional 240-byte trace headers after the standard one (SEG-Y
    // revision 2 and later): the stored count, and the count followed (0
    // when the stored one is below 0).
    int addCount = 0;
    int addHdrs = 0;
    unsigned long long firstStored = 0;  // first trace offset as stored (bytes 3521-3528)
    long long firstTrace = 0;            // file offset of the first trace
    int nt = 0;              // whole traces
    int jnk = 0;             // bytes after the last whole trace
    long long fileSize = 0;
    // The file bytes the layout was decided from (the binary header, or the
    // first trace header of SU and CST files), to tell a file changed since.
    unsigned char head[400] = {};
    int headLen = 0;
    long long headAt = 0;

    bool addIgnored() const { return addCount < 0; }
    // File offset of trace i.
    long long traceAt(long long i) const { return firstTrace + i * traceStep; }
    // Where the samples of a stored trace start: after its standard header
    // and its additional ones.
    int samplesAt() const { return hdrLen + 240 * addHdrs; }
    // The row of the table of sample codes the samples are decoded by: the
    // format as the layout reads it (a code-6 SEG-Y file read at one byte a
    // sample takes the row of that reading).
    const SegySampleCode& sampleRow() const { return segy_sample_row(format, kind == SeisSegy ? bytesPerSample : 0); }
};

// The layout of the file at path as each kind would read it (SeisNone when
// the file is not of that kind). A SEG-Y file's -1 count of extended text
// headers is followed once for a file: the records found are kept with the
// file's identity, size, times and binary header, and not looked for again
// while those are unchanged.
SeisLayout segy_layout(const char* path);
SeisLayout su_layout(const char* path);
SeisLayout cst_layout(const char* path);

// 0 not SEG-Y, 1 SEG-Y of whole traces, 2 SEG-Y with junk surplus bytes.
int is_segy_f(const char* path, int& flag, int& framed, int& junk);
int is_segy_f(const char* path);
int is_segy_f(const QString& path, int& flag, int& framed, int& junk);
int is_segy_f(const QString& path);
bool is_su_f(const char* path, int& flag);
bool is_su_f(const char* path);
bool is_su_f(const QString& path, int& flag);
bool is_su_f(const QString& path);
bool is_cst_f(const char* path, int& cdp);
bool is_cst_f(const char* path);
bool is_cst_f(const QString& path, int& cdp);
bool is_cst_f(const QString& path);

// Open File's rule: CST, then SU, then SEG-Y with or without surplus bytes;
// the layout of the first kind that matches (kind SeisNone for none).
SeisLayout open_layout(const char* path);
SeisKind open_kind(const char* path);
// The directory listing's rule: CST, then SEG-Y of whole traces only, then SU.
SeisLayout list_layout(const char* path);
SeisKind list_kind(const char* path);
// Bytes per sample of a CST format code (the format word at bytes 41-44
// shifted right by 20): 2 for codes 1 and 2, 4 for 3, 4, 7 and 8, 0 for any
// other code (not CST).
inline int cst_bytes_per_sample(unsigned code)
{
    switch (code) {
    case 1:
    case 2: return 2;
    case 3:
    case 4:
    case 7:
    case 8: return 4;
    default: return 0;
    }
}

// ---- file helpers -------------------------------------------------------
long long getfilesize64(int fd);
long long getfilesize64(const char* path);
long long getfilesize64(const QString& path);
long long tell64(int fd);

// printf into one static 4096-byte buffer, valid until the next call; for the
// GUI thread's short texts.
const char* Tprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

#include "util2aux.h"

#endif
