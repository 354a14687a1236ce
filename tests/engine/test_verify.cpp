// The check of formula code and stored order from files: what the parser
// writes passes; commands, unbalanced stacks, stray jumps and operands
// past the end do not; a damaged order is told apart from a whole one.
#include <cstring>

#include "engine/bytecode.h"
#include "engine/recalc.h"
#include "engine/verify.h"
#include "parse_util.h"
#include "vxtokens.h"

namespace {

// Formula code is taken from the parser or put together byte by byte and handed to
// ssverifyformula, which must accept the first kind and reject each damaged sequence. The second
// fixture builds on this one: it fills a sheet with formulas, has the calculation order built, and
// then damages the stored order block in place to see ssverifyorder refuse it. Each damage there
// is undone before the next, so one check sees one fault.
class VerifyTest : public ParseTest {
protected:
    static bool ok(const bytes &b) { return ssverifyformula(b.data(), u32(b.size())) != 0; }
    // One opcode byte followed by the eight bytes of the double, 9 in all; the jump distances in
    // the cases below count on this length.
    static bytes num(double v) {
        bytes b(9, 0);
        b[0] = OP_NUMBER;
        wrf64(b.data() + 1, v);
        return b;
    }
    static bytes cat(std::initializer_list<bytes> parts) {
        bytes out;
        for (const bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

TEST_F(VerifyTest, ParsedFormulasPass) {
    const char *texts[] = {
        "1+2*3",         "-A1^2",        "IF(A1>2,\"big\",B3&\"x\")", "IF(A1,IF(B1,1,2),IF(C1,3,4))",
        "SUM(A1..C9,4)", "CHOOSE(1,2,3)", "SLN(1000,100,5)",          "GOALSEEK(1,10,GUESS()*2-3)",
        "NOT(A1=B2)",    "3 IN",          "ROUND(PI(),2)+E()",            "A1..B3",
    };
    for (const char *t : texts) {
        for (bool layout : {false, true}) {
            bytes b = P(t, layout);
            // An empty result means the text did not parse, which would otherwise look like a
            // fault of the check.
            ASSERT_FALSE(b.empty()) << t;
            EXPECT_TRUE(ok(b)) << t << (layout ? " (layout)" : "") << ": " << hex(b);
        }
    }
    EXPECT_TRUE(ok(bytes{OP_END}));  // evaluates to nothing
}

TEST_F(VerifyTest, HostileCodeFails) {
    const bytes one = num(1), two = num(2);
    bytes sum = P("SUM(1)");
    // 9 bytes for the number, then the function, its argument count and the end byte. The size is
    // asserted because the next step patches the count at index 10 directly.
    ASSERT_EQ(sum.size(), 12u);
    bytes sum255 = sum;
    sum255[10] = 255;  // SUM of 255 arguments with one pushed
    bytes sln = P("SLN(1,2,3)");
    // The byte before the end is the function itself. Taken without its three pushed numbers, it
    // must be refused for want of operands.
    const bytes slnalone{sln[sln.size() - 2], OP_END};
    const struct {
        const char *what;
        // Jump distances are signed, low byte first, and count from the distance's own position.
        // In "jump onto itself" the distance sits at 1 and is -1, giving 0, the jump. In "jump
        // into an operand", 1 + 4 = 5 falls inside the number that fills 3 to 11. In "paths of
        // different depth", 10 + 11 = 21 is the second number, reached with one value on the stack
        // by falling through but with none by jumping.
        bytes code;
    } cases[] = {
        {"a command (short form)", cat({bytes{TK_S_CMD, 3, 1, 0}, one, bytes{OP_END}})},
        {"a command (long form)", bytes{TK_S_LONGCMD, 4, 0, 1, 0, OP_END}},
        {"a command after a value", cat({one, bytes{TK_S_CMD, 2, 0, OP_END}})},
        {"script assignment", cat({one, bytes{TK_S_ASSIGN, 0, 0}, one, bytes{OP_END}})},
        {"script end", bytes{TK_S_END, OP_END}},
        {"function entry", cat({bytes{TK_S_ENTRY, 0, 0}, one, bytes{OP_END}})},
        {"variable of a running script", bytes{OP_SCRIPTVAR, 0, 0, OP_END}},
        {"call of a running script's function", bytes{OP_SCRIPTCALL, 0, 0, 0, TK_S_RESULT, OP_END}},
        {"result without a call", bytes{TK_S_RESULT, OP_END}},
        {"function with nothing pushed", slnalone},
        {"SUM of 255 with one pushed", sum255},
        {"operator on an empty stack", bytes{OP_ADD, OP_END}},
        {"binary operator on one entry", cat({one, bytes{OP_MUL, OP_END}})},
        {"two values left", cat({one, two, bytes{OP_END}})},
        {"a script drop", cat({one, two, bytes{TK_S_DROP, OP_END}})},
        {"condition leaving nothing", cat({one, bytes{OP_JUMPFALSE, 2, 0, OP_END}})},
        {"unary plus", cat({one, bytes{OP_PLUS, OP_END}})},
        {"unassigned opcode", bytes{TK_UNUSED236, OP_END}},
        {"jump onto itself", bytes{OP_JUMP, 0xFF, 0xFF, OP_END}},
        {"jump onto its operand", cat({bytes{OP_JUMP, 0, 0}, one, bytes{OP_END}})},
        {"jump before the code", cat({one, bytes{OP_JUMP, 0x00, 0x80, OP_END}})},
        {"jump after the code", cat({one, bytes{OP_JUMP, 0x40, 0x00, OP_END}})},
        {"jump into an operand", cat({bytes{OP_JUMP, 4, 0}, one, bytes{OP_END}})},
        {"jump back", cat({one, bytes{OP_IF, OP_JUMP, 0xFE, 0xFF, OP_END}})},
        {"conditional on an empty stack", cat({bytes{OP_JUMPFALSE, 2, 0}, one, bytes{OP_END}})},
        {"paths of different depth", cat({one, bytes{OP_JUMPFALSE, 11, 0}, one, two, bytes{OP_IF, OP_END}})},
        {"absolute row outside the sheet", bytes{OP_CELL + 3, 0x00, 0x80, 0, 0, OP_END}},
        {"absolute block column outside the sheet", bytes{OP_BLOCK, 8, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, OP_END}},
        {"number cut short", bytes{OP_NUMBER, 0, 0, 0, OP_END}},
        {"text longer than the code", bytes{OP_STRING, 40, 'a', OP_END}},
        {"comment longer than the code", cat({one, bytes{OP_VERBATIM, 0x10, 0, 'x', OP_END}})},
        {"no end byte", one},
        {"bytes after the end", cat({one, bytes{OP_END, 0}})},
        {"goal seek without its end", cat({one, two, bytes{OP_GOALMARK}, one, bytes{OP_END}})},
        {"goal end without its start", cat({one, bytes{OP_GOALSEEK, OP_END}})},
        {"inquiry beyond the table", bytes{OP_ESCAPE, 200, OP_END}},
        {"empty code", bytes{}},
    };
    for (const auto &c : cases) EXPECT_FALSE(ok(c.code)) << c.what << ": " << hex(c.code);
}

// Holds a sheet whose stored order is known to pass, so that a later refusal can only come from
// the damage done to it.
class OrderCheckTest : public VerifyTest {
protected:
    void SetUp() override {
        VerifyTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only; without this test the
        // loop would run on a sheet that may not be there.
        if (HasFatalFailure()) return;
        for (s16 r = 0; r < 40; r++) {
            bytes b = r == 0 ? P("1") : P("A1+1");
            at(r, 1);
            ASSERT_TRUE(formula(ws, r, 1, b.data(), s16(b.size()), 0));
        }
        // The order must be built after the last formula is entered, since the tests work on its
        // stored blocks.
        ASSERT_TRUE(ssbuildorder(ws));
        ASSERT_GT(ws->nords, 0u);
        ASSERT_TRUE(ssverifyorder(ws));
    }
};

TEST_F(OrderCheckTest, DamagedOrdersFail) {
    ordblk *b = ws->ords[0];
    // The used length counts the block's header too, so the last operation sits at ops[used -
    // sizeof(ordblk) - 1]. It is kept here to restore the block after each damage.
    const u16 used = b->used;
    u8 *ops = b->ops();
    // The last operation is the end; cut it and the order has none.
    ASSERT_EQ(ops[used - sizeof(ordblk) - 1], ORD_END);
    // One byte less hides the end operation without changing it.
    b->used = u16(used - 1);
    EXPECT_FALSE(ssverifyorder(ws));
    // Continued in a block that does not exist.
    b->used = used;
    // The end operation was found in block 0, so no further block belongs to this order.
    ops[used - sizeof(ordblk) - 1] = ORD_NEXTBLK;
    EXPECT_FALSE(ssverifyorder(ws));
    ops[used - sizeof(ordblk) - 1] = ORD_END;
    // An unknown operation, and a cell whose operand runs past the block.
    u8 first = ops[0];
    ops[0] = 9;
    EXPECT_FALSE(ssverifyorder(ws));
    ops[0] = first;
    // Leaves two bytes after the header: the operation and a single byte of its operand.
    b->used = u16(sizeof(ordblk) + 2);
    ops[0] = ORD_CELL;
    EXPECT_FALSE(ssverifyorder(ws));
    ops[0] = first;
    b->used = used;
    // A used length shorter than its own field, and a missing block.
    b->used = 1;
    EXPECT_FALSE(ssverifyorder(ws));
    b->used = used;
    // b still holds the block, so it can be put back in the table below.
    ws->ords[0] = nullptr;
    EXPECT_FALSE(ssverifyorder(ws));
    ws->ords[0] = b;
    // Passing again shows that each damage was fully undone and that the refusals above had no
    // other cause.
    EXPECT_TRUE(ssverifyorder(ws));
}

}  // namespace
