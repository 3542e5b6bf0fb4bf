// The compiled indicator: the source side that the library stores and the
// editor edits (name, formula text, parameters, notes, flags) and the compiled
// side that the compiler fills and the evaluator runs (output lines, hidden
// variables and drawing calls as postfix token lists, reference lines), with
// the per-bar buffers evaluation fills. Texts, token arrays and value buffers
// live on the guarded heap (MemAlloc); objects on the ordinary heap. Lists are
// singly linked and owned by their head.
#pragma once
#include "chart_paint.h"
#include "foundation/packtime.h"
#include "marketdata/market_files.h"
#include "marketdata/market_data.h"
#include "marketdata/stkptr.h"
#include "vm_refline.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

struct HWND__;
typedef HWND__* HWND;

class CVmIndex;
class CVmIndexFunctionParam;
struct IndexCalcContext;
struct ChartSurface;
struct IndexPaneWindow;
struct PaneGeometry;
struct FormulaPoint;
struct POSITIONMARK;
struct ORDERMARK;
struct HDC__;

// Placement and behaviour bits of CVmIndex::flags.
constexpr uint32_t VMINDEX_PLACEMENT_MASK = 3;  // 0 sub-chart, 1 overlay, 2 main chart
constexpr uint32_t VMINDEX_PASSWORD = 4;
constexpr uint32_t VMINDEX_SYSTEM = 8;
constexpr uint32_t VMINDEX_RELATIVE_OVERLAY = 0x10;
constexpr uint32_t VMINDEX_WHOLE_SERIES = 0x400;

// Bits of CVmIndexVariable::flags.
constexpr uint32_t VMVAR_OUTPUT = 1;
constexpr uint32_t VMVAR_OWN_COLOR = 2;
constexpr uint32_t VMVAR_THEME_COLOR = 4;  // color holds a theme colour index
constexpr uint32_t VMVAR_WHOLE_SERIES = 0x400;

constexpr int VMINDEX_MAX_PARAMS = 16;
constexpr int VMINDEX_MAX_REFLINES = 16;

// Drawing styles of a variable (CVmIndexVariable::kind).
enum VmVariableKind : uint8_t {
    VMKIND_LINE = 0,
    VMKIND_COLORSTICK = 1,
    VMKIND_VOLSTICK = 2,
    VMKIND_CIRCLEDOT = 3,
    VMKIND_KSTICK = 4,
    VMKIND_BARSTICK = 5,
    VMKIND_TOWERSTICK = 6,
    VMKIND_POINTFIGURE = 7,
    VMKIND_STICK = 8,
    VMKIND_POINTDOT = 9,
    VMKIND_CROSSDOT = 10,
    VMKIND_SSL_INTERNAL = 11,
};

// Operator codes of operator tokens; 0 is the "(" marker of compiling.
enum IndexOperator : uint8_t {
    OP_PAREN = 0,
    OP_MUL = 4,
    OP_DIV = 5,
    OP_ADD = 6,
    OP_SUB = 7,
    OP_LT = 8,
    OP_GT = 9,
    OP_LE = 10,
    OP_GE = 11,
    OP_EQ = 12,
    OP_NE = 13,
    OP_AND = 14,
    OP_OR = 15,
};

enum IndexTokenType : uint8_t {
    TOKEN_OPERATOR = 0,
    TOKEN_NUMBER = 1,
    TOKEN_PARAM = 2,
    TOKEN_CALL = 3,
    TOKEN_VARIABLE = 4,
    TOKEN_REFERENCE = 5,
    TOKEN_TEXT = 6,
};

struct IndexToken {
    uint8_t type;
    union {
        uint8_t op;
        double number;
        int32_t index;
        char text[8];  // up to 7 characters, zero-padded
    };
};

