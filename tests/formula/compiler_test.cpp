// The compiler against a golden table: formula text to a dump of the
// compiled tokens, or to the error message and its span.
#include "formula_fixture.h"

#include "formula/formula_text.h"

#include <cstdio>

using namespace formula_fixture;

namespace {

// Declared ahead because the two dump functions call each other: a call token prints its
// arguments, and each argument is an expression with tokens of its own.
std::string DumpExpression(const CVmIndexExpression* e);

// Prints one compiled token. Calls and references hold only an index in the token, so the owning
// expression is needed to look them up; an index that finds nothing prints as "?" instead of
// crashing the test.
std::string DumpToken(const CVmIndexExpression* e, const IndexToken& t)
{
    char b[64];
    switch (t.type) {
    case TOKEN_OPERATOR: {
        // Indexed by the operator's code, so the order must match the compiler's numbering. Codes
        // 1 to 3 print as "?", and a "(" in a dump would mean that a parenthesis had been left
        // among the compiled tokens.
        static const char* const ops[] = {"(", "?", "?", "?", "*", "/", "+", "-", "<", ">", "<=", ">=", "=", "<>", "AND", "OR"};
        return t.op < 16 ? ops[t.op] : "?";
    }
    case TOKEN_NUMBER:
        // Ten significant digits keep the expected text short: 31 sevens print as 7.777777778e+30.
        std::snprintf(b, sizeof b, "%.10g", t.number);
        return b;
    case TOKEN_PARAM:
        return "P" + std::to_string(t.index);
    case TOKEN_VARIABLE:
        // The index is signed. In "X:=X+1" the inner X is not yet defined when it is read,
        // compiles to index -1 and prints as V-1.
        return "V" + std::to_string(t.index);
    case TOKEN_CALL: {
        const CVmIndexExpressionFunction* f = e->GetCall(t.index);
        std::string s = f ? f->name : "?";
        // A call without arguments prints as its bare name, which keeps BARSCOUNT and BARSCOUNT(C)
        // apart in the dumps.
        if (f && f->args) {
            s += "(";
            for (const CVmIndexFunctionParam* a = f->args; a; a = a->next) s += (a == f->args ? "" : ",") + DumpExpression(a);
            s += ")";
        }
        return s;
    }
    case TOKEN_REFERENCE: {
        const CVmIndexRefother* r = e->GetReference(t.index);
        // Only the market number and the code are printed, not the data field after the "$".
        // SH600000 shows as 0:600000, and a code without a market prefix as 255:EURUSD.
        return r ? "\"" + std::to_string(r->market) + ":" + r->code + "\"" : "?";
    }
    case TOKEN_TEXT:
        // The text is read for at most 8 bytes, so a token that fills them without a terminating
        // zero does not run on into its neighbour.
        return "'" + std::string(t.text, strnlen(t.text, 8)) + "'";
    }
    return "?";
}

// Writes the tokens in stored order, which is postfix: "C+O" becomes "C O +". A null expression
// gives an empty string, because the loop tests the pointer before it reads the count.
std::string DumpExpression(const CVmIndexExpression* e)
{
    std::string s;
    for (uint32_t i = 0; e && i < e->tokenCount; ++i) s += (i ? " " : "") + DumpToken(e, e->tokens[i]);
    return s;
}

// Every variable as "name[flags]=tokens", separated by "; ".
std::string Dump(const CVmIndex& ix)
{
    std::string s;
    for (CVmIndexVariable* v = ix.variables; v; v = v->next) {
        if (!s.empty()) s += "; ";
        char flags[16];
        // Flags are printed in hex. In the table a ":" definition shows 1, a ":=" definition 0 and
        // a statement without a name 3.
        std::snprintf(flags, sizeof flags, "%X", v->flags);
        s += std::string(v->name) + "[" + flags + "]=" + DumpExpression(v->expression);
    }
    return s;
}

// One row of a table. A negative start marks a formula that must compile, and any other start
// marks one that must fail with that message and span, so one loop can serve both kinds.
struct Golden {
    std::string formula;
    std::string want;  // the dump, or the message
    int start = -1, length = -1;  // an error's span
};

}  // namespace

