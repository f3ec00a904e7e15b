/*
 * Turns a command line into an output file: runImport parses the arguments into an Arguments
 * record, has convert read the inputs and build the whole text in memory, and then writes that
 * text to a file or an open descriptor. The record is filled by parseArguments and read by const
 * reference from there on. Options are checked first, then the output name, then the data, so the
 * output is touched only after the conversion has succeeded. Failures travel as exceptions that
 * runImport turns into exit statuses: UsageError for a mistake in the command line, ImportError
 * for refused input or a failed write.
 */
#include "programs/import/command_line.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "common/dialogue.h"
#include "common/whole_file.h"
#include "programs/import/binary_file.h"
#include "programs/import/data_file_text.h"
#include "programs/import/ncl_input.h"
#include "programs/import/split_file.h"
#include "programs/import/symbol_file.h"

namespace kelm::import {

namespace {

// Kept apart from ImportError so that runImport can answer with importUsage and a pointer to
// --help instead of importRefused.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// parseArguments makes an entry in values only together with its first value, so an option that is
// present has at least one; value() relies on this when it calls back().
struct Arguments {
    std::string command;
    // Names after the command, in the order typed: the last is the output, those before it are
    // inputs.
    std::vector<std::string> files;
    std::map<std::string, std::vector<std::string>> values;  // option -> values in order
    // The presence of the key is what counts; the stored bool is not consulted.
    std::map<std::string, bool> flags;

