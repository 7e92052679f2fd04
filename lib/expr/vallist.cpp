/*
 * The value list keeps each item behind its own unique_ptr, found by a linear name search. Names
 * must be unique. Items either own their slot or write through a caller's address.
 */
#include "vallist.h"

#include "except.h"

namespace ExprEval {

ValueListItem::ValueListItem(const std::string& name, double def, bool constant)
    : m_name(name), m_constant(constant), m_value(def), m_address(nullptr), m_default(def)
{
}

// The default is written through the address at once, so bound storage starts at def.
ValueListItem::ValueListItem(const std::string& name, double* address, double def, bool constant)
    : m_name(name), m_constant(constant), m_value(0.0), m_address(address), m_default(def)
{
    if (!address)
        throw NullPointerException("ValueListItem::ValueListItem");
    *m_address = def;
}

// Reset writes the default even for constants and for outside storage.
void ValueListItem::Reset()
{
    *GetAddress() = m_default;
}

ValueList::ValueList() = default;

ValueList::~ValueList() = default;

ValueListItem* ValueList::Find(const std::string& name) const
{
    for (const auto& item : m_items)
        if (item->GetName() == name)
            return item.get();
    return nullptr;
}

void ValueList::Add(const std::string& name, double def, bool constant)
{
    // A duplicate name throws before anything is stored, so the list stays unchanged. Calling
    // AddDefaultValues a second time therefore throws for "E".
    if (Find(name))
        throw AlreadyExistsException(name);
    m_items.push_back(std::make_unique<ValueListItem>(name, def, constant));
}

void ValueList::AddAddress(const std::string& name, double* address, double def, bool constant)
{
    if (Find(name))
        throw AlreadyExistsException(name);
    if (!address)
        throw NullPointerException("ValueList::AddAddress");
    m_items.push_back(std::make_unique<ValueListItem>(name, address, def, constant));
}

void ValueList::AddDefaultValues()
{
    Add("E", 2.718281828459045, true);
    Add("PI", 3.141592653589793, true);
}

double* ValueList::GetAddress(const std::string& name) const
{
    ValueListItem* item = Find(name);
    return item ? item->GetAddress() : nullptr;
}

bool ValueList::IsConstant(const std::string& name) const
{
    ValueListItem* item = Find(name);
    return item && item->IsConstant();
}

void ValueList::Item(size_type index, std::string* name, double* value) const
{
    ValueListItem* item = m_items[index].get();
    if (name)
        *name = item->GetName();
    if (value)
        *value = *item->GetAddress();
}

void ValueList::Reset()
{
    for (auto& item : m_items)
        item->Reset();
}

// Clearing frees owned slots, so addresses obtained earlier for items without outside storage
// dangle afterwards.
void ValueList::Clear()
{
    m_items.clear();
}

} // namespace ExprEval
