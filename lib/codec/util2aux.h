// Auxiliary utilities: small helpers for text scanning, hexadecimal and BCD,
// plane geometry, record-framed files and SEG-D recognition. Included
// through util2.h, which the rest includes.
//
// Every function that writes into a caller's buffer is told the buffer's
// size in bytes and never writes past it; sizes below 1 leave the buffer
// untouched.
#ifndef VEMLOR_UTIL2AUX_H
#define VEMLOR_UTIL2AUX_H

#include <cstddef>
#include <cstdint>
#include <string>

class QString;

// ---- geometry -----------------------------------------------------------
// x between a and b inclusive, in either order.
bool PointInRange(double a, double b, double x);
// a*a + b*b.
double hypot2(double a, double b);
// The overlap of two rectangles given by any two opposite corners; false
// when they do not overlap (the outputs are set all the same).
bool RectIntersection(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int& rx1, int& ry1,
                      int& rx2, int& ry2);
// Distance from (px, py) to the segment (x1, y1)-(x2, y2). (fx, fy) gets the
// foot of the perpendicular; where is 0 when the foot lies on the segment,
// else 1 or 2 for the nearer end (2 on a tie), whose distance is returned. A
// segment of length 0 gives the distance to its first end and leaves the
// outputs alone.
double VertPtDist(double x1, double y1, double x2, double y2, double px, double py, double& fx, double& fy,
                  int& where);
double VertPtDist(double x1, double y1, double x2, double y2, double px, double py);

// ---- text scanning ------------------------------------------------------
// Positions are 0-based indexes into NUL-terminated strings; a start k below
// 0 or at or past the end finds nothing. A length (count) below 0 stands
// for the string's length. Whitespace is blank, tab, carriage return and
// line feed.
bool isnumeric(const char* s);     // only decimal digits (also "")
bool is_str_empty(const char* s);  // only whitespace (also "")
// First non-whitespace index at or after k, or -1.
int skipws(int k, const char* s);
// Index just after the first c at or after k, or -1.
int skipto(int k, const char* s, char c);
// Copies s from k up to the next c into out (max bytes) and returns the index
// after c; -1 when s ends first (out keeps the copied part, also empty when k
// is at or past the end); -2 when the part needs more than max - 1
// characters (out then keeps the first max - 1).
int getto(int k, const char* s, char c, char* out, int max);
// Skip the characters outside a class, copy the run of the class that
// follows into out (len bytes; a longer run is cut to len - 1 characters) and
// return the index after the whole run; -1 when no such run is left.
// gettoken: non-whitespace; gettokennm: decimal digits; gettokenan:
// alphanumerics; gettokenap: letters and "(".
int gettoken(int k, const char* s, char* out, int len);
int gettokennm(int k, const char* s, char* out, int len);
int gettokenan(int k, const char* s, char* out, int len);
int gettokenap(int k, const char* s, char* out, int len);
// Up to count characters of s from the 0-based start into dst (dstSize
// bytes), terminated; a start outside s gives "". Returns dst.
char* substr(char* dst, const char* s, int start, int count, int dstSize);
// The same with a 1-based start (0 or less gives ""); returns strlen(s).
int substr(const char* s, int start, int count, char* dst, int dstSize);
// "%d" / "%lg" of the 0-based part of s; when nothing converts the value is 0
// and bit 0 of *err is set (other bits are left alone).
int getlng(const char* s, int start, int count, int* err);
double getdbl(const char* s, int start, int count, int* err);
// Tabs, line feeds and carriage returns become blanks, then leading and
// trailing blanks go, in place. Returns s.
char* trim(char* s);
// n bytes of src and a terminating zero into dst (dstSize bytes); at most
// dstSize - 1 bytes are copied.
void strncpy1(void* dst, const void* src, int n, int dstSize);
int strncmp(const void* a, const void* b, size_t n);
// The first occurrence of the text str within the first n bytes of buf, or
// null. An empty str is found at buf.
const char* memstr(const char* buf, int n, const char* str);
const char* strmem(const char* str, const char* buf, int n);
// Three-letter English month names, "Jan" to "Dec".
extern const char* const month[12];
// 1 to 12 when s starts with that month's name (case-sensitive), else 0.
int is_month(const unsigned char* s);
// The formatted text, cut at 4095 characters.
std::string Sprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- hexadecimal and BCD ------------------------------------------------
// Digit k (1-based) of the bytes in upper-case hexadecimal: odd k the high
// half of byte (k - 1) / 2, even k the low half. '0' for k below 1.
char hexc(const unsigned char* buf, int k);
// n digits from digit first into out (outSize bytes), terminated; returns out.
char* hexs(const unsigned char* buf, int first, int n, char* out, int outSize);
// Value of a hexadecimal digit; 0 for any other character.
unsigned char hexc2byte(char c);
// The leading hexadecimal digits of s (at most 8, or 16 for the 64-bit
// forms; reading stops at the first other character). The signed forms take
// the top bit of the first digit as the sign: "F" is -1, "7F" 127.
uint32_t hex2uint(const char* s);
int32_t hex2sint(const char* s);
uint64_t hex2uint64(const char* s);
int64_t hex2sint64(const char* s);
// Those bits as an IEEE single / double.
float hex2flt(const char* s);
double hex2dbl(const char* s);
// Pairs of hexadecimal digits as bytes, in one static buffer of 2048 bytes
// (at most 2047 bytes, then a terminator); valid until the next call.
const char* hex2ascii(const char* s);
// Digit d into nibble k (0-based: even k the high half of byte k / 2, odd k
// the low half) of buf (bufSize bytes).
void setbcd(unsigned char* buf, unsigned char d, int k, int bufSize);
// The n lowest decimal digits of |v| into nibbles 0..n-1, most significant
// first.
void int2bcd(int v, unsigned char* buf, int n, int bufSize);
// The n digits from digit first (1-based): -1 when the first is F, else
// their decimal value.
int bcd_int_item(const unsigned char* buf, int first, int n);
// Bits 7, 6, 5, 4 and 3 of the byte weighted 1, 2, 4, 8 and 8.
float bit5_bin_to_float(const unsigned char* p);

