// Parse-error texts and the showing of errors; the quoting helper and the
// trace writer of the command channel.
#include <cstdlib>

#include "engine/entry.h"
#include "engine/refwalk.h"
#include "lib/quote.h"
#include "lib/trace.h"
#include "script/errors.h"
#include "script_fixture.h"

namespace {

using ErrorsTest = ScriptTest;

std::string textof(u16 n) {
    char b[LSTR_BUF];
    cbufmess(n, b);
    return b;
}

// A sheet holds 256 distinct name:item imports and 256 script files; the
// next one names that limit, not a shortage of memory, and enters nothing.
TEST_F(ErrorsTest, TheImportTablesLimitIsNamed) {
    struct row {
        const char *what;
        std::string (*formula)(int i);
    } rows[] = {
        {"items of one file", [](int i) { return "=lib:v" + std::to_string(i); }},
        {"files", [](int i) { return "=f" + std::to_string(i) + ":v"; }},
    };
    for (const row &r : rows) {
        wsrec *on = sheet(r.what[0] == 'i' ? "Items" : "Files");
        www = on;
        for (int i = 0; i < MAXIMPORTS; i++) {
            reset_errors();
            rrr = s16(i);
            ccc = 0;
            ASSERT_EQ(ssenter(packrc(s16(i), s16(i)), 0, on, nullptr, nullptr, r.formula(i).c_str()), 1)
                << r.what << " " << i << ": " << S(scerrstr);
        }
        reset_errors();
        rrr = s16(MAXIMPORTS);
        EXPECT_EQ(ssenter(packrc(s16(MAXIMPORTS), s16(MAXIMPORTS)), 0, on, nullptr, nullptr, r.formula(MAXIMPORTS).c_str()), 0)
            << r.what;
        EXPECT_EQ(S(scerrstr), textof(ERR_IMPORTSFULL)) << r.what;
        EXPECT_EQ(cerror, s16(ERR_IMPORTSFULL)) << r.what;
        EXPECT_EQ(textof(ERR_IMPORTSFULL).find("memory"), std::string::npos);
        // An import already in the table still enters.
        reset_errors();
        EXPECT_EQ(ssenter(packrc(s16(MAXIMPORTS), s16(MAXIMPORTS)), 0, on, nullptr, nullptr, r.formula(7).c_str()), 1)
            << r.what << ": " << S(scerrstr);
    }
}

TEST_F(ErrorsTest, ParseErrorsCarryTheLineAndTheToken) {
    // A syntax error at line 3 with its token.
    p_err = 4;
    std::strcpy(token, "frob");
    ssdebug(3);
    std::string line = textof(1008), syntax = textof(1009);
    std::string want = line.replace(line.find("%d"), 2, "3") + syntax.replace(syntax.find("%s"), 2, "frob");
    EXPECT_EQ(S(scerrstr), want);
    EXPECT_EQ(cerror, 4);
    // A missing ")": the line and text 2.
    reset_errors();
    p_err = 2;
    std::strcpy(token, ")");
    ssdebug(7);
    line = textof(1008);
    EXPECT_EQ(S(scerrstr), line.replace(line.find("%d"), 2, "7") + textof(2));
    // Without a position, no prefix; a long token is cut to 127 characters.
    reset_errors();
    p_err = 4;
    std::string tok(200, 't');
    std::strcpy(token, tok.c_str());
    ssdebug(0);
    syntax = textof(1009);
    EXPECT_EQ(S(scerrstr), syntax.replace(syntax.find("%s"), 2, std::string(127, 't')));
    token[0] = 0;
}

TEST_F(ErrorsTest, TheFirstCodeStands) {
    p_err = 0;
    setp_err(3);
    setp_err(4);
    EXPECT_EQ(p_err, 3);
    p_err = 0;
}

TEST_F(ErrorsTest, ErrorsAreShownOnceWithTheFirstText) {
    error(1274);
    error(23);
    apshowerror();
    ASSERT_EQ(box_log().size(), 1u);
    EXPECT_EQ(box_log()[0].text, textof(1274));
    EXPECT_EQ(cerror, 0);
    apshowerror();
    EXPECT_EQ(box_log().size(), 1u);
    // A compile failure of a command line shows through the same path.
    reset_errors();
    ASSERT_EQ(compcmdline("frobnicate"), 0);
    ssdebug(1);
    apshowerror();
    ASSERT_EQ(box_log().size(), 2u);
    EXPECT_NE(box_log()[1].text.find("frobnicate"), std::string::npos);
}

// Text pasted into a command line stays one argument.
TEST_F(ErrorsTest, QuotedNamesComeBackWhole) {
    const char *names[] = {"plain", "with \"quotes\" inside", "\"", "a\"; quit \"", ""};
    for (const char *n : names) {
        char line[LSTR_BUF + 8] = "message ";
        cmdquote(line + 8, sizeof line - 8, reinterpret_cast<const uchar *>(n), std::strlen(n));
        u16 len = compcmdline(line);
        ASSERT_NE(len, 0) << line;
        ASSERT_EQ(cmdbuf[1], 0x00) << line;  // one constant text
        EXPECT_EQ(std::string(reinterpret_cast<char *>(cmdbuf + 3), cmdbuf[2]), n);
        EXPECT_EQ(len, 3u + std::strlen(n));  // nothing after the argument
    }
    // Too long: cut at a character, never inside a doubled quote, and closed.
    std::string q(40, '"');
    char out[32];
    size_t taken = cmdquote(out, sizeof out, reinterpret_cast<const uchar *>(q.data()), q.size());
    EXPECT_EQ(taken, 14u);
    EXPECT_EQ(std::strlen(out), 30u);
    EXPECT_EQ(out[29], '"');
    std::string line = std::string("message ") + out;
    ASSERT_NE(compcmdline(line.c_str()), 0);
    EXPECT_EQ(cmdbuf[2], 14);
    uchar p[] = "\x03" "a\"b";
    EXPECT_EQ(cmdquotep(out, 3, p), 0u);
    EXPECT_STREQ(out, "\"\"");
}

TEST_F(ErrorsTest, TheTraceKeepsLinesAndHidesPasswords) {
    tracefile t;
    vxtrace_command("open \"a b\"");
    vxtrace_beep();
    vxtrace_command("@sheet password 1 \"secret\"");
    vxtrace_command("+@sheet password 2 \"hidden\"");
    vxtrace_command("message \"\x8A\"");  // a with diaeresis in the internal set
    std::string got = t.take();
    vxtrace_command("not written");
    EXPECT_EQ(got, "command\topen \"a b\"\nbeep\ncommand\t@sheet\ncommand\t@sheet\ncommand\tmessage \"\xC3\xA4\"\n");
}

// A typed line's password is masked in the trace (and the learn window,
// which takes the same text); other quoted texts stay.
TEST_F(ErrorsTest, PasswordArgumentsAreMasked) {
    const struct {
        const char *line, *shown;
    } cases[] = {
        {"sheet password 1 \"secret\" full", "sheet password 1 \"****\" full"},
        {"SHEET PASSWORD 2 \"a\"\"b\" read", "SHEET PASSWORD 2 \"****\" read"},
        {"put \"password\", A1", "put \"password\", A1"},
        {"sheet passwords \"x\"", "sheet passwords \"x\""},
        {"sheet password 1 \"open", "sheet password 1 \"****"},
        {"open \"a.wkv\"", "open \"a.wkv\""},
    };
    for (const auto &c : cases) EXPECT_EQ(maskpasswords(c.line), c.shown) << c.line;
    tracefile t;
    vxtrace_command("sheet password 1 \"secret\" full");
    EXPECT_EQ(t.take(), "command\tsheet password 1 \"****\" full\n");
}

}  // namespace
