// HELP, VER and CLS.
#pragma once

#include <string_view>

namespace korax::info {

// The two banner lines shown at start-up and by VER.
constexpr std::string_view BannerLine = "KORAX v1.2 -- command shell door for Palisade";
constexpr std::string_view CopyrightLine = "Copyright (C) 2026 The KORAX authors";

void HelpCommand();
void VerCommand(std::string_view argument);
void ClsCommand(std::string_view argument);

}  // namespace korax::info