// The parameter record that the library and export files store byte for byte.
struct CVmIndexParam {
    char name[32];
    double minValue;
    double maxValue;
    double defaultValue;
    double step;
    double value;
};
static_assert(sizeof(CVmIndexParam) == 72);
static_assert(offsetof(CVmIndexParam, minValue) == 32 && offsetof(CVmIndexParam, maxValue) == 40 &&
              offsetof(CVmIndexParam, defaultValue) == 48 && offsetof(CVmIndexParam, step) == 56 &&
              offsetof(CVmIndexParam, value) == 64);

// 20-byte element of a TOWERSTICK variable.
struct TowerRecord {
    int32_t state;
    int32_t upperTop;
    int32_t upperBottom;
    int32_t lowerBottom;
    int32_t lowerTop;
};
static_assert(sizeof(TowerRecord) == 20);

class CVmIndexRefother;
class CVmIndexExpressionFunction;

// A compiled expression: postfix tokens, the calls and cross-instrument
// references the tokens point at (in order of appearance).
class CVmIndexExpression {
public:
    CVmIndexExpression() = default;
    virtual ~CVmIndexExpression();
    CVmIndexExpression(const CVmIndexExpression&) = delete;
    CVmIndexExpression& operator=(const CVmIndexExpression&) = delete;

    void Clear();
    void AppendCall(CVmIndexExpressionFunction* call);
    void AppendReference(CVmIndexRefother* reference);
    CVmIndexExpressionFunction* GetCall(int32_t i) const;
    CVmIndexRefother* GetReference(int32_t i) const;
    // Room for at least n tokens (and as much working space); false when the
    // heap refuses.
    bool ReserveTokens(uint32_t n);

    double Evaluate(IndexCalcContext* context);
    double TokenValue(const IndexToken& token, IndexCalcContext* context);
    // True when this expression is exactly one quoted text; copies it out.
    bool GetSingleText(char out[8]) const;

    IndexToken* tokens = nullptr;  // MemAlloc, room for 2 x tokenRoom
    uint32_t tokenCount = 0;
    uint32_t tokenRoom = 0;
    CVmIndexExpressionFunction* calls = nullptr;
    CVmIndexRefother* references = nullptr;
    // Calls and references indexed for evaluation; rebuilt by Index().
    CVmIndexExpressionFunction** callTable = nullptr;
    CVmIndexRefother** referenceTable = nullptr;
    void Index();

private:
    // Ends of the two lists, so that appending costs the same however long
    // an expression grows.
    CVmIndexExpressionFunction* callsTail = nullptr;
    CVmIndexRefother* referencesTail = nullptr;
    int32_t callCount = 0;
    int32_t referenceCount = 0;
};

typedef double (*IndexFunctionRoutine)(IndexCalcContext* context, CVmIndexFunctionParam* args);

// Values a recursive built-in computed at its last bars, kept across
// evaluation passes of the same series (the indicator's epoch), so that an
// incremental pass continues from them instead of from bar 0.
struct FormulaBarMemo {
    static constexpr int SIZE = 4;
    uint32_t epoch[SIZE] = {};
    uint32_t bar[SIZE] = {};
    double value[SIZE] = {};
    bool used[SIZE] = {};
    bool Find(uint32_t ep, uint32_t b, double* out) const
    {
        for (int i = 0; i < SIZE; ++i)
            if (used[i] && epoch[i] == ep && bar[i] == b) {
                *out = value[i];
                return true;
            }
        return false;
    }
    // Replaces a free slot, one of an older epoch, or else the earliest bar:
    // the latest bars are the ones a later pass continues from.
    void Store(uint32_t ep, uint32_t b, double v)
    {
        int slot = -1;
        for (int i = 0; i < SIZE; ++i) {
            if (used[i] && epoch[i] == ep && bar[i] == b) {
                value[i] = v;
                return;
            }
            bool free = !used[i] || epoch[i] != ep;
            if (slot < 0 || (free && !(!used[slot] || epoch[slot] != ep)) ||
                (!free && used[slot] && epoch[slot] == ep && bar[i] < bar[slot]))
                slot = i;
        }
        epoch[slot] = ep;
        bar[slot] = b;
        value[slot] = v;
        used[slot] = true;
    }
    // Forgets the values of bars from `bar` on: a pass that computes those
    // bars again may skip the call there, and a later bar must then not
    // continue from a value of the bars' earlier contents.
    void ForgetFrom(uint32_t bar)
    {
        for (int i = 0; i < SIZE; ++i)
            if (this->bar[i] >= bar) used[i] = false;
    }
};

