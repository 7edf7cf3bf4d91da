#pragma once
// Helpers of the SCU tests: association parameters of an "incoming" association built offline,
// an SCU that proposes a given context list, and the relay of a find or move.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>

#include "Dicom/config/DcmEntities.h"
#include "common/RouterLog.h"
#include "Dicom/scu/VedAzorivScu.h"

namespace ScuTest {

struct ParamsDeleter {
    void operator()(T_ASC_Parameters* p) const { ASC_destroyAssociationParameters(&p); }
};
using Params = std::unique_ptr<T_ASC_Parameters, ParamsDeleter>;

struct Proposed {
    std::string abstractSyntax;
    std::vector<std::string> transferSyntaxes;
    T_ASC_SC_ROLE role = ASC_SC_ROLE_DEFAULT;
};

// Parameters holding these contexts (ids 1, 3, 5 ...), as a caller would have proposed them.
Params MakeSourceParams(const std::vector<Proposed>& contexts);
// Verification, Study Root FIND and MOVE, proposed with Implicit VR LE.
Params QuerySourceParams();

// A router SCU that proposes `proposal`. With `jpegCapable` it claims it can convert into the
// two JPEG lossy syntaxes too; every conversion is recorded and succeeds without touching the
// dataset (but for `uidAfterConversion`).
class ListScu : public VedAzorivScu {
public:
    explicit ListScu(int number) : VedAzorivScu(number) {}
    OFCondition AddContexts(T_ASC_Parameters* params) override;
    bool IsSupportedTransferSyntax(const std::string& transferSyntax) override;
    bool ConvertDataset(DcmDataset* dataset, const std::string& transferSyntax) override;
    bool ConversionEnabled() override { return conversionEnabled; }

    DcmPresentationContextList proposal;
    bool jpegCapable = false;
    bool conversionEnabled = true;
    // Set: a conversion gives the dataset this SOP Instance UID, as a codec told to make new
    // UIDs does.
    std::string uidAfterConversion;
    std::vector<std::string> conversions;
};

// Adds a context with these syntaxes to the list.
void Propose(DcmPresentationContextList& list, const std::string& abstractSyntax,
             const std::vector<std::string>& transferSyntaxes);

// Runs `exchange` on a relay thread and takes every record of the find or move SCU on this
// thread, as the SCP does; `result` gets what the exchange returned.
template <typename Scu, typename Exchange>
auto Relay(Scu& scu, Exchange exchange, OFCondition& result)
{
    std::thread relay([&] {
        LogThreadCleanup cleanup;
        result = exchange();
    });
    std::vector<decltype(scu.GetNextResponse())> records;
    while (auto record = scu.GetNextResponse())
        records.push_back(std::move(record));
    relay.join();
    return records;
}

} // namespace ScuTest
