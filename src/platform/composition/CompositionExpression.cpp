/*
 * Compiles expression text into a tree of nodes and evaluates that tree against an array of
 * doubles. A recursive descent parser has one method per precedence level, from the ternary down
 * to primaries, and replaces each name by its slot number, so evaluation does no name lookups. The
 * array passed to evaluate must therefore follow the slot numbering of the symbol table used for
 * parsing. Arithmetic that has no finite answer yields 0 instead of an error, while syntax errors,
 * unknown names and wrong argument counts are reported at parse time.
 */
#include "platform/composition/CompositionExpression.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv {

// Adding a known name again returns its existing slot. Slots are handed out densely from 0 and are
// never removed, so a slot number stays valid as the table grows.
int CompositionSymbols::add(const QString &name)
{
    auto it = slots_.constFind(name);
    if (it != slots_.constEnd())
        return it.value();
    const int slot = int(names_.size());
    names_.push_back(name);
    slots_.insert(name, slot);
    return slot;
}

int CompositionSymbols::find(const QString &name) const
{
    return slots_.value(name, -1);
}

namespace {

enum class Op {
    Number, Variable, Neg, Not, Add, Sub, Mul, Div, Mod, Pow,
    Lt, Le, Gt, Ge, Eq, Ne, And, Or, Cond, Call
};

enum class Fn {
    Min, Max, Clamp, Abs, Floor, Ceil, Round, Sqrt, Sin, Cos, Tan, Atan2, PowF, Mix, Step,
    Smoothstep, Linstep, Fract, Sign, ModF, Exp, Log
};

// The parser enforces the argument limits, which is what lets eval index a call's arguments
// without checking how many there are.
struct FnInfo {
    const char *name;
    Fn fn;
    int minArgs;
    int maxArgs;
};

const FnInfo kFunctions[] = {
    {"min", Fn::Min, 1, 16}, {"max", Fn::Max, 1, 16}, {"clamp", Fn::Clamp, 3, 3},
    {"abs", Fn::Abs, 1, 1}, {"floor", Fn::Floor, 1, 1}, {"ceil", Fn::Ceil, 1, 1},
    {"round", Fn::Round, 1, 1}, {"sqrt", Fn::Sqrt, 1, 1}, {"sin", Fn::Sin, 1, 1},
    {"cos", Fn::Cos, 1, 1}, {"tan", Fn::Tan, 1, 1}, {"atan2", Fn::Atan2, 2, 2},
    {"pow", Fn::PowF, 2, 2}, {"mix", Fn::Mix, 3, 3}, {"step", Fn::Step, 2, 2},
    {"smoothstep", Fn::Smoothstep, 3, 3}, {"linstep", Fn::Linstep, 3, 3},
    {"fract", Fn::Fract, 1, 1}, {"sign", Fn::Sign, 1, 1}, {"mod", Fn::ModF, 2, 2},
    {"exp", Fn::Exp, 1, 1}, {"log", Fn::Log, 1, 1},
};

// Replaces infinities and NaN by 0.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// The result takes the sign of b, unlike std::fmod: floorMod(-1, 3) = -1 - 3 * floor(-1/3) = -1 +
// 3 = 2. This keeps repeating patterns continuous across zero.
double floorMod(double a, double b)
{
    if (b == 0.0)
        return 0.0;
    return a - b * std::floor(a / b);
}

double linstep(double a, double b, double x)
{
    // Equal edges would divide by zero, so the ramp turns into a jump at a. Reversed edges need no
    // special case: linstep(1, 0, 0.25) = -0.75 / -1 = 0.75.
    if (b == a)
        return x < a ? 0.0 : 1.0;
    return std::clamp((x - a) / (b - a), 0.0, 1.0);
}

} // namespace

// A node owns its arguments, so deleting a root frees the whole tree. The slot matters only for
// Op::Variable and fn only for Op::Call.
struct CompositionExpression::Node {
    Op op = Op::Number;
    Fn fn = Fn::Min;
    double number = 0;
    int slot = -1;
    std::vector<Node *> args;
    ~Node() { for (Node *n : args) delete n; }
};