    // An option given several times yields its last value: --title A --title B gives B. An option
    // given as --title= yields the empty text, not the fallback.
    std::string value(const std::string& option, const std::string& fallback = {}) const {
        const auto v = values.find(option);
        return v == values.end() ? fallback : v->second.back();
    }
    // Keeps the order typed, which matters for --part: partitionLabels numbers the partitions by
    // it.
    std::vector<std::string> all(const std::string& option) const {
        const auto v = values.find(option);
        return v == values.end() ? std::vector<std::string>{} : v->second;
    }
    bool flag(const std::string& option) const { return flags.count(option) > 0; }
};

// Kept apart from flagOptions because the value may be the next argument, and the parser must know
// whether to take it. A new option has to be entered in one of the two lists and also under each
// command in commandOptions that takes it, or it is refused.
const std::vector<std::string> valueOptions = {"--format", "--type",     "--characters",
                                               "--title",  "--for",      "--complex",
                                               "--part",   "--outgroup", "--tree",
                                               "--block",  "--taxa"};
const std::vector<std::string> flagOptions = {"--gaps-missing", "--codon-parts",
                                              "--purine-pyrimidine", "--full-names",
                                              "--informative", "--skip-unrepresentable"};

bool listed(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The options each command takes; any other is refused rather than passed over in silence.
const std::map<std::string, std::vector<std::string>> commandOptions = {
    {"symbols", {"--format", "--type", "--characters", "--title", "--for", "--complex", "--part",
                 "--codon-parts", "--gaps-missing", "--full-names", "--block", "--taxa",
                 "--informative", "--skip-unrepresentable"}},
    {"binary", {"--format", "--type", "--characters", "--title", "--for", "--complex", "--part",
                "--codon-parts", "--outgroup", "--purine-pyrimidine", "--full-names",
                "--block", "--taxa", "--informative", "--skip-unrepresentable"}},
    {"splits", {"--format", "--tree"}},
};

// Needs a command that commandOptions holds, since at() throws otherwise; parseArguments checks
// the name before it calls this. With several foreign options, the one reported follows the sorted
// order of the maps, valued options before flags, not the order typed.
void refuseForeignOptions(const Arguments& parsed) {
    const auto& accepted = commandOptions.at(parsed.command);
    std::vector<std::string> given;
    for (const auto& [option, values] : parsed.values) given.push_back(option);
    for (const auto& [option, set] : parsed.flags) given.push_back(option);
    for (const auto& option : given)
        if (!listed(accepted, option))
            throw UsageError(option + " is not an option of " + parsed.command);
}

// A format, data type or program that no option value names is a mistake of the command line,
// as an unknown option is.
void refuseUnknownValues(const Arguments& parsed) {
    // The lookups are called for their exceptions alone. They run before any file is opened, so a
    // misspelt --format ends with status 2 rather than with 1 from the conversion. For a repeated
    // option the last value is looked up, which is also the one used later.
    try {
        if (parsed.values.count("--format")) (void)inputFormatNamed(parsed.value("--format"));
        if (parsed.values.count("--type")) (void)dataKindNamed(parsed.value("--type"));
        // The accepted programs differ by command. splits cannot get here with --for, because
        // refuseForeignOptions has run before.
        if (parsed.values.count("--for")) {
            (void)targetProgram(parsed.value("--for"), parsed.command == "symbols" ? symbolDataPrograms()
                                                                                 : binaryDataPrograms());
        }
    } catch (const ImportError& e) {
        throw UsageError(e.what());
    }
}

// One pass sorts the arguments into options, command and file names, which may be mixed; the first
// argument that is neither an option nor an option's value is the command. The checks on the
// command wait until the loop is done, so --outgroup typed before the word symbols is refused as
// well.
Arguments parseArguments(const std::vector<std::string>& arguments) {
    Arguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // The first '=' splits the argument, so --title=a=b gives the value a=b. The test for
        // leading dashes keeps a file name such as a=b.nex out of this branch.
        const auto equals = a.find('=');
        if (a.rfind("--", 0) == 0 && equals != std::string::npos) {
            // GNU style: --option=value.
            const std::string option = a.substr(0, equals);
            if (listed(flagOptions, option)) throw UsageError(option + " takes no value");
            if (!listed(valueOptions, option)) throw UsageError("unknown option " + option);
            parsed.values[option].push_back(a.substr(equals + 1));
        } else if (listed(valueOptions, a)) {
            if (i + 1 == arguments.size()) throw UsageError(a + " needs a value");
            // The next argument is taken as the value whatever it looks like, so --title --for
            // makes --for the title. The increment keeps the loop from seeing it again.
            parsed.values[a].push_back(arguments[++i]);
        } else if (listed(flagOptions, a)) {
            parsed.flags[a] = true;
        } else if (a.rfind("--", 0) == 0 || (a.size() > 1 && a[0] == '-')) {
            // A lone '-' does not come here, since its size is 1; it falls through to the names
            // and can stand for standard output. A file whose name begins with a dash has to be
            // given as ./-name.
            throw UsageError("unknown option " + a);
        } else if (parsed.command.empty()) {
            parsed.command = a;
        } else {
            parsed.files.push_back(a);
        }
    }
    // An unknown command gets 2 here as well, but it is refused before the count is compared.
    const std::size_t wanted = parsed.command == "splits" ? 3 : 2;
    if (parsed.command != "symbols" && parsed.command != "binary" && parsed.command != "splits")
        throw UsageError(parsed.command.empty() ? "no command given"
                                                : "unknown command " + parsed.command);
    if (parsed.files.size() != wanted)
        throw UsageError(parsed.command + " takes " + std::to_string(wanted) + " file names");
    refuseForeignOptions(parsed);
    refuseUnknownValues(parsed);
    return parsed;
}

// The open file descriptor an output name stands for: "-" and /dev/stdout are 1, /dev/stderr
// is 2, /dev/fd/N and /proc/self/fd/N are N; -1 for the name of a file.
int descriptorNamed(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        // One to six characters may follow the prefix. The lower bound matters because all_of is
        // true for an empty string and stoi would then throw; the upper one keeps stoi within the
        // range of int. /dev/fd/3 gives 3, while /dev/fd/1234567 falls through to -1 and is
        // treated as a file name.
        if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size() || path.size() > prefix.size() + 6)
            continue;
        const std::string digits = path.substr(prefix.size());
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::stoi(digits);
    }
    return -1;
}

// True for any descriptor name, so also for /dev/stderr and /dev/fd/7. The callers use it to leave
// out checks that make sense for a named file alone.
bool namesStandardOutput(const std::string& path) { return descriptorNamed(path) >= 0; }

