/*
 * Implements three cooperating pieces: a binary-header image whose 31 described fields are read
 * and written through iFmt and sFmt; a record cache with a fixed number of slots, keyed by trace
 * number; and a base seismic file class built on both. The cache indexes keys either with a direct
 * array or with an open-addressing hash, evicts slots round-robin, and takes its record memory
 * from anonymous mappings, one of which is kept for reuse across caches. SeisFile fetches traces
 * through that cache: the owning thread fills it, and other threads get private copies. It
 * evaluates header values from stored fields or from expressions, and writes header fields by
 * reading the raw header, changing it and passing the changed spans to WriteHdrFields. Links
 * registered with a file are told through Invalidate when its view changes, and are detached when
 * the file is destroyed.
 */
#include "seisfile.h"

#include "hdrdef.h"
#include "seistrexpr.h"
#include "tracebuilder.h"
#include "util2.h"

#include <QMetaObject>
#include <QThread>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

// ===========================================================================
// BinHed

namespace {

// One binary-header field: pos is its 1-based byte position, code the format handed to iFmt and
// sFmt (its last digit is the byte length, so code 12 spans 2 bytes), edit whether it is marked
// editable, and desc its label.
struct BinField {
    int pos;
    int code;
    bool edit;
    const char* desc;
};

// The position of an entry in this table is the field index i used by every BinHed accessor; set()
// writes indices 5, 7 and 9 directly, so reordering entries changes which fields those calls fill.
const BinField kBinFields[31] = {
    {1, 4, true, "  Job identification number"},
    {5, 4, true, "* Line number"},
    {9, 4, true, "* Reel number"},
    {13, 2, true, "* # data traces per record"},
    {15, 2, true, "* # aux  traces per record"},
    {17, 12, false, "* Sample interval (microseconds) for reel"},
    {19, 12, true, "  Sample interval (microseconds) for field"},
    {21, 12, false, "* Number samples per data trace for reel"},
    {23, 2, true, "  Number samples per data trace for field"},
    {25, 2, false, "* Data sample format code"},
    {27, 2, true, "* CDP fold"},
    {29, 2, true, "* Trace sorting code"},
    {31, 2, true, "  Vertical sum code"},
    {33, 2, true, "  Sweep frequency at start"},
    {35, 2, true, "  Sweep frequency at end"},
    {37, 2, true, "  Sweep length (milliseconds)"},
    {39, 2, true, "  Sweep type code"},
    {41, 2, true, "  Trace number of sweep channel"},
    {43, 2, true, "  Sweep trace taper length at start (ms)"},
    {45, 2, true, "  Sweep trace taper length at end   (ms)"},
    {47, 2, true, "  Taper type"},
    {49, 2, true, "  Correlated data traces"},
    {51, 2, true, "  Binary gain recovered"},
    {53, 2, true, "  Amplitude recovery method"},
    {55, 2, true, "  Measurement system (1-m / 2-feet)"},
    {57, 2, true, "  Impulse signal"},
    {59, 2, true, "  Vibratory polarity code"},
    {63, 4, true, "- SSC Co SEG-Y samples number"},
    {301, 2, true, "  SEG-Y Rev"},
    {303, 2, true, "  Fixed trace flag"},
    {305, 2, false, "  Number of Extended Textual Headers"},
};

// The revision field is kept as two raw bytes (major at img[300], minor at img[301]) and is
// bypassed around iFmt wherever it is read or parsed.
const int kRevPos = 301;

bool validField(int i) { return i >= 0 && i < 31; }

// The revision is two unsigned bytes, major then minor, whatever the byte
// order; its text is "major.minor" (a lone number means minor 0).
bool parseRevision(const QString& text, int& major, int& minor)
{
    // An empty text splits into one empty part whose toInt fails, and "1.2.3" gives three parts;
    // both are rejected. "2" gives major 2 and minor 0.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 2)
        return false;
    bool ok = false;
    major = parts[0].toInt(&ok, 10);
    if (!ok || major < 0 || major > 255)
        return false;
    minor = 0;
    if (parts.size() == 2) {
        minor = parts[1].toInt(&ok, 10);
        if (!ok || minor < 0 || minor > 255)
            return false;
    }
    return true;
}

} // namespace

// A new header is all zero bytes with flag 1 until one of the set() overloads replaces it.
BinHed::BinHed() : flag(1) { std::memset(img, 0, sizeof img); }

bool BinHed::edit(int i) const { return validField(i) && kBinFields[i].edit; }

QString BinHed::name(int i) const
{
    return validField(i) ? QString::fromLatin1(kBinFields[i].desc) : QString();
}

int BinHed::val(int i) const
{
    if (!validField(i))
        return 0;
    // The flag given to set() selects how the bytes are read; ReadBinHed passes the file's swap
    // value here.
    return int(iFmt(kBinFields[i].code, img, kBinFields[i].pos, flag));
}

void BinHed::setVal(int i, int v)
{
    if (validField(i))
        sFmt(kBinFields[i].code, img, kBinFields[i].pos, v, flag);
}

int BinHed::code(int i) const { return validField(i) ? kBinFields[i].code : 0; }

HdrSpan BinHed::span(int i) const
{
    // Example: the reel sample interval has pos 17 and code 12, so its span is {17, 2}.
    return validField(i) ? HdrSpan{kBinFields[i].pos, kBinFields[i].code % 10} : HdrSpan{0, 0};
}

QString BinHed::bstr(int i) const
{
    if (!validField(i))
        return QString();
    const HdrSpan b = span(i);
    // Inclusive byte range: that same field gives "17-18".
    return QString::asprintf("%d-%d", b.pos, b.pos + b.len - 1);
}

