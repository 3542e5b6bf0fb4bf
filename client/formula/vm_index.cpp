/*
 * Holds the compiled form of an indicator formula: an index owns linked lists of variables and
 * draws, these own expressions, and expressions own calls whose arguments are expressions again.
 * Appending hands ownership to the list, and deleting the head of a list frees all of it. Lookup
 * tables lie beside some lists and point to the same nodes, so whatever changes a list must drop
 * or update its table. Clearing an index keeps its text buffers and variable table for reuse.
 * Small helpers for theme colours, chart rows and rectangles serve the painting code.
 */
#include "vm_index.h"

#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "formula_helpers.h"
#include "index_functions.h"
#include "platform/base/gbk.h"
#include "platform/canvas/gdi.h"
#include "platform/windows/window.h"

#include <cstring>
#include <string_view>

namespace {

// length must not be negative, as the cast would turn it into a huge size; callers check it first.
std::string_view Span(const char* text, int32_t length) { return std::string_view(text, size_t(length)); }

// Cuts the text to room - 1 bytes and zeroes the rest, so the name is always terminated. The text
// needs no terminator of its own, and room must be at least 1.
void CopyName(char* dest, size_t room, const char* text, size_t length)
{
    size_t n = length < room - 1 ? length : room - 1;
    std::memcpy(dest, text, n);
    std::memset(dest + n, 0, room - n);
}

}  // namespace

uint32_t ThemeColorValue(uint32_t index)
{
    // An index past the table gives 0, which is black.
    return index < uint32_t(THEME_COLOR_COUNT) ? uint32_t(ThemeColors[index]) : 0;
}

// Offsets grow away from the edge they start at: down from below the title band, or up from the
// bottom, where offset 30 in a pane ending at row 200 gives row 170.
int32_t OffsetToChartY(bool fromTop, const int32_t rect[4], int32_t offset)
{
    return fromTop ? rect[1] + HeaderBandHeight + offset : rect[3] - offset;
}

// Stores a copy of the text in a heap buffer that is reused while it is large enough. Too long a
// text leaves the old one in place, but a failed allocation frees it and sets the buffer to null.
bool StoreFormulaText(char** buffer, const char* text, size_t length)
{
    // At least 4096 bytes, so small edits do not reallocate: 10 characters take 4096 bytes and
    // 5000 take 5001.
    size_t need = length + 1 < 4096 ? 4096 : length + 1;
    if (need > 0x7FFFFFF0) return false;
    if (*buffer && size_t(MemSize(*buffer)) >= need) {
        std::memmove(*buffer, text, length);  // the text may be the buffer itself
        (*buffer)[length] = 0;
        return true;
    }
    char* fresh = static_cast<char*>(MemAlloc(int32_t(need)));
    if (!fresh) {
        if (*buffer) MemFree(*buffer);
        *buffer = nullptr;
        return false;
    }
    // The old buffer is freed only after this copy, because text may point into it.
    std::memcpy(fresh, text, length);
    fresh[length] = 0;
    if (*buffer) MemFree(*buffer);
    *buffer = fresh;
    return true;
}

// ---- CVmIndexExpression ----------------------------------------------------

CVmIndexExpression::~CVmIndexExpression()
{
    // Clear keeps the token block for the next compilation, so it is freed separately.
    Clear();
    if (tokens) MemFree(tokens);
}

void CVmIndexExpression::Clear()
{
    tokenCount = 0;
    // Deleting the first node frees the whole list, as each node's destructor takes the nodes
    // after it.
    delete calls;
    calls = nullptr;
    callsTail = nullptr;
    callCount = 0;
    delete references;
    references = nullptr;
    referencesTail = nullptr;
    referenceCount = 0;
    // With a single call the table is the address of the member calls, which was never allocated
    // and must not be deleted.
    if (callTable != &calls) delete[] callTable;
    callTable = nullptr;
    delete[] referenceTable;
    referenceTable = nullptr;
}

// Takes ownership of one node, not of a list: the count rises by one and the tail moves to this
// node. Until Index runs again, GetCall walks the list.
void CVmIndexExpression::AppendCall(CVmIndexExpressionFunction* call)
{
    if (!call) return;
    if (callTable != &calls) delete[] callTable;  // stale now; Index() builds it again
    callTable = nullptr;
    if (callsTail)
        callsTail->next = call;
    else
        calls = call;
    callsTail = call;
    ++callCount;
}

