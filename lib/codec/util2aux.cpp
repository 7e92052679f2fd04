// Auxiliary utilities: text scanning, hexadecimal and BCD, plane geometry,
// record-framed files and SEG-D recognition.
#include "util2.h"

#include "fdio.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace util2_aux {

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Length of s, or -1 when k does not point into it.
int startOk(int k, const char* s)
{
    if (!s || k < 0) return -1;
    const size_t n = std::strlen(s);
    // A k equal to the length, the position of the terminating NUL, is rejected as well, so every
    // scanner built on this returns -1 once it reaches the end of the string.
    return size_t(k) < n ? int(n) : -1;
}

// Skips the characters outside the class, copies the run of the class.
template <typename InClass>
int tokenOf(int k, const char* s, char* out, int len, InClass in)
{
    // The output is emptied first, so it holds an empty string whenever -1 is returned.
    if (out && len > 0) out[0] = 0;
    const int n = startOk(k, s);
    if (n < 0) return -1;
    while (k < n && !in(static_cast<unsigned char>(s[k]))) ++k;
    if (k >= n) return -1;
    // The whole run is consumed even when out is too small: the copy stops at len-1 characters,
    // but the return value is still the index just past the run. E.g. s="  abc d", k=0, len=3
    // copies "ab" and returns 5.
    int w = 0;
    while (k < n && in(static_cast<unsigned char>(s[k]))) {
        if (out && w < len - 1) out[w++] = s[k];
        ++k;
    }
    if (out && len > 0) out[w] = 0;
    return k;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The leading hexadecimal digits of s, at most maxDigits; digits gets their
// count and first the value of the first one.
uint64_t hexDigits(const char* s, int maxDigits, int& digits, int& first)
{
    uint64_t v = 0;
    digits = 0;
    first = 0;
    if (!s) return 0;
    for (; digits < maxDigits; ++digits) {
        const int d = hexValue(s[digits]);
        if (d < 0) break;
        // The leading digit is kept so that callers can read its top bit as a sign.
        if (digits == 0) first = d;
        v = v << 4 | uint64_t(d);
    }
    return v;
}

// A record prefix at off: 1 read (number and length, the length 0 or more),
// 0 at the end of the file, -1 short or not a record.
int prefixAt(int fd, long long off, int& number, int& length)
{
    unsigned char b[8];
    const long long got = fdio::preadAll(fd, b, 8, off);
    // A read of nothing at off is the end of the file; any shorter read, an error included, is not
    // a record.
    if (got == 0) return 0;
    if (got < 8) return -1;
    // Both prefix words are big-endian (flag 1), the order ltod_write stores them in.
    number = int32_t(util2_detail::load32(b, 1));
    length = int32_t(util2_detail::load32(b + 4, 1));
    return length >= 0 ? 1 : -1;
}

// Opens read-only and closes on every path out.
struct RdFd {
    int fd;
    // A null path leaves fd at -1, which the destructor and the callers take as a failed open.
    explicit RdFd(const char* path) : fd(path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1) {}
    ~RdFd()
    {
        if (fd >= 0) ::close(fd);
    }
    RdFd(const RdFd&) = delete;
    RdFd& operator=(const RdFd&) = delete;
};

// The record number ltod_write last stamped. ltod_open resets it, so the records written after an
// open are numbered 1, 2, 3 and so on, whichever fd they go to.
int ltodCounter = 0;

// hex2ascii returns this buffer, so each call overwrites the previous result.
char hex2asciiBuf[2048];

} // namespace util2_aux

// ---- geometry ---------------------------------------------------------------------

bool PointInRange(double a, double b, double x)
{
    return a <= b ? (x >= a && x <= b) : (x >= b && x <= a);
}

// The squared length, without the square root; callers take sqrt only where they need a distance.
double hypot2(double a, double b) { return a * a + b * b; }

