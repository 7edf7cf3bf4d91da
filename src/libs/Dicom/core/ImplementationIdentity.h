#pragma once
// The implementation class UID and version name that every association of the system carries.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>

// Replaces DCMTK's compiled-in implementation class UID and version name in the association
// parameters by the system's own (UidRoot.h). A requestor calls it after
// ASC_createAssociationParameters, an acceptor before ASC_acknowledgeAssociation. A null
// pointer is ignored.
void ApplyImplementationIdentity(T_ASC_Parameters* params);