// Takes ownership of one node and drops the table, as it no longer covers the whole list.
void CVmIndexExpression::AppendReference(CVmIndexRefother* reference)
{
    if (!reference) return;
    delete[] referenceTable;
    referenceTable = nullptr;
    if (referencesTail)
        referencesTail->next = reference;
    else
        references = reference;
    referencesTail = reference;
    ++referenceCount;
}

CVmIndexExpressionFunction* CVmIndexExpression::GetCall(int32_t i) const
{
    if (callTable) return i >= 0 && i < callCount ? callTable[i] : nullptr;
    CVmIndexExpressionFunction* f = calls;
    while (f && i-- > 0) f = f->next;
    // The loop's test lowers i once more when it stops on a node, so i is -1 then. For i 1 it goes
    // 1, 0, -1 and ends on the second call; past the end f is null.
    return i < 0 ? f : nullptr;
}

CVmIndexRefother* CVmIndexExpression::GetReference(int32_t i) const
{
    if (referenceTable) return i >= 0 && i < referenceCount ? referenceTable[i] : nullptr;
    CVmIndexRefother* r = references;
    while (r && i-- > 0) r = r->next;
    return i < 0 ? r : nullptr;
}

// Makes room for n tokens. Growing throws the old tokens away without copying them, so this has to
// come before the tokens are written.
bool CVmIndexExpression::ReserveTokens(uint32_t n)
{
    if (tokens && tokenRoom >= n) return true;
    if (n > 0x100000) return false;
    uint32_t room = n ? n : 1;
    // The block holds twice as many tokens as tokenRoom reports.
    auto* fresh = static_cast<IndexToken*>(MemAlloc(int32_t(2 * room * sizeof(IndexToken))));
    if (!fresh) return false;
    if (tokens) MemFree(tokens);
    tokens = fresh;
    tokenRoom = room;
    return true;
}

// Builds the tables that give GetCall and GetReference direct access. Run it after the last
// append, since an append drops the table of its list.
void CVmIndexExpression::Index()
{
    if (callTable != &calls) delete[] callTable;
    delete[] referenceTable;
    callTable = nullptr;
    referenceTable = nullptr;
    if (callCount == 1) {
        callTable = &calls;  // the list's head is the table of one call
    } else if (callCount) {
        callTable = new CVmIndexExpressionFunction*[size_t(callCount)];
        int32_t n = 0;
        // The table keeps the list's order, so an index means the same call with or without it.
        for (auto* f = calls; f; f = f->next) callTable[n++] = f;
    }
    if (referenceCount) {
        referenceTable = new CVmIndexRefother*[size_t(referenceCount)];
        int32_t n = 0;
        for (auto* r = references; r; r = r->next) referenceTable[n++] = r;
    }
}

bool CVmIndexExpression::GetSingleText(char out[8]) const
{
    if (tokenCount != 1 || tokens[0].type != TOKEN_TEXT) return false;
    // Copies all eight bytes and then ends the text, so at most seven characters come out. out is
    // left alone when the expression is not a single text.
    std::memcpy(out, tokens[0].text, 8);
    out[7] = 0;
    return true;
}

namespace {

// Deletes the rest of a list one node after another: a node's destructor
// owns the nodes after it, and a long list must not cost one stack frame
// per node.
template <typename Node>
void DeleteChain(Node*& next)
{
    Node* n = next;
    // The link is cut before anything is deleted, so the owner no longer points to nodes that are
    // going away.
    next = nullptr;
    while (n) {
        Node* after = n->next;
        // With its link cleared, the node's own destructor finds nothing more to delete. For three
        // nodes this makes three flat deletes in place of three nested ones.
        n->next = nullptr;
        delete n;
        n = after;
    }
}

}  // namespace

// Length costs no stack here, but an argument frees the calls inside it, so the depth still grows
// with the nesting of the formula.
CVmIndexFunctionParam::~CVmIndexFunctionParam() { DeleteChain(next); }

// ---- CVmIndexFunction ------------------------------------------------------

CVmIndexFunction::~CVmIndexFunction() { delete args; }

void CVmIndexFunction::Reset()
{
    function = nullptr;
    entryFlags = 0;
    std::memset(name, 0, sizeof(name));
    delete args;
    args = nullptr;
    argsTail = nullptr;
}

