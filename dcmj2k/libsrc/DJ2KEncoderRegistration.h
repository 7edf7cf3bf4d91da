#pragma once
// Makes the two JPEG 2000 encoders known to the toolkit's codec registry, and removes them again.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/ofstd/oftypes.h>

class DJ2KEncoderRegistration {
public:
    // Registers the lossless-only encoder (1.2.840.10008.1.2.4.90) and the lossless-or-lossy
    // encoder (.91) with one shared parameter: fragmentSize in kilobytes (0 = one fragment per
    // frame), createOffsetTable, uidCreation (0 default, 1 always, 2 never) and convertToSC.
    // Does nothing while registered. Call on one thread while no conversion runs.
    static void registerCodecs(Uint32 fragmentSize = 0, OFBool createOffsetTable = OFTrue, Sint32 uidCreation = 0,
                               OFBool convertToSC = OFFalse);
    // Deregisters and frees both encoders and their parameter; does nothing while not registered.
    static void cleanup();
};
