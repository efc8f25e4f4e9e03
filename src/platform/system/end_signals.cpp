/*
 * Turns signals into flags plus a byte in a pipe, so that ordinary code can act on them outside
 * the handlers. A handler sets its flag first and then wakes; the waiter polls the read end,
 * empties it and looks at the flags. The end flags stay set for good, while the dump flag is
 * cleared when it is taken.
 */
#include "platform/system/end_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

namespace korax::platform {

namespace {

volatile sig_atomic_t endSignalled = 0;  // the signal's number
volatile sig_atomic_t endRequested = 0;
volatile sig_atomic_t dumpRequested = 0;
int wakeRead = -1;
int wakeWrite = -1;

void Wake() {
    if (wakeWrite >= 0) {
        // The signal may have interrupted code that is about to look at errno, so what write()
        // leaves there is undone.
        const int saved = errno;
        const char byte = 1;
        // The result may be ignored: a write fails on a full pipe, but then the read end is
        // readable already.
        [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
        errno = saved;
    }
}

void OnEndSignal(int signal) {
    // The first signal keeps its place: SIGHUP followed by SIGTERM still reads as SIGHUP.
    if (endSignalled == 0) {
        endSignalled = signal;
    }
    Wake();
}

void OnDumpSignal(int) {
    dumpRequested = 1;
    Wake();
}

void OnBrokenPipe(int) {}

bool IgnoredNow(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void Catch(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking call returns at once
    sigaction(signal, &action, nullptr);
}

}  // namespace

void KeepBrokenPipesHarmless() {
    struct sigaction current {};
    sigaction(SIGPIPE, nullptr, &current);
    // An ignored SIGPIPE already yields EPIPE, and a handler in place is left alone.
    if (current.sa_handler == SIG_DFL) {
        Catch(SIGPIPE, OnBrokenPipe);
    }
}

void InstallSignalHandlers() {
    if (wakeRead >= 0) {
        return;
    }
    int pipeEnds[2];
    // Made before the handlers are installed, so that the first signal caught finds the write end.
    // Close-on-exec keeps both ends out of child programs.
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = pipeEnds[0];
        wakeWrite = pipeEnds[1];
    }
    Catch(SIGHUP, OnEndSignal);
    Catch(SIGTERM, OnEndSignal);
    for (const int interrupt : {SIGINT, SIGQUIT}) {
        if (!IgnoredNow(interrupt)) {
            Catch(interrupt, OnEndSignal);
        }
    }
    Catch(SIGUSR1, OnDumpSignal);
    KeepBrokenPipesHarmless();
}

bool EndSignalled() {
    return endSignalled != 0 || endRequested != 0;
}

void RequestEnd() {
    endRequested = 1;
    Wake();
}

std::string EndSignalName() {
    switch (endSignalled) {
        case 0:
            return {};
        case SIGHUP:
            return "SIGHUP";
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGQUIT:
            return "SIGQUIT";
        default:
            return "signal " + std::to_string(endSignalled);
    }
}

int SignalWakeDescriptor() {
    return wakeRead;
}

void DrainSignalWake() {
    char bytes[64];
    // Ends when the empty pipe returns -1, which needs O_NONBLOCK; a blocking read would sleep
    // here.
    while (wakeRead >= 0 && read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

bool TakeScreenDumpRequest() {
    if (dumpRequested == 0) {
        return false;
    }
    // Cleared before the caller dumps, so a SIGUSR1 during the dump asks for another; several
    // before one look count once.
    dumpRequested = 0;
    return true;
}

}  // namespace korax::platform
