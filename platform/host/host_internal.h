// Shared by the simulated platform's own files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/gbk_characters.h"

namespace zipsetup::host {

// A Windows path resolved against drive C:: its components below the root.
struct ResolvedPath {
    std::vector<Text> components;  // GBK
};
std::optional<ResolvedPath> ResolveWindowsPath(const Text& windowsPath);
std::string HostPathOf(const ResolvedPath& path);
Text WindowsPathOf(const ResolvedPath& path);
void SetCurrentDirectoryComponents(const ResolvedPath& path);


void RecordCall(std::string line);
std::string Utf8(const Text& gbk);
void Emit(const char* event, std::vector<std::pair<std::string, std::string>> texts = {},
          std::vector<std::pair<std::string, std::int64_t>> numbers = {});

// Each part puts its own state back.
void ResetPaths();
void ResetRegistry();
void ResetFiles();
void ResetProcesses();
void ResetShell();
void ResetProcessState();

// Whether the simulated installer runs elevated.
bool ProcessIsElevated();

// The installer executable's file name, for its entry in the process list.
Text ModuleBaseName();

}  // namespace zipsetup::host
