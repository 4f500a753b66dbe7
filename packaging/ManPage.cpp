// Writes the manual page qelvoscript.1 from the two texts users already read: the synopsis
// and the option list of --help, and the "Command line" section of docs/reference.md for the
// description and the fuller meaning of each option. It refuses (exit status 1, saying
// which option) when the two do not list the same options, so the build stops before the
// three can disagree.
//
//   qelvo_manpage REFERENCE.md OUTPUT.1
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/CommandLine.h"

namespace {

// Splits text for both parsers. A final newline adds no empty line at the end, while blank lines
// in between are kept, because ReadReference needs them to end paragraphs.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The reference is opened in binary mode, so with CRLF line ends the carriage return is
        // still here. Left in, it would make the exact comparison with "## Command line" fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    // Needed before the substr below, which throws when its start is npos.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// "--audio-rate HZ" -> "--audio-rate"
std::string OptionName(const std::string& spec) { return spec.substr(0, spec.find_first_of(" =`")); }

// Roff: a leading dot or quote would be a request, a backslash an escape, "-" a hyphen.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Only the first character is tested, so the text must be a single line. The callers keep to
    // that: help text comes line by line, and ReadReference joins the lines of a paragraph with
    // spaces.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// A markdown link "[text](target)" reads as its text on paper; a link to another page
// of the documentation also names that page, e.g. "sound.md".
std::string PlainLinks(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    // "at" is the first character not yet copied; each turn copies up to a bracket or past a whole
    // link and moves it on.
    for (std::size_t open; (open = text.find('[', at)) != std::string::npos;) {
        const std::size_t close = text.find(']', open);
        const std::size_t end = close == std::string::npos ? close : text.find(')', close);
        // The npos test has to come first: without a closing bracket, compare would be given npos
        // as its position and throw.
        if (end == std::string::npos || text.compare(close, 2, "](") != 0) {  // "[options]" and the like
            // Copies only up to and including the bracket, so a real link later in the same text
            // is still found.
            out += text.substr(at, open + 1 - at);
            at = open + 1;
            continue;
        }
        const std::string label = text.substr(open + 1, close - open - 1);
        const std::string target = text.substr(close + 2, end - close - 2);
        // "sound.md#volume" gives "sound.md"; "#volume", a link within the same page, gives an
        // empty page and so prints its label alone.
        const std::string page = target.substr(0, target.find('#'));
        out += text.substr(at, open - at) + label;
        if (!page.empty() && page != label) out.append(" (").append(page).append(")");
        at = end + 1;
    }
    return out + text.substr(at);
}

// Markdown inline code becomes bold; a table's escaped bar a bar; links their text.
std::string RoffFromMarkdown(const std::string& markdown) {
    std::string text;
    for (const char c : PlainLinks(markdown)) {
        // ReadReference leaves "\|" in the cells as it stands; the backslash already copied is
        // taken back here.
        if (c == '|' && !text.empty() && text.back() == '\\') text.pop_back();
        text += c;
    }
    std::string out;
    bool code = false;
    std::string plain;
    for (char c : text) {
        if (c != '`') {
            plain += c;
            continue;
        }
        // Each piece is escaped by itself and the font changes are added outside Roff, which would
        // otherwise escape their backslashes too. "Use `--seed N` now" becomes "Use \fB\-\-seed
        // N\fR now".
        out += Roff(plain);
        plain.clear();
        out += code ? "\\fR" : "\\fB";
        code = !code;
    }
    out += Roff(plain);
    // A backtick without its partner would leave everything after this text bold.
    if (code) out += "\\fR";
    return out;
}

// "  --seed N     starting seed" -> {"--seed N", "starting seed"}
struct HelpOption {
    std::string spec, summary;
};

struct Help {
    std::string usage;  // after "Usage: "
    std::vector<HelpOption> options;
};

Help ReadHelp(const std::string& text) {
    Help help;
    for (const std::string& line : Lines(text)) {
        // 7 is the length of "Usage: ".
        if (line.rfind("Usage: ", 0) == 0) help.usage = line.substr(7);
        // Only lines indented by exactly two spaces before a dash count as options; a deeper
        // indented continuation line is passed over.
        if (line.rfind("  -", 0) != 0) continue;
        // The search starts after the indent, and two spaces end the spec, so the single space in
        // "--seed N" does not. In "  --seed N     starting seed" the gap is at 10.
        const std::size_t gap = line.find("  ", 2);
        if (gap == std::string::npos)
            help.options.push_back({Trim(line), ""});
        else
            help.options.push_back({Trim(line.substr(0, gap)), Trim(line.substr(gap))});
    }
    return help;
}

struct Reference {
    std::vector<std::string> paragraphs;          // the prose, in order
    std::map<std::string, std::string> meanings;  // option name -> the table's meaning
    // Names in table order, so that main reports differences in that order. A name listed twice
    // stands here twice, while meanings keeps its last text.
    std::vector<std::string> order;
};

// Walks the file line by line and collects only while inside the wanted section. Returns false
// with error set when the file cannot be opened or has no such section; ref is added to, not
// cleared.
bool ReadReference(const std::string& path, Reference& ref, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream all;
    all << in.rdbuf();
    bool inside = false, found = false;
    std::string paragraph;
    auto endParagraph = [&] {
        if (!paragraph.empty()) ref.paragraphs.push_back(paragraph);
        paragraph.clear();
    };
    for (const std::string& line : Lines(all.str())) {
        if (line.rfind("## ", 0) == 0) {
            endParagraph();
            // Each "## " heading decides anew, so the next one ends the section. A "### " heading
            // does not match the test above and leaves the state alone.
            inside = line == "## Command line";
            found = found || inside;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("    ", 0) == 0) continue;  // the synopsis, which --help gives
        if (line.rfind("|", 0) == 0) {
            endParagraph();
            // | `--seed N` | meaning |, with \| inside cells
            std::vector<std::string> cells;
            std::string cell;
            // Starts after the opening bar and stores a cell when its closing bar comes, so text
            // after the last bar is dropped.
            for (std::size_t i = 1; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
                    cell += "\\|";
                    ++i;
                } else if (line[i] == '|') {
                    cells.push_back(Trim(cell));
                    cell.clear();
                } else {
                    cell += line[i];
                }
            }
            if (cells.size() < 2 || cells[0].size() < 3 || cells[0][0] != '`') continue;  // header, rule
            // Without its first backtick, "`--seed N`" is cut at the space to "--seed", the same
            // key that main derives from the help's spec.
            const std::string name = OptionName(cells[0].substr(1));
            ref.meanings[name] = cells[1];
            ref.order.push_back(name);
            continue;
        }
        if (Trim(line).empty()) {
            endParagraph();
            continue;
        }
        if (!paragraph.empty()) paragraph += ' ';
        paragraph += Trim(line);
    }
    // The section may be the last in the file, with no heading or blank line to store its final
    // paragraph.
    endParagraph();
    if (!found) {
        error = path + " has no \"## Command line\" section";
        return false;
    }
    return true;
}

}  // namespace

