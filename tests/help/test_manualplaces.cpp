// The manual names menus, their items and dialogs where the program has
// them: "the X item of the Y menu", "X... in the Y menu", "Y > X > Z", "the
// Y menu" and "the X dialog" in every topic's text, checked against the
// menu script VXScript and the titles of the dialog library DG and the
// program's texts.
#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "help_util.h"

using namespace help_test;

namespace {

// The menu lists of VXScript by name (without the mnemonic mark), each
// with its items' labels (without the mark).
std::map<std::string, std::vector<std::string>> menulists() {
    std::map<std::string, std::vector<std::string>> lists;
    std::istringstream lines(slurp(env("VORLEX") + "/VXScript"));
    std::string line, current;
    auto quoted = [](const std::string &l, size_t from) {
        std::string t = l.substr(from, l.find('"', from) - from);
        t.erase(std::remove(t.begin(), t.end(), '~'), t.end());
        return t;
    };
    while (std::getline(lines, line)) {
        if (line.rfind("menu list \"", 0) == 0) lists[current = quoted(line, 11)];
        else if (line.rfind("menu item \"", 0) == 0 && !current.empty()) lists[current].push_back(quoted(line, 11));
    }
    return lists;
}

// The titles dialogs can have: DG's dialog titles and title arguments,
// the titles of the message file and of the help texts' dialogs, and the
// labels of menu items that open a dialog (ending in "...").
std::set<std::string> dialogtitles(const std::map<std::string, std::vector<std::string>> &lists) {
    std::set<std::string> titles;
    const std::string dg = slurp(env("VORLEX") + "/DG");
    const std::regex forms[] = {
        std::regex("dialog title \"([^\"]+)\""),
        std::regex("DGAsk(?:In|TextIn|ValueIn)\\([^\"]*\"[^\"]*\", \"([^\"]+)\""),
        std::regex("DGListDialog\\(\"+([^\"]+)\""),
    };
    const std::string help = slurp(env("VX_SOURCE_DIR") + "/data/commands/texts-help.txt");
    for (const std::string *text : {&dg, &help})
        for (const std::regex &r : forms)
            for (std::sregex_iterator m(text->begin(), text->end(), r), end; m != end; ++m) titles.insert((*m)[1]);
    std::istringstream msgs(slurp(env("VX_SOURCE_DIR") + "/data/messages.txt"));
    std::string line;
    while (std::getline(msgs, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
        if (f.size() >= 4 && line[0] != '#' && f[3].find("title") != std::string::npos) titles.insert(f[2]);
    }
    for (auto &[name, items] : lists)
        for (const std::string &i : items)
            if (i.size() > 3 && i.compare(i.size() - 3, 3, "...") == 0) titles.insert(i.substr(0, i.size() - 3));
    return titles;
}

bool hasitem(const std::vector<std::string> &items, std::string label) {
    if (label.size() > 3 && label.compare(label.size() - 3, 3, "...") == 0) label.resize(label.size() - 3);
    for (const std::string &i : items)
        if (i == label || i == label + "...") return true;
    return false;
}

// The menu list an item of the list opens (its submenu), found by the
// item's label: the list of that name, or of the label's last word.
const std::vector<std::string> *submenu(const std::map<std::string, std::vector<std::string>> &lists,
                                        const std::string &label) {
    auto at = lists.find(label);
    if (at == lists.end() && label == "Type") at = lists.find("Chart Type");
    return at == lists.end() ? nullptr : &at->second;
}

class ManualPlaces : public HelpTest {
protected:
    void SetUp() override {
        HelpTest::SetUp();
        ASSERT_EQ(hp.read(env("VORLEX") + "/VrlxHelp"), 1);
    }
    Help hp;
};

}  // namespace

TEST_F(ManualPlaces, EveryMenuItemAndDialogIsWhereTheManualSays) {
    const auto lists = menulists();
    ASSERT_GT(lists.size(), 20u);
    const std::set<std::string> titles = dialogtitles(lists);
    const std::string word = "[A-Z][\\w%-]*(?: [A-Z][\\w%-]*)*";
    const std::regex initem("(" + word + "(?:\\.\\.\\.)?) (?:item )?(?:of|in) the (" + word + ") (?:menu|submenu)");
    const std::regex path("(" + word + ") > (" + word + "(?:\\.\\.\\.)?)(?: > (" + word + "(?:\\.\\.\\.)?))?");
    const std::regex menu("the (" + word + ") menu");
    const std::regex dialog("(?:The|the) (" + word + ") dialog\\b");
    int checked = 0;
    for (u16 t = 0; t < hp.h.ntopics; ++t) {
        std::string text = body(hp, t).text;
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        const std::string topic(reinterpret_cast<const char *>(hp.h.tocstrs + hp.h.toc[t].title));
        for (std::sregex_iterator m(text.begin(), text.end(), initem), end; m != end; ++m, ++checked) {
            std::string item = (*m)[1], list = (*m)[2];
            if (item.rfind("The ", 0) == 0) item = item.substr(4);
            ASSERT_TRUE(lists.count(list)) << topic << ": no " << list << " menu";
            EXPECT_TRUE(hasitem(lists.at(list), item)) << topic << ": no " << item << " in the " << list << " menu";
        }
        for (std::sregex_iterator m(text.begin(), text.end(), path), end; m != end; ++m, ++checked) {
            const std::vector<std::string> *in = submenu(lists, (*m)[1]);
            ASSERT_TRUE(in) << topic << ": no menu " << (*m)[1];
            EXPECT_TRUE(hasitem(*in, (*m)[2])) << topic << ": no " << (*m)[2] << " in " << (*m)[1];
            if ((*m)[3].matched) {
                const std::vector<std::string> *sub = submenu(lists, (*m)[2]);
                ASSERT_TRUE(sub) << topic << ": no submenu " << (*m)[2];
                EXPECT_TRUE(hasitem(*sub, (*m)[3])) << topic << ": no " << (*m)[3] << " in " << (*m)[2];
            }
        }
        for (std::sregex_iterator m(text.begin(), text.end(), menu), end; m != end; ++m, ++checked) {
            std::string name = (*m)[1];
            if (name.rfind("The ", 0) == 0) name = name.substr(4);
            EXPECT_TRUE(lists.count(name)) << topic << ": no " << name << " menu";
        }
        for (std::sregex_iterator m(text.begin(), text.end(), dialog), end; m != end; ++m, ++checked)
            EXPECT_TRUE(titles.count((*m)[1])) << topic << ": no dialog titled " << (*m)[1];
    }
    EXPECT_GT(checked, 20);
}
