#include "RouterConfiguration.h"

DcmConfiguration* theConfiguration = nullptr;
