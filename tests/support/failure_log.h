// The log of a failed installation as the simulated window reports it
// (UTF-8), for the tests that compare a whole log: the entries before the
// failure, the failure, and the tail that suggests running as administrator.
#pragma once

#include <string>
#include <vector>

namespace zipsetup::testing {

inline constexpr char kLogPreparingUtf8[] = u8"正在准备安装。。。";
inline constexpr char kLogArchiveWrittenUtf8[] = u8"正在提取文件。。。";
inline constexpr char kLogExtractingUtf8[] = u8"正在解压文件。。。";
inline constexpr char kLogExtractedUtf8[] = u8"正在解压完毕！";

// The three entries every failed write or extraction ends with.
inline std::vector<std::string> FailureLogTail(const std::string& errorPageUrl) {
    return {u8"可能没有相应系统权限！", std::string(u8"请尝试 [以管理员身份运行] 安装：") + errorPageUrl,
            u8"点击 [取消] 退出本次安装。"};
}

// The temporary archive could not be created or written; `partialDeleted`:
// it was created, and deleted again.
// After the run's first change the log says the state before was restored.
inline const char kLogRestoredUtf8[] = u8"已撤销本次安装所做的全部更改，恢复为安装前的状态。";

// `restored`: the installation directory was there (or made), so the run had
// begun and undid itself.
inline std::vector<std::string> WriteFailedLog(const std::string& errorPageUrl, bool partialDeleted = false,
                                               bool restored = true) {
    std::vector<std::string> log = {kLogPreparingUtf8, u8"正在提取文件失败！"};
    if (partialDeleted) log.push_back(u8"已删除未写完的安装包文件。");
    if (restored) log.push_back(kLogRestoredUtf8);
    const std::vector<std::string> tail = FailureLogTail(errorPageUrl);
    log.insert(log.end(), tail.begin(), tail.end());
    return log;
}

// The extraction ended with `code`.
inline std::vector<std::string> ExtractFailedLog(int code, const std::string& errorPageUrl) {
    std::vector<std::string> log = {kLogPreparingUtf8, kLogArchiveWrittenUtf8, kLogExtractingUtf8,
                                    u8"正在解压文件失败！错误代码：" + std::to_string(code), kLogRestoredUtf8};
    const std::vector<std::string> tail = FailureLogTail(errorPageUrl);
    log.insert(log.end(), tail.begin(), tail.end());
    return log;
}

}  // namespace zipsetup::testing