// A call site's memo, made when the call first remembers a value: most
// arguments belong to calls that never do.
class LazyBarMemo {
public:
    bool Find(uint32_t ep, uint32_t b, double* out) const { return memo && memo->Find(ep, b, out); }
    void Store(uint32_t ep, uint32_t b, double v)
    {
        if (!memo) memo = std::make_unique<FormulaBarMemo>();
        memo->Store(ep, b, v);
    }
    void ForgetFrom(uint32_t bar)
    {
        if (memo) memo->ForgetFrom(bar);
    }

private:
    std::unique_ptr<FormulaBarMemo> memo;
};

class CVmIndexFunctionParam : public CVmIndexExpression {
public:
    ~CVmIndexFunctionParam() override;
    CVmIndexFunctionParam* next = nullptr;
    LazyBarMemo memo;  // of the call whose first argument this is
};

class CVmIndexFunction {
public:
    CVmIndexFunction() = default;
    virtual ~CVmIndexFunction();
    CVmIndexFunction(const CVmIndexFunction&) = delete;
    CVmIndexFunction& operator=(const CVmIndexFunction&) = delete;

    void Reset();
    void SetName(const char* text, int32_t length);
    void AppendArg(CVmIndexFunctionParam* arg);
    double Call(IndexCalcContext* context) { return function ? function(context, args) : 0.0; }

    IndexFunctionRoutine function = nullptr;
    char name[32] = {};
    CVmIndexFunctionParam* args = nullptr;
    uint32_t entryFlags = 0;  // the built-in's flags, looked up with the name

private:
    CVmIndexFunctionParam* argsTail = nullptr;
};

class CVmIndexExpressionFunction : public CVmIndexFunction {
public:
    ~CVmIndexExpressionFunction() override;
    CVmIndexExpressionFunction* next = nullptr;
};

// A value of another instrument: "CODE$FIELD".
class CVmIndexRefother {
public:
    CVmIndexRefother() = default;
    ~CVmIndexRefother();
    CVmIndexRefother(const CVmIndexRefother&) = delete;
    CVmIndexRefother& operator=(const CVmIndexRefother&) = delete;

    void Prepare(HWND window, uint8_t seriesKind, uint32_t seriesParam);
    double Value(IndexCalcContext* context);

    uint8_t market = 0;  // 0 SH, 1 SZ, 255 any (replaced by where it was found)
    char code[32] = {};
    STKPTR stock;
    int32_t priceDivisor = 0;
    int32_t agent = -1;
    HWND subscriber = nullptr;
    IndexFunctionRoutine function = nullptr;
    CVmIndexRefother* next = nullptr;
};

class CVmIndexVariable {
public:
    CVmIndexVariable() = default;
    ~CVmIndexVariable();
    CVmIndexVariable(const CVmIndexVariable&) = delete;
    CVmIndexVariable& operator=(const CVmIndexVariable&) = delete;

    void Clear();
    void SetName(const char* text, int32_t length);
    double GetValue(uint32_t i) const;
    void SetValue(uint32_t i, double value);
    // Coloured with theme colour 0 (the chart background): never drawn.
    bool IsInvisible() const { return (flags & VMVAR_THEME_COLOR) && color == 0; }
    bool IsRecordKind() const { return kind >= VMKIND_KSTICK && kind <= VMKIND_POINTFIGURE; }
    static uint32_t ElementSize(uint8_t kind);
    // The colour to draw with: the theme entry's current value for a theme
    // reference, else the stored COLORREF.
    uint32_t EffectiveColor() const;

    // position: the variable's index in its indicator, or -1 when unknown.
    void Compute(IndexCalcContext* base, uint32_t start, uint32_t end, int32_t position = -1);

