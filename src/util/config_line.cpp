/*
 * Reads past lines whose first byte is ';', then cuts the next line at its first ';' and trims it:
 * "a=1 ; x" gives "a=1".
 */
#include "util/config_line.h"

#include "util/text.h"

namespace korax::util {

std::string ReadConfigLine(TextReader& stream) {
    std::string line = stream.ReadLine();
    // A line with blanks before its ';' is not skipped here; it comes back as the empty text.
    while (!line.empty() && line.front() == ';' && !stream.AtEnd()) {
        line = stream.ReadLine();
    }
    if (stream.AtEnd() && !line.empty() && line.front() == ';') {
        return {};
    }
    if (const auto comment = line.find(';'); comment != std::string::npos) {
        line.resize(comment);
    }
    return Trim(line);
}

}  // namespace korax::util
