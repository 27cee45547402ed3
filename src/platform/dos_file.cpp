// MS-DOS text-mode files over POSIX descriptors, with our own buffers, so that the text-mode
// translation and every write error are in our hands.
//
// A file opened for writing is a temporary file beside its target, named ".rupa-XXXXXX.$TM":
// its extension "$TM" keeps it out of any search for "*.R?R" while it exists. dos_fclose
// flushes it, syncs it to the disk and renames it over the target; when anything failed on
// the way the temporary file is removed and the target stays as it was. The file is locked
// (flock) while it is written, so that a later save can tell the leftovers of a save that was
// killed, which it removes, from the file of a save still running. In a memory folder the
// written bytes wait in the file until dos_fclose puts them in place of the entry's.
//
// Through a link of the player's own to a file in a folder the player cannot write, no
// temporary file can be made there, and the file is written in place instead: the bytes wait
// until dos_fclose, which reserves their room, writes them over the old ones and cuts the file
// to length; when anything fails on the way the old bytes are put back.
#include "platform/dos_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_directory.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr std::size_t buffer_size = 8192;
constexpr char end_of_file_mark = 0x1A;
constexpr char temporary_name[] = ".rupa-XXXXXX.$TM";
constexpr char temporary_prefix[] = ".rupa-";
constexpr int temporary_suffix_length = 4;  // ".$TM" after the random part
constexpr mode_t new_file_mode = 0666;      // before the umask, as fopen creates files

}  // namespace

struct DosFile {
    int descriptor = -1;
    bool writing = false;
    bool text = true;
    bool failed = false;  // a read or write went wrong
    std::vector<char> buffer = std::vector<char>(buffer_size);
    // Reading: the unread bytes are buffer[start, end); at_end once the end (or 0x1A in text
    // mode) has been reached.
    std::size_t start = 0;
    std::size_t end = 0;
    bool at_end = false;
    std::size_t bytes_read = 0;
    // Writing: buffer[0, end) waits to be written to the temporary file.
    std::string temporary_path;
    std::string target_path;
    // Writing to a memory folder: the entry of target_path gets written when the file closes.
    MemoryFolder* memory = nullptr;
    std::string written;
    // Writing in place: descriptor is the target itself, and the bytes wait in written.
    bool in_place = false;
};

