#include "FormulaU.h"

#include <muParser.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace formula {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- our functions ----

// Where x falls in its period, 0 <= p <= 1 (1 only when rounding lands there,
// just below a whole period, where every shape ends as it starts again).
double Phase(double x)
{
    const double q = x / (2 * std::numbers::pi);
    return q - std::floor(q);
}

double Saw(double x)
{
    const double p = Phase(x);
    return p < 0.5 ? 2 * p : 2 * p - 2;
}

// square(x) and square(x, duty): muParser names one callback per name, so
// both go through one that takes any count; more than two are refused when
// the expression is read (SquareArity below).
double Square(const double* args, int count)
{
    const double p = Phase(args[0]), duty = count >= 2 ? args[1] : 0.5;
    if (count > 2 || std::isnan(p) || std::isnan(duty)) return kNaN;
    return p < duty ? 1 : -1;
}

double Tri(double x)
{
    const double p = Phase(x);
    return p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
}

double Round(double v) { return std::round(v); }  // halves away from zero
double Floor(double v) { return std::floor(v); }
double Ceil(double v) { return std::ceil(v); }

double Mod(double a, double b)
{
    if (b == 0) return kNaN;
    const double r = std::fmod(a, b);  // exact, with the sign of a
    return r != 0 && (r < 0) != (b < 0) ? r + b : r;
}

// ---- reading the expression ----

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The 1-based column of byte `pos`: characters are counted, not bytes.
int ColumnOf(const std::string& e, std::size_t pos)
{
    int column = 1;
    for (std::size_t k = 0; k < pos && k < e.size(); ++k)
        if ((static_cast<unsigned char>(e[k]) & 0xC0) != 0x80) ++column;
    return column;
}

TError At(const std::string& e, std::size_t pos, std::string reason) { return {ColumnOf(e, pos), std::move(reason)}; }

// The character at e[pos] when it is well-formed UTF-8 (its code point and
// length), else nothing.
std::optional<std::pair<char32_t, int>> Utf8At(const std::string& e, std::size_t pos)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(e[k]); };
    const unsigned lead = b(pos);
    const int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || pos + static_cast<std::size_t>(length) > e.size()) return std::nullopt;
    char32_t c = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((b(pos + static_cast<std::size_t>(k)) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b(pos + static_cast<std::size_t>(k)) & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return std::pair {c, length};
}

std::string Hex(char32_t c)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) s += digits[(c >> shift) & 0xF];
    return "U+" + s;
}

// muParser reads ASCII only: anything else is named here, where it is, in
// the words a user of a Japanese input method needs.
std::optional<TError> CheckCharacters(const std::string& e)
{
    int characters = 0;
    for (std::size_t pos = 0; pos < e.size(); ++pos)
        if ((static_cast<unsigned char>(e[pos]) & 0xC0) != 0x80 && ++characters > kMaxLength)
            return At(e, pos, "式が長すぎます（" + std::to_string(kMaxLength) + " 文字まで）");
    for (std::size_t pos = 0; pos < e.size(); ++pos) {
        const unsigned char c = static_cast<unsigned char>(e[pos]);
        if (c == '\t' || (c >= 0x20 && c < 0x7F)) continue;
        if (c < 0x80) return At(e, pos, "式に制御文字は使えません");
        const auto u = Utf8At(e, pos);
        if (!u) return At(e, pos, "式に読めない文字があります（UTF-8 ではありません）");
        const char32_t cp = u->first;
        const std::string shown = e.substr(pos, static_cast<std::size_t>(u->second));
        if (cp == 0x3000) return At(e, pos, "全角の空白は使えません。半角で書いてください");
        if (cp >= 0xFF01 && cp <= 0xFF5E) return At(e, pos, "全角の「" + shown + "」は使えません。半角で書いてください");
        // Shown as itself where that is a visible letter or sign; else by its number.
        const bool visible = (cp >= 0xA1 && cp < 0x2000) || (cp >= 0x2100 && cp < 0xD800) || (cp >= 0xF900 && cp < 0xFFF0);
        return At(e, pos, (visible ? "「" + shown + "」" : Hex(cp) + " ") + "は式に使えない文字です");
    }
    return std::nullopt;
}