QString BinHed::sval(int i) const
{
    if (!validField(i))
        return QString();
    if (kBinFields[i].pos == kRevPos)
        return QString::asprintf("%d.%d", img[kRevPos - 1], img[kRevPos]);
    return QString::asprintf("%d", val(i));
}

// Returns -2 when more texts than fields are given, -1 when any text does not parse, 1 when at
// least one value differs from the image, and 0 otherwise. Fewer than 31 texts compare only the
// leading fields. The loop does not stop at the first difference, so a later unparsable text still
// yields -1.
int BinHed::check(const QVector<QString>& texts) const
{
    bool differs = false;
    for (int i = 0; i < texts.size(); ++i) {
        if (i >= 31)
            return -2;
        if (kBinFields[i].pos == kRevPos) {
            int major, minor;
            if (!parseRevision(texts[i], major, minor))
                return -1;
            if (major != img[kRevPos - 1] || minor != img[kRevPos])
                differs = true;
            continue;
        }
        bool ok = false;
        const int v = texts[i].toInt(&ok, 10);
        if (!ok)
            return -1;
        if (v != val(i))
            differs = true;
    }
    return differs ? 1 : 0;
}

// Returns the index of the first text whose value parses but cannot be held by its field's format,
// or -1 if there is none. Unparsable texts are skipped here because check() reports them, and the
// revision field is skipped because parseRevision already bounds it to 0..255.
int BinHed::misfit(const QVector<QString>& texts) const
{
    for (int i = 0; i < texts.size() && validField(i); ++i) {
        if (kBinFields[i].pos == kRevPos)
            continue;
        bool ok = false;
        const int v = texts[i].toInt(&ok, 10);
        if (ok && !fmtHolds(kBinFields[i].code, v))
            return i;
    }
    return -1;
}

bool BinHed::update(const QVector<QString>& texts)
{
    // All or nothing: a text that does not read, or a value that its field
    // would store as another, leaves the image as it was.
    if (check(texts) < 0 || misfit(texts) >= 0)
        return false;
    // Once check() has passed, every text parses, so the unchecked parseRevision and toInt calls
    // below cannot fail.
    bool changed = false;
    for (int i = 0; i < texts.size(); ++i) {
        if (kBinFields[i].pos == kRevPos) {
            int major, minor;
            parseRevision(texts[i], major, minor);
            if (major != img[kRevPos - 1] || minor != img[kRevPos]) {
                img[kRevPos - 1] = (unsigned char)major;
                img[kRevPos] = (unsigned char)minor;
                changed = true;
            }
            continue;
        }
        const int v = texts[i].toInt(nullptr, 10);
        // Only fields whose value actually changes are rewritten; the result tells the caller
        // whether anything in the image changed.
        if (v != val(i)) {
            setVal(i, v);
            changed = true;
        }
    }
    return changed;
}

void BinHed::set(int flag, const unsigned char* image)
{
    // A null image yields an all-zero header under the new flag.
    this->flag = flag;
    if (image)
        std::memcpy(img, image, sizeof img);
    else
        std::memset(img, 0, sizeof img);
}

// Copies src under a possibly different flag, then sets the sample format code (index 9) to fmt.
// When the flags match, the bytes are copied whole. Otherwise each of the 31 fields is read with
// src's flag and stored with this flag, so bytes covered by no field end up zero.
void BinHed::set(int flag, int fmt, const BinHed* src)
{
    // Without the copy, the memset below would clear the source before its values were read.
    if (src == this) {
        // Converting in place: work from a copy of the source.
        const BinHed copy = *this;
        set(flag, fmt, &copy);
        return;
    }
    this->flag = flag;
    if (src && src->flag == flag) {
        std::memcpy(img, src->img, sizeof img);
    } else {
        std::memset(img, 0, sizeof img);
        if (src)
            for (int i = 0; i < 31; ++i)
                setVal(i, src->val(i));
    }
    setVal(9, fmt);
}

// A fresh header that holds only the reel sample interval (index 5), the samples per trace (index
// 7) and the format code (index 9); every other byte is zero.
void BinHed::set(int flag, int si, int ns, int fmt)
{
    this->flag = flag;
    std::memset(img, 0, sizeof img);
    setVal(5, si);
    setVal(7, ns);
    setVal(9, fmt);
}

// ===========================================================================
// DataStorage

