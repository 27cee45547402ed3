// Files as a DOS program's C library sees them. Names are DOS names (8.3, upper case, or the
// short alias the directory search gave) and are mapped to the real files of the current
// directory, or of the folder the file service is pointed at. Text mode ("rt", "wt") is MS-DOS's:
// CR LF is read as LF and 0x1A ends the file; LF is written as CR LF.
//
// A file opened for writing is written beside its target under a temporary name and only
// replaces the target, in one step, when dos_fclose succeeds: a failed or interrupted save
// leaves the previous file whole.
#pragma once

#include <cstdarg>

namespace platform {

struct DosFile;

// The largest file a program may read, far above any puzzle or saved game (a board of 27 x 30
// with its clues is a few KB): a larger file is not opened, and a file that grows past it as it
// is read fails there, so that no file holds the program reading for long.
constexpr unsigned long largest_readable_file = 16 * 1024 * 1024;

// Mode "r"/"rt"/"rb" reads, "w"/"wt"/"wb" writes (replacing the file); nullptr on failure,
// also for a name that is a directory. A name the machine's memory files hold is read from
// there rather than from the folder; in a memory folder (dos_use_memory_folder) files are read
// from and saved to its entries.
DosFile* dos_fopen(const char* name, const char* mode);
// As fgets: at most size - 1 bytes, up to and including a line feed; nullptr at the end.
char* dos_fgets(char* buffer, int size, DosFile* file);
// As ferror: non-zero once a read or write of the file has failed.
int dos_ferror(DosFile* file);
// As fprintf / fputs: a negative result on failure.
int dos_fprintf(DosFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int dos_vfprintf(DosFile* file, const char* format, va_list arguments);
int dos_fputs(const char* text, DosFile* file);
// Closes the file; for a written file, commits it over its name. 0 on success, -1 (EOF) when
// anything written to the file failed or the commit failed (the old file then stays as it was).
int dos_fclose(DosFile* file);

}  // namespace platform
