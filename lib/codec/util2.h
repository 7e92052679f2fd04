// Value codecs, byte order, text-header encoding and file recognition.
//
// Byte positions are 1-based (position p is buffer byte p-1, as SEG-Y counts
// header bytes). The byte-order flag is 1 for a big-endian value and 0 for a
// little-endian one; the host is little-endian.
#ifndef VEMLOR_UTIL2_H
#define VEMLOR_UTIL2_H

#include <cfloat>
#include <cstdint>
#include <cstring>

class QString;

// ---- value-format codes -------------------------------------------------
// Parallel tables in the order the codes are offered for choice; a code
// modulo 10 is the value's size in bytes.
extern const char* _fname[7];
extern const int _fcode[7];
const int NFMT = 7;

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
// One value of the given code at pos; codes outside the table read 0.0 and
// write nothing. The caller keeps pos + size - 1 inside the buffer.
double iFmt(int code, const unsigned char* buf, int pos, int flag);
void sFmt(int code, unsigned char* buf, int pos, double v, int flag);

// ---- EBCDIC / ASCII -----------------------------------------------------
int ebasc(unsigned char c);
void ebasd(unsigned char* out, const unsigned char* in);
void ebasdn(char* out, const char* in, int n);
int asebc(char c);
void asebd(char* out, const char* in);
void asebdn(char* out, const char* in, int n);
// Over 3200 bytes: more EBCDIC blanks (0x40) than ASCII blanks (0x20).
bool is_txthdr_ebcdic(const char* buf);

// ---- file recognition ---------------------------------------------------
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

// ---- file helpers -------------------------------------------------------
long long getfilesize64(int fd);
long long getfilesize64(const char* path);
long long getfilesize64(const QString& path);
long long tell64(int fd);

// printf into one static 4096-byte buffer, valid until the next call; for the
// GUI thread's short texts.
const char* Tprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
