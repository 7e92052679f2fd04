// Tokenizer and region splitter that turn an expression text into a tree.
#ifndef VEMLOR_EXPR_PARSER_H
#define VEMLOR_EXPR_PARSER_H

#include <string>
#include <vector>

namespace ExprEval {

class Expression;
class Node;

class Token {
public:
    enum TokenType {
        TypeUnknown = 0,
        TypeOpenParenthesis,   // (
        TypeCloseParenthesis,  // )
        TypeEqual,             // =
        TypePlus,              // +
        TypeHyphen,            // -
        TypeAsterisk,          // *
        TypeForwardSlash,      // /
        TypeHat,               // ^
        TypeAmpersand,         // &
        TypeComma,             // ,
        TypeSemicolon,         // ;
        TypeIdentifier,        // name
        TypeValue              // number
    };

    Token(TokenType type, unsigned long start, unsigned long end);
    Token(double value, unsigned long start, unsigned long end);
    Token(const std::string& identifier, unsigned long start, unsigned long end);

    TokenType GetType() const { return m_type; }
    const std::string& GetIdentifier() const { return m_ident; }
    double GetValue() const { return m_value; }
    unsigned long GetStart() const { return m_start; }
    unsigned long GetEnd() const { return m_end; }

private:
    TokenType m_type;
    std::string m_ident;
    double m_value;
    unsigned long m_start;
    unsigned long m_end;
};

class Parser {
public:
    // Deepest nesting of regions (parentheses, operators of one chain, signs)
    // that a text may have; deeper texts are refused rather than exhausting
    // the stack while parsing or evaluating.
    static const unsigned long MaxDepth = 1000;

    explicit Parser(Expression* expression);
    ~Parser();

    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The tree of text; the caller owns it.
    Node* Parse(const std::string& text);
    void BuildTokens(const std::string& text);
    // The tree of tokens first..last (inclusive); the caller owns it.
    Node* ParseRegion(unsigned long first, unsigned long last);

    const Token& operator[](unsigned long index) const { return m_tokens[index]; }
    unsigned long Count() const { return m_tokens.size(); }
    Expression* GetExpression() const { return m_expr; }

private:
    Expression* m_expr;
    std::vector<Token> m_tokens;
    unsigned long m_depth;
};

} // namespace ExprEval

#endif
