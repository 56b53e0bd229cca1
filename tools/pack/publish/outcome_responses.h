// What package managers and stores are told each exit code of an unattended
// run means: winget's ExpectedReturnCodes response and the Store's case.
// Made from common/run_outcome.h, so a new outcome gets a row here or the
// build warns (the switch in the .cpp names every outcome).
#pragma once

#include <string>
#include <vector>

#include "common/run_outcome.h"

namespace zipsetup::pack {

struct OutcomeResponse {
    RunOutcome outcome;
    int exitCode;
    const char* wingetResponse;  // a ReturnResponse of winget's manifests; nullptr for success
    const char* storeCase;       // the Store's return-code scenario
    const char* meaning;         // for the report and the README
};

// Every outcome of kOutcomeCodes, in its order.
std::vector<OutcomeResponse> OutcomeResponses();

}  // namespace zipsetup::pack
