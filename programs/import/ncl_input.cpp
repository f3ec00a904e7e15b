#include "programs/import/ncl_input.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

#include <ncl.h>
#include <nxsmultiformat.h>

#include "programs/import/nexus_blocks.h"
#include "programs/import/plain_matrix.h"

namespace kelm::import {

namespace {

using Format = MultiFormatReader::DataFormatType;

// The library's refusal, with the line it stopped at.
struct ParseError : ImportError {
    ParseError(const std::string& message, long atLine) : ImportError(message), line(atLine) {}
    long line;
};

// The blocks that a parse creates belong to the caller: they go with the reader.
struct ReaderDeleter {
    void operator()(MultiFormatReader* reader) const {
        reader->DeleteBlocksFromFactories();
        delete reader;
    }
};
using ReaderPointer = std::unique_ptr<MultiFormatReader, ReaderDeleter>;

ReaderPointer newReader() {
    ReaderPointer reader(new MultiFormatReader(-1, NxsReader::IGNORE_WARNINGS));
    reader->SetWarningOutputLevel(NxsReader::SUPPRESS_WARNINGS_LEVEL);
    reader->SetCoerceUnderscoresToSpaces(false);
    reader->GetCharactersBlockTemplate()->SetSupportMixedDatatype(true);
    return reader;
}

std::string describe(const NxsException& e, const std::string& name) {
    std::string text = name + ": " + std::string(e.msg);
    if (e.line > 0) text += " (line " + std::to_string(e.line) + ")";
    return text;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c < 128 ? std::tolower(c) : c);
    });
    return text;
}

// NCL looks the missing, gap and match symbols of a format command up in tables indexed by the
// character's code, and a byte above 127 (a negative char) indexes before the table's start and
// ends the process; a control character (NUL among them) fails the library's own check of the
// table and ends it too. Such a symbol is refused before the library sees it.
void refuseNonAsciiFormatSymbols(const std::string& lower, const std::string& name) {
    for (const std::string key : {"missing", "gap", "matchchar"}) {
        for (auto at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
            auto next = lower.find_first_not_of(" \t\r\n", at + key.size());
            if (next == std::string::npos || lower[next] != '=') continue;
            next = lower.find_first_not_of(" \t\r\n'\"", next + 1);
            const auto symbol = next == std::string::npos ? 'x' : static_cast<unsigned char>(lower[next]);
            if (symbol >= 127 || symbol < 32)
                throw ImportError(name + ": the " + key + " symbol of the format command is not "
                                  "a printable ASCII character");
        }
    }
}

// The whole number after "key =" in `command`, saturated; nullopt when the key is not there.
std::optional<std::uint64_t> dimension(const std::string& command, const std::string& key) {
    for (auto at = command.find(key); at != std::string::npos; at = command.find(key, at + 1)) {
        auto next = command.find_first_not_of(" \t\r\n", at + key.size());
        if (next == std::string::npos || command[next] != '=') continue;
        next = command.find_first_not_of(" \t\r\n", next + 1);
        std::uint64_t value = 0;
        for (; next < command.size() && std::isdigit(static_cast<unsigned char>(command[next]));
             ++next) {
            const auto digit = static_cast<std::uint64_t>(command[next] - '0');
            value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
        }
        return value;
    }
    return std::nullopt;
}

// NCL sets aside room for the matrix that a dimensions command declares before it reads a row,
// so a mistyped count asks for any amount of memory. A matrix needs a byte per cell at least:
// dimensions that the file's length cannot hold are refused before the library sees them.
void refuseImpossibleDimensions(const std::string& lower, const std::string& name) {
    const std::uint64_t room = lower.size();
    std::uint64_t taxa = 1;  // a characters block without ntax uses the taxa block's count
    for (auto at = lower.find("dimensions"); at != std::string::npos;
         at = lower.find("dimensions", at + 1)) {
        const std::string command = lower.substr(at, lower.find(';', at) - at);
        taxa = dimension(command, "ntax").value_or(taxa);
        const std::uint64_t characters = dimension(command, "nchar").value_or(1);
        if (taxa > room || characters > room || taxa * characters > room)
            throw ImportError(name + ": the dimensions command declares a matrix larger than "
                                     "the file can hold");
    }
}

