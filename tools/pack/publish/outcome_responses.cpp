/*
 * Translates the table of run outcomes into what winget and the Store are told. OutcomeResponses
 * walks kOutcomeCodes, and ResponseOf adds the texts for each outcome while passing the exit code
 * through unchanged. The rows point to constant text with static lifetime, so they can be copied
 * and kept.
 */
#include "tools/pack/publish/outcome_responses.h"

namespace zipsetup::pack {
namespace {

// The Store's cases are the scenarios its submission form asks a code for;
// what no case fits goes as "miscellaneous", with the page that explains it.
constexpr char kMiscellaneous[] = "miscellaneous (with a documentation URL)";

OutcomeResponse ResponseOf(RunOutcome outcome, int code) {
    switch (outcome) {
        case RunOutcome::Completed:
            // The null response marks success. The winget manifest skips such a row, and code that
            // makes a string of this field has to test it first.
            return {outcome, code, nullptr, "installation successful", "installed"};
        case RunOutcome::Cancelled:
            return {outcome, code, "cancelledByUser", "installation cancelled by user", "cancelled by the user"};
        case RunOutcome::AlreadyRunning:
            return {outcome, code, "installInProgress", "installation already in progress",
                    "another installation of the same software is running"};
        case RunOutcome::DiskFull:
            return {outcome, code, "diskFull", "disk space is full", "the disk is full"};
        case RunOutcome::PackageRefused:
            // The winget manifest compares the response with "contactSupport" to decide whether to
            // add the support page's address, so the spelling matters in both places.
            return {outcome, code, "contactSupport", "package rejected during installation",
                    "the installer's package is damaged or incomplete"};
        case RunOutcome::FilesInUse:
            return {outcome, code, "fileInUse", kMiscellaneous, "a file to replace is held open by a program"};
        case RunOutcome::InvalidParameter:
            return {outcome, code, "invalidParameter", kMiscellaneous, "invalid parameter"};
        case RunOutcome::NotWritten:
            return {outcome, code, "contactSupport", kMiscellaneous,
                    "no rights to write, or the directory cannot be made"};
        case RunOutcome::Failed:
            return {outcome, code, "contactSupport", kMiscellaneous, "the extraction failed"};
        case RunOutcome::PlatformUnsupported:
            return {outcome, code, "systemNotSupported", kMiscellaneous,
                    "this PC cannot run the software (its architecture); nothing was written"};
        case RunOutcome::Fatal:
            // Memory ran out (a programming error ends the same way, far more rarely).
            return {outcome, code, "insufficientMemory", kMiscellaneous, "fatal error (exhausted memory)"};
    }
    // Reached only by a value that is none of the enumerators above. It still gives a complete
    // row, with every text set.
    return {outcome, code, "contactSupport", kMiscellaneous, "?"};
}

}  // namespace

std::vector<OutcomeResponse> OutcomeResponses() {
    std::vector<OutcomeResponse> rows;
    for (const OutcomeCode& row : kOutcomeCodes) rows.push_back(ResponseOf(row.outcome, row.exitCode));
    return rows;
}

}  // namespace zipsetup::pack
