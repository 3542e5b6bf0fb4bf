// The formula compiler: a hand-written scanner per statement and a two-pass
// expression compiler (check and count, then emit postfix tokens). All
// positions are byte offsets into the indicator's own upper-cased copy of
// the text.
#include "foundation/mem_heap.h"
#include "formula_text.h"
#include "index_functions.h"
#include "marketdata/stock_lookup.h"
#include "vm_index.h"

#include <cstdlib>
#include <cstring>
#include <memory>

// ---- Lexical helpers -------------------------------------------------------

int32_t SkipFormulaBlanks(const char* text, int32_t length, int32_t pos)
{
    // Blanks and braced comments may alternate in any number, so the loop runs until neither is
    // found. For "  {x} A" and pos 0 the result is 6, the offset of the A.
    while (pos < length) {
        unsigned char c = (unsigned char)text[pos];
        if (IsFormulaBlank(c)) {
            ++pos;
        } else if (c == '{') {
            const void* close = std::memchr(text + pos, '}', size_t(length - pos));
            // An unclosed comment swallows the rest of the text, so the caller sees the end of the
            // text at length.
            pos = close ? int32_t(static_cast<const char*>(close) - text) + 1 : length;
        } else {
            break;
        }
    }
    return pos;
}

// The caller's own position does not move. After a true result it has to skip the blanks again to
// reach c, as CompileCall does for the ')' of an empty argument list.
bool ExpectFormulaChar(const char* text, int32_t length, int32_t pos, char c)
{
    pos = SkipFormulaBlanks(text, length, pos);
    return pos < length && text[pos] == c;
}

bool IsNumberText(const char* text, int32_t length)
{
    // Below 32 bytes a number fits the 40-byte buffer of ParseNumberText with its zero. Empty text
    // passes every test here and returns true, which is why ParseNumberText checks for length 0
    // itself.
    if (length >= 32) return false;
    int points = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == '.') {
            if (++points > 1) return false;
        } else if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

double ParseNumberText(const char* text, int32_t length)
{
    if (!IsNumberText(text, length) || length == 0) return 0.0;
    char buffer[40];
    // strtod needs a terminating zero and would otherwise read on into the formula: for "2E3" the
    // scanner hands over just the "2", but strtod on the original text would take it as 2000.
    std::memcpy(buffer, text, size_t(length));
    buffer[length] = 0;
    return std::strtod(buffer, nullptr);
}

namespace {

bool IsIdentChar(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

// Returns the length copied into buffer, which must hold 64 bytes. A character that can't belong
// to a name comes back alone with length 1, and IsUnary relies on that to recognise '(' or '='.
// For a negative pos the result is 0 and buffer is left untouched, so test the length before
// reading it.
int32_t ScanIdentifierBack(const char* text, int32_t pos, char* buffer)
{
    if (pos < 0) return 0;
    unsigned char c = (unsigned char)text[pos];
    bool trailOfDouble = pos > 0 && IsFormulaLead((unsigned char)text[pos - 1]) && IsFormulaTrail(c);
    if (!IsIdentChar(c) && !trailOfDouble) {
        buffer[0] = char(c);
        buffer[1] = 0;
        return 1;
    }
    // At most 62 bytes back, so that the copy and its zero fit 64 bytes: a
    // double-byte character that would end one byte beyond that is left out
    // rather than cut in half or copied past the buffer.
    constexpr int32_t kMostBack = 62;
    int32_t start = pos;
    while (start > 0 && pos - start < kMostBack) {
        unsigned char p = (unsigned char)text[start - 1];
        if (IsIdentChar(p)) {
            --start;
        } else if (start >= 2 && pos - start + 2 <= kMostBack && IsFormulaLead((unsigned char)text[start - 2]) &&
                   IsFormulaTrail(p)) {
            start -= 2;
        } else {
            break;
        }
    }
    int32_t n = pos - start + 1;
    std::memcpy(buffer, text + start, size_t(n));
    buffer[n] = 0;
    return n;
}

// Length and bytes are both compared, so text needs no terminating zero and a mere prefix of a
// name does not match. The list has to hold the same names as DrawShapes: CompileStatement sends
// what matches here to CompileDraw, which fails with an internal error when it has no shape for
// it.
bool IsDrawFunctionName(const char* text, int32_t length)
{
    static const char* const names[] = {"DRAWTEXT", "DRAWICON", "DRAWBMP",  "DRAWBKBMP", "DRAWGBK",
                                        "STICKLINE", "DRAWKLINE", "DRAWBARLINE", "DRAWNUMBER", "FILLRGN",
                                        "PARTLINE", "POLYLINE", "DRAWLINE", "DRAWSL", "VERTLINE"};
    for (const char* n : names)
        if (int32_t(std::strlen(n)) == length && std::memcmp(n, text, size_t(length)) == 0) return true;
    return false;
}

void UpperCaseFormula(char* text)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(text);
    while (*p && IsFormulaBlank(*p)) ++p;
    while (*p) {
        // A double-byte character is stepped over whole, so a trail byte that happens to have the
        // value of a lower-case letter stays as it is. Testing p[1] first keeps a lead byte at the
        // very end from carrying p past the terminating zero.
        if (IsFormulaLead(*p) && p[1] && IsFormulaTrail(p[1])) {
            p += 2;
            continue;
        }
        if (*p >= 'a' && *p <= 'z') *p = uint8_t(*p - 'a' + 'A');
        ++p;
    }
}

// ---- The compiler ------------------------------------------------------------

namespace {

// Carries no data because Fail has already stored the message and position in the index.
// CompileCall catches it to reset its call and throws it on; Run catches it for good.
struct CompileError {};
constexpr int32_t MAX_CALL_DEPTH = 64;

// A smaller number binds tighter. pushOperator moves an operator from the stack to the output when
// its level is not above that of the new one, so for A+B*C the '+' (2) waits under the '*' (1),
// and the output is A B C * +.
int Level(uint8_t op)
{
    switch (op) {
    case OP_MUL:
    case OP_DIV:
        return 1;
    case OP_ADD:
    case OP_SUB:
        return 2;
    case OP_LT:
    case OP_GT:
    case OP_LE:
    case OP_GE:
        return 3;
    case OP_EQ:
    case OP_NE:
        return 4;
    case OP_AND:
        return 5;
    case OP_OR:
        return 6;
    default:
        return 99;
    }
}

struct ColorName {
    const char* name;
    uint8_t r, g, b;
};
// ReadColor compares these names over the whole word, so RED does not match inside LIRED, and
// tries them before the SYSCOLOR and hexadecimal forms.
const ColorName ColorNames[] = {
    {"RED", 255, 0, 0},        {"BLUE", 0, 0, 255},       {"GRAY", 128, 128, 128},    {"LIME", 0, 255, 0},
    {"NAVY", 0, 0, 128},       {"TEAL", 0, 128, 128},     {"CYAN", 0, 255, 255},      {"AQUA", 0, 255, 255},
    {"GREEN", 0, 255, 0},      {"WHITE", 255, 255, 255},  {"OLIVE", 128, 128, 0},     {"BROWN", 132, 0, 0},
    {"YELLOW", 255, 255, 0},   {"SILVER", 192, 192, 192}, {"MAROON", 128, 0, 0},      {"PURPLE", 128, 0, 128},
    {"MAGENTA", 255, 0, 255},  {"FUCHSIA", 255, 0, 255},  {"LIRED", 255, 132, 132},   {"LIGREEN", 132, 255, 0},
    {"LIBLUE", 0, 255, 255},
};

struct StyleWord {
    const char* word;
    uint8_t kind;
};
const StyleWord StyleWords[] = {
    {"KSTICK", VMKIND_KSTICK},         {"BARSTICK", VMKIND_BARSTICK},     {"TOWERSTICK", VMKIND_TOWERSTICK},
    {"VOLSTICK", VMKIND_VOLSTICK},     {"COLORSTICK", VMKIND_COLORSTICK}, {"CIRCLEDOT", VMKIND_CIRCLEDOT},
    {"CROSSDOT", VMKIND_CROSSDOT},     {"POINTDOT", VMKIND_POINTDOT},     {"STICK", VMKIND_STICK},
    {"POINTFIGURE", VMKIND_POINTFIGURE}, {"SSL_VEMOINTERNAL", VMKIND_SSL_INTERNAL},
};

// The messages of a small decimal attribute.
struct IntRule {
    // Both ends are inclusive. ReadInt converts them to uint64_t for the comparison, so neither
    // may be negative.
    int32_t lo, hi;
    const char* directNonDigit;
    const char* laterNonDigit;  // also out of range
    const char* tooLong;
};
const IntRule PrecisRule{0, 6, "语法错误。", "此处需要十进制整数，取值范围 0 - 6 。", "数值太长。此处取值范围为 0 - 6 。"};
const IntRule ThickRule{0, 7, "语法错误。此处需要十进制整数，取值范围 0 - 7 。", "此处需要十进制整数，取值范围 0 - 7 。",
                        "数值太长。此处取值范围为 0 - 7 。"};
const IntRule AlignRule{0, 2, "语法错误。", "此处需要十进制整数，取值范围 0 - 2 。", "数值太长。此处取值范围为 0 - 2 。"};
const IntRule VAlignRule{0, 3, "语法错误。", "此处需要十进制整数，取值范围 0 - 3 。", "数值太长。此处取值范围为 0 - 3 。"};
const IntRule FontRule{8, 72, "语法错误。此处需要十进制整数，取值范围 8 - 72 。", "此处需要十进制整数，取值范围 8 - 72 。",
                       "数值太长。此处取值范围为 8 - 72 。"};

}  // namespace

// Methods take a byte offset, but their results differ. The statement, draw, expression, call and
// cross-reference compilers and ScanIdent return the length consumed from that offset, while
// CompileRefLines, ReadInt, ReadColor, the two attribute readers, AttributeWordEnd and Skip return
// an absolute position. Mixing the two shifts everything that follows.
class FormulaCompiler {
public:
    // The text pointer and its length are taken once, so the formula must be stored before
    // construction and must not be replaced while Run is at work.
    FormulaCompiler(CVmIndex& index, int32_t checkFlag)
        : ix(index), text(index.formula), length(int32_t(std::strlen(index.formula))), check(checkFlag)
    {
    }