bool RectIntersection(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int& rx1, int& ry1,
                      int& rx2, int& ry2)
{
    // Each rectangle is normalised so its first corner is the smaller one. The intersection then
    // runs from the larger lows to the smaller highs, and shared edges or corners count as
    // overlap.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x3 > x4) std::swap(x3, x4);
    if (y3 > y4) std::swap(y3, y4);
    rx1 = std::max(x1, x3);
    rx2 = std::min(x2, x4);
    ry1 = std::max(y1, y3);
    ry2 = std::min(y2, y4);
    return rx2 >= rx1 && ry2 >= ry1;
}

double VertPtDist(double x1, double y1, double x2, double y2, double px, double py, double& fx, double& fy,
                  int& where)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double l2 = hypot2(dx, dy);
    // A zero-length segment gives the distance to its single point and leaves fx, fy and where
    // unchanged.
    if (l2 == 0) return std::sqrt(hypot2(px - x1, py - y1));
    // t is the foot's parameter along the segment: 0 at the first end, 1 at the second. E.g. for
    // segment (0,0)-(10,0) and point (5,3), t=0.5, the foot is (5,0), the distance is 3 and where
    // is 0.
    const double t = ((px - x1) * dx + (py - y1) * dy) / l2;
    fx = x1 + t * dx;
    fy = y1 + t * dy;
    // Whether the foot lies on the segment is tested on the axis the segment spans more of, so a
    // horizontal or vertical segment is never judged by a zero-width range.
    const bool on = std::fabs(dx) >= std::fabs(dy) ? PointInRange(x1, x2, fx) : PointInRange(y1, y2, fy);
    if (on) {
        where = 0;
        return std::sqrt(hypot2(px - fx, py - fy));
    }
    // Off the segment, the distance is to the nearer end. For point (12,3) and the segment above,
    // t=1.2, d1=sqrt(153) and d2=sqrt(13), so where=2 and about 3.61 is returned; fx and fy keep
    // the projected point.
    const double d1 = std::sqrt(hypot2(px - x1, py - y1)), d2 = std::sqrt(hypot2(px - x2, py - y2));
    where = d1 < d2 ? 1 : 2;
    return std::min(d1, d2);
}

double VertPtDist(double x1, double y1, double x2, double y2, double px, double py)
{
    double fx, fy;
    int where;
    return VertPtDist(x1, y1, x2, y2, px, py, fx, fy, where);
}

// ---- text scanning ----------------------------------------------------------------

bool isnumeric(const char* s)
{
    // Null is false; any non-digit, such as a sign, a point or a blank, makes the result false.
    if (!s) return false;
    for (; *s; ++s)
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    return true;
}

bool is_str_empty(const char* s)
{
    // Null counts as empty, as does a string of only space, tab, CR and LF.
    if (!s) return true;
    for (; *s; ++s)
        if (!util2_aux::isWs(*s)) return false;
    return true;
}

int skipws(int k, const char* s)
{
    const int n = util2_aux::startOk(k, s);
    if (n < 0) return -1;
    // Returns the index of the first non-blank at or after k, or -1 when only blanks remain.
    for (; k < n; ++k)
        if (!util2_aux::isWs(s[k])) return k;
    return -1;
}

int skipto(int k, const char* s, char c)
{
    const int n = util2_aux::startOk(k, s);
    if (n < 0) return -1;
    // Returns the index just past the first c at or after k, so the next scan starts after the
    // delimiter.
    for (; k < n; ++k)
        if (s[k] == c) return k + 1;
    return -1;
}

// Copies the characters before c. Returns the index past c, -2 when out is null or fills to max-1
// characters before c, and -1 when c never occurs.
int getto(int k, const char* s, char c, char* out, int max)
{
    if (out && max > 0) out[0] = 0;
    const int n = util2_aux::startOk(k, s);
    if (n < 0) return -1;
    int w = 0;
    for (; k < n; ++k) {
        if (s[k] == c) {
            if (out && max > 0) out[w] = 0;
            return k + 1;
        }
        if (!out || w >= max - 1) {
            if (out && max > 0) out[w] = 0;
            return -2;
        }
        out[w++] = s[k];
    }
    if (out && max > 0) out[w] = 0;
    return -1;
}