namespace {

using Node = CompositionExpression::Node;

// Ownership rule for the parsing methods: a returned node belongs to the caller, and null means
// that error_ is set and nothing is left to free. The parser keeps references to its inputs, which
// must outlive it, and an instance is good for one parse.
class Parser {
public:
    Parser(const QString &text, const CompositionSymbols &symbols, const std::vector<bool> &visible)
        : s_(text), symbols_(symbols), visible_(visible) {}

    Node *parseAll(QString *error)
    {
        Node *n = ternary();
        skip();
        // Leftover text is an error even after a valid expression: "1 2" parses the 1 and then
        // reports the 2.
        if (!error_.isEmpty() || pos_ < s_.size()) {
            delete n;
            if (error_.isEmpty())
                error_ = QStringLiteral("unexpected \"%1\"").arg(s_.mid(pos_, 8));
            *error = error_;
            return nullptr;
        }
        return n;
    }

private:
    void skip() { while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_; }
    // Skips spaces even when the token does not match. It tests only a prefix, so callers must try
    // longer operators before shorter ones.
    bool eat(const char *tok)
    {
        skip();
        const QString t = QString::fromLatin1(tok);
        if (s_.mid(pos_, t.size()) == t) {
            pos_ += t.size();
            return true;
        }
        return false;
    }
    bool peekIs(const char *tok)
    {
        skip();
        return s_.mid(pos_, int(strlen(tok))) == QLatin1String(tok);
    }
    Node *fail(const QString &msg)
    {
        // The first message wins, because it is closest to the cause; callers that fail while
        // unwinding do not overwrite it.
        if (error_.isEmpty())
            error_ = msg;
        return nullptr;
    }
    static Node *make(Op op, std::initializer_list<Node *> args)
    {
        auto *n = new Node;
        n->op = op;
        n->args.assign(args.begin(), args.end());
        return n;
    }
    // Checks operands before they go into a new node. On failure it deletes all of them, null
    // entries included, so the caller must not touch them again.
    bool okAll(std::initializer_list<Node *> args)
    {
        bool ok = error_.isEmpty();
        for (Node *a : args) ok = ok && a;
        if (!ok) for (Node *a : args) delete a;
        return ok;
    }

