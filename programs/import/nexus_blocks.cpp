/*
 * Splits NEXUS text into tokens and works on those: over a whole file to find where its blocks
 * begin and end, and over one MrBayes block to turn its charset and partition commands into lists
 * of character numbers. Tokens carry their byte offsets and lines, so a block found here can be
 * blanked in the same text without moving what follows it. Commands are read in order, and a list
 * can name only sets stored before it.
 */
#include "programs/import/nexus_blocks.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "programs/import/alignment.h"

namespace kelm::import {

namespace {

// The offsets cover the token as it stands in the text, quotes included; the line is the one it
// begins on, even when a quoted word runs over several.
struct Token {
    std::string text;  // upper case unless quoted (then without its quotes)
    std::string original;  // as written (without quotes)
    std::size_t begin = 0;
    std::size_t end = 0;
    long line = 1;
    bool quoted = false;
};

// '[' and the single quote are absent because tokens() handles them itself. '.' is absent so that
// it stays a word, which ListReader::number() reads as the last character.
bool punctuation(char c) { return std::string_view(";=,:()-\\{}/*\"<>+`").find(c) != std::string_view::npos; }

// isspace is undefined for negative values, which a plain char may hold for bytes above 127, hence
// the cast.
bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// NEXUS tokens: words, quoted words, single punctuation marks; comments are passed over.
std::vector<Token> tokens(const std::string& text) {
    std::vector<Token> result;
    long line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (space(c)) {
            ++i;
        } else if (c == '[') {
            // Comments nest: in [a [b] c] the depth goes 1, 2, 1, 0, so only the second ']' ends
            // it. Line ends inside still count.
            int depth = 0;
            for (; i < text.size(); ++i) {
                if (text[i] == '\n') ++line;
                if (text[i] == '[') ++depth;
                if (text[i] == ']' && --depth == 0) break;
            }
            ++i;
        } else if (c == '\'') {
            // Two quotes in a row stand for one inside the word, so 'it''s' gives it's. Case is
            // left alone in both spellings.
            Token t{{}, {}, i, i, line, true};
            for (++i; i < text.size(); ++i) {
                if (text[i] == '\n') ++line;
                if (text[i] == '\'') {
                    if (i + 1 < text.size() && text[i + 1] == '\'') {
                        t.text += '\'';
                        t.original += '\'';
                        ++i;
                        continue;
                    }
                    break;
                }
                t.text += text[i];
                t.original += text[i];
            }
            t.end = ++i;
            result.push_back(t);
        } else if (punctuation(c)) {
            result.push_back({std::string(1, c), std::string(1, c), i, i + 1, line, false});
            ++i;
        } else {
            const std::size_t start = i;
            while (i < text.size() && !space(text[i]) && !punctuation(text[i]) && text[i] != '[' &&
                   text[i] != '\'')
                ++i;
            const std::string word = text.substr(start, i - start);
            result.push_back({upper(word), word, start, i, line, false});
        }
    }
    return result;
}

// A quoted word never matches, so a taxon written 'end' before a ';' does not close a block.
bool is(const Token& t, const char* word) { return !t.quoted && t.text == word; }

// ---- character lists of a MrBayes block ----------------------------------------------------

class ListReader {
public:
    ListReader(const std::vector<Token>& command, std::size_t at, int characterCount,
               const NexusCharacterSets& known)
        : command_(command), at_(at), characterCount_(characterCount), known_(known) {}

    bool done() const { return at_ >= command_.size(); }
    bool atComma() const { return !done() && is(command_[at_], ","); }
    void skipComma() { ++at_; }