int gettoken(int k, const char* s, char* out, int len)
{
    // Tokens are runs of non-whitespace. The three variants below differ only in the class they
    // collect: digits, letters and digits, or letters and '('.
    return util2_aux::tokenOf(k, s, out, len, [](unsigned char c) { return !util2_aux::isWs(char(c)); });
}

int gettokennm(int k, const char* s, char* out, int len)
{
    return util2_aux::tokenOf(k, s, out, len, [](unsigned char c) { return std::isdigit(c) != 0; });
}

int gettokenan(int k, const char* s, char* out, int len)
{
    return util2_aux::tokenOf(k, s, out, len, [](unsigned char c) { return std::isalnum(c) != 0; });
}

int gettokenap(int k, const char* s, char* out, int len)
{
    return util2_aux::tokenOf(k, s, out, len, [](unsigned char c) { return std::isalpha(c) != 0 || c == '('; });
}

char* substr(char* dst, const char* s, int start, int count, int dstSize)
{
    // start is 0-based; a count below 0 takes the rest of s and a count of 0 takes nothing. The
    // copy is cut to dstSize-1 characters. E.g. s="abcdef", start 2, count 3 gives "cde".
    if (!dst || dstSize < 1) return dst;
    dst[0] = 0;
    if (!s || start < 0 || count == 0) return dst;
    const size_t n = std::strlen(s);
    if (size_t(start) >= n) return dst;
    size_t m = n - size_t(start);
    if (count > 0) m = std::min(m, size_t(count));
    m = std::min(m, size_t(dstSize - 1));
    std::memcpy(dst, s + start, m);
    dst[m] = 0;
    return dst;
}

// This form takes a 1-based start (start 0 or below copies nothing). It returns the length of the
// whole of s, not of the part.
int substr(const char* s, int start, int count, char* dst, int dstSize)
{
    if (dst && dstSize > 0) dst[0] = 0;
    if (!s) return 0;
    if (start > 0) substr(dst, s, start - 1, count, dstSize);
    return int(std::strlen(s));
}

namespace util2_aux {

// Room for the part of s that substr can take, however large count is (a
// count below 0 takes the rest of s).
int partSize(const char* s, int count)
{
    const size_t n = s ? std::strlen(s) : 0;
    return int(count < 0 ? n : std::min(size_t(count), n)) + 1;
}

} // namespace util2_aux

int getlng(const char* s, int start, int count, int* err)
{
    // The part buffer is sized by partSize so that no count is cut short; start goes unchanged to
    // the 0-based substr.
    std::vector<char> part(size_t(util2_aux::partSize(s, count)));
    substr(part.data(), s, start, count, int(part.size()));
    int v = 0;
    // On failure 0 is returned and bit 0 of *err is OR-ed in, so one err can gather the failures
    // of several fields.
    if (std::sscanf(part.data(), "%d", &v) != 1) {
        v = 0;
        if (err) *err |= 1;
    }
    return v;
}

double getdbl(const char* s, int start, int count, int* err)
{
    std::vector<char> part(size_t(util2_aux::partSize(s, count)));
    substr(part.data(), s, start, count, int(part.size()));
    double v = 0;
    if (std::sscanf(part.data(), "%lg", &v) != 1) {
        v = 0;
        if (err) *err |= 1;
    }
    return v;
}

char* trim(char* s)
{
    if (!s) return s;
    size_t n = std::strlen(s);
    // Tabs, CR and LF first become spaces, so they are stripped at the ends and kept as spaces
    // inside the string.
    for (size_t i = 0; i < n; ++i)
        if (s[i] == '\t' || s[i] == '\n' || s[i] == '\r') s[i] = ' ';
    while (n > 0 && s[n - 1] == ' ') --n;
    size_t b = 0;
    while (b < n && s[b] == ' ') ++b;
    // memmove, because source and destination overlap when leading blanks are removed.
    std::memmove(s, s + b, n - b);
    s[n - b] = 0;
    return s;
}

