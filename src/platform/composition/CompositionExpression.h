#pragma once
// Small arithmetic expressions used by composition values ("=0.5 + 0.2 * Slot").
// Names are resolved to slots of a symbol table when the composition loads, so
// evaluation is a walk over a tiny tree reading doubles from a flat array.

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kv {

// Names known to the expressions of one composition; each name owns one slot of the
// environment array that a render fills.
class CompositionSymbols {
public:
    int add(const QString &name);            // slot of the name, created when new
    int find(const QString &name) const;     // -1 when unknown
    int count() const { return int(names_.size()); }
    const QString &name(int slot) const { return names_[size_t(slot)]; }

private:
    QHash<QString, int> slots_;
    std::vector<QString> names_;
};

class CompositionExpression {
public:
    struct Node;
    // Parses text (without the leading "="); names must be in `visible` (a set of slots
    // allowed in this scope). Returns null and fills error on a bad expression.
    static std::shared_ptr<const CompositionExpression> parse(const QString &text,
                                                               const CompositionSymbols &symbols,
                                                               const std::vector<bool> &visible,
                                                               QString *error);
    double evaluate(const double *env) const;
    bool isConstant() const;
    // True when the expression reads a slot marked in `slots` (indexed by slot).
    bool reads(const std::vector<bool> &slots) const;
    const QString &text() const { return text_; }
    ~CompositionExpression();

private:
    CompositionExpression() = default;
    QString text_;
    Node *root_ = nullptr;
};

using CompositionExpressionPtr = std::shared_ptr<const CompositionExpression>;

} // namespace kv
