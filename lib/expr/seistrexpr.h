// An expression over the header of the current trace: the built-in functions,
// the constants "E" and "PI", the header reader H(position, format), the
// trace number "N" (from 1) and the trace count "L". It never throws an
// engine error: a text that does not parse or an evaluation that fails leaves
// the object in error, and a value in error is 0.
#ifndef VEMLOR_EXPR_SEISTREXPR_H
#define VEMLOR_EXPR_SEISTREXPR_H

#include <QString>

#include "except.h"
#include "expr.h"
#include "funclist.h"
#include "node.h"
#include "vallist.h"

class SeisTrExpr;

// H(position, format): one value of the bound trace header.
class TrcHdrNode : public ExprEval::FunctionNode {
public:
    TrcHdrNode(ExprEval::Expression* expression, const SeisTrExpr* owner);
    ~TrcHdrNode() override;
    double DoEvaluate() override;

private:
    const SeisTrExpr* m_owner;
};

class TrcHdrFactory : public ExprEval::FunctionFactory {
public:
    explicit TrcHdrFactory(const SeisTrExpr* owner);
    ~TrcHdrFactory() override;
    std::string GetName() const override;
    ExprEval::FunctionNode* DoCreate(ExprEval::Expression* expression) override;

private:
    const SeisTrExpr* m_owner;
};

class SeisTrExpr : public ExprEval::Expression {
public:
    // Parses text at once; Error() then tells whether it parsed.
    SeisTrExpr(QString text = QString());
    // A fresh object with other's text: its own variables, no header bound.
    SeisTrExpr(const SeisTrExpr& other);
    // Takes other's text and parses it; keeps this object's variables,
    // header binding, "N", "L" and oldValue.
    SeisTrExpr& operator=(const SeisTrExpr& other);
    ~SeisTrExpr() override;

    // Replaces the text and parses it; variables keep their values.
    void setExprString(QString text);
    QString ExprString() const { return text; }

    // Parses the stored text; clears the error on success.
    void Parse();
    // True for an empty text, a text that did not parse, or after a failed
    // evaluation (until the next parse).
    bool Error() const { return text.isEmpty() || errorFlag; }
    // The value on the bound header, or 0.0 when in error.
    double Evaluate();

    // Binds header bytes (not copied; they must stay valid until the
    // evaluation that follows), their length and byte order (1 big-endian,
    // 0 little-endian), the trace number n from 1 and the trace count l.
    void setHdr(const unsigned char* hdr, int hdrLen, int swap, long long n, long long l);

    // The value a header field had before a rewrite replaced it.
    double oldValue;

private:
    friend class TrcHdrNode;

    void Init();

    const unsigned char* hdr;
    int hdrLen;
    int swap;
    double valL;
    double valN;
    ExprEval::ValueList vlist;
    ExprEval::FunctionList flist;
    QString text;
    bool errorFlag;
};

#endif