namespace {

struct Mode {
    bool writing = false;
    bool text = true;
};

// "r", "rt", "rb", "w", "wt" and "wb"; nothing else.
bool parse_mode(const char* mode, Mode& parsed) {
    if (mode == nullptr) return false;
    if (mode[0] == 'r' || mode[0] == 'w') {
        parsed.writing = mode[0] == 'w';
    } else {
        return false;
    }
    if (mode[1] == '\0') return true;
    if ((mode[1] != 't' && mode[1] != 'b') || mode[2] != '\0') return false;
    parsed.text = mode[1] == 't';
    return true;
}

// --- Reading ---

// The next byte of the file without taking it; -1 at the end.
int peek_raw(DosFile& file) {
    if (file.start == file.end) {
        if (file.at_end) return -1;
        ssize_t count;
        do {
            count = read(file.descriptor, file.buffer.data(), file.buffer.size());
        } while (count < 0 && errno == EINTR);
        if (count <= 0) {
            if (count < 0) file.failed = true;
            file.at_end = true;
            return -1;
        }
        // A file that grows past the limit as it is read (one under /proc, say) is cut off
        // there, and the read fails.
        file.bytes_read += static_cast<std::size_t>(count);
        if (file.bytes_read > largest_readable_file) {
            file.failed = true;
            file.at_end = true;
            return -1;
        }
        file.start = 0;
        file.end = static_cast<std::size_t>(count);
    }
    return static_cast<unsigned char>(file.buffer[file.start]);
}

// The next byte as the program reads it; -1 at the end. In text mode CR LF arrives as LF and
// 0x1A ends the file; a CR without LF after it stays.
int next_byte(DosFile& file) {
    int byte = peek_raw(file);
    if (byte < 0) return -1;
    if (file.text && byte == end_of_file_mark) {
        file.start = file.end;
        file.at_end = true;
        return -1;
    }
    ++file.start;
    if (file.text && byte == '\r' && peek_raw(file) == '\n') {
        ++file.start;
        return '\n';
    }
    return byte;
}

DosFile* open_for_reading(const std::string& real, bool text) {
    // Without O_NONBLOCK a FIFO would hold the program until someone writes to it.
    int descriptor = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return nullptr;
    struct stat status = {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > static_cast<off_t>(largest_readable_file)) {
        int error = S_ISDIR(status.st_mode) ? EISDIR : S_ISREG(status.st_mode) ? EFBIG : EINVAL;
        close(descriptor);
        errno = error;
        return nullptr;
    }
    // Left non-blocking: a regular file does not care, and a file under /proc that would wait
    // for data of its own (the kernel log) fails at once instead.
    auto* file = new DosFile;
    file->descriptor = descriptor;
    file->text = text;
    return file;
}

// A file of the machine's memory files: the bytes are the buffer, and the end is known.
DosFile* open_in_memory(const std::string& bytes, bool text) {
    if (bytes.size() > largest_readable_file) {
        errno = EFBIG;
        return nullptr;
    }
    auto* file = new DosFile;
    file->text = text;
    file->buffer.assign(bytes.begin(), bytes.end());
    file->end = bytes.size();
    file->at_end = true;
    return file;
}

// An entry of a memory folder, for reading.
DosFile* open_memory_entry(const MemoryFolder& folder, const std::string& real, bool text) {
    const auto found = folder.entries.find(real);
    if (found == folder.entries.end()) {
        errno = ENOENT;
        return nullptr;
    }
    if (found->second.directory) {
        errno = EISDIR;
        return nullptr;
    }
    return open_in_memory(found->second.bytes, text);
}

// --- Writing ---

// Writes the buffered bytes. After the first failure nothing more is written: the file is
// lost anyway, and dos_fclose reports it.
void flush(DosFile& file) {
    if (file.memory != nullptr || file.in_place) {
        file.written.append(file.buffer.data(), file.end);
        file.end = 0;
        return;
    }
    std::size_t done = 0;
    while (!file.failed && done < file.end) {
        ssize_t count = write(file.descriptor, file.buffer.data() + done, file.end - done);
        if (count < 0) {
            if (errno != EINTR) file.failed = true;
        } else {
            done += static_cast<std::size_t>(count);
        }
    }
    file.end = 0;
}

void put_byte(DosFile& file, char byte) {
    if (file.end == file.buffer.size()) flush(file);
    file.buffer[file.end++] = byte;
}

void put_bytes(DosFile& file, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (file.text && bytes[i] == '\n') put_byte(file, '\r');
        put_byte(file, bytes[i]);
    }
}

// Removes the temporary files that saves killed on the way left in the directory: those no
// running save holds locked. The lock is taken on the very file the name stands for, so a file
// put in its place meanwhile is left alone.
void remove_leftovers(const std::string& directory) {
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) return;
    const std::size_t name_length = sizeof temporary_name - 1;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != name_length || name.rfind(temporary_prefix, 0) != 0 ||
            name.compare(name_length - temporary_suffix_length, temporary_suffix_length,
                         temporary_name + name_length - temporary_suffix_length) != 0)
            continue;
        const std::string path = directory + name;
        int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0) continue;
        struct stat opened, named;
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0 && fstat(descriptor, &opened) == 0 &&
            S_ISREG(opened.st_mode) && lstat(path.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            unlink(path.c_str());
        }
        close(descriptor);
    }
    closedir(listing);
}

