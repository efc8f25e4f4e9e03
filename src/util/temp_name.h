// Makes the temporary file that captures a child program's output.
#pragma once

#include <string>
#include <string_view>

namespace korax::util {

// Creates a new empty file under a generated name in a host directory (the
// host's temporary directory when Directory is empty: TEMP when it names a
// host directory, else TMPDIR, else /tmp; never the caller's current
// directory) and returns its host path; the empty text when none can be
// made. The file is created exclusively, for its owner only, and kept: the
// caller erases it. Handing on a bare name instead, its file deleted, would
// leave a moment in which anyone could put a file or a link there.
std::string MakeTempName(std::string_view directory);

}  // namespace korax::util
