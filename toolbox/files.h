// File services: open, create, close, delete and rename by name, read and write at the file
// position, position, length and modification stamp. Every service answers a failure code
// (0 on success) and never raises; callers raise or inspect the code. File type detection
// tells a world document from a text file by its first bytes.
#pragma once

#include <cstdint>

#include "toolbox/failure.h"
#include "toolbox/pstring.h"
#include "toolbox/types.h"

// A file reference is the platform's file handle; -1 never names an open file.
using FileRef = int16_t;

// Saving a document copies this into the world, which then also writes its recorded history.
extern int16_t gSaveHistoryOption;

// Access denied while reading or writing (the code a null handle also gives).
constexpr int16_t kFileAccessIO = kNullHandleErr;

// Open modes of skOpenFileByName.
constexpr int16_t kOpenRead = 1, kOpenWrite = 2, kOpenReadWrite = 3;

int16_t skOpenFileByName(const PString& name, int16_t volume, int16_t dataFlag, int16_t resFlag,
                         int16_t dataMode, int16_t resMode, FileRef* dataRef, FileRef* resRef);
int16_t skCloseFile(FileRef ref, int16_t ignored);
int16_t CloseFileRef(FileRef ref);
// DOS packed date in the high 16 bits, packed time in the low 16; 0 when unknown.
uint32_t skGetFileModDate(const PString& name, FileRef ref);
int16_t CreateFileByName(const PString& name, int16_t ignored, FileRef* ref);
int16_t DeleteFileByName(const PString& name);
int16_t RenameFileByName(const PString& oldName, const PString& newName);
int16_t GetFilePos(FileRef ref, int32_t* position);
// Mode 1 from the start, 2 from the end, 3 from the current position; others do nothing.
int16_t SetFilePos(FileRef ref, int16_t mode, int32_t offset);
// count in: bytes asked; out: bytes done, -1 on failure. A short read at the end is no failure.
int16_t ReadFileBytes(FileRef ref, int32_t* count, void* buffer);
int16_t WriteFileBytes(FileRef ref, int32_t* count, const void* buffer);
int16_t GetFileLength(FileRef ref, int32_t* length);
int16_t GetFileLengthChecked(const void* name, FileRef ref, int32_t* length);

// Saving without harm to what is there: whether a file of the name can be written (an existing
// plain file is opened for writing and left as it was, a missing one is made and removed
// again), with the code of what stands in the way when it cannot (a folder, a pipe, a name
// the system refuses); the bytes free for an unprivileged writer on the file system of the
// name's folder, in 64 bits; the file a save of the name replaces (a symbolic link's target,
// so that the link stays a link); and a new, empty file of a unique name in the same folder
// as the name (so that renaming it over the name never crosses file systems) with the mode
// of the file of the name, or for a new file the mode the user's umask gives.
int16_t TestFileWritable(const PString& name);
int16_t GetFreeSpaceFor(const PString& name, int64_t* bytes);
int16_t ResolveSaveTarget(const PString& name, PString* target);
int16_t MakeTempFileBeside(const PString& name, PString* temp);
// The folder part of a path, without its last separator; "." for a bare name.
PString FolderOfPath(const PString& path);

// The text after the last backslash; without one, after the last colon; else the whole text.
const char* FileNamePart(const char* path);
// Within FileNamePart, the text after the first '.'; without a dot, the empty text at the end.
const char* FileExtensionPart(const char* path);
bool HasWildcards(const char* text);
// 'kv X' for a world document, 'TEXT' for a text file (Algorithms of the file services).
uint32_t GetFileTypeCode(PString name);