// A temporary file beside the target, locked for as long as it is written. A sweeper may have
// taken the new file for a leftover before it was locked: then it is made again.
int create_temporary(std::string& path, const std::string& directory) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        path = directory + temporary_name;
        int descriptor = mkostemps(path.data(), temporary_suffix_length, O_CLOEXEC);
        if (descriptor < 0) return -1;
        struct stat status;
        if (flock(descriptor, LOCK_EX) == 0 && fstat(descriptor, &status) == 0 &&
            status.st_nlink > 0)
            return descriptor;
        close(descriptor);
    }
    errno = EEXIST;
    return -1;
}

// The file a save name stands for. Through a symbolic link owned by the player (the effective
// user) it is the file the link names; a link owned by anyone else, planted in a folder others
// may write, or a chain of links that leads to nothing, is a file in the way: the name itself,
// which the save replaces. Each link's text is read between two looks at it, so that a link
// put in its place meanwhile is not taken for the player's. Nothing, with errno set, when the
// name cannot be looked at.
std::optional<std::string> save_target(const std::string& name) {
    constexpr int most_links = 40;  // as the kernel follows
    const auto& look = machine().file_calls.look;
    std::string path = name;
    for (int links = 0; links <= most_links; ++links) {
        struct stat before, after;
        if (look(path.c_str(), &before) != 0) {
            if (errno == ENOENT) return name;
            return std::nullopt;
        }
        if (!S_ISLNK(before.st_mode)) return path;
        if (before.st_uid != geteuid()) return name;
        char text[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), text, sizeof text);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) {
            if (length >= 0) errno = ENAMETOOLONG;
            return std::nullopt;
        }
        if (look(path.c_str(), &after) != 0 || after.st_dev != before.st_dev ||
            after.st_ino != before.st_ino || after.st_uid != before.st_uid)
            return name;
        const std::string next(text, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        path =
            next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
    }
    errno = ELOOP;
    return std::nullopt;
}

mode_t creation_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return new_file_mode & ~mask;
}

// The target of a link of the player's own, opened to be written in place, when its folder
// cannot be written. Only a regular file that the player may read (to put the old bytes back)
// and write, and that has no other name: a hard link's other name must keep the old game.
DosFile* open_in_place(const std::string& target, const struct stat& looked, bool text) {
    int descriptor = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) return nullptr;
    struct stat opened;
    if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino || opened.st_nlink != 1) {
        close(descriptor);
        errno = EACCES;
        return nullptr;
    }
    auto* file = new DosFile;
    file->descriptor = descriptor;
    file->writing = true;
    file->text = text;
    file->in_place = true;
    file->target_path = target;
    return file;
}