// Copies the name and looks up its function at once, so the two always match. An unknown name
// leaves function null and the flags 0.
void CVmIndexFunction::SetName(const char* text, int32_t length)
{
    CopyName(name, sizeof(name), text, size_t(length < 0 ? 0 : length));
    // Looks up the stored copy, so a name too long for the field is searched in its cut form.
    const IndexFunctionEntry* entry = LookupIndexFunction(name, int32_t(strnlen(name, sizeof(name))));
    function = entry ? entry->function : nullptr;
    entryFlags = entry ? entry->flags : 0;
}

// Arguments keep the order in which they are appended, which is their order in the call. The
// function owns them.
void CVmIndexFunction::AppendArg(CVmIndexFunctionParam* arg)
{
    if (!arg) return;
    if (argsTail)
        argsTail->next = arg;
    else
        args = arg;
    argsTail = arg;
}

CVmIndexExpressionFunction::~CVmIndexExpressionFunction() { DeleteChain(next); }

// ---- CVmIndexRefother ------------------------------------------------------

CVmIndexRefother::~CVmIndexRefother()
{
    // -1 means there is no subscription. Otherwise it is given up here, before the subscriber goes
    // away with this object.
    if (agent != -1) {
        if (const FormulaSeriesSource* s = GetFormulaSeriesSource()) s->unsubscribe(agent, subscriber, 0);
    }
    DeleteChain(next);
}

// ---- CVmIndexVariable ------------------------------------------------------

CVmIndexVariable::~CVmIndexVariable()
{
    delete expression;
    if (values) MemFree(values);
    DeleteChain(next);
}

void CVmIndexVariable::Clear()
{
    flags = 0;
    kind = 0;
    color = 0;
    thickness = 1;
    std::memset(name, 0, sizeof(name));
    delete expression;
    expression = nullptr;
    if (values) MemFree(values);
    values = nullptr;
    valueRoom = 0;
    // The variables after this one go too. One that is linked into an index must not be cleared by
    // itself, as the index's table and tail would still point to the freed nodes.
    DeleteChain(next);
}

void CVmIndexVariable::SetName(const char* text, int32_t length)
{
    CopyName(name, sizeof(name), text, size_t(length < 0 ? 0 : length));
}

// Bytes per bar in the values array: the stick kinds store whole records, the others one double.
uint32_t CVmIndexVariable::ElementSize(uint8_t kind)
{
    switch (kind) {
    case VMKIND_KSTICK:
    case VMKIND_BARSTICK:
        return sizeof(BARDATA);
    case VMKIND_TOWERSTICK:
        return sizeof(TowerRecord);
    case VMKIND_POINTFIGURE:
        return 16;
    default:
        return sizeof(double);
    }
}

double CVmIndexVariable::GetValue(uint32_t i) const
{
    // Record kinds do not hold doubles, so they read as 0, like an index out of range.
    if (i >= valueRoom || IsRecordKind()) return 0.0;
    return static_cast<const double*>(values)[i];
}

void CVmIndexVariable::SetValue(uint32_t i, double value)
{
    // A write that does not fit is dropped without a sign to the caller.
    if (i >= valueRoom || IsRecordKind()) return;
    static_cast<double*>(values)[i] = value;
}

uint32_t CVmIndexVariable::EffectiveColor() const
{
    // With the flag set, color is an index into the theme. It is looked up at each call, so a
    // changed theme shows without compiling again.
    return (flags & VMVAR_THEME_COLOR) ? ThemeColorValue(color) : color;
}

// ---- CVmIndexDraw ----------------------------------------------------------

CVmIndexDraw::CVmIndexDraw()
{
    // Marks that no start point is stored; the line kinds in Render test for this value.
    drawState[0] = INT32_MAX;
    drawState[1] = INT32_MAX;
}

CVmIndexDraw::~CVmIndexDraw()
{
    delete cond;
    for (auto* a : args) delete a;
    if (bits) MemFree(bits);
    for (auto* v : values)
        if (v) MemFree(v);
    // The picture is released through the pointer stored with it, as this class does not know its
    // type.
    if (bitmap && releaseBitmap) releaseBitmap(bitmap);
    DeleteChain(next);
}

// Tells which of the four value arrays a kind uses: kind 7 has 0 to 2, kind 8 has 0 and 1, and
// kinds 9, 10, 14, 15 and 16 have all four. It must agree with the arrays that Render requires.
bool CVmIndexDraw::HasValues(int k) const
{
    switch (k) {
    case 0:
        return kind != DRAW_VERTLINE;
    case 1:
        return kind == 7 || kind == 8 || kind == 9 || kind == 10 || kind == 14 || kind == 15 || kind == 16;
    case 2:
        return kind == 7 || kind == 9 || kind == 10 || kind == 14 || kind == 15 || kind == 16;
    case 3:
        return kind == 9 || kind == 10 || kind == 14 || kind == 15 || kind == 16;
    default:
        return false;
    }
}