    bool Run();

private:
    CVmIndex& ix;
    const char* text;
    int32_t length;
    // Zero makes CompileCrossReference look the stock code up and fail when it is not found. With
    // another value the code is checked for its form alone.
    int32_t check;
    // Number of CompileCall frames active now; DepthGuard raises and lowers it, so calls standing
    // side by side do not add up.
    int32_t callDepth = 0;

    // Gives 0 outside the text, which lets callers look ahead with At(p + 1), or test for ')' at
    // the end, without a bounds check of their own.
    unsigned char At(int32_t p) const { return p < length && p >= 0 ? (unsigned char)text[p] : 0; }
    bool AtEnd(int32_t p) const { return p >= length; }
    int32_t Skip(int32_t p) const { return SkipFormulaBlanks(text, length, p); }
    // start and span are byte offsets into the upper-cased text. Callers pass span 0 at the end of
    // the text, where there is no character to mark.
    [[noreturn]] void Fail(const char* message, int32_t start, int32_t span)
    {
        ix.SetError(message, start, span);
        throw CompileError{};
    }
    bool Matches(int32_t p, const char* word) const
    {
        // Tests a prefix and says nothing about what follows the word. Callers have to compare the
        // length too, or check the next character, where a longer word must not match.
        size_t n = std::strlen(word);
        return p + int32_t(n) <= length && std::memcmp(text + p, word, n) == 0;
    }
    bool IsIdentStart(int32_t p) const
    {
        unsigned char c = At(p);
        return (c >= 'A' && c <= 'Z') || c == '_' || IsFormulaLead(c);
    }
    // Length of the identifier at p; a lead byte without a valid trail is an
    // error character.
    int32_t ScanIdent(int32_t p)
    {
        int32_t q = p;
        while (q < length) {
            unsigned char c = At(q);
            if (IsIdentChar(c)) {
                ++q;
            } else if (IsFormulaLead(c)) {
                if (!IsFormulaTrail(At(q + 1)) || q + 1 >= length) Fail("错误字符。", q, 1);
                q += 2;
            } else {
                break;
            }
        }
        return q - p;
    }