// muParser would let "x = 1" change our variables while it evaluates; its
// "=" cannot be turned off alone, so a lone "=" (not part of ==, <=, >=, !=)
// is refused before it reads anything.
std::optional<TError> CheckAssignment(const std::string& e)
{
    for (std::size_t pos = 0; pos < e.size(); ++pos) {
        if (e[pos] != '=') continue;
        const bool second = pos > 0 && (e[pos - 1] == '=' || e[pos - 1] == '<' || e[pos - 1] == '>' || e[pos - 1] == '!');
        const bool first = pos + 1 < e.size() && e[pos + 1] == '=';
        if (!first && !second) return At(e, pos, "代入の「=」は使えません（等しいかどうかは「==」）");
    }
    return std::nullopt;
}

// The first comma outside every parenthesis of an expression whose
// parentheses match: muParser takes "1, 2" as two results.
std::size_t TopLevelComma(const std::string& e)
{
    int depth = 0;
    for (std::size_t pos = 0; pos < e.size(); ++pos) {
        if (e[pos] == '(') ++depth;
        if (e[pos] == ')') --depth;
        if (e[pos] == ',' && depth == 0) return pos;
    }
    return e.size();
}

// square() with more than two arguments, in an expression that parsed: at
// the parenthesis that closes it, where muParser puts its own "too many".
std::optional<TError> SquareArity(const std::string& e)
{
    for (std::size_t pos = 0; pos < e.size();) {
        std::size_t end = pos;
        while (end < e.size() && (IsNameChar(e[end]) || e[end] == '.')) ++end;
        if (end == pos) {
            ++pos;
            continue;
        }
        const bool square = e.compare(pos, end - pos, "square") == 0;
        pos = end;
        if (!square) continue;
        std::size_t k = end;
        while (k < e.size() && (e[k] == ' ' || e[k] == '\t')) ++k;
        if (k == e.size() || e[k] != '(') continue;
        int depth = 0, commas = 0;
        for (; k < e.size(); ++k) {
            if (e[k] == '(') ++depth;
            if (e[k] == ',' && depth == 1) ++commas;
            if (e[k] == ')' && --depth == 0) break;
        }
        if (commas >= 2) return At(e, k, "関数「square」の引数は 1 つか 2 つです");
    }
    return std::nullopt;
}

// The first comma directly inside the group whose ")" is at `close`; `close`
// itself when there is none.
std::size_t CommaInGroupClosedAt(const std::string& e, std::size_t close)
{
    int depth = 0;
    std::size_t open = close;
    for (std::size_t k = close + 1; k-- > 0;) {
        if (e[k] == ')') ++depth;
        if (e[k] == '(' && --depth == 0) {
            open = k;
            break;
        }
    }
    depth = 0;
    for (std::size_t k = open; k < close; ++k) {
        if (e[k] == '(') ++depth;
        if (e[k] == ')') --depth;
        if (e[k] == ',' && depth == 1) return k;
    }
    return close;
}

