// The software's files out of the temporary archive. What a member would
// replace is moved aside first, so the undo can put it back; a member of
// the other kind (a file where a folder is, or the reverse) moves the
// earlier version's aside the same way, while another program's is never
// touched and stops the run. Files that other programs hold open are found
// before anything is written.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/file_attributes.h"
#include "engine/link_check.h"
#include "engine/steps/step_logging.h"
#include "engine/steps/steps.h"
#include "engine/zip_component.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// Files named in the question; the log names all.
constexpr std::size_t kListedFiles = 10;

Text ProgramsText(const std::vector<Text>& programs) {
    Text text = texts::kProgramsUsingFiles;
    for (std::size_t i = 0; i < programs.size(); ++i) text += (i ? "\xA1\xA2" : "") + programs[i];  // "、"
    return text;
}

// The question: the files (up to kListedFiles, then "……"), then the
// programs that hold them when Windows can tell.
Text FilesInUseQuestion(const std::vector<Text>& files, const std::vector<Text>& programs) {
    Text text = texts::kFilesInUseQuestion;
    for (std::size_t i = 0; i < files.size() && i < kListedFiles; ++i) text += "\r\n" + files[i];
    if (files.size() > kListedFiles) text += "\r\n\xA1\xAD\xA1\xAD";  // "……"
    if (!programs.empty()) text += "\r\n\r\n" + ProgramsText(programs);
    return text;
}

class ExtractStep : public InstallStep {
public:
    RunOutcome Do(StepContext& context) override {
        context_ = &context;
        const InstallEvents& events = context.events;
        const InstallPlan& plan = context.plan;
        ReportLog(events, texts::kLogExtracting);
        if (context.report.earlier)
            for (const InstalledPath& path : context.report.earlier->paths)
                earlierKinds_[WindowsPathKey(plan.installDir + path.path)] = path.isFolder;
        context.state.installSucceeded = 0;
        context.state.extracted.clear();
        MemberPlacement placement;
        placement.context = this;
        placement.placeFolder = &PlaceFolder;
        placement.placeFile = &PlaceFile;
        placement.cancelled = [](void* self) { return ReportCancelled(static_cast<ExtractStep*>(self)->context_->events); };
        placement.checkMember = &CheckMember;
        std::vector<Text> filesInUse;
        int result = kExtractFilesInUse;
        while (result == kExtractFilesInUse) {
            // Looked at anew on each try: the question gave time to change them.
            checkedLevels_.clear();
            result = ExtractZip(plan.archivePath, plan.installDir, ExtractProgress{events.progress, events.context},
                                &context.state.extracted, &filesInUse, &placement);
            if (result != kExtractFilesInUse) break;
            // All or nothing: an upgrade half old and half new is worse than none.
            const std::vector<Text> programs = platform::ProgramsUsingFiles(filesInUse);
            if (AskRetryFilesInUse(events, FilesInUseQuestion(filesInUse, programs))) continue;
            // A line each, as a log file holds them.
            ReportLog(events, texts::kLogFilesInUse);
            for (const Text& file : filesInUse) ReportLog(events, file);
            if (!programs.empty()) ReportLog(events, ProgramsText(programs));
            return RunOutcome::FilesInUse;
        }
        platform::DeleteFile(plan.archivePath);
        if (result == kExtractSucceeded) {
            context.state.installSucceeded = 1;
            ReportLog(events, texts::kLogExtracted);
            return RunOutcome::Completed;
        }
        if (result == kExtractCancelled) return RunOutcome::Cancelled;
        if (result == kExtractPlaceRefused) {
            context.report.linkFound = true;
            ReportLog(events, texts::kLogLinkOnPath + linkFound_);
            return RunOutcome::Failed;
        }
        if (!inTheWay_.empty()) {
            ReportLog(events, texts::kLogSomethingInTheWay + inTheWay_);
            return RunOutcome::Failed;
        }
        if (result == kExtractDamaged) {
            ReportLog(events, texts::kLogPackageDamaged);
            return RunOutcome::PackageRefused;
        }
        const RunOutcome outcome = DiskWasFull() ? RunOutcome::DiskFull : RunOutcome::Failed;
        ReportLog(events, texts::kLogExtractFailed + std::to_string(result));
        return outcome;
    }

private:
    // What the earlier installation of this software put there, by kind.
    bool EarlierHad(const Text& path, bool isFolder) const {
        const auto found = earlierKinds_.find(WindowsPathKey(path));
        return found != earlierKinds_.end() && found->second == isFolder;
    }