// ---- CVmIndex --------------------------------------------------------------

CVmIndex::CVmIndex()
{
    std::memset(name, 0, sizeof(name));
    std::memset(password, 0, sizeof(password));
    std::memset(title, 0, sizeof(title));
    std::memset(params, 0, sizeof(params));
    std::memset(errorText, 0, sizeof(errorText));
}

CVmIndex::~CVmIndex()
{
    // Indicators chained after this one are owned by it and go first.
    DeleteChain(next);
    Clear();
    // Clear only empties this table, so its memory is freed here.
    delete[] variableTable;
    if (formula) MemFree(formula);
    if (notes) MemFree(notes);
}

void CVmIndex::DeleteCompiled()
{
    delete variables;
    variables = nullptr;
    variablesTail = nullptr;
    currentVariable = nullptr;
    delete draws;
    draws = nullptr;
    drawsTail = nullptr;
    // The table itself stays allocated; a count of 0 keeps GetVariable from reading its old
    // pointers. The names are cleared with it because they map to positions in it.
    variableCount = 0;
    variableNames.clear();
}

// Empties the index but keeps its text buffers, the error message and the chained indicators.
// CompileFromWindow relies on the message staying.
void CVmIndex::Clear()
{
    name[0] = 0;
    password[0] = 0;
    title[0] = 0;
    if (formula) formula[0] = 0;
    if (notes) notes[0] = 0;
    flags = 0;
    paramCount = 0;
    refLineCount = 0;
    DeleteCompiled();
    lastStockInfo = nullptr;
    computedBars = 0;
    computedFirstTime = 0;
    selected = 0;
    std::memset(titleRect, 0, sizeof(titleRect));
}

// Copies the source of another index without anything compiled, so Compile has to follow before it
// can be used. other must be a different object, since Clear would wipe the text to be copied.
void CVmIndex::Assign(const CVmIndex& other)
{
    Clear();
    SetError("", 0, 0);
    std::memcpy(name, other.name, sizeof(name));
    std::memcpy(password, other.password, sizeof(password));
    std::memcpy(title, other.title, sizeof(title));
    flags = other.flags;
    std::memcpy(params, other.params, sizeof(params));
    paramCount = other.paramCount;
    SetNotes(other.notes);
    if (other.formula) StoreFormulaText(&formula, other.formula, std::strlen(other.formula));
}

bool CVmIndex::AssignAndCompile(const CVmIndex& other)
{
    Clear();
    SetError("", 0, 0);
    std::memcpy(name, other.name, sizeof(name));
    std::memcpy(password, other.password, sizeof(password));
    std::memcpy(title, other.title, sizeof(title));
    flags = other.flags;
    std::memcpy(params, other.params, sizeof(params));
    paramCount = other.paramCount;
    SetNotes(other.notes);
    // A source without a formula is compiled as an empty text, and the compiler's result is passed
    // on.
    return Compile(other.formula ? other.formula : "", 1);
}

void CVmIndex::SetNotes(const char* text)
{
    // Empty text leaves the present notes unchanged, whereas SetNotesFromWindow stores it and so
    // can erase them.
    if (!text || !*text) return;
    StoreFormulaText(&notes, text, std::strlen(text));
}

namespace {

// The whole text of a window (GBK); empty for no window.
std::string WindowText(HWND window)
{
    if (!window) return std::string();
    const int length = GetWindowTextLengthA(window);
    if (length <= 0) return std::string();
    // One byte more than the length, for the terminator that GetWindowTextA writes.
    std::string text(size_t(length) + 1, '\0');
    const int got = GetWindowTextA(window, text.data(), length + 1);
    // The length asked for beforehand may be larger than the text, so the count really copied
    // decides.
    text.resize(got > 0 ? size_t(got) : 0);
    return text;
}

}  // namespace

void CVmIndex::SetNotesFromWindow(HWND window)
{
    const std::string text = WindowText(window);
    StoreFormulaText(&notes, text.c_str(), text.size());
}

