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

#include <ncl.h>
#include <nxsmultiformat.h>

namespace kelm::import {

namespace {

using Format = MultiFormatReader::DataFormatType;

// What is wrong with the layout of a file whatever the data type it is read as (sequences of
// unequal lengths, a PHYLIP file of two readings): trying another type does not help.
struct LayoutError : ImportError {
    using ImportError::ImportError;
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
// ends the process. Such a symbol is refused before the library sees it.
void refuseNonAsciiFormatSymbols(const std::string& lower, const std::string& name) {
    for (const std::string key : {"missing", "gap", "matchchar"}) {
        for (auto at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
            auto next = lower.find_first_not_of(" \t\r\n", at + key.size());
            if (next == std::string::npos || lower[next] != '=') continue;
            next = lower.find_first_not_of(" \t\r\n'\"", next + 1);
            if (next != std::string::npos && static_cast<unsigned char>(lower[next]) >= 128)
                throw ImportError(name + ": the " + key + " symbol of the format command is not "
                                  "an ASCII character");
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

// NCL aborts the process on an empty comment "[]" inside parentheses (a tree, a polymorphic
// cell). A comment's content is ignored, so each empty comment outside quoted words is given a
// blank: "[ ]" reads the same and the library takes it.
std::string withoutEmptyComments(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool quoted = false;
    int commentDepth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out.push_back(c);
        if (quoted) {
            quoted = c != '\'';  // a doubled quote closes and reopens: the same state
        } else if (c == '[') {
            if (i + 1 < text.size() && text[i + 1] == ']') out.push_back(' ');
            ++commentDepth;
        } else if (c == ']') {
            commentDepth = std::max(0, commentDepth - 1);
        } else if (c == '\'' && commentDepth == 0) {
            quoted = true;
        }
    }
    return out;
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
    }
    auto reader = newReader();
    std::string input = nexusSyntax ? withoutEmptyComments(text) : text;
    // NCL's FASTA reader refuses a last sequence line that has no line end.
    if (!input.empty() && input.back() != '\n') input.push_back('\n');
    std::istringstream stream(input);
    try {
        reader->ReadStream(stream, format, name.c_str());
    } catch (const NxsException& e) {
        throw ImportError(describe(e, name));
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

Format fastaFormat(DataKind kind) {
    switch (kind) {
        case DataKind::dna: return MultiFormatReader::FASTA_DNA_FORMAT;
        case DataKind::rna: return MultiFormatReader::FASTA_RNA_FORMAT;
        case DataKind::protein: return MultiFormatReader::FASTA_AA_FORMAT;
        case DataKind::standard: break;
    }
    throw ImportError("FASTA files hold sequences: give --type dna, rna or protein");
}

Format phylipFormat(DataKind kind, bool interleaved) {
    switch (kind) {
        case DataKind::dna:
            return interleaved ? MultiFormatReader::INTERLEAVED_RELAXED_PHYLIP_DNA_FORMAT
                               : MultiFormatReader::RELAXED_PHYLIP_DNA_FORMAT;
        case DataKind::rna:
            return interleaved ? MultiFormatReader::INTERLEAVED_RELAXED_PHYLIP_RNA_FORMAT
                               : MultiFormatReader::RELAXED_PHYLIP_RNA_FORMAT;
        case DataKind::protein:
            return interleaved ? MultiFormatReader::INTERLEAVED_RELAXED_PHYLIP_AA_FORMAT
                               : MultiFormatReader::RELAXED_PHYLIP_AA_FORMAT;
        case DataKind::standard:
            return interleaved ? MultiFormatReader::INTERLEAVED_RELAXED_PHYLIP_DISC_FORMAT
                               : MultiFormatReader::RELAXED_PHYLIP_DISC_FORMAT;
    }
    return MultiFormatReader::RELAXED_PHYLIP_DNA_FORMAT;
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

Alignment alignmentFrom(const MultiFormatReader& reader, const std::string& name) {
    NxsCharactersBlock* chars = nullptr;
    for (unsigned t = 0; t < reader.GetNumTaxaBlocks() && !chars; ++t) {
        NxsTaxaBlock* taxa = reader.GetTaxaBlock(t);
        if (reader.GetNumCharactersBlocks(taxa) > 0) chars = reader.GetCharactersBlock(taxa, 0);
    }
    if (!chars && reader.GetNumUnalignedBlocks(nullptr) > 0)
        throw LayoutError(name + ": the sequences are not all of one length, so they are not "
                                 "aligned; align them first");
    if (!chars) throw ImportError(name + ": no matrix found");

    Alignment a;
    a.sourceName = name;
    const unsigned taxonCount = chars->GetNTaxTotal();
    const unsigned characterCount = chars->GetNCharTotal();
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
    for (unsigned t = 0; t < taxonCount; ++t) {
        a.taxa.push_back(chars->GetTaxonLabel(t));
        const NxsDiscreteStateRow& codes = chars->GetDiscreteMatrixRow(t);
        std::string row;
        for (unsigned c = 0; c < characterCount; ++c) {
            const NxsDiscreteStateCell code = c < codes.size() ? codes[c] : NXS_MISSING_CODE;
            const NxsDiscreteDatatypeMapper& mapper = *chars->GetDatatypeMapperForChar(c);
            row += cellOf(code, mapper);
            if (heldAsMissing(code, mapper)) a.uncertainCharacters.insert(static_cast<int>(c) + 1);
        }
        a.rows.push_back(row);
    }
    readCharacterSets(reader, chars, a);
    return a;
}

// The leaves of a tree and the leaves below each internal node other than the root.
Tree treeFrom(const NxsSimpleTree& simple, const NxsTaxaBlock& taxa, const std::string& name) {
    Tree tree;
    tree.name = name;
    std::map<const NxsSimpleNode*, int> leafIndex;
    const auto preorder = simple.GetPreorderTraversal();
    for (const NxsSimpleNode* node : preorder)
        if (node->IsTip()) {
            leafIndex[node] = static_cast<int>(tree.leaves.size());
            tree.leaves.push_back(taxa.GetTaxonLabel(node->GetTaxonIndex()));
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

// '#NEXUS' is NEXUS, '>' is FASTA, anything else PHYLIP.
InputFormat matrixFormatOf(const std::string& text) {
    if (startsNexus(text)) return InputFormat::nexus;
    return firstToken(text).rfind('>', 0) == 0 ? InputFormat::fasta : InputFormat::phylip;
}

// A FASTA or PHYLIP matrix of the given kind, in the layout that `format` names.
Alignment readPlainMatrix(const std::string& text, const std::string& name, InputFormat format,
                          DataKind kind) {
    const auto read = [&](Format f) { return alignmentFrom(*parse(text, name, f), name); };
    switch (format) {
        case InputFormat::fasta: return read(fastaFormat(kind));
        case InputFormat::phylip: return read(phylipFormat(kind, false));
        case InputFormat::phylipInterleaved: return read(phylipFormat(kind, true));
        default: break;
    }
    throw ImportError(name + ": not a FASTA or PHYLIP matrix");
}

// PHYLIP of either layout. Names are not told from states by their letters, so an interleaved
// file may also read as a sequential one (name "Cat", then states "ACGTABat..."): a file that
// reads both ways into different matrices is refused rather than guessed.
Alignment readPhylipEitherLayout(const std::string& text, const std::string& name, DataKind kind) {
    std::optional<Alignment> sequential, interleaved;
    std::string sequentialError;
    try {
        sequential = readPlainMatrix(text, name, InputFormat::phylip, kind);
    } catch (const ImportError& e) {
        sequentialError = e.what();
    }
    try {
        interleaved = readPlainMatrix(text, name, InputFormat::phylipInterleaved, kind);
    } catch (const ImportError&) {
    }
    if (sequential && interleaved &&
        (sequential->taxa != interleaved->taxa || sequential->rows != interleaved->rows))
        throw LayoutError(name + ": the file reads as sequential and as interleaved PHYLIP, into "
                                 "different matrices; give --format phylip or --format "
                                 "phylip-interleaved");
    if (sequential) return *sequential;
    if (interleaved) return *interleaved;
    throw ImportError(sequentialError);
}

}  // namespace

InputFormat inputFormatNamed(const std::string& name) {
    static const std::map<std::string, InputFormat> names = {
        {"nexus", InputFormat::nexus},   {"fasta", InputFormat::fasta},
        {"phylip", InputFormat::phylip}, {"phylip-interleaved", InputFormat::phylipInterleaved},
        {"newick", InputFormat::newick}};
    if (const auto f = names.find(name); f != names.end()) return f->second;
    throw ImportError("unknown format '" + name +
                      "' (nexus, fasta, phylip, phylip-interleaved or newick)");
}

DataKind dataKindNamed(const std::string& name) {
    static const std::map<std::string, DataKind> names = {{"dna", DataKind::dna},
                                                          {"rna", DataKind::rna},
                                                          {"standard", DataKind::standard},
                                                          {"protein", DataKind::protein}};
    if (const auto k = names.find(name); k != names.end()) return k->second;
    throw ImportError("unknown data type '" + name + "' (dna, rna, standard or protein)");
}

Alignment readAlignment(const std::string& text, const std::string& name, InputFormat format,
                        std::optional<DataKind> plainKind) {
    const bool guessed = format == InputFormat::automatic;
    if (guessed) format = matrixFormatOf(text);
    if (format == InputFormat::newick) throw ImportError(name + ": a tree file holds no matrix");
    if (format == InputFormat::nexus)
        return alignmentFrom(*parse(text, name, MultiFormatReader::NEXUS_FORMAT), name);
    const auto readAs = [&](DataKind kind) {
        return guessed && format == InputFormat::phylip ? readPhylipEitherLayout(text, name, kind)
                                                        : readPlainMatrix(text, name, format, kind);
    };
    try {
        if (plainKind) return readAs(*plainKind);
        try {
            return readAs(DataKind::dna);
        } catch (const LayoutError&) {
            throw;
        } catch (const ImportError& asDna) {
            try {
                return readAs(DataKind::rna);
            } catch (const ImportError&) {
            }
            throw ImportError(std::string(asDna.what()) +
                              "; read as DNA and as RNA: for amino acids or discrete characters "
                              "give --type protein or --type standard");
        }
    } catch (const LayoutError&) {
        throw;
    } catch (const ImportError& e) {
        if (!guessed || format != InputFormat::phylip) throw;
        throw ImportError(std::string(e.what()) + "; read as PHYLIP, since the file starts "
                                                  "neither with #NEXUS nor with '>'");
    }
}

Tree readTree(const std::string& text, const std::string& name, InputFormat format,
              const std::string& which) {
    if (format == InputFormat::automatic)
        format = startsNexus(text) ? InputFormat::nexus : InputFormat::newick;
    if (format != InputFormat::nexus && format != InputFormat::newick)
        throw ImportError("a tree is read from a NEXUS or Newick file");
    std::string input = text;
    if (format == InputFormat::newick) {
        // A hand-written tree often lacks the closing ';', which the library needs to see one.
        const auto last = input.find_last_not_of(" \t\r\n");
        if (last != std::string::npos && input[last] != ';') input.insert(last + 1, ";");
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
                    return treeFrom(simple, *taxa, named ? treeName : baseName(name));
                } catch (const NxsException& e) {
                    throw ImportError(describe(e, name));
                }
            }
        }
    }
    throw ImportError(name + (which.empty() ? ": no tree found" : ": no tree '" + which + "'"));
}

}  // namespace kelm::import