bool onlyBlanksAndComments(const std::string& text) {
    int depth = 0;
    for (const char c : text) {
        if (c == '[') {
            ++depth;
        } else if (c == ']' && depth > 0) {
            --depth;
        } else if (depth == 0 && !std::isspace(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// NCL lays a mixed datatype's parts over the characters that the block's dimensions command has
// declared; given before it, over no character, some parts leave characters without a type and
// the library ends the process on reading the matrix. A mixed datatype before the block's NCHAR
// is refused.
void refuseMixedDatatypeBeforeDimensions(const std::string& lower, const std::string& name) {
    for (auto at = lower.find("datatype"); at != std::string::npos; at = lower.find("datatype", at + 1)) {
        auto next = lower.find_first_not_of(" \t\r\n", at + 8);
        if (next == std::string::npos || lower[next] != '=') continue;
        next = lower.find_first_not_of(" \t\r\n", next + 1);
        if (next == std::string::npos || lower.compare(next, 5, "mixed") != 0) continue;
        const auto blockStart = lower.rfind("begin", at);
        const std::string before = lower.substr(blockStart == std::string::npos ? 0 : blockStart,
                                                at - (blockStart == std::string::npos ? 0 : blockStart));
        bool declared = false;
        for (auto d = before.find("dimensions"); d != std::string::npos; d = before.find("dimensions", d + 1)) {
            // The command's word alone, first in its command ("dimensionsnchar=2" and
            // "> dimensions" are other commands), with a count.
            const auto after = d + 10;
            if (after < before.size() && !std::isspace(static_cast<unsigned char>(before[after]))) continue;
            const auto commandStart = before.rfind(';', d);
            if (!onlyBlanksAndComments(before.substr(commandStart == std::string::npos ? 0 : commandStart + 1,
                                                     d - (commandStart == std::string::npos ? 0 : commandStart + 1))))
                continue;
            const auto characters = dimension(before.substr(d, before.find(';', d) - d), "nchar");
            declared = declared || (characters && *characters > 0);
        }
        if (!declared)
            throw ImportError(name + ": the format command's DATATYPE=MIXED comes before the "
                                     "DIMENSIONS command that gives NCHAR; give the dimensions first");
    }
}

// Follows NEXUS text a character at a time through quoted words and nested comments.
struct NexusTextPosition {
    bool quoted = false;
    int commentDepth = 0;

    // Takes the next character; true when it stands outside quoted words and comments and is
    // itself no quote or bracket.
    bool takePlain(char c) {
        if (quoted) {
            quoted = c != '\'';  // a doubled quote closes and reopens: the same state
        } else if (c == '[') {
            ++commentDepth;
        } else if (c == ']') {
            commentDepth = std::max(0, commentDepth - 1);
        } else if (commentDepth == 0 && c == '\'') {
            quoted = true;
        } else {
            return commentDepth == 0;
        }
        return false;
    }
};

// NCL aborts the process on an empty comment "[]" inside parentheses (a tree, a polymorphic
// cell). A comment's content is ignored, so each empty comment outside quoted words is given a
// blank: "[ ]" reads the same and the library takes it.
std::string withoutEmptyComments(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    NexusTextPosition position;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out.push_back(c);
        const bool inQuotedWord = position.quoted;
        position.takePlain(c);
        if (!inQuotedWord && c == '[' && i + 1 < text.size() && text[i + 1] == ']') out.push_back(' ');
    }
    return out;
}

bool isNumericLabel(std::string_view token) {
    // Support values: 95, 0.87, 1e-3, and the "SH-aLRT/bootstrap" pairs such as 95.2/100.
    if (token.empty()) return false;
    bool digit = false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = true;
        } else if (c == '.' || c == '/' || c == 'e' || c == 'E' || c == '-' || c == '+') {
            continue;
        } else {
            return false;
        }
    }
    return digit;
}

bool allDigits(std::string_view token) {
    return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// A Newick file has no taxa block, so a leaf named by digits alone ("2") is a name; the library
// would take it for the number of a taxon it has met before. Each such leaf, quoted or not, is
// given to the library as the quoted label `marker` + digits; treeFrom takes the marker off.
std::string withNumericLeavesMarked(const std::string& text, const std::string& marker) {
    std::string out;
    out.reserve(text.size());
    int commentDepth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i++];
        out.push_back(c);
        if (c == '[') ++commentDepth;
        if (c == ']') commentDepth = std::max(0, commentDepth - 1);
        if (c == '\'' && commentDepth == 0) {  // a quoted label elsewhere: copied as it stands
            while (i < text.size()) {
                out.push_back(text[i]);
                if (text[i++] == '\'' && (i == text.size() || text[i] != '\'')) break;
                if (text[i - 1] == '\'') out.push_back(text[i++]);
            }
            continue;
        }
        if (commentDepth > 0 || (c != '(' && c != ',')) continue;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            out.push_back(text[i++]);
        const bool quoted = i < text.size() && text[i] == '\'';
        std::size_t end = i + (quoted ? 1 : 0);
        while (end < text.size() &&
               (quoted ? text[end] != '\''
                       : std::string_view("(),:;[").find(text[end]) == std::string_view::npos &&
                             !std::isspace(static_cast<unsigned char>(text[end]))))
            ++end;
        const std::size_t begin = i + (quoted ? 1 : 0);
        const std::string_view label = std::string_view(text).substr(begin, end - begin);
        if (!allDigits(label) || (quoted && end == text.size())) continue;
        out += "'" + marker + std::string(label) + "'";
        i = end + (quoted ? 1 : 0);
    }
    return out;
}

