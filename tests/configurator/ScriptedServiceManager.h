#pragma once
// A service manager whose service is moved by the test: Query reports `state` (or fails with
// `queryError` when that is set), Inspect also `failure`; Start and Stop count the requests, fail
// with their error text when one is set, and otherwise move the service to `afterStart` /
// `afterStop`.

#include <string>

#include "platform/ServiceManager.h"

class ScriptedServiceManager : public Platform::ServiceManager {
public:
    bool Query(Platform::ServiceState& out) override
    {
        ++queries;
        if (!queryError.empty())
            return Fail(queryError);
        out = state;
        return true;
    }
    bool Inspect(Platform::ServiceState& out, Platform::ServiceFailure& reported) override
    {
        reported = failure;
        return Query(out);
    }
    bool Start() override
    {
        ++starts;
        if (!startError.empty())
            return Fail(startError);
        state = afterStart;
        return true;
    }
    bool Stop() override
    {
        ++stops;
        if (!stopError.empty())
            return Fail(stopError);
        state = afterStop;
        return true;
    }

    Platform::ServiceState state = Platform::ServiceState::Stopped;
    Platform::ServiceState afterStart = Platform::ServiceState::StartPending;
    Platform::ServiceState afterStop = Platform::ServiceState::StopPending;
    Platform::ServiceFailure failure;
    std::string queryError, startError, stopError;
    int queries = 0, starts = 0, stops = 0;
};
