#include "rurtool/file_batch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "rurtool/tool_error.h"
#include "rurtool/write_all.h"

namespace rurtool {

namespace {

constexpr char temporary_suffix[] = ".rurtool-XXXXXX";
constexpr mode_t new_file_mode = 0666;

ToolError failure(const std::string& path, int error) {
    return ToolError(path + ": " + std::strerror(error));
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary name beside the file's, that no puzzle of a run takes: a dot before it.
std::string temporary_for(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name) + "." + path.substr(name) + temporary_suffix;
}

}  // namespace

FileBatch::~FileBatch() {
    discard();
}

void FileBatch::discard() {
    for (const Pending& file : files_) {
        if (file.descriptor >= 0) close(file.descriptor);
        unlink(file.temporary.c_str());
    }
    files_.clear();
}

void FileBatch::add(const std::string& path, const std::string& bytes) {
    struct stat existing = {};
    if (lstat(path.c_str(), &existing) == 0)
        throw ToolError(path + " exists already (--force replaces it)");
    if (errno != ENOENT) throw failure(path, errno);
    Pending file{path, temporary_for(path), -1};
    file.descriptor = mkstemp(file.temporary.data());
    if (file.descriptor < 0) throw failure(path, errno);
    const mode_t mask = umask(0);
    umask(mask);
    const bool written =
        fchmod(file.descriptor, new_file_mode & ~mask) == 0 && write_all(file.descriptor, bytes);
    const int error = errno;
    files_.push_back(file);
    if (!written) {
        discard();
        throw failure(path, error);
    }
}

void FileBatch::commit() {
    if (files_.empty()) return;
    // One flush of the file system writes every file's data at once; each file's own sync
    // then finds nothing left to write, and reports any error of its own writing.
    syncfs(files_.front().descriptor);
    for (Pending& file : files_) {
        const bool synced = fsync(file.descriptor) == 0;
        const int error = errno;
        const bool closed = close(file.descriptor) == 0;
        file.descriptor = -1;
        if (!synced || !closed) {
            const std::string path = file.path;
            discard();
            throw failure(path, synced ? errno : error);
        }
    }
    // The name is taken only while it is free: by a rename that never replaces, or where the
    // file system has none, by a hard link and the temporary name's removal.
    std::set<std::string> folders;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const std::string path = files_[i].path;
        const std::string temporary = files_[i].temporary;
        bool named =
            renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
        if (!named && (errno == EINVAL || errno == ENOSYS)) {
            named = link(temporary.c_str(), path.c_str()) == 0;
            if (named) unlink(temporary.c_str());
        }
        if (!named) {
            const int error = errno;
            files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(i));
            discard();
            throw error == EEXIST ? ToolError(path + " exists already (--force replaces it)")
                                  : failure(path, error);
        }
        folders.insert(folder_of(path));
    }
    files_.clear();
    for (const std::string& folder : folders) {
        const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) throw failure(folder, errno);
        const bool synced = fsync(descriptor) == 0;
        const int error = errno;
        close(descriptor);
        if (!synced) throw failure(folder, error);
    }
}

}  // namespace rurtool
