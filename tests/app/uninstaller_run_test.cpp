// The uninstaller's whole run on the simulated platform: how each way it
// ends shows (boxes, exit codes), and what it leaves for its copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/gbk_texts.h"
#include "engine/uninstall_record.h"
#include "package/integrity_digest.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"
#include "tests/support/installer_run.h"

namespace zipsetup {
namespace {

using testing::Gbk;
using testing::InstallerRun;

// Runs the uninstaller against a simulated installation and compares what it showed, returned and
// left behind with what is expected. A round creates its InstallerRun, then the installed files
// and registry entry, then the record beside the uninstaller. Arguments, box answers and held
// files are set through the host functions, state shared with the run, so they must be in place
// before RunUninstaller. Afterwards the recorded events, the disk and the simulated registry are
// read. The last test starts from the copy's place and plays the second stage, in which the
// uninstaller itself goes.
UninstallRecord Record() {
    UninstallRecord record;
    record.softwareName = "Foo";
    record.installDir = "C:\\Apps\\";
    record.registryRoot = 4;
    record.paths = {{"Foo", true}, {"Foo\\a.txt", false}};
    return record;
}

// The record as the installation left it, beside the uninstaller at
// `uninstaller` (absent: nothing written).
void WriteRecordBeside(const Text& uninstaller, const std::optional<Bytes>& record) {
    if (!record) return;
    // The folder must exist by now: ofstream creates none and would fail silently. The temporary
    // stream closes with the statement, so the bytes are on disk before the run.
    std::ofstream(host::HostPathOf(RecordBesideProgram(uninstaller)).value(), std::ios::binary) << *record;
}

void MakeInstallation() {
    const std::filesystem::path folder = host::HostPathOf("C:\\Apps\\Foo").value();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a.txt") << "a";
    std::ofstream(folder / "\xe5\x8d\xb8\xe8\xbd\xbd.exe") << "uninstaller";  // 卸载.exe
    host::SetModuleFileName(UninstallerPath("C:\\Apps\\", "Foo"));
    // Root and key are the ones looked up after the run. The terminator is added as a character,
    // because a literal holding only a zero would append nothing.
    host::SetRegistryValue(0x80000002u, Text(texts::kUninstallKeyPrefix) + "Foo", "UninstallString",
                           "\"" + UninstallerPath("C:\\Apps\\", "Foo") + "\"" + '\0');
}

struct Box {
    std::string title;      // UTF-8
    std::string textStart;  // UTF-8: what the text begins with
};

struct UninstallCase {
    const char* what;
    std::string arguments;
    std::function<std::optional<Bytes>()> record;
    // Handed to the boxes in turn: 6 is Yes, 7 is No and 1 is OK, as MessageBox returns them.
    std::vector<int> answers;
    int exitCode;
    std::vector<Box> boxes;
    bool filesRemoved;  // a.txt is gone
    bool entryRemoved;
    // In the cases below the copy starts only where both the files and the entry went; otherwise
    // the uninstaller is kept for another try.
    bool copyStarted;
    std::function<void()> prepare = nullptr;
    bool elevated = true;
};

TEST(UninstallerRunTest, EachWayItEndsShowsAndExitsAsItShould) {
    const auto good = [] { return AssembleUninstallRecord(Record(), BuiltInIntegritySalt()); };
    // Alters one byte after the digest was made, so Foo\a.txt reads Foo\b.txt and the record no
    // longer matches. The path must stand in the record as plain bytes, or find would give npos
    // and the index would be out of range.
    const auto damaged = [good] {
        Bytes bytes = good();
        bytes[bytes.find("a.txt")] = 'b';
        return bytes;
    };
    const auto outside = [] {
        UninstallRecord record = Record();
        record.paths.push_back({"..\\Windows\\x.dll", false});
        return AssembleUninstallRecord(record, BuiltInIntegritySalt());
    };
    const auto held = [] { host::SetFileHeldOpen("C:\\Apps\\Foo\\a.txt", true); };
    const std::string title = u8"Foo 卸载";
    const std::string help = u8"卸载程序命令行参数";
    const Box question{title, u8"确定要从此电脑上完全删除“Foo”及其所有组件吗？"};
    const Box done{title, u8"“Foo”已从此电脑上删除。"};
    const Box inUse{title, u8"以下文件无法删除（可能正在使用中）。请关闭“Foo”后重新运行卸载程序：\r\n\r\nC:\\Apps\\Foo\\a.txt"};
    const Box entryKept{title, u8"未能删除“应用和功能”中的卸载信息（可能需要管理员权限），卸载程序已保留。"};
    const Box damagedBox{u8"卸载程序", u8"卸载程序已经损坏，无法卸载。"};
    // Without /S the exit code is 0 even when something failed, as a box has told the user; with
    // /S there is no box and the code alone tells.
    const UninstallCase cases[] = {
        {"/S removes", "/S", good, {}, 0, {}, true, true, true},
        {"asked, yes", "", good, {6, 1}, 0, {question, done}, true, true, true},
        {"asked, no", "", good, {7}, 0, {question}, false, false, false},
        {"/S, a file in use", "/S", good, {}, 1603, {}, false, false, false, held},
        {"asked, a file in use", "", good, {6, 1}, 0, {question, inUse}, false, false, false, held},
        // A standard user: the files go, the machine's entry cannot.
        {"/S, standard user", "/S", good, {}, 1603, {}, true, false, false, nullptr, false},
        {"asked, standard user", "", good, {6, 1}, 0, {question, entryKept}, true, false, false, nullptr, false},
        {"/S, damaged record", "/S", damaged, {}, 1392, {}, false, false, false},
        {"/S, no record beside it", "/S", [] { return std::optional<Bytes>(); }, {}, 1392, {}, false, false, false},
        {"damaged record", "", damaged, {}, 0, {damagedBox}, false, false, false},
        {"/S, a path outside", "/S", outside, {}, 1392, {}, false, false, false},
        {"/S, invalid switch", "/S /CLEANUP", good, {}, 87, {}, false, false, false},
        {"/CLEANUP outside the copy", "/CLEANUP=7", good, {}, 0, {{help, u8"参数无效：/CLEANUP=7"}}, false, false, false},
        {"/? shows the help", "/?", good, {}, 0, {{help, u8"用法：卸载程序 [/S]"}}, false, false, false},
    };
    for (const UninstallCase& c : cases) {
        InstallerRun run;
        MakeInstallation();
        WriteRecordBeside(UninstallerPath("C:\\Apps\\", "Foo"), c.record());
        host::SetElevated(c.elevated);
        host::SetCommandLineArguments(Gbk(c.arguments));
        host::SetMessageBoxAnswers(c.answers);
        if (c.prepare) c.prepare();
        EXPECT_EQ(run.RunUninstaller(), c.exitCode) << c.what;
        std::vector<const host::HostEvent*> boxes;
        for (const auto& e : run.Events())
            if (e.event == "messagebox") boxes.push_back(&e);
        // An ASSERT leaves the whole test, later cases included. The sizes must agree because the
        // loop below indexes both lists with one counter.
        ASSERT_EQ(boxes.size(), c.boxes.size()) << c.what;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(*boxes[i]->Text("title"), c.boxes[i].title) << c.what;
            // With position 0, rfind looks only at the start: 0 means the text begins with
            // textStart, npos that it does not.
            EXPECT_EQ(boxes[i]->Text("text")->rfind(c.boxes[i].textStart, 0), 0u)
                << c.what << ": " << *boxes[i]->Text("text");
        }
        EXPECT_FALSE(host::WindowWasCreated()) << c.what;
        EXPECT_EQ(!std::filesystem::exists(run.HostPath("C:\\Apps\\Foo\\a.txt")), c.filesRemoved) << c.what;
        EXPECT_EQ(!host::RegistryKeyExists(0x80000002u, Text(texts::kUninstallKeyPrefix) + "Foo"), c.entryRemoved)
            << c.what;
        EXPECT_EQ(run.Find("helper") != nullptr, c.copyStarted) << c.what;
        // The running uninstaller's own file always stays for its copy.
        EXPECT_TRUE(std::filesystem::exists(run.HostPath(UninstallerPath("C:\\Apps\\", "Foo")))) << c.what;
    }
}

// What the boxes list: at most ten files that stayed, then "……"; the
// folders kept because they hold the user's files.
TEST(UninstallerRunTest, TheBoxesListWhatStayed) {
    UninstallRecord record = Record();
    record.paths = {{"Foo", true}, {"Foo\\data", true}};
    for (int i = 0; i < 12; ++i) record.paths.push_back({"Foo\\f" + std::to_string(i) + ".txt", false});
    for (const bool inUse : {true, false}) {
        InstallerRun run;
        MakeInstallation();
        WriteRecordBeside(UninstallerPath("C:\\Apps\\", "Foo"), AssembleUninstallRecord(record, BuiltInIntegritySalt()));
        std::filesystem::create_directories(run.HostPath("C:\\Apps\\Foo\\data"));
        // Not in the record, so the data folder cannot be emptied and has to stay.
        std::ofstream(run.HostPath("C:\\Apps\\Foo\\data\\mine.txt")) << "the user's";
        for (int i = 0; i < 12; ++i) {
            const Text file = "C:\\Apps\\Foo\\f" + std::to_string(i) + ".txt";
            std::ofstream(run.HostPath(file)) << i;
            if (inUse) host::SetFileHeldOpen(file, true);
        }
        host::SetElevated(true);
        host::SetMessageBoxAnswers({6, 1});
        EXPECT_EQ(run.RunUninstaller(), 0);
        const host::HostEvent* last = nullptr;
        for (const auto& e : run.Events())
            if (e.event == "messagebox") last = &e;
        ASSERT_NE(last, nullptr);
        std::string expected;
        if (inUse) {
            expected = u8"以下文件无法删除（可能正在使用中）。请关闭“Foo”后重新运行卸载程序：\r\n";
            // f0 to f9 in the record's order, with f10 and f11 giving way to the dots. Sorted by
            // name, f10 would come right after f1.
            for (int i = 0; i < 10; ++i) expected += "\r\nC:\\Apps\\Foo\\f" + std::to_string(i) + ".txt";
            expected += u8"\r\n……";
        } else {
            expected = u8"“Foo”已从此电脑上删除。\r\n\r\n以下文件夹中还有不属于本软件的文件，已保留：\r\nC:\\Apps\\Foo\\data";
        }
        EXPECT_EQ(*last->Text("text"), expected) << inUse;
    }
}

TEST(UninstallerRunTest, TheCopyRemovesTheUninstallerOnceItHasEnded) {
    for (const bool ends : {true, false}) {
        InstallerRun run;
        MakeInstallation();
        std::filesystem::remove(run.HostPath("C:\\Apps\\Foo\\a.txt"));
        WriteRecordBeside(UninstallerPath("C:\\Apps\\", "Foo"), AssembleUninstallRecord(Record(), BuiltInIntegritySalt()));
        // The same 7 stands in the folder's name, in /CLEANUP and in SetProcessNeverEnds: it is
        // the process whose end the copy waits for.
        const Text copy = Text(host::kTemporaryFolder) + "\\zipsetup-uninstall-7\\" + texts::kUninstallerFileName;
        std::filesystem::create_directories(run.HostPath(Text(host::kTemporaryFolder) + "\\zipsetup-uninstall-7"));
        WriteRecordBeside(copy, AssembleUninstallRecord(Record(), BuiltInIntegritySalt()));
        // Has to follow MakeInstallation, which names the installed uninstaller as the running
        // program.
        host::SetModuleFileName(copy);
        host::SetCommandLineArguments("/CLEANUP=7");
        if (!ends) {
            host::SetProcessNeverEnds(7);
            // The uninstaller still holds its file: every attempt fails.
            host::SetFileHeldOpen(UninstallerPath("C:\\Apps\\", "Foo"), true);
        }
        // Exit code and boxes are the same in both rounds; only the folder shows whether the
        // removal worked.
        EXPECT_EQ(run.RunUninstaller(), 0);
        EXPECT_EQ(std::filesystem::exists(run.HostPath("C:\\Apps\\Foo")), !ends) << ends;
        EXPECT_EQ(run.Find("messagebox"), nullptr);
    }
}

}  // namespace
}  // namespace zipsetup
