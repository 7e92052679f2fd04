// One parsed expression: its tree, and the value and function lists it works
// on (those belong to the caller; the expression only points to them).
#ifndef VEMLOR_EXPR_EXPR_H
#define VEMLOR_EXPR_EXPR_H

#include <string>

namespace ExprEval {

class ValueList;
class FunctionList;
class Node;

class Expression {
public:
    Expression();
    virtual ~Expression();

    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

    void SetValueList(ValueList* vlist) { m_vlist = vlist; }
    ValueList* GetValueList() const { return m_vlist; }
    void SetFunctionList(FunctionList* flist) { m_flist = flist; }
    FunctionList* GetFunctionList() const { return m_flist; }

    // Replaces the tree by that of text; a failed parse leaves no tree.
    void Parse(const std::string& text);
    double Evaluate();
    void Clear();

    // Counts one evaluation step; every abortResetCount steps (or when forced)
    // asks DoTestAbort and throws AbortException when it says so.
    void TestAbort(bool force = false)
    {
        if (!force && m_abortCount > 0) {
            --m_abortCount;
            return;
        }
        AskAbort(force);
    }
    void SetTestAbortCount(unsigned long count);

    virtual bool DoTestAbort();

private:
    void AskAbort(bool force);

    ValueList* m_vlist;
    FunctionList* m_flist;
    Node* m_root;
    unsigned long m_abortCount;
    unsigned long m_abortResetCount;
};

} // namespace ExprEval

#endif