// A marker that the text does not hold.
std::string leafMarker(const std::string& text) {
    std::string marker = "#leaf#";
    while (text.find(marker) != std::string::npos) marker += '#';
    return marker;
}

// Removes the numeric label after each ')' of a Newick description: internal nodes carry
// bootstrap or posterior values there, which the library would take for taxon numbers. Quoted
// labels and comments are kept as they are.
std::string withoutNumericNodeLabels(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    NexusTextPosition position;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out.push_back(c);
        if (position.takePlain(c) && c == ')') {
            std::size_t start = i + 1;
            while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
                ++start;
            std::size_t end = start;
            while (end < text.size() && std::string_view("(),:;[").find(text[end]) ==
                                            std::string_view::npos &&
                   !std::isspace(static_cast<unsigned char>(text[end])))
                ++end;
            if (isNumericLabel(std::string_view(text).substr(start, end - start))) i = end - 1;
        }
    }
    return out;
}

// The same, inside the trees blocks of a NEXUS file only (after ')' elsewhere, as in "(01)2"
// of a matrix, a number is data).
std::string withoutNumericNodeLabelsInTrees(const std::string& text) {
    const std::string lower = lowerCase(text);
    std::string out;
    std::size_t done = 0;
    for (auto begin = lower.find("begin trees"); begin != std::string::npos;
         begin = lower.find("begin trees", done)) {
        auto end = lower.find("end", begin + 11);
        while (end != std::string::npos && lower.compare(end, 4, "end;") != 0 &&
               lower.compare(end, 9, "endblock;") != 0)
            end = lower.find("end", end + 3);
        if (end == std::string::npos) end = text.size();
        out += text.substr(done, begin - done);
        out += withoutNumericNodeLabels(text.substr(begin, end - begin));
        done = end;
    }
    return out + text.substr(done);
}

// Parses `text` in the given format; throws ImportError with NCL's message.
ReaderPointer parse(const std::string& text, const std::string& name,
                                         Format format) {
    const bool nexusSyntax = format == MultiFormatReader::NEXUS_FORMAT ||
                             format == MultiFormatReader::RELAXED_PHYLIP_TREE_FORMAT;
    if (format == MultiFormatReader::NEXUS_FORMAT) {
        const std::string lower = lowerCase(text);
        refuseNonAsciiFormatSymbols(lower, name);
        refuseImpossibleDimensions(lower, name);
        refuseMixedDatatypeBeforeDimensions(lower, name);
    }
    auto reader = newReader();
    std::string input = nexusSyntax ? withoutEmptyComments(text) : text;
    // NCL's FASTA reader refuses a last sequence line that has no line end.
    if (!input.empty() && input.back() != '\n') input.push_back('\n');
    std::istringstream stream(input);
    try {
        reader->ReadStream(stream, format, name.c_str());
    } catch (const NxsException& e) {
        throw ParseError(describe(e, name), e.line);
    } catch (const std::bad_alloc&) {
        throw ImportError(name + ": the matrix is too large to be read");
    } catch (const std::length_error&) {
        throw ImportError(name + ": the matrix is too large to be read");
    }
    return reader;
}

std::string firstToken(const std::string& text) {
    const auto start = text.find_first_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : text.substr(start, 6);
}

bool startsNexus(const std::string& text) {
    std::string head = firstToken(text);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) {
        return static_cast<char>(std::toupper(c));
    });
    return head == "#NEXUS";
}

DataKind kindOf(NxsCharactersBlock::DataTypesEnum type) {
    switch (type) {
        case NxsCharactersBlock::dna:
        case NxsCharactersBlock::nucleotide: return DataKind::dna;
        case NxsCharactersBlock::rna: return DataKind::rna;
        case NxsCharactersBlock::protein: return DataKind::protein;
        case NxsCharactersBlock::standard: return DataKind::standard;
        default: break;
    }
    throw ImportError("the matrix holds neither sequences nor discrete characters");
}

