// Checks that only hold for a user whom permissions bind. The superuser
// opens and reads everything, so when the tests run as root the check runs
// in a child process that has become the unprivileged user "nobody"
// (65534); otherwise it runs here. Whatever the check needs to reach must
// be open to others (a test tree's root is made for its owner alone).
#pragma once

#include <functional>

namespace korax::testing {

// The check's result, from wherever it ran; false when no child could be made.
bool AsOrdinaryUser(const std::function<bool()>& check);

}  // namespace korax::testing