TEST(FormulaCompiler, GoldenTable)
{
    // The two sides of the length limit for a number: 31 digits compile, while 32 are refused with
    // a span that covers all of them.
    const std::string digits31(31, '7'), digits32(32, '7');
    // Spans count bytes from 0: in "X:2*-3" the refused minus is byte 4, length 1. An error at the
    // end of the text has length 0, as "X:C+" shows with 4, 0. A leading sign compiles as a
    // subtraction from 0, so "-C*2+1" becomes "0 C 2 * - 1 +", where the product is formed before
    // it is subtracted. After "*" such a sign needs parentheses; after ">" it does not.
    const Golden cases[] = {
        {"A:C;B:=A*2;A+B,COLORRED", "A[1]=C; B[0]=V0 2 *; [3]=V0 V1 +"},
        {"x:-3+4", "X[1]=0 3 - 4 +"},
        {"X:2*-3", "语法错误。", 4, 1},
        {"X:2*(-3)", "X[1]=2 0 3 - *"},
        {"A:C;X:A>-1", "A[1]=C; X[1]=V0 0 1 - >"},
        {"X:-C*2+1", "X[1]=0 C 2 * - 1 +"},
        {"X:C>O AND H<>L OR 1<=2", "X[1]=C O > H L <> AND 1 2 <= OR"},
        {"X:1.5.2", "语法错误，数值格式不正确。", 5, 1},
        {"X:" + digits31, "X[1]=" + std::string("7.777777778e+30")},
        {"X:" + digits32, "数值太长。", 2, 32},
        {"X:.5", "X[1]=0.5"},
        {"X:1+.5", "运算符使用有误。", 4, 1},
        {"X:C .5", "语法错误。", 4, 1},
        {"X:C,STICK ;", "语法错误。", 9, 1},
        {"X:C,PRECIS2 ;", "X[1]=C"},
        {"X:C,PRECIS7", "此处需要十进制整数，取值范围 0 - 6 。", 10, 1},
        {"X:C,LINETHICKA", "语法错误。此处需要十进制整数，取值范围 0 - 7 。", 13, 1},
        {"X:C,WIDE", "控制符不可识别或不可在此使用。", 4, 4},
        {"X:C,COLORSYSCOLOR64", "颜色值格式不正确。", 9, 10},
        {"X:C,COLOR00GG00", "颜色值格式不正确。", 11, 1},
        {"X:=X+1", "X[0]=V-1 1 +"},
        {"C:C*2;D:C", "C[1]=C 2 *; D[1]=V0"},
        {"X:MA(C,5)", "X[1]=MA(C,5)"},
        {"X:MA(MA(C,5)+1,10)/2", "X[1]=MA(MA(C,5) 1 +,10) 2 /"},
        {"X:BARSCOUNT+BARSCOUNT(C)", "X[1]=BARSCOUNT BARSCOUNT(C) +"},
        {"X:MA(C)", "函数缺少参数。", 2, 2},
        {"X:MA(C,5,6)", "函数参数过多。", 9, 1},
        {"X:MA(C,)", "语法错误。", 7, 1},
        {"X:MAX(C,\"SH600000$CLOSE\")", "语法错误。", 8, 1},
        {"X:\"SH600000$CLOSE\"+1", "X[1]=\"0:600000\" 1 +"},
        {"X:\"EURUSD $ HIGH\"", "X[1]=\"255:EURUSD\""},
        {"X:\"SH600000$MA\"", "语法错误，数据类型不可引用。", 12, 2},
        {"X:\"SH600000$FOO\"", "语法错误，指定的数据类型不存在。", 12, 3},
        {"X:\"ABCDEFG$C\"", "语法错误，品种代码太长。", 3, 7},
        {"X:\"$C\"", "语法错误，请指定需要引用数据的品种代码。", 3, 1},
        {"X:\"SH600000C\"", "语法错误，目前仅支持跨品种数据调用。", 2, 1},
        {"X:\"SH600000$C", "语法错误，无与之匹配的 \" 。", 2, 1},
        {"X:ISCONTRACT('cu')", "X[1]=ISCONTRACT('CU')"},
        {"X:1+'A'", "语法错误。", 4, 1},
        {"X:'ABC", "缺少对应的 ' 。", 2, 1},
        {"X:FOO(C)", "不支持此函数。", 2, 3},
        {"X:FOO", "变量未定义。", 2, 3},
        {"X:DRAWTEXT(C,O,'A')", "绘图函数应单独使用，且不能有名称。", 2, 8},
        {"MA:C;X:MA(C,5)", "由于已定义了同名的变量，此函数不再可用。请更改同名变量的名称。", 7, 2},
        {"X:C;X:O", "变量名称与已有变量相同，请使用其它名称。", 4, 1},
        {"ABCDEFGHIJKLMNOP:C", "变量名太长，名称最长为 15 个字符。", 0, 16},
        {"X:", "变量的表达式不能为空。", 2, 0},
        {"X:(C+O", "括号不匹配。", 6, 0},
        {"X:C+", "表达式意外结束。", 4, 0},
        {"X:C+O)", "语法错误。", 5, 1},
        {"X:C#", "错误字符。", 3, 1},
        {",X:C", "语法错误。", 0, 1},
        {"X:C {comment} + {more} O; {tail}", "X[1]=C O +"},
        {"{only a comment}", "指标公式不能为空。", 0, 0},
        {"  \t ", "指标公式不能为空。", 0, 0},
        {"REFLINE:1;REFLINE:2", "参考线重复定义。", 10, 7},
        {"REFLINE:A", "设置参考线时必须使用数值。", 8, 1},
        {"REFLINE:1.2.3", "语法错误，数值格式不正确。", 8, 5},
        {"REFLINE:12X", "语法错误，数值格式不正确。", 10, 1},
        {"变量:C*2;X:变量", "变量[1]=C 2 *; X[1]=V0"},
        // Looking back for the token before a sign reads into the comment
        // up to its inner brace: 62 letters after a double-byte character.
        {"X:C{中" + std::string(62, 'A') + "{}-1", "X[1]=C 1 -"},
    };
    for (const Golden& g : cases) {
        // A new indicator for every row, so that no variable, parameter or error text of one
        // formula can influence the next.
        CVmIndex ix;
        ix.AddParam(Param("N", 5));
        // The 1 leaves the instrument codes unchecked. With 0 the rows that name SH600000 would
        // need market tables holding that code, which this test does not set up.
        bool ok = ix.Compile(g.formula.c_str(), 1);
        if (g.start < 0) {
            EXPECT_TRUE(ok) << testing_support::Readable(g.formula) << ": " << testing_support::Readable(ix.errorText)
                            << " at " << ix.errorStart;
            EXPECT_EQ(testing_support::Readable(Dump(ix)), testing_support::Readable(g.want)) << testing_support::Readable(g.formula);
        } else {
            EXPECT_FALSE(ok) << testing_support::Readable(g.formula) << " gave " << testing_support::Readable(Dump(ix));
            EXPECT_EQ(testing_support::Readable(ix.errorText), testing_support::Readable(g.want))
                << testing_support::Readable(g.formula);
            // The span is compared as well as the message, since several rows share one message
            // and differ only in where it points.
            EXPECT_EQ(ix.errorStart, g.start) << testing_support::Readable(g.formula);
            EXPECT_EQ(ix.errorLength, g.length) << testing_support::Readable(g.formula);
        }
    }
}

