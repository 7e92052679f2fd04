/*
 * Owns the parsed tree and runs the abort check. Parse rebuilds the tree through a Parser, and
 * Evaluate walks it. The inline TestAbort counts steps down and then calls AskAbort, which rearms
 * the count and asks the overridable DoTestAbort.
 */
#include "expr.h"

#include "except.h"
#include "node.h"
#include "parser.h"

namespace ExprEval {

Expression::Expression()
    : m_vlist(nullptr), m_flist(nullptr), m_root(nullptr), m_abortCount(200000), m_abortResetCount(200000)
{
}

Expression::~Expression()
{
    delete m_root;
}

void Expression::Parse(const std::string& text)
{
    Clear();
    Parser parser(this);
    m_root = parser.Parse(text);
}

double Expression::Evaluate()
{
    if (!m_root)
        throw EmptyExpressionException();
    return m_root->Evaluate();
}

void Expression::Clear()
{
    delete m_root;
    m_root = nullptr;
}

void Expression::AskAbort(bool force)
{
    if (!force)
        m_abortCount = m_abortResetCount;
    if (DoTestAbort())
        throw AbortException();
}

void Expression::SetTestAbortCount(unsigned long count)
{
    m_abortResetCount = count;
    // Lowering the limit also cuts a running count, so the next check comes within the new limit
    // rather than after the old remainder.
    if (m_abortCount > count)
        m_abortCount = count;
}

bool Expression::DoTestAbort()
{
    return false;
}

} // namespace ExprEval
