/*
 * Builds and evaluates the nodes of an expression tree. Parser::ParseRegion picks a node type for
 * a token range and calls its Parse with the range and the operator's position; Parse either
 * stores a leaf (a number, or the address of a variable) or hands sub-ranges back to ParseRegion
 * and keeps the children it returns. Variables are bound to addresses in the expression's value
 * list while parsing, being added with value 0 when absent, so evaluation reads and writes through
 * those pointers. Parse errors are thrown carrying the character span of the tokens at fault.
 */
#include "node.h"

#include <cerrno>
#include <cmath>

#include "except.h"
#include "func.h"
#include "funclist.h"
#include "parser.h"
#include "vallist.h"

namespace ExprEval {

namespace {

// Takes the exception by value so the span can be set on the copy that is thrown.
template <typename E>
[[noreturn]] void ThrowAt(E e, unsigned long start, unsigned long end)
{
    e.SetStart(start);
    e.SetEnd(end);
    throw e;
}

// The span runs from the first character of token first to the last character of token last.
template <typename E>
[[noreturn]] void ThrowSpan(E e, Parser& parser, unsigned long first, unsigned long last)
{
    ThrowAt(e, parser[first].GetStart(), parser[last].GetEnd());
}

// Splits first..last at the operator at pos, and each side needs at least one token. For a - b at
// tokens 4..6 with pos 5, lhs is 4..4 and rhs 6..6; pos at either end of the range throws across
// the whole range.
void ParseBinary(Parser& parser, unsigned long first, unsigned long last, unsigned long pos,
                 std::unique_ptr<Node>& lhs, std::unique_ptr<Node>& rhs)
{
    if (!(first < pos && pos < last))
        ThrowSpan(SyntaxException(), parser, first, last);
    lhs.reset(parser.ParseRegion(first, pos - 1));
    rhs.reset(parser.ParseRegion(pos + 1, last));
}

// The address of the variable that ident names, added to vlist with the
// value 0 when it has no such name yet.
double* VariableAddress(ValueList& vlist, const Token& ident)
{
    const std::string& name = ident.GetIdentifier();
    double* address = vlist.GetAddress(name);
    // A name the list lacks is added and looked up again; only if that second lookup fails does
    // the parse stop.
    if (!address) {
        vlist.Add(name, 0.0, false);
        address = vlist.GetAddress(name);
    }
    if (!address)
        ThrowAt(NotFoundException(name), ident.GetStart(), ident.GetEnd());
    return address;
}

} // namespace

// ---- Node ---------------------------------------------------------------

Node::Node(Expression* expression) : m_expr(expression)
{
    // Every node uses m_expr without checking it, so a null expression is refused here.
    if (!expression)
        throw NullPointerException("Node::Node");
}

Node::~Node() = default;

// ---- FunctionNode -------------------------------------------------------

FunctionNode::FunctionNode(Expression* expression)
    : Node(expression), m_factory(nullptr), m_argMin(0), m_argMax(0), m_refMin(0), m_refMax(0)
{
}

FunctionNode::~FunctionNode() = default;

void FunctionNode::SetArgumentCount(long minArgs, long maxArgs, long minRefs, long maxRefs)
{
    m_argMin = minArgs;
    m_argMax = maxArgs;
    m_refMin = minRefs;
    m_refMax = maxRefs;
}

std::string FunctionNode::GetName() const
{
    return m_factory ? m_factory->GetName() : std::string();
}

// ParseRegion calls this with first on the opening parenthesis and last on its matching close.
// Arguments end at each comma at depth 0 and at last: for f(a, &b) with ( at 1 and ) at 6, the
// comma at 3 closes a, parsed as a value node, and the ) at 6 closes & b, kept as a reference.
// Exactly two tokens, (), give a call with no arguments.
void FunctionNode::Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long)
{
    if (first >= last)
        throw SyntaxException();

    if (last - first > 1) {
        unsigned long depth = 0;
        unsigned long argStart = first + 1;
        for (unsigned long i = first + 1; i <= last; ++i) {
            const Token::TokenType type = parser[i].GetType();
            bool closes = false;
            if (i == last) {
                closes = true;
            } else if (type == Token::TypeOpenParenthesis) {
                ++depth;
            } else if (type == Token::TypeCloseParenthesis) {
                --depth;
            } else if (type == Token::TypeComma && depth == 0) {
                closes = true;
            }
            if (!closes)
                continue;

            // An empty argument, as in f(a,) or f(,a), is reported at the comma or parenthesis
            // that closes it.
            if (argStart == i)
                ThrowAt(SyntaxException(), parser[i].GetStart(), parser[i].GetEnd());

            // A reference must be exactly & followed by one identifier; it may not name a
            // constant, and an unknown name is added with value 0 before its address is stored.
            if (parser[argStart].GetType() == Token::TypeAmpersand) {
                if (i - argStart != 2 || parser[argStart + 1].GetType() != Token::TypeIdentifier)
                    ThrowAt(SyntaxException(), parser[argStart].GetStart(), parser[i].GetEnd());
                const Token& ident = parser[argStart + 1];
                const std::string& name = ident.GetIdentifier();
                ValueList* vlist = m_expr->GetValueList();
                if (!vlist)
                    ThrowAt(NoValueListException(), ident.GetStart(), ident.GetEnd());
                if (vlist->IsConstant(name))
                    ThrowAt(ConstantReferenceException(name), ident.GetStart(), ident.GetEnd());
                double* address = vlist->GetAddress(name);
                if (!address) {
                    vlist->Add(name, 0.0, false);
                    address = vlist->GetAddress(name);
                }
                if (!address)
                    ThrowAt(NotFoundException(name), ident.GetStart(), ident.GetEnd());
                m_refs.push_back(address);
            } else {
                std::unique_ptr<Node> arg(parser.ParseRegion(argStart, i - 1));
                m_nodes.push_back(std::move(arg));
            }
            argStart = i + 1;
        }
    }

    // Counts are checked only after every argument has parsed; a limit of -1 is skipped, and a
    // failure spans the whole parenthesised list.
    const long args = static_cast<long>(m_nodes.size());
    const long refs = static_cast<long>(m_refs.size());
    if ((m_argMin != -1 && args < m_argMin) || (m_argMax != -1 && args > m_argMax) ||
        (m_refMin != -1 && refs < m_refMin) || (m_refMax != -1 && refs > m_refMax))
        ThrowSpan(InvalidArgumentCountException(GetName()), parser, first, last);
}

