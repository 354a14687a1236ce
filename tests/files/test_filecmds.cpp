// The save command's lines run headless: save to a name in each type, save
// in place, close with its question, rename, and the errors they record.
#include <sys/stat.h>

#include "files/files.h"
#include "files_fixture.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/script.h"

namespace {
std::string quoted(const std::string &p) { return "\"" + p + "\""; }
std::string head(const Bytes &b, size_t n) { return std::string(b.begin(), b.begin() + long(std::min(n, b.size()))); }
bool exists(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}
}  // namespace

class FileCmdTest : public FilesTest {
protected:
    // A sheet with a number and a text, bound to a new native file.
    wsrec *made(const char *name = "book.vxs") {
        wsrec *ws = nullptr;
        L n(path(name).c_str());
        EXPECT_TRUE(ssnewws(n, 1, &ws, 5));
        www = ws;
        if (ws) {
            num(ws, 0, 0, 42);
            text(ws, 1, 0, "hello");
            ws->modified = 1;
        }
        return ws;
    }
    u16 run(const std::string &line) {
        reset_errors();
        return sscommand(line.c_str());
    }
};

TEST_F(FileCmdTest, SaveIntoEachTypeWritesItsFormat) {
    const struct {
        const char *word, *file, *start;
    } rows[] = {
        {"", "n.vxs", "VRLXVXSS"}, {"dif ", "d.dif", "TABLE"}, {"sylk ", "s.slk", "ID;"},
        {"wks ", "w.wks", ""}, {"text ", "t.txt", "42"},
    };
    for (const auto &r : rows) {
        made();
        std::string start = r.word == std::string("wks ") ? std::string("\x00\x00\x02\x00", 4) : r.start;
        EXPECT_TRUE(run(std::string("save into ") + r.word + quoted(path(r.file)))) << r.word << cerror;
        EXPECT_EQ(goodsave, 1u) << r.word;
        EXPECT_EQ(head(readbytes(path(r.file)), start.size()), start) << r.word;
        free_ws(www, 1);
        www = nullptr;
    }
}

// A foreign save keeps the sheet bound to its native name and removes the
// native file the binding made while it is still empty.
TEST_F(FileCmdTest, SylkSaveKeepsTheNativeBindingAndDropsTheEmptyFile) {
    wsrec *ws = made();
    ASSERT_TRUE(exists(path("book.vxs")));
    ASSERT_TRUE(run("save into sylk " + quoted(path("x.slk")))) << cerror;
    EXPECT_FALSE(exists(path("book.vxs")));
    EXPECT_TRUE(exists(path("x.slk")));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(ws->file.basename + 1), ws->file.basename[0]), "book.vxs");
}

// Binding with create keeps an existing file's contents; the sheet's close
// leaves the file as it was.
TEST_F(FileCmdTest, BindingToAnExistingFileDoesNotEmptyIt) {
    Bytes old = {'k', 'e', 'e', 'p'};
    writebytes(path("old.vxs"), old);
    wsrec *ws = nullptr;
    L n(path("old.vxs").c_str());
    ASSERT_TRUE(ssnewws(n, 1, &ws, 5)) << cerror;
    EXPECT_EQ(readbytes(path("old.vxs")), old);
    free_ws(ws, 1);
    EXPECT_EQ(readbytes(path("old.vxs")), old);
    // A new file still empty at close is removed.
    L m(path("new.vxs").c_str());
    ASSERT_TRUE(ssnewws(m, 1, &ws, 5));
    EXPECT_TRUE(exists(path("new.vxs")));
    free_ws(ws, 1);
    EXPECT_FALSE(exists(path("new.vxs")));
}

TEST_F(FileCmdTest, SaveInPlaceAndRestrictedSheets) {
    wsrec *ws = made();
    ASSERT_TRUE(run("save")) << cerror;
    EXPECT_EQ(head(readbytes(path("book.vxs")), 8), "VRLXVXSS");
    EXPECT_EQ(ws->hasfile, 1u);
    ws->readonly = 1;
    Bytes before = readbytes(path("book.vxs"));
    EXPECT_FALSE(run("save"));
    EXPECT_EQ(cerror, 1070);
    EXPECT_FALSE(run("save into " + quoted(path("other.vxs"))));
    EXPECT_EQ(cerror, 1070);
    EXPECT_FALSE(exists(path("other.vxs")));
    EXPECT_EQ(readbytes(path("book.vxs")), before);
}