DosFile* open_for_writing(const std::string& real, bool text) {
    if (real.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    const std::optional<std::string> found = save_target(real);
    if (!found) return nullptr;
    const std::string& target = *found;
    mode_t mode;
    struct stat status;
    std::optional<std::pair<uid_t, gid_t>> owner;
    const bool present = lstat(target.c_str(), &status) == 0;
    if (!present && errno != ENOENT) return nullptr;
    if (!present || S_ISLNK(status.st_mode)) {
        // A new file, also in place of a link that is not followed.
        mode = creation_mode();
    } else {
        if (!S_ISREG(status.st_mode)) {
            errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
            return nullptr;
        }
        // A read-only file is not replaced, as MS-DOS would not open it for writing.
        if (access(target.c_str(), W_OK) != 0) return nullptr;
        mode = status.st_mode & 07777;
        owner = {status.st_uid, status.st_gid};
    }

    std::size_t slash = target.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    remove_leftovers(directory);
    std::string temporary;
    int descriptor = create_temporary(temporary, directory);
    if (descriptor < 0) {
        // Only through the player's own link: a save name in a folder the player cannot write
        // is refused, as a temporary file is the promise that the old game stays whole.
        if ((errno == EACCES || errno == EPERM) && target != real && owner)
            return open_in_place(target, status, text);
        return nullptr;
    }
    // The file replaced keeps its owner and group; where they cannot be kept, it is not
    // replaced at all (someone else's saved game must not become ours).
    struct stat created;
    if (owner && (fstat(descriptor, &created) != 0 || created.st_uid != owner->first ||
                  created.st_gid != owner->second)) {
        if (fchown(descriptor, owner->first, owner->second) != 0) {
            int error = errno;
            unlink(temporary.c_str());
            close(descriptor);
            errno = error;
            return nullptr;
        }
    }
    fchmod(descriptor, mode);
    auto* file = new DosFile;
    file->descriptor = descriptor;
    file->writing = true;
    file->text = text;
    file->temporary_path = temporary;
    file->target_path = target;
    return file;
}

// A save into a memory folder, refused where the disk's would be: for a folder, a read-only
// file, or a name that names nothing.
DosFile* open_memory_for_writing(MemoryFolder& folder, const std::string& real, bool text) {
    const auto found = folder.entries.find(real);
    if (real.empty() || real.find('/') != std::string::npos) {
        errno = ENOENT;
        return nullptr;
    }
    if (found != folder.entries.end() && (found->second.directory || found->second.read_only)) {
        errno = found->second.directory ? EISDIR : EACCES;
        return nullptr;
    }
    auto* file = new DosFile;
    file->writing = true;
    file->text = text;
    file->memory = &folder;
    file->target_path = real;
    return file;
}

// Makes the rename itself durable; the file is already in place, so a failure here is not
// the save's failure.
void sync_directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    machine().file_calls.sync(descriptor);
    close(descriptor);
}

bool write_at_start(int descriptor, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            pwrite(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (count < 0 && errno != EINTR) return false;
        if (count == 0) {
            errno = EIO;  // no progress: never loop on it
            return false;
        }
        if (count > 0) done += static_cast<std::size_t>(count);
    }
    return true;
}

bool read_whole(int descriptor, std::string& bytes) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return false;
    if (status.st_size > static_cast<off_t>(largest_readable_file)) {
        errno = EFBIG;
        return false;
    }
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (count < 0 && errno != EINTR) return false;
        if (count == 0) break;  // it shrank meanwhile
        if (count > 0) done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    return true;
}

// Another save writing the same file in place waits its turn, for a second at most.
bool lock_for_writing(int descriptor) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        usleep(10000);
    }
    errno = EWOULDBLOCK;
    return false;
}

// Where the file system (or the browser's) cannot reserve room, the restore covers a full disk.
bool reserve_room(int descriptor, off_t length) {
#ifdef __EMSCRIPTEN__
    (void)descriptor;
    (void)length;
    return true;
#else
    return fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, length) == 0 || errno == EOPNOTSUPP ||
           errno == ENOSYS;
#endif
}

