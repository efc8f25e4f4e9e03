#include "commands/files/wildcard.h"

#include <gtest/gtest.h>

namespace korax::testing {
namespace {

TEST(ApplyWildcard, BuildsTheDestinationName) {
    struct Case {
        const char* Name;
        const char* Pattern;
        const char* Result;
    };
    for (const Case& c : {
             Case{"README.TXT", "*.*", "README.TXT"},
             Case{"README.TXT", "*.BAK", "README.BAK"},
             Case{"README.TXT", "X*.BAK", "XEADME.BAK"},
             Case{"README.TXT", "??ST.*", "REST.TXT"},
             Case{"README.TXT", "NEW.TXT", "NEW.TXT"},
             Case{"README.TXT", "B.*", "B.TXT"},
             Case{"README.TXT", "*.B*", "README.BXT"},
             Case{"MAKEFILE", "*.BAK", "MAKEFILE.BAK"},
             // A pattern without a dot has no extension part.
             Case{"README.TXT", "NEW", "NEW"},
             Case{"README.TXT", "*", "README"},
             Case{"MAKEFILE", "*.*", "MAKEFILE"},
             Case{"MAKEFILE", "*.?", "MAKEFILE"},
             // "?" past the end of the source's part takes nothing.
             Case{"AB.C", "????????.???", "AB.C"},
             Case{"AB.C", "??X?.?Y?", "ABX.CY"},
             Case{"A.TXT", "?B*.*", "AB.TXT"},
             // "*" past the end of the source's part adds nothing.
             Case{"AB.TXT", "ABC*.*", "ABC.TXT"},
             // Beyond 8 and 3 characters the pattern is ignored.
             Case{"README.TXT", "ABCDEFGHIJ.KLMN", "ABCDEFGH.KLM"},
             Case{"README.TXT", "??????????.????", "README.TXT"},
             // The extension is built only from the pattern's own part.
             Case{"README.TXT", "*.", "README"},
             Case{"README", "*.T?T", "README.TT"},
         }) {
        EXPECT_EQ(files::ApplyWildcard(c.Name, c.Pattern), c.Result)
            << c.Name << " with " << c.Pattern;
    }
}

}  // namespace
}  // namespace korax::testing