// Writes through a descriptor the program already has: reopening its name would truncate the
// file it is redirected to, even one opened for appending (>>).
void writeToDescriptor(int descriptor, const std::string& text, std::ostream& out,
                       std::ostream& err, const std::string& path) {
    // These two go through the caller's streams, so the text keeps its place among messages
    // already put into them, and a caller that passes string streams receives it. The flush makes
    // a failed write show in the stream state here, before success is reported.
    if (descriptor == 1 || descriptor == 2) {
        std::ostream& stream = descriptor == 1 ? out : err;
        stream << text << std::flush;
        if (!stream) throw ImportError("cannot write " + path);
        return;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than asked: if 4096 of 10000 go out, the next round starts at
        // byte 4096 with 5904 left. A call that a signal interrupted before it wrote anything is
        // repeated, not treated as a failure.
        const ssize_t wrote = ::write(descriptor, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw ImportError("cannot write " + path + ": " + std::strerror(errno));
        done += static_cast<std::size_t>(wrote);
    }
}

// The programs take names of at most 40 characters at their prompts, and cut longer ones.
void warnOfLongName(const std::string& path, std::ostream& err) {
    if (namesStandardOutput(path)) return;
    // The last path component is measured, in bytes; the directories before it do not add to the
    // length. This is a warning, and the file is written under the long name all the same.
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.size() > kelm::maxNameLength)
        err << "kelm-import: warning: the name " << name << " has " << name.size()
            << " characters; the programs take at most " << kelm::maxNameLength
            << " at their prompts, so rename it before you type it there\n";
}

bool readsToAnEnd(const std::string& path) {
    std::error_code error;
    const auto type = std::filesystem::status(path, error).type();
    // When the status cannot be had, as for a missing file, the answer is true, so that readFile
    // goes on to its open and reports that failure. status follows symbolic links, so a link to a
    // regular file passes.
    return error || type == std::filesystem::file_type::regular ||
           type == std::filesystem::file_type::fifo;
}

std::string readFile(const std::string& path) {
    // A directory opens here but reads as nothing, which the readers would take for bad data.
    if (std::filesystem::is_directory(path))
        throw ImportError("cannot open " + path + ": Is a directory");
    // A device such as /dev/zero would be read without end; a pipe ends.
    if (!readsToAnEnd(path)) throw ImportError("cannot open " + path + ": not a regular file");
    // Binary mode hands the bytes on unchanged, line ends included. For an empty file the
    // insertion below sets the fail bit of text, which does not matter: str() still gives the
    // empty string.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImportError("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return withoutByteOrderMark(text.str());
}

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Compares the files and not the spellings, so ./a.nex, a symbolic link or a hard link to an input
// is caught too. With the error_code overload, an output that does not exist yet counts as
// different instead of throwing. Has to run before the writing, which replaces the output.
void refuseOverwritingInput(const std::vector<std::string>& inputs, const std::string& output) {
    if (namesStandardOutput(output)) return;
    std::error_code error;
    for (const auto& input : inputs)
        if (std::filesystem::equivalent(input, output, error))
            throw ImportError("the output " + output + " is one of the input files");
}

// Applies --characters to the matrix as read and --taxa after that, so a character list is
// resolved while all the taxa are still there.
Alignment readMatrix(const Arguments& args) {
    const std::string& path = args.files[0];
    MatrixReading reading;
    if (args.values.count("--format")) reading.format = inputFormatNamed(args.value("--format"));
    if (args.values.count("--type")) reading.kind = dataKindNamed(args.value("--type"));
    reading.fullNames = args.flag("--full-names");
    reading.block = args.value("--block");
    Alignment a = readAlignment(readFile(path), path, reading);
    if (args.values.count("--characters"))
        a = selectCharacters(a, resolveCharacterList(a, args.value("--characters")));
    // Without --taxa no taxon has been left out, so the outgroup check below is not needed.
    if (!args.values.count("--taxa")) return a;
    Alignment selected = selectTaxa(a, args.value("--taxa"));
    // Empty when no outgroup was given, and for symbols, which does not take the option; the check
    // is then skipped.
    const std::string outgroup = args.value("--outgroup");
    // The outgroup may be typed as the input has it or in the form the data file gives it.
    const auto named = [&](const Alignment& m) {
        return std::any_of(m.taxa.begin(), m.taxa.end(), [&](const std::string& taxon) {
            return taxon == outgroup || dataFileName(taxon) == outgroup;
        });
    };
    // Has to be told here, because the matrix handed on no longer shows that the taxon was there.
    // With Homo, Pan and Ibalia in the input, --taxa Homo,Pan --outgroup Ibalia gets this message;
    // a name that the input lacks too passes this test.
    if (!outgroup.empty() && named(a) && !named(selected))
        throw ImportError("the outgroup " + outgroup + " is one of the taxa that --taxa leaves out");
    return selected;
}

