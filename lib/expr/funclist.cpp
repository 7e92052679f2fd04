/*
 * Keeps an owning list of function factories and turns a called name into a new function node. Add
 * refuses a null factory and any second factory whose name is already listed; Create scans in
 * insertion order and lets the factory with that name build the node, returning null when none has
 * it.
 */
#include "funclist.h"

#include "except.h"
#include "node.h"

namespace ExprEval {

FunctionFactory::FunctionFactory() = default;

FunctionFactory::~FunctionFactory() = default;

FunctionNode* FunctionFactory::Create(Expression* expression)
{
    FunctionNode* node = DoCreate(expression);
    node->m_factory = this;
    return node;
}

FunctionList::FunctionList() = default;

FunctionList::~FunctionList() = default;

void FunctionList::Add(FunctionFactory* factory)
{
    if (!factory)
        throw NullPointerException("FunctionList::Add");
    // Owned before the name check, so a refused duplicate is deleted as the exception leaves.
    std::unique_ptr<FunctionFactory> owned(factory);
    const std::string name = factory->GetName();
    for (const auto& f : m_factories)
        if (f->GetName() == name)
            throw AlreadyExistsException(name);
    m_factories.push_back(std::move(owned));
}

FunctionNode* FunctionList::Create(const std::string& name, Expression* expression)
{
    if (!expression)
        throw NullPointerException("FunctionList::Create");
    for (const auto& f : m_factories)
        if (f->GetName() == name)
            return f->Create(expression);
    return nullptr;
}

void FunctionList::Clear()
{
    m_factories.clear();
}

} // namespace ExprEval
