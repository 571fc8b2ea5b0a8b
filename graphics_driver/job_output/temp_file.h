// The job's temporary files: one object per file with its name, the highest
// position written and the position, read/write/seek with the retry box on a
// failed write, and the register in the machine registry that lets a later
// job delete the files an earlier one left behind.
#pragma once

#include <cstdint>

#include "platform/win/base/win_types.h"
#include "graphics_driver/core/spool/temp_file_object.h"
#include "graphics_driver/job_output/band_sink.h"

// Every operation answers 0 (or a count) on success and -1 on failure
// (ResetTempFile and DeleteTempFile: see band_sink.h).
int CreateTempFile(TempFile* temp);
int HasTempFileData(const TempFile* temp);
int WriteTempFile(TempFile* temp, const void* bytes, uint32_t count);
int ReadTempFile(TempFile* temp, void* buffer, uint32_t count);
int SeekTempFile(TempFile* temp, int32_t offset);
int SeekTempFileEnd(TempFile* temp);
int GetTempFileSize(const TempFile* temp);
// The OK/Cancel box naming the file's drive: the box's answer (IDOK retries).
int ShowTempFileWriteError(const TempFile* temp);

// The register under HKLM "Software\Caldrix\KZ TRD Printer Driver\TempFile\":
// one subkey per file, its path with slashes, holding the time it was made
// and the process that made it.
int RegisterTempFile(const WCHAR* path);
int UnregisterTempFile(const WCHAR* path);
// Deletes the registered files that can be opened and unregisters them and
// those that are gone or held by a running job. The files of another process
// that still runs stay, registered, whatever their state.
int RemoveLeftoverTempFiles();
void SlashPath(WCHAR* text);