    // Moves aside what stands where a member of the other kind goes: only
    // when the earlier version put it there.
    bool ClearOtherKind(const Text& path, bool wasFolder) {
        if (!EarlierHad(path, wasFolder)) {
            inTheWay_ = path;
            return false;
        }
        return context_->journal.MoveAside(path);
    }

    static Text ParentOf(const Text& path) {
        const std::int64_t parentEnd = ReverseFindText(path, "\\");
        return parentEnd > 3 ? Left(path, parentEnd - 1) : Text();
    }

    // In a folder this run made, only what this run put there can be: no
    // need to ask the file system.
    bool InFolderMadeHere(const Text& path) const {
        const Text parent = ParentOf(path);
        return !parent.empty() && madeFolders_.count(WindowsPathKey(parent)) != 0;
    }
    bool PutHere(const Text& path) const { return putHere_.count(WindowsPathKey(path)) != 0; }

    // The folder and its missing parents, each made through the journal;
    // looked for from the deepest level up, and only once each.
    bool MakeFolders(const Text& path) {
        const Text parent = ParentOf(path);
        if (!parent.empty() && !InFolderMadeHere(path) && platform::FileAttributes(parent) == platform::kNoFileAttributes &&
            !MakeFolders(parent))
            return false;
        if (!context_->journal.MakeFolder(path)) return false;
        madeFolders_.insert(WindowsPathKey(path));
        putHere_.insert(WindowsPathKey(path));
        return true;
    }

    // The attributes of what is at `path`, kNoFileAttributes for nothing.
    std::uint32_t AttributesAt(const Text& path) const {
        if (InFolderMadeHere(path) && !PutHere(path)) return platform::kNoFileAttributes;
        return platform::FileAttributes(path);
    }

    // No member goes through a link: every folder it passes through below
    // the installation directory, and a folder member's own, is looked at
    // before anything is written. A file's own name is cleared by moving
    // aside what is there.
    static bool CheckMember(void* self, const Text& destination, bool isFolder) {
        auto* step = static_cast<ExtractStep*>(self);
        const Text installDir = step->context_->plan.installDir;
        Text folders = WithoutTrailingSeparator(destination);
        if (!isFolder) {
            const std::int64_t parentEnd = ReverseFindText(folders, "\\");
            folders = parentEnd > 0 ? Left(folders, parentEnd - 1) : Text();
        }
        // Each folder once, however many members lie in it.
        const std::vector<Text> levels = PathLevels(folders);
        for (std::size_t i = PathLevels(installDir).size(); i < levels.size(); ++i) {
            if (!step->checkedLevels_.insert(WindowsPathKey(levels[i])).second) continue;
            if (IsLink(levels[i])) {
                step->linkFound_ = levels[i];
                return false;
            }
        }
        return true;
    }

    static bool PlaceFolder(void* self, const Text& destination, bool* existed) {
        auto* step = static_cast<ExtractStep*>(self);
        const Text path = WithoutTrailingSeparator(destination);
        const std::uint32_t attributes = step->AttributesAt(path);
        *existed = attributes != platform::kNoFileAttributes;
        if (*existed && (attributes & platform::kAttributeDirectory)) return true;
        if (*existed && !step->ClearOtherKind(path, false)) return false;
        return step->MakeFolders(path);
    }

    static bool PlaceFile(void* self, const Text& destination, bool* existed) {
        auto* step = static_cast<ExtractStep*>(self);
        const std::uint32_t attributes = step->AttributesAt(destination);
        *existed = attributes != platform::kNoFileAttributes;
        if (step->InFolderMadeHere(destination)) step->putHere_.insert(WindowsPathKey(destination));
        if (*existed) {
            const bool moved = (attributes & platform::kAttributeDirectory) ? step->ClearOtherKind(destination, true)
                                                                           : step->context_->journal.MoveAside(destination);
            if (!moved) return false;
        }
        return step->context_->journal.NoteFileWritten(destination);
    }

    StepContext* context_ = nullptr;
    std::map<Text, bool> earlierKinds_;
    // Folders this run made, and what it put into them (keys).
    std::set<Text> madeFolders_;
    std::set<Text> putHere_;
    std::set<Text> checkedLevels_;  // folders looked at for links
    Text inTheWay_;
    Text linkFound_;
};

}  // namespace

std::unique_ptr<InstallStep> MakeExtractStep() { return std::make_unique<ExtractStep>(); }

}  // namespace zipsetup
