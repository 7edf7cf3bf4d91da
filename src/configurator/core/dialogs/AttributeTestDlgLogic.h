#pragma once
// The attribute rule test: loading a file for the dataset list ("...") and running the
// configuration's attribute rules on it as if one configured modality had sent it to another
// ("Run"). Every dataset is loaded for one call and released before it returns; the list sees
// it through the callback.

#include <functional>
#include <string>
#include <vector>

class DcmConfiguration;
class DcmDataset;
class DcmEntities;
struct DcmEntity;

namespace Telvane {

// The aliases of the entities in the order both drop-down lists show them: the sorted lists'
// order (InsertSorted), entities in list order.
std::vector<std::string> SortedAliases(const DcmEntities& entities);
// The entities in that same order, one per entry of the lists (two entities may share an alias).
std::vector<const DcmEntity*> SortedEntities(const DcmEntities& entities);

// One chosen entry of a drop-down list: its position (-1 when nothing is chosen), its text, and
// the AE title of the entity it stands for (empty: the entity is found by its alias).
struct AliasChoice {
    int index = -1;
    std::string alias;
    std::string aetitle;
};

// "...": loads the file and hands its dataset to show. The message to show in an error box
// ("Failed to load dataset:\n\n" + the toolkit's reason) or empty when the file was shown.
std::string LoadTestDataset(const std::string& path, const std::function<void(DcmDataset*)>& show);

// "Run": the checks in order (configuration, a sender and a receiver, two different ones, a
// file, the file loads, both aliases are configured), then the rule list with operation 0 on a
// fresh load of the file, the sender's AE title calling and the receiver's called, whether the
// rules are enabled or not; compare gets the processed dataset. The message of the first check
// that failed, or "Failed to test rules:\n\n" + the exception's text; empty when the test ran.
std::string RunAttributeTest(const DcmConfiguration* config, const AliasChoice& sender, const AliasChoice& receiver,
                             const std::string& path, const std::function<void(DcmDataset*)>& compare);

} // namespace Telvane