bool CVmIndex::CompileFromWindow(HWND window, int32_t checkFlag)
{
    const std::string text = WindowText(window);
    if (text.empty()) {
        refLineCount = 0;
        SetError("指标公式不能为空。", 0, 0);
        // Wipes name and parameters along with the compiled parts, but leaves the message just
        // set.
        Clear();
        return false;
    }
    return Compile(text.c_str(), checkFlag);
}

// Keeps as much of the message as fits with its terminator. start and length mark the place in the
// formula.
void CVmIndex::SetError(const char* message, int32_t start, int32_t length)
{
    size_t n = std::strlen(message);
    if (n > sizeof(errorText) - 1) n = sizeof(errorText) - 1;
    std::memcpy(errorText, message, n);
    errorText[n] = 0;
    errorStart = start;
    errorLength = length;
}

void CVmIndex::GetError(char* message, int32_t* start, int32_t* length) const
{
    // Copies the whole field, so message must have room for sizeof(errorText) bytes however short
    // the text is. Null pointers skip a value.
    if (message) std::memcpy(message, errorText, sizeof(errorText));
    if (start) *start = errorStart;
    if (length) *length = errorLength;
}

bool CVmIndex::AddParam(const CVmIndexParam& param)
{
    if (paramCount >= VMINDEX_MAX_PARAMS) return false;
    // Names are unique without regard to case, so a second "n" after "N" is refused.
    if (FindParam(param.name) >= 0) return false;
    params[paramCount] = param;
    params[paramCount].name[31] = 0;
    ++paramCount;
    return true;
}

CVmIndexParam* CVmIndex::GetParam(uint32_t i) { return i < paramCount ? &params[i] : nullptr; }

void CVmIndex::SetParam(uint32_t i, const CVmIndexParam& param)
{
    if (i < paramCount) params[i] = param;
}

int32_t CVmIndex::FindParam(const char* text) const { return FindParam(text, int32_t(strnlen(text, 32))); }

int32_t CVmIndex::FindParam(const char* text, int32_t length) const
{
    if (length > 31 || length < 0) return -1;
    // The comparison folds case by GBK characters, so the second byte of a Chinese character is
    // not taken for a letter.
    for (uint32_t i = 0; i < paramCount; ++i)
        if (GbkEqualNoCase(std::string_view(params[i].name, strnlen(params[i].name, 32)), Span(text, length)))
            return int32_t(i);
    return -1;
}

bool CVmIndex::AddRefLine(double value, int32_t decimals)
{
    for (uint32_t i = 0; i < refLineCount; ++i)
        if (refLines[i].value == value) return true;
    if (refLineCount >= VMINDEX_MAX_REFLINES) return false;
    refLines[refLineCount].decimals = decimals;
    refLines[refLineCount].value = value;
    ++refLineCount;
    return true;
}

CVmIndexRefLine* CVmIndex::GetRefLine(uint32_t i) { return i < refLineCount ? &refLines[i] : nullptr; }

CVmIndexVariable* CVmIndex::GetVariable(int32_t i) const
{
    // -1 asks for the current variable; other negative numbers give null.
    if (i == -1) return currentVariable;
    if (i < 0) return nullptr;
    if (variableTable && i < variableCount) return variableTable[i];
    CVmIndexVariable* v = variables;
    while (v && i-- > 0) v = v->next;
    return v;
}

int32_t CVmIndex::FindVariable(const char* text) const { return FindVariable(text, int32_t(strnlen(text, 16))); }

int32_t CVmIndex::FindVariable(const char* text, int32_t length) const
{
    if (length > 15 || length <= 0) return -1;
    // Names are folded in the same way when stored and when looked up, so the case does not
    // matter.
    auto it = variableNames.find(GbkFoldCase(Span(text, length)));
    return it == variableNames.end() ? -1 : it->second;
}

// Takes over one variable or a whole linked list, and gives each node the next position in the
// table and the name map.
void CVmIndex::AppendVariable(CVmIndexVariable* variable)
{
    if (!variable) return;
    if (variablesTail)
        variablesTail->next = variable;
    else
        variables = variable;
    variablesTail = variable;
    while (variablesTail->next) variablesTail = variablesTail->next;  // a handed-over list
    for (CVmIndexVariable* v = variable; v; v = v->next) {
        if (variableCount >= variableTableRoom) {
            // The table starts at 16 entries and doubles, so 17 variables take 32.
            int32_t room = variableTableRoom ? variableTableRoom * 2 : 16;
            auto** fresh = new CVmIndexVariable*[size_t(room)];
            if (variableCount) std::memcpy(fresh, variableTable, size_t(variableCount) * sizeof(*fresh));
            delete[] variableTable;
            variableTable = fresh;
            variableTableRoom = room;
        }
        // An unnamed variable still takes a position but cannot be found by name.
        if (v->name[0]) variableNames.emplace(GbkFoldCase(std::string_view(v->name, strnlen(v->name, 16))), variableCount);
        variableTable[variableCount++] = v;
    }
}