void strncpy1(void* dst, const void* src, int n, int dstSize)
{
    if (!dst || dstSize < 1) return;
    // A negative n copies the whole of src. The copy is always cut to dstSize-1 and terminated,
    // and a null src leaves dst empty.
    if (src && n < 0) n = int(std::min(std::strlen(static_cast<const char*>(src)), size_t(INT_MAX)));
    const size_t m = (src && n > 0) ? std::min(size_t(n), size_t(dstSize - 1)) : 0;
    if (m) std::memcpy(dst, src, m);
    static_cast<char*>(dst)[m] = 0;
}

int strncmp(const void* a, const void* b, size_t n)
{
    return std::strncmp(static_cast<const char*>(a), static_cast<const char*>(b), n);
}

const char* memstr(const char* buf, int n, const char* str)
{
    if (!buf || !str) return nullptr;
    // A negative n searches up to buf's terminator; an empty str matches at buf itself.
    if (n < 0) n = int(std::min(std::strlen(buf), size_t(INT_MAX)));
    const size_t m = std::strlen(str);
    if (m == 0) return buf;
    if (m > size_t(n)) return nullptr;
    for (size_t i = 0; i + m <= size_t(n); ++i)
        if (buf[i] == str[0] && std::memcmp(buf + i, str, m) == 0) return buf + i;
    return nullptr;
}

const char* strmem(const char* str, const char* buf, int n) { return memstr(buf, n, str); }

const char* const month[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int is_month(const unsigned char* s)
{
    if (!s) return 0;
    // The comparison is case-sensitive on the first three characters. The result is the month
    // 1-12, or 0 for none.
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(reinterpret_cast<const char*>(s), month[i], 3) == 0) return i + 1;
    return 0;
}

std::string Sprintf(const char* fmt, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    // Output beyond 4095 characters is cut off; a formatting error gives an empty string.
    const int r = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return r < 0 ? std::string() : std::string(buf);
}

// ---- hexadecimal and BCD ----------------------------------------------------------

char hexc(const unsigned char* buf, int k)
{
    // k counts nibbles from 1: odd k is the high half of byte (k-1)/2 and even k the low half, so
    // k=1 and k=2 give the two digits of buf[0].
    if (!buf || k < 1) return '0';
    const unsigned char b = buf[(k - 1) / 2];
    return "0123456789ABCDEF"[(k & 1) ? b >> 4 : b & 0xF];
}

char* hexs(const unsigned char* buf, int first, int n, char* out, int outSize)
{
    if (!out || outSize < 1) return out;
    int w = 0;
    for (int i = 0; i < n && w < outSize - 1; ++i) out[w++] = hexc(buf, first + i);
    out[w] = 0;
    return out;
}

unsigned char hexc2byte(char c)
{
    const int v = util2_aux::hexValue(c);
    return v < 0 ? 0 : static_cast<unsigned char>(v);
}

uint32_t hex2uint(const char* s)
{
    int d, f;
    // Up to 8 leading hex digits, stopping at the first non-hex character; "7F" gives 127.
    return uint32_t(util2_aux::hexDigits(s, 8, d, f));
}

int32_t hex2sint(const char* s)
{
    int d, f;
    const uint64_t v = util2_aux::hexDigits(s, 8, d, f);
    // The number of digits sets the width, and a top digit of 8 or more makes the value negative
    // in that width. E.g. "FF" gives 255-256=-1, while "0FF" gives 255.
    if (d > 0 && f >= 8) return int32_t(int64_t(v) - (int64_t(1) << (4 * d)));
    return int32_t(v);
}

uint64_t hex2uint64(const char* s)
{
    int d, f;
    return util2_aux::hexDigits(s, 16, d, f);
}

int64_t hex2sint64(const char* s)
{
    int d, f;
    const uint64_t v = util2_aux::hexDigits(s, 16, d, f);
    // Below 16 digits the width rule of hex2sint applies. At 16 digits the shift would reach 64
    // bits, so the word is reinterpreted instead.
    if (d > 0 && d < 16 && f >= 8) return int64_t(v) - (int64_t(1) << (4 * d));
    // 16 digits: the top bit is already the sign bit of the word.
    int64_t r;
    std::memcpy(&r, &v, 8);
    return r;
}

