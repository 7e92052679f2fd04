/*
 * Serves stored traces from a few read-ahead blocks of one file. trace() first looks for i in a
 * held block, then treats i as the next step of a block's walk and refills that block larger, and
 * last starts a new walk when i lies near a lone trace read lately, reusing the block used longest
 * ago. fill() reads each block in one positioned read. written() patches the copies a block holds.
 * setLayout() must come before any trace() call, and the clock orders the blocks for replacement.
 */
#include "traceblocks.h"

#include "fdio.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

TraceBlocks::TraceBlocks() { forget(); }

TraceBlocks::~TraceBlocks() = default;

void TraceBlocks::forget()
{
    // Buffers and their capacity are kept, so later fills reuse the memory; each walk restarts at
    // kFirstBytes.
    for (Block& b : blocks) {
        b.first = b.count = 0;
        b.last = -1;
        b.bytes = kFirstBytes;
        b.used = 0;
    }
    std::fill(std::begin(recent), std::end(recent), -1LL);
    nextRecent = 0;
    nFills = 0;
}

void TraceBlocks::setLayout(int fd, long long base, long long stride, int traceSize, long long nt)
{
    forget();
    this->fd = fd;
    this->base = base;
    this->stride = stride;
    this->traceSize = traceSize;
    this->nt = nt;
    // stride + traceSize is the span of two consecutive traces, so a 1 MiB block must fit two; for
    // example a stride and trace size of 1240 span 2480 bytes.
    usable = fd >= 0 && nt > 1 && traceSize > 0 && stride >= traceSize && stride + traceSize <= kMaxBytes;
}

void TraceBlocks::clear()
{
    setLayout(-1, 0, 0, 0, 0);
    for (Block& b : blocks) {
        b.buf.reset();
        b.cap = 0;
    }
}

void TraceBlocks::setEnabled(bool enable)
{
    on = enable;
    if (!on) {
        forget();
        for (Block& b : blocks) {
            b.buf.reset();
            b.cap = 0;
        }
    }
}

long long TraceBlocks::heldBytes() const
{
    long long n = 0;
    for (const Block& b : blocks)
        n += b.cap;
    return n;
}

const unsigned char* TraceBlocks::held(const Block& b, long long i) const
{
    return b.count > 0 && i >= b.first && i < b.first + b.count ? b.buf.get() + (i - b.first) * stride : nullptr;
}

const unsigned char* TraceBlocks::trace(long long i)
{
    if (!on || !usable || i < 0 || i >= nt)
        return nullptr;
    // Every call advances the clock, so a block's used value tells which block was touched longest
    // ago.
    ++clock;
    for (Block& b : blocks) {
        if (const unsigned char* p = held(b, i)) {
            b.last = i;
            b.used = clock;
            return p;
        }
    }
    // Yields 0 with no earlier trace, for the same trace, or for a step wider than kGap. From 10,
    // trace 13 gives 1, 15 gives 0 and 8 gives -1.
    auto step = [](long long i, long long from) {
        const long long d = i - from;
        return from < 0 || d == 0 || d > kGap || d < -kGap ? 0 : d > 0 ? 1 : -1;
    };
    // A walk that goes on: its blocks grow.
    for (Block& b : blocks) {
        if (const int dir = step(i, b.last)) {
            // Each further step of a walk quadruples its block, 16 KiB to 64 KiB to 256 KiB to 1
            // MiB, and no further.
            b.bytes = std::min(b.bytes * 4, kMaxBytes);
            fill(b, i, dir);
            return held(b, i);
        }
    }
    // A walk that begins at a lone trace read lately: it takes the block
    // used longest ago.
    int dir = 0;
    for (long long r : recent)
        if ((dir = step(i, r)) != 0)
            break;
    // The lone trace goes into a ring of four, the oldest entry replaced; the caller reads it
    // alone.
    if (dir == 0) {
        recent[nextRecent] = i;
        nextRecent = (nextRecent + 1) % int(sizeof recent / sizeof recent[0]);
        return nullptr;
    }
    Block* b = &blocks[0];
    for (Block& c : blocks)
        if (c.used < b->used)
            b = &c;
    b->bytes = kFirstBytes;
    fill(*b, i, dir);
    return held(*b, i);
}

void TraceBlocks::fill(Block& b, long long i, int dir)
{
    b.last = i;
    b.used = clock;
    b.count = 0;
    // These are the traces that fit in b.bytes, at least two. With 16384 bytes and 1240-byte
    // traces at stride 1240: (16384-1240)/1240+1 = 13.
    const long long per = std::max(2LL, (b.bytes - traceSize) / stride + 1);
    long long first, n;
    if (dir > 0) {
        first = i;
        n = std::min(per, nt - i);
    } else {
        // A backward walk's block ends at trace i, clipped at trace 0.
        first = std::max(0LL, i - per + 1);
        n = i - first + 1;
    }
    const long long bytes = (n - 1) * stride + traceSize;
    if (bytes > b.cap) {
        b.buf.reset();
        b.cap = 0;
        b.buf.reset(new (std::nothrow) unsigned char[size_t(bytes)]);
        // On allocation failure count stays 0, so held() returns null and the caller reads the
        // trace alone.
        if (!b.buf)
            return;
        b.cap = bytes;
    }
    const long long got = fdio::preadAll(fd, b.buf.get(), bytes, base + first * stride);
    ++nFills;
    b.first = first;
    // Only traces read whole count. A short read of 2*stride+traceSize-1 bytes holds 2 traces.
    b.count = got >= traceSize ? std::min(n, (got - traceSize) / stride + 1) : 0;
}

void TraceBlocks::written(long long off, const void* src, long long n)
{
    if (n <= 0)
        return;
    // Copies the overlap of [off, off+n) with each block's span [lo, hi) into the block, so held
    // bytes match the file after the write.
    for (Block& b : blocks) {
        if (b.count <= 0)
            continue;
        const long long lo = base + b.first * stride;
        const long long hi = lo + (b.count - 1) * stride + traceSize;
        const long long from = std::max(off, lo), to = std::min(off + n, hi);
        if (from < to)
            std::memcpy(b.buf.get() + (from - lo), static_cast<const unsigned char*>(src) + (from - off),
                        size_t(to - from));
    }
}
