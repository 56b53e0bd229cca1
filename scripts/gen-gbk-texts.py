#!/usr/bin/env python3
"""Writes common/gbk_texts.h: the installer's own texts as GBK byte escapes.

Sources stay UTF-8; each constant carries its UTF-8 form beside the GBK bytes
so that a test can check one against the other. The package's field markers
and defaults are read from package/package_fields.def.

    gen-gbk-texts.py            writes the header
    gen-gbk-texts.py --check    exit 1 when the header is not what it would write
"""
import pathlib
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
from package_fields import read_fields

TEXTS = [
    # Package container markers.
    ("kMarkerInstallDataStart", "<安装数据>"),
    ("kMarkerInstallDataEnd", "</安装数据>"),
    ("kMarkerDigestStart", "<完整性校验>"),
    ("kMarkerDigestEnd", "</完整性校验>"),
    # The fields' markers and defaults come from package/package_fields.def
    # (FIELD_TEXTS below); the uninstall field's parts:
    ("kMarkerDisplayVersionStart", "<显示版本>"),
    ("kMarkerDisplayVersionEnd", "</显示版本>"),
    ("kMarkerPublisherStart", "<发布者>"),
    ("kMarkerPublisherEnd", "</发布者>"),
    ("kUninstallerFileName", "卸载.exe"),
    # The record of an installation, beside the uninstaller.
    ("kUninstallRecordFileName", "卸载.dat"),
    # The uninstaller's record of one installation.
    ("kMarkerRecordStart", "<卸载数据>"),
    ("kMarkerRecordEnd", "</卸载数据>"),
    ("kMarkerInstallDirStart", "<安装目录>"),
    ("kMarkerInstallDirEnd", "</安装目录>"),
    ("kMarkerShortcutFileStart", "<快捷方式文件>"),
    ("kMarkerShortcutFileEnd", "</快捷方式文件>"),
    ("kMarkerShortcutTargetStart", "<快捷方式目标>"),
    ("kMarkerShortcutTargetEnd", "</快捷方式目标>"),
    ("kMarkerRegistryRootStart", "<注册位置>"),
    ("kMarkerRegistryRootEnd", "</注册位置>"),
    ("kMarkerInstalledPathsStart", "<安装清单>"),
    ("kMarkerInstalledPathsEnd", "</安装清单>"),
    # Package refusal.
    ("kBrokenPackageTitle", "安装程序已经损坏"),
    ("kDigestMismatchSentence", "\r\n安装程序不完整！无法安装，请重新下载！"),
    ("kMissingArchiveSentence", "\r\n\r\n安装程序已经损坏！无法安装，请重新下载！"),
    # Default installation directory.
    ("kProgramFiles", "C:\\Program Files"),
    ("kProgramFilesX86", "C:\\Program Files (x86)"),
    ("kDriveCRoot", "C:\\"),
    ("kUninstallKeyPrefix", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"),
    ("kUninstallStringSuffix", "\\UninstallString"),
    ("kCandidateStartMarker", "==="),
    # Extraction.
    ("kArchiveSuffix", "安装包文件.zip"),
    # Install log.
    ("kLogPreparing", "正在准备安装。。。"),
    ("kLogArchiveWritten", "正在提取文件。。。"),
    ("kLogExtracting", "正在解压文件。。。"),
    ("kLogExtracted", "正在解压完毕！"),
    ("kLogArchiveWriteFailed", "正在提取文件失败！"),
    ("kLogExtractFailed", "正在解压文件失败！错误代码："),
    ("kLogTailNoRights", "可能没有相应系统权限！"),
    ("kLogTailRunAsAdmin", "请尝试 [以管理员身份运行] 安装："),
    ("kLogTailCancel", "点击 [取消] 退出本次安装。"),
    ("kLogTerminator", "\r\n\r\n"),
    ("kLogCreatingShortcut", "正在创建桌面快捷方式图标！"),
    ("kLogSucceeded", "安装成功！正在打开软件主程序！"),
    ("kLogPartialArchiveDeleted", "已删除未写完的安装包文件。"),
    ("kLogNoShortcut", "未创建桌面快捷方式（/NOSHORTCUT）。"),
    ("kLogFilesInUse", "以下文件正被其他程序使用，无法替换，未安装任何文件："),
    ("kFilesInUseQuestion", "以下文件正被其他程序使用，无法替换。请关闭这些程序后点击“重试”，或点击“取消”不安装："),
    ("kProgramsUsingFiles", "正在使用这些文件的程序："),
    ("kLogRunningAsSystem", "以 SYSTEM 账户运行：不显示窗口，快捷方式放在公用桌面，不启动软件。"),
    ("kAlreadyRunning", "本软件的另一个安装或卸载正在进行。请等它结束后再试。"),
    ("kLogPackageDamaged", "安装程序中的安装包已经损坏，无法解压！"),
    ("kLogProgramNotStarted", "未启动软件主程序：无法以当前桌面用户的身份启动（安装程序以管理员身份运行）。"),
    # Where no program is started: no run setting, or an unattended run.
    ("kLogInstalled", "安装成功！"),
    ("kLogNoProgramToStart", "未启动软件主程序：安装包没有指定要运行的程序。"),
    ("kLogUnattendedNotStarted", "未启动软件主程序：无人值守安装（/S、/P）不启动程序。"),
    ("kLogNoProgramForShortcut", "未创建桌面快捷方式：没有要运行的软件主程序。"),
    # Unattended logs name each process ended.
    ("kLogProcessEnded", "已结束进程："),
    # Shortcut.
    ("kShortcutDescriptionSuffix", " - 桌面快捷图标"),
    ("kShortcutExtension", ".lnk"),
    # Web page fallback.
    ("kHtmClassKey", ".htm"),
    ("kShellOpenCommand", "\\shell\\open\\command"),
    # Window.
    ("kCaptionAccept", "接 受"),
    ("kCaptionReject", "拒 绝"),
    ("kCaptionInstall", "安 装"),
    ("kCaptionCancel", "取 消"),
    ("kCaptionBrowse", "浏 览"),
    ("kLabelTargetFolder", "目标文件夹"),
    ("kLabelProgress", "安装进度"),
    ("kBrowseTitle", "请选择要安装到目录文件夹"),
    # Names of the window's controls.
    ("kNameHyperlink", "超级链接框1"),
    ("kNameZipComponent", "ZIP压缩"),
    ("kNameProgressBar", "进度条1"),
    ("kNameLabelProgress", "标签2"),
    ("kNameBrowseButton", "按钮浏览"),
    ("kNamePathBox", "编辑框路径"),
    ("kNameLabelTargetFolder", "标签1"),
    ("kNameDirectoryPanel", "图片框选择目录"),
    ("kNameCoverCanvas", "画板版权图片"),
    ("kNameRejectButton", "按钮拒绝"),
    ("kNameAcceptButton", "按钮接受"),
    ("kNameContentBox", "编辑框显示内容"),
    # Registry access: a root code outside 1..5 is a programming error.
    ("kFatalInvalidRootKey", "注册表根键代码无效："),
    ("kFatalOutOfMemory", "内存不足，安装程序无法继续运行。"),
    # How a run ended: the log file's last line, and the exit codes' meanings.
    ("kOutcomeCompleted", "安装成功"),
    ("kOutcomeNotWritten", "安装失败：无法写入安装包文件（没有权限或目录不存在）"),
    ("kOutcomeDiskFull", "安装失败：磁盘空间不足"),
    ("kOutcomeFailed", "安装失败：解压文件失败"),
    ("kOutcomeCancelled", "安装已取消"),
    ("kOutcomePackageRefused", "安装程序已经损坏："),
    ("kOutcomeInvalidParameter", "参数无效："),
    ("kOutcomeFatal", "致命错误"),
    ("kOutcomeAlreadyRunning", "安装未进行：本软件的另一个安装或卸载正在进行"),
    ("kOutcomeFilesInUse", "安装失败：有文件正被其他程序使用，未安装任何文件"),
    ("kOutcomeExitCode", "，退出代码："),
    # The switches' help and the invalid-parameter box.
    ("kHelpTitle", "安装程序命令行参数"),
    ("kHelpUsage", "用法：安装程序 [/S | /P] [/D=目录] [/LOG=文件] [/NOSHORTCUT] [/NOSTARTMENU]"),
    ("kHelpSilentName", "/S"),
    ("kHelpSilent", "静默安装：不显示窗口，不打开网页，不启动软件"),
    ("kHelpPassiveName", "/P"),
    ("kHelpPassive", "被动安装：只显示安装进度，自动开始，无需点击"),
    ("kHelpDirectoryName", "/D=目录"),
    ("kHelpDirectory", "安装目录，须为绝对路径；作为最后一个参数时可含空格而不加引号"),
    ("kHelpLogName", "/LOG=文件"),
    ("kHelpLog", "把安装日志逐行写入文件（UTF-8）"),
    ("kHelpNoShortcutName", "/NOSHORTCUT"),
    ("kHelpNoShortcut", "不创建桌面快捷方式"),
    ("kHelpHelpName", "/?、/HELP"),
    ("kHelpHelp", "显示本说明"),
    ("kHelpExitCodes", "退出代码（/S 和 /P）："),
    ("kInvalidParameterTitle", "安装程序参数无效"),
    # The uninstall entry and uninstaller, written after the files.
    ("kLogWritingUninstaller", "正在写入卸载程序。。。"),
    ("kLogUninstallerNotWritten", "未能写入卸载程序，本软件不会出现在“应用和功能”中："),
    ("kLogWritingUninstallEntry", "正在写入卸载信息。。。"),
    ("kLogUninstallEntryForUser", "没有管理员权限：卸载信息已写入当前用户（HKEY_CURRENT_USER）。"),
    ("kLogUninstallEntryNotWritten", "未能写入卸载信息，本软件不会出现在“应用和功能”中。"),
    ("kLogUninstallNameUnusable", "软件名称不能用作文件夹名：未写入卸载程序和卸载信息。"),
    # The uninstaller.
    ("kUninstallTitleSuffix", " 卸载"),
    ("kUninstallQuestionStart", "确定要从此电脑上完全删除“"),
    ("kUninstallQuestionEnd", "”及其所有组件吗？"),
    ("kUninstallDoneEnd", "”已从此电脑上删除。"),
    ("kUninstallDoneStart", "“"),
    ("kUninstallKeptFolders", "以下文件夹中还有不属于本软件的文件，已保留："),
    ("kUninstallFailedStart", "以下文件无法删除（可能正在使用中）。请关闭“"),
    ("kUninstallFailedEnd", "”后重新运行卸载程序："),
    ("kUninstallRecordDamaged", "卸载程序已经损坏，无法卸载。"),
    ("kUninstallPathOutside", "卸载清单中含有安装目录之外的路径，已拒绝卸载："),
    ("kUninstallHelpTitle", "卸载程序命令行参数"),
    ("kUninstallerTitle", "卸载程序"),
    ("kUninstallEntryKept", "未能删除“应用和功能”中的卸载信息（可能需要管理员权限），卸载程序已保留。请以管理员身份重新运行卸载程序："),
    # An installation's transaction: its backup folder and journal, and what
    # the log says when a run fails, is cancelled, or finds one cut off.
    ("kBackupFolderSuffix", ".安装备份"),
    ("kJournalFileName", "安装变更.dat"),
    ("kLogBackupFolderNotMade", "无法创建安装备份文件夹："),
    ("kLogSomethingInTheWay", "此位置已有不属于本软件的文件或文件夹，无法安装："),
    ("kLogUninstallerFailed", "未能写入卸载程序："),
    ("kLogUninstallEntryFailed", "未能写入卸载信息："),
    ("kLogRecordFailed", "未能写入安装记录："),
    ("kLogShortcutNotMade", "未能创建桌面快捷方式："),
    ("kLogCancelled", "已取消安装。"),
    ("kLogRestored", "已撤销本次安装所做的全部更改，恢复为安装前的状态。"),
    ("kLogNotRestored", "以下文件或文件夹未能恢复为安装前的状态："),
    ("kLogEarlierRunUndone", "上次安装被中断：已撤销其所做的更改。"),
    ("kLogEarlierRunCompleted", "上次安装被中断：已完成其收尾。"),
    ("kLogEarlierRunNotUndone", "上次安装被中断，其更改未能撤销，本次未做任何更改："),
    ("kUninstallInterruptedNotUndone", "本软件上次的安装被中断，其更改未能撤销，未卸载任何文件。请重新运行安装程序："),
    ("kUninstallHelp", "用法：卸载程序 [/S]\r\n\r\n/S\t静默卸载：不显示任何对话框\r\n/?、/HELP\t显示本说明\r\n\r\n退出代码（/S）：\r\n0\t卸载成功\r\n87\t参数无效\r\n1223\t卸载已取消\r\n1618\t本软件的另一个安装或卸载正在进行\r\n1392\t卸载程序已经损坏\r\n1603\t有文件或卸载信息无法删除，卸载程序已保留"),
    # Listed programs still running before the files are written: asked in
    # an interactive run, closed politely first in every run.
    ("kClosePrograms", "以下程序正在运行，安装前需要关闭它们："),
    ("kCloseProgramsAdvice", "请先保存其中的工作。点击“继续”由安装程序关闭这些程序，或自行关闭后点击“重试”；点击“取消”不安装。"),
    ("kWindowTitlesStart", "："),
    ("kWindowTitleStart", "“"),
    ("kWindowTitleEnd", "”"),
    ("kListSeparator", "、"),
    ("kLogProgramClosed", "已关闭程序："),
    ("kLogEndedAfterAsking", "（请求关闭后仍在运行）"),
    ("kLogProcessNotEnded", "未能结束进程："),
    ("kLogProgramsStillRunning", "未安装：要关闭的程序仍在运行。"),
    # The installed program could not be started.
    ("kLogProgramStartFailed", "未启动软件主程序：无法启动 "),
    # The Start menu entry, beside the desktop shortcut.
    ("kMarkerStartMenuFileStart", "<开始菜单快捷方式>"),
    ("kMarkerStartMenuFileEnd", "</开始菜单快捷方式>"),
    ("kMarkerStartMenuTargetStart", "<开始菜单快捷方式目标>"),
    ("kMarkerStartMenuTargetEnd", "</开始菜单快捷方式目标>"),
    ("kLogCreatingStartMenu", "正在创建开始菜单快捷方式！"),
    ("kLogNoStartMenu", "未创建开始菜单快捷方式（/NOSTARTMENU）。"),
    ("kLogStartMenuNotMade", "未能创建开始菜单快捷方式："),
    ("kHelpNoStartMenuName", "/NOSTARTMENU"),
    ("kHelpNoStartMenu", "不创建开始菜单快捷方式"),
    # Software this PC cannot run: the box and the log name both machines.
    ("kPlatformUnsupportedTitle", "无法安装"),
    ("kPlatformNeedsStart", "本软件需要 "),
    ("kPlatformNeedsMiddle", " 版 Windows（或能运行它的 Windows），此电脑是 "),
    ("kPlatformNeedsEnd", " 版 Windows，无法安装。未做任何更改。"),
    ("kOutcomePlatformUnsupported", "安装失败：此电脑无法运行本软件，未做任何更改"),
    ("kOutcomeDetailSeparator", "："),
    # Links (junctions, symbolic links) on an installation's paths, and
    # uninstaller records that are not this folder's or this account's.
    ("kLogLinkOnPath", "安装路径上的文件夹是一个链接（联接点或符号链接），为安全起见未做任何更改："),
    ("kUninstallKeptLinks", "以下文件夹已变成链接（联接点或符号链接），为安全起见未进入其中删除，已保留："),
    ("kUninstallNotOwnFolder", "卸载清单记录的安装位置不是本卸载程序所在的文件夹，已拒绝卸载："),
    ("kUninstallOtherAccount", "此软件是为另一个用户安装的，其卸载信息在该用户的注册表中，本次运行无法访问，未卸载任何文件。请以该用户身份运行卸载程序："),
    ("kLogPathNotRepresentable", "路径中含有无法在中文（GBK）编码中表示的字符，无法安装到此位置："),
]


FIELDS = read_fields()
# Each field's start and end markers, and the default of a text field.
FIELD_TEXTS = [text for f in FIELDS for text in ((f"kMarker{f.id}Start", f"<{f.tag}>"),
                                                   (f"kMarker{f.id}End", f"</{f.tag}>"))] + [(f"kDefault{f.id}", f.default_text) for f in FIELDS if f.default_text is not None]
# After the outer markers, as they were written before the fields had a file.
TEXTS[4:4] = FIELD_TEXTS


def literal(data: bytes) -> str:
    parts = []
    for b in data:
        if 0x20 <= b < 0x7F and chr(b) not in '"\\?':
            parts.append(('c', chr(b)))
        else:
            parts.append(('x', "\\x%02x" % b))
    s = '"'
    prev = None
    for kind, piece in parts:
        if prev == 'x' and kind == 'c' and piece in "0123456789abcdefABCDEF":
            s += '" "'
        s += piece
        prev = kind
    return s + '"'


def utf8_literal(text: str) -> str:
    return 'u8"' + text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n").replace('"', '\\"') + '"'


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    lines = [
        "// Generated by scripts/gen-gbk-texts.py: do not edit by hand.",
        "// The installer's own texts as GBK (code page 936) bytes, each with its",
        "// UTF-8 form, which tests compare with a real conversion.",
        "#pragma once",
        "",
        "#include <cstddef>",
        "",
        "namespace zipsetup::texts {",
        "",
        "struct GbkText {",
        "    const char* gbk;",
        "    std::size_t size;",
        "    const char* utf8;",
        "    const char* name;",
        "};",
        "",
    ]
    for name, text in TEXTS:
        data = text.encode("gbk")
        shown = text.replace("\r", "\\r").replace("\n", "\\n")
        lines.append(f'// "{shown}"')  # quoted: a comment ending in a backslash would continue
        lines.append(f"inline constexpr char {name}[] = {literal(data)};")
    lines += ["", "// The package's fields in package order: markers and the default of a text",
              "// field (package/package_fields.def).",
              "struct PackageFieldTexts {", "    const char* start;", "    const char* end;",
              "    const char* defaultText;  // nullptr: none", "};",
              "inline constexpr PackageFieldTexts kPackageFieldTexts[] = {"]
    for f in FIELDS:
        default = f"kDefault{f.id}" if f.default_text is not None else "nullptr"
        lines.append(f"    {{kMarker{f.id}Start, kMarker{f.id}End, {default}}},")
    lines += ["};"]
    lines += ["", "inline constexpr GbkText kAllTexts[] = {"]
    for name, text in TEXTS:
        data = text.encode("gbk")
        lines.append(f"    {{{name}, {len(data)}, {utf8_literal(text)}, \"{name}\"}},")
    lines += ["};", "", "}  // namespace zipsetup::texts", ""]
    target = root / "common" / "gbk_texts.h"
    text = "\n".join(lines)
    # --check: a test that the header is the one the texts and the package's
    # fields (package/package_fields.def) make.
    if sys.argv[1:] == ["--check"]:
        if target.read_text(encoding="utf-8") == text:
            return 0
        print("common/gbk_texts.h is stale: run scripts/gen-gbk-texts.py")
        return 1
    target.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
