// skl_layers ROOT TABLE: checks every #include of the parts that TABLE
// (layers.txt) names against their rules, and exits non-zero, naming the
// file, the line and the rule, when one crosses a rule. The build runs it
// before it compiles any library, so an include against the layers never
// builds. Only the standard library: it runs on the build machine.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The order of parts in the table is their layer order, and part_of hands out pointers into that
// list, so it must not change while files are being checked.
struct Part {
    std::string name;
    std::vector<std::string> files;   // folders, or file patterns inside one
    std::vector<std::string> allowed; // parts and libraries, as written
    int line = 0;
};

// One permitted breach of the rules. header is compared with a repository path for a file found
// under the root, and with the bracketed spelling for a library header. check_file sets used, and
// main reports the entries where it is still false.
struct Exception {
    std::string file;
    std::string header;
    int line = 0;
    bool used = false;
};

struct Table {
    std::map<std::string, std::vector<std::string>> libraries; // name -> <patterns>
    std::vector<Part> parts;                                   // bottom layer first
    std::vector<Exception> exceptions;
};

// fail only counts and returns, so one run reports many problems; main turns the count into the
// exit status at the end.
int errors = 0;

void fail(const std::string& where, int line, const std::string& what)
{
    std::fprintf(stderr, "%s:%d: error: %s\n", where.c_str(), line, what.c_str());
    ++errors;
}

// '*' matches a run of characters that holds neither '/' nor '.', so "<*>"
// is a header with no extension (the C++ standard library) and "<SDL*.h>"
// does not reach into a folder.
bool match(const std::string& pattern, const std::string& text, size_t p = 0, size_t t = 0)
{
    if (p == pattern.size())
        return t == text.size();
    // Tries the shortest run first, starting with an empty one, so "<SDL*.h>" also matches
    // "<SDL.h>". The rest of the pattern is tried at a '/' or '.' before the search stops there:
    // for "<SDL_image.h>" the star takes "_image" and ".h>" then matches from the dot.
    if (pattern[p] == '*') {
        for (size_t k = t;; ++k) {
            if (match(pattern, text, p + 1, k))
                return true;
            if (k == text.size() || text[k] == '/' || text[k] == '.')
                return false;
        }
    }
    return t < text.size() && pattern[p] == text[t] && match(pattern, text, p + 1, t + 1);
}

Table read_table(const fs::path& path, const std::string& shown)
{
    Table table;
    std::ifstream in(path);
    if (!in)
        fail(shown, 0, "cannot read the table");
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        // Cuts off a comment. Without a '#', find gives npos and substr keeps the whole line; a
        // line left empty is skipped below but still counted, so reported line numbers stay right.
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        std::string kind, name;
        if (!(words >> kind))
            continue;
        std::vector<std::string> rest;
        for (std::string w; words >> w;)
            rest.push_back(w);
        if (kind == "library" && rest.size() >= 2) {
            // A library name given again replaces its earlier patterns rather than adding to them.
            table.libraries[rest[0]].assign(rest.begin() + 1, rest.end());
        } else if (kind == "part" && rest.size() >= 2) {
            Part part{rest[0], {}, {}, line};
            // The colon must stand as a word of its own. "part a x y : b c" gives files x and y
            // and allowed b and c; with no colon, all the words after the name are files and the
            // part may include only itself.
            auto colon = std::find(rest.begin(), rest.end(), ":");
            part.files.assign(rest.begin() + 1, colon);
            if (colon != rest.end())
                part.allowed.assign(colon + 1, rest.end());
            table.parts.push_back(part);
        } else if (kind == "except" && rest.size() >= 2) {
            // Each header becomes an entry of its own, so its use is tracked separately from
            // others on the same line.
            for (size_t i = 1; i < rest.size(); ++i)
                table.exceptions.push_back({rest[0], rest[i], line});
        } else {
            fail(shown, line, "expected \"library NAME <HEADER>...\", \"part NAME FILES... : ALLOWED...\" "
                              "or \"except FILE HEADER...\"");
        }
    }
    // Layers: a part names only libraries and the parts above it in the
    // table, so the parts' includes can never run in a circle.
    std::set<std::string> below;
    // The name goes into below only after its own list is checked, so a part that names itself or
    // a later part is reported. It has no need to name itself, as check_file lets a part include
    // its own files.
    for (const Part& part : table.parts) {
        for (const std::string& a : part.allowed)
            if (!below.count(a) && !table.libraries.count(a))
                fail(shown, part.line,
                     "part " + part.name + " names \"" + a + "\", which is neither a library nor a part above it");
        below.insert(part.name);
    }
    return table;
}