float hex2flt(const char* s)
{
    // The digits are the float's bit pattern, not its value: "3F800000" gives 1.0.
    const uint32_t w = hex2uint(s);
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}

double hex2dbl(const char* s)
{
    const uint64_t w = hex2uint64(s);
    double v;
    std::memcpy(&v, &w, 8);
    return v;
}

const char* hex2ascii(const char* s)
{
    // Each pair of hex digits becomes one character. Conversion stops at the first pair holding a
    // non-hex character, so an odd final digit is dropped, and it also stops at 2047 characters.
    char* out = util2_aux::hex2asciiBuf;
    size_t w = 0;
    if (s)
        for (; w < sizeof util2_aux::hex2asciiBuf - 1; s += 2) {
            const int h = util2_aux::hexValue(s[0]);
            if (h < 0) break;
            const int l = util2_aux::hexValue(s[1]);
            if (l < 0) break;
            out[w++] = char(h << 4 | l);
        }
    out[w] = 0;
    return out;
}

void setbcd(unsigned char* buf, unsigned char d, int k, int bufSize)
{
    // Unlike hexc, k counts nibbles from 0: even k sets the high half of byte k/2 and odd k the
    // low half, keeping the other half. Positions past bufSize are ignored.
    if (!buf || k < 0 || k / 2 >= bufSize) return;
    unsigned char& b = buf[k / 2];
    d &= 0xF;
    b = (k & 1) ? static_cast<unsigned char>((b & 0xF0) | d) : static_cast<unsigned char>((b & 0x0F) | d << 4);
}

void int2bcd(int v, unsigned char* buf, int n, int bufSize)
{
    // The magnitude is taken in long long so that INT_MIN can be negated; no sign is stored.
    // Digits fill nibbles n-1 down to 0 and higher digits are dropped, so v=1234, n=6 gives bytes
    // 00 12 34.
    long long a = v < 0 ? -(long long)v : v;
    for (int k = n - 1; k >= 0; --k) {
        setbcd(buf, static_cast<unsigned char>(a % 10), k, bufSize);
        a /= 10;
    }
}

int bcd_int_item(const unsigned char* buf, int first, int n)
{
    if (!buf || n < 1) return 0;
    std::string t;
    // The n nibbles from first (1-based, as in hexc) are read as decimal text. strtol stops at the
    // first nibble above 9, and a leading F nibble gives -1.
    for (int i = 0; i < n; ++i) t += hexc(buf, first + i);
    if (t[0] == 'F') return -1;
    return int(std::strtol(t.c_str(), nullptr, 10));
}

float bit5_bin_to_float(const unsigned char* p)
{
    if (!p) return 0;
    const unsigned char b = *p;
    return float(((b >> 7) & 1) * 1 + ((b >> 6) & 1) * 2 + ((b >> 5) & 1) * 4 + ((b >> 4) & 1) * 8 +
                 ((b >> 3) & 1) * 8);
}

// ---- values -----------------------------------------------------------------------

