// Pages of the print files that the tests' print command copies aside, read
// back with Ghostscript's txtwrite (-dSAFER): the words of each page, and
// the texts of a page with their places.
#pragma once
#include <dirent.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "graphics/pstest.h"

namespace prt {

// The print files in the folder: the shipped printer "file" keeps each job
// there as a PostScript file named after the sheet.
inline std::vector<std::string> jobs(const std::string &folder) {
    std::vector<std::string> out;
    if (DIR *dd = opendir(folder.c_str())) {
        while (dirent *e = readdir(dd)) {
            std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".ps") == 0) out.push_back(folder + "/" + n);
        }
        closedir(dd);
    }
    return out;
}

// A print file of the folder that is none of `before` and is written
// whole (its page count is in it); "" while there is none.
inline std::string newjob(const std::string &folder, const std::vector<std::string> &before) {
    for (const std::string &j : jobs(folder))
        if (std::find(before.begin(), before.end(), j) == before.end() &&
            pst::slurp(j).find("%%Pages:") != std::string::npos)
            return j;
    return "";
}

// The words of every page of the files, page by page.
inline std::vector<std::string> words(const std::vector<std::string> &files) {
    std::vector<std::string> out;
    for (const std::string &f : files) {
        const std::string ps = pst::slurp(f);
        int n = 0;
        for (size_t p = 0; (p = ps.find("%%Page:", p)) != std::string::npos; p++) n++;
        for (int i = 1; i <= n; i++) {
            const std::string t = pst::run("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=txtwrite -dFirstPage=" +
                                           std::to_string(i) + " -dLastPage=" + std::to_string(i) +
                                           " -sOutputFile=- '" + f + "' 2>/dev/null");
            std::string line;
            std::regex word("[A-Za-z][A-Za-z0-9]*");
            for (auto it = std::sregex_iterator(t.begin(), t.end(), word); it != std::sregex_iterator(); ++it)
                line += (line.empty() ? "" : " ") + it->str();
            out.push_back(line);
        }
    }
    return out;
}

// A text of a page and its box in points from the top left of the Letter page.
struct span {
    std::string text;
    int left, top, right, bottom;
};

// The texts of the first page of the file, top down.
inline std::vector<span> spans(const std::string &file) {
    std::vector<span> out;
    const std::string t = pst::run("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=txtwrite -dTextFormat=0 -sPAPERSIZE=letter "
                                   "-dFirstPage=1 -dLastPage=1 -sOutputFile=- '" + file + "' 2>/dev/null");
    std::regex box("<span bbox=\"(-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)\""), ch("c=\"([^\"]*)\"");
    std::smatch m;
    for (size_t at = 0; (at = t.find("<span", at)) != std::string::npos;) {
        const size_t end = t.find("</span>", at);
        const std::string one = t.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? t.size() : end;
        if (!std::regex_search(one, m, box)) continue;
        span sp{"", std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
        for (auto it = std::sregex_iterator(one.begin(), one.end(), ch); it != std::sregex_iterator(); ++it)
            sp.text += (*it)[1].str();
        out.push_back(sp);
    }
    std::stable_sort(out.begin(), out.end(), [](const span &a, const span &b) { return a.top < b.top; });
    return out;
}

}  // namespace prt