namespace {

// Pairs of the hash index for n slots: a power of two, at least 2n, so that
// probe runs stay short.
unsigned pairCount(int nSlots)
{
    // Example: 100 slots doubles 16 up to 256, the first value of at least 200.
    unsigned n = 16;
    while (n < 2u * unsigned(nSlots))
        n *= 2;
    return n;
}

// Fibonacci hashing (the top bits of the product): consecutive trace
// numbers spread over the whole table.
inline unsigned homeOf(int key, unsigned mask)
{
    // The 32-bit product times the table size, shifted right by 32, is always below mask + 1, so
    // the home index lies in [0, mask].
    return unsigned((unsigned long long)(unsigned(key) * 2654435769u) * (mask + 1ull) >> 32);
}

// The record memory of caches: anonymous mappings, those of a few megabytes
// or more in whole huge pages and advised to be backed by them where the
// system offers them (one first touch for 2 MiB instead of 512; a small
// cache keeps small pages, lest a few records cost a huge page). One mapping
// given back is kept for the next cache; of it only the pages within the
// size asked for stay resident.
const size_t kHugePage = size_t(2) << 20;
// Caches of 8 MiB or more use huge-page units and alignment; smaller ones round to 4096-byte
// pages.
const size_t kHugeFrom = 4 * kHugePage;
// Guards the single spare mapping, which caches on any thread may take or give back.
std::mutex spareMutex;
char* spareBase = nullptr;
size_t spareLen = 0;

size_t mappingLen(size_t bytes)
{
    const size_t unit = bytes >= kHugeFrom ? kHugePage : size_t(4096);
    // Example: 5000 bytes rounds to 8192; 9 MiB is at least kHugeFrom, so it rounds to 10 MiB.
    return (bytes + unit - 1) / unit * unit;
}

void unmapRecords(char* base, size_t len)
{
    if (base)
        ::munmap(base, len);
}

// A mapping of at least bytes (rounded up in *len), or null.
char* mapRecords(size_t bytes, size_t* len)
{
    const size_t want = mappingLen(bytes);
    char* base = nullptr;
    size_t have = 0;
    {
        std::lock_guard<std::mutex> lock(spareMutex);
        // The spare is taken out under the lock, so no two callers can both receive it.
        std::swap(base, spareBase);
        std::swap(have, spareLen);
    }
    // A large enough spare is reused. Pages past want are released, and *len reports the spare's
    // whole length so that the entire mapping is later handed back.
    if (base && have >= want) {
        if (have > want)
            ::madvise(base + want, have - want, MADV_DONTNEED);
        *len = have;
        return base;
    }
    // A spare that is too small is unmapped rather than kept.
    unmapRecords(base, have);
    // Huge pages: one more, so that the mapping can start on a boundary of one.
    const bool huge = want >= kHugeFrom;
    const size_t extra = huge ? kHugePage : 0;
    void* m = ::mmap(nullptr, want + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    base = static_cast<char*>(m);
    if (huge) {
        // Example: a mapping that starts 1 MiB past a 2 MiB boundary has lead 1 MiB; that much is
        // trimmed from the front and the remaining 1 MiB from the tail, leaving exactly want bytes
        // that start on a boundary.
        const size_t lead = (kHugePage - reinterpret_cast<uintptr_t>(base) % kHugePage) % kHugePage;
        if (lead)
            ::munmap(base, lead);
        if (extra - lead)
            ::munmap(base + lead + want, extra - lead);
        base += lead;
#ifdef MADV_HUGEPAGE
        ::madvise(base, want, MADV_HUGEPAGE);
#endif
    }
    *len = want;
    return base;
}

// Keeps the larger of base and the spare mapping for the next cache.
void keepRecords(char* base, size_t len)
{
    if (!base)
        return;
    {
        std::lock_guard<std::mutex> lock(spareMutex);
        // After the swap, base holds the smaller of the two mappings, which is unmapped; on equal
        // lengths the new one is kept as the spare.
        if (len >= spareLen) {
            std::swap(base, spareBase);
            std::swap(len, spareLen);
        }
    }
    unmapRecords(base, len);
}

} // namespace

// Chooses how many slots a cache for nKeys records of recSize bytes gets: 0 for no keys or for
// records above kMaxRecord, otherwise at least 1. Small records are budgeted kMaxBytes and records
// too large for kMaxSlots of them to fit are budgeted kLongBytes; the result is the least of
// nKeys, kMaxSlots and budget / recSize.
int DataStorage::slotsFor(long long nKeys, long long recSize)
{
    if (nKeys <= 0 || recSize > kMaxRecord)
        return 0;
    recSize = std::max(recSize, 1LL);
    const long long budget = recSize <= kMaxBytes / kMaxSlots ? kMaxBytes : kLongBytes;
    return int(std::min({nKeys, (long long)kMaxSlots, std::max(1LL, budget / recSize)}));
}

DataStorage::DataStorage()
    : nKeys(0), nSlots(0), recSize(0), hdrLen(0), ns(0), slotOfKey(nullptr), keyOfSlot(nullptr),
      tags(nullptr), data(nullptr), next(0)
{
}

DataStorage::~DataStorage() { freeArrays(); }

// The key index comes from calloc and is freed with free(); the other arrays come from new[]. The
// record mapping is given to keepRecords for reuse instead of being unmapped directly.
void DataStorage::freeArrays()
{
    std::free(slotOfKey);
    delete[] pairs;
    delete[] keyOfSlot;
    delete[] tags;
    keepRecords(data, mapped);
    slotOfKey = keyOfSlot = tags = pairs = nullptr;
    pairMask = 0;
    data = nullptr;
    mapped = 0;
}

// A record is hdrLen header bytes followed by ns 4-byte samples. Example: hdrLen 240 and ns 1000
// give 4240-byte records.
bool DataStorage::Init(int nKeys, int ns, int hdrLen, int nSlots)
{
    std::lock_guard<std::recursive_mutex> lock(guard);
    if (ns < 0 || hdrLen < 0) {
        Clear();
        return false;
    }
    const long long rec = (long long)hdrLen + 4LL * ns;
    if (rec > INT_MAX) {
        Clear();
        return false;
    }
    if (!Init(nKeys, int(rec), nSlots))
        return false;
    // Set after the inner Init, because that call resets hdrLen and ns to 0.
    this->hdrLen = hdrLen;
    this->ns = ns;
    return true;
}

bool DataStorage::Init(int nKeys, int recSize, int nSlots)
{
    std::lock_guard<std::recursive_mutex> lock(guard);
    // Clearing first means every failure path below leaves an empty cache.
    Clear();
    if (nKeys < 0 || recSize < 0 || nSlots < 0)
        return false;
    if (nSlots > 0 && recSize > kMaxBytes)
        return false;
    // The slot count is clamped so that nSlots * recSize never exceeds kMaxBytes.
    nSlots = int(std::min<long long>({nSlots, kMaxSlots, kMaxBytes / std::max(recSize, 1)}));
    const unsigned long long bytes = (unsigned long long)nSlots * (unsigned long long)recSize;
    bool indexed = true;
    // Below kDenseKeys, a direct array indexed by key holds slot + 1, with 0 meaning absent.
    // Otherwise a hash table of (key, slot) pairs is used, with -1 marking an empty entry.
    if (nKeys < kDenseKeys) {
        // One spare entry, so that 0 keys still allocate.
        slotOfKey = static_cast<int*>(std::calloc(size_t(nKeys) + 1, sizeof(int)));
        indexed = slotOfKey != nullptr;
    } else {
        const unsigned n = pairCount(nSlots);
        pairs = new (std::nothrow) int[2 * size_t(n)];
        if (pairs) {
            pairMask = n - 1;
            for (unsigned k = 0; k < 2 * n; ++k)
                pairs[k] = -1;
        }
        indexed = pairs != nullptr;
    }
    this->nKeys = nKeys;
    keyOfSlot = new (std::nothrow) int[size_t(nSlots)];
    tags = new (std::nothrow) int[size_t(nSlots)];
    if (bytes > 0)
        data = mapRecords(size_t(bytes), &mapped);
    // Any failed allocation clears everything, so the cache is either fully built or empty.
    if (!indexed || !keyOfSlot || !tags || (bytes > 0 && !data)) {
        Clear();
        return false;
    }
    this->nSlots = nSlots;
    this->recSize = recSize;
    hdrLen = 0;
    ns = 0;
    next = 0;
    lastPut = -1;
    // Every slot starts empty (key -1) with tag 0.
    for (int s = 0; s < nSlots; ++s) {
        keyOfSlot[s] = -1;
        tags[s] = 0;
    }
    return true;
}

// Linear probing from the key's home slot, stopping at a match or at the first empty entry. The
// loop ends because at most nSlots keys are indexed at once (one per slot) in a table of at least
// 2 * nSlots pairs, so an empty entry always exists.
int DataStorage::findPair(int key) const
{
    for (unsigned h = homeOf(key, pairMask);; h = (h + 1) & pairMask) {
        if (pairs[2 * h] == key)
            return int(h);
        if (pairs[2 * h] < 0)
            return -1;
    }
}

int DataStorage::slotOf(int key) const
{
    // In the dense array, an absent key holds 0 and so yields -1. Callers have already checked
    // that key lies in [0, nKeys).
    if (slotOfKey)
        return slotOfKey[key] - 1;
    // A trace just filled is looked up again at once by the reader that
    // filled it: that costs no probe of the index.
    if (lastPut >= 0 && lastPut < nSlots && keyOfSlot[lastPut] == key)
        return lastPut;
    const int h = findPair(key);
    return h < 0 ? -1 : pairs[2 * h + 1];
}

// Precondition: key is not yet indexed; putLocked calls this only after slotOf has found no slot
// for it.
void DataStorage::indexAdd(int key, int slot)
{
    if (slotOfKey) {
        slotOfKey[key] = slot + 1;
        return;
    }
    unsigned h = homeOf(key, pairMask);
    while (pairs[2 * h] >= 0)
        h = (h + 1) & pairMask;
    pairs[2 * h] = key;
    pairs[2 * h + 1] = slot;
}

void DataStorage::indexRemove(int key)
{
    if (slotOfKey) {
        slotOfKey[key] = 0;
        return;
    }
    int hole = findPair(key);
    if (hole < 0)
        return;
    // Backward shift: every pair after the hole that may live there moves
    // up, so that no probe run is broken and no tombstone is left.
    unsigned j = unsigned(hole);
    for (;;) {
        j = (j + 1) & pairMask;
        if (pairs[2 * j] < 0)
            break;
        const unsigned home = homeOf(pairs[2 * j], pairMask);
        // The pair at j may move to the hole when its home is not in (hole, j].
        const unsigned fromHome = (j - home) & pairMask;
        const unsigned fromHole = (j - unsigned(hole)) & pairMask;
        // Example: table size 8, hole 2, pair at j = 4. With home 3, fromHome 1 is below fromHole
        // 2, so the pair stays, since its home lies in (2, 4]. With home 1, fromHome 3 is at least
        // 2, so it moves to the hole.
        if (fromHome >= fromHole) {
            pairs[2 * hole] = pairs[2 * j];
            pairs[2 * hole + 1] = pairs[2 * j + 1];
            hole = int(j);
        }
    }
    pairs[2 * hole] = -1;
    pairs[2 * hole + 1] = -1;
}

char* DataStorage::getObject(int key, int* tag)
{
    std::lock_guard<std::recursive_mutex> lock(guard);
    return getLocked(key, tag);
}

// Expects the caller to hold guard. The returned pointer addresses the slot in the mapping and
// stays valid only until putLocked reuses that slot.
char* DataStorage::getLocked(int key, int* tag)
{
    if (tag)
        *tag = 0;
    if (key < 0 || key >= nKeys || nSlots <= 0)
        return nullptr;
    const int s = slotOf(key);
    if (s < 0)
        return nullptr;
    if (tag)
        *tag = tags[s];
    return data + (size_t)s * (size_t)recSize;
}

char* DataStorage::putObject(int key, int* tag)
{
    std::lock_guard<std::recursive_mutex> lock(guard);
    return putLocked(key, tag);
}

// A key already cached keeps its slot. A new key takes slot next round-robin, and that slot's
// previous key is dropped from the index first. Example: with 3 slots, keys 0, 1 and 2 fill slots
// 0 to 2, and key 3 then evicts key 0 from slot 0.
char* DataStorage::putLocked(int key, int* tag)
{
    if (key < 0 || key >= nKeys || nSlots <= 0)
        return nullptr;
    int s = slotOf(key);
    if (s < 0) {
        s = next;
        const int old = keyOfSlot[s];
        if (old >= 0)
            indexRemove(old);
        keyOfSlot[s] = key;
        indexAdd(key, s);
        next = (next + 1) % nSlots;
    }
    lastPut = s;
    // The tag is rewritten on every put, and a null tag stores 0.
    tags[s] = tag ? *tag : 0;
    return data + (size_t)s * (size_t)recSize;
}

void DataStorage::setTag(const char* rec, int tag)
{
    if (!rec || !data || recSize <= 0 || rec < data)
        return;
    // The slot is derived from the pointer offset, so any address inside a record works. Example:
    // recSize 4240 and rec = data + 8580 give slot 2.
    const size_t s = size_t(rec - data) / size_t(recSize);
    if (s < size_t(nSlots))
        tags[s] = tag;
}

// Forgets every cached key and tag but keeps the arrays and the record mapping.
void DataStorage::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(guard);
    for (int s = 0; s < nSlots; ++s) {
        if (keyOfSlot[s] >= 0 && slotOfKey)
            slotOfKey[keyOfSlot[s]] = 0;
        keyOfSlot[s] = -1;
        tags[s] = 0;
    }
    if (pairs)
        for (unsigned k = 0; k < 2 * (pairMask + 1); ++k)
            pairs[k] = -1;
}