// The scan walks back from a given byte, copies the identifier that ends there and returns its
// length. It has to step over double-byte characters whole, even where the 63-byte limit falls in
// the middle of one.
TEST(FormulaCompiler, IdentifierBackScanCopiesAtMost63BytesAndNeverHalfACharacter)
{
    const std::string wide = "中";  // two bytes
    struct Case {
        std::string text;
        std::string want;
    };
    // The first two rows sit on either side of the limit. Two bytes and 62 letters make 64, so the
    // character is dropped and 62 remain; with 61 letters the total is 63 and everything fits.
    // Digits, underscores and double-byte characters belong to an identifier, "+" ends it, and a
    // last byte that is no identifier character, such as "(", comes back alone.
    const Case cases[] = {
        {wide + std::string(62, 'A'), std::string(62, 'A')},  // the character would end 63 back: left out
        {wide + std::string(61, 'A'), wide + std::string(61, 'A')},
        {std::string(63, 'B'), std::string(63, 'B')},
        {std::string(70, 'C'), std::string(63, 'C')},
        {"X" + wide + wide + "_1", "X" + wide + wide + "_1"},
        {"1+OR", "OR"},
        {"C(", "("},
    };
    for (const Case& c : cases) {
        // Room for the 63 bytes and the terminating zero.
        char buffer[64];
        // The second argument is the position of the last byte, not the length of the text, hence
        // the minus one.
        const int32_t n = ScanIdentifierBack(c.text.c_str(), int32_t(c.text.size()) - 1, buffer);
        EXPECT_EQ(n, int32_t(c.want.size())) << testing_support::Readable(c.text);
        EXPECT_EQ(testing_support::Readable(buffer), testing_support::Readable(c.want));
    }
}

