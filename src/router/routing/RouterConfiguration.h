#pragma once
// The router's one configuration, process-wide.

class DcmConfiguration;

// Set by the router's SCP start-up before any network opens and cleared by its shutdown after
// every association thread has ended; in between it is only read, without locks. Null while
// the router is not initialised (and always in the configuration program).
extern DcmConfiguration* theConfiguration;