void DataStorage::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(guard);
    freeArrays();
    nKeys = 0;
    nSlots = 0;
    recSize = 0;
    hdrLen = 0;
    ns = 0;
    next = 0;
    lastPut = -1;
}

// Copies only the other cache's geometry; its records and index are not copied. The other cache is
// read under its own lock, which is released before this cache's lock is taken, so the two locks
// are never held together.
bool DataStorage::Assign(const DataStorage& other)
{
    if (&other == this)
        return true;
    int k, r, s, h, n;
    {
        std::lock_guard<std::recursive_mutex> lock(other.guard);
        k = other.nKeys;
        r = other.recSize;
        s = other.nSlots;
        h = other.hdrLen;
        n = other.ns;
    }
    std::lock_guard<std::recursive_mutex> lock(guard);
    if (!Init(k, r, s))
        return false;
    hdrLen = h;
    ns = n;
    return true;
}

// ===========================================================================
// SeisFile

namespace {

// A thread's private record for traces read outside the owning thread.
char* privateRecord(size_t size)
{
    // Grows and never shrinks for each thread; the pointer stays valid until a later call on the
    // same thread asks for more bytes.
    thread_local std::vector<char> buf;
    if (buf.size() < size)
        buf.resize(size);
    return buf.data();
}

struct ExprKey {
    const void* list;
    int idx;
    // Orders first by list address, using std::less for a total pointer order, and then by index.
    bool operator<(const ExprKey& o) const { return list != o.list ? std::less<const void*>()(list, o.list) : idx < o.idx; }
};

// The other threads' own copies of definition expressions, renewed when the
// definition's text changes.
std::map<ExprKey, std::unique_ptr<SeisTrExpr>>& threadExprs()
{
    thread_local std::map<ExprKey, std::unique_ptr<SeisTrExpr>> m;
    return m;
}

// Deletes a raw header array on every path.
struct RawBuf {
    // Buffers handed out by ReadRawTrace and PeekRawTrace are released with delete[], so they must
    // come from new[].
    unsigned char* p = nullptr;
    ~RawBuf() { delete[] p; }
};

// Stores v in field d of hdr unless the field cannot hold it, so that no
// writer puts a wrapped value in a file: false, and hdr unchanged, for a value
// beyond the field's range. A fraction is dropped, as sFmt does.
bool storeValue(const TrHdrDef& d, unsigned char* hdr, double v, int swap)
{
    if (!fmtHolds(d.fmt, v, true))
        return false;
    sFmt(d.fmt, hdr, d.pos, v, swap);
    return true;
}

// The bytes field d occupies in a header.
HdrSpan fieldSpan(const TrHdrDef& d) { return HdrSpan{d.pos, d.fmt % 10}; }

} // namespace