    int32_t CompileStatement(int32_t pos);
    int32_t CompileRefLines(int32_t pos);
    int32_t ReadVariableAttribute(int32_t p, CVmIndexVariable& v);
    int32_t CompileDraw(int32_t pos);
    int32_t ReadDrawAttribute(int32_t p, CVmIndexDraw& d);
    // Length consumed, 0 for an empty expression (no message).
    int32_t CompileExpression(int32_t pos, CVmIndexExpression* target, bool& whole);
    int32_t ScanExpression(int32_t pos, CVmIndexExpression* target, bool& whole, uint32_t* count);
    int32_t CompileCall(int32_t pos, CVmIndexFunction* call, bool& whole);
    int32_t CompileCrossReference(int32_t pos, CVmIndexRefother* ref);
    bool IsUnary(int32_t exprStart, int32_t p) const;
    int32_t ReadInt(int32_t p, const IntRule& rule, int32_t* value);
    // Colour text from p: returns the end; sets rgb or theme index.
    int32_t ReadColor(int32_t p, uint32_t* color, int32_t* theme);
    int32_t AttributeWordEnd(int32_t p) const
    {
        int32_t q = p;
        while (q < length && text[q] != ',' && text[q] != ';' && !IsFormulaBlank(At(q))) ++q;
        return q;
    }
    [[noreturn]] void FailUnknownAttribute(int32_t p)
    {
        // Marks the whole unknown word. When a separator stands where the word should be, that
        // single character is marked, and at the end of the text the span is 0.
        int32_t e = AttributeWordEnd(p);
        Fail("控制符不可识别或不可在此使用。", p, e > p ? e - p : (AtEnd(p) ? 0 : 1));
    }
};

bool FormulaCompiler::Run()
{
    try {
        int32_t p = 0;
        while (p < length && IsFormulaBlank(At(p))) ++p;
        while (p < length) {
            int32_t n = CompileStatement(p);
            // Each statement must consume at least one byte, or this loop would run forever at the
            // same position.
            if (n <= 0) Fail("内部错误。", p, 0);
            p += n;
        }
    } catch (const CompileError&) {
        // The variable this pointed to belongs to a unique_ptr in CompileStatement, and unwinding
        // has already deleted it. Statements finished before the error are still in the index;
        // Compile clears them when Run returns false.
        ix.currentVariable = nullptr;
        return false;
    }
    ix.currentVariable = nullptr;
    // One variable or drawing that needs the whole series marks the whole index. This can run once
    // all statements are compiled, since each sets its own flag just before it is appended.
    for (CVmIndexVariable* v = ix.variables; v; v = v->next)
        if (v->flags & VMVAR_WHOLE_SERIES) ix.flags |= VMINDEX_WHOLE_SERIES;
    for (CVmIndexDraw* d = ix.draws; d; d = d->next)
        if (d->flags & VMINDEX_WHOLE_SERIES) ix.flags |= VMINDEX_WHOLE_SERIES;
    return true;
}

int32_t FormulaCompiler::CompileStatement(int32_t pos)
{
    int32_t p = Skip(pos);
    if (AtEnd(p)) return p - pos;
    // A lone ';' is an empty statement and is consumed without creating a variable.
    if (At(p) == ';') return p + 1 - pos;
    if (At(p) == ',') Fail("语法错误。", p, 1);

    auto var = std::make_unique<CVmIndexVariable>();
    ix.currentVariable = var.get();
    int32_t exprStart = p;
    // Output is the default and also holds for a statement without a name. The ":=" form clears
    // the flag further down, so "X:=1" defines X without output while "X:1" outputs it.
    var->flags = VMVAR_OUTPUT;
    if (IsIdentStart(p)) {
        int32_t len = ScanIdent(p);
        int32_t q = Skip(p + len);
        // The colon decides what a leading identifier is. With it the identifier becomes the name
        // of a variable, without it the statement is a drawing call or an unnamed expression, and
        // the identifier is read again as part of that.
        if (At(q) == ':') {
            if (len >= 16) Fail("变量名太长，名称最长为 15 个字符。", p, len);
            if (len == 7 && Matches(p, "REFLINE")) {
                if (ix.refLineCount > 0) Fail("参考线重复定义。", p, len);
                ix.currentVariable = nullptr;
                // CompileRefLines returns an absolute position, so pos is subtracted to get the
                // length. currentVariable is cleared first because var is deleted on return.
                return CompileRefLines(q + 1) - pos;
            }
            // Names must differ from all parameters and earlier variables, because ScanExpression
            // finds a name by searching these lists and a second entry would be ambiguous.
            if (ix.FindParam(text + p, len) >= 0) Fail("变量名称与参数名称重复，请使用其它名称。", p, len);
            if (ix.FindVariable(text + p, len) >= 0) Fail("变量名称与已有变量相同，请使用其它名称。", p, len);
            var->SetName(text + p, len);
            exprStart = q + 1;
            // The '=' has to follow the colon directly. In "X: =5" it would be left to the
            // expression, where it is a comparison without a left operand and fails.
            if (At(exprStart) == '=') {
                var->flags = 0;
                ++exprStart;
            }
            int32_t r = Skip(exprStart);
            if (AtEnd(r) || At(r) == ',' || At(r) == ';') Fail("变量的表达式不能为空。", r, AtEnd(r) ? 0 : 1);
        } else if (IsDrawFunctionName(text + p, len)) {
            ix.currentVariable = nullptr;
            // CompileDraw returns a length counted from p, so the blanks skipped between pos and p
            // are added. Otherwise Run would resume too early.
            return CompileDraw(p) + (p - pos);
        }
    }

    // The expression is attached to var before it is compiled, so the pointer is not lost when
    // CompileExpression throws.
    var->expression = new CVmIndexExpression();
    bool whole = false;
    int32_t n = CompileExpression(exprStart, var->expression, whole);
    if (n == 0) {
        int32_t r = Skip(exprStart);
        Fail("语法错误。", r, AtEnd(r) ? 0 : 1);
    }
    p = exprStart + n;
    for (;;) {
        int32_t q = Skip(p);
        if (At(q) != ',') break;
        p = ReadVariableAttribute(Skip(q + 1), *var);
    }
    p = Skip(p);
    if (!AtEnd(p) && At(p) != ';') Fail("语法错误。", p, 1);
    if (whole) var->flags |= VMVAR_WHOLE_SERIES;
    ix.currentVariable = nullptr;
    // The variable joins the index last. Until then FindVariable can't find it, so its own
    // expression reaches it through currentVariable, and an error leaves no half-built variable in
    // the list.
    ix.AppendVariable(var.release());
    return (AtEnd(p) ? p : p + 1) - pos;
}

int32_t FormulaCompiler::CompileRefLines(int32_t pos)
{
    int32_t p = pos;
    // One value per round. Since the end and ';' are tested at the top, a comma after the last
    // value is accepted, while two commas in a row fail as not being a number.
    for (;;) {
        p = Skip(p);
        if (AtEnd(p)) return p;
        if (At(p) == ';') return p + 1;
        unsigned char c = At(p);
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) Fail("设置参考线时必须使用数值。", p, 1);
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            p = Skip(p + 1);
        }
        int32_t runStart = p;
        while (p < length && ((At(p) >= '0' && At(p) <= '9') || At(p) == '.')) ++p;
        int32_t run = p - runStart;
        if (!IsNumberText(text + runStart, run)) Fail("语法错误，数值格式不正确。", runStart, run);
        double value = ParseNumberText(text + runStart, run);
        const void* point = std::memchr(text + runStart, '.', size_t(run));
        // Counts the digits after the point, trailing zeros included: in "10.25" the run is 5 long
        // with the point at offset 2, so 5 - 2 - 1 = 2 decimals; "10.50" gives 2 as well and "3"
        // gives 0.
        int32_t decimals = point ? int32_t(runStart + run - (static_cast<const char*>(point) - text) - 1) : 0;
        int32_t q = Skip(p);
        if (!AtEnd(q) && At(q) != ',' && At(q) != ';') Fail("语法错误，数值格式不正确。", q, 1);
        ix.AddRefLine(negative ? -value : value, decimals);
        if (At(q) == ',') {
            p = q + 1;
            continue;
        }
        p = q;
    }
}