// ---- MultiNode ----------------------------------------------------------

MultiNode::MultiNode(Expression* expression) : Node(expression) {}

MultiNode::~MultiNode() = default;

// Runs the statements in order and yields the last one's value; an assignment in one statement is
// seen by later ones through the shared variable addresses.
double MultiNode::DoEvaluate()
{
    double result = 0.0;
    for (auto& node : m_nodes)
        result = node->Evaluate();
    return result;
}

// Splits at semicolons at depth 0. For a=1; b=a*2; the statements are tokens 0..2 and 4..8, and
// the trailing semicolon leaves start past last, so nothing more is added; a leading or doubled
// semicolon throws at that semicolon.
void MultiNode::Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long)
{
    if (first >= last)
        throw SyntaxException();

    unsigned long depth = 0;
    unsigned long start = first;
    for (unsigned long i = first; i <= last; ++i) {
        const Token::TokenType type = parser[i].GetType();
        if (type == Token::TypeOpenParenthesis) {
            ++depth;
        } else if (type == Token::TypeCloseParenthesis) {
            --depth;
        } else if (type == Token::TypeSemicolon && depth == 0) {
            if (start == i)
                ThrowAt(SyntaxException(), parser[i].GetStart(), parser[i].GetEnd());
            std::unique_ptr<Node> statement(parser.ParseRegion(start, i - 1));
            m_nodes.push_back(std::move(statement));
            start = i + 1;
        }
    }
    if (start <= last) {
        std::unique_ptr<Node> statement(parser.ParseRegion(start, last));
        m_nodes.push_back(std::move(statement));
    }
}

// ---- AssignNode ---------------------------------------------------------

AssignNode::AssignNode(Expression* expression) : Node(expression), m_var(nullptr) {}

AssignNode::~AssignNode() = default;

// The right side is evaluated before the store and its value is the result, so a = b = 3 sets both
// to 3.
double AssignNode::DoEvaluate()
{
    const double v = m_rhs->Evaluate();
    *m_var = v;
    return v;
}

// The target must be the one identifier right before =, so (a) = 1 and a + b = 1 are refused
// across the whole range; a constant target throws across the name and the =.
void AssignNode::Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos)
{
    if (pos != first + 1 || pos >= last || parser[first].GetType() != Token::TypeIdentifier)
        ThrowSpan(SyntaxException(), parser, first, last);

    const Token& ident = parser[first];
    const std::string& name = ident.GetIdentifier();
    ValueList* vlist = m_expr->GetValueList();
    if (!vlist)
        ThrowAt(NoValueListException(), ident.GetStart(), ident.GetEnd());
    if (vlist->IsConstant(name))
        ThrowAt(ConstantAssignException(name), ident.GetStart(), parser[pos].GetEnd());
    m_var = VariableAddress(*vlist, ident);
    m_rhs.reset(parser.ParseRegion(pos + 1, last));
}