// A group named by a character set: refused when none of its characters is written.
std::vector<int> groupOf(const Alignment& a, const std::string& listText, const char* option) {
    // One member among the selected characters is enough, and the list is returned whole: with
    // 1-10 selected, a list that resolves to 8 to 12 passes and keeps 11 and 12, while 20 to 25 is
    // refused. complexCodes and partitionLabels pass over numbers that have no written position.
    std::vector<int> numbers = resolveCharacterList(a, listText);
    const bool any = std::any_of(numbers.begin(), numbers.end(), [&](int n) {
        return std::find(a.sourceNumbers.begin(), a.sourceNumbers.end(), n) != a.sourceNumbers.end();
    });
    if (!any)
        throw ImportError(std::string(option) + " " + listText +
                          ": none of its characters is among those selected with --characters");
    return numbers;
}

CharacterGroups groupsFrom(const Arguments& args, const Alignment& a) {
    CharacterGroups groups;
    for (const auto& listText : args.all("--complex"))
        groups.complexes.push_back(groupOf(a, listText, "--complex"));
    for (const auto& listText : args.all("--part")) {
        // A partition name wins over a character list and adds all its groups at once, so one
        // --part can bring several labels. These groups do not go through groupOf: one without a
        // selected character stays in the list and keeps its place.
        if (const auto p = a.characterPartitions.find(listText); p != a.characterPartitions.end())
            groups.parts.insert(groups.parts.end(), p->second.begin(), p->second.end());
        else
            groups.parts.push_back(groupOf(a, listText, "--part"));
    }
    groups.codonParts = args.flag("--codon-parts");
    // Tested after the lists are resolved, so a --part list that groupOf refuses is reported
    // first. Although thrown during the conversion, this still gives status 2.
    if (groups.codonParts && !groups.parts.empty())
        throw UsageError("--codon-parts and --part exclude each other");
    return groups;
}

// Anything but symbols is treated as binary here, which holds because convert handles splits
// before it calls this. Options foreign to the command were rejected by the parser, so they need
// no test.
Conversion matrixConversion(const Arguments& args, const Alignment& a) {
    const std::string title = args.value("--title", baseName(args.files[0]));
    if (args.command == "symbols") {
        SymbolOptions options;
        options.program = args.value("--for", "mosket");
        options.title = title;
        options.gapsMissing = args.flag("--gaps-missing");
        options.informativeOnly = args.flag("--informative");
        options.skipUnrepresentable = args.flag("--skip-unrepresentable");
        options.groups = groupsFrom(args, a);
        return symbolDataText(a, options);
    }
    BinaryOptions options;
    options.program = args.value("--for", "tarven");
    options.title = title;
    options.outgroup = args.value("--outgroup");
    options.purinePyrimidine = args.flag("--purine-pyrimidine");
    options.informativeOnly = args.flag("--informative");
    options.skipUnrepresentable = args.flag("--skip-unrepresentable");
    options.groups = groupsFrom(args, a);
    return binaryDataText(a, options);
}

// Returns the output text and the notes without writing either. The two matrix commands share one
// path; splits needs no matrix and returns early with no notes.
Conversion convert(const Arguments& args) {
    if (args.command == "splits") {
        const Tree tree = readTree(readFile(args.files[0]), args.files[0],
                                   args.values.count("--format") ? inputFormatNamed(args.value("--format"))
                                                                 : InputFormat::automatic,
                                   args.value("--tree"));
        // The second file is an existing data file, read for its taxa because the splits have to
        // follow the order of its rows.
        return {splitFileText(tree, dataFileTaxa(readFile(args.files[1]))), {}};
    }
    const Alignment a = readMatrix(args);
    Conversion result = matrixConversion(args, a);
    // Both inserts go to the front, so the later one comes first: uncertain entries, then the
    // notes of the reading, then those of the writer.
    result.notes.insert(result.notes.begin(), a.notes.begin(), a.notes.end());
    std::string uncertain;
    // Goes over the selected characters and not over uncertainCharacters, so one that --characters
    // left out is not mentioned. Characters 3 and 17 give " 3 17", whose leading blank follows the
    // colon of the message.
    for (int source : a.sourceNumbers)
        if (a.uncertainCharacters.count(source)) {
            uncertain += ' ';
            uncertain += std::to_string(source);
        }
    if (!uncertain.empty())
        result.notes.insert(result.notes.begin(),
                            "polymorphic or uncertain entries read as missing '?', in characters:" +
                                uncertain);
    return result;
}

}  // namespace

