/*
 * Turns the facts read from an installer into a list of Store requirements, each with a status and
 * a reason a publisher can act on. CheckStoreRequirements fixes the order of the rows, and the
 * helpers judge those that need more than one fact or a composed text. Some rows depend on the
 * facts, while others state how the installer behaves and are the same for every file. The file
 * itself is not opened again here.
 */
#include "tools/pack/publish/store_check.h"

#include "tools/pack/publish/outcome_responses.h"

namespace zipsetup::pack {
namespace {

// The packer sees that a signature is there (the certificate table); whether
// it still matches the bytes and chains to a root the Store trusts is for a
// verifier (the requirement "trusted-certificate").
StoreRequirement Signed(const char* key, const char* what, bool present, const std::string& whose) {
    if (present) return {key, what, CheckStatus::kPass, whose + " carries an Authenticode signature"};
    return {key, what, CheckStatus::kFail,
            whose + " is not signed: build with --sign-command (and --sign-payload for the software's own files)"};
}

StoreRequirement PayloadSigned(const InstallerFacts& f) {
    const char* key = "signed-payload";
    const char* what = "every PE file the installer installs is signed";
    std::string unsignedFiles;
    std::size_t count = 0;
    for (const InstalledPeFile& file : f.peFiles) {
        if (file.hasSignature) continue;
        // Counts every unsigned file but names only the first ten. With 12 unsigned files the text
        // says 12, lists ten and ends in ", ..."; with exactly 10 all are listed and nothing is
        // added.
        if (count++ < 10) unsignedFiles += (unsignedFiles.empty() ? "" : ", ") + file.path;
    }
    // Has to come before the test for zero: a refused package leaves peFiles empty, which would
    // otherwise read as a pass with "all 0 PE files". An accepted package without PE files does
    // pass that way.
    if (!f.packageAccepted) return {key, what, CheckStatus::kCannotTell, "the package is refused, its files unread"};
    if (count == 0)
        return {key, what, CheckStatus::kPass,
                "all " + std::to_string(f.peFiles.size()) + " PE files carry a signature"};
    return {key, what, CheckStatus::kFail,
            std::to_string(count) + " of " + std::to_string(f.peFiles.size()) + " PE files are unsigned: " +
                unsignedFiles + (count > 10 ? ", ..." : "") +
                " (build with --sign-payload and --sign-command, or sign them before packing)"};
}

StoreRequirement Entry(const InstallerFacts& f) {
    const char* key = "apps-and-features-entry";
    const char* what = "exactly one Apps & features entry with a name, publisher and version";
    if (!f.uninstallEntry)
        return {key, what, CheckStatus::kFail, "the installer makes no entry: build with --uninstall"};
    // Collects all the gaps, so one run reports them together. Each piece brings its own leading
    // blank: without publisher and version the reason reads "the entry lacks --publisher
    // --version".
    std::string missing;
    if (f.name.empty()) missing += " name";
    if (f.publisher.empty()) missing += " --publisher";
    if (f.displayVersion.empty()) missing += " --version";
    if (!missing.empty()) return {key, what, CheckStatus::kFail, "the entry lacks" + missing};
    return {key, what, CheckStatus::kPass,
            "one entry Uninstall\\" + f.name + ": \"" + f.name + "\", \"" + f.publisher + "\", " + f.displayVersion +
                (f.userScope ? " (HKEY_CURRENT_USER)" : " (HKEY_LOCAL_MACHINE)")};
}

std::string ReturnCodeMapping() {
    std::string text;
    // Joins the rows as "code case", separated by "; ". storeCase is set in every row, success
    // included, so unlike wingetResponse it needs no null test.
    for (const OutcomeResponse& row : OutcomeResponses())
        text += (text.empty() ? "" : "; ") + std::to_string(row.exitCode) + " " + row.storeCase;
    return text;
}

// The entry goes to the desktop shortcut's target: the package's, or the
// program run starts.
StoreRequirement StartMenuEntry(const InstallerFacts& f) {
    // Starts as a pass, and the branches below turn it into a failure. The setting is tested
    // before the target, so a package lacking both is told about --start-menu first.
    StoreRequirement r{"start-menu", "makes a Start menu entry", CheckStatus::kPass, ""};
    if (!f.startMenu) {
        r.status = CheckStatus::kFail;
        r.reason = "the package makes no Start menu entry: build with --start-menu (key start-menu = true)";
    } else if (!f.desktopShortcut) {
        r.status = CheckStatus::kFail;
        r.reason = "start-menu is on, but the package names no program for it: give --run or a --shortcut target";
    } else {
        r.reason = "an entry in the Start menu's Programs folder (start-menu), with its AppUserModelID";
    }
    return r;
}

}  // namespace

const char* StatusName(CheckStatus status) {
    switch (status) {
        case CheckStatus::kPass: return "pass";
        case CheckStatus::kFail: return "fail";
        case CheckStatus::kCannotTell: return "cannot tell";
    }
    // Only for a value outside the enumeration; the function never returns null.
    return "?";
}

std::vector<StoreRequirement> CheckStoreRequirements(const InstallerFacts& f) {
    std::vector<StoreRequirement> r;
    r.push_back({"package", "the installer's package is whole", f.packageAccepted ? CheckStatus::kPass : CheckStatus::kFail,
                 f.packageAccepted ? "its digest matches" : "the installer would refuse its own package"});
    r.push_back(Signed("signed-installer", "the installer is signed", f.hasSignature, "the installer"));
    // This row exists only when the package carries an uninstaller, so the list has nine or ten
    // rows. Look rows up by key, not by position.
    if (f.uninstallerCarried)
        r.push_back(Signed("signed-uninstaller", "the uninstaller it installs is signed", f.uninstallerHasSignature,
                           "the uninstaller " + std::string(kInstalledUninstallerName)));
    r.push_back(PayloadSigned(f));
    // Never a pass or a failure, whatever the facts say, because only the presence of a
    // certificate table was read.
    r.push_back({"trusted-certificate",
                 "each signature is valid, from a certificate of the Microsoft Trusted Root Program",
                 CheckStatus::kCannotTell,
                 "the packer reads whether a signature is there, not whether it matches and whom it chains to: "
                 "run osslsigncode verify -in FILE (Linux) or signtool verify /pa FILE (Windows) on the installer "
                 "and on the installed files; the Store checks it on submission"});
    r.push_back({"silent", "installs silently", CheckStatus::kPass,
                 "/S: no window, no box, no web page, the licence counted as accepted (enter /S as the silent "
                 "parameter)"});
    r.push_back({"offline", "installs offline", CheckStatus::kPass,
                 "the whole software is inside the installer; nothing is downloaded"});
    r.push_back(Entry(f));
    r.push_back(StartMenuEntry(f));
    // The reason carries the whole code table, built from the same rows as the winget manifest, so
    // the two cannot disagree about a code.
    r.push_back({"return-codes", "return codes map to the Store's cases", CheckStatus::kPass, ReturnCodeMapping()});
    return r;
}

}  // namespace zipsetup::pack