SeisFile::SeisFile(QObject* parent)
    : QObject(parent), hdrDefs(nullptr), co(0), po(0), pm(1.0), si(0), ti(0), nt(0), ns(0), format(0),
      useDelay(0), bytesPerSample(0), traceSize(0), traceStep(0), readOnly(0), smpBuf(nullptr),
      trcBuf(nullptr), fd(-1), hdrLen(0), swap(0), framed(0), jnk(0), txtEbcdic(1), fileSize(0)
{
    // The text header starts as spaces, and txtEbcdic as 1.
    std::memset(txtHed, ' ', sizeof txtHed);
}

SeisFile::~SeisFile()
{
    // Each link unregisters itself while it is told: walk a copy.
    QList<QObject*> copy;
    {
        QMutexLocker lock(&linkMutex);
        copy = links;
    }
    for (QObject* link : copy) {
        // Only links that expose a setSfile(SeisFile*) slot are told. They are called
        // synchronously with null, so none keeps a pointer to this file once it is gone.
        if (link && link->metaObject()->indexOfMethod("setSfile(SeisFile*)") >= 0)
            QMetaObject::invokeMethod(link, "setSfile", Qt::DirectConnection, Q_ARG(SeisFile*, nullptr));
    }
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    delete[] trcBuf;
    delete[] smpBuf;
    trcBuf = nullptr;
    smpBuf = nullptr;
}

