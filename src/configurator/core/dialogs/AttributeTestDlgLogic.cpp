/*
 * Builds the alias order shared by the sender and receiver boxes and runs the dialog's two
 * commands. Each command loads the file into a local DcmFileFormatHolder and passes the dataset
 * pointer to the caller's callback. It returns a message, where an empty string means success. The
 * dataset is released when the command returns, so a callback must not keep the pointer.
 */
#include "configurator/core/dialogs/AttributeTestDlgLogic.h"

#include <exception>

#include "configurator/core/dialogs/DcmFileFormatHolder.h"
#include "configurator/core/controls/SortedListBoxLogic.h"
#include "Dicom/config/DcmConfiguration.h"

namespace Telvane {

std::vector<std::string> SortedAliases(const DcmEntities& entities)
{
    std::vector<std::string> aliases;
    for (const DcmEntity& entity : entities.entitylist)
        InsertSorted(aliases, entity.alias);
    return aliases;
}

std::vector<const DcmEntity*> SortedEntities(const DcmEntities& entities)
{
    std::vector<std::string> aliases;
    std::vector<const DcmEntity*> sorted;
    for (const DcmEntity& entity : entities.entitylist) {
        // InsertSorted returns the row it inserted at, and putting the pointer at that same row
        // keeps both vectors in step. Entry i here is therefore the entity of alias i in
        // SortedAliases.
        const int row = InsertSorted(aliases, entity.alias);
        sorted.insert(sorted.begin() + row, &entity);
    }
    return sorted;
}

std::string LoadTestDataset(const std::string& path, const std::function<void(DcmDataset*)>& show)
{
    std::string reason;
    try {
        DcmFileFormatHolder holder;
        if (holder.Load(path)) {
            show(holder.GetDataset());
            return {};
        }
        reason = holder.GetErrorText();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // This message is reached both when Load reports a failure and when it throws.
    return "Failed to load dataset:\n\n" + reason;
}

std::string RunAttributeTest(const DcmConfiguration* config, const AliasChoice& sender, const AliasChoice& receiver,
                             const std::string& path, const std::function<void(DcmDataset*)>& compare)
{
    if (config == nullptr)
        return "Can't access the configuration information (test failed).";
    if (sender.index < 0 || receiver.index < 0)
        return "Please, select a sender and a receiver.";
    if (sender.index == receiver.index)
        return "Please, sender and a receiver have to be different.";
    if (path.empty())
        return "Please, select a DICOM dataset file.";
    try {
        DcmFileFormatHolder holder;
        if (!holder.Load(path))
            return "Failed to open dataset for test (test failed):\n\n" + holder.GetErrorText();
        DcmEntity calling;
        DcmEntity called;
        // A choice that has an AE title is found by that title, which tells apart two entities
        // sharing an alias; otherwise it is found by alias.
        auto find = [&](const AliasChoice& choice, DcmEntity& entity) {
            return choice.aetitle.empty() ? config->entities.FindEntityByAlias(choice.alias, entity)
                                          : config->entities.FindEntity(choice.aetitle, entity);
        };
        if (!find(sender, calling) || !find(receiver, called))
            return "Failed to retreive entity information (test failed).";
        // The rules change the held dataset in place, so compare sees the processed result.
        config->attributes.process(0, holder.GetDataset(), calling.aetitle, called.aetitle);
        compare(holder.GetDataset());
    } catch (const std::exception& e) {
        return std::string("Failed to test rules:\n\n") + e.what();
    } catch (...) {
        return "Failed to test rules:\n\nUnknown exception";
    }
    return {};
}

} // namespace Telvane