int32_t FormulaCompiler::ReadInt(int32_t p, const IntRule& rule, int32_t* value)
{
    // The digits must follow the attribute word directly, since callers pass the position right
    // after it and no blanks are skipped here.
    if (!(At(p) >= '0' && At(p) <= '9')) Fail(rule.directNonDigit, p, AtEnd(p) ? 0 : 1);
    int32_t q = p;
    while (q < length && text[q] != ',' && text[q] != ';' && !IsFormulaBlank(At(q))) {
        if (!(At(q) >= '0' && At(q) <= '9')) Fail(rule.laterNonDigit, q, 1);
        ++q;
    }
    // Ten digits can exceed 32 bits, as 9999999999 does, but fit easily in the 64-bit v, so the
    // sum can't overflow before the range is tested. Leading zeros count towards the ten.
    if (q - p > 10) Fail(rule.tooLong, p, q - p);
    uint64_t v = 0;
    for (int32_t i = p; i < q; ++i) v = v * 10 + uint64_t(text[i] - '0');
    if (v < uint64_t(rule.lo) || v > uint64_t(rule.hi)) Fail(rule.laterNonDigit, p, q - p);
    *value = int32_t(v);
    return q;
}

// On return theme is the index when a SYSCOLOR was read and color is untouched; otherwise theme is
// -1 and color holds the value. Callers must test theme first.
int32_t FormulaCompiler::ReadColor(int32_t p, uint32_t* color, int32_t* theme)
{
    int32_t e = AttributeWordEnd(p);
    int32_t n = e - p;
    *theme = -1;
    const char* bad = "颜色值格式不正确。";
    for (const ColorName& c : ColorNames) {
        if (int32_t(std::strlen(c.name)) == n && std::memcmp(c.name, text + p, size_t(n)) == 0) {
            *color = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
            return e;
        }
    }
    if (n >= 8 && Matches(p, "SYSCOLOR")) {
        // One or two digits must follow, with a value up to 63: SYSCOLOR7 and SYSCOLOR07 both give
        // 7, SYSCOLOR64 fails.
        int32_t d = n - 8;
        const char* digits = text + p + 8;
        bool ok = (d == 1 || d == 2);
        for (int32_t i = 0; ok && i < d; ++i) ok = digits[i] >= '0' && digits[i] <= '9';
        int32_t v = ok ? (d == 1 ? digits[0] - '0' : (digits[0] - '0') * 10 + digits[1] - '0') : 0;
        if (!ok || v > 63) Fail(bad, p, n);
        *theme = v;
        return e;
    }
    // The six digits are read as one number, which puts blue first and red last, to match the
    // packing of the named colours with red in the low byte. FF0000 becomes 0xFF0000, the same
    // value as BLUE, and 0000FF is the same as RED.
    if (n == 6) {
        uint32_t v = 0;
        for (int32_t i = 0; i < 6; ++i) {
            unsigned char c = At(p + i);
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                Fail(bad, p + i, 1);
            v = v << 4 | digit;
        }
        *color = v;
        return e;
    }
    Fail(bad, p, n > 0 ? n : (AtEnd(p) ? 0 : 1));
}

int32_t FormulaCompiler::ReadVariableAttribute(int32_t p, CVmIndexVariable& v)
{
    // Style words are tried before COLOR because COLORSTICK begins with it. The other way round,
    // "STICK" would be read as a colour and rejected.
    for (const StyleWord& s : StyleWords) {
        if (!Matches(p, s.word)) continue;
        int32_t e = p + int32_t(std::strlen(s.word));
        if (!AtEnd(e) && At(e) != ',' && At(e) != ';') Fail("语法错误。", e, 1);
        v.kind = s.kind;
        return e;
    }
    if (Matches(p, "PRECIS")) {
        int32_t value;
        int32_t e = ReadInt(p + 6, PrecisRule, &value);
        v.precision = uint32_t(value);
        return e;
    }
    if (Matches(p, "COLOR")) {
        uint32_t color = 0;
        int32_t theme;
        int32_t e = ReadColor(p + 5, &color, &theme);
        if (theme >= 0) {
            v.color = uint32_t(theme);
            v.flags |= VMVAR_OWN_COLOR | VMVAR_THEME_COLOR;
        } else {
            v.color = color;
            // Clearing the theme flag matters when a statement has two colours: after
            // "COLORSYSCOLOR3,COLORRED" the value is a plain colour and must no longer be taken as
            // a theme index.
            v.flags = (v.flags | VMVAR_OWN_COLOR) & ~VMVAR_THEME_COLOR;
        }
        return e;
    }
    if (Matches(p, "LINETHICK")) {
        int32_t value;
        int32_t e = ReadInt(p + 9, ThickRule, &value);
        v.thickness = uint32_t(value);
        return e;
    }
    FailUnknownAttribute(p);
}

// Tells a sign from a binary operator by looking at both neighbours. It is a sign when an operand
// follows and, before it, there is nothing in this expression or else a '(', a comparison, AND or
// OR. Arguments are compiled as expressions of their own, so a sign after a comma is at exprStart
// and falls under the first case.
bool FormulaCompiler::IsUnary(int32_t exprStart, int32_t p) const
{
    int32_t n = Skip(p + 1);
    unsigned char c = At(n);
    bool operandNext = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '(' ||
                       (IsFormulaLead(c) && n + 1 < length) || (c == '.' && At(n + 1) >= '0' && At(n + 1) <= '9');
    if (!operandNext) return false;
    // The token before, skipping blanks and comments backwards.
    int32_t b = p - 1;
    for (;;) {
        while (b >= exprStart && IsFormulaBlank(At(b))) --b;
        if (b >= exprStart && At(b) == '}') {
            int32_t o = b - 1;
            while (o >= exprStart && At(o) != '{') --o;
            if (o < exprStart) break;  // not a comment of this expression
            b = o - 1;
            continue;
        }
        break;
    }
    if (b < exprStart) return true;
    char buffer[64];
    int32_t k = ScanIdentifierBack(text, b, buffer);
    // One character covers the longer comparisons too, since "<=", ">=" and "<>" end in one of
    // these. Arithmetic operators are left out, and the zero emitted for a minus depends on that:
    // in A*-B the subtraction would push the '*' out first and give A*0-B. As it is, such text
    // fails as a syntax error.
    if (k == 1 && (buffer[0] == '(' || buffer[0] == '=' || buffer[0] == '>' || buffer[0] == '<')) return true;
    return (k == 3 && std::strcmp(buffer, "AND") == 0) || (k == 2 && std::strcmp(buffer, "OR") == 0);
}

// The first pass checks the text and counts tokens without storing any, the second writes them
// into room of that size. Under a null target nested arguments are checked once with the rest. In
// the emit pass each argument comes through here with a target and is checked again, so text
// inside n calls is checked n + 1 times but emitted once.
int32_t FormulaCompiler::CompileExpression(int32_t pos, CVmIndexExpression* target, bool& whole)
{
    uint32_t count = 0;
    bool wholeFirst = false;
    int32_t n = ScanExpression(pos, nullptr, wholeFirst, &count);
    if (n == 0 || !target) {
        whole = whole || wholeFirst;
        return n;
    }
    // Nothing in target is touched until the first pass has accepted the whole expression. An
    // empty one returns above and leaves it unchanged.
    target->Clear();
    if (!target->ReserveTokens(count)) Fail("内存不足。", pos, 0);
    ScanExpression(pos, target, whole, nullptr);
    target->Index();
    return n;
}