// The first ":" that no "?" before it at its own depth of brackets opened:
// where muParser may report a misplaced colon only at the end.
std::size_t StrayColon(const std::string& e)
{
    std::vector<int> open {0};  // "?" still waiting for their ":", per depth
    for (std::size_t k = 0; k < e.size(); ++k) {
        if (e[k] == '(') open.push_back(0);
        if (e[k] == ')' && open.size() > 1) open.pop_back();
        if (e[k] == '?') ++open.back();
        if (e[k] == ':') {
            if (open.back() == 0) return k;
            --open.back();
        }
    }
    return std::string::npos;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// muParser's error in our words: its code decides the reason, its position
// the place (moved back to the start of the token where muParser reports the
// place just after it).
TError Translate(const std::string& e, const mu::ParserError& error, const mu::funmap_type& functions)
{
    std::string token = Trimmed(error.GetToken());
    const int reported = error.GetPos();
    std::size_t pos = reported < 0 || static_cast<std::size_t>(reported) > e.size() ? e.size() : static_cast<std::size_t>(reported);
    if (!token.empty() && e.compare(pos, token.size(), token) != 0 && pos >= token.size() &&
        e.compare(pos - token.size(), token.size(), token) == 0)
        pos -= token.size();
    if (token.empty() && pos < e.size()) token = e.substr(pos, 1);
    const auto quoted = [](const std::string& s) { return "「" + s + "」"; };
    switch (error.GetCode()) {
    case mu::ecUNEXPECTED_OPERATOR: return At(e, pos, "ここに演算子" + quoted(token) + "は置けません");
    case mu::ecUNASSIGNABLE_TOKEN: {
        // muParser's token here runs to the end of the expression: ours is the word at the place.
        std::size_t end = pos;
        while (end < e.size() && (IsNameChar(e[end]) || e[end] == '.')) ++end;
        if (end == pos) return At(e, pos, pos < e.size() ? quoted(e.substr(pos, 1)) + "は式に使えません" : "式を読めません");
        const std::string word = e.substr(pos, end - pos);
        if ((word[0] >= '0' && word[0] <= '9') || word[0] == '.') return At(e, pos, "数" + quoted(word) + "を読めません");
        if (functions.count(word)) return At(e, pos, "関数" + quoted(word) + "の後には「(」が要ります");
        return At(e, pos, quoted(word) + "という変数や関数はありません");
    }
    case mu::ecUNEXPECTED_EOF: return At(e, pos, "式が途中で終わっています");
    case mu::ecUNEXPECTED_ARG_SEP:
        if (const std::size_t colon = StrayColon(e); colon < pos) return At(e, colon, "ここに「:」は置けません");
        if (pos > 0 && e[pos - 1] == ',' && (pos == e.size() || e[pos] != ',')) --pos;
        return At(e, pos, "ここにコンマは置けません");
    case mu::ecUNEXPECTED_ARG:
        // Reported after the parenthesis that closes "(1, 2)": the comma inside is the fault.
        if (pos > 0 && e[pos - 1] == ')') pos = CommaInGroupClosedAt(e, pos - 1);
        return At(e, pos, "コンマで区切れるのは関数の引数だけです");
    case mu::ecUNEXPECTED_VAL: return At(e, pos, "ここに数" + quoted(token) + "は置けません");
    case mu::ecUNEXPECTED_VAR: return At(e, pos, "ここに変数" + quoted(token) + "は置けません");
    case mu::ecUNEXPECTED_PARENS: return At(e, pos, "ここに括弧" + quoted(token) + "は置けません");
    case mu::ecUNEXPECTED_FUN: return At(e, pos, "ここに関数" + quoted(token) + "は置けません");
    case mu::ecUNEXPECTED_STR:
    case mu::ecSTRING_EXPECTED:
    case mu::ecVAL_EXPECTED:
    case mu::ecUNTERMINATED_STRING:
    case mu::ecOPRT_TYPE_CONFLICT:
    case mu::ecSTR_RESULT: return At(e, pos, "文字列は使えません");
    case mu::ecMISSING_PARENS: return At(e, pos, "閉じ括弧「)」が足りません");
    case mu::ecTOO_MANY_PARAMS: return At(e, pos, "関数" + quoted(token) + "の引数が多すぎます");
    case mu::ecTOO_FEW_PARAMS: return At(e, pos, "関数" + quoted(token) + "の引数が足りません");
    case mu::ecEMPTY_EXPRESSION: return At(e, pos, "式がありません");
    case mu::ecUNEXPECTED_CONDITIONAL:
        if (token == ":" || (pos < e.size() && e[pos] == ':')) {
            const std::size_t colon = StrayColon(e);
            return At(e, colon == std::string::npos ? pos : colon, "ここに「:」は置けません");
        }
        return At(e, pos, "ここに「?」は置けません");
    case mu::ecMISSING_ELSE_CLAUSE: return At(e, pos, "「?」の後の「:」がありません");
    case mu::ecMISPLACED_COLON:
        if (const std::size_t colon = StrayColon(e); colon != std::string::npos) pos = colon;
        else if (pos > 0 && e[pos - 1] == ':') --pos;
        return At(e, pos, "ここに「:」は置けません");
    case mu::ecIDENTIFIER_TOO_LONG: return At(e, pos, "名前が長すぎます");
    case mu::ecEXPRESSION_TOO_LONG: return At(e, pos, "式が長すぎます（" + std::to_string(kMaxLength) + " 文字まで）");
    case mu::ecINVALID_CHARACTERS_FOUND: return At(e, pos, "式に使えない文字があります");
    default: return At(e, pos, "式を読めません");
    }
}

}  // namespace