TEST(FormulaCompiler, ParameterNamesWinOverVariablesAndClashWithNames)
{
    CVmIndex ix;
    ix.AddParam(Param("N", 5));
    ASSERT_TRUE(ix.Compile("X:MA(C,n)", 1)) << testing_support::Readable(ix.errorText);
    // The lower-case n finds parameter N and compiles to P0, its place in the parameter list.
    EXPECT_EQ(DumpExpression(ix.GetVariable(0)->expression), "MA(C,P0)");
    // The same indicator accepted X as a variable a moment ago. Once a parameter has that name,
    // the definition is refused and the span covers the one-byte name at the start.
    ix.AddParam(Param("X", 1));
    EXPECT_FALSE(ix.Compile("X:MA(C,5)", 1));
    EXPECT_EQ(testing_support::Readable(ix.errorText), testing_support::Readable("变量名称与参数名称重复，请使用其它名称。"));
    EXPECT_EQ(ix.errorStart, 0);
    EXPECT_EQ(ix.errorLength, 1);
}

TEST(FormulaCompiler, AttributesAndReferenceLines)
{
    CVmIndex ix;
    ASSERT_TRUE(ix.Compile("X:C,COLOR0000FF,LINETHICK3,PRECIS2,COLORSTICK;Y:C,COLORLIGREEN;REFLINE:-10, +10.25,-10", 1));
    CVmIndexVariable* x = ix.GetVariable(0);
    // COLORSTICK comes later in the list and also begins with COLOR, yet it sets only the kind and
    // must leave this value alone.
    EXPECT_EQ(x->color, 0x0000FFu);  // red in the low byte
    EXPECT_EQ(x->thickness, 3u);
    EXPECT_EQ(x->precision, 2u);
    EXPECT_EQ(x->kind, VMKIND_COLORSTICK);
    // With red in the low byte, 0x0000FF84 is red 84, green FF and blue 00.
    EXPECT_EQ(ix.GetVariable(1)->color, 0x0000FF84u);
    // Three values are listed, but the second -10 repeats the first and is dropped.
    ASSERT_EQ(ix.refLineCount, 2u);
    EXPECT_EQ(ix.refLines[0].value, -10);
    EXPECT_EQ(ix.refLines[0].decimals, 0);
    EXPECT_EQ(ix.refLines[1].value, 10.25);
    // The decimals are counted from the digits as written: "10.25" has two and "-10" none. The
    // blank and the plus sign before 10.25 are accepted and add nothing.
    EXPECT_EQ(ix.refLines[1].decimals, 2);
    EXPECT_STREQ(ix.formula, "X:C,COLOR0000FF,LINETHICK3,PRECIS2,COLORSTICK;Y:C,COLORLIGREEN;REFLINE:-10, +10.25,-10");
}

// Name, text, parameters and variables all go when a compile fails, so a caller that wants to try
// again must add the parameters anew. The message and its span have to outlive that clearing, or
// the user could not be told what went wrong.
TEST(FormulaCompiler, AFailedCompileClearsTheIndicatorButKeepsTheError)
{
    CVmIndex ix;
    std::snprintf(ix.name, sizeof ix.name, "KDJ");
    ix.AddParam(Param("N", 9));
    // A successful compile first, so that there are variables and a stored text for the failing
    // one to clear.
    ASSERT_TRUE(ix.Compile("K:MA(C,N);", 1));
    EXPECT_FALSE(ix.Compile("k:ma(c,n)+", 1));
    EXPECT_STREQ(ix.name, "");
    // Both a released buffer and an emptied one count as cleared.
    EXPECT_TRUE(ix.formula == nullptr || ix.formula[0] == 0);
    EXPECT_EQ(ix.paramCount, 0u);
    EXPECT_EQ(ix.variables, nullptr);
    char message[64];
    int32_t start, length;
    ix.GetError(message, &start, &length);
    EXPECT_EQ(testing_support::Readable(message), testing_support::Readable("表达式意外结束。"));
    // The text is 10 bytes long and ends on an operator, so the error points just behind its last
    // byte with length 0.
    EXPECT_EQ(start, 10);
    EXPECT_EQ(length, 0);
}