// Turns infix text into postfix tokens with an operator stack. It stops, without consuming it, at
// ',' or ';', at the end, or at a ')' that it did not open, which belongs to the enclosing call.
// Both passes must take the same path, because the count of the first sizes the buffer for the
// second.
int32_t FormulaCompiler::ScanExpression(int32_t pos, CVmIndexExpression* target, bool& whole, uint32_t* count)
{
    // standing means a complete operand is just behind the position, pending that an operator
    // still waits for its right operand. Both are false at the start and right after an opening
    // '(' there. anyOperand stays set once an operand has been seen.
    bool standing = false, pending = false, anyOperand = false;
    int32_t depth = 0;
    uint32_t tokens = 0;
    IndexToken* out = target ? target->tokens : nullptr;
    // The operator stack lies in the same allocation, right behind the tokenRoom slots of the
    // output, so ReserveTokens has to provide twice that room.
    IndexToken* stack = target ? target->tokens + target->tokenRoom : nullptr;
    uint32_t outN = 0, stackN = 0;
    int32_t callIndex = 0, refIndex = 0;

    auto emit = [&](const IndexToken& t) {
        if (out) {
            if (outN >= target->tokenRoom) Fail("内部错误。", pos, 0);
            out[outN++] = t;
        }
    };
    auto operand = [&](int32_t at, int32_t span) {
        // Two operands with no operator between them, as in "A B" or "2(3)" with its own check for
        // '(', are an error.
        if (standing) Fail("语法错误。", at, span);
        standing = true;
        pending = false;
        anyOperand = true;
        ++tokens;
    };
    auto pushOperator = [&](uint8_t op) {
        if (!stack) return;
        // Popping on equal levels makes operators group from the left: A-B-C gives A B - C -,
        // which is (A-B)-C. An open parenthesis stops the popping, so operators outside it wait
        // until it is closed.
        while (stackN > 0 && stack[stackN - 1].op != OP_PAREN && Level(stack[stackN - 1].op) <= Level(op))
            emit(stack[--stackN]);
        if (stackN >= target->tokenRoom) Fail("内部错误。", pos, 0);
        IndexToken t{};
        t.type = TOKEN_OPERATOR;
        t.op = op;
        stack[stackN++] = t;
    };
    auto binary = [&](uint8_t op, int32_t at, int32_t span) {
        if (!standing || pending) Fail("语法错误。", at, span);
        standing = false;
        pending = true;
        ++tokens;
        pushOperator(op);
    };

    int32_t p = pos;
    for (;;) {
        p = Skip(p);
        if (AtEnd(p)) break;
        unsigned char c = At(p);
        if (c == ',' || c == ';') break;
        if (c == ')' && depth == 0) break;

        if (c == '(') {
            if (standing) Fail("语法错误。", p, 1);
            ++depth;
            // Parentheses are counted although they do not reach the output, because each takes a
            // slot on the stack and this push has no check of its own.
            ++tokens;
            if (stack) {
                IndexToken t{};
                t.type = TOKEN_OPERATOR;
                t.op = OP_PAREN;
                stack[stackN++] = t;
            }
            ++p;
        } else if (c == ')') {
            // An operand must come right before ')', so "()" and "(A+)" fail here.
            if (!standing || pending) Fail("语法错误。", p, 1);
            --depth;
            if (stack) {
                while (stackN > 0 && stack[stackN - 1].op != OP_PAREN) emit(stack[--stackN]);
                // Drops the '(' itself; it has done its work by holding back the operators below
                // it.
                if (stackN > 0) --stackN;
            }
            ++p;
        } else if (c == '*' || c == '/') {
            binary(c == '*' ? OP_MUL : OP_DIV, p, 1);
            ++p;
        } else if (c == '+' || c == '-') {
            if (IsUnary(pos, p)) {
                if (standing) Fail("语法错误。", p, 1);
                // A minus sign becomes a subtraction from zero, so -A*B gives 0 A B * -. The count
                // grows by 2, for the zero and the operator. A plus sign emits nothing and just
                // marks that an operand must follow.
                if (c == '-') {
                    IndexToken zero{};
                    zero.type = TOKEN_NUMBER;
                    zero.number = 0.0;
                    emit(zero);
                    tokens += 2;
                    pushOperator(OP_SUB);
                }
                pending = true;
            } else {
                binary(c == '+' ? OP_ADD : OP_SUB, p, 1);
            }
            ++p;
        } else if (c == '<') {
            // The two-character operators are tested first, otherwise "<>" would be split into '<'
            // and '>' and fail for want of an operand.
            if (At(p + 1) == '>') {
                binary(OP_NE, p, 2);
                p += 2;
            } else if (At(p + 1) == '=') {
                binary(OP_LE, p, 2);
                p += 2;
            } else {
                binary(OP_LT, p, 1);
                ++p;
            }
        } else if (c == '>') {
            if (At(p + 1) == '=') {
                binary(OP_GE, p, 2);
                p += 2;
            } else {
                binary(OP_GT, p, 1);
                ++p;
            }
        } else if (c == '=') {
            binary(OP_EQ, p, 1);
            ++p;
        } else if ((c >= '0' && c <= '9') || (c == '.' && At(p + 1) >= '0' && At(p + 1) <= '9')) {
            if (c == '.') {
                if (standing) Fail("语法错误。", p, 1);
                if (pending || anyOperand) Fail("运算符使用有误。", p, 1);
            }
            int32_t q = p;
            int points = 0;
            while (q < length && ((At(q) >= '0' && At(q) <= '9') || At(q) == '.')) {
                if (At(q) == '.' && ++points > 1) Fail("语法错误，数值格式不正确。", q, 1);
                ++q;
            }
            // The same limit as in IsNumberText. Without this test ParseNumberText would quietly
            // return 0 for a longer number.
            if (q - p >= 32) Fail("数值太长。", p, q - p);
            operand(p, 1);
            IndexToken t{};
            t.type = TOKEN_NUMBER;
            t.number = ParseNumberText(text + p, q - p);
            emit(t);
            p = q;
        } else if (c == '\'') {
            // Quoted text has to be the first operand of its expression.
            if (anyOperand || standing) Fail("语法错误。", p, 1);
            const void* close = std::memchr(text + p + 1, '\'', size_t(length - p - 1));
            if (!close) Fail("缺少对应的 ' 。", p, 1);
            int32_t e = int32_t(static_cast<const char*>(close) - text);
            operand(p, 1);
            IndexToken t{};
            t.type = TOKEN_TEXT;
            int32_t n = e - p - 1;
            // At most 7 bytes are kept, so 'ABCDEFGHI' is stored as ABCDEFG. The token was zeroed
            // above, so the bytes after a shorter text are zero.
            std::memcpy(t.text, text + p + 1, size_t(n < 7 ? n : 7));
            emit(t);
            p = e + 1;
        } else if (c == '"') {
            if (standing) Fail("语法错误。", p, 1);
            int32_t n;
            if (target) {
                auto ref = std::make_unique<CVmIndexRefother>();
                n = CompileCrossReference(p, ref.get());
                // The token refers to the reference by its place in the target's list, so each
                // append must go with one step of refIndex. Until the append, the unique_ptr frees
                // the object if compiling it fails.
                target->AppendReference(ref.release());
                IndexToken t{};
                t.type = TOKEN_REFERENCE;
                t.index = refIndex++;
                emit(t);
            } else {
                n = CompileCrossReference(p, nullptr);
            }
            operand(p, 1);
            p += n;
        } else if (IsIdentStart(p)) {
            int32_t len = ScanIdent(p);
            // AND and OR are taken as operators before any name is looked up, so they can't serve
            // as operands.
            if ((len == 3 && Matches(p, "AND")) || (len == 2 && Matches(p, "OR"))) {
                binary(len == 3 ? OP_AND : OP_OR, p, len);
                p += len;
                continue;
            }
            int32_t q = Skip(p + len);
            if (At(q) == '(') {
                const IndexFunctionEntry* entry = len <= 15 ? LookupIndexFunction(text + p, len) : nullptr;
                if (!entry) {
                    if (IsDrawFunctionName(text + p, len)) Fail("绘图函数应单独使用，且不能有名称。", p, len);
                    Fail("不支持此函数。", p, len);
                }
                // A variable or parameter of the same name blocks the function. Failing here tells
                // the user why, where the name would otherwise mean a value in one place and a
                // call in another.
                if (ix.FindVariable(text + p, len) >= 0)
                    Fail("由于已定义了同名的变量，此函数不再可用。请更改同名变量的名称。", p, len);
                if (ix.FindParam(text + p, len) >= 0)
                    Fail("由于已定义了同名的参数，此函数不再可用。请更改同名参数的名称。", p, len);
                if (standing) Fail("语法错误。", p, len);
                int32_t n;
                if (target) {
                    auto call = std::make_unique<CVmIndexExpressionFunction>();
                    n = CompileCall(p, call.get(), whole);
                    target->AppendCall(call.release());
                    IndexToken t{};
                    t.type = TOKEN_CALL;
                    t.index = callIndex++;
                    emit(t);
                } else {
                    n = CompileCall(p, nullptr, whole);
                }
                operand(p, len);
                p += n;
                continue;
            }
            if (len > 15) Fail("变量未定义。", p, len);
            IndexToken t{};
            int32_t k;
            const IndexFunctionEntry* entry;
            // The order settles which meaning a name has: parameter, earlier variable, function
            // callable without arguments, and last the variable being defined. A variable that
            // shares a function's name therefore still reaches the function inside its own
            // definition, and hides it in the statements after that.
            if ((k = ix.FindParam(text + p, len)) >= 0) {
                t.type = TOKEN_PARAM;
                t.index = k;
            } else if ((k = ix.FindVariable(text + p, len)) >= 0) {
                t.type = TOKEN_VARIABLE;
                t.index = k;
            } else if ((entry = LookupIndexFunction(text + p, len)) && entry->minArgs == 0) {
                t.type = TOKEN_CALL;
                if (target) {
                    auto call = std::make_unique<CVmIndexExpressionFunction>();
                    call->SetName(text + p, len);
                    target->AppendCall(call.release());
                    // Shares callIndex with the calls that have parentheses, since both kinds are
                    // appended to the same list.
                    t.index = callIndex++;
                }
                if (entry->flags & FUNC_WHOLE_SERIES) whole = true;
            } else if (ix.currentVariable && ix.currentVariable->name[0] &&
                       int32_t(strnlen(ix.currentVariable->name, 16)) == len &&
                       std::memcmp(ix.currentVariable->name, text + p, size_t(len)) == 0) {
                t.type = TOKEN_VARIABLE;
                // The variable has no index until it is appended, so -1 stands for the variable
                // that owns this expression. An unnamed statement can't refer to itself, hence the
                // test of name[0].
                t.index = -1;
            } else {
                Fail("变量未定义。", p, len);
            }
            operand(p, len);
            emit(t);
            p += len;
        } else {
            Fail("错误字符。", p, 1);
        }
    }
    if (pending) Fail("表达式意外结束。", p, AtEnd(p) ? 0 : 1);
    if (depth > 0) Fail("括号不匹配。", p, AtEnd(p) ? 0 : 1);
    // Blanks or comments alone count as empty. The callers report that themselves, because the
    // fitting message and position differ.
    if (tokens == 0) return 0;
    if (target) {
        while (stackN > 0) emit(stack[--stackN]);
        target->tokenCount = outN;
    }
    if (count) *count = tokens;
    return p - pos;
}