// The old bytes are read first and put back if any step fails. The room for the new bytes is
// reserved before the first is written, so that a full disk or a file size limit stops the
// save with the file untouched. While the file is torn, the signals that would end the program
// wait; a SIGKILL or a crash then can still leave it torn, which no in-place write prevents.
bool write_in_place(DosFile& file) {
    const FileCalls& calls = machine().file_calls;
    const int descriptor = file.descriptor;
    if (!lock_for_writing(descriptor)) return false;
    std::string old;
    if (!read_whole(descriptor, old)) return false;
    const std::string& bytes = file.written;
    const off_t length = static_cast<off_t>(bytes.size());
    if (length > static_cast<off_t>(old.size()) && !reserve_room(descriptor, length)) return false;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const bool written = write_at_start(descriptor, bytes) && ftruncate(descriptor, length) == 0 &&
                         calls.sync(descriptor) == 0;
    if (!written) {
        const int error = errno;
        if (write_at_start(descriptor, old)) ftruncate(descriptor, static_cast<off_t>(old.size()));
        calls.sync(descriptor);
        errno = error;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

int close_written(DosFile& file) {
    flush(file);
    if (file.in_place) {
        const bool written = !file.failed && write_in_place(file);
        const int error = errno;
        close(file.descriptor);  // also lets go of the lock
        errno = error;
        return written ? 0 : EOF;
    }
    if (file.memory != nullptr) {
        if (file.failed) return EOF;
        file.memory->entries[file.target_path] = MemoryFolder::Entry{std::move(file.written)};
        return 0;
    }
    const FileCalls& calls = machine().file_calls;
    if (!file.failed && calls.sync(file.descriptor) != 0) file.failed = true;
    // Renamed while still locked, so that no sweeper takes it for a leftover first; the data
    // is on the disk already, so the close cannot lose any of it.
    if (!file.failed && calls.rename(file.temporary_path.c_str(), file.target_path.c_str()) != 0) {
        file.failed = true;
    }
    if (file.failed) {
        int error = errno;
        unlink(file.temporary_path.c_str());
        close(file.descriptor);
        errno = error;
        return EOF;
    }
    close(file.descriptor);
    sync_directory_of(file.target_path);
    return 0;
}

}  // namespace

DosFile* dos_fopen(const char* name, const char* mode) {
    Mode parsed;
    if (name == nullptr || !parse_mode(mode, parsed)) {
        errno = EINVAL;
        return nullptr;
    }
    if (!parsed.writing) {
        const std::map<std::string, std::string>& memory = machine().memory_files.by_dos_name;
        if (const auto held = memory.find(name); held != memory.end())
            return open_in_memory(held->second, parsed.text);
    }
    const std::string real = dos_real_name(name);
    if (MemoryFolder* memory = machine().memory_folder) {
        return parsed.writing ? open_memory_for_writing(*memory, real, parsed.text)
                              : open_memory_entry(*memory, real, parsed.text);
    }
    const std::string path = real.empty() ? real : dos_host_path(real);
    return parsed.writing ? open_for_writing(path, parsed.text)
                          : open_for_reading(path, parsed.text);
}

char* dos_fgets(char* buffer, int size, DosFile* file) {
    if (buffer == nullptr || file == nullptr || file->writing || size <= 0) return nullptr;
    bool failed_before = file->failed;
    int count = 0;
    while (count < size - 1) {
        int byte = next_byte(*file);
        if (byte < 0) break;
        buffer[count++] = static_cast<char>(byte);
        if (byte == '\n') break;
    }
    if ((count == 0 && size > 1) || (file->failed && !failed_before)) return nullptr;
    buffer[count] = '\0';
    return buffer;
}

int dos_ferror(DosFile* file) {
    return file != nullptr && file->failed ? 1 : 0;
}

int dos_vfprintf(DosFile* file, const char* format, va_list arguments) {
    if (file == nullptr || !file->writing || format == nullptr) return -1;
    char small[512];
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) {
        file->failed = true;
        return -1;
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        put_bytes(*file, small, static_cast<std::size_t>(length));
    } else {
        std::vector<char> large(static_cast<std::size_t>(length) + 1);
        va_copy(copy, arguments);
        std::vsnprintf(large.data(), large.size(), format, copy);
        va_end(copy);
        put_bytes(*file, large.data(), static_cast<std::size_t>(length));
    }
    return file->failed ? -1 : length;
}

int dos_fprintf(DosFile* file, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int result = dos_vfprintf(file, format, arguments);
    va_end(arguments);
    return result;
}

int dos_fputs(const char* text, DosFile* file) {
    if (text == nullptr || file == nullptr || !file->writing) return EOF;
    put_bytes(*file, text, std::strlen(text));
    return file->failed ? EOF : 0;
}

int dos_fclose(DosFile* file) {
    if (file == nullptr) return EOF;
    int result = 0;
    if (file->writing) {
        result = close_written(*file);
    } else if (file->descriptor >= 0 && close(file->descriptor) != 0) {
        result = EOF;
    }
    delete file;
    return result;
}

}  // namespace platform