// The flag belongs to the whole indicator and is raised by a single such function, even one nested
// in another's argument, as SAR inside MA shows. Drawing calls count too: POLYLINE and DRAWLINE
// raise it, STICKLINE does not.
TEST(FormulaCompiler, WholeSeriesFlagFollowsTheFunctionsCalled)
{
    const std::pair<const char*, bool> cases[] = {
        {"X:MA(C,5)", false},     {"X:ZIG(3,5)", true},   {"X:MA(SAR(10,2,20),3)", true},
        {"X:FILTER(C>O,3)", true}, {"X:REF(C,1)", false}, {"X:REFX(C,1)", true},
        {"STICKLINE(C>O,O,C,4,0)", false}, {"POLYLINE(C>O,C)", true}, {"DRAWLINE(C>O,H,C<O,L,0)", true},
    };
    for (auto [formula, whole] : cases) {
        CVmIndex ix;
        ASSERT_TRUE(ix.Compile(formula, 1)) << formula << ": " << testing_support::Readable(ix.errorText);
        EXPECT_EQ((ix.flags & VMINDEX_WHOLE_SERIES) != 0, whole) << formula;
    }
}

TEST(FormulaCompiler, DrawingCalls)
{
    CVmIndex ix;
    // Five drawing statements, which must appear in the draws list in this order; the checks below
    // follow the next pointers one by one.
    ASSERT_TRUE(ix.Compile("DRAWTEXT(C>O,H,'up'),ALIGN2,VALIGN0,COLORRED,FONTSIZE72;DRAWKLINE(H,O,L,C);"
                           "PARTLINE(C>O,C),POINTDOT,LINETHICK4;DRAWICON(C>O,L,99);STICKLINE(C>O,O,C,4,0)",
                           1))
        << testing_support::Readable(ix.errorText) << " at " << ix.errorStart;
    CVmIndexDraw* d = ix.draws;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, DRAW_TEXT);
    // Quoted text is stored in upper case like the rest of the formula.
    EXPECT_STREQ(d->text, "UP");
    EXPECT_EQ(d->align, 0x00000002u);
    EXPECT_EQ(d->color, 0xFF);
    EXPECT_EQ(d->fontSize, 72);
    EXPECT_EQ(DumpExpression(d->cond), "C O >");
    d = d->next;
    EXPECT_EQ(d->kind, DRAW_KLINE);
    // DRAWKLINE has no condition. Its four prices fill args from index 0, so the first is H and
    // the last is C.
    EXPECT_EQ(d->cond, nullptr);
    EXPECT_EQ(DumpExpression(d->args[0]) + DumpExpression(d->args[3]), "HC");
    d = d->next;
    EXPECT_EQ(d->pointStyle, 9);
    EXPECT_EQ(d->thickness, 4);
    d = d->next;
    int32_t icon;
    // For an icon the text buffer holds the number in its first four bytes instead of characters,
    // so it is copied out as an integer.
    std::memcpy(&icon, d->text, 4);
    EXPECT_EQ(icon, 99);
    d = d->next;
    EXPECT_EQ(d->kind, DRAW_STICKLINE);
    // The condition is kept apart from args: in STICKLINE(C>O,O,C,4,0) the O is args[0] and the
    // closing 0 is args[3].
    EXPECT_EQ(DumpExpression(d->args[3]), "0");
    // Without a COLOR control the colour stays -1, which no plain colour value such as 0xFF can be
    // mistaken for.
    EXPECT_EQ(d->color, -1);
    EXPECT_EQ(d->drawState[0], INT32_MAX);

    // 259 bytes is the longest text accepted here. With 260 the span is 262 long, since it
    // includes both quotes, and starts at 15, the length of "DRAWTEXT(C>O,H,".
    const std::string text259(259, 'A'), text260(260, 'A');
    // Controls are checked against the kind of drawing: POINTDOT compiles after PARTLINE above but
    // is refused after POLYLINE. A bad value is marked at the value and not at the control word,
    // so FONTSIZE7 at byte 20 reports byte 28. A missing argument points at the closing
    // parenthesis, whereas an ordinary call such as MA(C) points at the function name.
    const Golden errors[] = {
        {"DRAWTEXT(C>O,H,'" + text259 + "')", ""},
        {"DRAWTEXT(C>O,H,'" + text260 + "')", "文字长度不能超过256（128个汉字）。", 15, 262},
        {"DRAWBMP(C>O,H,'')", "图片路径不能为空。", 14, 2},
        {"DRAWTEXT(C>O,H,'')", "文字不能为空。", 15, 2},
        {"DRAWTEXT(C>O,H,'AB", "表达式意外结束。", 15, 1},
        {"DRAWTEXT(C>O,H,C)", "此处应使用字符串。", 15, 1},
        {"STICKLINE(C>O,O,C,4)", "函数缺少参数。", 19, 1},
        {"STICKLINE(C>O,O,,4,0)", "语法错误。", 16, 1},
        {"POLYLINE(C>O,C),POINTDOT", "控制符不可识别或不可在此使用。", 16, 8},
        {"DRAWTEXT(C>O,H,'A'),FONTSIZE7", "此处需要十进制整数，取值范围 8 - 72 。", 28, 1},
        {"DRAWTEXT(C>O,H,'A'),FONTSIZEX", "语法错误。此处需要十进制整数，取值范围 8 - 72 。", 28, 1},
        {"DRAWTEXT(C>O,H,'A'),LINETHICK2", "控制符不可识别或不可在此使用。", 20, 10},
        {"DRAWICON(C>O,L,1X)", "此处需要十进制整数，取值范围 1 - 14 。", 16, 1},
        {"DRAWTEXT C>O", "语法错误。", 9, 1},
        {"X:C;DRAWTEXT(C>O,H,'A') X", "语法错误。", 24, 1},
    };
    for (const Golden& g : errors) {
        CVmIndex one;
        bool ok = one.Compile(g.formula.c_str(), 1);
        // The one row that must compile has no dump to compare, so the length of the stored text
        // is checked instead, to show that nothing was cut off.
        if (g.start < 0) {
            EXPECT_TRUE(ok) << testing_support::Readable(one.errorText);
            EXPECT_EQ(std::strlen(one.draws->text), 259u);
            continue;
        }
        EXPECT_FALSE(ok) << g.formula;
        EXPECT_EQ(testing_support::Readable(one.errorText), testing_support::Readable(g.want)) << g.formula;
        EXPECT_EQ(one.errorStart, g.start) << g.formula;
        EXPECT_EQ(one.errorLength, g.length) << g.formula;
    }
}