char cellOf(NxsDiscreteStateCell code, const NxsDiscreteDatatypeMapper& mapper) {
    if (code == NXS_GAP_STATE_CODE) return gapCell;
    if (code < 0) return missingCell;
    if (code < static_cast<NxsDiscreteStateCell>(mapper.GetNumStates()))
        return mapper.GetSymbols()[static_cast<std::size_t>(code)];
    // An ambiguity. Nucleotides keep whether it is a purine (R) or a pyrimidine (Y) for the
    // binary recoding; every other uncertain cell is missing.
    const auto type = mapper.GetDatatype();
    if (type != NxsCharactersBlock::dna && type != NxsCharactersBlock::rna &&
        type != NxsCharactersBlock::nucleotide)
        return missingCell;
    unsigned mask = 0;
    for (NxsDiscreteStateCell state : mapper.GetStateSetForCode(code))
        mask |= state >= 0 && state < 4 ? 1u << state : 16u;
    return mask == 0b0101 ? 'R' : mask == 0b1010 ? 'Y' : 'N';
}

// A polymorphism or uncertainty of non-nucleotide data, which cellOf makes a missing entry.
bool heldAsMissing(NxsDiscreteStateCell code, const NxsDiscreteDatatypeMapper& mapper) {
    const auto type = mapper.GetDatatype();
    return code >= static_cast<NxsDiscreteStateCell>(mapper.GetNumStates()) &&
           type != NxsCharactersBlock::dna && type != NxsCharactersBlock::rna &&
           type != NxsCharactersBlock::nucleotide;
}

void readCharacterSets(const MultiFormatReader& reader, NxsCharactersBlock* chars, Alignment& a) {
    for (unsigned b = 0; b < reader.GetNumAssumptionsBlocks(chars); ++b) {
        NxsAssumptionsBlock* sets = reader.GetAssumptionsBlock(chars, b);
        NxsStringVector names;
        sets->GetCharSetNames(names);
        for (const auto& name : names)
            if (const NxsUnsignedSet* set = sets->GetCharSet(name)) {
                std::vector<int>& numbers = a.characterSets[name];
                for (unsigned index : *set) numbers.push_back(static_cast<int>(index) + 1);
            }
        std::vector<std::string> partitionNames;
        sets->GetCharPartitionNames(partitionNames);
        for (const auto& name : partitionNames)
            if (const NxsPartition* partition = sets->GetCharPartition(name))
                for (const auto& [group, members] : *partition) {
                    std::vector<int> numbers;
                    for (unsigned index : members) numbers.push_back(static_cast<int>(index) + 1);
                    a.characterPartitions[name].push_back(numbers);
                    a.characterSets.emplace(group, numbers);
                }
    }
}

std::string upperCase(std::string text);

std::string userTitle(const NxsCharactersBlock* block) {
    return block->IsAutoGeneratedTitle() ? std::string() : block->GetTitle();
}

std::string blockLabel(const std::vector<NxsCharactersBlock*>& blocks, std::size_t k) {
    const std::string title = userTitle(blocks[k]);
    return "block " + std::to_string(k + 1) + (title.empty() ? "" : " ('" + title + "')");
}

bool continuousData(const NxsCharactersBlock* block) {
    return block->GetDataType() == NxsCharactersBlock::continuous;
}

// The CHARACTERS (or DATA) block to convert: the one `choice` names by title or number, or else
// the first of discrete data. What was chosen, and what passed over, goes into `notes`.
NxsCharactersBlock* chosenBlock(MultiFormatReader& reader, const std::string& name,
                                const std::string& choice, std::vector<std::string>& notes) {
    std::vector<NxsCharactersBlock*> blocks;
    for (NxsBlock* block : reader.GetUsedBlocksInOrder())
        if (auto* characters = dynamic_cast<NxsCharactersBlock*>(block))
            blocks.push_back(characters);
    std::string listing;
    for (std::size_t k = 0; k < blocks.size(); ++k)
        listing += (k ? ", " : "") + blockLabel(blocks, k) +
                   (continuousData(blocks[k]) ? " of continuous data" : "");
    if (!choice.empty()) {
        std::size_t k = 0;
        while (k < blocks.size() && upperCase(userTitle(blocks[k])) != upperCase(choice) &&
               std::to_string(k + 1) != choice)
            ++k;
        if (k == blocks.size())
            throw ImportError(name + ": no CHARACTERS block '" + choice + "'" +
                              (blocks.empty() ? std::string(" (the file has none)")
                                              : "; the file has " + listing));
        if (continuousData(blocks[k]))
            throw ImportError(name + ": " + blockLabel(blocks, k) +
                              " holds continuous data, which the suite's files cannot hold");
        return blocks[k];
    }
    const auto discrete = std::find_if(blocks.begin(), blocks.end(),
                                       [](const NxsCharactersBlock* b) { return !continuousData(b); });
    if (discrete == blocks.end()) {
        if (!blocks.empty())
            throw ImportError(name + ": the file's matrices hold continuous data only, which the "
                                     "suite's files cannot hold");
        return nullptr;
    }
    if (blocks.size() > 1)
        notes.push_back("the file has " + std::to_string(blocks.size()) + " CHARACTERS blocks (" +
                        listing + "): read " +
                        blockLabel(blocks, static_cast<std::size_t>(discrete - blocks.begin())) +
                        "; --block TITLE or --block NUMBER chooses another");
    return *discrete;
}

