// What start-up reads before the platform's settings: which keywords of the
// configuration file name the door's settings.
#include "startup/start_sources.h"

#include <gtest/gtest.h>

namespace korax::startup {
namespace {

TEST(IsSettingKeyword, NamesEachSettingAndNothingElse) {
    struct Case {
        const char* Keyword;
        bool Setting;
    };
    for (const Case c : {
             Case{"KORAX_LOG", true},
             Case{"KORAX_CHILD_LOG", true},
             Case{"KORAX_START_FAILURE_EXIT", true},
             Case{"KORAX_COM1", true},
             Case{"KORAX_COM16", true},
             Case{"KORAX_DRIVE_A", true},
             Case{"KORAX_ACCESS_Z", true},
             Case{"KORAX_LABEL_C", true},
             // Misspelt, or a port or drive there is not: no setting.
             Case{"KORAX_ACESS_N", false},
             Case{"KORAX_LOGS", false},
             Case{"KORAX_COM0", false},
             Case{"KORAX_COM17", false},
             Case{"KORAX_COM01", false},
             Case{"KORAX_COM", false},
             Case{"KORAX_DRIVE_", false},
             Case{"KORAX_DRIVE_CD", false},
             Case{"KORAX_DRIVE_1", false},
             Case{"KORAX_", false},
             Case{"CAREFUL", false},
         }) {
        EXPECT_EQ(IsSettingKeyword(c.Keyword), c.Setting) << c.Keyword;
    }
}

}  // namespace
}  // namespace korax::startup
