// SPDX-License-Identifier: MIT
// platform/host/signals.h: SIGINT and SIGTERM as quit requests; a second SIGINT ends the process (130).
#pragma once
#include <string>

namespace platform {

// Installs the handlers; ansiTerminal: write the colour reset before the hard exit.
void InstallQuitSignals(bool ansiTerminal);
void RemoveQuitSignals();
bool QuitSignalled();

// The temporary file of a save in progress, removed if a second SIGINT ends the process.
void NoteTempFile(const std::string& path);
void ForgetTempFile();

// The recording under way, named on stderr if a second SIGINT ends the process before it is done.
void NoteUnfinishedRecording(const std::string& path, const std::string& partPath);
void ForgetUnfinishedRecording();

// Output to a console nobody reads any more fails with EPIPE instead of ending the process.
void IgnoreBrokenPipe();

}  // namespace platform