// The base versions open nothing, report no activity and hold no traces. The layout overload just
// forwards the path.
void SeisFile::Open(std::string) {}
void SeisFile::Open(std::string path, const SeisLayout&) { Open(path); }
void SeisFile::Close() {}
QString SeisFile::typeName() { return QStringLiteral("SeisFile"); }
int SeisFile::typeIdx() { return SeisNone; }
bool SeisFile::Active() { return false; }

void SeisFile::setActive(bool on)
{
    if (on)
        Open(name);
    else
        Close();
    // Links are told after both opening and closing, so views reload whatever the file now holds.
    Invalidate();
}

int SeisFile::Nt() { return nt; }
int SeisFile::Ns() { return ns; }
double SeisFile::Si() { return si; }
int SeisFile::Jnk() { return jnk; }
double SeisFile::Ti() { return ti; }
double SeisFile::Co() { return co; }
double SeisFile::Po() { return po; }

void SeisFile::setPo(double v)
{
    po = v;
    Invalidate();
}

double SeisFile::Pm() { return pm; }

void SeisFile::setPm(double v)
{
    // A zero multiplier is replaced by 1, so Tx never divides by zero.
    pm = v == 0 ? 1.0 : v;
    Invalidate();
}

// Example: pm 2 and po 100 place trace 3 at 106.
double SeisFile::Tp(long long i) { return double(i) * pm + po; }
double SeisFile::Tmin() { return 0.0; }
double SeisFile::Tmax() { return ns * si; }
void SeisFile::ReadTrace(long long) {}

int SeisFile::ReadRawTrace(unsigned char*& buf, long long, bool)
{
    buf = nullptr;
    return 0;
}

int SeisFile::PeekRawTrace(unsigned char*& buf, long long i, bool hdrOnly) { return ReadRawTrace(buf, i, hdrOnly); }

int SeisFile::WriteRawTrace(unsigned char*, long long, bool) { return 0; }

int SeisFile::WriteHdrFields(const unsigned char* hdr, long long i, const std::vector<HdrSpan>&, bool)
{
    return WriteRawTrace(const_cast<unsigned char*>(hdr), i, true) >= 0 ? 0 : -1;
}

bool SeisFile::Changed() { return false; }
bool SeisFile::Altered() { return false; }
int SeisFile::WriteErrno() { return 0; }
void SeisFile::ClearWriteErrno() {}

bool SeisFile::ReadTxtHed()
{
    std::memset(txtHed, ' ', sizeof txtHed);
    txtEbcdic = 0;
    return true;
}

bool SeisFile::ReadBinHed()
{
    unsigned char zero[400] = {};
    hed.set(swap, zero);
    return true;
}

bool SeisFile::UpdateTxtHed(QString) { return true; }
bool SeisFile::UpdateBinHed(QVector<QString>) { return true; }
float* SeisFile::Rs(long long) { return nullptr; }
float* SeisFile::Ts(long long) { return nullptr; }

// Inverts Tp and clamps the result to [0, nt - 1]. Example: pm 2 and po 100 give 3.5 for x 107 and
// 0 for x 90; with one trace or none, every x gives 0.
double SeisFile::Tx(double x)
{
    const double t = (x - po) / pm;
    if (t <= 0 || nt <= 1)
        return 0;
    return t < nt - 1 ? t : double(nt - 1);
}

float SeisFile::GetSample(int, const unsigned char*) { return 0.0f; }

// out must hold ns floats.
void SeisFile::DecodeTrace(const unsigned char* trace, float* out)
{
    for (int j = 0; j < ns; ++j)
        out[j] = GetSample(j, trace);
}

// The base version cannot load anything: it zeroes rec (recSize bytes) and the tag, then reports
// failure.
bool SeisFile::LoadTrace(long long, char* rec, int* tag)
{
    if (rec)
        std::memset(rec, 0, size_t(cache.recSize));
    if (tag)
        *tag = 0;
    return false;
}

// Expects the caller to hold cache.guard, as Tt, Tb and Th do. On a cache hit the owner gets the
// slot itself and other threads get a copy. On a miss the owner reads the trace into the cache,
// while another thread loads it into its private buffer. execProc is emitted only when a record is
// loaded, not on a hit, so cached samples are the already processed ones.
char* SeisFile::recordFor(long long i, int* tag)
{
    if (tag)
        *tag = 0;
    if (i < 0 || i >= nt)
        return nullptr;
    const int key = int(i);
    const bool owner = QThread::currentThread() == thread();
    char* rec = cache.getLocked(key, tag);
    if (rec) {
        if (owner)
            return rec;
        // The owner may refill this slot while the caller still reads it.
        char* copy = privateRecord(size_t(cache.recSize));
        std::memcpy(copy, rec, size_t(cache.recSize));
        return copy;
    }
    if (owner) {
        // ReadTrace may not cache the trace, so the second lookup can still return null.
        ReadTrace(i);
        rec = cache.getLocked(key, tag);
    } else {
        // Only the owning thread fills the cache, so that no view it hands
        // out is overwritten behind its back.
        if (cache.recSize <= 0 || cache.nSlots <= 0)
            return nullptr;
        rec = privateRecord(size_t(cache.recSize));
        int t = 0;
        // The result of LoadTrace is not checked; a failed load leaves the zeroed record that the
        // base version writes.
        LoadTrace(i, rec, &t);
        if (tag)
            *tag = t;
    }
    // A record of the header alone (a trace too long to hold) has no
    // samples to process.
    if (rec && cache.ns > 0)
        emit execProc(this, cache.ns, si, reinterpret_cast<float*>(rec + cache.hdrLen));
    return rec;
}

