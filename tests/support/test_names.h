// Names for the cases of parameterised tests, so that the test runner's
// list reads as the cases do ("StarDotTXT_READMEDotTXT") rather than as a
// number and a dump of the parameter's bytes.
//
// A name may hold only ASCII letters, digits and '_': letters and digits
// stay, a blank becomes '_', the marks that DOS paths and command lines are
// made of are spelled out, and any other byte is written as xHH.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korax::testing {

inline std::string NamePart(std::string_view text) {
    struct Spelled {
        char Mark;
        const char* Word;
    };
    static constexpr Spelled Marks[] = {
        {'*', "Star"},   {'?', "Query"},   {'.', "Dot"},       {'\\', "Bs"},    {'/', "Slash"},
        {':', "Colon"},  {'-', "Minus"},   {'+', "Plus"},      {'$', "Dollar"}, {'@', "At"},
        {'~', "Tilde"},  {'=', "Equals"},  {'[', "Open"},      {']', "Close"},  {';', "Semi"},
        {',', "Comma"},  {'"', "Quote"},   {'\'', "Apos"},     {'<', "Less"},   {'>', "More"},
        {'|', "Bar"},    {'_', "Under"},   {'#', "Hash"},      {'%', "Percent"}, {'&', "Amp"},
        {'!', "Bang"},   {'(', "Paren"},   {')', "Thesis"},    {'{', "Brace"},  {'}', "Ecarb"},
        {'\n', "Lf"},    {'\r', "Cr"},     {'\t', "Tab"},      {'^', "Caret"},  {'`', "Tick"},
    };
    static constexpr char Hex[] = "0123456789ABCDEF";
    if (text.empty()) {
        return "Empty";
    }
    std::string name;
    for (const char character : text) {
        const auto byte = static_cast<std::uint8_t>(character);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= 'a' && byte <= 'z')) {
            name += character;
            continue;
        }
        if (character == ' ') {
            name += '_';
            continue;
        }
        const char* word = nullptr;
        for (const Spelled& mark : Marks) {
            if (mark.Mark == character) {
                word = mark.Word;
            }
        }
        if (word != nullptr) {
            name += word;
        } else {
            name += 'x';
            name += Hex[byte >> 4];
            name += Hex[byte & 0x0F];
        }
    }
    return name;
}

}  // namespace korax::testing