    Node *ternary()
    {
        // Bounded nesting: a crafted file must not run the parser out of stack.
        if (++depth_ > kMaxNesting) {
            --depth_;
            return fail(QStringLiteral("expression nested too deeply"));
        }
        Node *n = ternaryBody();
        --depth_;
        return n;
    }
    Node *ternaryBody()
    {
        Node *c = logicalOr();
        if (!c) return nullptr;
        if (eat("?")) {
            Node *a = ternary();
            if (!eat(":")) { delete a; delete c; return fail(QStringLiteral("expected \":\"")); }
            // Parsing the last branch as a full ternary makes chains group to the right: a ? b : c
            // ? d : e reads as a ? b : (c ? d : e).
            Node *b = ternary();
            if (!okAll({c, a, b})) return nullptr;
            return make(Op::Cond, {c, a, b});
        }
        return c;
    }
    Node *logicalOr()
    {
        Node *l = logicalAnd();
        while (l && eat("||")) {
            Node *r = logicalAnd();
            if (!okAll({l, r})) return nullptr;
            l = make(Op::Or, {l, r});
        }
        return l;
    }
    Node *logicalAnd()
    {
        Node *l = comparison();
        while (l && eat("&&")) {
            Node *r = comparison();
            if (!okAll({l, r})) return nullptr;
            l = make(Op::And, {l, r});
        }
        return l;
    }
    Node *comparison()
    {
        Node *l = additive();
        if (!l) return nullptr;
        // "<=" and ">=" stand before "<" and ">", otherwise "<" would match and strand the "=".
        // One comparison at most is taken here, so "1 < 2 < 3" ends as an unexpected "< 3";
        // parentheses are needed to compare a result.
        static const struct { const char *tok; Op op; } ops[] = {
            {"<=", Op::Le}, {">=", Op::Ge}, {"==", Op::Eq}, {"!=", Op::Ne}, {"<", Op::Lt}, {">", Op::Gt}};
        for (const auto &o : ops) {
            if (eat(o.tok)) {
                Node *r = additive();
                if (!okAll({l, r})) return nullptr;
                return make(o.op, {l, r});
            }
        }
        return l;
    }
    Node *additive()
    {
        Node *l = multiplicative();
        while (l) {
            Op op;
            if (eat("+")) op = Op::Add;
            else if (eat("-")) op = Op::Sub;
            else break;
            Node *r = multiplicative();
            if (!okAll({l, r})) return nullptr;
            // Making the tree so far the left operand gives left grouping: 8 - 3 - 2 is (8 - 3) -
            // 2 = 3.
            l = make(op, {l, r});
        }
        return l;
    }
    Node *multiplicative()
    {
        Node *l = unary();
        while (l) {
            Op op;
            if (eat("*")) op = Op::Mul;
            else if (eat("/")) op = Op::Div;
            else if (eat("%")) op = Op::Mod;
            else break;
            Node *r = unary();
            if (!okAll({l, r})) return nullptr;
            l = make(op, {l, r});
        }
        return l;
    }
    Node *unary()
    {
        // Sign chains such as "---x" recurse without passing through ternary, so they have their
        // own counter. Both counters share one limit, and a parenthesis adds to each: inside the
        // hundredth nested "(" the sum is 101 + 100, which is over 200.
        if (depth_ + unaryDepth_ > kMaxNesting)
            return fail(QStringLiteral("expression nested too deeply"));
        ++unaryDepth_;
        Node *n = unaryBody();
        --unaryDepth_;
        return n;
    }
    Node *unaryBody()
    {
        if (eat("-")) {
            Node *a = unary();
            return a ? make(Op::Neg, {a}) : nullptr;
        }
        if (eat("+"))
            return unary();
        if (!peekIs("!=") && eat("!")) {
            Node *a = unary();
            return a ? make(Op::Not, {a}) : nullptr;
        }
        return power();
    }
    Node *power()
    {
        Node *b = primary();
        if (b && eat("^")) {
            // The exponent goes back to unary, which permits 2^-1 and groups to the right: 2^3^2
            // is 2^9 = 512. A leading minus is applied after the power, so -2^2 is -4.
            Node *e = unary();
            if (!okAll({b, e})) return nullptr;
            return make(Op::Pow, {b, e});
        }
        return b;
    }
    Node *primary()
    {
        skip();
        if (pos_ >= s_.size())
            return fail(QStringLiteral("unexpected end of expression"));
        const QChar c = s_[pos_];
        if (c == QLatin1Char('(')) {
            ++pos_;
            Node *n = ternary();
            if (!n) return nullptr;
            if (!eat(")")) { delete n; return fail(QStringLiteral("expected \")\"")); }
            return n;
        }
        if (c.isDigit() || c == QLatin1Char('.')) {
            int end = pos_;
            while (end < s_.size() && (s_[end].isDigit() || s_[end] == QLatin1Char('.'))) ++end;
            if (end < s_.size() && (s_[end] == QLatin1Char('e') || s_[end] == QLatin1Char('E'))) {
                int e = end + 1;
                if (e < s_.size() && (s_[e] == QLatin1Char('+') || s_[e] == QLatin1Char('-'))) ++e;
                // An "e" belongs to the number only if digits follow, with or without a sign. In
                // "2em" the number is 2 and "em" is left for the caller.
                if (e < s_.size() && s_[e].isDigit()) {
                    end = e;
                    while (end < s_.size() && s_[end].isDigit()) ++end;
                }
            }
            bool ok = false;
            const double v = s_.mid(pos_, end - pos_).toDouble(&ok);
            if (!ok) return fail(QStringLiteral("bad number \"%1\"").arg(s_.mid(pos_, end - pos_)));
            pos_ = end;
            auto *n = new Node;
            n->number = v;
            return n;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            int end = pos_;
            // Dots are part of a name, so "Photo.count" is looked up as a single symbol.
            while (end < s_.size() && (s_[end].isLetterOrNumber() || s_[end] == QLatin1Char('_')
                                        || s_[end] == QLatin1Char('.')))
                ++end;
            const QString name = s_.mid(pos_, end - pos_);
            pos_ = end;
            if (eat("("))
                return call(name);
            // The built-in constants are tested before the symbol table, so a symbol called "pi",
            // "true" or "false" cannot be read by an expression.
            if (name == QLatin1String("pi")) {
                auto *n = new Node;
                n->number = M_PI;
                return n;
            }
            if (name == QLatin1String("true") || name == QLatin1String("false")) {
                auto *n = new Node;
                n->number = name == QLatin1String("true") ? 1 : 0;
                return n;
            }
            const int slot = symbols_.find(name);
            // A slot past the end of visible_ counts as hidden. Hidden names give the same message
            // as names that do not exist.
            if (slot < 0 || size_t(slot) >= visible_.size() || !visible_[size_t(slot)])
                return fail(QStringLiteral("unknown name \"%1\"").arg(name));
            auto *n = new Node;
            n->op = Op::Variable;
            n->slot = slot;
            return n;
        }
        return fail(QStringLiteral("unexpected \"%1\"").arg(c));
    }
    // Called with the opening parenthesis already consumed. Arguments are attached to n as they
    // are parsed, so deleting n on an error also frees the earlier ones.
    Node *call(const QString &name)
    {
        const FnInfo *info = nullptr;
        for (const FnInfo &f : kFunctions)
            if (name == QLatin1String(f.name)) info = &f;
        if (!info)
            return fail(QStringLiteral("unknown function \"%1\"").arg(name));
        auto *n = new Node;
        n->op = Op::Call;
        n->fn = info->fn;
        if (!eat(")")) {
            do {
                Node *a = ternary();
                if (!a) { delete n; return nullptr; }
                n->args.push_back(a);
            } while (eat(","));
            if (!eat(")")) { delete n; return fail(QStringLiteral("expected \")\" after arguments of %1").arg(name)); }
        }
        const int argc = int(n->args.size());
        if (argc < info->minArgs || argc > info->maxArgs) {
            delete n;
            return fail(QStringLiteral("wrong number of arguments to %1").arg(name));
        }
        return n;
    }

