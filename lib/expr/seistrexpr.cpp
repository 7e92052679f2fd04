/*
 * SeisTrExpr wraps the ExprEval engine for trace headers. Init fills the value list (E, PI, plus L
 * and N bound to members) and the function list (defaults plus the H factory), then parses. setHdr
 * refreshes the header and the N and L values between evaluations without reparsing. Engine
 * exceptions are caught in Parse and Evaluate and turned into errorFlag.
 */
#include "seistrexpr.h"

#include <cmath>
#include <cstdint>

#include <QByteArray>

#include "util2.h"

namespace {

// Truncation toward zero to an int; false for NaN and values outside int.
bool ToInt(double v, int* out)
{
    // NaN fails both comparisons. The bounds are open so that truncation stays in range:
    // -2147483648.7 becomes -2147483648, while -2147483649.0 is refused.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return false;
    *out = static_cast<int>(v);
    return true;
}

} // namespace

TrcHdrNode::TrcHdrNode(ExprEval::Expression* expression, const SeisTrExpr* owner)
    : ExprEval::FunctionNode(expression), m_owner(owner)
{
}

TrcHdrNode::~TrcHdrNode() = default;

double TrcHdrNode::DoEvaluate()
{
    // With no header bound, this throws; SeisTrExpr::Evaluate catches it and sets the error.
    if (!m_owner || !m_owner->hdr)
        throw ExprEval::NullPointerException("H");
    const double position = m_nodes[0]->Evaluate();
    const double format = m_nodes[1]->Evaluate();
    int p = 0;
    int f = 0;
    if (!ToInt(position, &p) || !ToInt(format, &f))
        throw ExprEval::MathException("H");
    // The last decimal digit of the format is used as the field's byte count for the bounds check.
    // For example, p = 5 and f = 14 give size 4, so bytes 5..8 need hdrLen >= 8 (positions count
    // from 1).
    const long long size = f % 10;
    if (p < 1 || static_cast<long long>(p) + size - 1 > m_owner->hdrLen)
        throw ExprEval::MathException("H");
    return iFmt(f, m_owner->hdr, p, m_owner->swap);
}

TrcHdrFactory::TrcHdrFactory(const SeisTrExpr* owner) : m_owner(owner) {}

TrcHdrFactory::~TrcHdrFactory() = default;

std::string TrcHdrFactory::GetName() const
{
    return "H";
}

ExprEval::FunctionNode* TrcHdrFactory::DoCreate(ExprEval::Expression* expression)
{
    TrcHdrNode* node = new TrcHdrNode(expression, m_owner);
    node->SetArgumentCount(2, 2, 0, 0);
    return node;
}

SeisTrExpr::SeisTrExpr(QString text_)
    : oldValue(0.0), hdr(nullptr), hdrLen(0), swap(0), valL(0.0), valN(0.0), text(text_), errorFlag(true)
{
    Init();
}

// Init builds fresh lists rather than copying other's, so this object's H factory points at this
// object and not at other.
SeisTrExpr::SeisTrExpr(const SeisTrExpr& other)
    : ExprEval::Expression(),
      oldValue(0.0),
      hdr(nullptr),
      hdrLen(0),
      swap(0),
      valL(0.0),
      valN(0.0),
      text(other.text),
      errorFlag(true)
{
    Init();
}

SeisTrExpr& SeisTrExpr::operator=(const SeisTrExpr& other)
{
    if (this != &other) {
        text = other.text;
        Parse();
    }
    return *this;
}

SeisTrExpr::~SeisTrExpr()
{
    // The tree points into both lists: drop it first.
    Clear();
}

void SeisTrExpr::Init()
{
    vlist.AddDefaultValues();
    // L and N are bound to member storage, so setHdr changes what a parsed tree reads without a
    // new parse.
    vlist.AddAddress("L", &valL, 0.0, false);
    vlist.AddAddress("N", &valN, 0.0, false);
    flist.AddDefaultFunctions();
    flist.Add(new TrcHdrFactory(this));
    SetValueList(&vlist);
    SetFunctionList(&flist);
    Parse();
}

void SeisTrExpr::setExprString(QString text_)
{
    text = text_;
    Parse();
}

void SeisTrExpr::Parse()
{
    if (text.isEmpty()) {
        errorFlag = true;
        return;
    }
    // std::string from constData stops at the first NUL byte of the encoded text.
    const QByteArray bytes = text.toLocal8Bit();
    try {
        ExprEval::Expression::Parse(std::string(bytes.constData()));
        errorFlag = false;
    } catch (const ExprEval::Exception&) {
        errorFlag = true;
    }
}

double SeisTrExpr::Evaluate()
{
    // Once an evaluation fails, every later call returns 0.0 until Parse succeeds again.
    if (errorFlag)
        return 0.0;
    try {
        return ExprEval::Expression::Evaluate();
    } catch (const ExprEval::Exception&) {
        errorFlag = true;
        return 0.0;
    }
}

void SeisTrExpr::setHdr(const unsigned char* hdr_, int hdrLen_, int swap_, long long n, long long l)
{
    hdr = hdr_;
    hdrLen = hdrLen_;
    swap = swap_;
    valN = static_cast<double>(n);
    valL = static_cast<double>(l);
}
