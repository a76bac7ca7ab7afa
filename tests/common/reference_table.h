// The one reader of the tests' reference tables: text files of outside
// programs' output, kept as they came, one row per line, a name of one or
// more words and then numbers. Header-only, so that test programs of any
// library use it without linking anything.
#ifndef ORQ_REFERENCE_TABLE_H
#define ORQ_REFERENCE_TABLE_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace reftable {

// One data line: the name ("Sidereal Time", "Io", "2415020.5") and the
// numbers after it.
struct Row {
    std::string name;
    std::vector<double> values;
};

// The blank-separated tokens of a text.
inline std::vector<std::string> tokens(const std::string &text, const char *separators = " \t\r\n")
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && strchr(separators, text[i]))
            ++i;
        size_t j = i;
        while (j < text.size() && !strchr(separators, text[j]))
            ++j;
        if (j > i)
            out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// The first token is always part of the name, and so is every word up to
// the first token that reads fully as a number; every token from there on
// must be a number. False for a line with no numbers or a word among them.
inline bool parseRow(const std::string &line, Row *row)
{
    row->name.clear();
    row->values.clear();
    const std::vector<std::string> words = tokens(line);
    for (size_t i = 0; i < words.size(); ++i) {
        char *end = nullptr;
        const double v = strtod(words[i].c_str(), &end);
        const bool number = end != words[i].c_str() && *end == '\0';
        if (i > 0 && number) {
            row->values.push_back(v);
        } else if (!row->values.empty()) {
            return false;
        } else {
            row->name += (row->name.empty() ? "" : " ") + words[i];
        }
    }
    return !row->values.empty();
}

// The lines of a file without their line ends; empty when it cannot be read.
inline std::vector<std::string> readLines(const std::string &path)
{
    std::vector<std::string> lines;
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return lines;
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        size_t n = strlen(line);
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        lines.push_back(line);
    }
    fclose(f);
    return lines;
}

// Every row of a file that is neither blank nor a '#' comment; a line that
// does not parse is kept with what its name took and no numbers, so that a
// test that counts its rows sees it.
inline std::vector<Row> readRows(const std::string &path)
{
    std::vector<Row> rows;
    for (const std::string &line : readLines(path)) {
        if (line.empty() || line[0] == '#' || tokens(line).empty())
            continue;
        Row row;
        if (!parseRow(line, &row))
            row.values.clear();
        rows.push_back(row);
    }
    return rows;
}

} // namespace reftable

#endif