    char name[16] = {};
    CVmIndexVariable* next = nullptr;
    uint32_t flags = 0;
    uint32_t precision = 4;
    uint8_t kind = 0;
    // A COLORREF, or with VMVAR_THEME_COLOR the index of a theme colour entry
    // (the line follows later theme changes).
    uint32_t color = 0;
    uint32_t thickness = 1;
    CVmIndexExpression* expression = nullptr;
    void* values = nullptr;  // MemAlloc
    uint32_t valueRoom = 0;  // elements the values buffer holds

private:
    void ComputeTowers(const IndexCalcContext* base, uint32_t start, uint32_t end);
};

enum VmDrawKind : int32_t {
    DRAW_TEXT = 1,
    DRAW_ICON = 2,
    DRAW_BMP = 3,
    DRAW_BKBMP = 4,
    DRAW_GBK = 5,
    DRAW_NUMBER = 7,
    DRAW_FILLRGN = 8,
    DRAW_STICKLINE = 9,
    DRAW_KLINE = 10,
    DRAW_PARTLINE = 12,
    DRAW_POLYLINE = 13,
    DRAW_BARLINE = 14,
    DRAW_LINE = 15,
    DRAW_SL = 16,
    DRAW_VERTLINE = 17,
};

class CVmIndexDraw {
public:
    CVmIndexDraw();
    ~CVmIndexDraw();
    CVmIndexDraw(const CVmIndexDraw&) = delete;
    CVmIndexDraw& operator=(const CVmIndexDraw&) = delete;

    bool HasCondition() const { return kind != DRAW_KLINE && kind != DRAW_BARLINE; }
    bool HasBits() const { return HasCondition() && kind != DRAW_BKBMP && kind != DRAW_GBK; }
    // Whether values buffer k (0..3) exists for this kind.
    bool HasValues(int k) const;
    bool GetBit(uint32_t i) const { return bits && (bits[i >> 3] >> (i & 7)) & 1; }
    void ComputeValues(IndexCalcContext* base, uint32_t start, uint32_t end);

    // Draws this call at chart bar d (data bar j; prevJ is the data bar of
    // chart bar d - 1 for FILLRGN and PARTLINE, else -1).
    void Render(const ChartSurface* surface, const PaneGeometry& geometry, uint32_t d, uint32_t j, int32_t prevJ);
    // DRAWBKBMP and DRAWGBK, decided at the last visible bar; other kinds
    // draw nothing here.
    void RenderBackground(HDC__* dc, const int32_t pane[4], CVmIndex* index, const char instrumentBlock[32],
                          uint8_t seriesKind, uint32_t seriesParam, const STKINFO* stockInfo,
                          const IndexPaneWindow& window, int32_t priceDivisor);
    // Resets the pending point of POLYLINE and DRAWLINE.
    void ResetDrawState()
    {
        drawState[0] = INT32_MAX;
        drawState[1] = INT32_MAX;
    }

    CVmIndexDraw* next = nullptr;
    int32_t kind = 0;
    uint32_t flags = 0;
    CVmIndexExpression* cond = nullptr;
    CVmIndexExpression* args[4] = {};
    uint8_t* bits = nullptr;
    double* values[4] = {};
    uint32_t align = 0x00010001;
    int32_t color = -1;
    uint8_t pointStyle = 0;
    uint8_t thickness = 1;
    uint8_t fontSize = 0;
    void* bitmap = nullptr;  // drawing code's bitmap handle; released by it
    void (*releaseBitmap)(void*) = nullptr;
    char text[260] = {};
    int32_t drawState[2];
};

// What every operand, call and built-in of one evaluation pass sees.
struct IndexCalcContext {
    uint8_t seriesKind;
    uint32_t seriesParam;
    char instrumentBlock[32];
    const STKINFO* stockInfo;
    const BARDATA* bars;
    uint32_t barCount;
    uint32_t current;
    int32_t priceDivisor;
    CVmIndex* index;
    int32_t passSerial;
};

