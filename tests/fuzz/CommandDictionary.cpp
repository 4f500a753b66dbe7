// Writes the libFuzzer dictionary of the script language from the command table (the one
// list of commands), with the separators and markers scripts are made of.
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "engine/CommandTable.h"
#include "engine/TextTools.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qelvo_fuzz_dictionary OUTPUT.dict\n";
        return 2;
    }
    std::set<std::string> words;
    for (const qelvo::CommandRow& row : qelvo::CommandTable())
        for (const std::string& w : qelvo::Words(row.words)) words.insert(w);
    for (const char* w : {"|", "%", "\"", "\r\n", "\r", "#13", "#09", ":", "THEN", "$T", "/P", "/E", "/C", "/S", "/L"})
        words.insert(w);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    for (const std::string& w : words) {
        out << '"';
        for (unsigned char c : w) {
            if (c == '"' || c == '\\' || c < 0x20 || c > 0x7e) {
                const char* hex = "0123456789ABCDEF";
                out << "\\x" << hex[c >> 4] << hex[c & 15];
            } else {
                out << c;
            }
        }
        out << "\"\n";
    }
    return out ? 0 : 1;
}
