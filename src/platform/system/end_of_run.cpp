/*
 * Ends the program by throwing ProgramEnded, and runs the exit routines chained through ExitProc.
 */
#include "platform/system/end_of_run.h"

#include <charconv>
#include <string>

#include "platform/system/setting_refusals.h"

namespace korax::platform {

namespace {

bool startFailed = false;

}  // namespace

EndOfRunRoutine ExitProc = nullptr;

void EndProgram() { throw ProgramEnded{}; }

void EndFailedStart() {
    startFailed = true;
    throw ProgramEnded{};
}

bool StartFailed() { return startFailed; }

int StartFailureExitCode(SettingRefusals& refusals) {
    const std::optional<std::string> text = SettingValue("KORAX_START_FAILURE_EXIT");
    if (!text) {
        return 0;
    }
    int code = 0;
    const auto [end, result] = std::from_chars(text->data(), text->data() + text->size(), code);
    // from_chars stops at the first character that is no digit, so "12x" is caught by the test on
    // end.
    if (result != std::errc() || end != text->data() + text->size() || code < 0 || code > 255) {
        refusals.Refuse("KORAX_START_FAILURE_EXIT", *text, "an exit code from 0 to 255");
        return 0;
    }
    return code;
}

void RunEndOfRunChain() {
    while (ExitProc != nullptr) {
        const EndOfRunRoutine routine = ExitProc;
        // Cleared before the call, so that the routine can install the next one; left set, it
        // would run again forever.
        ExitProc = nullptr;
        routine();
    }
}

}  // namespace korax::platform
