// What a shell line prints, for the tests that show that a line built from
// quoted pieces arrives in the shell as the words it was built from.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/process/posix_child_programs.h"
#include "support/temp_tree.h"

namespace korax::testing {

// Runs the line through /bin/sh in the tree with its output and error
// captured in the tree's "out", and gives what it wrote; the shell must
// start and end with exit code 0.
inline std::string ShellOutput(const TempTree& tree, const std::string& line) {
    platform::PosixChildPrograms children(platform::ChildConsole{}, nullptr);
    platform::ChildRequest request;
    request.Program = "/bin/sh";
    request.Arguments = {"-c", line};
    request.WorkingDirectory = tree.Root();
    request.OutputFile = tree.Path("out");
    const platform::ChildResult result = children.Run(request);
    EXPECT_EQ(result.StartError, 0) << line;
    EXPECT_EQ(result.ExitStatus, 0) << line;
    return tree.Read("out");
}

}  // namespace korax::testing