Alignment alignmentFrom(MultiFormatReader& reader, const std::string& name,
                        const std::string& choice = {}) {
    std::vector<std::string> notes;
    NxsCharactersBlock* chars = chosenBlock(reader, name, choice, notes);
    if (!chars && reader.GetNumUnalignedBlocks(nullptr) > 0)
        throw ImportError(name + ": the sequences are not all of one length, so they are not "
                                 "aligned; align them first");
    if (!chars) {
        const bool trees = reader.GetNumTaxaBlocks() > 0 &&
                           reader.GetNumTreesBlocks(reader.GetTaxaBlock(0)) > 0;
        throw ImportError(name + (trees ? ": trees but no matrix; kelm-import splits TREE "
                                          "DATAFILE OUTPUT makes a split file of a tree"
                                        : ": no matrix found"));
    }

    Alignment a;
    a.sourceName = name;
    const unsigned taxonCount = chars->GetNTaxTotal();
    const unsigned characterCount = chars->GetNCharTotal();
    // A DIMENSIONS command after the MATRIX raises the number of taxa without rows for them.
    const std::size_t rowCount = chars->GetRawDiscreteMatrixRef().size();
    if (rowCount < taxonCount)
        throw ImportError(name + ": the matrix holds rows for " + std::to_string(rowCount) +
                          " of its " + std::to_string(taxonCount) + " taxa");
    std::vector<DataKind> kinds;
    for (unsigned c = 0; c < characterCount; ++c) {
        const NxsDiscreteDatatypeMapper* mapper = chars->GetDatatypeMapperForChar(c);
        kinds.push_back(kindOf(mapper->GetDatatype()));
        if (kinds.back() == DataKind::standard && a.stateSymbols.empty())
            a.stateSymbols = mapper->GetSymbols();
        a.sourceNumbers.push_back(static_cast<int>(c) + 1);
    }
    a.kind = kinds.empty() ? DataKind::standard : kinds.front();
    if (std::any_of(kinds.begin(), kinds.end(), [&](DataKind k) { return k != a.kind; }))
        a.characterKinds = kinds;
    a.uncertainByRow.resize(taxonCount);
    for (unsigned t = 0; t < taxonCount; ++t) {
        a.taxa.push_back(chars->GetTaxonLabel(t));
        const NxsDiscreteStateRow& codes = chars->GetDiscreteMatrixRow(t);
        std::string row;
        for (unsigned c = 0; c < characterCount; ++c) {
            const NxsDiscreteStateCell code = c < codes.size() ? codes[c] : NXS_MISSING_CODE;
            const NxsDiscreteDatatypeMapper& mapper = *chars->GetDatatypeMapperForChar(c);
            row += cellOf(code, mapper);
            if (!heldAsMissing(code, mapper)) continue;
            a.uncertainCharacters.insert(static_cast<int>(c) + 1);
            a.uncertainByRow[t].insert(static_cast<int>(c) + 1);
        }
        a.rows.push_back(row);
    }
    readCharacterSets(reader, chars, a);
    a.sourceCharacterCount = a.characterCount();
    // An ELIMINATE or default EXSET command marks characters to be left out of analyses; the
    // matrix is converted whole, and the user is told how to leave them out.
    const NxsUnsignedSet& excluded = chars->GetExcludedIndexSet();
    if (!excluded.empty()) {
        std::vector<int> numbers;
        for (unsigned c : excluded) numbers.push_back(static_cast<int>(c) + 1);
        notes.push_back("the file excludes characters" + numberList(numbers) +
                        " (ELIMINATE or EXSET): they are written all the same; --characters "
                        "chooses the characters to write");
    }
    a.notes = notes;
    return a;
}

// The leaves of a tree and the leaves below each internal node other than the root.
// `leafMarker`: the marker of withNumericLeavesMarked, taken off the labels that carry it.
Tree treeFrom(const NxsSimpleTree& simple, const NxsTaxaBlock& taxa, const std::string& name,
              const std::string& leafMarker) {
    Tree tree;
    tree.name = name;
    std::map<const NxsSimpleNode*, int> leafIndex;
    const auto preorder = simple.GetPreorderTraversal();
    for (const NxsSimpleNode* node : preorder)
        if (node->IsTip()) {
            leafIndex[node] = static_cast<int>(tree.leaves.size());
            std::string label = taxa.GetTaxonLabel(node->GetTaxonIndex());
            if (!leafMarker.empty() && label.rfind(leafMarker, 0) == 0)
                label.erase(0, leafMarker.size());
            tree.leaves.push_back(label);
        }
    std::function<void(const NxsSimpleNode*, std::vector<int>&)> collect =
        [&](const NxsSimpleNode* node, std::vector<int>& below) {
            if (node->IsTip()) {
                below.push_back(leafIndex[node]);
                return;
            }
            std::vector<int> mine;
            for (const NxsSimpleNode* child : node->GetChildren()) collect(child, mine);
            if (node != simple.GetRootConst()) tree.clades.push_back(mine);
            below.insert(below.end(), mine.begin(), mine.end());
        };
    std::vector<int> all;
    collect(simple.GetRootConst(), all);
    return tree;
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c < 128 ? std::toupper(c) : c);
    });
    return text;
}