int i3(const unsigned char* buf, int pos, int flag)
{
    const unsigned char* p = buf + pos - 1;
    // With flag set, the three bytes form a 24-bit value, most significant first, without sign
    // extension.
    if (flag) return int(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
}

float ieee_to_ieee(float x)
{
    uint32_t w;
    std::memcpy(&w, &x, 4);
    const int e = int(w >> 23 & 0xFF);
    const uint32_t f = w & 0x7FFFFF;
    // Zero of either sign gives +0. Otherwise the value is rebuilt from its fields as
    // (1+f/2^23)*2^(e-127); e.g. e=128, f=0x400000 gives 1.5*2=3.
    if (e == 0 && f == 0) return 0.0f;
    const float v = std::ldexp(1.0f + float(f) / 8388608.0f, e - 127);
    return (w >> 31) ? -v : v;
}

// ---- record-framed files ----------------------------------------------------------

int ltod_open(const char* path, int write)
{
    // Opening resets the numbering that ltod_write continues. A file opened for reading must pass
    // is_ltod, or it is closed and -1 returned.
    util2_aux::ltodCounter = 0;
    if (!path) return -1;
    if (write) return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!is_ltod(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int ltod_write(int fd, const unsigned char* buf, int len)
{
    if (len < 0 || (len > 0 && !buf)) return -1;
    unsigned char pre[8];
    // Each record is an 8-byte big-endian prefix (the running number, then the length) followed by
    // the payload; a failed write of either part returns -1.
    util2_detail::store32(pre, uint32_t(++util2_aux::ltodCounter), 1);
    util2_detail::store32(pre + 4, uint32_t(len), 1);
    if (!fdio::writeAll(fd, pre, 8) || !fdio::writeAll(fd, buf, size_t(len))) return -1;
    return len;
}

int ltod_nxln(int fd)
{
    // The length of the record at the current offset: -2 at the end of the file, -1 for a short or
    // negative prefix. It makes no seek; ltod_read moves past the record.
    const long long here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0) return -1;
    int number = 0, length = 0;
    const int r = util2_aux::prefixAt(fd, here, number, length);
    return r == 0 ? -2 : r < 0 ? -1 : length;
}

int ltod_read(int fd, unsigned char* buf, int size)
{
    const long long here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0) return -3;
    int number = 0, length = 0;
    const int r = util2_aux::prefixAt(fd, here, number, length);
    if (r == 0) return -2;
    if (r < 0) return -3;
    // The next record starts after the prefix and the whole payload, however much of it is copied.
    const long long next = here + 8 + length;
    int result = length;
    if (buf) {
        // At most size bytes are copied and the rest of a longer record is skipped. A null buf
        // only skips the record and returns its length.
        const int want = size > 0 ? std::min(size, length) : 0;
        result = fdio::preadAll(fd, buf, size_t(want), here + 8) == want ? want : -1;
    }
    ::lseek(fd, off_t(next), SEEK_SET);
    return result;
}

bool is_ltod(int fd)
{
    const long long size = getfilesize64(fd);
    bool ok = size > 0;
    long long off = 0;
    // At most the first 10 records are checked, each needing a positive number and an end within
    // the file; a file of size 0 fails.
    for (int i = 0; ok && i < 10 && off < size; ++i) {
        int number = 0, length = 0;
        ok = util2_aux::prefixAt(fd, off, number, length) == 1 && number > 0 && off + 8 + length <= size;
        off += 8 + (long long)length;
    }
    // Rewinds, so a reader starts at the first prefix wherever the offset stood.
    if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
    return ok;
}

bool is_ltod(const char* path)
{
    util2_aux::RdFd f(path);
    return f.fd >= 0 && is_ltod(f.fd);
}

int ck_ltod(int fd, long long offset, int* fileNo)
{
    if (fileNo) *fileNo = 0;
    const long long here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0) return 0;
    long long off = offset < 0 ? here : offset;
    const long long size = getfilesize64(fd);
    // The record at off: its length, or -1 when it is not a whole record.
    auto record = [&](long long at) {
        int number = 0, length = 0;
        if (util2_aux::prefixAt(fd, at, number, length) != 1 || at + 8 + length > size) return -1;
        return length;
    };
    int result = 0;
    int len = record(off);
    // A 3200-byte record followed by a 400-byte one, the sizes of a SEG-Y text and binary header,
    // answers 1.
    if (len == 3200 && record(off + 8 + 3200) == 400) return 1;
    // A 128-byte record whose payload bytes 5-8 read SD2. or SD3. adds 10000. Checking then moves
    // to the record after it, passing over one empty record.
    if (len == 128) {
        unsigned char label[8];
        if (fdio::preadAll(fd, label, 8, off + 8) == 8 &&
            (std::memcmp(label + 4, "SD2.", 4) == 0 || std::memcmp(label + 4, "SD3.", 4) == 0)) {
            result = 10000;
            off += 8 + 128;
            len = record(off);
            if (len == 0) {
                off += 8;
                len = record(off);
            }
        }
    }
    // Up to 64 bytes of a record of at least 32 go to is_segd_m, zero-filled past its end, and its
    // code is added. E.g. a label and format 8058 give 18058.
    if (len >= 32) {
        unsigned char hdr[64] = {};
        const int want = std::min(len, 64);
        if (fdio::preadAll(fd, hdr, size_t(want), off + 8) == want) {
            int no = 0;
            result += is_segd_m(hdr, no);
            if (fileNo) *fileNo = no;
        }
    }
    return result;
}

