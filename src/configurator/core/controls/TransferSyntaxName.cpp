#include "configurator/core/controls/TransferSyntaxName.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcxfer.h>

namespace Telvane {

std::string GetTransferSyntaxName(int number)
{
    // Only numbers inside the enumeration's range of values (-64..63: its enumerators run from -1
    // to 41) may become an E_TransferSyntax.
    if (number < 0 || number > 63)
        return "Unknown Transfer Syntax";
    const DcmXfer xfer(static_cast<E_TransferSyntax>(number));
    if (xfer.getXfer() == EXS_Unknown)
        return "Unknown Transfer Syntax";
    return xfer.getXferName();
}

} // namespace Telvane
