// The kernel sandbox set up once start-up is done: the children's prepared
// (DOOR.SYS, the board's files and the configuration file are known only
// now, and no child may reach them), and the door's own entered, after the
// log, the watch socket and the line have been opened.
#pragma once

#include "platform/dos/posix_dos.h"
#include "platform/process/posix_child_programs.h"
#include "platform/process/sandbox.h"
#include "startup/startup.h"

namespace korax::shell {

// Every line about what cannot be confined goes to standard error. The
// children's sandbox lives until the end of the run.
void ConfineAfterStartUp(const startup::StartUpPaths& paths, const platform::DosSettings& dos,
                         const platform::SandboxSettings& settings,
                         platform::PosixChildPrograms& children);

}  // namespace korax::shell