int ck_ltod(const char* path)
{
    util2_aux::RdFd f(path);
    return f.fd >= 0 ? ck_ltod(f.fd, 0, nullptr) : 0;
}

// ---- SEG-D recognition ------------------------------------------------------------

int is_segd_format(int code)
{
    // 1 for the codes of the first group, 2 for those of the 8000 group, 0 for any other.
    switch (code) {
    case 15: case 22: case 24: case 42: case 44: case 48: case 58:
        return 1;
    case 8015: case 8022: case 8024: case 8036: case 8038: case 8042: case 8044: case 8048: case 8058:
        return 2;
    default:
        return 0;
    }
}

int is_segd_m(const unsigned char* hdr, int& fileNo)
{
    // Nibbles 1-4 give the file number and nibbles 5-8 the format code, both read as BCD; FFFF
    // reads as -1.
    fileNo = bcd_int_item(hdr, 1, 4);
    const int code = bcd_int_item(hdr, 5, 4);
    if (code == 200 && fileNo != -1) return 200;
    if (!is_segd_format(code)) return 0;
    // A file number of -1 with a nonzero nibble 23 takes the number from the six nibbles at byte
    // 32, read as hexadecimal.
    if (fileNo == -1 && hexc(hdr, 23) != '0') {
        char digits[8];
        fileNo = int(hex2uint(hexs(hdr + 32, 1, 6, digits, int(sizeof digits))));
    }
    return code;
}

int is_segd_f(int fd, int& fileNo, long long offset)
{
    fileNo = 0;
    long long at = offset;
    if (at < 0) at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return 0;
    unsigned char b[192] = {};
    const long long got = fdio::preadAll(fd, b, sizeof b, at);
    // A read under 64 bytes is rejected. Only a full 192-byte read is checked for a leading label.
    if (got < 64) return 0;
    const unsigned char* hdr = b;
    if (got == 192) {
        // SD2. or SD3. at bytes 5-8 places the header at 128; SS36 at the start places it at 32.
        if (std::memcmp(b + 4, "SD2.", 4) == 0 || std::memcmp(b + 4, "SD3.", 4) == 0)
            hdr = b + 128;
        else if (std::memcmp(b, "SS36", 4) == 0)
            hdr = b + 32;
    }
    return is_segd_m(hdr, fileNo);
}

int is_segd_f(const char* path, int& fileNo, long long offset)
{
    fileNo = 0;
    util2_aux::RdFd f(path);
    return f.fd >= 0 ? is_segd_f(f.fd, fileNo, offset) : 0;
}

int is_segd_f(const QString& path, int& fileNo, long long offset)
{
    return is_segd_f(path.toLocal8Bit().constData(), fileNo, offset);
}

long long find_inf_f(int fd, const char* pattern, int n)
{
    // Only pattern bytes 0, 1, 4 and 5 are compared, so bytes 2 and 3 match anything; n only has
    // to be at least 6.
    if (!pattern || n < 6) return -1;
    long long at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return -1;
    // Consecutive blocks overlap by the 5 bytes a match may straddle.
    unsigned char b[1024];
    for (;;) {
        const long long got = fdio::preadAll(fd, b, sizeof b, at);
        for (long long i = 0; i + 6 <= got; ++i)
            if (b[i] == (unsigned char)pattern[0] && b[i + 1] == (unsigned char)pattern[1] &&
                b[i + 4] == (unsigned char)pattern[4] && b[i + 5] == (unsigned char)pattern[5])
                return at + i;
        if (got < (long long)sizeof b) return -1;
        // The next block starts 5 bytes before this one's end, so a 6-byte window crossing the
        // boundary is tested there. Returns the match's file offset, or -1 at the end of the file.
        at += sizeof b - 5;
    }
}