// With a null call the text is merely checked; otherwise the name and arguments are stored in it.
// The returned length runs up to and including the closing ')'.
int32_t FormulaCompiler::CompileCall(int32_t pos, CVmIndexFunction* call, bool& whole)
{
    if (!((At(pos) >= 'A' && At(pos) <= 'Z') || At(pos) == '_')) Fail("语法错误。", pos, 1);
    int32_t len = ScanIdent(pos);
    int32_t q = Skip(pos + len);
    const IndexFunctionEntry* entry = len < 16 ? LookupIndexFunction(text + pos, len) : nullptr;
    if (!entry) Fail("不支持此函数。", pos, len);
    if (At(q) != '(') Fail("语法错误。", q, AtEnd(q) ? 0 : 1);
    if (entry->flags & FUNC_WHOLE_SERIES) whole = true;
    // Calls nest by recursion here and in the evaluator: a bound keeps a
    // hostile text from exhausting the stack.
    if (callDepth >= MAX_CALL_DEPTH) Fail("函数嵌套层数过多。", pos, len);
    if (call) call->SetName(text + pos, len);
    // Lowers the depth on every way out, by return or by exception. The 64th nested call is still
    // accepted and the 65th fails. Plain parentheses do not count, as ScanExpression handles them
    // in a loop.
    struct DepthGuard {
        int32_t& d;
        explicit DepthGuard(int32_t& depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    } guard(callDepth);
    try {
        int32_t p = q + 1;
        int32_t k = 0;
        if (ExpectFormulaChar(text, length, p, ')')) {
            p = Skip(p);
        } else {
            for (;;) {
                int32_t argStart = Skip(p);
                std::unique_ptr<CVmIndexFunctionParam> arg;
                if (call) arg = std::make_unique<CVmIndexFunctionParam>();
                int32_t n = CompileExpression(argStart, arg.get(), whole);
                if (n == 0) Fail("语法错误。", argStart, AtEnd(argStart) ? 0 : 1);
                // The count is tested after the argument has been compiled, so that the message
                // can mark its full length n. An error inside the surplus argument is therefore
                // reported first.
                if (k >= entry->maxArgs) Fail("函数参数过多。", argStart, n);
                ++k;
                if (call) call->AppendArg(arg.release());
                p = Skip(argStart + n);
                if (At(p) == ')') break;
                if (At(p) != ',') Fail("语法错误。", p, AtEnd(p) ? 0 : 1);
                int32_t r = Skip(p + 1);
                unsigned char c = At(r);
                // A later argument must open with a character that can begin an operand or a sign.
                // This catches "F(A,)" at the character after the comma.
                if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-' ||
                      c == '(' || c == '.' || (IsFormulaLead(c) && r + 1 < length)))
                    Fail("语法错误。", r, AtEnd(r) ? 0 : 1);
                p = r;
            }
        }
        if (k < entry->minArgs) Fail("函数缺少参数。", pos, len);
        return p + 1 - pos;
    } catch (const CompileError&) {
        // Drops the arguments collected so far; the call object itself belongs to the caller's
        // unique_ptr.
        if (call) call->Reset();
        throw;
    }
}

