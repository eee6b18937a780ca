#pragma once

#include <string>

namespace zo {

// INI profile files as the system reads and writes them ("pref.ini", "emotion.ini",
// "hotkey.ini"). The functions keep the buffer rules of the Windows profile calls they
// stand in for, because callers size their buffers by them. The file format and the
// treatment of blanks, quotes, comments, letter case and lines that are not understood
// are described with IniDocument.
//
// Reads never fail: a missing or unreadable file reads as an empty one. Writes are
// atomic (see WriteFileAtomically): a crash mid-write leaves the old file whole.
// Writes are serialised across threads and processes through a lock file beside the
// profile ("NAME.lock"), so two writers changing one file at once both keep their
// change.

// Copies the value of `key` in `section` into `buffer` of `size` characters, or
// `defaultValue` (trailing blanks dropped; null means "") when there is no such key.
// A text longer than size - 1 characters is cut to size - 1. The buffer is always
// NUL-terminated when size > 0. Returns the number of characters copied, without the
// terminator.
//
// A null `section` copies the list of section names and a null `key` the list of the
// section's keys instead: each name followed by a NUL, the list ended by one more NUL.
// A list that does not fit is cut, still ended by two NULs, and the result is then
// size - 2. Otherwise the result counts every character copied except the final NUL.
unsigned GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, unsigned size, const std::string& path);

// The list of section names, as GetPrivateProfileString with a null section.
unsigned GetPrivateProfileSectionNames(char* buffer, unsigned size, const std::string& path);

// The value of `key` read as a decimal integer: blanks, an optional sign, then digits
// up to the first other character ("12abc" reads 12, "abc" reads 0). `defaultValue`
// when the key is missing.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                         const std::string& path);

// Writes `value` for `key` in `section`, creating the file and the section as needed;
// the value is stored as given (a value with blanks at its ends or in quotes reads
// back trimmed and unquoted). A null `value` deletes the key; a null `key` deletes the
// whole section. Every line not concerned is kept as it was.
// Returns 1 on success, 0 when the file could not be read or written or a name or
// value cannot be stored in the format: a null or empty section, a section name with
// "]", a key with "=" or starting with "[", ";" or "#", or any line break in a name or
// value. Deleting something that does not exist succeeds without touching the file.
int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const std::string& path);

}  // namespace zo