// The part a repository file belongs to: a file pattern beats its folder.
const Part* part_of(const Table& table, const std::string& file)
{
    // Folders are compared whole, so a/b/c.h belongs to an entry a/b but not to an entry a.
    const std::string dir = fs::path(file).parent_path().generic_string();
    const Part* folder = nullptr;
    for (const Part& part : table.parts)
        for (const std::string& f : part.files) {
            // An entry with a star or an extension is a file pattern and decides at once. A folder
            // match is only remembered, since a later part may still claim the file by pattern; if
            // several parts list the folder, the last one wins.
            if (f.find('*') != std::string::npos || fs::path(f).has_extension()) {
                if (match(f, file))
                    return &part;
            } else if (f == dir) {
                folder = &part;
            }
        }
    return folder;
}

std::string rule_text(const Part& part)
{
    std::string s = part.name + " may include";
    for (const std::string& a : part.allowed)
        s += " " + a;
    return s + (part.allowed.empty() ? " only itself" : "");
}

// The #include lines outside block comments: (line, spelling with its
// brackets or quotes).
std::vector<std::pair<int, std::string>> includes(const fs::path& path)
{
    std::vector<std::pair<int, std::string>> out;
    std::ifstream in(path);
    std::string text;
    bool in_comment = false;
    for (int line = 1; std::getline(in, text); ++line) {
        size_t i = 0;
        if (in_comment) {
            // Looks for the end of a comment begun on an earlier line; the search for a directive
            // then resumes just after it.
            size_t end = text.find("*/");
            if (end == std::string::npos)
                continue;
            in_comment = false;
            i = end + 2;
        }
        size_t open = text.find("/*", i);
        size_t close = open == std::string::npos ? open : text.find("*/", open + 2);
        // Set before the directive tests, because those leave the loop body early and the
        // following lines must still be treated as comment.
        if (open != std::string::npos && close == std::string::npos)
            in_comment = true;
        i = text.find_first_not_of(" \t", i);
        if (i == std::string::npos || text[i] != '#' || (open != std::string::npos && open < i))
            continue;
        // Spaces may stand between '#' and the word, as in "#  include".
        i = text.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos || text.compare(i, 7, "include") != 0)
            continue;
        i = text.find_first_not_of(" \t", i + 7);
        // Requiring a quote or bracket here passes over an include of a macro, and also
        // #include_next, where the character after the seven letters is '_'.
        if (i == std::string::npos || (text[i] != '"' && text[i] != '<'))
            continue;
        size_t end = text.find(text[i] == '"' ? '"' : '>', i + 1);
        if (end != std::string::npos)
            out.emplace_back(line, text.substr(i, end - i + 1));
    }
    return out;
}

