#pragma once
// The ordered, owning list of a rule's conditions with its list type.

#include "DcmAttributeBase.h"

#include <cstdint>
#include <list>
#include <memory>

namespace Dicom {

class DcmAttributeConditions {
public:
    using List = std::list<std::unique_ptr<DcmAttributeCondition>>;

    // Empty list, list type 0.
    DcmAttributeConditions() = default;

    // Evaluates every condition in order, without a short cut, and combines the results: list
    // type 0 all must hold (AND), any other value at least one (OR). Throws ConditionException
    // "invalid parameter" for a null dataset or an empty AE title, passes the conditions'
    // standard exceptions on (after an ERROR) and turns others into ConditionException
    // "unknown exception in check()". Null entries are skipped.
    bool check(unsigned long operation, DcmDataset* dataset, const std::string& calling,
               const std::string& called) const;

    void setListType(int type) { listType_ = type; }
    int getListType() const { return listType_; }

    void push_back(std::unique_ptr<DcmAttributeCondition> condition) { list_.push_back(std::move(condition)); }
    bool empty() const { return list_.empty(); }
    size_t size() const { return list_.size(); }
    void clear() { list_.clear(); }
    List::iterator begin() { return list_.begin(); }
    List::iterator end() { return list_.end(); }
    List::const_iterator begin() const { return list_.begin(); }
    List::const_iterator end() const { return list_.end(); }
    List& list() { return list_; }
    const List& list() const { return list_; }

private:
    List list_;
    int32_t listType_ = 0;
};

} // namespace Dicom
