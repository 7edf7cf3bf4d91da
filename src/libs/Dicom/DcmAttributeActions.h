#pragma once
// The ordered, owning list of a rule's actions.

#include "DcmAttributeBase.h"

#include <list>
#include <memory>

namespace Dicom {

class DcmAttributeActions {
public:
    using List = std::list<std::unique_ptr<DcmAttributeAction>>;

    // Runs every action in order on the dataset, also after one failed. True when every action
    // that returned a result returned true; an action that throws a standard exception is
    // logged (ERROR) and does not change the result. Throws ActionException "invalid parameter"
    // for a null dataset and "unknown exception in action::process()" for any exception that is
    // not a standard one. Null entries are skipped.
    bool process(unsigned long operation, DcmDataset* dataset) const;

    void push_back(std::unique_ptr<DcmAttributeAction> action) { list_.push_back(std::move(action)); }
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
};

} // namespace Dicom
