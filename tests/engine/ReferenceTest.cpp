/*
 * Compares the command words of docs/reference.md with those of the command table in both
 * directions, so a word cannot be added to or dropped from one of them alone. Each side becomes a
 * set, where a word that occurs twice counts once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/CommandTable.h"
#include "engine/TextTools.h"

namespace qelvo {
namespace {

// The user reference gives each command a heading "#### `WORD`, `ALIAS`, ...".
std::set<std::string> DocumentedCommandWords() {
    const std::filesystem::path doc = std::filesystem::path(QELVO_TEST_SCRIPTS) / "../../docs/reference.md";
    std::ifstream in(doc);
    EXPECT_TRUE(in) << "cannot read " << doc;
    std::set<std::string> words;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#### `", 0) != 0) continue;
        // Steps from one pair of backticks to the next. In "#### `SET`, `$`" the first pair is at
        // 5 and 9, so the search goes on from 10 and finds the next opening one at 12. A backtick
        // without a partner ends the line.
        for (std::size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open)) {
            const std::size_t close = line.find('`', open + 1);
            if (close == std::string::npos) break;
            // Upper-cased to match the table, whose words are upper case.
            words.insert(UpperCase(line.substr(open + 1, close - open - 1)));
            open = close + 1;
        }
    }
    return words;
}

TEST(Reference, DocumentsEveryCommandWordOfTheTableAndNoOther) {
    const std::set<std::string> documented = DocumentedCommandWords();
    std::set<std::string> table;
    for (const CommandRow& row : CommandTable())
        for (const std::string& w : Words(row.words)) table.insert(w);
    for (const std::string& w : table) EXPECT_TRUE(documented.count(w)) << w << " has no heading in docs/reference.md";
    for (const std::string& w : documented) EXPECT_TRUE(table.count(w)) << w << " is documented but is no command word";
}

}  // namespace
}  // namespace qelvo