// ---- binary operators ---------------------------------------------------

AddNode::AddNode(Expression* expression) : Node(expression) {}
AddNode::~AddNode() = default;

// Left operand first, then right; subtraction and multiplication keep the same order.
double AddNode::DoEvaluate()
{
    const double l = m_lhs->Evaluate();
    return l + m_rhs->Evaluate();
}

void AddNode::Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos)
{
    ParseBinary(parser, first, last, pos, m_lhs, m_rhs);
}

SubtractNode::SubtractNode(Expression* expression) : Node(expression) {}
SubtractNode::~SubtractNode() = default;

double SubtractNode::DoEvaluate()
{
    const double l = m_lhs->Evaluate();
    return l - m_rhs->Evaluate();
}

void SubtractNode::Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos)
{
    ParseBinary(parser, first, last, pos, m_lhs, m_rhs);
}

MultiplyNode::MultiplyNode(Expression* expression) : Node(expression) {}
MultiplyNode::~MultiplyNode() = default;

double MultiplyNode::DoEvaluate()
{
    const double l = m_lhs->Evaluate();
    return l * m_rhs->Evaluate();
}

void MultiplyNode::Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos)
{
    ParseBinary(parser, first, last, pos, m_lhs, m_rhs);
}

DivideNode::DivideNode(Expression* expression) : Node(expression) {}
DivideNode::~DivideNode() = default;

double DivideNode::DoEvaluate()
{
    // The divisor first: a zero divisor stops before the dividend runs.
    const double r = m_rhs->Evaluate();
    if (r == 0.0)
        throw DivideByZeroException();
    const double l = m_lhs->Evaluate();
    return l / r;
}

void DivideNode::Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos)
{
    ParseBinary(parser, first, last, pos, m_lhs, m_rhs);
}

ExponentNode::ExponentNode(Expression* expression) : Node(expression) {}
ExponentNode::~ExponentNode() = default;

// errno is cleared, then each operand runs, right first; MathCall keeps any errno the operands
// left and adds the one from pow unless it marks an underflow, so an error reported through errno
// by either operand or by pow, such as a domain error for a negative base with a fractional
// exponent, throws here.
double ExponentNode::DoEvaluate()
{
    errno = 0;
    const double r = m_rhs->Evaluate();
    const double l = m_lhs->Evaluate();
    const double result = MathCall(::pow, l, r);
    if (errno != 0)
        throw MathException("^");
    return result;
}

void ExponentNode::Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos)
{
    ParseBinary(parser, first, last, pos, m_lhs, m_rhs);
}

// ---- NegateNode ---------------------------------------------------------

NegateNode::NegateNode(Expression* expression) : Node(expression) {}
NegateNode::~NegateNode() = default;

double NegateNode::DoEvaluate()
{
    return -m_rhs->Evaluate();
}

// The sign must be the first token with an operand after it; a run such as --a nests one
// NegateNode per sign through ParseRegion.
void NegateNode::Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long pos)
{
    if (pos != first || pos >= last)
        ThrowSpan(SyntaxException(), parser, first, last);
    m_rhs.reset(parser.ParseRegion(first + 1, last));
}

// ---- VariableNode -------------------------------------------------------

VariableNode::VariableNode(Expression* expression) : Node(expression), m_var(nullptr) {}
VariableNode::~VariableNode() = default;

// Reads the variable at evaluation time, so a value changed after parsing is seen.
double VariableNode::DoEvaluate()
{
    return *m_var;
}

void VariableNode::Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long)
{
    if (first != last)
        ThrowSpan(SyntaxException(), parser, first, last);
    const Token& ident = parser[first];
    ValueList* vlist = m_expr->GetValueList();
    if (!vlist)
        ThrowAt(NoValueListException(), ident.GetStart(), ident.GetEnd());
    m_var = VariableAddress(*vlist, ident);
}

// ---- ValueNode ----------------------------------------------------------

ValueNode::ValueNode(Expression* expression) : Node(expression), m_val(0.0) {}
ValueNode::~ValueNode() = default;

double ValueNode::DoEvaluate()
{
    return m_val;
}

void ValueNode::Parse(Parser& parser, unsigned long first, unsigned long last, unsigned long)
{
    if (first != last)
        ThrowSpan(SyntaxException(), parser, first, last);
    m_val = parser[first].GetValue();
}

} // namespace ExprEval