    const QString &s_;
    const CompositionSymbols &symbols_;
    const std::vector<bool> &visible_;
    static constexpr int kMaxNesting = 200;
    int pos_ = 0;
    int depth_ = 0;
    int unaryDepth_ = 0;
    QString error_;
};

// Walks the tree recursively. env must have an entry for every slot the tree reads. Intermediate
// results may still be infinite or NaN, for example after an overflowing product; evaluate filters
// the final value.
double eval(const Node *n, const double *env)
{
    // Operands are evaluated on demand, so And, Or and Cond skip the ones they do not need. Each
    // use of a(i) walks that subtree again, hence the local copies where a value is used twice.
    auto a = [&](size_t i) { return eval(n->args[i], env); };
    switch (n->op) {
    case Op::Number: return n->number;
    case Op::Variable: return env[n->slot];
    case Op::Neg: return -a(0);
    case Op::Not: return a(0) == 0.0 ? 1.0 : 0.0;
    case Op::Add: return a(0) + a(1);
    case Op::Sub: return a(0) - a(1);
    case Op::Mul: return a(0) * a(1);
    case Op::Div: { const double d = a(1); return d == 0.0 ? 0.0 : a(0) / d; }
    case Op::Mod: return floorMod(a(0), a(1));
    case Op::Pow: return finite(std::pow(a(0), a(1)));
    case Op::Lt: return a(0) < a(1);
    case Op::Le: return a(0) <= a(1);
    case Op::Gt: return a(0) > a(1);
    case Op::Ge: return a(0) >= a(1);
    case Op::Eq: return a(0) == a(1);
    case Op::Ne: return a(0) != a(1);
    case Op::And: return (a(0) != 0.0 && a(1) != 0.0) ? 1.0 : 0.0;
    case Op::Or: return (a(0) != 0.0 || a(1) != 0.0) ? 1.0 : 0.0;
    case Op::Cond: return a(0) != 0.0 ? a(1) : a(2);
    case Op::Call: break;
    }
    // Only Op::Call gets here; every other operation has returned above.
    switch (n->fn) {
    case Fn::Min: { double v = a(0); for (size_t i = 1; i < n->args.size(); ++i) v = std::min(v, a(i)); return v; }
    case Fn::Max: { double v = a(0); for (size_t i = 1; i < n->args.size(); ++i) v = std::max(v, a(i)); return v; }
    // Not std::clamp, which is undefined for lo > hi. Here the lower bound wins: clamp(5, 8, 3) =
    // max(8, min(3, 5)) = 8.
    case Fn::Clamp: { const double lo = a(1), hi = a(2); return std::max(lo, std::min(hi, a(0))); }
    case Fn::Abs: return std::fabs(a(0));
    case Fn::Floor: return std::floor(a(0));
    case Fn::Ceil: return std::ceil(a(0));
    case Fn::Round: return std::round(a(0));
    case Fn::Sqrt: { const double v = a(0); return v > 0 ? std::sqrt(v) : 0.0; }
    case Fn::Sin: return std::sin(a(0));
    case Fn::Cos: return std::cos(a(0));
    case Fn::Tan: return finite(std::tan(a(0)));
    case Fn::Atan2: return std::atan2(a(0), a(1));
    case Fn::PowF: return finite(std::pow(a(0), a(1)));
    // The weight is not limited, so mix(0, 10, 1.5) extrapolates to 15.
    case Fn::Mix: { const double t = a(2); return a(0) + (a(1) - a(0)) * t; }
    case Fn::Step: return a(1) < a(0) ? 0.0 : 1.0;
    case Fn::Smoothstep: { const double t = linstep(a(0), a(1), a(2)); return t * t * (3 - 2 * t); }
    case Fn::Linstep: return linstep(a(0), a(1), a(2));
    // Uses floor, so negative input also lands in 0..1: fract(-0.25) = -0.25 + 1 = 0.75.
    case Fn::Fract: { const double v = a(0); return v - std::floor(v); }
    case Fn::Sign: { const double v = a(0); return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }
    case Fn::ModF: return floorMod(a(0), a(1));
    case Fn::Exp: return finite(std::exp(a(0)));
    case Fn::Log: { const double v = a(0); return v > 0 ? std::log(v) : 0.0; }
    }
    return 0.0;
}

// Looks at structure, not at values: "0 * x" is not constant, although its result does not depend
// on x.
bool constant(const Node *n)
{
    if (n->op == Op::Variable)
        return false;
    for (const Node *c : n->args)
        if (!constant(c)) return false;
    return true;
}

} // namespace

