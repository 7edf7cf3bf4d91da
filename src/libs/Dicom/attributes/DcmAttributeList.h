#pragma once
// The ordered, owning list that the attribute rules keep their actions, conditions and rules
// in. Null entries may be stored; the users skip them.

#include <cstddef>
#include <list>
#include <memory>

namespace Dicom {

template <class T>
class DcmAttributeList {
public:
    using List = std::list<std::unique_ptr<T>>;

    void push_back(std::unique_ptr<T> entry) { list_.push_back(std::move(entry)); }
    bool empty() const { return list_.empty(); }
    size_t size() const { return list_.size(); }
    void clear() { list_.clear(); }
    typename List::iterator begin() { return list_.begin(); }
    typename List::iterator end() { return list_.end(); }
    typename List::const_iterator begin() const { return list_.begin(); }
    typename List::const_iterator end() const { return list_.end(); }
    List& list() { return list_; }
    const List& list() const { return list_; }

protected:
    List list_;
};

} // namespace Dicom
