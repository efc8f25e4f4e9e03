/*
 * Asks the DOS layer for a new temporary file and turns any failure code into the empty text.
 */
#include "util/temp_name.h"

#include "platform/system/services.h"

namespace korax::util {

std::string MakeTempName(std::string_view directory) {
    std::string hostPath;
    if (platform::Dos().CreateTempFile(directory, hostPath) != 0) {
        return {};
    }
    return hostPath;
}

}  // namespace korax::util
