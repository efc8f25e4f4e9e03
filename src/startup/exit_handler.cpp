/*
 * Hooks cleanup into the end of the run through platform::ExitProc. The work is read from
 * ExitRegistrations, and each entry is reset once handled, so a repeated call does not handle it
 * again.
 */
#include "startup/exit_handler.h"

#include "platform/system/end_of_run.h"
#include "platform/system/services.h"
#include "startup/settings.h"

namespace korax::startup {

namespace {

platform::EndOfRunRoutine PreviousExitProc = nullptr;

}  // namespace

void InstallExitHandler() {
    // Install once: a second call would remember ExitHandler itself and lose the routine saved
    // before.
    PreviousExitProc = platform::ExitProc;
    platform::ExitProc = ExitHandler;
}

void ExitHandler() {
    platform::ExitProc = PreviousExitProc;
    PreviousExitProc = nullptr;
    // The close comes before the deletions, since a file still open may refuse to be deleted.
    PendingFile& closeFile = ExitRegistrations.PendingCloseFile;
    if (closeFile.Set) {
        platform::Dos().CloseFile(closeFile.Handle);
        closeFile = PendingFile{};
    }
    PendingFile& eraseFile = ExitRegistrations.PendingEraseFile;
    if (eraseFile.Set) {
        if (eraseFile.TempFile) {
            platform::Dos().DeleteTempFile(eraseFile.Path);
        } else {
            platform::Dos().DeleteFile(eraseFile.Path);
        }
        eraseFile = PendingFile{};
    }
    std::string& staging = ExitRegistrations.PendingStagingDirectory;
    if (!staging.empty()) {
        platform::Dos().RemoveStagingDirectory(staging);
        staging.clear();
    }
}

}  // namespace korax::startup