Ttr SeisFile::Tt(long long i)
{
    Ttr t;
    // Returns an empty Ttr for an index out of range or when traces are too long to cache.
    if (i < 0 || i >= nt || tooLong)
        return t;
    std::lock_guard<std::recursive_mutex> lock(cache.guard);
    int tag = 0;
    char* rec = recordFor(i, &tag);
    if (!rec)
        return t;
    t.hdr = rec;
    // The slot's tag is used as the delay only when useDelay is set.
    t.dly = useDelay ? tag : 0;
    t.smp = reinterpret_cast<float*>(rec + cache.hdrLen);
    t.ns = cache.ns;
    return t;
}

char* SeisFile::Tb(long long i)
{
    if (i < 0 || i >= nt)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(cache.guard);
    return recordFor(i, nullptr);
}

SeisTrExpr* SeisFile::exprFor(int idx)
{
    // Read without detaching: another thread may read the same list.
    const TrHdrDef& d = std::as_const(hdrDefs->list)[idx];
    // The owner evaluates the definition's own expression. Other threads get a copy per (header
    // list, index), because setHdr stores header state in the expression it is called on.
    if (QThread::currentThread() == thread())
        return const_cast<SeisTrExpr*>(&d.expr);
    std::unique_ptr<SeisTrExpr>& e = threadExprs()[ExprKey{hdrDefs, idx}];
    if (!e || e->ExprString() != d.expr.ExprString())
        e.reset(new SeisTrExpr(d.expr));
    return e.get();
}

double SeisFile::thValue(const unsigned char* hdr, long long i, int idx)
{
    if (!hdrDefs || !hdr || idx < 0 || idx >= hdrDefs->list.size())
        return 0.0;
    const TrHdrDef& d = hdrDefs->list.at(idx);
    // A definition without expression text reads the stored field directly.
    if (d.expr.ExprString().isEmpty())
        return storedValue(d, hdr, hdrLen, i, swap);
    SeisTrExpr* e = exprFor(idx);
    if (e->Error())
        return 0.0;
    // Expressions see the 1-based trace number and the trace count.
    e->setHdr(hdr, hdrLen, swap, i + 1, Nt());
    const double v = e->Evaluate();
    return e->Error() ? 0.0 : v;
}

double SeisFile::Th(const unsigned char* hdr, long long i, int idx) { return thValue(hdr, i, idx); }

double SeisFile::Th(const unsigned char* hdr, long long i, QString name)
{
    const int idx = ThIdx(name);
    return idx < 0 ? 0.0 : Th(hdr, i, idx);
}

double SeisFile::Th(long long i, int idx)
{
    if (!hdrDefs || idx < 0 || idx >= hdrDefs->list.size())
        return 0.0;
    // The value is taken while the record cannot change under it.
    std::lock_guard<std::recursive_mutex> lock(cache.guard);
    // A long trace that is not cached is not read whole for a value of its
    // header (the header tables and band would read each again and again
    // past a cache that cannot hold a section of them): its header alone is.
    if (i >= 0 && i < nt && cache.recSize > DataStorage::kMaxBytes / DataStorage::kMaxSlots &&
        !cache.getObject(int(i))) {
        RawBuf buf;
        // A header shorter than hdrLen yields 0.
        if (ReadRawTrace(buf.p, i, true) < hdrLen)
            return 0.0;
        return Th(buf.p, i, idx);
    }
    return Th(reinterpret_cast<const unsigned char*>(Tb(i)), i, idx);
}

double SeisFile::Th(long long i, QString name)
{
    const int idx = ThIdx(name);
    return idx < 0 ? 0.0 : Th(i, idx);
}

int SeisFile::ThIdx(QString name)
{
    if (!hdrDefs)
        return -1;
    // Unknown names, like a file without definitions, give -1.
    return hdrDefs->index.value(name, -1);
}

TrHdrDef* SeisFile::THdef(int idx)
{
    if (!hdrDefs || idx < 0 || idx >= hdrDefs->list.size())
        return nullptr;
    return &hdrDefs->list[idx];
}

int SeisFile::ThCount() { return hdrDefs ? int(hdrDefs->list.size()) : 0; }

double SeisFile::Re(long long i, SeisTrExpr* e)
{
    if (!e)
        return 0.0;
    RawBuf buf;
    // Reads only the header, without the cache, and returns 0 when nothing is read or the
    // expression is in error.
    if (PeekRawTrace(buf.p, i, true) < 1 || e->Error())
        return 0.0;
    e->setHdr(buf.p, hdrLen, swap, i + 1, Nt());
    const double v = e->Evaluate();
    return e->Error() ? 0.0 : v;
}

double SeisFile::Rh(long long i, int idx)
{
    if (!hdrDefs || idx < 0 || idx >= hdrDefs->list.size())
        return 0.0;
    const TrHdrDef& d = hdrDefs->list.at(idx);
    const int fmt = d.fmt, pos = d.pos;
    // A field of format 0 stands for the 1-based trace number and needs no read.
    if (fmt == 0)
        return double(i + 1);
    // Fields not stored within the header give 0. Stored ones are read raw from the file,
    // bypassing the cache and any expression.
    if (!storedField(d, hdrLen))
        return 0.0;
    RawBuf buf;
    if (PeekRawTrace(buf.p, i, true) < 1)
        return 0.0;
    return iFmt(fmt, buf.p, pos, swap);
}

double SeisFile::Rh(long long i, QString name)
{
    const int idx = ThIdx(name);
    return idx < 0 ? 0.0 : Rh(i, idx);
}