// Reads "CODE$FIELD" including both quotes. It runs in the check pass with a null ref and again in
// the emit pass, so all tests, the stock lookup among them, are repeated.
int32_t FormulaCompiler::CompileCrossReference(int32_t pos, CVmIndexRefother* ref)
{
    const void* closeAt = std::memchr(text + pos + 1, '"', size_t(length - pos - 1));
    if (!closeAt) Fail("语法错误，无与之匹配的 \" 。", pos, 1);
    int32_t close = int32_t(static_cast<const char*>(closeAt) - text);
    const void* dollarAt = std::memchr(text + pos + 1, '$', size_t(close - pos - 1));
    if (!dollarAt) Fail("语法错误，目前仅支持跨品种数据调用。", pos, 1);
    int32_t dollar = int32_t(static_cast<const char*>(dollarAt) - text);

    // Trimmed parts: blanks and comments around the code and the field.
    auto trim = [&](int32_t from, int32_t to, int32_t& s, int32_t& e) {
        // Passing to as the length keeps an unclosed '{' from skipping beyond this part. A part
        // made up of comments and blanks ends with s equal to e and is then reported as empty.
        s = SkipFormulaBlanks(text, to, from);
        e = to;
        while (e > s && IsFormulaBlank(At(e - 1))) --e;
        // A comment right before the end: cut at its opening brace.
        while (e > s && At(e - 1) == '}') {
            int32_t o = e - 2;
            while (o >= s && At(o) != '{') --o;
            if (o < s) break;
            e = o;
            while (e > s && IsFormulaBlank(At(e - 1))) --e;
        }
    };
    int32_t cs, ce, fs, fe;
    trim(pos + 1, dollar, cs, ce);
    trim(dollar + 1, close, fs, fe);
    int32_t codeLen = ce - cs;
    if (codeLen == 0) Fail("语法错误，请指定需要引用数据的品种代码。", dollar, 1);
    // 255 means that no market was given. It is also what ref receives in that case, even when the
    // lookup below finds the stock.
    uint8_t market = 255;
    int32_t codeFrom = cs, codeN = codeLen;
    // Up to 6 bytes are taken as a bare code. A longer one must be SH or SZ and six digits:
    // "SH123456" gives market 0 and code 123456, "SZ123456" market 1 with the same code.
    if (codeLen > 6) {
        bool form = codeLen == 8 && At(cs) == 'S' && (At(cs + 1) == 'H' || At(cs + 1) == 'Z');
        for (int32_t i = 2; form && i < 8; ++i) form = At(cs + i) >= '0' && At(cs + i) <= '9';
        if (!form) Fail("语法错误，品种代码太长。", cs, codeLen);
        market = At(cs + 1) == 'H' ? 0 : 1;
        codeFrom = cs + 2;
        codeN = 6;
    }
    char code[32] = {};
    std::memcpy(code, text + codeFrom, size_t(codeN));
    if (check == 0) {
        uint8_t m = market == 255 ? 0 : market;
        if (!FindStockAnyMarket(code, m, market == 255)) Fail("错误，指定的品种不存在。", cs, codeLen);
    }
    int32_t fieldLen = fe - fs;
    if (fieldLen == 0) Fail("语法错误，请指定需要引用的数据类型。", dollar, 1);
    IndexFunctionEntry entry;
    if (!FindIndexFunctionEntryN(text + fs, fieldLen, &entry)) Fail("语法错误，指定的数据类型不存在。", fs, fieldLen);
    // The field must be a function that takes no arguments, as the quoted form has no place to
    // write them.
    if (entry.maxArgs != 0) Fail("语法错误，数据类型不可引用。", fs, fieldLen);
    if (ref) {
        ref->market = market;
        std::memcpy(ref->code, code, sizeof(code));
        ref->function = FindIndexFunctionN(text + fs, fieldLen);
    }
    return close + 1 - pos;
}

// ---- Drawing calls -------------------------------------------------------------

namespace {

struct DrawShape {
    const char* name;
    int32_t kind;
    const char* args;  // c condition, e expression, t text, f file name, i icon number
};
// CompileDraw walks args letter by letter. 'c' fills cond and each 'e' the next slot of args, so a
// new entry may not have more 'e' letters than CVmIndexDraw has slots; the longest here use four.
const DrawShape DrawShapes[] = {
    {"DRAWTEXT", DRAW_TEXT, "cet"},      {"DRAWICON", DRAW_ICON, "cei"},      {"DRAWBMP", DRAW_BMP, "cef"},
    {"DRAWBKBMP", DRAW_BKBMP, "cf"},     {"DRAWGBK", DRAW_GBK, "ceee"},       {"DRAWNUMBER", DRAW_NUMBER, "ceee"},
    {"FILLRGN", DRAW_FILLRGN, "cee"},    {"STICKLINE", DRAW_STICKLINE, "ceeee"}, {"DRAWKLINE", DRAW_KLINE, "eeee"},
    {"PARTLINE", DRAW_PARTLINE, "ce"},   {"POLYLINE", DRAW_POLYLINE, "ce"},   {"DRAWBARLINE", DRAW_BARLINE, "eeee"},
    {"DRAWLINE", DRAW_LINE, "ceeee"},    {"DRAWSL", DRAW_SL, "ceeee"},        {"VERTLINE", DRAW_VERTLINE, "c"},
};

}  // namespace