// The process-wide pass counter: returns the serial for a new context.
int32_t NextPassSerial();

class CVmIndex {
public:
    CVmIndex();
    ~CVmIndex();
    CVmIndex(const CVmIndex&) = delete;
    CVmIndex& operator=(const CVmIndex&) = delete;

    void Clear();
    void Assign(const CVmIndex& other);
    bool AssignAndCompile(const CVmIndex& other);
    void SetNotes(const char* text);
    // The notes from an edit window's text, stored also when it is empty.
    void SetNotesFromWindow(HWND window);
    void SetError(const char* message, int32_t start, int32_t length);
    void GetError(char* message, int32_t* start, int32_t* length) const;

    bool AddParam(const CVmIndexParam& param);
    CVmIndexParam* GetParam(uint32_t i);
    void SetParam(uint32_t i, const CVmIndexParam& param);
    int32_t FindParam(const char* name) const;
    int32_t FindParam(const char* text, int32_t length) const;

    // The user's own parameter values per chart period ("iparam.dat" in the
    // user folder, slots 0 to 15; others are refused). Loading applies to
    // this indicator and the chain after it; saving slot 0 stores the
    // values for every slot.
    void LoadParamValues(int8_t slot);
    void SaveParamValues(int8_t slot);

    bool AddRefLine(double value, int32_t decimals);
    CVmIndexRefLine* GetRefLine(uint32_t i);
    int32_t ApplySavedRefLine() { return 0; }

    CVmIndexVariable* GetVariable(int32_t i) const;
    int32_t FindVariable(const char* name) const;
    int32_t FindVariable(const char* text, int32_t length) const;
    void AppendVariable(CVmIndexVariable* variable);
    void AppendDraw(CVmIndexDraw* draw);
    int32_t GetVariableCount() const { return variableCount; }

    bool ReferencesStock(const STKPTR& stock, bool withChain) const;
    int32_t AssignLineColors(int32_t first);

    // ---- Chart panes ----
    // Placement 1 with its own scale beside the main chart's.
    bool IsRelativeOverlay() const
    {
        return (flags & VMINDEX_PLACEMENT_MASK) == 1 && (flags & VMINDEX_RELATIVE_OVERLAY);
    }
    // The lowest and highest value the visible outputs, drawings and
    // reference lines reach in the window (with the chain sharing the axis
    // when withChain); false, with 0 and 0, when nothing did.
    bool GetValueRange(const IndexPaneWindow& window, double* min, double* max, bool flipped, bool withChain);
    // Whether the point lies on one of the drawn outputs of this indicator.
    bool HitTest(FormulaPoint point, const IndexPaneWindow& window, double body, double gap, double min, double max,
                 bool flipped);
    // Grid lines across the pane and value labels in the axis column;
    // percentMode 0 values, 1 percentages of the reference value.
    void DrawValueScale(const ChartSurface* surface, const int32_t pane[4], const int32_t axis[4], double min,
                        double max, double reference, int32_t percentMode, bool rightAligned, bool flipped,
                        double priceFactor);
    // Everything the evaluated indicator shows in the pane; marks only for
    // the first indicator of the main pane (null otherwise).
    void Draw(const ChartSurface* surface, const IndexPaneWindow& window, double body, double gap, double min,
              double max, bool flip, double priceFactor, bool chain, int32_t allowAntiAlias,
              const POSITIONMARK* positions, uint32_t positionCapacity, const ORDERMARK* orders,
              uint32_t orderCapacity, double referencePrice, bool referenceLine);
    // DRAWBKBMP and DRAWGBK under everything else of the pane.
    void DrawBackground(HDC__* dc, const char instrumentBlock[32], uint8_t seriesKind, uint32_t seriesParam,
                        const STKINFO* stockInfo, const IndexPaneWindow& window, bool flip, bool chain);
    // The data bar of chart bar i, or -1 when it has none.
    int32_t DataBar(const IndexPaneWindow& window, uint32_t i) const
    {
        // A chart without overlaid instruments has its own bar at each slot:
        // no search nor call for those (thousands a picture).
        if (i < window.timeCount && i < window.barCount && i < computedBars && window.bars &&
            window.bars[i].time == window.times[i])
            return int32_t(i);
        return SearchDataBar(window, i);
    }
    int32_t SearchDataBar(const IndexPaneWindow& window, uint32_t i) const;
    // Whether the window and the evaluated bars overlap at all.
    bool WindowHasData(const IndexPaneWindow& window) const;
    // The price divisor of the instrument evaluated last (1 when unknown).
    int32_t PriceDivisor() const;

