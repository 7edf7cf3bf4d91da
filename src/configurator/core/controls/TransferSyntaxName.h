#pragma once
// The names under which the configuration program shows transfer syntaxes.

#include <string>

namespace Telvane {

// The toolkit's name of the transfer syntax with this number (E_TransferSyntax), for example
// "Little Endian Explicit" for 2 and "JPEG-LS Lossless" for 24; "Unknown Transfer Syntax" for a
// number the toolkit does not know (-1 included).
std::string GetTransferSyntaxName(int number);

} // namespace Telvane