std::string firstLine(const std::string& text) {
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

// The first line that is not a ';' comment line.
std::string firstLineAfterComments(const std::string& text) {
    std::size_t at = 0;
    while (true) {
        const auto start = text.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos) return {};
        at = text.find_first_of("\r\n", start);
        if (text[start] != ';') return text.substr(start, at - start);
        if (at == std::string::npos) return {};
    }
}

// The format of a matrix file by its first line; files that hold no matrix the conversion
// reads are refused here, named for what they are.
InputFormat matrixFormatOf(const std::string& text, const std::string& name) {
    const std::string head = upperCase(firstLine(text));
    if (head.empty()) throw ImportError(name + ": the file is empty");
    if (startsNexus(text)) return InputFormat::nexus;
    // PIR (NBRF) entries look like FASTA, but the line after each '>' line is a description.
    if (head.size() > 3 && head.front() == '>' && head[3] == ';' &&
        std::string("P1 F1 DL DC RL RC N3 N1 XX").find(head.substr(1, 2)) != std::string::npos)
        throw ImportError(name + ": a PIR (NBRF) file, whose second line per entry is a "
                                 "description, not sequence; save it as FASTA and convert that "
                                 "(--format fasta reads a FASTA file whose names look so)");
    if (head.front() == '>') return InputFormat::fasta;
    // Some older FASTA files open with ';' comment lines.
    if (head.front() == ';' && firstLineAfterComments(text).rfind('>', 0) == 0)
        return InputFormat::fasta;
    if (head.rfind("CLUSTAL", 0) == 0 || head.rfind("MUSCLE", 0) == 0 ||
        head.rfind("PROBCONS", 0) == 0)
        return InputFormat::clustal;
    if (head.rfind("# STOCKHOLM", 0) == 0) return InputFormat::stockholm;
    if (head.front() == '(')
        throw ImportError(name + ": a Newick tree, not a matrix; kelm-import splits TREE "
                                 "DATAFILE OUTPUT makes a split file of it");
    const std::string upper = upperCase(text.substr(0, 4096));
    if (head.rfind("!!NA_MULTIPLE_ALIGNMENT", 0) == 0 ||
        head.rfind("!!AA_MULTIPLE_ALIGNMENT", 0) == 0 || head.rfind("PILEUP", 0) == 0 ||
        (upper.find(" MSF:") != std::string::npos && upper.find("\n//") != std::string::npos))
        throw ImportError(name + ": an MSF (GCG) alignment, which is not read here; save it as "
                                 "FASTA or PHYLIP and convert that");
    return InputFormat::phylip;
}

// The blocks a matrix is read from; any other is passed over (and named), so that blocks this
// conversion has no use for (distances, splits networks, program settings) cannot stop it.
bool matrixBlock(const std::string& block) {
    return block == "TAXA" || block == "CHARACTERS" || block == "DATA" || block == "SETS" ||
           block == "ASSUMPTIONS" || block == "UNALIGNED" || block == "TREES";
}

// The blocks a tree is read from: its taxa may be given by a matrix alone.
bool treeBlock(const std::string& block) {
    return block == "TAXA" || block == "CHARACTERS" || block == "DATA" || block == "TREES";
}

bool setsBlock(const std::string& block) { return block == "SETS" || block == "ASSUMPTIONS"; }

// A message of the library as one line, without the file name it starts with.
std::string withoutFileName(std::string message, const std::string& name) {
    if (message.rfind(name + ": ", 0) == 0) message.erase(0, name.size() + 2);
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    std::string single;
    for (char c : message)
        if (c != ' ' || single.empty() || single.back() != ' ') single += c;
    return single;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : ", ") + w;
    return text;
}

