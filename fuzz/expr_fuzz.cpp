// Arbitrary bytes as expression text: raw through the parser and evaluator,
// and as a trace-header expression over a 240-byte header.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QString>

#include "except.h"
#include "expr.h"
#include "funclist.h"
#include "seistrexpr.h"
#include "vallist.h"

namespace {

// With the default values and functions loaded the text either parses or throws; a thrown position
// must come as a pair, in order and inside the text, or the run aborts.
void RawText(const std::string& text)
{
    ExprEval::ValueList vlist;
    ExprEval::FunctionList flist;
    vlist.AddDefaultValues();
    flist.AddDefaultFunctions();
    ExprEval::Expression expr;
    expr.SetValueList(&vlist);
    expr.SetFunctionList(&flist);
    try {
        expr.Parse(text);
    } catch (const ExprEval::Exception& e) {
        // Positions, when given, lie inside the text.
        const unsigned long none = static_cast<unsigned long>(-1);
        if ((e.GetStart() == none) != (e.GetEnd() == none))
            std::abort();
        if (e.GetStart() != none && (e.GetStart() > e.GetEnd() || e.GetEnd() >= text.size()))
            std::abort();
        return;
    }
    // A parsed expression is evaluated twice on one object; evaluation may fail, but a position it
    // reports must end inside the text.
    for (int i = 0; i < 2; ++i) {
        try {
            expr.Evaluate();
        } catch (const ExprEval::Exception& e) {
            if (e.GetStart() != static_cast<unsigned long>(-1) && e.GetEnd() >= text.size())
                std::abort();
        }
    }
}

// The header bytes are i × 37 + 11 wrapped to a byte, so every field reads a varied value; an
// evaluation that reports an error must return 0.
void HeaderText(const QString& text, int swap)
{
    unsigned char hdr[240];
    for (int i = 0; i < 240; ++i)
        hdr[i] = static_cast<unsigned char>(i * 37 + 11);
    SeisTrExpr e(text);
    for (int n = 1; n <= 3; ++n) {
        e.setHdr(hdr, 240, swap, n, 3);
        const double v = e.Evaluate();
        if (e.Error() && v != 0.0)
            std::abort();
    }
    // Copying and assigning over an object that already holds H(1,1) must keep the expression text
    // and still evaluate.
    SeisTrExpr copy(e);
    if (copy.ExprString() != e.ExprString())
        std::abort();
    copy.setHdr(hdr, 240, swap, 1, 1);
    copy.Evaluate();
    SeisTrExpr other("H(1,1)");
    other = copy;
    other.Evaluate();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    RawText(text);
    // The lowest bit of the first byte picks the byte-order flag, 1 for empty input.
    HeaderText(QString::fromUtf8(text.data(), static_cast<int>(text.size())), size ? data[0] & 1 : 1);
    return 0;
}
