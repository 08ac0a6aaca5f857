#include "forms/message_fit.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

constexpr std::string_view Ellipsis = "…";
// A box of at most half the screen and at most as wide as common boxes grow, less its frame,
// margins and the room an icon would take.
constexpr int WidestBox = 500;
constexpr int BoxMargins = 64;

bool StartsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

std::vector<std::size_t> CharacterStarts(std::string_view word) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < word.size(); ++at)
        if (StartsCharacter(word[at])) starts.push_back(at);
    starts.push_back(word.size());
    return starts;
}

// The word's first and last characters, kept characters in all, two fifths of them before the
// ellipsis.
std::string Shortened(std::string_view word, const std::vector<std::size_t>& starts,
                      std::size_t kept) {
    const std::size_t characters = starts.size() - 1;
    const std::size_t head = kept * 2 / 5;
    const std::size_t tail = kept - head;
    std::string text(word.substr(0, starts[head]));
    text += Ellipsis;
    text += word.substr(starts[characters - tail]);
    return text;
}

}  // namespace

std::string FitWordToWidth(std::string_view word, int widestLine,
                           const std::function<int(std::string_view)>& pixelsOf) {
    if (pixelsOf(word) <= widestLine) return std::string(word);
    const std::vector<std::size_t> starts = CharacterStarts(word);
    // The most characters that fit, found by halving: a line's width grows with them.
    std::size_t fits = 0, tooMany = starts.size() - 1;
    while (tooMany - fits > 1) {
        const std::size_t kept = (fits + tooMany) / 2;
        if (pixelsOf(Shortened(word, starts, kept)) <= widestLine)
            fits = kept;
        else
            tooMany = kept;
    }
    return Shortened(word, starts, fits);
}

std::string FitWordsToWidth(std::string_view text, int widestLine,
                            const std::function<int(std::string_view)>& pixelsOf) {
    std::string fitted;
    for (std::size_t begin = 0;;) {
        const std::size_t end = std::min(text.find_first_of(" \n", begin), text.size());
        fitted += FitWordToWidth(text.substr(begin, end - begin), widestLine, pixelsOf);
        if (end == text.size()) return fitted;
        fitted += text[end];
        begin = end + 1;
    }
}

int WidestMessageLine(int workAreaWidth) {
    return std::min(workAreaWidth / 2, WidestBox) - BoxMargins;
}