// Both table arguments are the same object in main; the second is there so that exceptions can be
// marked as used.
void check_file(const Table& table, Table& mutable_table, const fs::path& root, const std::string& file,
                const Part& part)
{
    const std::string dir = fs::path(file).parent_path().generic_string();
    for (const auto& [line, spelled] : includes(root / file)) {
        const std::string name = spelled.substr(1, spelled.size() - 2);
        std::string target;
        // A quoted name is looked up beside the including file first, then from the root.
        // Normalizing matters because part_of compares folders as text: "../d/e.h" in a/b/c.cpp
        // becomes a/d/e.h. The root lookup also takes bracketed names, but only if some part owns
        // the file; otherwise the name goes on to the library check.
        if (spelled[0] == '"' && fs::exists(root / dir / name))
            target = (fs::path(dir) / name).lexically_normal().generic_string();
        else if (name.find('/') != std::string::npos && fs::exists(root / name) &&
                 part_of(table, name) != nullptr)
            target = fs::path(name).lexically_normal().generic_string();

        auto excepted = [&](const std::string& header) {
            for (Exception& e : mutable_table.exceptions)
                if (e.file == file && e.header == header)
                    return e.used = true;
            return false;
        };
        if (!target.empty()) {
            const Part* to = part_of(table, target);
            if (to == nullptr) {
                fail(file, line, spelled + " lies outside every part of layers.txt");
            } else if (to != &part &&
                       std::find(part.allowed.begin(), part.allowed.end(), to->name) == part.allowed.end() &&
                       !excepted(target)) {
                fail(file, line, spelled + " is in part " + to->name + ", against the rule of part " +
                                     part.name + ": " + rule_text(part) + " (layers.txt)");
            }
            continue;
        }
        // Quotes are for repository files, so a library header written in quotes is reported even
        // if a library pattern names it.
        if (spelled[0] == '"') {
            fail(file, line, spelled + " is no file of the repository");
            continue;
        }
        std::vector<std::string> owners;
        for (const auto& [lib, patterns] : table.libraries)
            for (const std::string& p : patterns)
                if (match(p, spelled))
                    owners.push_back(lib);
        if (owners.empty()) {
            fail(file, line, spelled + " belongs to no library of layers.txt: add it to one");
            continue;
        }
        bool ok = excepted(spelled);
        // Several libraries may claim one header, and it is enough that the part may use one of
        // them. The message below names the first in the map's alphabetical order.
        for (const std::string& lib : owners)
            ok = ok || std::find(part.allowed.begin(), part.allowed.end(), lib) != part.allowed.end();
        if (!ok)
            fail(file, line, spelled + " is of library " + owners.front() + ", against the rule of part " +
                                 part.name + ": " + rule_text(part) + " (layers.txt)");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: skl_layers ROOT TABLE\n");
        return 2;
    }
    const fs::path root = argv[1];
    Table table = read_table(argv[2], fs::relative(argv[2], root).generic_string());

    // A set, so a folder shared by several parts is scanned once and its files are checked once. A
    // file pattern contributes the folder it lies in.
    std::set<std::string> folders;
    for (const Part& part : table.parts)
        for (const std::string& f : part.files)
            folders.insert(fs::path(f).has_extension() || f.find('*') != std::string::npos
                               ? fs::path(f).parent_path().generic_string()
                               : f);
    size_t checked = 0;
    for (const std::string& folder : folders) {
        if (!fs::is_directory(root / folder)) {
            fail("layers.txt", 0, "no folder " + folder);
            continue;
        }
        std::vector<std::string> files;
        // Does not descend into subfolders; each needs its own entry in the table.
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
                files.push_back(fs::relative(entry.path(), root).generic_string());
        }
        // Directory order is unspecified, so sorting keeps the messages in the same order from run
        // to run.
        std::sort(files.begin(), files.end());
        // A folder scanned only for a file pattern can hold files that no part claims; part_of
        // gives null for them and they are neither checked nor counted.
        for (const std::string& file : files)
            if (const Part* part = part_of(table, file)) {
                check_file(table, table, root, file, *part);
                ++checked;
            }
    }
    // An exception that no include needs any more is taken out of the table,
    // so the table never allows more than the code does.
    for (const Exception& e : table.exceptions)
        if (!e.used)
            fail("layers.txt", e.line, e.file + " no longer includes " + e.header + ": remove the exception");
    // Tested after the loop over exceptions, so leftover exceptions and table errors also make the
    // run fail.
    if (errors > 0) {
        std::fprintf(stderr, "skl_layers: %d error(s) against layers.txt\n", errors);
        return 1;
    }
    std::printf("skl_layers: %zu files keep to layers.txt\n", checked);
    return 0;
}