// Returns 2 for wrong usage and 1 for any other failure. The output is opened only after all
// checks, so a refused run leaves an existing page as it was.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qelvo_manpage REFERENCE.md OUTPUT.1\n";
        return 2;
    }
    const Help help = ReadHelp(qelvo::CommandLineHelp("qelvoscript"));
    Reference ref;
    std::string error;
    if (!ReadReference(argv[1], ref, error)) {
        std::cerr << "qelvo_manpage: " << error << "\n";
        return 1;
    }

    // Both loops run to their end, so one run names all differences in both directions.
    bool agree = true;
    std::set<std::string> inHelp;
    for (const HelpOption& o : help.options) {
        inHelp.insert(OptionName(o.spec));
        if (!ref.meanings.count(OptionName(o.spec))) {
            std::cerr << "qelvo_manpage: " << OptionName(o.spec) << " is in --help but not in the command-line table of "
                      << argv[1] << "\n";
            agree = false;
        }
    }
    for (const std::string& name : ref.order)
        if (!inHelp.count(name)) {
            std::cerr << "qelvo_manpage: " << name << " is in the command-line table of " << argv[1]
                      << " but not in --help\n";
            agree = false;
        }
    if (!agree || help.usage.empty()) {
        if (help.usage.empty()) std::cerr << "qelvo_manpage: --help has no Usage line\n";
        return 1;
    }

    std::ostringstream man;
    man << ".TH QELVOSCRIPT 1 \"\" \"qelvoscript " << qelvo::ProgramVersion() << "\" \"User Commands\"\n"
        << ".SH NAME\n"
        << "qelvoscript \\- run listening and viewing test scripts\n"
        << ".SH SYNOPSIS\n";
    // "qelvoscript [options] [script.lst]"
    const std::size_t blank = help.usage.find(' ');
    man << ".B " << Roff(help.usage.substr(0, blank)) << "\n";
    // For "qelvoscript [options] [script.lst]" the blank is at 11: the name goes on the .B line
    // and the rest follows in the normal font.
    if (blank != std::string::npos) man << Roff(help.usage.substr(blank + 1)) << "\n";
    man << ".SH DESCRIPTION\n";
    for (std::size_t i = 0; i < ref.paragraphs.size(); ++i) {
        if (i > 0) man << ".PP\n";
        man << RoffFromMarkdown(ref.paragraphs[i]) << "\n";
    }
    man << ".PP\nThe script language is described in\n.I docs/reference.md\nin the documentation folder,\n"
        << ".I /usr/share/doc/qelvoscript\nwhen installed from the package.\n";
    man << ".SH OPTIONS\n";
    for (const HelpOption& o : help.options) {
        // .BI sets its arguments in bold and italic in turn and joins them without a space. For
        // "--seed N" the space is at 6 and stays in the first argument, which is quoted to keep
        // it.
        const std::size_t space = o.spec.find(' ');
        if (space == std::string::npos)
            man << ".TP\n.B " << Roff(o.spec) << "\n";
        else
            man << ".TP\n.BI \"" << Roff(o.spec.substr(0, space + 1)) << "\" " << Roff(o.spec.substr(space + 1)) << "\n";
        // at() finds each name, because a help option without a meaning has ended the program
        // above.
        man << RoffFromMarkdown(ref.meanings.at(OptionName(o.spec))) << "\n";
    }
    man << ".SH FILES\n"
        << ".TP\n.I default.lst\n"
        << "in the current folder: run at start when no script is named.\n"
        << ".TP\n.I TonvikEventLog.txt\n"
        << "in the current folder: the event log, kept from troubleshooting level 1.\n";

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << man.str();
    // Closed before the test, so that an error which shows only when the buffer is flushed also
    // counts as a failed write.
    out.close();
    if (!out) {
        std::cerr << "qelvo_manpage: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
