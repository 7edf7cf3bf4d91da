/*
 * Copies the value of a source element into the target element, optionally reshaped by a regular
 * expression. process first resolves the source item from sourceseq and sourceseqitem and reads
 * the source value. It then applies regexsource and replacesource when they are enabled. Last, it
 * resolves the working item from the base sequence settings and hands the text to
 * Replace::WriteTarget together with the regexreplace settings. load and save carry both sets of
 * settings after the base attributes.
 */
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromSource.h"

#include "Dicom/attributes/DcmAttributeLog.h"
#include "Dicom/attributes/DcmAttributeReplace.h"
#include "Dicom/attributes/DcmAttributeXml.h"
#include "Dicom/core/DcmRegex.h"
#include "Dicom/core/DcmUtils.h"

#include <dcmtk/dcmdata/dcdatset.h>

#include <algorithm>

namespace Dicom {

bool DcmAttributeActionReplaceFromSource::process(AssociationNumber operation, DcmDataset* dataset) const
{
    const char* const kind = "replace from source: ";
    const std::string prefix = AttributesPrefix(operation) + kind;
    // The source may sit in a different sequence item than the target, so it is resolved on its
    // own from the same dataset using the source sequence settings.
    DcmItem* sourceItem =
        resolveItem(operation, dataset, sourceseq_, sourceseqitem_, kind, "failed to find working item");
    if (sourceItem == nullptr)
        return false;

    std::string source;
    // A bad status here fails the action with a WARN before any item has been written.
    const OFCondition status = getStringValue(sourceItem, sourcetag_, source, true);
    if (status.bad()) {
        OFLOG_WARN(RouterLogger(), prefix << "failed to retrieve element value of source tag "
                                          << tagKeyLogText(sourcetag_) << " - action failed (" << status.text() << ")");
        return false;
    }

    // The expression runs only when the flag is set and the pattern is non-empty. With the flag on
    // and an empty pattern, the source is used exactly as read.
    if (useregexsource_ && !regexsource_.empty()) {
        OFLOG_TRACE(RouterLogger(), prefix << "process source value using regular expressions: source='"
                                           << PeerText(source) << "' regex='" << regexsource_ << "' replace='"
                                           << replacesource_ << "'");
        try {
            source = regexReplace(source, regexsource_, replacesource_);
            OFLOG_TRACE(RouterLogger(),
                        prefix << "source value after regular expression is applied (will be used for next step): "
                               << PeerText(source));
        } catch (const std::exception& e) {
            // An invalid expression does not fail the action. source is assigned only after
            // regexReplace returns, so the unmodified source value goes on to the target.
            OFLOG_WARN(RouterLogger(), prefix
                                           << "regular expression error - ignore regular expression for source value ("
                                           << e.what() << ")" << AttributeRuleScope::Named());
        }
    }

    // Resolved only after the source has been read. A missing working item fails the action, and
    // nothing has been written by then.
    DcmItem* item = resolveItem(operation, dataset, getSeqKey(), getSeqItem(), kind, "failed to find working item");
    if (item == nullptr)
        return false;
    // WriteTarget receives the target key, the second expression's flag and pattern, and the
    // source text, and its result is the action's result.
    return Replace::WriteTarget(item, getTagKey(), prefix, useregexreplace_, regexreplace_, source, true);
}

void DcmAttributeActionReplaceFromSource::setSourceSeqKey(const DcmTagKey& key)
{
    // Only a sequence key or the no-sequence key is accepted. Any other key is ignored without a
    // message, and the previous source sequence stays.
    if (isSequenceKeyOrNone(key))
        sourceseq_ = key;
}

bool DcmAttributeActionReplaceFromSource::load(TiXmlNode* node)
{
    if (!loadBaseOrLog(node))
        return false;
    Xml::ReadTagKey(node, "sourcetag", sourcetag_);
    Xml::ReadTagKey(node, "sourceseq", sourceseq_);
    // A new action's -1 is written back as it is and reads as 0 (both select no item).
    sourceseqitem_ = std::max(0, Xml::ReadInt(node, "sourceseqitem", 0, -1, 999));
    Xml::ReadText(node, "regexsource", regexsource_);
    replacesource_.clear(); // absent: empty
    Xml::ReadText(node, "replacesource", replacesource_);
    // The flags are read separately from their texts, so a pattern can stay stored while its flag
    // is off, and it takes effect again only when the flag is set.
    Xml::ReadBool(node, "useregexsource", useregexsource_);
    Xml::ReadText(node, "regexreplace", regexreplace_);
    Xml::ReadBool(node, "useregexreplace", useregexreplace_);
    return true;
}

bool DcmAttributeActionReplaceFromSource::save(TiXmlNode* node) const
{
    if (!saveBaseOrLog(node))
        return false;
    Xml::WriteTagKey(node, "sourcetag", sourcetag_);
    Xml::WriteTagKey(node, "sourceseq", sourceseq_);
    Xml::WriteNumber(node, "sourceseqitem", sourceseqitem_);
    Xml::WriteText(node, "regexsource", regexsource_);
    Xml::WriteText(node, "replacesource", replacesource_);
    Xml::WriteBool(node, "useregexsource", useregexsource_);
    Xml::WriteText(node, "regexreplace", regexreplace_);
    Xml::WriteBool(node, "useregexreplace", useregexreplace_);
    return true;
}

} // namespace Dicom
