#pragma once
// A loaded template composition: published inputs, derived variables and layers.
// Loading is strict: a file that breaks the format is refused with a message naming the
// place of the fault ("layers[2].masks[0].shape: unknown shape \"star\"").

#include "platform/composition/CompositionModel.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace kv {

class Composition {
public:
    static constexpr const char *kFormatName = "korvane-composition";
    static constexpr int kFormatVersion = 1;

    // Reads a composition file; null with `error` filled when the file is unreadable or bad.
    static std::shared_ptr<const Composition> loadFromFile(const QString &path, QString *error);
    // Parses composition JSON; picture files named by layers are looked up in `baseDir`.
    static std::shared_ptr<const Composition> fromJson(const QByteArray &json, const QString &baseDir,
                                                       QString *error);

    const QString &kind() const { return kind_; }
    const QString &baseDir() const { return baseDir_; }
    const std::vector<CompositionInput> &inputs() const { return inputs_; }
    int inputIndex(const QString &name) const; // -1 when not published
    const CompositionInput *input(const QString &name) const;
    const std::vector<CompositionLayer> &layers() const { return layers_; }
    const CompositionSymbols &symbols() const { return symbols_; }
    bool publishesIndexs() const { return publishesIndexs_; }
    bool hasBackground() const { return hasBackground_; }
    const std::array<double, 4> &background() const { return background_; }

    struct Variable {
        int slot = -1;
        CompositionScalar value;
    };
    const std::vector<Variable> &variables() const { return variables_; }

    int timeSlot() const { return timeSlot_; }
    int widthSlot() const { return widthSlot_; }
    int heightSlot() const { return heightSlot_; }
    int aspectSlot() const { return aspectSlot_; }
    const CompositionSequenceSlots &sequenceSlots() const { return sequenceSlots_; }
    // False when no value can change with the time: no expression reads "Time" (directly or
    // through a variable), there are no keyframes and no photo sequence. Such a composition
    // draws the same frame at every time for the same inputs and size.
    bool changesWithTime() const { return changesWithTime_; }

private:
    friend class CompositionParser;
    QString kind_;
    QString baseDir_;
    std::vector<CompositionInput> inputs_;
    std::vector<Variable> variables_;
    std::vector<CompositionLayer> layers_;
    CompositionSymbols symbols_;
    bool publishesIndexs_ = false;
    bool hasBackground_ = false;
    std::array<double, 4> background_{{0, 0, 0, 0}};
    int timeSlot_ = -1, widthSlot_ = -1, heightSlot_ = -1, aspectSlot_ = -1;
    bool changesWithTime_ = false;
    CompositionSequenceSlots sequenceSlots_;
};

} // namespace kv