    // One item: a number, a range (with an optional step), '.' or the name of a set.
    void readItem(std::vector<int>& numbers) {
        const Token& t = command_[at_++];
        // Names are tried before numbers, so a set named 12 hides character 12. Case is ignored,
        // though sets are stored as spelled in their command.
        for (const auto& [setName, members] : known_.sets)
            if (upper(setName) == upper(t.original)) {
                numbers.insert(numbers.end(), members.begin(), members.end());
                return;
            }
        const int first = number(t);
        int last = first;
        if (!done() && is(command_[at_], "-")) {
            ++at_;
            last = number(next());
        }
        int step = 1;
        if (!done() && is(command_[at_], "\\")) {
            ++at_;
            step = number(next());
        }
        // A step of 0 would keep the loop below from ending. With 10 characters, 3-.\3 has first
        // 3, last 10 and step 3, and gives 3, 6, 9.
        if (last < first || step < 1) throw ImportError("a range that runs backwards");
        for (int n = first; n <= last; n += step) numbers.push_back(n);
    }

private:
    const Token& next() {
        if (done()) throw ImportError("a range without its end");
        return command_[at_++];
    }
    int number(const Token& t) const {
        if (t.text == ".") return characterCount_;
        // Nine digits fit a 32-bit int, so stoi cannot overflow, nor can adding a step of that
        // size to such a number in readItem().
        if (t.text.empty() || t.text.size() > 9 ||
            !std::all_of(t.text.begin(), t.text.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            throw ImportError("'" + t.text + "' is neither a character number nor a set");
        return std::stoi(t.text);
    }

    // Held by reference: the command and the sets must outlive the reader.
    const std::vector<Token>& command_;
    std::size_t at_;
    int characterCount_;
    const NexusCharacterSets& known_;
};

std::string nameOf(const Token& t) { return t.original; }

}  // namespace

std::vector<NexusBlock> nexusBlocks(const std::string& text) {
    const std::vector<Token> all = tokens(text);
    std::vector<NexusBlock> blocks;
    for (std::size_t i = 0; i + 2 < all.size(); ++i) {
        if (!is(all[i], "BEGIN") || all[i + 1].quoted || !is(all[i + 2], ";")) continue;
        NexusBlock block;
        block.name = all[i + 1].text;
        block.begin = all[i].begin;
        block.firstLine = all[i].line;
        // These two values stand when no END or ENDBLOCK followed by ';' is found.
        block.end = text.size();
        block.lastLine = all.back().line;
        std::size_t j = i + 3;
        for (; j + 1 < all.size(); ++j)
            if ((is(all[j], "END") || is(all[j], "ENDBLOCK")) && is(all[j + 1], ";")) {
                block.end = all[j + 1].end;
                block.lastLine = all[j + 1].line;
                break;
            }
        blocks.push_back(block);
        // The search goes on from the closing END, so a BEGIN inside a block starts no block of
        // its own.
        i = j;
    }
    return blocks;
}

std::string blankedOut(std::string text, const NexusBlock& block) {
    // One byte replaces one byte, so the offsets of the other blocks stay valid and several can be
    // blanked in turn.
    for (std::size_t i = block.begin; i < block.end && i < text.size(); ++i)
        if (text[i] != '\n' && text[i] != '\r') text[i] = ' ';
    return text;
}

NexusCharacterSets mrBayesCharacterSets(const std::string& blockText, int characterCount) {
    NexusCharacterSets found;
    const std::vector<Token> all = tokens(blockText);
    std::vector<Token> command;
    for (const Token& t : all) {
        if (!is(t, ";")) {
            command.push_back(t);
            continue;
        }
        const bool charset = !command.empty() && is(command[0], "CHARSET");
        const bool partition = !command.empty() && is(command[0], "PARTITION");
        // The size is tested first, since command[2] may not exist. The shortest charset has four
        // tokens: CHARSET, name, '=' and one item.
        if ((charset || partition) && (command.size() < 4 || !is(command[2], "=")))
            throw ImportError("a " + nameOf(command[0]) + " command without 'NAME ='");
        if (charset) {
            // The new set is stored only after its list is read, so its own name in the list can
            // only mean an earlier set.
            ListReader list(command, 3, characterCount, found);
            std::vector<int> numbers;
            while (!list.done()) list.readItem(numbers);
            found.sets[nameOf(command[1])] = numbers;
        } else if (partition) {
            // partition NAME = COUNT: group, group, ...
            if (command.size() < 6 || !is(command[4], ":"))
                throw ImportError("a partition command without its number of groups");
            // Items start after the count and the ':'. For "2: gene1, gene2" the first group is
            // there from the start and the comma opens the second.
            ListReader list(command, 5, characterCount, found);
            std::vector<std::vector<int>> groups(1);
            while (!list.done()) {
                if (list.atComma()) {
                    list.skipComma();
                    groups.emplace_back();
                } else {
                    list.readItem(groups.back());
                }
            }
            found.partitions[nameOf(command[1])] = groups;
        }
        command.clear();
    }
    return found;
}

}  // namespace kelm::import