// Only nested calls use up the permitted depth. 200 of them are refused with an error, while 5000
// nested parentheses around one operand compile.
TEST(FormulaCompiler, DeepNestingIsRefusedInsteadOfExhaustingTheStack)
{
    std::string deep = "X:";
    for (int i = 0; i < 200; ++i) deep += "ABS(";
    deep += "C";
    for (int i = 0; i < 200; ++i) deep += ")";
    CVmIndex ix;
    EXPECT_FALSE(ix.Compile(deep.c_str(), 1));
    EXPECT_EQ(testing_support::Readable(ix.errorText), testing_support::Readable("函数嵌套层数过多。"));
    std::string parens = "X:" + std::string(5000, '(') + "C" + std::string(5000, ')');
    EXPECT_TRUE(ix.Compile(parens.c_str(), 1)) << testing_support::Readable(ix.errorText);
}

// Here the argument points into the buffer that the indicator itself owns. Compile must not
// release or overwrite that buffer before it has taken what it needs from it.
TEST(FormulaCompiler, RecompilingItsOwnTextKeepsIt)
{
    CVmIndex ix;
    // Over 5000 bytes with a statement at either end, so a text cut short would lose Y.
    std::string longText = "X:C;" + std::string(5000, ' ') + "Y:O;";
    ASSERT_TRUE(ix.Compile("a:c;", 1));
    ASSERT_TRUE(ix.Compile(ix.formula, 1));
    EXPECT_STREQ(ix.formula, "A:C;");
    ASSERT_TRUE(ix.Compile(longText.c_str(), 1));  // a larger buffer replaces the old one
    ASSERT_TRUE(ix.Compile(ix.formula, 1));
    EXPECT_EQ(ix.GetVariableCount(), 2);
}