// A NEXUS matrix: blocks it does not need passed over, a SETS block the library cannot read
// passed over with its sets, the character sets of MrBayes blocks kept.
Alignment readNexusMatrix(const std::string& text, const std::string& name,
                          const MatrixReading& reading) {
    std::vector<std::string> notes;
    std::vector<std::string> passed;
    std::vector<NexusBlock> sets, mrBayes;
    std::string prepared = text;
    for (const NexusBlock& block : nexusBlocks(text)) {
        if (matrixBlock(block.name)) {
            if (setsBlock(block.name)) sets.push_back(block);
            continue;
        }
        prepared = blankedOut(prepared, block);
        if (block.name == "MRBAYES")
            mrBayes.push_back(block);
        else
            passed.push_back(block.name);
    }
    if (!passed.empty())
        notes.push_back("passed over the blocks that the conversion does not need: " +
                        joined(passed));
    ReaderPointer reader;
    try {
        reader = parse(prepared, name, MultiFormatReader::NEXUS_FORMAT);
    } catch (const ParseError& e) {
        const auto failed = std::find_if(sets.begin(), sets.end(), [&](const NexusBlock& b) {
            return e.line >= b.firstLine && e.line <= b.lastLine;
        });
        if (failed == sets.end()) throw;
        for (const NexusBlock& block : sets) prepared = blankedOut(prepared, block);
        notes.push_back("the " + failed->name + " block of lines " +
                        std::to_string(failed->firstLine) + "-" + std::to_string(failed->lastLine) +
                        " could not be read (" + withoutFileName(e.what(), name) +
                        "): passed over, with its sets");
        reader = parse(prepared, name, MultiFormatReader::NEXUS_FORMAT);
    }
    Alignment a = alignmentFrom(*reader, name, reading.block);
    for (const NexusBlock& block : mrBayes) {
        try {
            const NexusCharacterSets found = mrBayesCharacterSets(
                text.substr(block.begin, block.end - block.begin), a.characterCount());
            a.characterSets.insert(found.sets.begin(), found.sets.end());
            a.characterPartitions.insert(found.partitions.begin(), found.partitions.end());
        } catch (const ImportError& e) {
            notes.push_back("a charset or partition command of the MRBAYES block could not be "
                            "read (" + std::string(e.what()) + "): its sets are passed over");
        }
    }
    a.notes.insert(a.notes.begin(), notes.begin(), notes.end());
    return a;
}

Alignment readPlainMatrix(const std::string& text, const std::string& name,
                          const MatrixReading& reading) {
    PlainReading plain;
    plain.kind = reading.kind;
    plain.fullNames = reading.fullNames;
    switch (reading.format) {
        case InputFormat::fasta: return readFastaMatrix(text, name, plain);
        case InputFormat::clustal: return readClustalMatrix(text, name, plain);
        case InputFormat::stockholm: return readStockholmMatrix(text, name, plain);
        case InputFormat::phylipStrict: plain.strictNames = true; break;
        case InputFormat::phylipInterleaved: plain.layout = PhylipLayout::interleaved; break;
        case InputFormat::phylip:
            plain.layout = PhylipLayout::sequential;
            break;
        default: break;
    }
    return readPhylipMatrix(text, name, plain);
}

}  // namespace

InputFormat inputFormatNamed(const std::string& name) {
    static const std::map<std::string, InputFormat> names = {
        {"nexus", InputFormat::nexus},   {"fasta", InputFormat::fasta},
        {"phylip", InputFormat::phylip}, {"phylip-interleaved", InputFormat::phylipInterleaved},
        {"phylip-strict", InputFormat::phylipStrict}, {"clustal", InputFormat::clustal},
        {"stockholm", InputFormat::stockholm},    {"newick", InputFormat::newick}};
    if (const auto f = names.find(name); f != names.end()) return f->second;
    throw ImportError("unknown format '" + name +
                      "' (nexus, fasta, phylip, phylip-interleaved, phylip-strict, clustal, "
                      "stockholm or newick)");
}

DataKind dataKindNamed(const std::string& name) {
    static const std::map<std::string, DataKind> names = {{"dna", DataKind::dna},
                                                          {"rna", DataKind::rna},
                                                          {"standard", DataKind::standard},
                                                          {"protein", DataKind::protein}};
    if (const auto k = names.find(name); k != names.end()) return k->second;
    throw ImportError("unknown data type '" + name + "' (dna, rna, standard or protein)");
}