std::string versionText() {
    return "kelm-import (KELM 4.0) 4.0\n"
           "Converts NEXUS, PHYLIP, FASTA and Newick files into the data and split files of the "
           "KELM 4.0\nprograms; README.md tells how to cite KELM 4.0.\n";
}

// The option names, the defaults mosket and tarven and the exit statuses are typed out here, so a
// change to the option lists, matrixConversion or the status constants has to be made in this text
// too.
std::string usageText() {
    return R"(Usage:
  kelm-import symbols MATRIX OUTPUT [options]   symbol data file (mosket, pelmor, destrimo, zilk,
                                                beska-convert)
  kelm-import binary  MATRIX OUTPUT [options]   binary data file (tarven, brellan, golven, tusko)
  kelm-import splits  TREE DATAFILE OUTPUT [options]
                                                split file (tusko, zilk): one split per internal
                                                branch of TREE, over the taxa of DATAFILE in the
                                                order of its rows
  kelm-import --help | --version

MATRIX is a NEXUS, FASTA, PHYLIP, Clustal or Stockholm file; TREE a NEXUS file with a trees
block or a Newick file. OUTPUT is written whole, or not at all when the data cannot be
represented; an existing OUTPUT is replaced; '-' or /dev/stdout writes to standard output.
What was changed or passed over on the way (names, characters or taxa left out, blocks not
needed, gaps or polymorphic entries made missing '?') is said on standard error, and so is the
closing "Written OUTPUT". In taxon names blanks become '_', and so does '*', which marks a taxon
in the suite's files. Options may also be written --option=value.

Options for symbols and binary:
  --format F         nexus, fasta, phylip (sequential), phylip-interleaved, phylip-strict
                     (names of exactly 10 characters, either layout), clustal or stockholm
                     (default: by the first line; PHYLIP in the layout it reads in, or as the
                     option letter I of an old header says; a file that reads in both layouts
                     into different matrices is refused: then name its layout)
  --type T           dna, rna, standard or protein: the data type of FASTA, PHYLIP, Clustal
                     and Stockholm input (default: DNA, or RNA when the sequences hold U and
                     no T); standard reads discrete characters such as 0 and 1
  --full-names       FASTA: the whole '>' line is the taxon name (default: its first word)
  --block B          NEXUS: the CHARACTERS block by its title or number (default: the first
                     of discrete data; the choice is said when there are several)
  --characters LIST  write only these characters: numbers and ranges such as 1-166 or
                     1-20,31, or the name of a character set (SETS or MRBAYES block)
  --taxa LIST        write only these taxa: names or numbers and ranges, such as Homo,Pan,5-9
  --informative      write only informative characters: parsimony-informative (two states
                     in two taxa each) for symbols, split-informative for binary
  --skip-unrepresentable  leave out the characters the file cannot hold (more than five
                     states, or of a second data type in a mixed matrix) instead of refusing
  --title TEXT       the header text (default: the input file's name)
  --for PROGRAM      the program that will read the file; its limits of taxa and characters
                     are checked on what is written (default mosket for symbols, tarven for
                     binary)
  --complex LIST     characters that form one complex of interdependent characters: written
                     as a codes statement; may be given several times
  --part LIST        one partition of a parts statement (destrimo; golven takes two that
                     cover every character); given once per partition, at most five; the name
                     of a NEXUS CharPartition or MrBayes partition gives all its groups
  --codon-parts      parts statement of codon positions 1, 2, 3 by character number: the
                     first selected character is position 1, and characters left out (by
                     --informative, say) do not shift the positions of the others
Character numbers are those of the input matrix; a LIST of --complex or --part must name
characters that --characters selected.

Options for symbols:
  --gaps-missing     write gaps as missing entries '?' (default: '-' is the fifth state)
Nucleotides are written with the symbols A C G T - (U as T); ambiguity codes, N and ? as '?'.
Other data keep their state symbols when at most five occur, else each character's states are
written as 0 to 4; their gaps are written as '?'. A character with more than five states is
refused (see --skip-unrepresentable).

Options for binary:
  --outgroup NAME    polar data: for tarven and brellan the taxon becomes the hypothetical
                     ancestor (first row, name marked '*'); for golven and tusko every
                     character is turned so that this taxon has state 0 (one in which its
                     entry is missing stays as it is, and is named)
  --purine-pyrimidine  nucleotides as purines A G R (0) and pyrimidines C T U Y (1); other
                     ambiguity codes, N, gaps and ? as '?'
Standard characters with more than two states are left out and named on standard error.

Options for splits:
  --format F         nexus or newick (default: NEXUS when the file starts with #NEXUS)
  --tree NAME        the tree to convert, by name or number (default: the first)
The tree's taxa must all be rows of DATAFILE; rows that the tree lacks are written as '?'.
Numbers after a closing parenthesis (support values) are labels of internal nodes; in a
Newick file a leaf named by digits alone is a name, never a taxon number.

Exit status: 0 written, 1 refused (the reason on standard error), 2 wrong command line.

Examples:
  kelm-import symbols primates.nex primates.dat --title "Primate mitochondrial DNA"
  kelm-import symbols genes.nex genes.dat --for destrimo --part gene1 --part gene2
  kelm-import binary cynmix.nex cynipid.dat --characters 1-166 --outgroup Ibalia
  kelm-import binary clique.phy clique.dat --type standard
  kelm-import symbols big.fasta big.dat --informative --taxa 1-50
  kelm-import splits groups.tre primates.dat primates.spl
)";
}

void writeWhole(const std::string& path, const std::string& text) {
    try {
        // The qualification is needed: an unqualified call would find this function again and
        // recurse without end. The exception changes type because runImport does not catch
        // WholeFileError.
        kelm::writeWhole(path, text);
    } catch (const WholeFileError& e) {
        throw ImportError(e.what());
    }
}

int runImport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    // Looked for anywhere in the arguments and before the parsing, so --version and --help also
    // work beside a command line that would be refused. When both are given, --version wins.
    if (listed(arguments, "--version")) {
        out << versionText();
        return importDone;
    }
    // No arguments at all counts as a mistake: the text goes to err with status importUsage. Help
    // that was asked for goes to out.
    if (arguments.empty() || listed(arguments, "--help") || listed(arguments, "-h")) {
        (arguments.empty() ? err : out) << usageText();
        return arguments.empty() ? importUsage : importDone;
    }
    try {
        const Arguments args = parseArguments(arguments);
        // parseArguments has checked the count, so there are at least two names and the last can
        // be split off.
        std::vector<std::string> inputs(args.files.begin(), args.files.end() - 1);
        refuseOverwritingInput(inputs, args.files.back());
        // The whole text exists before the output is opened, so a refused conversion leaves an
        // existing file as it was.
        const Conversion result = convert(args);
        for (const auto& note : result.notes) err << "kelm-import: " << note << '\n';
        const std::string& output = args.files.back();
        warnOfLongName(output, err);
        if (const int descriptor = descriptorNamed(output); descriptor >= 0) {
            writeToDescriptor(descriptor, result.text, out, err, output);
        } else {
            writeWhole(output, result.text);
        }
        // Goes to err so that, with '-' as the output, out receives nothing but the data.
        err << "Written " << output << '\n';
        return importDone;
    } catch (const UsageError& e) {
        err << "kelm-import: " << e.what() << "\n(kelm-import --help shows how to use it)\n";
        return importUsage;
    } catch (const ImportError& e) {
        err << "kelm-import: " << e.what() << "; nothing written\n";
        return importRefused;
    }
}

}  // namespace kelm::import
