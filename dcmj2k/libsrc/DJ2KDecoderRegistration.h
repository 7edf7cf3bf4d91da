#pragma once
// Makes the JPEG 2000 decoder known to the toolkit's codec registry, and removes it again.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/ofstd/oftypes.h>

class DJ2KDecoderRegistration {
public:
    // Registers the decoder with these settings (UID creation: 0 default, 1 always, 2 never;
    // ignoreOffsetTable: find frame boundaries without the Basic Offset Table). Does nothing
    // while registered. Call on one thread while no conversion runs.
    static void registerCodecs(Sint32 uidCreation = 0, OFBool ignoreOffsetTable = OFFalse);
    // Deregisters and frees the decoder; does nothing while not registered.
    static void cleanup();
};
