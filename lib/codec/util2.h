// Value codecs, byte order, text-header encoding and file recognition.
//
// Byte positions are 1-based (position p is buffer byte p-1, as SEG-Y counts
// header bytes). The byte-order flag is 1 for a big-endian value and 0 for a
// little-endian one; the host is little-endian.
#ifndef VEMLOR_UTIL2_H
#define VEMLOR_UTIL2_H

#include <cstdint>

class QString;

// ---- value-format codes -------------------------------------------------
// Parallel tables in the order the codes are offered for choice; a code
// modulo 10 is the value's size in bytes.
extern const char* _fname[7];
extern const int _fcode[7];
const int NFMT = 7;

// ---- readers ------------------------------------------------------------
int i1(const unsigned char* buf, int pos);
int i2(const unsigned char* buf, int pos, int flag);
int ui2(const unsigned char* buf, int pos, int flag);
int i4(const unsigned char* buf, int pos, int flag);
unsigned int ui4(const unsigned char* buf, int pos, int flag);
float ieee4(const unsigned char* buf, int pos, int flag);
double ieee8(const unsigned char* buf, int pos, int flag);
float ibmf4(const unsigned char* buf, int pos, int flag);

// ---- writers ------------------------------------------------------------
void si1(unsigned char* buf, int pos, char v);
void si2(unsigned char* buf, int pos, short v, int flag);
void si4(unsigned char* buf, int pos, int v, int flag);
void sieee4(unsigned char* buf, int pos, float v, int flag);
void sieee8(unsigned char* buf, int pos, double v, int flag);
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
// The same on a host-order 32-bit IBM word.
float ibmword2ieee(uint32_t w);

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
