// Named values of an expression: variables and constants. Each item has its
// own heap slot, so an address handed out stays valid while items are added.
#ifndef VEMLOR_EXPR_VALLIST_H
#define VEMLOR_EXPR_VALLIST_H

#include <memory>
#include <string>
#include <vector>

namespace ExprEval {

class ValueListItem {
public:
    // An item with its own storage.
    ValueListItem(const std::string& name, double def = 0.0, bool constant = false);
    // An item bound to outside storage; def is written through the address.
    ValueListItem(const std::string& name, double* address, double def = 0.0, bool constant = false);

    ValueListItem(const ValueListItem&) = delete;
    ValueListItem& operator=(const ValueListItem&) = delete;

    const std::string& GetName() const { return m_name; }
    bool IsConstant() const { return m_constant; }
    double* GetAddress() { return m_address ? m_address : &m_value; }
    void Reset();

private:
    std::string m_name;
    bool m_constant;
    double m_value;
    double* m_address;
    double m_default;
};

class ValueList {
public:
    typedef std::vector<std::unique_ptr<ValueListItem>>::size_type size_type;

    ValueList();
    ~ValueList();

    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;

    void Add(const std::string& name, double def = 0.0, bool constant = false);
    void AddAddress(const std::string& name, double* address, double def = 0.0, bool constant = false);
    // The constants "E" and "PI".
    void AddDefaultValues();

    // The value slot of name, or null.
    double* GetAddress(const std::string& name) const;
    bool IsConstant(const std::string& name) const;

    size_type Count() const { return m_items.size(); }
    // Name and current value of item index (index < Count()); either pointer may be null.
    void Item(size_type index, std::string* name = nullptr, double* value = nullptr) const;

    void Reset();
    void Clear();

private:
    ValueListItem* Find(const std::string& name) const;

    std::vector<std::unique_ptr<ValueListItem>> m_items;
};

} // namespace ExprEval

#endif
