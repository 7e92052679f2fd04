// Nodes of an expression tree. Each node owns its operands.
#ifndef VEMLOR_EXPR_NODE_H
#define VEMLOR_EXPR_NODE_H

#include <memory>
#include <string>
#include <vector>

#include "expr.h"

namespace ExprEval {

class Parser;
class FunctionFactory;

// Copying is disabled; derived nodes own their children through unique_ptr.
class Node {
public:
    explicit Node(Expression* expression);
    virtual ~Node();

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // A node's own computation; the nodes in node.cpp reach their children through Evaluate
    // instead.
    virtual double DoEvaluate() = 0;
    // Builds the node from tokens first..last; pos is its operator token (or 0).
    virtual void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) = 0;

    // Calls m_expr->TestAbort(false) before each DoEvaluate; since children are evaluated through
    // here, that call is made for every node visited.
    double Evaluate()
    {
        m_expr->TestAbort(false);
        return DoEvaluate();
    }

protected:
    // Never null, as the constructor throws otherwise; nodes reach the value list and the abort
    // test through it.
    Expression* m_expr;
};

// A call of a function; the concrete functions derive from it.
class FunctionNode : public Node {
public:
    explicit FunctionNode(Expression* expression);
    ~FunctionNode() override;

    // Limits on value arguments and references; -1 leaves one unchecked.
    void SetArgumentCount(long minArgs, long maxArgs, long minRefs, long maxRefs);
    std::string GetName() const;

    void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) override;

protected:
    // Lets FunctionFactory::Create set m_factory on the node DoCreate returned.
    friend class FunctionFactory;

    // Not owned; null until the factory's Create sets it, and GetName then returns an empty
    // string.
    FunctionFactory* m_factory;
    // The four limits start at 0, so a node whose factory never calls SetArgumentCount accepts
    // only a call without arguments.
    long m_argMin;
    long m_argMax;
    long m_refMin;
    long m_refMax;
    // Value arguments and reference addresses are kept apart, each in the order written; their
    // interleaving is lost, so f(&x, 1) and f(1, &x) parse alike.
    std::vector<std::unique_ptr<Node>> m_nodes;
    // Addresses inside the value list, not owned by the node.
    std::vector<double*> m_refs;
};

class MultiNode : public Node {
public:
    explicit MultiNode(Expression* expression);
    ~MultiNode() override;
    double DoEvaluate() override;
    void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) override;

private:
    // The statements between depth-0 semicolons, in source order.
    std::vector<std::unique_ptr<Node>> m_nodes;
};

class AssignNode : public Node {
public:
    explicit AssignNode(Expression* expression);
    ~AssignNode() override;
    double DoEvaluate() override;
    void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) override;

private:
    // Address of the target in the value list, set by Parse; not owned.
    double* m_var;
    std::unique_ptr<Node> m_rhs;
};

class AddNode : public Node {
public:
    explicit AddNode(Expression* expression);
    ~AddNode() override;
    double DoEvaluate() override;
    void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) override;

private:
    // Both operands are set by ParseBinary; DoEvaluate dereferences them without a check.
    std::unique_ptr<Node> m_lhs;
    std::unique_ptr<Node> m_rhs;
};

class SubtractNode : public Node {
public:
    explicit SubtractNode(Expression* expression);
    ~SubtractNode() override;
    double DoEvaluate() override;
    void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) override;

private:
    std::unique_ptr<Node> m_lhs;
    std::unique_ptr<Node> m_rhs;
};

class MultiplyNode : public Node {
public:
    explicit MultiplyNode(Expression* expression);
    ~MultiplyNode() override;
    double DoEvaluate() override;
    void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) override;

private:
    std::unique_ptr<Node> m_lhs;
    std::unique_ptr<Node> m_rhs;
};

class DivideNode : public Node {
public:
    explicit DivideNode(Expression* expression);
    ~DivideNode() override;
    double DoEvaluate() override;
    void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) override;

private:
    std::unique_ptr<Node> m_lhs;
    std::unique_ptr<Node> m_rhs;
};

class NegateNode : public Node {
public:
    explicit NegateNode(Expression* expression);
    ~NegateNode() override;
    double DoEvaluate() override;
    void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) override;

private:
    std::unique_ptr<Node> m_rhs;
};

class ExponentNode : public Node {
public:
    explicit ExponentNode(Expression* expression);
    ~ExponentNode() override;
    double DoEvaluate() override;
    void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) override;

private:
    std::unique_ptr<Node> m_lhs;
    std::unique_ptr<Node> m_rhs;
};

class VariableNode : public Node {
public:
    explicit VariableNode(Expression* expression);
    ~VariableNode() override;
    double DoEvaluate() override;
    void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) override;

private:
    // Set by Parse to the variable's address and read on every evaluation.
    double* m_var;
};

class ValueNode : public Node {
public:
    explicit ValueNode(Expression* expression);
    ~ValueNode() override;
    double DoEvaluate() override;
    void Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos) override;

private:
    // The token's number, fixed at parse time.
    double m_val;
};

} // namespace ExprEval

#endif