// A megabyte of one expression and tens of thousands of statements: every
// call, argument and variable is kept, names are found, and the compiled
// lists are freed (and compiled again) without running out of stack.
TEST(FormulaCompiler, HugeTextsCompileWhole)
{
    // Paired with FreeFormulaBufferPools at the end of the test.
    InitFormulaBufferPools();
    const int calls = 116600;  // "MIN(V,1)+" is 9 bytes: a little over 1 MB
    std::string expression = "X:";
    expression.reserve(size_t(calls) * 9 + 8);
    for (int i = 0; i < calls; ++i) expression += "MIN(V,1)+";
    expression += "0;";
    ASSERT_GE(expression.size(), size_t(1) << 20);

    // The last index, 66925, is above 65535, so an index squeezed into 16 bits would show up in
    // the checks below.
    const int statements = 66926;
    // Each variable is the previous one plus 1, which makes every statement after the first look
    // up a name in an ever longer list.
    std::string program = "A0:=C;";
    for (int i = 1; i < statements; ++i)
        program += "A" + std::to_string(i) + ":=A" + std::to_string(i - 1) + "+1;";

    std::vector<BARDATA> bars = BarsFromCloses({10.25, 11.5, 9.75});
    // The second round builds everything again after the first round's lists have been freed.
    for (int round = 0; round < 2; ++round) {
        Indicator sum(expression);
        ASSERT_TRUE(sum.compiled) << sum.Error();
        const CVmIndexExpression* e = sum.index.GetVariable(0)->expression;
        // In postfix there are calls + 1 operands, counting the final 0, and one plus sign for
        // each call: 2 * 116600 + 1 = 233201 tokens.
        ASSERT_EQ(e->tokenCount, uint32_t(2 * calls + 1));
        const CVmIndexExpressionFunction* lastCall = e->GetCall(calls - 1);
        ASSERT_NE(lastCall, nullptr);
        EXPECT_STREQ(lastCall->name, "MIN");
        ASSERT_NE(lastCall->args, nullptr);
        ASSERT_NE(lastCall->args->next, nullptr);
        // Calls are numbered from 0, so the index one past the last must give null.
        EXPECT_EQ(e->GetCall(calls), nullptr);
        sum.Run(bars);
        // Every MIN has to contribute exactly 1, so a single lost call or argument would change
        // the sum.
        EXPECT_EQ(sum.Values(0, 3), std::vector<double>(3, double(calls)));

        CVmIndex chain;
        ASSERT_TRUE(chain.Compile(program.c_str(), 1)) << testing_support::Readable(chain.errorText);
        ASSERT_EQ(chain.GetVariableCount(), statements);
        // The lookup ignores case. Names run from A0 to A66925 and each number equals its
        // position, so A66926 is not found.
        EXPECT_EQ(chain.FindVariable("a66925"), statements - 1);
        EXPECT_EQ(chain.FindVariable("A31000"), 31000);
        EXPECT_EQ(chain.FindVariable("A66926"), -1);
        const CVmIndexExpression* last = chain.GetVariable(statements - 1)->expression;
        ASSERT_EQ(last->tokenCount, 3u);
        EXPECT_EQ(last->tokens[0].type, TOKEN_VARIABLE);
        // The last statement refers to the variable just before it, index 66924.
        EXPECT_EQ(last->tokens[0].index, statements - 2);
    }
    // A name defined twice is still refused at the end of a long text.
    CVmIndex twice;
    EXPECT_FALSE(twice.Compile((program + "A7:=1;").c_str(), 1));
    // The program's length is the offset of the first appended byte, so the error must point at
    // the second A7 and not at the first.
    EXPECT_EQ(twice.errorStart, int32_t(program.size()));
    FreeFormulaBufferPools();
}
