// New files made durable together: each written whole to a temporary file beside its name,
// then all of them synced to the disk at once, renamed to their names (never over a file
// that has come since) and each folder synced once. After a crash at any point every file
// of the batch is whole or absent; only temporary files (".NAME.rurtool-XXXXXX") may be
// left. One sync for the batch instead of one a file: what rurtool generate's many small
// files need.
#pragma once

#include <string>
#include <vector>

namespace rurtool {

class FileBatch {
  public:
    FileBatch() = default;
    // Removes the temporary files of a batch not committed.
    ~FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    // Writes the bytes to a temporary file beside path, whose name must be free (a symbolic
    // link, even to nothing, is in the way). Throws ToolError.
    void add(const std::string& path, const std::string& bytes);
    std::size_t size() const { return files_.size(); }

    // Syncs every file, gives each its name and syncs the folders; the batch is then empty.
    // Throws ToolError naming the first file that failed: those named before it are whole
    // and stay, the others are removed.
    void commit();

  private:
    struct Pending {
        std::string path;
        std::string temporary;
        int descriptor = -1;
    };
    void discard();
    std::vector<Pending> files_;
};

}  // namespace rurtool