bool SeisFile::Wh(long long i, int idx, double v)
{
    // Cleared first, so WriteErrno reports only this call's write.
    ClearWriteErrno();
    if (!hdrDefs || idx < 0 || idx >= hdrDefs->list.size())
        return false;
    const TrHdrDef& d = hdrDefs->list.at(idx);
    // Checked before any read, so a value the field cannot hold costs no I/O.
    if (!storedField(d, hdrLen) || !fmtHolds(d.fmt, v, true))
        return false;
    const std::vector<HdrSpan> spans{fieldSpan(d)};
    RawBuf buf;
    if (ReadRawTrace(buf.p, i, true) < hdrLen)
        return false;
    sFmt(d.fmt, buf.p, d.pos, v, swap);
    // Only the one field's span is passed, so the writer may store just those bytes.
    return WriteHdrFields(buf.p, i, spans) >= 0;
}

bool SeisFile::Wh(long long i, QString name, double v)
{
    const int idx = ThIdx(name);
    return idx < 0 ? false : Wh(i, idx, v);
}

bool SeisFile::Wvlist(long long i, QMap<QString, double>* values)
{
    ClearWriteErrno();
    if (!hdrDefs)
        return false;
    RawBuf buf;
    if (ReadRawTrace(buf.p, i, true) < hdrLen)
        return false;
    std::vector<HdrSpan> spans;
    if (values) {
        for (auto it = values->constBegin(); it != values->constEnd(); ++it) {
            const int idx = ThIdx(it.key());
            // Unknown names and fields not stored in the header are skipped without failing the
            // write.
            if (idx < 0 || idx >= hdrDefs->list.size())
                continue;
            const TrHdrDef& d = hdrDefs->list.at(idx);
            if (!storedField(d, hdrLen))
                continue;
            // One value the field cannot hold: the header is not written.
            if (!storeValue(d, buf.p, it.value(), swap))
                return false;
            spans.push_back(fieldSpan(d));
        }
    }
    // Even with no spans, the unchanged header is still passed to WriteHdrFields.
    return WriteHdrFields(buf.p, i, spans) >= 0;
}

bool SeisFile::Welist(long long i, QMap<QString, SeisTrExpr>* exprs)
{
    ClearWriteErrno();
    if (!hdrDefs)
        return false;
    RawBuf buf;
    if (ReadRawTrace(buf.p, i, true) < hdrLen)
        return false;
    std::vector<HdrSpan> spans;
    if (exprs) {
        // Expressions are evaluated in the map's key order against one shared header buffer, so a
        // later key can see a value stored for an earlier one. An unknown name is still evaluated,
        // and its failure still aborts the write.
        for (auto it = exprs->begin(); it != exprs->end(); ++it) {
            const int idx = ThIdx(it.key());
            SeisTrExpr& e = it.value();
            e.setHdr(buf.p, hdrLen, swap, i + 1, Nt());
            const double v = e.Evaluate();
            // A value that could not be computed is not a value to store.
            if (e.Error() || !std::isfinite(v))
                return false;
            if (idx < 0 || idx >= hdrDefs->list.size())
                continue;
            const TrHdrDef& d = hdrDefs->list.at(idx);
            if (storedField(d, hdrLen)) {
                // The field's previous value is recorded before it is overwritten.
                e.oldValue = iFmt(d.fmt, buf.p, d.pos, swap);
                if (!storeValue(d, buf.p, v, swap))
                    return false;
                spans.push_back(fieldSpan(d));
            } else {
                e.oldValue = 0.0;
            }
        }
    }
    return WriteHdrFields(buf.p, i, spans) >= 0;
}

char* SeisFile::MakeTrace(int& len, long long i, int outFlag, int outFmt, int, int)
{
    len = 0;
    if (tooLong)
        return nullptr;
    RawBuf raw;
    const int got = ReadRawTrace(raw.p, i, false);
    TraceBuilder builder(this, hdrDefs, outFmt, outFlag);
    const int total = builder.traceBytes();
    if (got < 1 || got < hdrLen || total == 0)
        return nullptr;
    // The caller owns the returned buffer and must release it with delete[]; len stays 0 on every
    // failure.
    char* out = new (std::nothrow) char[size_t(total)];
    if (!out)
        return nullptr;
    builder.build(reinterpret_cast<unsigned char*>(out), i, raw.p, got);
    len = total;
    return out;
}

void SeisFile::RegisterLink(QObject* obj)
{
    QMutexLocker lock(&linkMutex);
    // The list may hold one object more than once; UnRegisterLink removes every entry for it.
    links.append(obj);
}

void SeisFile::UnRegisterLink(QObject* obj)
{
    QMutexLocker lock(&linkMutex);
    links.removeAll(obj);
}

void SeisFile::Invalidate()
{
    QList<QObject*> copy;
    {
        QMutexLocker lock(&linkMutex);
        copy = links;
    }
    // Queued to the link's own thread when called from another one.
    for (QObject* link : copy)
        if (link && link->metaObject()->indexOfMethod("Invalidate()") >= 0)
            QMetaObject::invokeMethod(link, "Invalidate", Qt::AutoConnection);
}

int SeisFile::AddTrcHeader(QString, QString, int, int, QString) { return 0; }

// Sorts spans by position and merges those that overlap or touch. Example: {5,4}, {7,1}, {9,2} and
// {20,2} become {5,6} and {20,2}. An empty list stays empty.
std::vector<HdrSpan> mergedSpans(std::vector<HdrSpan> spans)
{
    std::sort(spans.begin(), spans.end(), [](const HdrSpan& a, const HdrSpan& b) { return a.pos < b.pos; });
    size_t m = 0;
    for (const HdrSpan& b : spans) {
        if (m > 0 && b.pos <= spans[m - 1].pos + spans[m - 1].len)
            spans[m - 1].len = std::max(spans[m - 1].len, b.pos + b.len - spans[m - 1].pos);
        else
            spans[m++] = b;
    }
    spans.resize(m);
    return spans;
}
