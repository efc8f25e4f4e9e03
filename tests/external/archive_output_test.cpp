// Host paths in an archiver's lines shown in DOS form, as tables: which text
// is a path, where it ends, which view it lies below, and what is shown of a
// path below no view the caller may see.
#include "external/archive_output.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korax::external {
namespace {

struct Case {
    std::string Line;
    std::string Shown;
};

// C is a file area with the node's files below it on a drive of their own
// that the caller cannot name; D's directory has a blank in its name; an
// extraction into C:\OUT\ is staged beside it.
const std::vector<HostPathView> Views = {
    {"/srv/files", "C:\\", "", false},
    {"/srv/files/node", "N:\\", "", true},
    {"/srv/up loads", "D:\\", "", false},
    {"/srv/files/OUT/.korax-staging-ab12", "C:\\OUT\\", "/srv/files/OUT", false},
};

// The entries that exist, with their DOS paths (long names have aliases).
const std::map<std::string, std::string> Existing = {
    {"/srv/files/Read me first.txt", "C:\\README~1.TXT"},
    {"/srv/files/OUT/long-name.text", "C:\\OUT\\LONG-N~1.TEX"},
    {"/srv/files/OUT/Two Words", "C:\\OUT\\TWOWOR~1"},
    {"/srv/files/OUT/Two Words/x y.txt", "C:\\OUT\\TWOWOR~1\\XY~1.TXT"},
};

std::optional<std::string> Lookup(const std::string& host) {
    const auto found = Existing.find(host);
    return found == Existing.end() ? std::nullopt : std::optional<std::string>(found->second);
}

TEST(ShowHostPathsAsDos, HostPathsBelowAViewTakeItsDosDirectory) {
    const std::vector<Case> cases = {
        {"Archive:  /srv/files/TEXTS.ZIP", "Archive:  C:\\TEXTS.ZIP"},
        {"/srv/files", "C:\\"},
        {"/srv/files/", "C:\\"},
        {"/srv/files/arc/texts.zip", "C:\\ARC\\TEXTS.ZIP"},  // an 8.3 name in upper case
        {"  inflating: /srv/files/OUT/.korax-staging-ab12/A.TXT  ",
         "  inflating: C:\\OUT\\A.TXT  "},
        {"   creating: /srv/files/OUT/.korax-staging-ab12/SUB/", "   creating: C:\\OUT\\SUB"},
        {"/srv/files/OUT/.korax-staging-ab12", "C:\\OUT\\"},
        {"/srv/files/OUT/.korax-staging-ab12/long-name.text", "C:\\OUT\\LONG-N~1.TEX"},
        {"Extracting A.TXT to /srv/up loads/A.TXT  OK", "Extracting A.TXT to D:\\A.TXT  OK"},
        {"/srv/files/./A/../B.TXT", "C:\\B.TXT"},
        // Names with blanks, where the longer path exists.
        {"x: /srv/files/Read me first.txt is here", "x: C:\\README~1.TXT is here"},
        {"/srv/files/OUT/.korax-staging-ab12/Two Words/x y.txt  OK",
         "C:\\OUT\\TWOWOR~1\\XY~1.TXT  OK"},
        {"/srv/files/No such name.txt", "C:\\NO such name.txt"},
        // A sentence's punctuation, quotes and brackets are no part of a path.
        {"cannot find /srv/files/BAD.ZIP, /srv/files/BAD.ZIP.zip or /srv/files/X.ZIP.",
         "cannot find C:\\BAD.ZIP, C:\\BAD.ZIP.zip or C:\\X.ZIP."},
        {"'/srv/files/Q.ZIP' (/srv/files/R.ZIP)", "'C:\\Q.ZIP' (C:\\R.ZIP)"},
        {"name=/srv/files/A.TXT", "name=C:\\A.TXT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowHostPathsAsDos(c.Line, Views, Lookup), c.Shown) << c.Line;
    }
}

TEST(ShowHostPathsAsDos, PathsBelowNoViewTheCallerSeesShowNothingOfWhereTheyAre) {
    const std::vector<Case> cases = {
        {"/etc/passwd", "?:\\..."},
        {"warning: /srv/filesX/A.TXT not found", "warning: ?:\\... not found"},
        {"/srv/files/node/DOOR.SYS", "?:\\..."},  // the node's drive is not the caller's
        {"/srv/files/../etc/shadow", "?:\\..."},
        {"/srv/files/OUT/../../../etc", "?:\\..."},
        {"/srv", "?:\\..."},
        {"deferred: /tmp/zi4Xyz, /usr/bin/unzip", "deferred: ?:\\..., ?:\\..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowHostPathsAsDos(c.Line, Views, Lookup), c.Shown) << c.Line;
    }
}

TEST(ShowHostPathsAsDos, WordsThatAreNoPathsStayAsTheyAre) {
    const std::vector<Case> cases = {
        {"write error (disk full?).  Continue? (y/n/^C)",
         "write error (disk full?).  Continue? (y/n/^C)"},
        {"zip I/O error: No space left on device", "zip I/O error: No space left on device"},
        {"    linking: up -> /", "    linking: up -> /"},
        {"a // b", "a // b"},
        {"A.TXT -lh0- 100%", "A.TXT -lh0- 100%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowHostPathsAsDos(c.Line, Views, Lookup), c.Shown) << c.Line;
    }
}

TEST(ShowHostPathsAsDos, WithTheHostRootAsDriveCEveryPathIsOnIt) {
    const std::vector<HostPathView> root = {{"/", "C:\\", "", false}};
    EXPECT_EQ(ShowHostPathsAsDos("Archive:  /srv/bbs/X.ZIP", root, Lookup),
              "Archive:  C:\\SRV\\BBS\\X.ZIP");
    EXPECT_EQ(ShowHostPathsAsDos("/tmp/../srv/X.ZIP", root, Lookup), "C:\\SRV\\X.ZIP");
}

}  // namespace
}  // namespace korax::external
