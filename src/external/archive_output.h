// What an archiver wrote, in the words a DOS caller reads: the host paths in
// its lines are shown as DOS paths, so that no host layout reaches the
// caller, while the archiver's own words stay as they are.
//
// A host path is taken to begin at a "/" at the start of a line or after a
// blank, a quote, an opening bracket, "=", ":" or ","; it runs to the next
// blank, quote or closing bracket (a drive's directory is matched whole,
// blanks and all, and so is a name with blanks that names an existing
// entry), and a ".", ",", ":" or ";" at its end is the sentence's.
// "." and ".." are applied to its names. A path below a view (a drive's
// directory, a staging directory) is shown below that view's DOS directory;
// every other path, and one below a view that is not shown, is "?:\...".
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korax::external {

struct HostPathView {
    std::string Host;  // an absolute host directory ("/" for the root itself)
    std::string Dos;   // the DOS directory it is shown as, ending in "\" ("C:\", "C:\OUT\")
    // The host directory in which the names below it are looked up (a
    // staging directory's are in its destination once brought into place);
    // empty: Host itself.
    std::string NamesFrom;
    bool Hidden = false;  // a drive the caller cannot name: nothing below it is shown
};

// The DOS form of an existing host path ("C:\ARC\LONGNA~1.ZIP"), or none.
using DosPathLookup = std::function<std::optional<std::string>(const std::string& hostPath)>;

// The line with every host path in it shown in DOS form. A name that is a
// valid 8.3 name once upper-cased is shown so; another is shown as the DOS
// view names it, which `lookup` says, and as it is where the lookup knows
// none.
std::string ShowHostPathsAsDos(std::string_view line, std::span<const HostPathView> views,
                               const DosPathLookup& lookup);

// Shown for a host path that lies on no drive the caller can name.
inline constexpr std::string_view UnnamedHostPath = "?:\\...";

}  // namespace korax::external