std::string TError::Text() const { return std::to_string(column) + " 文字目: " + reason; }

struct TFormula::TImpl {
    mu::Parser parser;
    // The variables muParser reads: the same objects for every evaluation.
    double x = 0, i = 0, w = 0, t = 0;
    bool ready = false;

    TImpl()
    {
        // pi and e are ours; muParser's own _pi and _e go, so that the
        // language is the one the README lists.
        // muParser's optimizer turns a / 3 into a * (1/3), which is not the
        // double the expression names (66 / 3 would give 21.999...): off.
        parser.EnableOptimizer(false);
        parser.ClearConst();
        parser.DefineConst("pi", std::numbers::pi);
        parser.DefineConst("e", std::numbers::e);
        parser.DefineVar("x", &x);
        parser.DefineVar("i", &i);
        parser.DefineVar("w", &w);
        parser.DefineVar("t", &t);
        // Defined after muParser's own: a later muParser with a round() of
        // its own (say, to even) would be replaced by ours, not the reverse.
        parser.DefineFun("saw", Saw);
        parser.DefineFun("square", Square);
        parser.DefineFun("tri", Tri);
        parser.DefineFun("round", Round);
        parser.DefineFun("floor", Floor);
        parser.DefineFun("ceil", Ceil);
        parser.DefineFun("mod", Mod);
    }
};

TFormula::TFormula() : FImpl(std::make_unique<TImpl>()) {}
TFormula::~TFormula() = default;
TFormula::TFormula(TFormula&&) noexcept = default;
TFormula& TFormula::operator=(TFormula&&) noexcept = default;

bool TFormula::Ready() const { return FImpl && FImpl->ready; }

std::optional<TError> TFormula::SetExpression(const std::string& e)
{
    if (!FImpl) FImpl = std::make_unique<TImpl>();
    TImpl& m = *FImpl;
    m.ready = false;
    if (auto error = CheckCharacters(e)) return error;
    if (auto error = CheckAssignment(e)) return error;
    try {
        m.parser.SetExpr(e);
        m.x = m.i = m.w = m.t = 0;
        m.parser.Eval();  // muParser reads the expression on its first evaluation
    } catch (const mu::ParserError& error) {
        return Translate(e, error, m.parser.GetFunDef());
    }
    if (m.parser.GetNumResults() != 1) return At(e, TopLevelComma(e), "コンマで区切れるのは関数の引数だけです");
    if (auto error = SquareArity(e)) return error;
    m.ready = true;
    return std::nullopt;
}

TEvaluation TFormula::Evaluate(const std::int16_t* wave, double t, std::int16_t* out)
{
    if (!Ready()) throw std::logic_error("formula::TFormula::Evaluate without an expression");
    TImpl& m = *FImpl;
    TEvaluation result;
    m.t = t;
    for (int n = 0; n < kSamples; ++n) {
        m.i = n;
        m.x = 2 * std::numbers::pi * n / 256;
        m.w = wave ? wave[n] / 128.0 : 0;
        const double y = m.parser.Eval();
        if (std::isnan(y)) {
            if (result.firstNaN < 0) result.firstNaN = n;
            out[n] = 0;
            continue;
        }
        const double v = std::round(128 * y);  // 128·y is exact (or infinite)
        out[n] = static_cast<std::int16_t>(v >= 127 ? 127 : v <= -128 ? -128 : v);
    }
    return result;
}

double FrameT(int k, int count) { return count <= 1 ? 0 : static_cast<double>(k) / (count - 1); }

std::string NotANumberText(int i, int frame)
{
    const std::string where = frame >= 0 ? "フレーム " + std::to_string(frame) + " の i = " : " i = ";
    return "値が数にならなかった標本を 0 にしました（最初は" + where + std::to_string(i) + "）";
}

}  // namespace formula
