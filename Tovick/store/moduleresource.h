#pragma once
// Resources that the logic library carries inside itself, and writing them
// to files. The two empty template databases are the library's resources of
// type "database": 1004 for file.db3 and 1005 for result.db3.
#include <string>

constexpr int IDR_DATABASE_FILE = 1004;
constexpr int IDR_DATABASE_RESULT = 1005;

// Finds resource (type, id). Returns -1 when the library lacks it; with no
// buffer returns its size in bytes; else copies it into buffer (which holds at
// least that size) and returns the size.
int ReadModuleResource(const char* type, int id, void* buffer);
// Creates path (replacing an existing file) with the bytes; 1 on success, 0
// when it cannot be created or written. The file appears whole or not at all.
int WriteBufferToFile(const std::string& path, const void* bytes, int length);
// Writes resource (type, id) to path; 1 on success, 0 when the resource is
// missing or the file cannot be written.
int ExtractResourceToFile(const char* type, int id, const std::string& path);

// The statements that build each template database from nothing; exposed for
// the tests that compare a created database with them.
const char* databaseTemplateSchema(int id);