int32_t FormulaCompiler::CompileDraw(int32_t pos)
{
    int32_t len = ScanIdent(pos);
    const DrawShape* shape = nullptr;
    for (const DrawShape& s : DrawShapes)
        if (int32_t(std::strlen(s.name)) == len && Matches(pos, s.name)) shape = &s;
    if (!shape) Fail("内部错误。", pos, len);
    auto draw = std::make_unique<CVmIndexDraw>();
    draw->kind = shape->kind;
    bool whole = false;
    int32_t p = Skip(pos + len);
    if (At(p) != '(') Fail("语法错误。", p, AtEnd(p) ? 0 : 1);
    ++p;
    int argCount = int(std::strlen(shape->args));
    int slot = 0;
    for (int i = 0; i < argCount; ++i) {
        char a = shape->args[i];
        p = Skip(p);
        if (a == 'c' || a == 'e') {
            auto* e = new CVmIndexExpression();
            // As with variables, the expression is attached to draw before compiling, so the
            // pointer is not lost if CompileExpression throws.
            if (a == 'c')
                draw->cond = e;
            else
                draw->args[slot++] = e;
            int32_t n = CompileExpression(p, e, whole);
            if (n == 0) Fail("语法错误。", p, AtEnd(p) ? 0 : 1);
            p += n;
        } else if (a == 't' || a == 'f') {
            if (At(p) != '\'') Fail("此处应使用字符串。", p, AtEnd(p) ? 0 : 1);
            const void* close = std::memchr(text + p + 1, '\'', size_t(length - p - 1));
            if (!close) Fail("表达式意外结束。", p, 1);
            int32_t e = int32_t(static_cast<const char*>(close) - text);
            int32_t n = e - p - 1;
            if (n == 0) Fail(a == 't' ? "文字不能为空。" : "图片路径不能为空。", p, 2);
            if (n > 259) Fail(a == 't' ? "文字长度不能超过256（128个汉字）。" : "图片路径长度不能超过 256。", p, n + 2);
            std::memcpy(draw->text, text + p + 1, size_t(n));
            // n can be 259, so draw->text must hold at least 260 bytes.
            draw->text[n] = 0;
            p = e + 1;
        } else {
            int32_t q = p;
            while (q < length && At(q) != ',' && At(q) != ';' && At(q) != ')' && !IsFormulaBlank(At(q))) {
                if (!(At(q) >= '0' && At(q) <= '9')) Fail("此处需要十进制整数，取值范围 1 - 14 。", q, 1);
                ++q;
            }
            if (q == p) Fail("此处需要十进制整数，取值范围 1 - 14 。", p, AtEnd(p) ? 0 : 1);
            if (q - p > 10) Fail("数值太长。此处取值范围为 1 - 14 。", p, q - p);
            uint64_t v = 0;
            for (int32_t k = p; k < q; ++k) v = v * 10 + uint64_t(text[k] - '0');
            int32_t icon = int32_t(uint32_t(v));
            // The number shares the text buffer as the raw bytes of an int32_t, not as digits, so
            // a reader has to copy it out the same way.
            std::memcpy(draw->text, &icon, sizeof(icon));
            p = q;
        }
        p = Skip(p);
        if (i + 1 < argCount) {
            if (At(p) == ')') Fail("函数缺少参数。", p, 1);
            if (At(p) != ',') Fail("语法错误。", p, AtEnd(p) ? 0 : 1);
            // Looks past the comma so that a missing argument is reported here for every kind of
            // argument. p itself moves one byte, and the next round skips the blanks.
            int32_t r = Skip(p + 1);
            if (AtEnd(r) || At(r) == ',' || At(r) == ')' || At(r) == ';') Fail("语法错误。", r, AtEnd(r) ? 0 : 1);
            p = p + 1;
        }
    }
    p = Skip(p);
    if (At(p) != ')') Fail("语法错误。", p, AtEnd(p) ? 0 : 1);
    ++p;
    for (;;) {
        int32_t q = Skip(p);
        if (At(q) != ',') break;
        p = ReadDrawAttribute(Skip(q + 1), *draw);
    }
    p = Skip(p);
    if (!AtEnd(p) && At(p) != ';') Fail("语法错误。", p, 1);
    // These two kinds get the flag whatever their expressions are; the others get it when one of
    // their expressions calls a whole-series function.
    if (whole || draw->kind == DRAW_POLYLINE || draw->kind == DRAW_LINE) draw->flags |= VMINDEX_WHOLE_SERIES;
    ix.AppendDraw(draw.release());
    return (AtEnd(p) ? p : p + 1) - pos;
}

int32_t FormulaCompiler::ReadDrawAttribute(int32_t p, CVmIndexDraw& d)
{
    int32_t value;
    if (Matches(p, "ALIGN")) {
        int32_t e = ReadInt(p + 5, AlignRule, &value);
        // align packs two values, ALIGN in the low 16 bits and VALIGN in the high ones. Each
        // branch keeps the other half, so the order does not matter: ALIGN2 with VALIGN1 gives
        // 0x00010002.
        d.align = (d.align & 0xFFFF0000u) | uint32_t(value);
        return e;
    }
    if (Matches(p, "VALIGN")) {
        int32_t e = ReadInt(p + 6, VAlignRule, &value);
        d.align = (d.align & 0xFFFFu) | uint32_t(value) << 16;
        return e;
    }
    if (Matches(p, "COLOR")) {
        uint32_t color = 0;
        int32_t theme;
        int32_t e = ReadColor(p + 5, &color, &theme);
        // The theme colour is turned into its value here at compile time, whereas a variable keeps
        // the theme index and a flag.
        d.color = int32_t(theme >= 0 ? ThemeColorValue(uint32_t(theme)) : color);
        return e;
    }
    // Attributes that do not fit the kind of drawing fall through to the unknown-attribute error
    // at the end, so LINETHICK on DRAWTEXT is rejected and not ignored.
    bool lineKind = d.kind == DRAW_PARTLINE || d.kind == DRAW_POLYLINE || d.kind == DRAW_LINE || d.kind == DRAW_SL ||
                    d.kind == DRAW_VERTLINE;
    if (lineKind && Matches(p, "LINETHICK")) {
        int32_t e = ReadInt(p + 9, ThickRule, &value);
        d.thickness = uint8_t(value);
        return e;
    }
    if ((d.kind == DRAW_TEXT || d.kind == DRAW_NUMBER) && Matches(p, "FONTSIZE")) {
        int32_t e = ReadInt(p + 8, FontRule, &value);
        d.fontSize = uint8_t(value);
        return e;
    }
    if (d.kind == DRAW_PARTLINE) {
        // StyleWord is reused with another meaning: kind holds the number for pointStyle here, not
        // a VMKIND constant.
        static const StyleWord dots[] = {{"CIRCLEDOT", 3}, {"CROSSDOT", 10}, {"POINTDOT", 9}};
        for (const StyleWord& s : dots) {
            if (!Matches(p, s.word)) continue;
            int32_t e = p + int32_t(std::strlen(s.word));
            if (!AtEnd(e) && At(e) != ',' && At(e) != ';') Fail("语法错误。", e, 1);
            d.pointStyle = s.kind;
            return e;
        }
    }
    FailUnknownAttribute(p);
}

// ---- CVmIndex::Compile -----------------------------------------------------------

bool CVmIndex::Compile(const char* source, int32_t checkFlag)
{
    // Results and the error of an earlier compile are dropped first, so the same index can be
    // compiled again. A reference line count left over would make REFLINE fail as defined twice.
    refLineCount = 0;
    DeleteCompiled();
    SetError("", 0, 0);
    size_t n = std::strlen(source);
    if (SkipFormulaBlanks(source, int32_t(n > 0x7FFFFFF0 ? 0x7FFFFFF0 : n), 0) >= int32_t(n)) {
        SetError("指标公式不能为空。", 0, 0);
        Clear();
        return false;
    }
    if (!StoreFormulaText(&formula, source, n)) {
        SetError("内存不足。", 0, 0);
        Clear();
        return false;
    }
    // Must come before the compiler runs: names, keywords and hexadecimal digits are compared in
    // upper case alone.
    UpperCaseFormula(formula);
    FormulaCompiler compiler(*this, checkFlag);
    if (!compiler.Run()) {
        Clear();
        return false;
    }
    return true;
}