// Another sheet bound to the name refuses the save with 1025; a directory
// given as the name fails with an error and the sheet stays as it was.
TEST_F(FileCmdTest, SaveToANameInUseOrADirectoryFails) {
    wsrec *a = made("a.vxs");
    ASSERT_TRUE(run("save")) << cerror;
    wsrec *b = made("b.vxs");
    EXPECT_FALSE(run("save into " + quoted(path("a.vxs"))));
    EXPECT_EQ(cerror, 1025);
    EXPECT_EQ(goodsave, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b->file.basename + 1), b->file.basename[0]), "b.vxs");
    mkdir(path("dir").c_str(), 0755);
    EXPECT_FALSE(run("save into " + quoted(path("dir"))));
    EXPECT_NE(cerror, 0);
    EXPECT_EQ(goodsave, 0u);
    EXPECT_EQ(head(readbytes(path("a.vxs")), 8), "VRLXVXSS");
    (void)a;
}

// The close question: unmodified closes without asking; modified asks with
// Yes, No and Cancel.
TEST_F(FileCmdTest, CloseAsksAboutUnsavedChanges) {
    const struct {
        bool modified;
        int answer;  // 0: no question expected
        bool closed, saved;
    } rows[] = {
        {false, 0, true, false},
        {true, 1, true, true},
        {true, 2, true, false},
        {true, 3, false, false},
    };
    for (const auto &r : rows) {
        reset_controls_state();
        wsrec *ws = made();
        ASSERT_TRUE(run("save")) << cerror;
        ws->modified = 0;
        ws->changes = 0;
        if (r.modified) {
            num(ws, 5, 5, 7);
            ws->modified = 1;
        }
        Bytes before = readbytes(path("book.vxs"));
        if (r.answer) queue_box_answers({r.answer});
        run("close");
        const auto &log = box_log();
        ASSERT_EQ(log.size(), r.answer ? 1u : 0u) << r.answer;
        if (r.answer) {
            EXPECT_EQ(log[0].text, "Save the changes to \"book.vxs\"?");
            EXPECT_EQ(log[0].buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
            EXPECT_EQ(log[0].title, std::string(reinterpret_cast<const char *>(getmessage(103) + 1), getmessage(103)[0]));
        }
        EXPECT_EQ(firstws == nullptr, r.closed) << r.answer;
        EXPECT_EQ(readbytes(path("book.vxs")) != before, r.saved) << r.answer;
        if (firstws) free_ws(firstws, 1);
        www = nullptr;
    }
}

TEST_F(FileCmdTest, CloseDiscardNeverAsks) {
    made();
    run("close discard");
    EXPECT_TRUE(box_log().empty());
    EXPECT_EQ(firstws, nullptr);
    EXPECT_FALSE(exists(path("book.vxs")));  // made by the binding, still empty
}

// Rename binds the sheet to the new name, marks it changed and renames
// the imported-function files of the old name.
TEST_F(FileCmdTest, RenameRebindsAndRenamesImportFiles) {
    wsrec *ws = made();
    ASSERT_TRUE(run("save")) << cerror;
    ws->modified = 0;
    modrec *m = static_cast<modrec *>(erralloc(2 * sizeof(modrec)));
    ASSERT_TRUE(m);
    L same("BOOK.vxs"), other("lib.vxs");
    m[0].name = stralloc(same);
    m[1].name = stralloc(other);
    ws->impfiles = m;
    ws->nimpfiles = 2;
    ASSERT_TRUE(run("rename " + quoted(path("renamed.vxs")))) << cerror;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(ws->file.basename + 1), ws->file.basename[0]),
              "renamed.vxs");
    EXPECT_EQ(ws->modified, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(m[0].name + 1), m[0].name[0]), "renamed.vxs");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(m[1].name + 1), m[1].name[0]), "lib.vxs");
    EXPECT_EQ(head(readbytes(path("book.vxs")), 8), "VRLXVXSS");  // the old file stays
}
