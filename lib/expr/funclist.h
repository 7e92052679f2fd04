// Function factories and the list that resolves a called name to a node.
#ifndef VEMLOR_EXPR_FUNCLIST_H
#define VEMLOR_EXPR_FUNCLIST_H

#include <memory>
#include <string>
#include <vector>

namespace ExprEval {

class Expression;
class FunctionNode;

class FunctionFactory {
public:
    FunctionFactory();
    virtual ~FunctionFactory();

    FunctionFactory(const FunctionFactory&) = delete;
    FunctionFactory& operator=(const FunctionFactory&) = delete;

    virtual std::string GetName() const = 0;
    // A new node of this function with its argument limits set.
    virtual FunctionNode* DoCreate(Expression* expression) = 0;

    // DoCreate, with the node tied to this factory; the caller owns the node.
    FunctionNode* Create(Expression* expression);
};

class FunctionList {
public:
    FunctionList();
    ~FunctionList();

    FunctionList(const FunctionList&) = delete;
    FunctionList& operator=(const FunctionList&) = delete;

    // Takes ownership of factory (also when it is refused as a duplicate).
    void Add(FunctionFactory* factory);
    // A new node for the function called name, or null.
    FunctionNode* Create(const std::string& name, Expression* expression);
    // The built-in functions.
    void AddDefaultFunctions();
    void Clear();

private:
    std::vector<std::unique_ptr<FunctionFactory>> m_factories;
};

} // namespace ExprEval

#endif
