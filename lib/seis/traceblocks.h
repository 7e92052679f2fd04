// Read-ahead of the traces of one open file (TraceBlocks).
#ifndef VEMLOR_TRACEBLOCKS_H
#define VEMLOR_TRACEBLOCKS_H

#include <memory>

// A few blocks of consecutive stored traces of one file. A trace that is not
// held and continues a walk (a trace a few places after or before one read
// just now, forwards or backwards) is read with its neighbours in the walk's
// direction in one positioned read, so that the traces and headers that
// follow come without a system call. A trace read out of the blue (a
// bisection) reads no block: the caller reads it alone, as without blocks.
// A walk's blocks grow from 16 KiB to 1 MiB as it goes on, never past the
// last trace; there are two blocks, so a worker's walk and the display's keep
// theirs. A block holds only traces it read whole: a trace the file no
// longer holds in full is read by the caller, as without blocks.
//
// Not locked: the file holds its transfer lock around every call, so that a
// block is never seen half filled, and writes through the file pass their
// bytes to written() under the same lock, so that no read returns bytes
// older than a write. Writes made to the file by other programs show up
// once the block holding them is replaced.
class TraceBlocks {
public:
    TraceBlocks();
    ~TraceBlocks();
    TraceBlocks(const TraceBlocks&) = delete;
    TraceBlocks& operator=(const TraceBlocks&) = delete;

    // The layout of the file just opened: trace i is traceSize bytes at
    // base + i x stride, for i below nt. Forgets every block (the memory is
    // kept). A layout with room for fewer than two traces a block reads none.
    void setLayout(int fd, long long base, long long stride, int traceSize, long long nt);
    // Forgets everything and frees the memory: no file, no blocks.
    void clear();
    // Off: every trace is left to the caller and the memory is freed.
    void setEnabled(bool on);
    bool enabled() const { return on; }

    // The traceSize stored bytes of trace i when a block holds them (after
    // reading a block when i continues a walk); null when the caller must
    // read the trace itself. Valid until the next call.
    const unsigned char* trace(long long i);
    // Bytes [off, off + n) of the file were just written from src.
    void written(long long off, const void* src, long long n);

    // Blocks read since the layout was set, and the bytes held now (for
    // tests and benchmarks).
    long long fills() const { return nFills; }
    long long heldBytes() const;

    static constexpr int kBlocks = 2;
    static constexpr long long kMaxBytes = 1 << 20;
    static constexpr long long kFirstBytes = 16 << 10;
    static constexpr int kGap = 4;  // the widest step that still continues a walk

private:
    struct Block {
        std::unique_ptr<unsigned char[]> buf;
        long long cap = 0;
        long long first = 0;   // first trace held
        long long count = 0;   // traces held whole
        long long last = -1;   // last trace asked for in this walk
        long long bytes = 0;   // size of the walk's next block
        unsigned long long used = 0;
    };
    void forget();
    // The bytes of trace i in b, or null when b does not hold it whole.
    const unsigned char* held(const Block& b, long long i) const;
    // Reads the block of b's walk that holds trace i, in direction dir.
    void fill(Block& b, long long i, int dir);

    Block blocks[kBlocks];
    long long recent[kBlocks * 2];  // lone traces read lately, -1 none
    int nextRecent = 0;
    unsigned long long clock = 0;
    long long nFills = 0;
    int fd = -1;
    long long base = 0;
    long long stride = 0;
    long long traceSize = 0;
    long long nt = 0;
    bool on = true;
    bool usable = false;  // the layout leaves room for two traces a block
};

#endif