std::shared_ptr<const CompositionExpression> CompositionExpression::parse(
    const QString &text, const CompositionSymbols &symbols, const std::vector<bool> &visible, QString *error)
{
    Parser p(text, symbols, visible);
    QString err;
    Node *root = p.parseAll(&err);
    if (!root) {
        if (error) *error = err;
        return nullptr;
    }
    // The constructor is private, so std::make_shared cannot reach it. From here on the expression
    // owns the tree.
    std::shared_ptr<CompositionExpression> e(new CompositionExpression);
    e->text_ = text;
    e->root_ = root;
    return e;
}

CompositionExpression::~CompositionExpression() { delete root_; }

double CompositionExpression::evaluate(const double *env) const
{
    return finite(eval(root_, env));
}

bool CompositionExpression::isConstant() const
{
    return constant(root_);
}

// Answers from the tree alone, so a variable in a branch that never runs still counts: "0 ? x : 1"
// reads x. Slots beyond the end of the vector count as unmarked.
bool CompositionExpression::reads(const std::vector<bool> &slots) const
{
    // A lambda cannot name itself, so it receives itself as its first argument in order to
    // recurse.
    const auto readsFrom = [&slots](const auto &self, const Node *n) -> bool {
        if (n->op == Op::Variable && n->slot >= 0 && size_t(n->slot) < slots.size() && slots[size_t(n->slot)])
            return true;
        for (const Node *c : n->args)
            if (self(self, c)) return true;
        return false;
    };
    return root_ && readsFrom(readsFrom, root_);
}

} // namespace kv
