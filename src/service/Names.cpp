#include "service/Names.h"

#include <cctype>

namespace svc {

std::optional<std::string> nameProblem(std::string_view name) {
    if (name.size() < 3 || name.size() > 16) return "a name has 3 to 16 characters";
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The cast matters because isalnum is undefined for negative char values.
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (std::isalnum(c) || c == '_' || c == '-') continue;
        // A space needs a character on both sides and no space before it, so "a b" passes while "
        // ab", "ab " and "a  b" fail.
        if (c == ' ' && i > 0 && i + 1 < name.size() && name[i - 1] != ' ') continue;
        return "a name uses letters, digits, '_', '-' and single spaces between words";
    }
    if (nameKey(name).size() < 2) return "a name needs letters or digits";
    return std::nullopt;
}

std::string nameKey(std::string_view name) {
    std::string folded;
    for (char ch : name) {
        char c = char(std::tolower(static_cast<unsigned char>(ch)));
        switch (c) {
        case '0':
            c = 'o';
            break;
        case '1':
        case 'i':
        case '|':
        case '!':
            c = 'l';
            break;
        case '5':
            c = 's';
            break;
        case '2':
            c = 'z';
            break;
        case '8':
            c = 'b';
            break;
        case '3':
            c = 'e';
            break;
        case '4':
            c = 'a';
            break;
        case '7':
            c = 't';
            break;
        case '6':
            c = 'g';
            break;
        case '9':
            c = 'q';
            break;
        case '_':
        case '-':
        case ' ':
            continue;
        default:
            break;
        }
        folded += c;
    }
    // Letter groups that read as one letter: rn/m, cl/d; u, v and w (and vv) read alike in many
    // fonts, so they are one letter and a run of them is one.
    std::string out;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        char c = folded[i];
        if (folded.compare(i, 2, "rn") == 0) {
            c = 'm';
            ++i;
        } else if (folded.compare(i, 2, "cl") == 0) {
            c = 'd';
            ++i;
        } else if (c == 'u' || c == 'w') {
            c = 'v';
        }
        if (c == 'v' && !out.empty() && out.back() == 'v') continue;
        out += c;
    }
    return out;
}

} // namespace svc
