#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Persistent key-value settings backed by a single SQLite file. Every Set/Delete is written
// through at once; reads come from an in-memory cache. Without an open file (never opened, after
// Close, or after a failed Open) the same calls work on an in-memory store only.
//
// Values are typed int, float or string. Reading a key with another type returns the default,
// except that GetFloat converts a stored int.
namespace Engine::Settings {

// Opens (creating it and its parent folders as needed) the store at `file`; a first start, with no
// file, logs nothing. A file that cannot serve as the store (empty, not SQLite, damaged, without
// the settings table) is moved aside to "<name>.corrupt-<YYYYmmdd-HHMMSS>[-N]" with an error line
// and replaced by a fresh store. A read-only store is moved aside likewise, with an error line,
// and its values go on in a new writable file; where that cannot be done they are used in memory.
// Returns false, after logging, only when no file store could be opened.
bool Open(const std::filesystem::path& file);
void Close();
bool IsOpen();
// Path of the open store; empty while not open.
std::filesystem::path Path();

int GetInt(std::string_view key, int defaultValue = 0);
float GetFloat(std::string_view key, float defaultValue = 0.f);
std::string GetString(std::string_view key, std::string_view defaultValue = "");

void SetInt(std::string_view key, int value);
void SetFloat(std::string_view key, float value);
void SetString(std::string_view key, std::string_view value);

bool HasKey(std::string_view key);
void DeleteKey(std::string_view key);
void DeleteAll();

// Kept for callers; every write is already durable.
void Save();

}  // namespace Engine::Settings
