// A picture that cannot be inserted is refused with its reason: in vxcalc
// (message and exit status) and in the running program (a message box).
#include <sys/stat.h>

#include "engine/vxcalc_util.h"
#include "files/files_fixture.h"
#include "script/script.h"
#include "support/xharness.h"

namespace {

// A 2 x 1 GIF of two colours; the version is "87a" or "89a".
Bytes gif(const char *version) {
    Bytes f = {'G', 'I', 'F', '8', u8(version[1]), 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
               ',', 0,   0,   0,   0,   2,   0,   1, 0, 0, 2, 2, 0x4C, 0x01, 0, ';'};
    return f;
}

class PictureFiles : public FilesTest {
protected:
    // The cases: a file made by make() (or none), what vxcalc says of it.
    struct refusal {
        const char *what, *file;
        std::string message, shown;  // vxcalc's, and words on one line of the program's box
    };
    std::vector<refusal> refusals() {
        spill(path("new.gif"), gif("89a"));
        std::ofstream(path("notes.gif")) << "a text file, not a picture\n";
        EXPECT_EQ(mkfifo(path("pipe.gif").c_str(), 0600), 0);
        return {
            {"a GIF89a file", "new.gif",
             "(error 1480): The picture \"" + path("new.gif") + "\" is a GIF89a file: only GIF87a pictures are read",
             "is a GIF89a file: only"},
            {"a text file", "notes.gif", "(error 1481): The file \"" + path("notes.gif") + "\" is not a GIF picture",
             "is not a GIF"},
            {"a missing file", "none.gif", "(error -1): File error: No such file or directory", "No such file or directory"},
            {"a named pipe", "pipe.gif", "(error -1): File error: not a regular file (a named pipe, device or socket cannot be opened)", "not a regular file"},
        };
    }
    static void spill(const std::string &f, const Bytes &b) {
        std::ofstream out(f, std::ios::binary);
        out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    }
};

TEST_F(PictureFiles, VxcalcRefusesWhatItCannotReadWithTheReason) {
    for (const refusal &r : refusals()) {
        std::string out, why;
        const std::string line = "A1\t5\n!insert picture \"" + path(r.file) + "\", E26..F32\n";
        EXPECT_FALSE(vxcalc::run(line, &out, &why)) << r.what;
        EXPECT_EQ(out, "") << r.what;
        EXPECT_NE(why.find("vxcalc failed (2)"), std::string::npos) << r.what << ": " << why;
        EXPECT_NE(why.find("line 2: the command failed " + r.message + "\n"), std::string::npos)
            << r.what << ": " << why;
    }
    // The same picture as GIF87a is inserted.
    spill(path("old.gif"), gif("87a"));
    std::string out, why;
    EXPECT_TRUE(vxcalc::run("A1\t5\n!insert picture \"" + path("old.gif") + "\", E26..F32\n", &out, &why)) << why;
    EXPECT_EQ(out, "A1\tnumber\t5\t\n");
}

// In the program a script inserts each picture in turn; each refusal is a
// message box that names the reason, closed with the pointer.
class MwmPictureFiles : public PictureFiles {};

TEST_F(MwmPictureFiles, TheProgramShowsWhyAPictureIsRefused) {
    const std::vector<refusal> cases = refusals();
    wsrec *ws = sheet("Book");
    ASSERT_TRUE(save(ws, path("book.vxs"))) << cerror;
    free_ws(ws, 1);
    www = nullptr;
    std::vector<std::string> args = {path("book.vxs")};
    for (const refusal &r : cases) {  // one script a picture: an error ends its script
        const std::string line = std::string("insert picture \"") + path(r.file) + "\", E26..F32";
        scriptrec *s = scload(nullptr, SCF_NODUP | SCF_USE, line.c_str(), nullptr, nullptr);
        ASSERT_TRUE(s) << cerror;
        args.push_back(path(r.file) + ".scv");
        FILE *f = fopen(args.back().c_str(), "wb");
        ASSERT_TRUE(f);
        bool ok = fwrite("VRLXVXSC0110", 1, 12, f) == 12 &&
                  scwrite(s, scwriter([f](const void *b, u32 n) -> u16 { return fwrite(b, 1, n, f) == n; }));
        EXPECT_EQ(fclose(f), 0);
        scfree(&s);
        ASSERT_TRUE(ok);
    }
    const std::string d = vxt::fixture_display();
    vxt::program p;
    p.wm = true;
    p.args = args;
    ASSERT_TRUE(p.start());
    unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
    ASSERT_NE(bar, 0u) << p.stderr_text();
    unsigned long sheetwin = vxt::wait_window(d, "book.vxs", 30);
    ASSERT_NE(sheetwin, 0u) << p.stderr_text();
    std::vector<unsigned long> seen{bar, sheetwin};
    for (const refusal &r : cases) {
        unsigned long box = vxt::wait_newest(d, seen, 20);
        ASSERT_NE(box, 0u) << "no message for " << r.what << p.stderr_text();
        seen.push_back(box);
        EXPECT_TRUE(vxt::comes_to_show(d, box, r.shown, vxt::box_font)) << r.what << ": the box does not say " << r.shown;
        ASSERT_TRUE(vxt::move(d, box, 30, 30));
        vxt::pause_ms(200);
        ASSERT_TRUE(vxt::key(d, "Return"));
        for (int i = 0; i < 100 && vxt::viewable(d, box); i++) vxt::pause_ms(50);
        ASSERT_FALSE(vxt::viewable(d, box)) << r.what;
    }
    p.signal(SIGTERM);
    p.wait(20);
}

}  // namespace
