#include "tools/pack/support/file_io.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>

#include "tools/files/file_bytes.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/pack_error.h"

namespace zipsetup::pack {
namespace fs = std::filesystem;

namespace {

// Removes the temporary file unless the rename has happened.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!committed_) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    const fs::path& path() const { return path_; }
    void Commit() { committed_ = true; }

private:
    fs::path path_;
    bool committed_ = false;
};

fs::path TemporaryNameBeside(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path name = path.filename();
    name += ".tmp-" + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++);
    return path.parent_path() / name;
}

}  // namespace

namespace {

[[noreturn]] void ThrowReadError(FileReadResult result, const fs::path& path, const std::string& what,
                                 std::uint64_t largest = kLargestInput) {
    const std::string shown = what + " " + PathToUtf8(path);
    switch (result) {
        case FileReadResult::Read: break;
        case FileReadResult::Missing: throw InputError(shown + ": no such file");
        case FileReadResult::Folder: throw InputError(shown + ": is a folder, not a file");
        case FileReadResult::NotAFile:
            throw InputError(shown + ": is not a regular file (a FIFO, a device or a socket); give a file");
        case FileReadResult::CannotOpen: throw InputError(shown + ": cannot be opened for reading");
        case FileReadResult::TooLarge:
            throw InputError(shown + (largest == kLargestInput ? ": too large (at most 2 GiB)"
                                                               : ": too large to be held in memory"));
        case FileReadResult::CannotRead: break;
    }
    throw InputError(shown + ": cannot be read");
}

}  // namespace

Bytes ReadWholeFile(const fs::path& path, const std::string& what, std::uint64_t largest) {
    Bytes bytes;
    const FileReadResult result = ReadFileBytes(path, largest, &bytes);
    if (result != FileReadResult::Read) ThrowReadError(result, path, what, largest);
    return bytes;
}

FileView ViewWholeFile(const fs::path& path, const std::string& what) {
    FileView view;
    const FileReadResult result = ViewFileBytes(path, kLargestInput, &view);
    if (result != FileReadResult::Read) ThrowReadError(result, path, what);
    return view;
}

void WriteFileAtomically(const fs::path& path, ByteSpan bytes, bool executable) {
    const std::string shown = PathToUtf8(path);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw OutputError("cannot write " + shown + ": the folder " + PathToUtf8(folder) + " does not exist");
    if (fs::is_directory(path, ec)) throw OutputError("cannot write " + shown + ": it is a folder");

    TemporaryFile temporary(TemporaryNameBeside(path));
    {
        std::ofstream out(temporary.path(), std::ios::binary | std::ios::trunc);
        if (!out) throw OutputError("cannot create " + PathToUtf8(temporary.path()));
        out.write(reinterpret_cast<const char*>(bytes.data), static_cast<std::streamsize>(bytes.size));
        out.close();
        if (!out) throw OutputError("cannot write " + PathToUtf8(temporary.path()) + " (disk full?)");
    }
    if (executable) {
        fs::permissions(temporary.path(),
                        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add, ec);
    }
    fs::rename(temporary.path(), path, ec);
    if (ec) throw OutputError("cannot rename " + PathToUtf8(temporary.path()) + " to " + shown + ": " + ec.message());
    temporary.Commit();
}

}  // namespace zipsetup::pack