// ---- values -------------------------------------------------------------
// Three bytes at pos: flag 1 the big-endian unsigned 24-bit value; flag 0
// the bytes as the upper three of a little-endian 32-bit integer (the 24-bit
// value times 256, signed).
int i3(const unsigned char* buf, int pos, int flag);
// x rebuilt from its fields as sign x (1 + fraction / 2^23) x 2^(exp - 127),
// 0 when exponent and fraction are both 0; exponent fields 0 and 255 are
// taken by the same rule.
float ieee_to_ieee(float x);

// ---- record-framed files ------------------------------------------------
// Each record is preceded by two big-endian 32-bit words, the running record
// number from 1 and the record's length. Lengths below 0 are not records.
// Resets the writer's running number. Writing: creates or truncates the file
// (mode 0664); reading: the descriptor when is_ltod accepts the file, else -1.
int ltod_open(const char* path, int write);
// The next record: len, or -1 when a write is short or len is below 0.
int ltod_write(int fd, const unsigned char* buf, int len);
// Length of the next record, the position unchanged; -2 at the end of the
// file, -1 when fewer than 8 bytes remain or the length is below 0.
int ltod_nxln(int fd);
// Reads the next record: min(size, length) bytes into buf (size is buf's
// capacity; 0 or less copies nothing), the position after the record.
// Returns the bytes copied, or the record length when buf is null; -2 at the
// end of the file, -3 for a short or negative prefix, -1 for a short read.
int ltod_read(int fd, unsigned char* buf, int size);
// At most 10 records from the start, each numbered above 0 and ending within
// the file (the end of the file after the first record also accepts); the
// position is set back to 0.
bool is_ltod(int fd);
bool is_ltod(const char* path);
// From offset (the current position when below 0): 1 for records of 3200
// and 400 bytes (SEG-Y written as records); else 10000 when a 128-byte
// "SD2."/"SD3." label record comes first (the next record, skipping one
// empty record, is then examined), plus is_segd_m of the first 64 bytes of
// the examined record when it has 32 bytes or more. The position is
// restored; *fileNo (when given) gets the file number.
int ck_ltod(int fd, long long offset, int* fileNo);
int ck_ltod(const char* path);

// ---- SEG-D recognition --------------------------------------------------
// 1 for the format codes 15, 22, 24, 42, 44, 48, 58; 2 for 8015, 8022, 8024,
// 8036, 8038, 8042, 8044, 8048, 8058; else 0.
int is_segd_format(int code);
// The format code of a general header (at least 64 bytes), or 0 when it is
// unknown; fileNo gets the file number (-1 for FFFF, or the extended number
// of the second general header when one follows).
int is_segd_m(const unsigned char* hdr, int& fileNo);
// is_segd_m of the header found in the 192 bytes at offset (the current
// position when below 0) behind an "SD2."/"SD3." tape label or an "SS36"
// block start; 0 when fewer than 64 bytes read. The position is kept.
int is_segd_f(int fd, int& fileNo, long long offset);
int is_segd_f(const char* path, int& fileNo, long long offset);
int is_segd_f(const QString& path, int& fileNo, long long offset);
// The first file offset at or after the current position where the bytes
// match bytes 1-2 and 5-6 of pattern (n bytes, at least 6), or -1; the
// position is kept.
long long find_inf_f(int fd, const char* pattern, int n);

#endif