    // Compiling (check flag 0: cross-instrument codes must exist).
    bool Compile(const char* text, int32_t checkFlag);
    // The same with an edit window's text: an empty window gives
    // "指标公式不能为空。" at once.
    bool CompileFromWindow(HWND window, int32_t checkFlag);
    // Evaluating over a bar series; see the evaluator for the modes.
    void Calculate(HWND subscriber, const void* instrumentBlock, uint8_t seriesKind, uint32_t seriesParam,
                   const STKINFO* stockInfo, const BARDATA* bars, uint32_t barCount, bool withChain, bool incremental);

    char name[16];
    char password[32];
    char title[512];
    char* formula = nullptr;  // MemAlloc
    char* notes = nullptr;    // MemAlloc
    uint32_t flags = 0;
    CVmIndexParam params[VMINDEX_MAX_PARAMS];
    uint32_t paramCount = 0;
    CVmIndexRefLine refLines[VMINDEX_MAX_REFLINES];
    uint32_t refLineCount = 0;
    CVmIndexVariable* variables = nullptr;
    CVmIndexVariable* currentVariable = nullptr;
    CVmIndexDraw* draws = nullptr;
    char errorText[64];
    int32_t errorStart = 0;
    int32_t errorLength = 0;
    const STKINFO* lastStockInfo = nullptr;
    uint32_t computedBars = 0;
    // The time of the first bar of the series evaluated last: a series that
    // no longer begins with it is not the same series grown.
    uint32_t computedFirstTime = 0;
    uint8_t selected = 0;
    int32_t titleRect[4] = {};
    CVmIndex* next = nullptr;
    // Advanced by every full evaluation: values remembered by call sites
    // stay valid only within one run of full and incremental passes.
    uint32_t epoch = 1;

private:
    friend class FormulaCompiler;
    void DeleteCompiled();
    bool SizeBuffers(uint32_t barCount, uint32_t start, bool incremental);

    int32_t variableCount = 0;
    CVmIndexVariable** variableTable = nullptr;  // index -> variable, for evaluation
    int32_t variableTableRoom = 0;
    CVmIndexVariable* variablesTail = nullptr;
    CVmIndexDraw* drawsTail = nullptr;
    // Case-folded name -> index of the first variable of that name.
    std::unordered_map<std::string, int32_t> variableNames;
};

// Stores a copy of text in *buffer by the text-buffer rule: the larger of the
// text length plus one and 4096 bytes, an existing buffer reused when large
// enough. False (text absent) when the heap refuses.
bool StoreFormulaText(char** buffer, const char* text, size_t length);

// Theme colour value by index (0..63 reachable from formulas).
uint32_t ThemeColorValue(uint32_t index);

// Pane geometry shared by the drawing code of the charts (HeaderBandHeight
// is in chart_paint.h).
int32_t OffsetToChartY(bool fromTop, const int32_t rect[4], int32_t offset);
// Fill or frame a rectangle whose corners may come in either order: left
// and right are swapped when reversed; a reversed top and bottom use the
// rows from bottom + 1 to top + 1.
struct HDC__;
struct HBRUSH__;
void FillRectNormalized(HDC__* dc, const int32_t rect[4], HBRUSH__* brush);
void FrameRectNormalized(HDC__* dc, const int32_t rect[4], HBRUSH__* brush);
// The rectangle those two use.
void NormalizeChartRect(const int32_t in[4], int32_t out[4]);
