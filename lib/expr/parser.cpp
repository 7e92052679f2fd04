/*
 * Turns expression text into tokens and the tokens into a tree of nodes. Parse tokenizes the whole
 * text, then ParseRegion scans a token range at parenthesis depth 0, picks the loosest construct
 * present, creates that node and hands it the range and operator position; the node's Parse calls
 * ParseRegion again on its sub-ranges. m_depth counts the ParseRegion calls currently active and
 * is bounded by MaxDepth. Token start and end are inclusive character offsets, used for error
 * spans.
 */
#include "parser.h"

#include <cmath>
#include <memory>

#include "except.h"
#include "expr.h"
#include "funclist.h"
#include "node.h"

namespace ExprEval {

namespace {

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// ASCII letters and underscore only; any byte that is neither letter, digit nor listed symbol
// stops tokenizing with an UnknownTokenException at its offset.
bool IsLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

template <typename E>
[[noreturn]] void ThrowAt(E e, unsigned long start, unsigned long end)
{
    e.SetStart(start);
    e.SetEnd(end);
    throw e;
}

// Keeps the nesting count of the parser in step with the recursion.
class DepthGuard {
public:
    // The destructor lowers the count again whether ParseRegion returns or throws.
    explicit DepthGuard(unsigned long& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    unsigned long& m_depth;
};

} // namespace

// start and end are inclusive: a one-character token has start equal to end.
Token::Token(TokenType type, unsigned long start, unsigned long end)
    : m_type(type), m_value(0.0), m_start(start), m_end(end)
{
}

Token::Token(double value, unsigned long start, unsigned long end)
    : m_type(TypeValue), m_value(value), m_start(start), m_end(end)
{
}

Token::Token(const std::string& identifier, unsigned long start, unsigned long end)
    : m_type(TypeIdentifier), m_ident(identifier), m_value(0.0), m_start(start), m_end(end)
{
}

Parser::Parser(Expression* expression) : m_expr(expression), m_depth(0)
{
    if (!expression)
        throw NullPointerException("Parser::Parser");
}

Parser::~Parser() = default;

// The returned tree belongs to the caller, as every ParseRegion path releases its node.
Node* Parser::Parse(const std::string& text)
{
    BuildTokens(text);
    if (m_tokens.empty())
        throw EmptyExpressionException();
    m_depth = 0;
    return ParseRegion(0, m_tokens.size() - 1);
}

void Parser::BuildTokens(const std::string& text)
{
    m_tokens.clear();
    // Text holding only blanks or a comment still passes this check, yields no tokens and is
    // refused by Parse.
    if (text.empty())
        throw EmptyExpressionException();

    const unsigned long len = text.size();
    auto at = [&text](unsigned long i) { return static_cast<unsigned char>(text[i]); };
    bool comment = false;
    unsigned long i = 0;
    while (i < len) {
        const unsigned char c = at(i);
        // A line break ends a # comment, which otherwise swallows every character.
        if (c == '\n' || c == '\r') {
            comment = false;
            ++i;
            continue;
        }
        if (comment) {
            ++i;
            continue;
        }
        Token::TokenType single = Token::TypeUnknown;
        switch (c) {
        case '#': comment = true; ++i; continue;
        case ' ':
        case '\t': ++i; continue;
        case '(': single = Token::TypeOpenParenthesis; break;
        case ')': single = Token::TypeCloseParenthesis; break;
        case '=': single = Token::TypeEqual; break;
        case '+': single = Token::TypePlus; break;
        case '-': single = Token::TypeHyphen; break;
        case '*': single = Token::TypeAsterisk; break;
        case '/': single = Token::TypeForwardSlash; break;
        case '^': single = Token::TypeHat; break;
        case '&': single = Token::TypeAmpersand; break;
        case ',': single = Token::TypeComma; break;
        case ';': single = Token::TypeSemicolon; break;
        default: break;
        }
        if (single != Token::TypeUnknown) {
            m_tokens.emplace_back(single, i, i);
            ++i;
            continue;
        }

        if (IsDigit(c) || c == '.') {
            // All digits form one integer in extended precision, scaled once
            // by the power of ten of the fraction, rounded to double at the end.
            const unsigned long start = i;
            long double mant = 0.0L;
            unsigned long fracDigits = 0;
            bool dot = false;
            while (i < len && IsDigit(at(i))) {
                mant = mant * 10.0L + static_cast<long double>(at(i) - '0');
                ++i;
            }
            if (i < len && at(i) == '.') {
                dot = true;
                ++i;
                while (i < len && IsDigit(at(i))) {
                    mant = mant * 10.0L + static_cast<long double>(at(i) - '0');
                    ++fracDigits;
                    ++i;
                }
            }
            // For 12.5 the digits give 125 with one fraction digit, so 125 / 10 = 12.5. A lone .
            // reads as 0, there is no exponent form (1e3 becomes 1 followed by the identifier e3),
            // and 1.2.3 becomes 1.2 then .3.
            if (dot)
                mant /= std::pow(10.0L, static_cast<long double>(fracDigits));
            m_tokens.emplace_back(static_cast<double>(mant), start, i - 1);
            continue;
        }

        if (IsLetter(c)) {
            const unsigned long start = i;
            ++i;
            while (i < len) {
                const unsigned char d = at(i);
                if (IsLetter(d) || IsDigit(d)) {
                    ++i;
                } else if (d == '.' && i + 1 < len && IsLetter(at(i + 1))) {
                    // A dot stays inside a name only when a letter follows it: a.b is one
                    // identifier, while a.1 is a followed by the number .1.
                    i += 2;
                } else {
                    break;
                }
            }
            m_tokens.emplace_back(text.substr(start, i - start), start, i - 1);
            continue;
        }

        ThrowAt(UnknownTokenException(), i, i);
    }
}

Node* Parser::ParseRegion(unsigned long first, unsigned long last)
{
    // An empty range has no tokens to give a span, so it throws without one.
    if (first > last)
        throw SyntaxException();

    // Counted before the check so the guard undoes it on this throw too.
    DepthGuard guard(m_depth);
    if (m_depth > MaxDepth)
        ThrowAt(SyntaxException(), m_tokens[first].GetStart(), m_tokens[last].GetEnd());

    const unsigned long none = static_cast<unsigned long>(-1);
    unsigned long depth = 0;
    unsigned long openParen = none;
    unsigned long closeParen = none;
    unsigned long assign = none;
    unsigned long unarySign = none;
    unsigned long binarySign = none;
    unsigned long mulDiv = none;
    unsigned long power = none;
    bool multi = false;
    // Operators of each chain at depth 0, and the run of signs the region
    // starts with: each of them is one more level of recursion below this one.
    unsigned long binarySigns = 0;
    unsigned long mulDivs = 0;
    unsigned long powers = 0;
    unsigned long leadingSigns = 0;
    while (first + leadingSigns <= last && (m_tokens[first + leadingSigns].GetType() == Token::TypePlus ||
                                            m_tokens[first + leadingSigns].GetType() == Token::TypeHyphen))
        ++leadingSigns;

    for (unsigned long i = first; i <= last; ++i) {
        const Token& t = m_tokens[i];
        switch (t.GetType()) {
        // openParen is the first depth-0 (, and closeParen the first ) that brings depth back to
        // 0, which is the one matching openParen.
        case Token::TypeOpenParenthesis:
            if (depth == 0 && openParen == none)
                openParen = i;
            ++depth;
            break;
        case Token::TypeCloseParenthesis:
            if (depth == 0)
                ThrowAt(UnmatchedParenthesisException(), t.GetStart(), t.GetEnd());
            --depth;
            if (depth == 0 && closeParen == none)
                closeParen = i;
            break;
        case Token::TypeEqual:
            // Only the first = is kept, so assignment groups to the right: a = b = 3 assigns the
            // value of b = 3 to a.
            if (depth == 0 && assign == none)
                assign = i;
            break;
        case Token::TypePlus:
        case Token::TypeHyphen:
            if (depth == 0) {
                // A sign is unary at the start of the range or right after a token whose type lies
                // between TypeEqual and TypeHat in the token enumeration; otherwise it is binary.
                bool unary = (i == first);
                if (!unary) {
                    const Token::TokenType prev = m_tokens[i - 1].GetType();
                    unary = prev >= Token::TypeEqual && prev <= Token::TypeHat;
                }
                if (unary) {
                    if (unarySign == none)
                        unarySign = i;
                } else {
                    // The last binary sign is kept, so a - b - c splits into (a - b) and c; * and
                    // / and ^ likewise keep their last one, making 2^3^2 equal (2^3)^2 = 64.
                    binarySign = i;
                    ++binarySigns;
                }
            }
            break;
        case Token::TypeAsterisk:
        case Token::TypeForwardSlash:
            if (depth == 0) {
                mulDiv = i;
                ++mulDivs;
            }
            break;
        case Token::TypeHat:
            if (depth == 0) {
                power = i;
                ++powers;
            }
            break;
        case Token::TypeSemicolon:
            if (depth == 0)
                multi = true;
            break;
        default:
            break;
        }
    }
    // An open parenthesis left unclosed is reported at the last token.
    if (depth != 0)
        ThrowAt(UnmatchedParenthesisException(), m_tokens[last].GetStart(), m_tokens[last].GetEnd());

    // A chain recurses into its left operand (a sign run into its operand)
    // before anything else is parsed, so a chain too long for the bound is
    // refused now rather than after rescanning the text once per level.
    unsigned long chain = 0;
    // For a + b + c + d the chain is 3, one AddNode level per sign down the left side.
    if (!multi && assign == none) {
        if (binarySign != none)
            chain = binarySigns;
        else if (mulDiv != none)
            chain = mulDivs;
        else if (unarySign == first)
            chain = leadingSigns;
        else if (power != none)
            chain = powers;
    }
    if (m_depth + chain > MaxDepth)
        ThrowAt(SyntaxException(), m_tokens[first].GetStart(), m_tokens[last].GetEnd());

    std::unique_ptr<Node> node;
    unsigned long pos = 0;
    // Precedence runs loosest first: statements, assignment, binary + and -, * and /, a leading
    // sign, then ^. A leading sign outranks ^, so -2^2 is -(2^2) = -4.
    if (multi) {
        node = std::make_unique<MultiNode>(m_expr);
    } else if (assign != none) {
        node = std::make_unique<AssignNode>(m_expr);
        pos = assign;
    } else if (binarySign != none) {
        if (m_tokens[binarySign].GetType() == Token::TypePlus)
            node = std::make_unique<AddNode>(m_expr);
        else
            node = std::make_unique<SubtractNode>(m_expr);
        pos = binarySign;
    } else if (mulDiv != none) {
        if (m_tokens[mulDiv].GetType() == Token::TypeAsterisk)
            node = std::make_unique<MultiplyNode>(m_expr);
        else
            node = std::make_unique<DivideNode>(m_expr);
        pos = mulDiv;
    } else if (unarySign == first) {
        if (m_tokens[first].GetType() == Token::TypePlus)
            return ParseRegion(first + 1, last);
        node = std::make_unique<NegateNode>(m_expr);
        pos = first;
    } else if (power != none) {
        node = std::make_unique<ExponentNode>(m_expr);
        pos = power;
    } else if (openParen == first) {
        // (x) strips the outer pair; () fails the length test, and (a)(b) fails because closeParen
        // is not last.
        if (closeParen == last && last - first >= 2)
            return ParseRegion(first + 1, last - 1);
        ThrowAt(SyntaxException(), m_tokens[openParen].GetStart(), m_tokens[closeParen].GetEnd());
    } else if (openParen != none && openParen == first + 1) {
        // A name directly before ( whose matching ) ends the range is a call; the function node
        // parses from the ( onward.
        if (closeParen != last)
            ThrowAt(SyntaxException(), m_tokens[openParen].GetStart(), m_tokens[closeParen].GetEnd());
        const Token& name = m_tokens[first];
        FunctionList* flist = m_expr->GetFunctionList();
        if (!flist)
            ThrowAt(NoFunctionListException(), name.GetStart(), name.GetEnd());
        node.reset(flist->Create(name.GetIdentifier(), m_expr));
        if (!node)
            ThrowAt(NotFoundException(name.GetIdentifier()), name.GetStart(), name.GetEnd());
        node->Parse(*this, openParen, last, 0);
        return node.release();
    } else if (first == last) {
        const Token& t = m_tokens[first];
        if (t.GetType() == Token::TypeIdentifier)
            node = std::make_unique<VariableNode>(m_expr);
        else if (t.GetType() == Token::TypeValue)
            node = std::make_unique<ValueNode>(m_expr);
        else
            ThrowAt(SyntaxException(), t.GetStart(), t.GetEnd());
        node->Parse(*this, first, last, 0);
        return node.release();
    } else {
        // Anything left, such as two operands side by side in a b, has no operator to split on.
        ThrowAt(SyntaxException(), m_tokens[first].GetStart(), m_tokens[last].GetEnd());
    }

    node->Parse(*this, first, last, pos);
    return node.release();
}

} // namespace ExprEval