// Takes over one draw or a linked list of them; the tail moves on to its last node.
void CVmIndex::AppendDraw(CVmIndexDraw* draw)
{
    if (!draw) return;
    if (drawsTail)
        drawsTail->next = draw;
    else
        draws = draw;
    drawsTail = draw;
    while (drawsTail->next) drawsTail = drawsTail->next;
}

namespace {

// Looks at the expression's own references and then, by recursion, at every argument of its calls.
bool ExpressionReferences(const CVmIndexExpression* e, const STKPTR& stock)
{
    if (!e) return false;
    for (const CVmIndexRefother* r = e->references; r; r = r->next)
        if (r->stock.market == stock.market && r->stock.index == stock.index) return true;
    for (const CVmIndexExpressionFunction* f = e->calls; f; f = f->next)
        for (const CVmIndexFunctionParam* a = f->args; a; a = a->next)
            if (ExpressionReferences(a, stock)) return true;
    return false;
}

}  // namespace

// True when any variable, draw condition or draw argument reads the given stock; withChain goes on
// through the chained indicators.
bool CVmIndex::ReferencesStock(const STKPTR& stock, bool withChain) const
{
    for (const CVmIndexVariable* v = variables; v; v = v->next)
        if (ExpressionReferences(v->expression, stock)) return true;
    for (const CVmIndexDraw* d = draws; d; d = d->next) {
        if (ExpressionReferences(d->cond, stock)) return true;
        for (const auto* a : d->args)
            if (ExpressionReferences(a, stock)) return true;
    }
    return withChain && next && next->ReferencesStock(stock, true);
}

// Gives theme colours to output lines that have none of their own, and returns the next index so a
// following indicator can go on from there.
int32_t CVmIndex::AssignLineColors(int32_t first)
{
    int32_t i = first;
    for (CVmIndexVariable* v = variables; v; v = v->next) {
        if (!(v->flags & VMVAR_OUTPUT) || (v->flags & VMVAR_OWN_COLOR)) continue;
        switch (v->kind) {
        case VMKIND_LINE:
        case VMKIND_CIRCLEDOT:
        case VMKIND_STICK:
        case VMKIND_POINTDOT:
        case VMKIND_CROSSDOT:
        case VMKIND_SSL_INTERNAL:
            v->color = ThemeColorValue(uint32_t(i));
            ++i;
            // Indexes run from 3 to 10 and start over: from first 9, four lines take 9, 10, 3 and
            // 4, and 5 is returned.
            if (i >= 11) i = 3;
            break;
        default:
            break;
        }
    }
    return i;
}

// ---- Pane rectangles ----------------------------------------------------------

void NormalizeChartRect(const int32_t in[4], int32_t out[4])
{
    out[0] = in[2] < in[0] ? in[2] : in[0];
    out[2] = in[2] < in[0] ? in[0] : in[2];
    if (in[3] < in[1]) {
        // The end row is exclusive, so an upside-down rectangle shifts by one to cover the same
        // rows: from 20 up to 10 means rows 20 to 11, which is top 11 and bottom 21.
        out[1] = in[3] + 1;
        out[3] = in[1] + 1;
    } else {
        out[1] = in[1];
        out[3] = in[3];
    }
}

// FillRect expects left before right and top before bottom, so corners given in either order are
// sorted first.
void FillRectNormalized(HDC__* dc, const int32_t rect[4], HBRUSH__* brush)
{
    int32_t r[4];
    NormalizeChartRect(rect, r);
    RECT rc{r[0], r[1], r[2], r[3]};
    FillRect(dc, &rc, brush);
}

// Draws a border one pixel wide inside the sorted rectangle, so a hollow shape covers the same
// area as a filled one.
void FrameRectNormalized(HDC__* dc, const int32_t rect[4], HBRUSH__* brush)
{
    int32_t r[4];
    NormalizeChartRect(rect, r);
    RECT rc{r[0], r[1], r[2], r[3]};
    FrameRect(dc, &rc, brush);
}