namespace {

// Options that the file's format has no use for are said, not passed over in silence.
void noteUnusedOptions(Alignment& a, const MatrixReading& reading, InputFormat format) {
    const char* formatName = format == InputFormat::nexus     ? "NEXUS"
                             : format == InputFormat::fasta   ? "FASTA"
                             : format == InputFormat::clustal ? "Clustal"
                             : format == InputFormat::stockholm ? "Stockholm"
                                                                : "PHYLIP";
    const auto unused = [&](const std::string& option, const std::string& why) {
        a.notes.push_back(option + " is not used: " + why);
    };
    if (format == InputFormat::nexus && reading.kind)
        unused("--type", "a NEXUS file declares its data type in its format command");
    if (format != InputFormat::fasta && reading.fullNames)
        unused("--full-names", std::string("it is for FASTA names, and this is a ") +
                                   formatName + " file");
    if (format != InputFormat::nexus && !reading.block.empty())
        unused("--block", std::string("it chooses a CHARACTERS block of a NEXUS file, and this "
                                      "is a ") + formatName + " file");
}

Alignment readMatrixAs(const std::string& text, const std::string& name,
                       const MatrixReading& reading, MatrixReading chosen, bool guessed) {
    if (chosen.format == InputFormat::nexus) return readNexusMatrix(text, name, reading);
    if (guessed && chosen.format == InputFormat::phylip) chosen.format = InputFormat::automatic;
    try {
        return readPlainMatrix(text, name, chosen);
    } catch (const ImportError& e) {
        const std::string message = e.what();
        const bool notPhylip = message.find("does not hold the numbers of taxa") != std::string::npos;
        if (!guessed || chosen.format != InputFormat::automatic || !notPhylip) throw;
        throw ImportError(message + "; read as PHYLIP, since the file starts neither with #NEXUS "
                                    "nor with '>'");
    }
}

}  // namespace

Alignment readAlignment(const std::string& fileText, const std::string& name,
                        const MatrixReading& reading) {
    const std::string text = withoutByteOrderMark(fileText);
    MatrixReading chosen = reading;
    const bool guessed = reading.format == InputFormat::automatic;
    if (guessed) chosen.format = matrixFormatOf(text, name);
    if (chosen.format == InputFormat::newick)
        throw ImportError(name + ": a tree file holds no matrix");
    Alignment a = readMatrixAs(text, name, reading, chosen, guessed);
    noteUnusedOptions(a, reading, chosen.format);
    return a;
}

Alignment readAlignment(const std::string& text, const std::string& name, InputFormat format,
                        std::optional<DataKind> plainKind) {
    MatrixReading reading;
    reading.format = format;
    reading.kind = plainKind;
    return readAlignment(text, name, reading);
}

Tree readTree(const std::string& fileText, const std::string& name, InputFormat format,
              const std::string& which) {
    const std::string text = withoutByteOrderMark(fileText);
    if (format == InputFormat::automatic)
        format = startsNexus(text) ? InputFormat::nexus : InputFormat::newick;
    if (format != InputFormat::nexus && format != InputFormat::newick)
        throw ImportError("a tree is read from a NEXUS or Newick file");
    std::string input = text;
    std::string marker;
    if (format == InputFormat::newick) {
        // A hand-written tree often lacks the closing ';', which the library needs to see one.
        const auto last = input.find_last_not_of(" \t\r\n");
        if (last != std::string::npos && input[last] != ';') input.insert(last + 1, ";");
        marker = leafMarker(input);
        input = withoutNumericNodeLabels(withNumericLeavesMarked(input, marker));
    } else {
        // Blocks a tree does not need (distances, networks, program settings) cannot stop it.
        for (const NexusBlock& block : nexusBlocks(input))
            if (!treeBlock(block.name)) input = blankedOut(input, block);
        input = withoutNumericNodeLabelsInTrees(input);
    }
    const auto reader = parse(input, name,
                              format == InputFormat::nexus
                                  ? MultiFormatReader::NEXUS_FORMAT
                                  : MultiFormatReader::RELAXED_PHYLIP_TREE_FORMAT);
    int counted = 0;
    for (unsigned t = 0; t < reader->GetNumTaxaBlocks(); ++t) {
        NxsTaxaBlock* taxa = reader->GetTaxaBlock(t);
        for (unsigned b = 0; b < reader->GetNumTreesBlocks(taxa); ++b) {
            NxsTreesBlock* trees = reader->GetTreesBlock(taxa, b);
            for (unsigned i = 0; i < trees->GetNumTrees(); ++i) {
                ++counted;
                const std::string treeName = trees->GetTreeName(i);
                if (!which.empty() && which != treeName && which != std::to_string(counted))
                    continue;
                const bool named = format == InputFormat::nexus && !treeName.empty();
                NxsFullTreeDescription description = trees->GetFullTreeDescription(i);
                try {
                    // The parse leaves a tree it could not make sense of unprocessed; processing
                    // it now gives the library's own message for what is wrong with it.
                    if (!description.IsProcessed()) trees->ProcessTree(description);
                    NxsSimpleTree simple(description, 1, 1.0);
                    return treeFrom(simple, *taxa, named ? treeName : baseName(name), marker);
                } catch (const NxsException& e) {
                    throw ImportError(describe(e, name));
                }
            }
        }
    }
    throw ImportError(name + (which.empty() ? ": no tree found" : ": no tree '" + which + "'"));
}

}  // namespace kelm::import
